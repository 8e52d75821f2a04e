#include "framework/GloLog_c.h"

namespace {
const char kLogFolder[] = "C:\\temp";
const char kLogSuffix[] = "_ErrLog.txt";
}  // namespace

GloLog_c::GloLog_c() { setName("unknown"); }

void GloLog_c::setName(const std::string& name) {
  std::string path = std::string(kLogFolder) + "\\" + name + kLogSuffix;
  // Without the lock (a holder that never lets go) the name stays as it was.
  ScopedLock_c hold(lock_);
  if (!hold.held()) return;
  name_ = name;
  filePath_.swap(path);
}

void GloLog_c::write(const char*) {}

std::string GloLog_c::name() const {
  ScopedLock_c hold(lock_);
  return hold.held() ? name_ : std::string();
}

std::string GloLog_c::filePath() const {
  ScopedLock_c hold(lock_);
  return hold.held() ? filePath_ : std::string();
}
