#include "platform/os/Files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace plat::files {

std::string toNative(const std::string& systemPath) {
  std::string native = systemPath;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

std::string fromNative(const std::string& nativePath) {
  std::string path = nativePath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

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
}  // namespace

bool writeFileAtomic(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (size > 0 && !data)) return false;
  const std::string target = toNative(path);
  const std::string temp = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(gTempCounter.fetch_add(1));
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data, size) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) {
    struct stat st {};
    // Never replace a folder or a device by a file.
    ok = (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) && rename(temp.c_str(), target.c_str()) == 0;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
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
    // A name holding '\' cannot be addressed through a system path (it would read as a
    // separator), so it is not listed.
    if (name.find('\\') != std::string::npos) continue;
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

std::string moduleFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleFilePath), &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return fromNative(resolved);
  return fromNative(info.dli_fname);
}

}  // namespace plat::files
