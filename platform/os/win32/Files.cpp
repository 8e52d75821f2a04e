/*
 * File access for UTF-8 paths on Win32: each path is converted to UTF-16 first, and one that is
 * empty or cannot be converted counts as a failure or a missing file. Reads and stdio streams go
 * through openDiskFile, which admits disk files only. An atomic write fills a temporary file
 * beside the target and renames it into place, clearing leftovers of earlier writes on the way.
 * Its failure reason travels in the thread's last-error value, so the steps between the failing
 * call and writeFileAtomic must preserve it.
 */
#include "platform/os/Files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cwchar>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>
#include <new>

#include "platform/os/win32/Wide.h"

namespace plat::files {

using win32::narrow;
using win32::widen;

std::string toNative(const std::string& systemPath) { return systemPath; }

std::string fromNative(const std::string& nativePath) {
  std::string path = nativePath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

namespace {
// Refusing an empty path here is what lets removeStaleTemporaries and listFolder look at the last
// character without a check.
bool wide(const std::string& path, std::wstring& out) { return !path.empty() && widen(path, out); }

// Opens with the wide API and keeps only disk files (no devices such as CON, no pipes).
// Others may replace or remove the file meanwhile (as on POSIX): a reader in one process must
// not make another process's atomic replace of the file fail.
HANDLE openDiskFile(const std::wstring& path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Shared by all threads, so that two writes running at once in this process get different
// temporary names.
std::atomic<unsigned> gTempCounter{0};
}  // namespace

Kind kindOf(const std::string& path) {
  std::wstring w;
  if (!wide(path, w)) return Kind::Missing;
  const DWORD attrs = GetFileAttributesW(w.c_str());
  // Any failed query ends up here, so a file whose attributes may not be read is also reported as
  // missing.
  if (attrs == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Kind::Directory;
  if (attrs & FILE_ATTRIBUTE_DEVICE) return Kind::Other;
  return Kind::Regular;
}

bool exists(const std::string& path) { return kindOf(path) != Kind::Missing; }

int64_t fileSize(const std::string& path) {
  std::wstring w;
  if (!wide(path, w)) return -1;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before
  // the shift, which would otherwise push the high half out of a 32-bit value.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Ownership moves from the handle to the descriptor to the stream, and a failure closes whichever
// of them owns the file at that point.
std::FILE* openFile(const std::string& path, const char* mode) {
  std::wstring w;
  if (!mode || !*mode || !wide(path, w)) return nullptr;
  const bool plus = std::strchr(mode, '+') != nullptr;
  DWORD access, disposition;
  int crtFlags = _O_BINARY;
  switch (mode[0]) {
    case 'r':
      access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      disposition = OPEN_EXISTING;
      crtFlags |= plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      disposition = OPEN_ALWAYS;  // truncated below, once it is known to be a disk file
      crtFlags |= plus ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      disposition = OPEN_ALWAYS;
      crtFlags |= (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default: return nullptr;
  }
  HANDLE h = openDiskFile(w, access, disposition);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // The fresh handle stands at offset 0, so setting the end there empties the file. CREATE_ALWAYS
  // would have done so before openDiskFile could look at what it opened.
  if (mode[0] == 'w' && !SetEndOfFile(h)) {
    CloseHandle(h);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
  if (fd == -1) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, mode);
  // The descriptor owns the handle by now: closing it closes both, and a CloseHandle on top would
  // be a second close.
  if (!f) _close(fd);
  return f;
}

// The bytes gather in a local vector and reach the caller's only after a complete read, so a
// failure leaves out empty. noMemory tells a failed allocation from the other failures.
bool readFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes, bool* noMemory) {
  if (noMemory) *noMemory = false;
  out.clear();
  HANDLE h = INVALID_HANDLE_VALUE;
  bool ok = false;
  try {
    std::wstring w;
    if (wide(path, w)) h = openDiskFile(w, GENERIC_READ, OPEN_EXISTING);
    LARGE_INTEGER size{};
    // Checked before the reserve, so that a huge file is refused without asking for its memory.
    ok = h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) && size.QuadPart <= maxBytes;
    std::vector<uint8_t> data;
    if (ok) data.reserve(static_cast<size_t>(size.QuadPart));
    uint8_t buffer[16384];
    while (ok) {
      DWORD got = 0;
      if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      // With a cap of 20000, a file first seen at 18000 bytes passes the size check; if it then
      // yields 16384 and 4000 bytes, the sum of 20384 is refused here.
      if (static_cast<int64_t>(data.size() + got) > maxBytes) {
        ok = false;  // grew past the cap while reading
        break;
      }
      data.insert(data.end(), buffer, buffer + got);
    }
    if (ok) out.swap(data);
  } catch (const std::bad_alloc&) {
    ok = false;
    if (noMemory) *noMemory = true;
  }
  // Placed after the catch, so that the handle is also closed when an allocation threw.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return ok;
}

namespace {
// The temporary file beside the target: a short name of its own, so that a target name near
// the system's name limit still leaves room for it.
std::wstring temporaryName(const std::wstring& target) {
  const size_t sep = target.find_last_of(L"\\/");
  // Keeps the trailing separator. Staying in the target's folder keeps the final rename on one
  // volume; MoveFileExW would refuse to cross volumes without a copy flag.
  const std::wstring folder = sep == std::wstring::npos ? std::wstring() : target.substr(0, sep + 1);
  wchar_t name[40];
  // Process 4660 with counter 10 gives "~vt1234_a.tmp". temporaryWriter parses this form and
  // removeStaleTemporaries searches for it, so the three must change together.
  swprintf(name, 40, L"~vt%lx_%x.tmp", static_cast<unsigned long>(GetCurrentProcessId()), gTempCounter.fetch_add(1));
  return folder + name;
}
}  // namespace

namespace detail {
void setLastWriteFault(WriteFault fault);
WriteFault injectedWriteFault();
}  // namespace detail

namespace {
bool writeAtomic(const std::string& path, const void* data, size_t size, bool noReplace);

WriteFault faultOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return WriteFault::NoSpace;
    case ERROR_FILENAME_EXCED_RANGE: return WriteFault::NameTooLong;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return WriteFault::NoPermission;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return WriteFault::Exists;
    case ERROR_DIRECTORY: return WriteFault::NotAFile;
    // Also the result for error 0, when writeAtomic gave up before any system call, as for an
    // empty path.
    default: return WriteFault::Other;
  }
}
}  // namespace


namespace {
// The writer's process id of a temporary file's name, or 0 when the name is not of that form.
unsigned long temporaryWriter(const std::wstring& name) {
  unsigned long pid = 0;
  unsigned counter = 0;
  int used = 0;
  // %n is not part of the returned count and is stored only once ".tmp" has matched. For
  // "~vt1234_a.tmp.bak" it stores 13 of 17 characters, so the name is rejected below.
  if (swscanf(name.c_str(), L"~vt%lx_%x.tmp%n", &pid, &counter, &used) != 2) return 0;
  return static_cast<size_t>(used) == name.size() ? pid : 0;
}

bool processRuns(unsigned long pid) {
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (p == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's: it runs
  DWORD code = 0;
  // A process that has ended can still be opened while someone holds a handle to it, so the exit
  // code decides.
  const bool runs = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
  CloseHandle(p);
  return runs;
}
}  // namespace

// Deletes temporaries that are older than the limit or whose writer no longer runs, and returns
// how many went.
int removeStaleTemporaries(const std::string& folder) {
  std::wstring w;
  if (!wide(folder, w)) return 0;
  if (w.back() != L'\\' && w.back() != L'/') w += L'\\';
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW((w + L"~vt*.tmp").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME nowFile{};
  GetSystemTimeAsFileTime(&nowFile);
  const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  const uint64_t now = ticks(nowFile);
  // Collected first and deleted after the search is closed, so the folder does not change under
  // the enumeration.
  std::vector<std::wstring> stale;
  do {
    // In a do-while, continue still evaluates the condition, so the search moves on to the next
    // entry.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const unsigned long pid = temporaryWriter(fd.cFileName);
    if (pid == 0) continue;
    const uint64_t written = ticks(fd.ftLastWriteTime);
    // File times count 100 ns units, 10000000 to the second: a difference of 600000000 is 60
    // seconds. The first test keeps a write time ahead of the clock from wrapping the unsigned
    // subtraction into a huge age.
    const bool old = now > written && (now - written) / 10000000u > static_cast<uint64_t>(kStaleTemporarySeconds);
    const bool writerGone = pid != GetCurrentProcessId() && !processRuns(pid);
    if (old || writerGone) stale.push_back(w + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  // A file still open for its write cannot be deleted: it stays.
  int removed = 0;
  for (const std::wstring& path : stale) removed += DeleteFileW(path.c_str()) ? 1 : 0;
  return removed;
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size, bool noReplace) {
  const WriteFault injected = detail::injectedWriteFault();
  if (injected != WriteFault::None) {
    detail::setLastWriteFault(injected);
    return false;
  }
  // Clears an older error code, which would otherwise be reported for a failure that sets none.
  SetLastError(0);
  const bool ok = writeAtomic(path, data, size, noReplace);
  detail::setLastWriteFault(ok ? WriteFault::None : faultOf(GetLastError()));
  return ok;
}

namespace {
bool writeAtomic(const std::string& path, const void* data, size_t size, bool noReplace) {
  std::wstring target;
  // Null data is accepted with size 0 and writes an empty file.
  if (!wide(path, target) || (size > 0 && !data)) return false;
  // A name longer than the file system holds (255 UTF-16 units) is told as such: the write
  // goes through a short temporary name, and the rename's error does not say why.
  {
    const size_t sep = target.find_last_of(L"\\/");
    // For "C:\dir\a.txt" the separator is at 6 and the length is 12, so the name counts 12 - 7 = 5
    // units.
    if (target.size() - (sep == std::wstring::npos ? 0 : sep + 1) > 255) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
  }
  const DWORD attrs = GetFileAttributesW(target.c_str());
  // An early refusal before anything is written. With noReplace, a target that appears after this
  // check is still caught by the rename, which then lacks the replace flag.
  if (attrs != INVALID_FILE_ATTRIBUTES &&
      (noReplace || (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)))) {
    SetLastError(noReplace ? ERROR_FILE_EXISTS
                           : (attrs & FILE_ATTRIBUTE_READONLY) ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY);
    return false;
  }
  const std::wstring temp = temporaryName(target);
  {
    const size_t sep = target.find_last_of(L"\\/");
    std::string folder;
    if (sep != std::wstring::npos && narrow(target.substr(0, sep + 1), folder)) removeStaleTemporaries(folder);
  }
  // CREATE_NEW fails on a name already in use instead of overwriting it, and the share mode of 0
  // keeps another process's cleanup from deleting the file while it is open.
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of 1 GiB: 2.5 GiB takes
    // three calls.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    ok = WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
    p += chunk;
    size -= chunk;
  }
  // The calls stand left of ok so that they run even after a failed write; the handle must be
  // closed before the file can be renamed or deleted. Flushing first puts the data on disk before
  // the new name points to it.
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  // A replace can be refused for a moment while another program (an indexer, a virus scanner,
  // or a reader in another process) still holds the old file: try again briefly.
  for (int attempt = 0; ok; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(), (noReplace ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH))
      break;
    const DWORD error = GetLastError();
    // Allows 41 tries with 40 pauses of 5 ms, about 200 ms in all; any other error ends the loop
    // at once.
    ok = attempt < 40 && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION);
    if (ok) Sleep(5);
  }
  if (!ok) {
    // Saved around the delete, which may set an error of its own and hide the one faultOf has to
    // translate.
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    SetLastError(error);
  }
  return ok;
}
}  // namespace

bool FileLock::lock(const std::string& path, uint32_t timeoutMs) {
  // A lock already held is given up first, even if the new one then fails.
  unlock();
  std::wstring w;
  if (!wide(path, w)) return false;
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Polled, so that a lock held for too long ends in a refusal rather than a hang.
  for (uint32_t waited = 0;; waited += 5) {
    OVERLAPPED at{};
    // Locks the one byte at offset 0. The range may lie past the end of the file, so an empty,
    // newly created file works too.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      handle_ = reinterpret_cast<intptr_t>(h);
      return true;
    }
    // Tested after the try, so a timeout of 0 still makes one attempt; a timeout of 12 makes four,
    // at 0, 5, 10 and 15.
    if (waited >= timeoutMs) break;
    Sleep(5);
  }
  CloseHandle(h);
  return false;
}

void FileLock::unlock() {
  // -1 means no lock is held, which makes a repeated unlock do nothing.
  if (handle_ == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  OVERLAPPED at{};
  // The range must match the one given to LockFileEx.
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
}

bool createFolder(const std::string& path) {
  std::wstring w;
  if (!wide(path, w)) return false;
  if (CreateDirectoryW(w.c_str(), nullptr)) return true;
  // A folder that already exists counts as success, also when another thread made it just now.
  // Missing parents are not created.
  const DWORD attrs = GetFileAttributesW(w.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Finds out by creating a file, since folder attributes do not tell what the access rights allow.
bool canWriteIn(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  std::wstring w;
  if (folder.empty() || !wide(folder, w)) return false;
  w += L"\\.veltrane-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1));
  // Closed and gone at once: the handle deletes the file when it closes.
  const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Only builds the path and does not create the folder; an empty result means APPDATA is unset,
// empty or not convertible.
std::string userDataFolder() {
  const wchar_t* appData = _wgetenv(L"APPDATA");
  std::string folder;
  if (appData == nullptr || *appData == 0 || !narrow(std::wstring(appData), folder)) return {};
  return folder + "\\Tarnwel";
}

bool removeFile(const std::string& path) {
  std::wstring w;
  return wide(path, w) && DeleteFileW(w.c_str());
}

// Makes a single attempt, without the retries of writeAtomic.
bool renameReplace(const std::string& from, const std::string& to) {
  std::wstring a, b;
  return wide(from, a) && wide(to, b) && MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool listFolder(const std::string& folder, std::vector<Entry>& out) {
  out.clear();
  std::wstring w;
  if (!wide(folder, w)) return false;
  if (w.back() != L'\\' && w.back() != L'/') w += L'\\';
  w += L'*';
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(w.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // empty drive root
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string utf8;
    if (!narrow(name, utf8)) continue;  // not representable as UTF-8 (unpaired surrogate)
    out.push_back({utf8, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

std::string moduleFilePath() {
  HMODULE module = nullptr;
  // Looks the module up by the address of this function, so code inside a DLL gets the DLL's path
  // and not the host program's. The reference count is left alone, so nothing has to be released.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&moduleFilePath)), &module))
    return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit is cut off and n equals the buffer size, so only a smaller n is a
    // whole path. The buffer doubles from 260 up to 33280 before the search gives up.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::string utf8;
  if (!narrow(buffer, utf8)) return {};
  return fromNative(utf8);
}

}  // namespace plat::files
