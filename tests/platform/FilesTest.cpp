#include "platform/os/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "TestFolder.h"

#ifndef _WIN32
#include "tests/platform/AddressSpaceLimit.h"
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace files_test {

namespace files = plat::files;
using testing_support::TestFolder;

namespace {

std::string readAll(const std::string& path) {
  std::vector<uint8_t> data;
  EXPECT_TRUE(files::readFile(path, data, 1 << 20)) << path;
  return std::string(data.begin(), data.end());
}

TEST(Files, SeparatorsConvertAtTheSystemCall) {
#ifdef _WIN32
  EXPECT_EQ(files::toNative("C:\\a\\b.txt"), "C:\\a\\b.txt");
  EXPECT_EQ(files::fromNative("C:/a/b.txt"), "C:\\a\\b.txt");
#else
  // Native paths: a '\\' belongs to the name it stands in.
  EXPECT_EQ(files::toNative("/home/x/back\\slash.txt"), "/home/x/back\\slash.txt");
  EXPECT_EQ(files::fromNative("/home/x/b.txt"), "/home/x/b.txt");
#endif
}

TEST(Files, KindsAndSizes) {
  TestFolder dir;
  const std::string file = dir / "data.bin";
  ASSERT_TRUE(files::writeFileAtomic(file, "12345", 5));
  EXPECT_EQ(files::kindOf(file), files::Kind::Regular);
  EXPECT_EQ(files::kindOf(dir.path()), files::Kind::Directory);
  EXPECT_EQ(files::kindOf(dir / "missing"), files::Kind::Missing);
  EXPECT_EQ(files::kindOf(""), files::Kind::Missing);
  EXPECT_TRUE(files::exists(file));
  EXPECT_TRUE(files::exists(dir.path()));
  EXPECT_FALSE(files::exists(dir / "missing"));
  EXPECT_EQ(files::fileSize(file), 5);
  EXPECT_EQ(files::fileSize(dir.path()), -1);
  EXPECT_EQ(files::fileSize(dir / "missing"), -1);
}

TEST(Files, WideNamesRoundTrip) {
  TestFolder dir;
  const std::string name = "K\xc3\xa4se \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9.fxp";
  ASSERT_TRUE(files::writeFileAtomic(dir / name, "x", 1));
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, name);
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(readAll(dir / name), "x");
}

TEST(Files, OpenFileModes) {
  TestFolder dir;
  const std::string file = dir / "f.txt";
  EXPECT_EQ(files::openFile(file, "rb"), nullptr);  // missing
  std::FILE* f = files::openFile(file, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hello world", f);
  std::fclose(f);
  f = files::openFile(file, "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("!", f);
  std::fclose(f);
  EXPECT_EQ(readAll(file), "hello world!");
  f = files::openFile(file, "r+b");
  ASSERT_NE(f, nullptr);
  std::fputs("J", f);
  std::fclose(f);
  EXPECT_EQ(readAll(file), "Jello world!");
  f = files::openFile(file, "wb");  // truncates
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(files::fileSize(file), 0);
  f = files::openFile(file, "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  EXPECT_EQ(files::openFile(file, "xb"), nullptr);
  EXPECT_EQ(files::openFile("", "rb"), nullptr);
}

TEST(Files, OpenFileRefusesFoldersAndSpecialFiles) {
  TestFolder dir;
  EXPECT_EQ(files::openFile(dir.path(), "rb"), nullptr);
  EXPECT_EQ(files::openFile(dir.path(), "wb"), nullptr);
  std::vector<uint8_t> data;
  EXPECT_FALSE(files::readFile(dir.path(), data, 100));
#ifdef _WIN32
  EXPECT_EQ(files::openFile("NUL", "rb"), nullptr);
  EXPECT_EQ(files::openFile("CON", "wb"), nullptr);
#else
  // A FIFO without a writer would block a plain open for ever.
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(files::toNative(fifo).c_str(), 0600), 0);
  EXPECT_EQ(files::kindOf(fifo), files::Kind::Other);
  EXPECT_EQ(files::openFile(fifo, "rb"), nullptr);
  EXPECT_EQ(files::openFile(fifo, "wb"), nullptr);
  EXPECT_FALSE(files::readFile(fifo, data, 100));
  EXPECT_EQ(files::openFile("\\dev\\null", "rb"), nullptr);
  EXPECT_EQ(files::fileSize("\\dev\\null"), -1);
#endif
}

TEST(Files, ReadFileHonoursTheCap) {
  TestFolder dir;
  const std::string file = dir / "f.bin";
  const std::string content(1000, 'q');
  ASSERT_TRUE(files::writeFileAtomic(file, content.data(), content.size()));
  std::vector<uint8_t> data{1, 2, 3};
  EXPECT_FALSE(files::readFile(file, data, 999));
  EXPECT_TRUE(data.empty());
  ASSERT_TRUE(files::readFile(file, data, 1000));
  EXPECT_EQ(std::string(data.begin(), data.end()), content);
  ASSERT_TRUE(files::writeFileAtomic(file, nullptr, 0));
  ASSERT_TRUE(files::readFile(file, data, 0));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(files::readFile(dir / "missing", data, 100));
  bool noMemory = true;
  EXPECT_FALSE(files::readFile(dir / "missing", data, 100, &noMemory));
  EXPECT_FALSE(noMemory);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// In a child process: limits the address space to a little more than is in use, then reads
// the file; 0 when the read failed for want of memory.
int readWithLittleMemory(const std::string& file) {
  if (const int failed = limitAddressSpaceToUsePlus(size_t{64} << 20)) return failed;
  std::vector<uint8_t> data{1};
  bool noMemory = false;
  const bool ok = files::readFile(file, data, int64_t{256} << 20, &noMemory);
  return !ok && noMemory && data.empty() ? 0 : 1;
}

}  // namespace

// A file within the cap that does not fit in memory fails the read and says so; it never
// throws. The child gets an address-space limit just above what it already uses; the file
// is sparse. (The sanitizers reserve their own address space and cannot run so limited.)
TEST(Files, ReadFileWithoutMemoryFailsAndSaysSo) {
  TestFolder dir;
  const std::string file = dir / "big.bin";
  ASSERT_TRUE(files::writeFileAtomic(file, "x", 1));
  std::filesystem::resize_file(files::toNative(file), std::uintmax_t{200} << 20);
  EXPECT_EXIT(std::_Exit(readWithLittleMemory(file)), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFiles) {
  TestFolder dir;
  const std::string file = dir / "settings.txt";
  ASSERT_TRUE(files::writeFileAtomic(file, "first", 5));
  ASSERT_TRUE(files::writeFileAtomic(file, "second!", 7));
  EXPECT_EQ(readAll(file), "second!");
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "settings.txt");
  // A folder in the way is not replaced, and the failed write leaves nothing behind.
  ASSERT_TRUE(files::createFolder(dir / "sub"));
  EXPECT_FALSE(files::writeFileAtomic(dir / "sub", "x", 1));
  EXPECT_EQ(files::kindOf(dir / "sub"), files::Kind::Directory);
  EXPECT_FALSE(files::writeFileAtomic((dir / "nofolder") + files::kSeparator + "x.txt", "x", 1));
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  EXPECT_EQ(entries.size(), 2u);
}

#ifndef _WIN32
// A write clears the temporaries that writes cut short left in its folder (their writer has
// ended), and leaves everything else.
TEST(Files, PosixAWriteRemovesTheTemporariesOfWritesCutShort) {
  TestFolder dir;
  const std::filesystem::path root(dir.path());
  for (const char* f : {".vt7ffffff0_0.tmp", ".vt7ffffff0_1a.tmp", ".vtfoo.tmp", "keep.tmp"})
    std::ofstream(root / f) << "partial";
  ASSERT_TRUE(files::writeFileAtomic(dir / "Bass.fxp", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(root / ".vt7ffffff0_0.tmp"));
  EXPECT_FALSE(std::filesystem::exists(root / ".vt7ffffff0_1a.tmp"));
  EXPECT_TRUE(std::filesystem::exists(root / ".vtfoo.tmp"));
  EXPECT_TRUE(std::filesystem::exists(root / "keep.tmp"));
  EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 0);
}
#endif

// A write that must not replace anything creates the file or fails, and a lock file keeps a
// second holder out until the first lets go.
TEST(Files, NoReplaceWritesAndFileLocks) {
  TestFolder dir;
  const std::string file = dir / "converted.fxp";
  ASSERT_TRUE(files::writeFileAtomic(file, "mine", 4, true));
  EXPECT_FALSE(files::writeFileAtomic(file, "other", 5, true));
  EXPECT_EQ(readAll(file), "mine");
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  EXPECT_EQ(entries.size(), 1u);  // no temporary file left behind

  files::FileLock first, second;
  ASSERT_TRUE(first.lock(dir / "db.lock", 100));
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(second.lock(dir / "db.lock", 50));
  EXPECT_FALSE(second.held());
  first.unlock();
  EXPECT_TRUE(second.lock(dir / "db.lock", 50));
  EXPECT_FALSE(first.lock(dir / "missing-folder" + std::string(1, files::kSeparator) + "db.lock", 10));
}

#ifndef _WIN32
// Saving over a symbolic link replaced the link with a file; a read-only preset came back
// writable (0444 became 0644); a name near the limit could not be saved because the temporary
// name beside it was longer than the system allows.
TEST(Files, PosixWritesFollowLinksKeepModesAndFitLongNames) {
  TestFolder dir;
  namespace fs = std::filesystem;
  const fs::path root = dir.native();
  fs::create_directories(root / "real");
  const std::string target = (root / "real" / "preset.fxp").string();
  ASSERT_TRUE(files::writeFileAtomic(target, "old", 3));
  fs::create_symlink("real/preset.fxp", root / "link.fxp");            // relative
  fs::create_symlink(root / "link.fxp", root / "chain.fxp");            // a link to the link
  fs::create_symlink(root / "real" / "later.fxp", root / "dangling.fxp");  // names a file not made yet
  ASSERT_TRUE(files::writeFileAtomic((root / "chain.fxp").string(), "new", 3));
  EXPECT_TRUE(fs::is_symlink(root / "link.fxp"));
  EXPECT_TRUE(fs::is_symlink(root / "chain.fxp"));
  EXPECT_EQ(readAll(target), "new");
  ASSERT_TRUE(files::writeFileAtomic((root / "dangling.fxp").string(), "made", 4));
  EXPECT_TRUE(fs::is_symlink(root / "dangling.fxp"));
  EXPECT_EQ(readAll((root / "real" / "later.fxp").string()), "made");
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  EXPECT_FALSE(files::writeFileAtomic((root / "loop-a").string(), "x", 1));

  // The mode stays (the writer's umask would have given 0644).
  const mode_t oldMask = umask(022);
  chmod(target.c_str(), 0640);
  ASSERT_TRUE(files::writeFileAtomic(target, "again", 5));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A read-only file is refused and stays as it was.
  chmod(target.c_str(), 0444);
  EXPECT_FALSE(files::writeFileAtomic(target, "lost", 4));
  EXPECT_EQ(readAll(target), "again");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  umask(oldMask);

  // A 250-byte name saves; nothing else is left in the folder.
  const std::string longName = std::string(246, 'n') + ".fxp";
  const std::string longPath = (root / "real" / longName).string();
  ASSERT_TRUE(files::writeFileAtomic(longPath, "long", 4));
  EXPECT_EQ(readAll(longPath), "long");
  ASSERT_TRUE(files::writeFileAtomic(longPath, "longer", 6));
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder((root / "real").string(), entries));
  EXPECT_EQ(entries.size(), 3u);  // preset.fxp, later.fxp and the long one
}

// Names are native: a '\\' is part of a name, listed and written as it is.
TEST(Files, PosixNamesWithBackslashesAreFiles) {
  TestFolder dir;
  const std::string file = dir / "back\\slash.fxp";
  ASSERT_TRUE(files::writeFileAtomic(file, "b", 1));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.native() / "back\\slash.fxp"));
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "back\\slash.fxp");
}
#endif

TEST(Files, FoldersRenameAndRemove) {
  TestFolder dir;
  const std::string sub = dir / "sub";
  EXPECT_TRUE(files::createFolder(sub));
  EXPECT_TRUE(files::createFolder(sub));  // already there
  EXPECT_FALSE(files::createFolder((dir / "a") + files::kSeparator + "b"));  // one level only
  const std::string a = sub + files::kSeparator + "a.txt", b = sub + files::kSeparator + "b.txt";
  ASSERT_TRUE(files::writeFileAtomic(a, "A", 1));
  ASSERT_TRUE(files::writeFileAtomic(b, "B", 1));
  EXPECT_FALSE(files::createFolder(a));  // a file is in the way
  EXPECT_TRUE(files::renameReplace(a, b));
  EXPECT_FALSE(files::exists(a));
  EXPECT_EQ(readAll(b), "A");
  EXPECT_FALSE(files::renameReplace(a, b));  // source gone
  EXPECT_TRUE(files::removeFile(b));
  EXPECT_FALSE(files::removeFile(b));
  EXPECT_FALSE(files::exists(b));
}

TEST(Files, ListFolderNamesFilesAndFolders) {
  TestFolder dir;
  ASSERT_TRUE(files::createFolder(dir / "Presets"));
  ASSERT_TRUE(files::writeFileAtomic(dir / "one.fxp", "1", 1));
  ASSERT_TRUE(files::writeFileAtomic(dir / ".hidden", "h", 1));
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::listFolder(dir.path(), entries));
  std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, ".hidden");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, "Presets");
  EXPECT_TRUE(entries[1].isFolder);
  EXPECT_EQ(entries[2].name, "one.fxp");
  EXPECT_FALSE(entries[2].isFolder);
  // A trailing separator is accepted.
  ASSERT_TRUE(files::listFolder(dir.path() + files::kSeparator, entries));
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_FALSE(files::listFolder(dir / "missing", entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(files::listFolder(dir / "one.fxp", entries));
}

TEST(Files, ModuleFilePathNamesThisExecutable) {
  const std::string path = files::moduleFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(files::kindOf(path), files::Kind::Regular);
#ifdef _WIN32
  EXPECT_EQ(path.find('/'), std::string::npos);
#endif
  const std::string name = path.substr(path.rfind(files::kSeparator) + 1);
  EXPECT_EQ(name.rfind("tests_platform", 0), 0u) << path;
}

}  // namespace

}  // namespace files_test
