/*
 * Checks that named text values stored under key paths can be written, read back, overridden by
 * scope and deleted, and that bad text is refused. Fixture tests run between a SetUp that
 * redirects the user and machine roots and a TearDown that removes the recorded values and resets
 * the roots. Those roots outlive a single call, so a test that changes them has to put them back.
 * Outside Windows, some tests also inspect or replace the value files directly; the Windows-only
 * test looks into the registry past the settings functions.
 */
#include "platform/os/Settings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#endif

#include "TestFolder.h"

namespace settings_test {

namespace settings = plat::settings;
using testing_support::TestFolder;

namespace {

const std::string kKey = "Software\\Tarnwel";

// Points both scopes at throw-away places: folders here, keys of their own on Windows.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef _WIN32
    const std::string base = "Software\\VeltraneTests\\" + std::to_string(std::random_device{}());
    settings::setRootsForTesting(base + "\\user", base + "\\machine");
#else
    userRoot_ = dir_ / "user";
    machineRoot_ = dir_ / "machine";
    settings::setRootsForTesting(userRoot_, machineRoot_);
#endif
  }
  // Deletion comes first because it acts on the roots currently set. written_ does not record the
  // scope, so each name is deleted from both.
  void TearDown() override {
    for (const auto& name : written_) {
      settings::deleteValue(kKey, name);
      settings::deleteMachineValueForTesting(kKey, name);
    }
    settings::setRootsForTesting("", "");
  }
  bool write(const std::string& name, const std::string& value) {
    // Recorded before the write, so a write that fails midway is cleaned up too.
    written_.push_back(name);
    return settings::writeString(kKey, name, value);
  }
  bool writeMachine(const std::string& name, const std::string& value) {
    written_.push_back(name);
    return settings::writeMachineStringForTesting(kKey, name, value);
  }
  std::string read(const std::string& name) {
    // The preset text exposes a readString that reports success without filling out.
    std::string out = "unchanged";
    EXPECT_TRUE(settings::readString(kKey, name, out)) << name;
    return out;
  }

  TestFolder dir_;
  std::string userRoot_, machineRoot_;
  std::vector<std::string> written_;
};

TEST_F(SettingsTest, ValuesRoundTrip) {
  const std::pair<std::string, std::string> values[] = {
      {"Default Library Path", "C:\\Lib\\Sounds"},
      {"Empty", ""},
      {"Unicode \xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9"},
      {"Hex", "00AB7F"},
      {"", "default value"},
  };
  for (const auto& [name, value] : values) ASSERT_TRUE(write(name, value)) << name;
  // Reads start only after all the writes, so a name that overwrote another one's value would be
  // noticed.
  for (const auto& [name, value] : values) EXPECT_EQ(read(name), value) << name;
  ASSERT_TRUE(write("Hex", "replaced"));
  EXPECT_EQ(read("Hex"), "replaced");
  // A long value that must still fit; the 200000-byte file in
  // ValueFilesAreReadUpToAZeroAndWithinALimit must not.
  const std::string big(16000, 'x');
  ASSERT_TRUE(write("Big", big));
  EXPECT_EQ(read("Big"), big);
}

TEST_F(SettingsTest, MissingValueReadsFalseAndEmpty) {
  // Starts non-empty to prove that a failed read clears the output.
  std::string out = "old";
  EXPECT_FALSE(settings::readString(kKey, "Nothing Here", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(settings::readString("Software\\NoSuchKey", "x", out));
}

TEST_F(SettingsTest, UserScopeWinsOverMachineScope) {
  if (!writeMachine("Shared", "machine")) GTEST_SKIP() << "no write access to the machine scope";
  // Read before the user's value exists, which shows the fallback to the machine scope on its own.
  EXPECT_EQ(read("Shared"), "machine");
  ASSERT_TRUE(write("Shared", "user"));
  EXPECT_EQ(read("Shared"), "user");
  // Deleting the user's value uncovers the machine's again; deleting twice is fine.
  EXPECT_TRUE(settings::deleteValue(kKey, "Shared"));
  EXPECT_TRUE(settings::deleteValue(kKey, "Shared"));
  EXPECT_EQ(read("Shared"), "machine");
}

TEST_F(SettingsTest, KeyPathsAreSeparate) {
  // Written without the fixture's write(), which knows only kKey, so this test deletes both values
  // itself.
  ASSERT_TRUE(settings::writeString("Software\\Tarnwel\\A", "v", "a"));
  ASSERT_TRUE(settings::writeString("Software\\Tarnwel\\B", "v", "b"));
  std::string out;
  ASSERT_TRUE(settings::readString("Software\\Tarnwel\\A", "v", out));
  EXPECT_EQ(out, "a");
  ASSERT_TRUE(settings::readString("Software\\Tarnwel\\B", "v", out));
  EXPECT_EQ(out, "b");
  // The parent key holds no "v" of its own; a lookup must not descend into A or B.
  EXPECT_FALSE(settings::readString(kKey, "v", out));
  settings::deleteValue("Software\\Tarnwel\\A", "v");
  settings::deleteValue("Software\\Tarnwel\\B", "v");
}

TEST_F(SettingsTest, RefusesTextThatIsNotUtf8) {
  // 0xff can never occur in UTF-8, and 0xc3 below is a lead byte without its continuation. One
  // fault sits in the value, the other in the name.
  EXPECT_FALSE(settings::writeString(kKey, "Bad", "\xff\xfe"));
  EXPECT_FALSE(settings::writeString(kKey, "\xc3", "x"));
}

#ifndef _WIN32
// Every file of a folder tree, as native paths relative to the root.
void collect(const std::filesystem::path& root, std::vector<std::string>& out) {
  // Folders are skipped, and generic_string gives forward slashes, which the "user/" prefix check
  // relies on.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
}

TEST_F(SettingsTest, NamesCannotLeaveTheSettingsFolder) {
  // "%41" looks like an already escaped "A", so the escape character itself has to survive the
  // round trip.
  const std::string names[] = {"..", "..\\..\\escape", "../../escape", ".", "a/b", "%41", "x\ny", ".hidden"};
  for (const auto& name : names) ASSERT_TRUE(write(name, "v:" + name)) << name;
  ASSERT_TRUE(settings::writeString("..\\..\\Software\\..", "k", "key path"));
  for (const auto& name : names) EXPECT_EQ(read(name), "v:" + name) << name;
  std::string out;
  ASSERT_TRUE(settings::readString("..\\..\\Software\\..", "k", out));
  EXPECT_EQ(out, "key path");

  // Everything landed inside the user root, and nothing beside it.
  std::vector<std::string> all;
  collect(dir_.native(), all);
  for (const auto& f : all) EXPECT_EQ(f.rfind("user/", 0), 0u) << f;
  std::vector<std::string> user;
  collect(dir_.native() / "user", user);
  // Eight names plus the one value under the odd key path make nine files; two names sharing a
  // file would lower the count.
  EXPECT_EQ(user.size(), std::size(names) + 1);
  for (const auto& f : user)
    for (const auto& part : std::filesystem::path(f)) EXPECT_NE(part.string()[0], '.') << f;
  // The plain layout: one folder per key component, one file per value.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.native() / "user" / "Software" / "Tarnwel" / "%2E."));
  // The slash becomes %2F, so "a/b" stays one file instead of a folder with a file in it. In ".."
  // above, only the leading dot is escaped.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.native() / "user" / "Software" / "Tarnwel" / "a%2Fb"));
}

TEST_F(SettingsTest, ValueFilesAreReadUpToAZeroAndWithinALimit) {
  // Writing through the settings first creates the folders, so fopen below can replace the file's
  // content.
  ASSERT_TRUE(write("Z", "placeholder"));
  const auto file = dir_.native() / "user" / "Software" / "Tarnwel" / "Z";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The explicit length of 5 puts the zero and the "cd" behind it into the file; reading must
    // stop after "ab".
    std::fwrite("ab\0cd", 1, 5, f);
    std::fclose(f);
  }
  EXPECT_EQ(read("Z"), "ab");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string huge(200000, 'h');
    std::fwrite(huge.data(), 1, huge.size(), f);
    std::fclose(f);
  }
  std::string out;
  // An oversized file is refused outright, not cut to the limit.
  EXPECT_FALSE(settings::readString(kKey, "Z", out));
}

TEST(SettingsRoots, FollowXdgConfigHome) {
  TestFolder dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned. old is afterwards only
  // tested for null, to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.native().c_str(), 1);
  settings::setRootsForTesting("", dir / "machine");
  // Kept in ok and asserted only after the environment and roots are restored: a failing ASSERT
  // leaves the test at once and would skip that.
  const bool ok = settings::writeString(kKey, "Where", "here");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  settings::setRootsForTesting("", "");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.native() / "Tarnwel" / "Software" / "Tarnwel" / "Where"));
}
#endif

#ifdef _WIN32
// The user's own HKEY_CURRENT_USER, reached past the process's (which tests may point
// elsewhere): HKEY_USERS\<the user's SID>. Null when it cannot be opened.
HKEY usersOwnKey() {
  // The caller closes the returned key.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  std::vector<BYTE> info(1024);
  DWORD size = 0;
  const bool known = GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  // The SID pointer inside TOKEN_USER points into info, so the buffer must live until the
  // conversion is done. The converted string is released with LocalFree below.
  if (!known || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &sid)) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_USERS, sid, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  LocalFree(sid);
  return key;
}

// A test run leaves the settings of the user who runs it alone: what the product writes to
// HKEY_CURRENT_USER\Software\Tarnwel (the library folder, the startup sound, the editor's size)
// stays with the test process. Tests wrote the user's own settings, which an installed
// Veltrane then read.
TEST(SettingsRoots, Win32TestsKeepTheirSettingsFromTheUsersOwn) {
  // The process id keeps test runs going on at the same time from sharing a probe.
  const std::string name = "Test probe " + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(settings::writeString(kKey, name, "written by a test"));
  std::string back;
  EXPECT_TRUE(settings::readString(kKey, name, back));
  EXPECT_EQ(back, "written by a test");
  const HKEY user = usersOwnKey();
  // Stays at "not found" when the user has no such key at all, which counts as a pass.
  LONG found = ERROR_FILE_NOT_FOUND;
  HKEY tarnwel = nullptr;
  if (user != nullptr && RegOpenKeyExW(user, L"Software\\Tarnwel", 0, KEY_QUERY_VALUE, &tarnwel) == ERROR_SUCCESS) {
    // Widening byte by byte is enough because the name is plain ASCII.
    found = RegQueryValueExW(tarnwel, std::wstring(name.begin(), name.end()).c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(tarnwel);
  }
  settings::deleteValue(kKey, name);
  // Without this check, a key that could not be opened would leave found untouched and the test
  // would pass without having looked. It follows deleteValue so that a failure here still removes
  // the probe.
  ASSERT_NE(user, nullptr);
  RegCloseKey(user);
  EXPECT_EQ(found, ERROR_FILE_NOT_FOUND) << "the probe is in the user's own settings";
}
#endif

}  // namespace

}  // namespace settings_test
