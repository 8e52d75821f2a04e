#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/PathName_c.h"
#include "platform/os/Files.h"

// What must persist outside the host's project lives as named string values under one key
// of the system settings store; byte blocks are kept there as uppercase hexadecimal text.
// Reads look in the user scope first, then the machine scope; writes go to the user scope.

inline constexpr const char* kRegistryKey = "Software\\Tarnwel";
// Largest value read: 32766 bytes of UTF-16 data.
inline constexpr size_t kMaxRegistryValueUnits = 32766 / 2;

// True when the value was read; out holds it (up to its first zero character). A value that
// is not valid text reads as the empty text. False with an empty out text when the value is
// missing in both scopes or longer than the largest value read.
bool readRegistryString(const std::string& valueName, std::string& out);
bool writeRegistryString(const std::string& valueName, const std::string& text);

// The value as a path (sanitised); the empty path when nothing was read.
bool readRegistryPath(const std::string& valueName, PathName_c& out);
bool writeRegistryPath(const std::string& valueName, const PathName_c& path);

// Byte blocks: two uppercase digits per byte, high nibble first, no separators.
bool readRegistryBlob(const std::string& valueName, std::vector<uint8_t>& out);
bool writeRegistryBlob(const std::string& valueName, const uint8_t* data, size_t length);

// Where a value is written (the settings file, or the registry value on Win32), for telling.
std::string registryValueLocation(const std::string& valueName);

// The writes of one part's settings values, so that a failure is told, and told once: the first
// failed write waits to be told (takeUntold); the failures after it belong to the same run and
// wait no more, until the value that failed has been written (which also takes back a failure
// not told yet: the store has everything then). Any thread: atomics only.
class RegistryWrites {
 public:
  // writeRegistryBlob and writeRegistryPath, noting the outcome. The name must outlive this.
  bool writeBlob(const std::string& valueName, const uint8_t* data, size_t length);
  bool writePath(const std::string& valueName, const PathName_c& path);
  // True while the last write failed: the store lacks what the part holds.
  bool failing() const { return state_.load() != kWritten; }
  // The run's failure, once: the value that failed first and why (when the system said).
  bool takeUntold(const std::string*& valueName, plat::files::WriteFault& fault);

 private:
  bool note(const std::string& valueName, bool written);
  enum : int { kWritten, kUntold, kTold };
  std::atomic<int> state_{kWritten};
  std::atomic<const std::string*> valueName_{nullptr};
  std::atomic<int> fault_{static_cast<int>(plat::files::WriteFault::None)};
};

std::string blobToHex(const uint8_t* data, size_t length);
// Text length / 2 bytes (an odd last character is ignored); '0'..'9' and 'A'..'F' count
// their value, every other character (lowercase digits too) counts 0.
std::vector<uint8_t> hexToBlob(std::string_view text);

// Message boxes without an owner window.
void showErrorBox(const std::string& caption, const std::string& text);
bool askYesNo(const std::string& caption, const std::string& text);  // true for Yes
// The button code of the choice: 1 OK, 6 Yes, 7 No (2 when closed otherwise).
int showMessageBox(const std::string& caption, const std::string& text, bool yesNo);
