#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// File-system access with the system's own paths: UTF-8 text as the path utilities make
// them. Win32 uses '\' as separator (a '/' is read as one too), converts to UTF-16 and calls
// the wide functions. POSIX paths are native: only '/' separates, and every other byte but
// NUL belongs to a name ("back\slash.fxp" is one file name).
namespace files {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

std::string toNative(const std::string& systemPath);    // what the system call gets
std::string fromNative(const std::string& nativePath);  // Win32: '/' becomes '\'; POSIX: unchanged

enum class Kind { Missing, Regular, Directory, Other };  // Other: FIFO, device, socket...
Kind kindOf(const std::string& path);
bool exists(const std::string& path);
int64_t fileSize(const std::string& path);  // -1 when missing or not a regular file

// Opens a regular file only (never a FIFO or device); mode as fopen ("rb", "wb", "ab", "r+b").
std::FILE* openFile(const std::string& path, const char* mode);

// Reads a regular file whole, refusing files above maxBytes (also one that grows past it).
// Never throws: when the bytes do not fit in memory it returns false and, given noMemory,
// sets it (a large file in a crowded 32-bit host must not end the host).
bool readFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes, bool* noMemory = nullptr);
// Writes to a temporary file (a short name) in the same folder and renames it over the
// target, so a failed write leaves any old file intact. A read-only file is refused and left
// as it is. POSIX: a symbolic link is followed, so its target is replaced and the link stays;
// the file keeps its permissions; the folder is synced after the rename.
// With noReplace an existing file is never replaced (the write fails instead).
bool writeFileAtomic(const std::string& path, const void* data, size_t size, bool noReplace = false);

// Why the calling thread's last writeFileAtomic failed (None after a success).
enum class WriteFault { None, NoSpace, NameTooLong, NoPermission, Exists, NotAFile, Other };
WriteFault lastWriteFault();
void clearWriteFault();  // before a save that may fail ahead of its write
// The reason in words for the user ("the disk is full", ...).
const char* writeFaultText(WriteFault fault);
// Tests only: every writeFileAtomic fails with this fault until None is set (a full disk
// where no small file system can be made).
void setWriteFaultForTesting(WriteFault fault);

// Removes the temporary files writeFileAtomic left in the folder when a write was cut short
// (the process ended before its rename), and nothing else: only names of its own form, and
// only those whose writer is gone or that are older than kStaleTemporarySeconds. Answers how
// many went. Every atomic write does it in its folder; the file lists do it when they scan.
inline constexpr int kStaleTemporarySeconds = 600;
int removeStaleTemporaries(const std::string& folder);

bool createFolder(const std::string& path);            // one level; true when it exists after
bool removeFile(const std::string& path);
bool renameReplace(const std::string& from, const std::string& to);

// An exclusive lock between processes (and between the lock objects of one process) on a
// lock file, made when missing and never removed: flock on POSIX, LockFileEx on Win32.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Waits at most timeoutMs; false when the file cannot be made or the lock stays taken.
  bool lock(const std::string& path, uint32_t timeoutMs);
  void unlock();
  bool held() const { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;
};

struct Entry {
  std::string name;  // UTF-8 name without folder
  bool isFolder;
};
// Lists the folder's entries (without "." and "..", in the system's order); false when the
// folder can't be read. Win32 leaves out names that are not valid UTF-16.
bool listFolder(const std::string& folder, std::vector<Entry>& out);

// True when a new file can be made in the folder: a probe file is made there and removed at
// once (the only test that holds for every cause: permissions, a read-only medium, a policy).
bool canWriteIn(const std::string& folder);

// The user's own folder of the plug-in's data files (libraries of sounds), as a system path;
// it may not exist yet. POSIX: $XDG_DATA_HOME/Tarnwel, ~/.local/share/Tarnwel when that is
// unset or relative. Win32: "Tarnwel" in the user's roaming application data. Empty when the
// system does not tell.
std::string userDataFolder();

// The full file name of the library (or executable) this code is linked into, as an
// absolute system path (GetModuleFileNameW / dladdr); empty when it can't be found.
// Its folder is what the path utilities take from it.
std::string moduleFilePath();

}  // namespace files
}  // namespace plat
