#pragma once
// A fresh, empty folder for one test, removed again afterwards. It lives under
// $VELTRANE_TEST_TMP (set by the build's test runner) or the system's temporary folder.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/Files.h"

namespace testing_support {

class TestFolder {
public:
  TestFolder() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("VELTRANE_TEST_TMP");
    fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
    static std::atomic<unsigned> counter{0};
    for (unsigned attempt = 0;; ++attempt) {
      native_ = base / ("os-test-" + std::to_string(std::rand()) + "-" + std::to_string(counter++));
      std::error_code ec;
      fs::create_directories(base, ec);
      if (fs::create_directory(native_, ec) || attempt > 100) break;
    }
    native_ = fs::absolute(native_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(native_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder as a system path.
  std::string path() const { return plat::files::fromNative(native_.string()); }
  // A name inside the folder as a system path.
  std::string operator/(const std::string& name) const { return path() + plat::files::kSeparator + name; }
  const std::filesystem::path& native() const { return native_; }

private:
  std::filesystem::path native_;
};

}  // namespace testing_support
