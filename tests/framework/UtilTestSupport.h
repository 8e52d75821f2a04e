#pragma once
// A fresh folder per test under the build's test-tmp folder, and settings pointed there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"

namespace utiltest {

// POSIX settings roots are folders, so a test can fill the machine scope; Win32 cannot.
#ifdef _WIN32
inline constexpr bool kMachineScopeWritable = false;
#else
inline constexpr bool kMachineScopeWritable = true;
#endif

inline std::filesystem::path freshFolder(const std::string& tag) {
  const char* base = std::getenv("VELTRANE_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "veltrane-test";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = tag;
  if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  std::filesystem::path dir = root / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The system path of a native path (Windows: '\' separators; POSIX: as it is).
inline std::string sys(const std::filesystem::path& p) { return plat::files::fromNative(p.string()); }

// A path written the Windows way in a test, in the platform's own form: on POSIX a drive "X:\"
// becomes the folder "/X/" and '\' becomes '/'.
inline std::string w(const std::string& windows) {
#ifdef _WIN32
  return windows;
#else
  std::string t = windows;
  if (t.size() >= 2 && t[1] == ':') t = "\\" + t.substr(0, 1) + t.substr(2);
  for (char& c : t)
    if (c == '\\') c = '/';
  return t;
#endif
}

inline void writeFile(const std::filesystem::path& p, const std::string& content = "x") {
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Settings in temporary user and machine folders; dialogs and boxes scripted.
class IsolatedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshFolder("settings");
#ifdef _WIN32
    // Key paths under the two hives, one pair per test.
    userRoot = "Software\\VeltraneTests\\" + dir.filename().string() + "\\user";
    machineRoot = "Software\\VeltraneTests\\" + dir.filename().string() + "\\machine";
#else
    userRoot = (dir / "user").string();
    machineRoot = (dir / "machine").string();
    std::filesystem::create_directories(userRoot);
    std::filesystem::create_directories(machineRoot);
#endif
    plat::settings::setRootsForTesting(userRoot, machineRoot);
  }
  void TearDown() override {
    plat::settings::setRootsForTesting("", "");
    plat::setMessageBoxResponder({});
    plat::setFileDialogResponder({});
  }
  // Writes a value into the machine scope only.
  void writeMachineValue(const std::string& name, const std::string& value) {
    ASSERT_TRUE(plat::settings::writeMachineStringForTesting("Software\\Tarnwel", name, value));
  }
  std::filesystem::path dir;
  std::string userRoot, machineRoot;
};

}  // namespace utiltest
