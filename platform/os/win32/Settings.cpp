/*
 * Keeps text settings in the Windows registry: a read tries HKEY_CURRENT_USER and then
 * HKEY_LOCAL_MACHINE, while ordinary writes and deletes touch the user hive alone. The public
 * calls build their key path through userKey or machineKey, which put the current test prefix in
 * front under the prefixes' lock, and pass the result to readFrom, writeTo or deleteFrom. The lock
 * covers only the making of the path, so registry calls run without it. Text is converted on the
 * way in and out, and a failed conversion fails the registry access.
 */
#include "platform/os/Settings.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/os/Mutex.h"
#include "platform/os/win32/Wide.h"

namespace plat::settings {

using win32::narrow;
using win32::widen;

namespace {

// Largest value data read, in bytes.
constexpr DWORD kMaxValueBytes = 32766;

// Key paths placed in front for testing. Lasting: settings may be read or written from a
// static object's destructor.
struct Prefixes {
  Mutex mutex;
  std::string user, machine;
};
Prefixes& prefixes() { return lasting<Prefixes>(); }

// Joins without a stray backslash: "T" and "A\B" give "T\A\B", while an empty side leaves the
// other unchanged.
std::string fullKey(const std::string& prefix, const std::string& keyPath) {
  if (prefix.empty()) return keyPath;
  if (keyPath.empty()) return prefix;
  return prefix + "\\" + keyPath;
}

// The key in the user or machine scope. False without the prefixes' lock (held past its
// bounded wait by a hung thread): the key is not known, and the read, write or delete fails
// rather than reach the real scope in a test's place.
bool userKey(const std::string& keyPath, std::string& key) {
  Prefixes& p = prefixes();
  MutexHold hold(p.mutex);
  if (!hold.held()) return false;
  key = fullKey(p.user, keyPath);
  return true;
}

bool machineKey(const std::string& keyPath, std::string& key) {
  Prefixes& p = prefixes();
  MutexHold hold(p.mutex);
  if (!hold.held()) return false;
  key = fullKey(p.machine, keyPath);
  return true;
}

// Reads whatever data the value holds as UTF-16 text, up to its first zero unit.
bool readFrom(HKEY hive, const std::string& keyPath, const std::wstring& name, std::string& out) {
  std::wstring key;
  if (!widen(keyPath, key)) return false;
  HKEY hk = nullptr;
  if (RegOpenKeyExW(hive, key.c_str(), 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS) return false;
  // Holds 32766 / 2 + 1 = 16384 units, one more than a read can fill.
  std::vector<wchar_t> buffer(kMaxValueBytes / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = kMaxValueBytes;
  const LONG rc = RegQueryValueExW(hk, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  RegCloseKey(hk);
  // A value too large for the buffer makes the query fail with ERROR_MORE_DATA, so it counts as
  // unreadable and is not cut short.
  if (rc != ERROR_SUCCESS || bytes > kMaxValueBytes) return false;
  // Registry text need not be stored with a terminator, so the byte count bounds the scan; an odd
  // last byte is dropped (7 bytes give 3 units).
  size_t length = bytes / sizeof(wchar_t);
  for (size_t i = 0; i < length; ++i)
    if (buffer[i] == L'\0') {
      length = i;
      break;
    }
  return narrow(buffer.data(), length, out);
}

bool writeTo(HKEY hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
  std::wstring key, name, text;
  if (!widen(keyPath, key) || !widen(valueName, name) || !widen(value, text)) return false;
  HKEY hk = nullptr;
  // Opens the key if it exists and creates it, with any missing parents, if not.
  if (RegCreateKeyExW(hive, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &hk, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LONG rc = RegSetValueExW(hk, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  RegCloseKey(hk);
  return rc == ERROR_SUCCESS;
}

bool deleteFrom(HKEY hive, const std::string& keyPath, const std::string& valueName) {
  std::wstring key, name;
  if (!widen(keyPath, key) || !widen(valueName, name)) return false;
  HKEY hk = nullptr;
  const LONG open = RegOpenKeyExW(hive, key.c_str(), 0, KEY_SET_VALUE, &hk);
  // A missing key means the value is already gone, which counts as success, as does a missing
  // value below.
  if (open == ERROR_FILE_NOT_FOUND) return true;
  if (open != ERROR_SUCCESS) return false;
  const LONG rc = RegDeleteValueW(hk, name.c_str());
  RegCloseKey(hk);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool readString(const std::string& keyPath, const std::string& valueName, std::string& out) {
  out.clear();
  std::wstring name;
  if (!widen(valueName, name)) return false;
  std::string key;
  // A user value that exists but can't be read or converted also leads on to the machine scope.
  if (userKey(keyPath, key) && readFrom(HKEY_CURRENT_USER, key, name, out)) return true;
  out.clear();
  if (machineKey(keyPath, key) && readFrom(HKEY_LOCAL_MACHINE, key, name, out)) return true;
  out.clear();
  return false;
}

bool writeString(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  std::string key;
  return userKey(keyPath, key) && writeTo(HKEY_CURRENT_USER, key, valueName, value);
}

bool deleteValue(const std::string& keyPath, const std::string& valueName) {
  std::string key;
  return userKey(keyPath, key) && deleteFrom(HKEY_CURRENT_USER, key, valueName);
}

// Gives the place as text, test prefix included; empty when the prefixes' lock was not had.
std::string userValueLocation(const std::string& keyPath, const std::string& valueName) {
  std::string key;
  if (!userKey(keyPath, key)) return {};
  return "HKEY_CURRENT_USER\\" + key + "\\" + valueName;
}

std::string userFolder() {
  const wchar_t* appData = _wgetenv(L"APPDATA");
  std::string folder;
  // An unset, empty or unconvertible APPDATA gives an empty result, not a path that starts at a
  // backslash.
  if (appData == nullptr || *appData == 0 || !narrow(std::wstring(appData), folder)) return {};
  return folder + "\\Tarnwel";
}

// Both roots change under one hold; empty ones bring back the plain key paths.
bool setRootsForTesting(const std::string& userRoot, const std::string& machineRoot) {
  Prefixes& p = prefixes();
  MutexHold hold(p.mutex);
  if (!hold.held()) return false;
  LastingAllocations lasting;  // (copies: made inside the scope)
  p.user.assign(userRoot);
  p.machine.assign(machineRoot);
  return true;
}

bool writeMachineStringForTesting(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  std::string key;
  return machineKey(keyPath, key) && writeTo(HKEY_LOCAL_MACHINE, key, valueName, value);
}

bool deleteMachineValueForTesting(const std::string& keyPath, const std::string& valueName) {
  std::string key;
  return machineKey(keyPath, key) && deleteFrom(HKEY_LOCAL_MACHINE, key, valueName);
}

}  // namespace plat::settings
