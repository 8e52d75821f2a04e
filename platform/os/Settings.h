#pragma once
#include <string>

namespace plat {

// Named string values under a key path such as "Software\\Tarnwel" (UTF-8 throughout).
// Reads look in the user scope first, then the machine scope; writes go to the user scope.
// Win32: the registry (HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE).
// POSIX: one file per value under $XDG_CONFIG_HOME (or ~/.config) /Tarnwel, machine
// fallback /etc/xdg/Tarnwel; written atomically (temporary file, rename).
namespace settings {

bool readString(const std::string& keyPath, const std::string& valueName, std::string& out);
bool writeString(const std::string& keyPath, const std::string& valueName, const std::string& value);
bool deleteValue(const std::string& keyPath, const std::string& valueName);

// POSIX only: point the user and machine scopes at other folders (tests never touch the
// real user's settings). Empty strings restore the defaults. On Win32 the key path is
// prefixed instead, so tests use their own key.
void setRootsForTesting(const std::string& userRoot, const std::string& machineRoot);

}  // namespace settings
}  // namespace plat
