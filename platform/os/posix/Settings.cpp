#include "platform/os/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/Files.h"
#include "platform/os/Mutex.h"
#include "platform/os/Text.h"

namespace plat::settings {

namespace {

// Largest value file read: the registry's limit of 32766 bytes of UTF-16 holds at most
// this many bytes of UTF-8 (three bytes per unit at worst).
constexpr int64_t kMaxValueBytes = 3 * 16383;

// Native folders for testing; empty: the real ones. Lasting: settings may be read or written
// from a static object's destructor.
struct Roots {
  Mutex mutex;
  std::string user, machine;
};
Roots& roots() { return lasting<Roots>(); }

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return {};
}

// Without the roots' lock (held past its bounded wait by a hung thread) a root is not known:
// empty, so the read, write or delete fails rather than reach the real scope in a test's place.
std::string userRoot() {
  {
    Roots& r = roots();
    MutexHold hold(r.mutex);
    if (!hold.held()) return {};
    if (!r.user.empty()) return r.user;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/Tarnwel";  // relative values are ignored
  const std::string home = homeFolder();
  if (home.empty()) return {};
  return home + "/.config/Tarnwel";
}

std::string machineRoot() {
  Roots& r = roots();
  MutexHold hold(r.mutex);
  if (!hold.held()) return {};
  return r.machine.empty() ? std::string("/etc/xdg/Tarnwel") : r.machine;
}

// One name as one file or folder name: bytes outside a safe set become %XX, a leading '.'
// too (so neither "." nor ".." nor a hidden file can come out). The empty value name (the
// registry's default value) gets a name the encoding never produces.
std::string encodeName(const std::string& name) {
  if (name.empty()) return "%default";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      (c >= 0x80) || std::string_view(" -_.,()+=@#!~&[]{};'").find(static_cast<char>(c)) != std::string_view::npos;
    if (safe && !(i == 0 && c == '.')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The folder of a key path below a root: each non-empty component of the path (split at
// '\' and '/') one encoded sub-folder.
std::string keyFolder(const std::string& root, const std::string& keyPath) {
  std::string folder = root;
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = keyPath.find_first_of("\\/", start);
    if (end == std::string::npos) end = keyPath.size();
    if (end > start) folder += "/" + encodeName(keyPath.substr(start, end - start));
    start = end + 1;
  }
  return folder;
}

bool validUtf8(const std::string& text) {
  std::u16string ignored;
  return utf8ToUtf16(text, ignored);
}

// Creates the folder and every missing parent.
bool createFolders(const std::string& native) {
  struct stat st {};
  if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = native.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !createFolders(native.substr(0, slash))) return false;
  return mkdir(native.c_str(), 0700) == 0 || errno == EEXIST;
}

bool readFrom(const std::string& root, const std::string& keyPath, const std::string& valueName, std::string& out) {
  if (root.empty()) return false;
  const std::string file = keyFolder(root, keyPath) + "/" + encodeName(valueName);
  std::vector<uint8_t> data;
  if (!files::readFile(files::fromNative(file), data, kMaxValueBytes)) return false;
  std::string text(data.begin(), data.end());
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  if (!validUtf8(text)) return false;
  out.swap(text);
  return true;
}

bool writeTo(const std::string& root, const std::string& keyPath, const std::string& valueName, const std::string& value) {
  if (root.empty() || !validUtf8(valueName) || !validUtf8(value)) return false;
  const std::string folder = keyFolder(root, keyPath);
  if (!createFolders(folder)) return false;
  return files::writeFileAtomic(files::fromNative(folder + "/" + encodeName(valueName)), value.data(), value.size());
}

bool deleteFrom(const std::string& root, const std::string& keyPath, const std::string& valueName) {
  if (root.empty()) return false;
  const std::string file = keyFolder(root, keyPath) + "/" + encodeName(valueName);
  return unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

bool readString(const std::string& keyPath, const std::string& valueName, std::string& out) {
  out.clear();
  return readFrom(userRoot(), keyPath, valueName, out) || readFrom(machineRoot(), keyPath, valueName, out);
}

bool writeString(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  return writeTo(userRoot(), keyPath, valueName, value);
}

bool deleteValue(const std::string& keyPath, const std::string& valueName) {
  return deleteFrom(userRoot(), keyPath, valueName);
}

std::string userValueLocation(const std::string& keyPath, const std::string& valueName) {
  const std::string root = userRoot();
  return root.empty() ? std::string() : files::fromNative(keyFolder(root, keyPath) + "/" + encodeName(valueName));
}

std::string userFolder() {
  const std::string root = userRoot();
  return root.empty() ? std::string() : files::fromNative(root);
}

bool setRootsForTesting(const std::string& userRootPath, const std::string& machineRootPath) {
  Roots& r = roots();
  MutexHold hold(r.mutex);
  if (!hold.held()) return false;
  const std::string user = files::toNative(userRootPath), machine = files::toNative(machineRootPath);
  LastingAllocations lasting;  // (copies: made inside the scope)
  r.user.assign(user);
  r.machine.assign(machine);
  return true;
}

bool writeMachineStringForTesting(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  return writeTo(machineRoot(), keyPath, valueName, value);
}

bool deleteMachineValueForTesting(const std::string& keyPath, const std::string& valueName) {
  return deleteFrom(machineRoot(), keyPath, valueName);
}

}  // namespace plat::settings
