#include "platform/os/Files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <new>

namespace plat::files {

// System paths are native here: '/' separates, '\\' is part of a name.
std::string toNative(const std::string& systemPath) { return systemPath; }

std::string fromNative(const std::string& nativePath) { return nativePath; }

Kind kindOf(const std::string& path) {
  if (path.empty()) return Kind::Missing;
  struct stat st {};
  if (stat(toNative(path).c_str(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  return Kind::Other;
}

bool exists(const std::string& path) { return kindOf(path) != Kind::Missing; }

int64_t fileSize(const std::string& path) {
  if (path.empty()) return -1;
  struct stat st {};
  if (stat(toNative(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode || !*mode) return nullptr;
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags;
  bool truncate = false;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  // O_NONBLOCK so that opening a FIFO cannot wait for a peer; anything but a regular file is
  // refused after fstat. Truncation waits until the file is known to be regular.
  const int fd = open(toNative(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (truncate && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes, bool* noMemory) {
  if (noMemory) *noMemory = false;
  out.clear();
  std::FILE* f = nullptr;
  bool ok = false;
  try {
    f = openFile(path, "rb");
    struct stat st {};
    if (f && fstat(fileno(f), &st) == 0 && st.st_size <= maxBytes) {
      std::vector<uint8_t> data;
      data.reserve(static_cast<size_t>(st.st_size));
      // Read to the end rather than trusting the size: a file that grows meanwhile is still
      // held to the cap.
      uint8_t buffer[16384];
      ok = true;
      for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        if (static_cast<int64_t>(data.size() + n) > maxBytes) {
          ok = false;
          break;
        }
        data.insert(data.end(), buffer, buffer + n);
      }
      ok = ok && !std::ferror(f);
      if (ok) out.swap(data);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    if (noMemory) *noMemory = true;
  }
  if (f) std::fclose(f);
  return ok;
}

namespace {
std::atomic<unsigned> gTempCounter{0};
// Symbolic links followed on the way to a file; more means a loop.
constexpr int kMaxLinkDepth = 40;

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The folder part of a native path: "." without one, "/" for a file at the root.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a write to path replaces: a symbolic link (or a chain of them) is followed to the
// name it points at, which need not exist yet. False for a loop or an unreadable link.
bool followLinks(const std::string& path, std::string& out) {
  std::string p = path;
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    p = link[0] == '/' ? link : folderOf(p) + "/" + link;
  }
  return false;
}

void syncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The temporary file beside the target: a short name of its own, so that a target name near
// the system's name limit still leaves room for it.
std::string temporaryName(const std::string& folder) {
  char name[40];
  std::snprintf(name, sizeof name, ".vt%x_%x.tmp", static_cast<unsigned>(getpid()), gTempCounter.fetch_add(1));
  return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// The writer's process id of a temporary file's name, or 0 when the name is not of that form.
unsigned temporaryWriter(const std::string& name) {
  unsigned pid = 0, counter = 0;
  int used = 0;
  if (std::sscanf(name.c_str(), ".vt%x_%x.tmp%n", &pid, &counter, &used) != 2) return 0;
  return static_cast<size_t>(used) == name.size() ? pid : 0;
}

// rename that fails when the target exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // Where the file system cannot rename that way: a hard link is never made over a name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}
}  // namespace

namespace detail {
void setLastWriteFault(WriteFault fault);
WriteFault injectedWriteFault();
}  // namespace detail

namespace {
bool writeAtomic(const std::string& path, const void* data, size_t size, bool noReplace);

WriteFault faultOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return WriteFault::NoSpace;
    case ENAMETOOLONG: return WriteFault::NameTooLong;
    case EACCES:
    case EPERM:
    case EROFS: return WriteFault::NoPermission;
    case EEXIST: return WriteFault::Exists;
    case EISDIR: return WriteFault::NotAFile;
    default: return WriteFault::Other;
  }
}
}  // namespace

bool writeFileAtomic(const std::string& path, const void* data, size_t size, bool noReplace) {
  const WriteFault injected = detail::injectedWriteFault();
  if (injected != WriteFault::None) {
    detail::setLastWriteFault(injected);
    return false;
  }
  errno = 0;
  const bool ok = writeAtomic(path, data, size, noReplace);
  detail::setLastWriteFault(ok ? WriteFault::None : faultOf(errno));
  return ok;
}

namespace {
bool writeAtomic(const std::string& path, const void* data, size_t size, bool noReplace) {
  if (path.empty() || (size > 0 && !data)) return false;
  std::string target;
  if (!followLinks(toNative(path), target)) return false;
  struct stat st {};
  const bool existed = stat(target.c_str(), &st) == 0;
  if (existed) {
    // Never replace a folder or a device by a file, nor a file its owner made read-only.
    errno = noReplace ? EEXIST : EISDIR;
    if (noReplace || !S_ISREG(st.st_mode)) return false;
    errno = EACCES;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0) return false;
  }
  const std::string folder = folderOf(target);
  removeStaleTemporaries(fromNative(folder));
  const std::string temp = temporaryName(folder);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  if (existed) {
    // The new file takes the old one's permissions, and its owner where that may be given.
    // Giving the file to its owner needs rights a writer seldom has; without them it stays
    // the writer's, with the owner's permissions.
    [[maybe_unused]] const int owned = fchown(fd, st.st_uid, st.st_gid);
    ok = fchmod(fd, st.st_mode & 07777) == 0;
  }
  ok = ok && writeAll(fd, data, size) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = noReplace ? renameNoReplace(temp, target) : rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  // The rename itself reaches the disk only with the folder.
  syncFolder(folder);
  return true;
}
}  // namespace

int removeStaleTemporaries(const std::string& folder) {
  if (folder.empty()) return 0;
  const std::string native = toNative(folder);
  DIR* dir = opendir(native.c_str());
  if (!dir) return 0;
  std::vector<std::string> stale;
  const time_t now = time(nullptr);
  while (const dirent* e = readdir(dir)) {
    const unsigned pid = temporaryWriter(e->d_name);
    if (pid == 0) continue;
    const std::string path = (native == "/" ? "" : native) + "/" + e->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A write of this process, or of one still running, may be under way: such a file goes
    // only when it is far older than any write takes.
    const bool writerGone = pid != static_cast<unsigned>(getpid()) && pid <= static_cast<unsigned>(INT_MAX) &&
                            kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (writerGone || now - st.st_mtime > kStaleTemporarySeconds) stale.push_back(path);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& path : stale) removed += unlink(path.c_str()) == 0;
  return removed;
}

bool FileLock::lock(const std::string& path, uint32_t timeoutMs) {
  unlock();
  if (path.empty()) return false;
  const int fd = open(toNative(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  // Polled, so that a lock held for too long ends in a refusal rather than a hang.
  for (uint32_t waited = 0;; waited += 5) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return true;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= timeoutMs) break;
    usleep(5000);
  }
  close(fd);
  return false;
}

void FileLock::unlock() {
  if (handle_ == -1) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  flock(fd, LOCK_UN);
  close(fd);
}

bool createFolder(const std::string& path) {
  if (path.empty()) return false;
  const std::string native = toNative(path);
  if (mkdir(native.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(const std::string& path) {
  if (path.empty()) return false;
  return unlink(toNative(path).c_str()) == 0;
}

bool renameReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  return rename(toNative(from).c_str(), toNative(to).c_str()) == 0;
}

bool listFolder(const std::string& folder, std::vector<Entry>& out) {
  out.clear();
  if (folder.empty()) return false;
  const std::string native = toNative(folder);
  DIR* dir = opendir(native.c_str());
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      isFolder = stat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({name, isFolder});
  }
  closedir(dir);
  return true;
}

bool canWriteIn(const std::string& folder) {
  if (folder.empty()) return false;
  static std::atomic<unsigned> counter{0};
  const std::string probe = toNative(folder) + "/.veltrane-probe-" + std::to_string(getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string userDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return fromNative(std::string(xdg) + "/Tarnwel");  // relative values are ignored
  std::string home;
  const char* env = std::getenv("HOME");
  if (env && *env) {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
      home = result->pw_dir;
  }
  if (home.empty()) return {};
  return fromNative(home + "/.local/share/Tarnwel");
}

std::string moduleFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleFilePath), &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return fromNative(resolved);
  return fromNative(info.dli_fname);
}

}  // namespace plat::files
