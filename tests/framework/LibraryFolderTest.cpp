#include "framework/LibraryFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "UtilTestSupport.h"
#include "framework/FileList_c.h"

namespace library_folder_test {

namespace fs = std::filesystem;
using utiltest::sys;

namespace {

// Sets an environment variable for one test and restores it after. Windows: through the wide
// environment, which the product reads (the narrow one is in the ANSI code page, not UTF-8).
class EnvVar {
 public:
#ifdef _WIN32
  EnvVar(const char* name, const std::string& value) : name_(fs::path(name).wstring()) {
    if (const wchar_t* old = _wgetenv(name_.c_str())) {
      had_ = true;
      old_ = old;
    }
    _wputenv_s(name_.c_str(), fs::path(std::u8string(value.begin(), value.end())).wstring().c_str());
  }
  ~EnvVar() { _wputenv_s(name_.c_str(), had_ ? old_.c_str() : L""); }

 private:
  std::wstring name_, old_;
#else
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
#endif
  bool had_ = false;
};

#ifdef _WIN32
constexpr const char* kDataVariable = "APPDATA";
#else
constexpr const char* kDataVariable = "XDG_DATA_HOME";
#endif

bool isFolder(const fs::path& p) { return fs::is_directory(p); }

}  // namespace

// Where the library goes: the user's setting, beside the plug-in, or in the user's data folder.
TEST(LibraryFolder, ChosenByTheOneRule) {
  const fs::path dir = utiltest::freshFolder("libfolder");
  const EnvVar data(kDataVariable, (dir / "data").string());
  const fs::path writable = dir / "plugins";
  fs::create_directories(writable);
  // A plug-in folder where "Veltrane" is a file: nothing can be made there.
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked);
  utiltest::writeFile(blocked / library::kFolderName);

  struct Case {
    const char* what;
    std::string setting;
    fs::path pluginFolder;
    fs::path expected;
  };
  const Case cases[] = {
      {"the user's choice as it is", sys(dir / "mine"), writable, dir / "mine"},
      {"beside the plug-in", "", writable, writable / "Veltrane"},
      {"the data folder when the plug-in folder cannot take it", "", blocked, dir / "data" / "Tarnwel" / "Veltrane"},
      {"the data folder when the plug-in folder is unknown", "", fs::path(), dir / "data" / "Tarnwel" / "Veltrane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PathName_c got = library::resolveLibraryFolder(
        c.setting, c.pluginFolder.empty() ? PathName_c() : PathName_c(sys(c.pluginFolder)));
    EXPECT_EQ(got.text(), sys(c.expected));
    if (c.setting.empty()) {
      EXPECT_TRUE(isFolder(c.expected / "my sounds"));
    } else {
      EXPECT_FALSE(fs::exists(c.expected));  // a chosen folder is not made by the rule
    }
  }
  // No probe file is left behind.
  for (const auto& e : fs::directory_iterator(writable / "Veltrane" / "my sounds"))
    ADD_FAILURE() << e.path().string();
}

#ifndef _WIN32
// A relative XDG_DATA_HOME is ignored, as the base directory rules say.
TEST(LibraryFolder, RelativeDataHomeFallsBackToHome) {
  const fs::path dir = utiltest::freshFolder("libfolder");
  const EnvVar data("XDG_DATA_HOME", "relative/data");
  const EnvVar home("HOME", dir.string());
  const PathName_c got = library::resolveLibraryFolder("", PathName_c("/proc"));
  EXPECT_EQ(got.text(), (dir / ".local/share/Tarnwel/Veltrane").string());
  EXPECT_TRUE(isFolder(dir / ".local/share/Tarnwel/Veltrane/my sounds"));
}
#endif

// Only sub-folders that hold a preset are banks.
TEST(LibraryFolder, BanksAreFoldersHoldingPresets) {
  const fs::path lib = utiltest::freshFolder("libbanks");
  for (const char* f : {"Pads", "bass", "empty", "Modules", ".hidden", "deep", "deep/inner", "named.fxp"})
    fs::create_directories(lib / f);
  utiltest::writeFile(lib / "Pads" / "One.fxp");
  utiltest::writeFile(lib / "bass" / "Two.FXP");
  utiltest::writeFile(lib / "Modules" / "Filter.mod");
  utiltest::writeFile(lib / ".hidden" / "Three.fxp");
  utiltest::writeFile(lib / "deep" / "inner" / "Four.fxp");  // not directly in the bank
  fs::create_directories(lib / "named.fxp" / "x.fxp");       // a folder named like a preset
  utiltest::writeFile(lib / "Loose.fxp");
  EXPECT_EQ(library::bankNames(PathName_c(sys(lib))), (std::vector<std::string>{"bass", "Pads"}));
  EXPECT_TRUE(library::bankNames(PathName_c(sys(lib / "missing"))).empty());
}

// The banks come in the order the browser lists them, whatever locale the host set: the first
// is where the library's first sound comes from. They were sorted by the C library's
// lowering, which under a single-byte locale (Latin-1, Windows-1252) lowers bytes of UTF-8
// characters too: the lead byte of a Cyrillic name (0xD0) became 0xF0 and sorted after that
// of a Japanese one (0xE6), while the browser listed them the other way.
TEST(LibraryFolder, BanksComeInTheBrowsersOrderUnderAnyLocale) {
  const fs::path lib = utiltest::freshFolder("liborder");
  const std::vector<std::string> order = {"Alpha", "zebra", "\u00C4rger", "\u0416\u0430\u0440", "\u65E5\u672C"};
  for (const std::string& name : order) {
    const fs::path bank = lib / fs::path(std::u8string(name.begin(), name.end()));
    fs::create_directories(bank);
    utiltest::writeFile(bank / "One.fxp");
  }
  FileList_c browser;  // the browser's bank list
  browser.maximum = 128;
  browser.banksOnly = true;
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool singleByte = false;
  for (const char* locale : {"C", ".1252", "de_DE.ISO-8859-1", "en_US.ISO-8859-1", "de_DE", "en_US", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;  // not installed here
    const std::string name = locale;
    singleByte = singleByte || (name != "C" && name != "C.UTF-8");
    SCOPED_TRACE(locale);
    EXPECT_EQ(library::bankNames(PathName_c(sys(lib))), order);
    browser.scanFolder(PathName_c(sys(lib)), true);
    std::vector<std::string> listed;
    for (const PathName_c& e : browser.entries) listed.push_back(e.text());
    EXPECT_EQ(listed, order);
  }
  std::setlocale(LC_ALL, before.c_str());
#ifdef _WIN32
  // Windows always has its code pages: the single-byte case is proven there, whatever Linux
  // machine lacks such a locale.
  EXPECT_TRUE(singleByte) << "the .1252 locale could not be set";
#endif
}

// A plug-in installed where its user cannot write keeps its factory banks beside it: the user's
// own library gets each preset it lacks, and a preset the user already has stays as it is.
TEST(LibraryFolder, AUserLibraryGetsTheFactoryBanksItLacks) {
  const fs::path dir = utiltest::freshFolder("libseed");
  const EnvVar data(kDataVariable, (dir / "data").string());
  const fs::path factory = dir / "plugins" / library::kFolderName;
  fs::create_directories(factory / "Factory Pads");
  utiltest::writeFile(factory / "my sounds", "a file where the bank would go");  // cannot be made there
  utiltest::writeFile(factory / "Factory Pads" / "Soft.fxp", "shipped soft");
  utiltest::writeFile(factory / "Factory Pads" / "Warm.fxp", "shipped warm");
  utiltest::writeFile(factory / "Factory Pads" / "notes.txt", "not a preset");
  const fs::path own = dir / "data" / "Tarnwel" / "Veltrane";
  fs::create_directories(own / "Factory Pads");
  utiltest::writeFile(own / "Factory Pads" / "Soft.fxp", "changed by the user");

  const PathName_c got = library::resolveLibraryFolder("", PathName_c(sys(dir / "plugins")));
  ASSERT_EQ(got.text(), sys(own));
  EXPECT_EQ(utiltest::readText(own / "Factory Pads" / "Soft.fxp"), "changed by the user");
  EXPECT_EQ(utiltest::readText(own / "Factory Pads" / "Warm.fxp"), "shipped warm");
  EXPECT_FALSE(fs::exists(own / "Factory Pads" / "notes.txt"));
  EXPECT_EQ(library::bankNames(got), (std::vector<std::string>{"Factory Pads"}));
}

}  // namespace library_folder_test
