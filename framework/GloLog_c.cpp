#include "framework/GloLog_c.h"

namespace {
const char kLogFolder[] = "C:\\temp";
const char kLogSuffix[] = "_ErrLog.txt";
}  // namespace

GloLog_c::GloLog_c() { setName("unknown"); }

void GloLog_c::setName(const std::string& name) {
  name_ = name;
  filePath_ = std::string(kLogFolder) + "\\" + name + kLogSuffix;
}

void GloLog_c::write(const char*) {}
