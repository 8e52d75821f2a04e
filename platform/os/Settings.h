#pragma once
#include <string>

namespace plat {

// Named string values under a key path such as "Software\\Tarnwel" (UTF-8 throughout).
// Reads look in the user scope first, then the machine scope; writes go to the user scope.
// Win32: the registry (HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE).
// POSIX: one file per value under $XDG_CONFIG_HOME (or ~/.config) /Tarnwel, machine
// fallback /etc/xdg/Tarnwel; written atomically (temporary file, rename). Each key path
// component becomes a sub-folder and the value name the file name, both encoded so that
// no name can leave its folder (no "..", no separators; other unsafe bytes as %XX).
// File names are case-sensitive there, unlike registry names: callers spell names alike.
// Values are UTF-8 text; reading stops at a zero byte, as the registry's strings do.
// deleteValue is true when the value is gone from the user scope (also when it never was).
namespace settings {

bool readString(const std::string& keyPath, const std::string& valueName, std::string& out);
bool writeString(const std::string& keyPath, const std::string& valueName, const std::string& value);
bool deleteValue(const std::string& keyPath, const std::string& valueName);

// Where writeString puts the value, as the user can look for it: POSIX the file's system path,
// Win32 HKEY_CURRENT_USER\<key path>\<value name>. Empty when the user scope is not known.
std::string userValueLocation(const std::string& keyPath, const std::string& valueName);

// The user's own folder of the plug-in's files, as a system path ('\' separators), which may
// not exist yet: POSIX the user scope's root above; Win32 "Tarnwel" in the user's roaming
// application data. Empty when it cannot be found.
std::string userFolder();

// Tests only: stand-ins for the two scopes, so a test never touches the real user's
// settings. POSIX: userRoot and machineRoot are folders (system paths) used in place of
// ~/.config/Tarnwel and /etc/xdg/Tarnwel. Win32: they are key paths under
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE that every key path is placed under.
// Empty strings restore the real scopes. False (nothing changed) when the roots' lock could not
// be had within its bounded wait; meanwhile every read, write and delete fails.
bool setRootsForTesting(const std::string& userRoot, const std::string& machineRoot);

// Tests only: write or delete a value in the machine scope (Win32 needs write access to
// HKEY_LOCAL_MACHINE; false without it).
bool writeMachineStringForTesting(const std::string& keyPath, const std::string& valueName, const std::string& value);
bool deleteMachineValueForTesting(const std::string& keyPath, const std::string& valueName);

}  // namespace settings
}  // namespace plat
