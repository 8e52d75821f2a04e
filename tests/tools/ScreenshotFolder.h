#pragma once
// Where the window tests write their screenshots: gui/ in the test's temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string screenshotPath(const std::string& name) {
  const char* env = std::getenv("VELTRANE_TEST_TMP");
  std::filesystem::path p = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
  p /= "gui";
  std::filesystem::create_directories(p);
  return (p / name).string();
}
