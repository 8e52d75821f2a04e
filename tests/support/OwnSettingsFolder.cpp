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
#endif
