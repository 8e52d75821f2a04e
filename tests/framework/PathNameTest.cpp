/*
 * Checks how path texts are cleaned, joined and taken apart, and how folders are scanned for files
 * by extension. The tests on path texts come in two sets, of which the build compiles one: Windows
 * rules with drives and replaced characters, or POSIX rules that keep names as typed. The tests
 * after them run on both systems and build their paths with the platform's separator. Folder tests
 * work on a real directory filled anew for each test, since sorting, hiding, limits and removal of
 * leftovers depend on what is on disk.
 */
#include "framework/PathName_c.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "framework/FileList_c.h"
#include "platform/os/Files.h"
#include "UtilTestSupport.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif
#include <cstdio>

namespace path_name_test {

namespace {

// Text and absolute flag are compared as a pair, because some operations change the text without
// working the flag out again.
struct Expect {
  std::string text;
  bool absolute;
};
// The label names the table row in a failure message, as many rows share one call site.
void expectPath(const PathName_c& p, const Expect& e, const std::string& what) {
  EXPECT_EQ(p.text(), e.text) << what;
  EXPECT_EQ(p.isAbsolute(), e.absolute) << what;
}

// The folder's text followed by a separator and the name.
std::string inside(const PathName_c& folder, const std::string& name) {
  return folder.text() + plat::files::kSeparator + name;
}

}  // namespace

// ---- Windows: the Windows rules of names ------------------------------------------------------
#ifdef _WIN32

TEST(PathName, SanitisesAndSetsTheAbsoluteFlag) {
  // A '/' becomes '\', and characters such as '*', '?', '|' and '"' become '_'. A colon survives
  // only as the second character: "C:\x:y" loses its later one. The absolute flag needs a letter,
  // a colon and a separator, or a leading separator with more text after it, so "C:x", "1:\x" and
  // a lone "\" are relative.
  const std::pair<std::string, Expect> cases[] = {
      {"a/b*c?.txt", {"a\\b_c_.txt", false}},
      {"x|y\"z", {"x_y_z", false}},
      {"C:\\x:y", {"C:\\xy", true}},
      {":abc", {"abc", false}},
      {": abc ", {"abc", false}},
      {"a:b", {"a:b", false}},
      {"c:\\x", {"c:\\x", true}},
      {"\\x", {"\\x", true}},
      {"/x", {"\\x", true}},  // a POSIX path arrives as "\x"
      {"\\", {"\\", false}},
      {"C:", {"C:", false}},
      {"C:x", {"C:x", false}},
      {"1:\\x", {"1:\\x", false}},
      {"C:\\", {"C:\\", true}},
      {"", {"", false}},
      {" a ", {" a ", false}},  // only a leading ':' triggers trimming
  };
  for (const auto& [in, e] : cases) {
    expectPath(PathName_c(in), e, "from \"" + in + "\"");
    PathName_c p;
    // Assigning text must follow the same rules as constructing from it, so each row goes through
    // both.
    p.assignText(in.c_str());
    expectPath(p, e, "assignText \"" + in + "\"");
  }
  expectPath(PathName_c(static_cast<const char*>(nullptr)), {"", false}, "null");
  expectPath(emptyPath, {"", false}, "emptyPath");
}

TEST(PathName, JoinsAndAppends) {
  // joinPath() adds a separator only where the base lacks one, lets an absolute right side replace
  // the base, and returns the other side when one is empty.
  const struct { const char* base; const char* rel; Expect out; } joins[] = {
      {"C:\\a", "b", {"C:\\a\\b", true}},
      {"C:\\a\\", "b", {"C:\\a\\b", true}},
      {"C:\\a", "D:\\b", {"D:\\b", true}},
      {"", "b", {"b", false}},
      {"C:\\a", "", {"C:\\a", true}},
      {"\\home\\u", "x.fxp", {"\\home\\u\\x.fxp", true}},
  };
  for (const auto& j : joins)
    expectPath(joinPath(PathName_c(j.base), PathName_c(j.rel)), j.out, std::string("join ") + j.base + " + " + j.rel);

  // Unlike joinPath(), append() puts in a separator without looking for an existing one, so
  // "C:\a\" gains a second.
  PathName_c p("C:\\a\\");
  p.append(PathName_c("b"));
  expectPath(p, {"C:\\a\\\\b", true}, "append keeps both separators");
  PathName_c q("x");
  q.append(PathName_c("D:\\y"));
  expectPath(q, {"D:\\y", true}, "append absolute replaces");
  PathName_c r("C:\\a");
  r.append(emptyPath);
  expectPath(r, {"C:\\a", true}, "append empty");
  // append() leaves the flag of the left side alone: "C:" is relative, and "C:\x" stays marked
  // relative although its text looks absolute. appendBackslash() below does work the flag out
  // again.
  PathName_c s("C:");
  s.append(PathName_c("x"));
  expectPath(s, {"C:\\x", false}, "append keeps the flag");

  expectPath(appendBackslash(PathName_c("C:\\a\\")), {"C:\\a\\\\", true}, "appendBackslash always adds");
  expectPath(appendBackslash(PathName_c("C:")), {"C:\\", true}, "appendBackslash recomputes flag");
}

TEST(PathName, TakesPathsApart) {
  // The extension is whatever follows the last dot, even across a separator, so "C:\a.b\c" yields
  // "b\c". withoutExtension() further down does mind separators and leaves that path whole.
  const std::pair<const char*, const char*> extensions[] = {
      {"x.tar.gz", "gz"}, {"x.", ""}, {"x", ""}, {"C:\\a.b\\c", "b\\c"}, {".fxp", "fxp"}, {"", ""}};
  for (const auto& [in, out] : extensions) EXPECT_EQ(getExtension(in), out) << in;

  // folder() cuts at the last separator and recomputes the flag: "C:\a" becomes the relative "C:"
  // and "\a" becomes empty. A drive root or a bare name comes back unchanged, so code walking
  // upwards has to notice when the text stops getting shorter.
  const std::pair<const char*, Expect> folders[] = {
      {"C:\\a", {"C:", false}},  {"C:\\", {"C:\\", true}}, {"\\a", {"", false}},
      {"C:\\a\\", {"C:\\a", true}}, {"", {"", false}},     {"name", {"name", false}},
      {"\\home\\u\\f.fxp", {"\\home\\u", true}},
  };
  for (const auto& [in, e] : folders) expectPath(PathName_c(in).folder(), e, std::string("folder ") + in);

  const std::pair<const char*, Expect> names[] = {
      {"C:\\a\\b.fxp", {"b.fxp", false}}, {"C:\\a\\", {"", false}}, {"b", {"b", false}}, {"C:\\", {"", false}}};
  for (const auto& [in, e] : names) expectPath(PathName_c(in).fileName(), e, std::string("fileName ") + in);

  // A drive or leading separator goes together with the first component: "C:\x\y\z" leaves "y\z".
  // A path of one component leaves nothing.
  const std::pair<const char*, Expect> rests[] = {
      {"C:\\x\\y\\z", {"y\\z", false}}, {"x\\y", {"y", false}}, {"x", {"", false}},
      {"x\\", {"", false}}, {"\\x\\y", {"y", false}}, {"..\\Waveforms", {"Waveforms", false}}};
  for (const auto& [in, e] : rests) expectPath(PathName_c(in).withoutFirstComponent(), e, std::string("rest ") + in);

  const std::pair<const char*, Expect> stems[] = {
      {"C:\\a.b\\c", {"C:\\a.b\\c", true}}, {"x.txt", {"x", false}}, {"x", {"x", false}}, {"a.b.c", {"a.b", false}}};
  for (const auto& [in, e] : stems) expectPath(PathName_c(in).withoutExtension(), e, std::string("stem ") + in);

  EXPECT_TRUE(PathName_c("C:\\").isDriveRoot());
  EXPECT_FALSE(PathName_c("C:\\a").isDriveRoot());
  EXPECT_FALSE(PathName_c("1:\\").isDriveRoot());
  // stripDrive() keeps the separator, so the result is still absolute; stripRoot() takes that too
  // and gives a relative path. "C:x" is not absolute and keeps its drive.
  expectPath(PathName_c("C:\\a\\b").stripDrive(), {"\\a\\b", true}, "stripDrive");
  expectPath(PathName_c("C:x").stripDrive(), {"C:x", false}, "stripDrive relative");
  expectPath(PathName_c("C:\\a\\b").stripRoot(), {"a\\b", false}, "stripRoot");
  expectPath(PathName_c("\\a").stripRoot(), {"a", false}, "stripRoot posix");
  expectPath(PathName_c("").stripRoot(), {"", false}, "stripRoot empty");
}

// The path itself counts as within itself. Whole folder texts are compared without regard to case,
// so "C:\ab" does not pass for a child of "C:\a".
TEST(PathName, IsWithinWalksUpTheFolders) {
  EXPECT_TRUE(PathName_c("C:\\a\\b").isWithin("c:\\A"));
  EXPECT_TRUE(PathName_c("C:\\a\\b").isWithin("C:\\A\\B"));
  EXPECT_FALSE(PathName_c("C:\\a\\b").isWithin("C:\\"));  // the walk goes C:\a, then C:
  EXPECT_TRUE(PathName_c("C:\\a\\b").isWithin("C:"));
  EXPECT_FALSE(PathName_c("C:\\ab\\c").isWithin("C:\\a"));
  EXPECT_FALSE(PathName_c("").isWithin("x"));
  EXPECT_TRUE(PathName_c("\\home\\u\\Bank\\p.fxp").isWithin("\\HOME\\u\\bank"));
  EXPECT_TRUE(equalsNoCase("Abc", "aBC"));
  EXPECT_FALSE(equalsNoCase("abc", "abcd"));
}

TEST(PathName, RandomTextsGiveSanitisedPaths) {
  // The fixed seed repeats the same 3000 texts on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  // The alphabet favours characters with a special role, and \xC3 is a UTF-8 lead byte that here
  // is never followed by a valid continuation.
  const char alphabet[] = "ab:\\/*?|\". C\xC3";
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 24, 'a');
    // Subtracting one leaves out the terminating NUL of the alphabet.
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    const PathName_c p(s);
    ASSERT_EQ(p.text().find_first_of("*?|\"/"), std::string::npos) << s;
    // The search starts at position 2 because a colon in second place is allowed, as in "a:b".
    const size_t colon = p.text().find(':', 2);
    ASSERT_EQ(colon, std::string::npos) << s;
    ASSERT_LE(p.folder().length(), p.length());
    ASSERT_LE(p.withoutFirstComponent().length(), p.length());
    (void)p.isWithin(s);
  }
}

// ---- POSIX: native names ----------------------------------------------------------------------
#else

// A name is kept as typed: "what2?.fxp" was saved over an existing "what2_.fxp", a folder
// "Pads: 2024" became "Pads 2024", and "back\slash.fxp" named a sub-folder. Only '/' separates,
// and NUL (which no name can hold) ends the text.
TEST(PathName, KeepsPosixNamesAsTyped) {
  // A path is absolute exactly when it starts with '/', so "C:\x" and "\x" are plain relative
  // names. The explicit length 8 keeps the NUL inside the last input, which the constructor then
  // has to cut to "cut".
  const std::pair<std::string, Expect> cases[] = {
      {"what2?.fxp", {"what2?.fxp", false}},
      {"/home/u/Pads: 2024/a*b|c\"d.fxp", {"/home/u/Pads: 2024/a*b|c\"d.fxp", true}},
      {"back\\slash.fxp", {"back\\slash.fxp", false}},
      {":abc", {":abc", false}},
      {"C:\\x", {"C:\\x", false}},  // no drives: a name
      {"\\x", {"\\x", false}},
      {"/", {"/", true}},
      {"/x", {"/x", true}},
      {"", {"", false}},
      {std::string("cut\0here", 8), {"cut", false}},
  };
  for (const auto& [in, e] : cases) {
    expectPath(PathName_c(in), e, "from \"" + in + "\"");
    PathName_c p;
    p.assignText(in.c_str());
    expectPath(p, e, "assignText \"" + in + "\"");
  }
  expectPath(PathName_c(static_cast<const char*>(nullptr)), {"", false}, "null");
  expectPath(emptyPath, {"", false}, "emptyPath");
}

TEST(PathName, JoinsAppendsAndTakesApartWithSlashes) {
  // The last row shows that a '\' in the right side is part of a name: "x\y" is joined as one
  // component.
  const struct { const char* base; const char* rel; Expect out; } joins[] = {
      {"/a", "b", {"/a/b", true}},
      {"/a/", "b", {"/a/b", true}},
      {"/a", "/b", {"/b", true}},
      {"", "b", {"b", false}},
      {"/a", "", {"/a", true}},
      {"/Pads: 2024", "what2?.fxp", {"/Pads: 2024/what2?.fxp", true}},
      {"/a", "x\\y", {"/a/x\\y", true}},
  };
  for (const auto& j : joins)
    expectPath(joinPath(PathName_c(j.base), PathName_c(j.rel)), j.out, std::string("join ") + j.base + " + " + j.rel);
  PathName_c p("/a/");
  p.append(PathName_c("b"));
  expectPath(p, {"/a//b", true}, "append keeps both separators");
  expectPath(appendBackslash(PathName_c("/a")), {"/a/", true}, "a separator added");

  // The parent of "/a" is "/", still absolute, and "/" is its own parent. A text without '/', such
  // as "a\b", comes back unchanged.
  const std::pair<const char*, Expect> folders[] = {
      {"/a", {"/", true}}, {"/", {"/", true}}, {"/a/b\\c.fxp", {"/a", true}}, {"a\\b", {"a\\b", false}},
      {"/a/", {"/a", true}}, {"", {"", false}}, {"x/y", {"x", false}},
  };
  for (const auto& [in, e] : folders) expectPath(PathName_c(in).folder(), e, std::string("folder ") + in);
  const std::pair<const char*, Expect> names[] = {
      {"/a/back\\slash.fxp", {"back\\slash.fxp", false}}, {"/a/", {"", false}}, {"b", {"b", false}}, {"/", {"", false}}};
  for (const auto& [in, e] : names) expectPath(PathName_c(in).fileName(), e, std::string("fileName ") + in);
  // "x\y" is a single component here, so removing the first one leaves nothing.
  const std::pair<const char*, Expect> rests[] = {
      {"/x/y/z", {"y/z", false}}, {"x/y", {"y", false}}, {"x\\y", {"", false}}, {"../Waveforms", {"Waveforms", false}}};
  for (const auto& [in, e] : rests) expectPath(PathName_c(in).withoutFirstComponent(), e, std::string("rest ") + in);
  const std::pair<const char*, Expect> stems[] = {
      {"/a.b/c", {"/a.b/c", true}}, {"/a/x\\y.txt", {"/a/x\\y", true}}, {"a.b.c", {"a.b", false}}};
  for (const auto& [in, e] : stems) expectPath(PathName_c(in).withoutExtension(), e, std::string("stem ") + in);
  // The root "/" plays the part of a drive root, while "C:\" is an ordinary name.
  EXPECT_TRUE(PathName_c("/").isDriveRoot());
  EXPECT_FALSE(PathName_c("C:\\").isDriveRoot());
  expectPath(PathName_c("/a/b").stripRoot(), {"a/b", false}, "stripRoot");

  // Case is ignored in this comparison even though POSIX file names may differ by case alone.
  EXPECT_TRUE(PathName_c("/home/u/Bank/p.fxp").isWithin("/HOME/u/bank"));
  // The walk upwards ends at "/", so the root contains the path. "/home/ua" fails against
  // "/home/u" because whole folder texts are compared, not prefixes.
  EXPECT_TRUE(PathName_c("/home/u").isWithin("/"));
  EXPECT_FALSE(PathName_c("/home/ua/x").isWithin("/home/u"));
}

// Settings and programs written by earlier versions hold POSIX paths with '\' separators; they
// name the same files now. A native path is read as it is.
TEST(PathName, StoredPathsOfEarlierVersionsNameTheSameFile) {
  // The first row has its separators converted. In the second the leading '/' marks a native path,
  // so the '\' inside its file name must stay.
  const std::pair<std::string, Expect> cases[] = {
      {"\\home\\u\\Lib\\Bank\\p.fxp", {"/home/u/Lib/Bank/p.fxp", true}},
      {"/home/u/back\\slash.fxp", {"/home/u/back\\slash.fxp", true}},
      {"Bank/p", {"Bank/p", false}},
      {"", {"", false}},
  };
  for (const auto& [in, e] : cases) expectPath(PathName_c::fromStored(in), e, "stored \"" + in + "\"");
}

TEST(PathName, RandomTextsAreKeptAndTakenApartWithinThemselves) {
  std::mt19937 rng(11);
  const char alphabet[] = "ab:\\/*?|\". C\xC3";
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 24, 'a');
    // Leaving out the alphabet's final NUL matters here: a NUL would cut the text, and the
    // equality below would fail.
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    const PathName_c p(s);
    ASSERT_EQ(p.text(), s);
    ASSERT_EQ(p.isAbsolute(), !s.empty() && s[0] == '/');
    ASSERT_LE(p.folder().length(), p.length());
    ASSERT_LE(p.withoutFirstComponent().length(), p.length());
    (void)p.isWithin(s);
  }
}

#endif

TEST(PathName, ExtensionListMatchesIgnoringCase) {
  // Leading, trailing and repeated spaces produce no empty entries, while source() still returns
  // the text exactly as given.
  ExtensionList list(" fxp  mod ");
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.at(0), "fxp");
  EXPECT_EQ(list.at(1), "mod");
  EXPECT_EQ(list.at(2), "");
  // An index outside the list gives an empty string, below zero as well as past the end.
  EXPECT_EQ(list.at(-1), "");
  EXPECT_EQ(list.source(), " fxp  mod ");
  EXPECT_TRUE(list.matches(PathName_c("a.FXP")));
  EXPECT_TRUE(list.matches(PathName_c(inside(PathName_c("x"), "b.Mod"))));
  EXPECT_FALSE(list.matches(PathName_c("a.fxb")));
  // A file called "fxp" has no dot and so no extension to match.
  EXPECT_FALSE(list.matches(PathName_c("fxp")));
  EXPECT_FALSE(list.matches(emptyPath));

  // A list without entries accepts each non-empty path tried here, even "."; an empty path is
  // refused by both kinds of list.
  ExtensionList any;
  EXPECT_TRUE(any.matches(PathName_c(".")));
  EXPECT_TRUE(any.matches(PathName_c("noext")));
  EXPECT_FALSE(any.matches(emptyPath));

  ExtensionList copy;
  copy.setText("x");
  // Assigning replaces the earlier "x" instead of adding to it, so the count is 2 and not 3.
  copy.assign(list);
  EXPECT_EQ(copy.count(), 2);
  EXPECT_EQ(copy.source(), list.source());
}

// Fills a new folder with nine .fxp files in mixed case, one .txt file and four sub-folders, one
// of them hidden and one named like a preset. The counts and orders expected by the tests rest on
// exactly these names, so an added file changes several of them.
class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = utiltest::freshFolder("listing");
    for (const char* f : {"b.fxp", "A.FXP", "c.Fxp", "d.txt", "e.fxp", "F.fxp", "g.fxp", "h.fxp", "i.fxp", "j.fxp"})
      utiltest::writeFile(dir / f);
    std::filesystem::create_directories(dir / "Zeta");
    std::filesystem::create_directories(dir / "alpha");
    std::filesystem::create_directories(dir / ".hidden");
    std::filesystem::create_directories(dir / "sub.fxp");  // a folder with a matching name
    folder = PathName_c(utiltest::sys(dir));
  }
  // Reduces the entries to their texts, so a whole listing can be compared in one step, order
  // included.
  std::vector<std::string> names(const FileList_c& l) {
    std::vector<std::string> out;
    for (const auto& e : l.entries) out.push_back(e.text());
    return out;
  }
  std::filesystem::path dir;
  PathName_c folder;
};

TEST_F(FolderListing, ListsMatchingFilesSortedIgnoringCase) {
  ASSERT_TRUE(folder.isAbsolute());
  FileList_c list;
  // The maximum has to be set before a scan, as a list left at its default collects nothing.
  list.maximum = 160;
  list.patterns.setText("fxp");
  list.scanFolder(folder, false);
  // Not the folder "sub.fxp": a folder named like a preset is no preset.
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.FXP", "b.fxp", "c.Fxp", "e.fxp", "F.fxp", "g.fxp", "h.fxp",
                                                   "i.fxp", "j.fxp"}));
  EXPECT_FALSE(list.cut);
  EXPECT_EQ(list.folder.text(), folder.text());
}

#ifndef _WIN32
// Names equal but for case are files of their own (POSIX keeps both): each has its own place,
// in one order whatever the folder's, and each is found at its own place.
TEST_F(FolderListing, NamesDifferingInCaseHaveAPlaceEach) {
  const auto bank = dir / "case";
  std::filesystem::create_directories(bank);
  for (const char* f : {"bass.fxp", "Bass.fxp", "BASS.fxp", "Alto.fxp"}) utiltest::writeFile(bank / f);
  FileList_c list;
  list.maximum = 160;
  list.patterns.setText("fxp");
  const PathName_c at(utiltest::sys(bank));
  list.scanFolder(at, false);
  // Names that are equal but for case are ordered by their bytes, where capitals come before small
  // letters: "BASS", "Bass", "bass".
  EXPECT_EQ(names(list), (std::vector<std::string>{"Alto.fxp", "BASS.fxp", "Bass.fxp", "bass.fxp"}));
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_EQ(list.indexOf(list.entryPath(i)), i) << names(list)[static_cast<size_t>(i)];
    // Finding the same index after another scan shows that the order does not depend on how the
    // system returns the entries.
    EXPECT_EQ(list.rescanAndFind(list.entryPath(i), false), i) << names(list)[static_cast<size_t>(i)];
  }
  // A name in a case no file has is still found (a path stored in another case).
  EXPECT_EQ(list.findName("ALTO.FXP"), 0);
  // With no exact match the first one that differs only in case wins, here "BASS.fxp" at 1.
  EXPECT_EQ(list.findName("bAsS.fxp"), 1);
  EXPECT_EQ(list.findName("Tenor.fxp"), -1);
}
#endif

// A scan removes the temporary files an interrupted save left in the folder, when they are
// stale, and nothing else.
TEST_F(FolderListing, AScanRemovesStaleTemporariesOfCutShortSaves) {
  const auto bank = dir / "cut";
  std::filesystem::create_directories(bank);
  utiltest::writeFile(bank / "Kept.fxp");
#ifdef _WIN32
  const std::string prefix = "~vt";
  const unsigned long self = static_cast<unsigned long>(_getpid());
#else
  // The temporary names consist of this prefix, the writer's process number in hexadecimal, an
  // underscore, a counter and ".tmp". The test builds them by hand, so it has to follow that form.
  const std::string prefix = ".vt";
  const unsigned long self = static_cast<unsigned long>(getpid());
#endif
  const auto hex = [](unsigned long v) {
    char t[20];
    std::snprintf(t, sizeof t, "%lx", v);
    return std::string(t);
  };
  // Old ones of any writer, and a fresh one of a writer that has ended, go.
  const std::string old1 = prefix + hex(self) + "_3.tmp", old2 = prefix + "4d2_0.tmp";
  // The number is 2147483632 in decimal, chosen so that no running process is expected to have it.
  // The file is left fresh, so its removal has to come from the missing writer and not from age.
  const std::string ended = prefix + "7ffffff0_1.tmp";
  // A fresh one of a write this process has under way stays; so do names not of that form.
  const std::string underWay = prefix + hex(self) + "_9.tmp";
  // Each of these breaks the form in one way: no leading mark, text after ".tmp", no prefix, or
  // letters that are not hexadecimal.
  const std::vector<std::string> others = {"vt4d2_3.tmp", prefix + "4d2_3.tmp.bak", "notes.tmp", prefix + "x_y.tmp"};
  for (const std::string& f : others) utiltest::writeFile(bank / f);
  for (const std::string& f : {old1, old2, ended, underWay}) utiltest::writeFile(bank / f);
  // Setting files a minute beyond the limit makes them stale without waiting.
  const auto old = std::filesystem::file_time_type::clock::now() -
                   std::chrono::seconds(plat::files::kStaleTemporarySeconds + 60);
  // The names of another form are aged too, so that they survive because of their names and not
  // because they are new.
  for (const std::string& f : others) std::filesystem::last_write_time(bank / f, old);
  // This file carries the number of the running process and still has to go: once stale, a live
  // writer does not protect it.
  std::filesystem::last_write_time(bank / old1, old);
  std::filesystem::last_write_time(bank / old2, old);
  FileList_c list;
  list.maximum = 160;
  list.patterns.setText("fxp");
  list.scanFolder(PathName_c(utiltest::sys(bank)), false);
  for (const std::string& f : {old1, old2, ended}) EXPECT_FALSE(std::filesystem::exists(bank / f)) << f;
  EXPECT_TRUE(std::filesystem::exists(bank / underWay));
  for (const std::string& f : others) EXPECT_TRUE(std::filesystem::exists(bank / f)) << f;
  EXPECT_EQ(names(list), (std::vector<std::string>{"Kept.fxp"}));
}

TEST_F(FolderListing, ListsSubfoldersWithoutHiddenOnes) {
  FileList_c list;
  list.maximum = 160;
  list.scanFolder(folder, true);
  // "sub.fxp" is listed as a folder here, and ".hidden" is left out because of its leading dot.
  EXPECT_EQ(names(list), (std::vector<std::string>{"alpha", "sub.fxp", "Zeta"}));
}

TEST_F(FolderListing, MaximumCountsExcludedNamesToo) {
  FileList_c list;
  list.patterns.setText("fxp");
  list.maximum = 3;
  list.scanFolder(folder, false);
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.FXP", "b.fxp", "c.Fxp"}));

  FileList_c excl;
  excl.patterns.setText("fxp");
  // The excluded name uses up a place: A.FXP, b.fxp and c.Fxp fill the limit of three, then A.FXP
  // is dropped and two names remain. e.fxp does not move up.
  excl.maximum = 3;
  excl.addExcluded("a.fxp");  // any case
  excl.scanFolder(folder, false);
  EXPECT_EQ(names(excl), (std::vector<std::string>{"b.fxp", "c.Fxp"}));

  FileList_c none;
  none.scanFolder(folder, false);  // no maximum set: nothing is collected
  EXPECT_EQ(none.count(), 0);

  FileList_c missing;
  missing.maximum = 10;
  // A folder that does not exist gives no entries but is still remembered as the list's folder,
  // which the last check relies on.
  missing.scanFolder(PathName_c(utiltest::sys(dir / "nope")), false);
  EXPECT_EQ(missing.count(), 0);
  missing.scanFolder(emptyPath, false);
  EXPECT_EQ(missing.folder.text(), utiltest::sys(dir / "nope"));  // an empty folder changes nothing
}

// A scan stopped by its maximum says so, so that a bank of more presets than the list keeps
// can be told; one that took every entry does not.
TEST_F(FolderListing, AScanSaysWhenItsMaximumLeftEntriesOut) {
  // Nine files and three visible folders match, so a limit of exactly 9 or 3 is full but not cut.
  // The two folder rows also show that the patterns do not filter folders, since "alpha" and
  // "Zeta" lack the extension.
  struct Case {
    bool folders;
    int maximum;
    bool cut;
  } cases[] = {{false, 3, true}, {false, 8, true}, {false, 9, false}, {false, 160, false},
               {true, 2, true}, {true, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.folders ? "folders" : "files") << ", at most " << c.maximum);
    FileList_c list;
    list.patterns.setText("fxp");
    list.maximum = c.maximum;
    // Starting from the opposite value shows that the scan writes the flag in both directions.
    list.cut = !c.cut;
    list.scanFolder(folder, c.folders);
    EXPECT_EQ(list.cut, c.cut);
  }
}

TEST_F(FolderListing, EmptyListTakesEveryFileButNoFolder) {
  FileList_c list;
  list.maximum = 100;
  list.scanFolder(folder, false);
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.FXP", "b.fxp", "c.Fxp", "d.txt", "e.fxp", "F.fxp", "g.fxp",
                                                   "h.fxp", "i.fxp", "j.fxp"}));
}

TEST_F(FolderListing, FindsFirstAndNextFiles) {
  const ExtensionList fxp("fxp");
  // The stale text shows that the search overwrites its result, both with a find and, further
  // down, with an empty path when nothing matches.
  PathName_c out("stale");
  ASSERT_TRUE(findFirstFileInFolder(folder, out, fxp));
  EXPECT_EQ(out.text(), inside(folder, "A.FXP"));

  PathName_c next;
  // The current file is looked up without regard to case: "a.fxp" stands for "A.FXP", and the next
  // one is "b.fxp".
  ASSERT_TRUE(findNextFileInFolder(PathName_c(inside(folder, "a.fxp")), next, fxp));
  EXPECT_EQ(next.text(), inside(folder, "b.fxp"));
  ASSERT_TRUE(findNextFileInFolder(PathName_c(inside(folder, "i.fxp")), next, fxp));
  EXPECT_EQ(next.text(), inside(folder, "j.fxp"));  // not the folder "sub.fxp" after it
  ASSERT_TRUE(findNextFileInFolder(PathName_c(inside(folder, "j.fxp")), next, fxp));
  EXPECT_TRUE(next.empty());  // the last file: true with no next path
  // A name not in the folder is reported like the last file: true with an empty result. Callers
  // therefore have to test the path as well as the return value.
  ASSERT_TRUE(findNextFileInFolder(PathName_c(inside(folder, "unknown.fxp")), next, fxp));
  EXPECT_TRUE(next.empty());
  EXPECT_FALSE(findNextFileInFolder(emptyPath, next, fxp));

  EXPECT_FALSE(findFirstFileInFolder(folder, out, ExtensionList("wav")));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(findFirstFileInFolder(emptyPath, out, fxp));

  // No kit exists yet, so the first search fails. After two are written, both endings qualify and
  // the first in sorted order is returned, "kit.qt_w_kit" before "z.QW4".
  EXPECT_FALSE(findFirstKitFile(folder, out));
  utiltest::writeFile(dir / "kit.qt_w_kit");
  utiltest::writeFile(dir / "z.QW4");
  ASSERT_TRUE(findFirstKitFile(folder, out));
  EXPECT_EQ(out.text(), inside(folder, "kit.qt_w_kit"));
}

TEST_F(FolderListing, WalkerStepsThroughEntries) {
  FolderWalker walker;
  FindRecord rec;
  // findFirstFile() opens the walk and findNextMatchingFile() goes on from there, so the first has
  // to be called before the second.
  ASSERT_TRUE(walker.findFirstFile(folder, rec, ExtensionList("txt")));
  EXPECT_EQ(rec.name, "d.txt");
  EXPECT_FALSE(walker.findNextMatchingFile(rec, ExtensionList("txt")));
  EXPECT_FALSE(walker.findNextMatchingFile(rec, ExtensionList("txt")));  // stays closed
  EXPECT_FALSE(walker.findFirstFile(emptyPath, rec, ExtensionList()));
  // A path that names a file cannot be walked, so the search for sub-folders fails.
  EXPECT_FALSE(walker.findFirstSubfolder(PathName_c(utiltest::sys(dir / "b.fxp")), rec));
  // The entry must be a folder and its name must not start with a dot.
  EXPECT_TRUE(isSubfolderEntry({"x", true}));
  EXPECT_FALSE(isSubfolderEntry({".x", true}));
  EXPECT_FALSE(isSubfolderEntry({"x", false}));
}

TEST_F(FolderListing, FilesExistAndOpen) {
  // A folder counts as existing too, so the result does not tell files from folders.
  EXPECT_EQ(fileExists(folder.text()), 1);
  EXPECT_EQ(fileExists(inside(folder, "b.fxp")), 1);
  EXPECT_EQ(fileExists(inside(folder, "B.none")), 0);
  EXPECT_EQ(fileExists(""), 0);
  // The byte 0xFF cannot occur in UTF-8, and such a name is reported as absent.
  EXPECT_EQ(fileExists(inside(folder, "bad\xFF")), 0);

  std::FILE* f = nullptr;
  ASSERT_TRUE(openFileForReading(f, PathName_c(inside(folder, "b.fxp"))));
  // The character comes from the content utiltest::writeFile() puts in when none is given, which
  // shows that the right file was opened at its start.
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  // f still holds the closed handle here, so the null check below shows that a failed open clears
  // it.
  EXPECT_FALSE(openFileForReading(f, emptyPath));
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(openFileForReading(f, PathName_c(inside(folder, "missing"))));
}

TEST(PathName, ModuleAndCurrentFolders) {
  const PathName_c module = moduleFolder();
  ASSERT_FALSE(module.empty());
  EXPECT_TRUE(module.isAbsolute());
  EXPECT_EQ(fileExists(module.text()), 1);
  // The existence check above would accept a file as well, so the kind is tested separately.
  EXPECT_EQ(plat::files::kindOf(module.text()), plat::files::Kind::Directory);

  const PathName_c cwd = currentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_TRUE(cwd.isAbsolute());
  EXPECT_EQ(fileExists(cwd.text()), 1);
}

}  // namespace path_name_test
