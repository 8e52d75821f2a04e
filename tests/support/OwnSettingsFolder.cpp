// Every test process keeps its settings in a folder of its own below the one its folder's tests
// share, and removes it at exit: a test that leaves a setting behind (the editor's size, a
// browser folder) cannot change what another test, running at the same time, reads when its
// plug-in opens. Tests that need settings to persist do so between instances of one process.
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
    const char* shared = std::getenv("XDG_CONFIG_HOME");
    if (shared == nullptr || std::getenv("VELTRANE_TEST_TMP") == nullptr) return;
    folder = std::string(shared) + "/process-" + std::to_string(::getpid());
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~OwnSettingsFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

const OwnSettingsFolder ownSettingsFolder;

}  // namespace
#endif
