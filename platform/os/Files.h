#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// File-system access with the system's own paths: UTF-8 text, '\' as separator, as the
// path utilities make them. Win32 converts to UTF-16 and calls the wide functions; POSIX
// turns '\' into '/' at the system call ("\x" is "/x"; a drive prefix such as "C:" has no
// meaning there and is left as text).
namespace files {

std::string toNative(const std::string& systemPath);    // what the system call gets (POSIX: '/')
std::string fromNative(const std::string& nativePath);  // back to '\' separators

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
// Writes to a temporary file in the same folder and renames it over the target, so a
// failed write leaves any old file intact.
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

bool createFolder(const std::string& path);            // one level; true when it exists after
bool removeFile(const std::string& path);
bool renameReplace(const std::string& from, const std::string& to);

struct Entry {
  std::string name;  // UTF-8 name without folder
  bool isFolder;
};
// Lists the folder's entries (without "." and "..", in the system's order); false when the
// folder can't be read. POSIX leaves out names holding '\' (a system path can't name them);
// Win32 leaves out names that are not valid UTF-16.
bool listFolder(const std::string& folder, std::vector<Entry>& out);

// The full file name of the library (or executable) this code is linked into, as an
// absolute system path (GetModuleFileNameW / dladdr); empty when it can't be found.
// Its folder is what the path utilities take from it.
std::string moduleFilePath();

}  // namespace files
}  // namespace plat
