#include "platform/os/Settings.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/os/win32/Wide.h"

namespace plat::settings {

using win32::narrow;
using win32::widen;

namespace {

// Largest value data read, in bytes.
constexpr DWORD kMaxValueBytes = 32766;

std::mutex gRootsMutex;
std::string gUserPrefix, gMachinePrefix;  // key paths placed in front for testing

std::string fullKey(const std::string& prefix, const std::string& keyPath) {
  if (prefix.empty()) return keyPath;
  if (keyPath.empty()) return prefix;
  return prefix + "\\" + keyPath;
}

std::string userKey(const std::string& keyPath) {
  std::lock_guard<std::mutex> lock(gRootsMutex);
  return fullKey(gUserPrefix, keyPath);
}

std::string machineKey(const std::string& keyPath) {
  std::lock_guard<std::mutex> lock(gRootsMutex);
  return fullKey(gMachinePrefix, keyPath);
}

// Reads whatever data the value holds as UTF-16 text, up to its first zero unit.
bool readFrom(HKEY hive, const std::string& keyPath, const std::wstring& name, std::string& out) {
  std::wstring key;
  if (!widen(keyPath, key)) return false;
  HKEY hk = nullptr;
  if (RegOpenKeyExW(hive, key.c_str(), 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS) return false;
  std::vector<wchar_t> buffer(kMaxValueBytes / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = kMaxValueBytes;
  const LONG rc = RegQueryValueExW(hk, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  RegCloseKey(hk);
  if (rc != ERROR_SUCCESS || bytes > kMaxValueBytes) return false;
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
  if (RegCreateKeyExW(hive, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &hk, nullptr) !=
      ERROR_SUCCESS)
    return false;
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
  if (readFrom(HKEY_CURRENT_USER, userKey(keyPath), name, out)) return true;
  out.clear();
  if (readFrom(HKEY_LOCAL_MACHINE, machineKey(keyPath), name, out)) return true;
  out.clear();
  return false;
}

bool writeString(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  return writeTo(HKEY_CURRENT_USER, userKey(keyPath), valueName, value);
}

bool deleteValue(const std::string& keyPath, const std::string& valueName) {
  return deleteFrom(HKEY_CURRENT_USER, userKey(keyPath), valueName);
}

std::string userFolder() {
  const wchar_t* appData = _wgetenv(L"APPDATA");
  std::string folder;
  if (appData == nullptr || *appData == 0 || !narrow(std::wstring(appData), folder)) return {};
  return folder + "\\Tarnwel";
}

void setRootsForTesting(const std::string& userRoot, const std::string& machineRoot) {
  std::lock_guard<std::mutex> lock(gRootsMutex);
  gUserPrefix = userRoot;
  gMachinePrefix = machineRoot;
}

bool writeMachineStringForTesting(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  return writeTo(HKEY_LOCAL_MACHINE, machineKey(keyPath), valueName, value);
}

bool deleteMachineValueForTesting(const std::string& keyPath, const std::string& valueName) {
  return deleteFrom(HKEY_LOCAL_MACHINE, machineKey(keyPath), valueName);
}

}  // namespace plat::settings
