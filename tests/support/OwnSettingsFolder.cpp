// Every test process keeps its settings in a folder of its own below the one its folder's tests
// share, and removes it at exit: a test that leaves a setting behind (the editor's size, a
// browser folder) cannot change what another test, running at the same time, reads when its
// plug-in opens. Tests that need settings to persist do so between instances of one process.
// A test executable started by hand (not by ctest) gets a temporary folder for its settings and
// data: a test never changes the settings, library folder or startup sound of the user who
// runs it.
#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

struct OwnSettingsFolder {
  std::string folder;
  OwnSettingsFolder() {
    const std::string pid = std::to_string(::getpid());
    const char* shared = std::getenv("XDG_CONFIG_HOME");
    if (shared != nullptr && std::getenv("VELTRANE_TEST_TMP") != nullptr) {
      folder = std::string(shared) + "/process-" + pid;
      ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      return;
    }
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    folder = (error ? std::filesystem::path("/tmp") : base) / ("veltrane-test-" + pid);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  }
  ~OwnSettingsFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

const OwnSettingsFolder ownSettingsFolder;

}  // namespace
#else
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void refuse(const char* why) {
  std::fprintf(stderr, "tests: %s: the tests would use the settings of the user who runs them\n", why);
  std::abort();
}

// Windows keeps the settings in HKEY_CURRENT_USER\Software\Tarnwel and the user's library in
// %APPDATA%: the process's HKEY_CURRENT_USER becomes a key of its own (for every module of it,
// the plug-in libraries its tests load included) and APPDATA a folder of its own.
struct OwnSettingsFolder {
  std::wstring name;
  HKEY parent = nullptr;  // the user's own HKEY_CURRENT_USER\Software\VeltraneTests
  std::filesystem::path folder;
  OwnSettingsFolder() {
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    name = L"process-" + pid;
    HKEY own = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VeltraneTests", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &parent, nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &own,
                        nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, own) != ERROR_SUCCESS)
      refuse("no registry key of the process's own");
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) refuse("no temporary folder");
    folder = base / (L"veltrane-test-" + pid);
    std::filesystem::create_directories(folder / L"data", error);
    const std::wstring data = (folder / L"data").wstring();
    // The C run time's copy (read by _wgetenv) and the process's environment alike.
    if (error || _wputenv_s(L"APPDATA", data.c_str()) != 0 || !SetEnvironmentVariableW(L"APPDATA", data.c_str()))
      refuse("no data folder of the process's own");
  }
  // The override stays: a setting written from a static object destroyed after this one must
  // not reach the user's own key either (it fails on the key removed here).
  ~OwnSettingsFolder() {
    if (parent != nullptr) {
      RegDeleteTreeW(parent, name.c_str());
      RegDeleteKeyW(parent, name.c_str());
      RegCloseKey(parent);
    }
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

const OwnSettingsFolder ownSettingsFolder;

}  // namespace
#endif
