// The sound-id database and the sound-id tools, in temporary folders: the file format, where the
// file goes, merging with other writers, the history entry of a saved preset, the sound-id page,
// the three tools and the bank-folder conversion, through the product's commands.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "framework/CommandCodes.h"
#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "instrument/GuiTags.h"
#include "platform/os/Settings.h"
#include "import/DumelornGlo_c.h"
#include "instrument/SoundIdDb_c.h"
#include "instrument/Veltrane_c.h"
#include "shell/BankChunk.h"
#include "shell/ProgramStore.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/import/SisterRecord.h"
#include "tests/instrument/IdleCommand.h"
#include "tests/instrument/ScopedConfigHome.h"
#include "tests/shell/QuietHost.h"
#include "tools/testhost/TestHost.h"

namespace sound_id_test {

namespace {

namespace fs = std::filesystem;
using utiltest::sys;

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<SoundIdRecord> parse(const std::string& text) {
  std::vector<SoundIdRecord> out;
  SoundIdDb_c::parseText(text.data(), text.size(), out);
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> f;
  splitString(text, f, ';');
  return f;
}

// Every file under a folder, relative to it.
std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

class SoundIdDb : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plugin = dir / "plugin";
    user = dir / "user-settings";
    fs::create_directories(plugin);
  }
  void point(SoundIdDb_c& db) { db.setFolders(PathName_c(sys(plugin)), PathName_c(sys(user))); }
  fs::path dbFile() { return plugin / "Veltrane" / "SoundIdDb.txt"; }
  fs::path plugin, user;
};

}  // namespace

// ---- The file -------------------------------------------------------------------------------

TEST(SoundIdDbFormat, LinesReadAsTheyAlwaysWere) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> records;  // id, name, parent, set
  };
  const Case cases[] = {
      {"a,Name,p,3\nb,N2,a,-1\n", {{"a", "Name", "p", "3"}, {"b", "N2", "a", "-1"}}},
      {"a,Name,p,3\r\nb,N2,a,7", {{"a", "Name", "p", "3"}, {"b", "N2", "a", "7"}}},
      {"a,Name,p,3\n\nb,N2,a,7\n", {{"a", "Name", "p", "3"}}},        // an empty line ends it
      {"a,,p,3\n", {{"a", "p", "3", "-1"}}},                          // empty fields vanish
      {"a,x,y,z,5\n", {{"a", "x", "y", "0"}}},                        // a "," in a text shifts fields
      {"only\n", {{"only", "", "", "-1"}}},                           // short lines keep what they have
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<SoundIdRecord> got = parse(c.text);
    ASSERT_EQ(got.size(), c.records.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.records[i][0]);
      EXPECT_EQ(got[i].name, c.records[i][1]);
      EXPECT_EQ(got[i].parentId, c.records[i][2]);
      EXPECT_EQ(std::to_string(got[i].soundSetId), c.records[i][3]);
    }
  }
  // A line is cut at 320 characters.
  const std::string longLine = "id," + std::string(400, 'n') + ",p,4\nnext,n,p,1\n";
  const std::vector<SoundIdRecord> got = parse(longLine);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name.size(), 319u - 3u);
  EXPECT_EQ(got[1].id, "next");
}

// Texts with "," or line breaks (a preset named "Pad, warm") once split into wrong fields or
// wrong lines; what is written now reads back as the same record.
TEST(SoundIdDbFormat, WrittenTextsReadBackWhole) {
  const SoundIdRecord records[] = {
      {"2636019300504242", "Pad, warm", "0000000000001234", 3},
      {"x", "two\nlines\r", "p", 0},
      {"y", "", "p", 1},
      {"z", std::string(500, 'a'), std::string(500, 'b'), 2},
  };
  for (const SoundIdRecord& r : records) {
    SCOPED_TRACE(r.name);
    const std::string line = SoundIdDb_c::formatLine(r);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 3);
    const std::vector<SoundIdRecord> back = parse(line + "after,a,b,1\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id, r.id);
    EXPECT_EQ(back[0].soundSetId, r.soundSetId);
    EXPECT_EQ(back[1].id, "after");
  }
  EXPECT_EQ(SoundIdDb_c::formatLine(records[0]).substr(0, 44), "2636019300504242,Pad  warm,0000000000001234,");
}

// ---- The table and its places ---------------------------------------------------------------

TEST_F(SoundIdDb, LookupIgnoresLetterCaseAndKnownIdsAreNotAddedAgain) {
  SoundIdDb_c db;
  point(db);
  EXPECT_EQ(db.insertIfAbsent("AbC", "Bass", "0", 2), SoundIdDb_c::Insert::Added);
  EXPECT_EQ(db.insertIfAbsent("abc", "Other", "1", 3), SoundIdDb_c::Insert::Known);
  std::string name, parent;
  int32_t set = 0;
  ASSERT_TRUE(db.lookup("ABC", name, parent, set));
  EXPECT_EQ(name, "Bass");
  EXPECT_EQ(parent, "0");
  EXPECT_EQ(set, 2);
  EXPECT_FALSE(db.lookup("abd", name, parent, set));
  EXPECT_EQ(name, "");
  EXPECT_EQ(set, -1);
}

// An id that writing changes (longer than a line keeps, or with a ",") is still found once
// written: the saves used to append it again on every try, never saw it arrive and failed.
TEST_F(SoundIdDb, IdsThatWritingChangesAreSavedOnceAndFoundAgain) {
  const std::string ids[] = {std::string(120, '7'), "12,34", "line\nbreak"};
  SoundIdDb_c db;
  point(db);
  for (const std::string& id : ids) ASSERT_EQ(db.insertIfAbsent(id, "Name", "0", 1), SoundIdDb_c::Insert::Added);
  ASSERT_TRUE(db.save());
  const std::vector<SoundIdRecord> written = parse(fileText(dbFile()));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].id, std::string(96, '7'));
  EXPECT_EQ(written[1].id, "12 34");
  // Nothing new: a second save writes nothing more.
  ASSERT_EQ(db.insertIfAbsent(ids[1], "Name", "0", 1), SoundIdDb_c::Insert::Known);
  ASSERT_TRUE(db.save());
  EXPECT_EQ(parse(fileText(dbFile())).size(), 3u);
  // Another instance reading the file knows each id as it was given.
  SoundIdDb_c again;
  point(again);
  for (const std::string& id : ids) EXPECT_TRUE(again.knows(id)) << id;
}

// Past 2000 records the old table overwrote its last slot again and again; every id is kept now.
TEST_F(SoundIdDb, NoRecordIsLostPastTwoThousand) {
  {
    SoundIdDb_c db;
    point(db);
    for (int i = 0; i < 2100; ++i)
      ASSERT_EQ(db.insertIfAbsent("id" + std::to_string(i), "n", "0", 0), SoundIdDb_c::Insert::Added) << i;
    EXPECT_EQ(db.count(), 2100);
    ASSERT_TRUE(db.save());
  }
  SoundIdDb_c again;
  point(again);
  again.load();
  EXPECT_EQ(again.count(), 2100);
  EXPECT_TRUE(again.knows("id1999"));
  EXPECT_TRUE(again.knows("id2099"));
}

// A database grown to its limit still loads, answers and merges (a search per record read made
// this take minutes).
TEST_F(SoundIdDb, AFullDatabaseLoadsAndMerges) {
  std::string text;
  for (int i = 0; i < SoundIdDb_c::kMaxRecords; ++i) text += SoundIdDb_c::formatLine({"id" + std::to_string(i), "n", "0", 0});
  fs::create_directories(dbFile().parent_path());
  utiltest::writeFile(dbFile(), text);
  SoundIdDb_c db;
  point(db);
  EXPECT_TRUE(db.knows("ID99999"));
  EXPECT_EQ(db.count(), SoundIdDb_c::kMaxRecords);
  EXPECT_EQ(db.insertIfAbsent("id5", "x", "0", 0), SoundIdDb_c::Insert::Known);
  ASSERT_TRUE(db.setRecord(5, {"renamed", "n", "0", 1}));
  EXPECT_FALSE(db.knows("id5"));
  EXPECT_TRUE(db.knows("Renamed"));
  EXPECT_TRUE(db.save());
  EXPECT_EQ(fileText(dbFile()).size(), text.size() + SoundIdDb_c::formatLine({"renamed", "n", "0", 1}).size());
}

// Beside the plug-in when that can be written; else the user's settings folder (a plug-in under
// Program Files cannot write beside itself). Records of both places are read.
TEST_F(SoundIdDb, TheFileGoesBesideThePluginOrElseToTheUsersSettings) {
  {
    SoundIdDb_c db;
    point(db);
    db.insertIfAbsent("first", "A", "0", 0);
    ASSERT_TRUE(db.save());
    EXPECT_EQ(db.writtenPath().text(), sys(dbFile()));
    EXPECT_EQ(fileText(dbFile()), SoundIdDb_c::formatLine({"first", "A", "0", 0}));
  }
  // Now the plug-in's folder cannot take the file ("Veltrane" there is a file, not a folder).
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked);
  utiltest::writeFile(blocked / "Veltrane", "not a folder");
  SoundIdDb_c db;
  db.setFolders(PathName_c(sys(blocked)), PathName_c(sys(user)));
  db.insertIfAbsent("second", "B", "first", 1);
  ASSERT_TRUE(db.save());
  EXPECT_EQ(db.writtenPath().text(), sys(user / "SoundIdDb.txt"));
  EXPECT_EQ(fileText(user / "SoundIdDb.txt"), SoundIdDb_c::formatLine({"second", "B", "first", 1}));
  EXPECT_EQ(fileText(blocked / "Veltrane"), "not a folder");
  // A database beside a read-only plug-in and the user's own are both read.
  SoundIdDb_c reader;
  reader.setFolders(PathName_c(sys(plugin)), PathName_c(sys(user)));
  EXPECT_TRUE(reader.knows("first"));
  EXPECT_TRUE(reader.knows("second"));
}

// Two instances: each wrote its whole table on close and the last one won. Now a write adds what
// the file lacks to what is in it, and what others wrote is seen by lookups.
TEST_F(SoundIdDb, ASecondInstanceSeesWhatTheFirstWroteAndWritesMerge) {
  SoundIdDb_c one, two;
  point(one);
  point(two);
  one.load();
  two.load();
  one.insertIfAbsent("from-one", "One", "0", 0);
  ASSERT_TRUE(one.save());
  EXPECT_TRUE(two.knows("from-one"));  // read again: the file changed since two loaded it
  two.insertIfAbsent("from-two", "Two", "0", 0);
  ASSERT_TRUE(two.save());
  one.insertIfAbsent("again-one", "One", "0", 0);
  ASSERT_TRUE(one.save());
  const std::vector<SoundIdRecord> all = parse(fileText(dbFile()));
  std::vector<std::string> ids;
  for (const SoundIdRecord& r : all) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"from-one", "from-two", "again-one"}));
}

// An old file with an empty line and text behind it: the new records go where readers reach
// them, and nothing of the old file is dropped.
TEST_F(SoundIdDb, AWriteKeepsEverythingTheFileHeld) {
  fs::create_directories(dbFile().parent_path());
  utiltest::writeFile(dbFile(), "old,Old,0,1\r\n\r\nhidden,H,0,1\r\n");
  SoundIdDb_c db;
  point(db);
  db.insertIfAbsent("new", "New", "old", 2);
  ASSERT_TRUE(db.save());
  EXPECT_EQ(fileText(dbFile()), "old,Old,0,1\r\n" + SoundIdDb_c::formatLine({"new", "New", "old", 2}) +
                                    "\r\nhidden,H,0,1\r\n");
  SoundIdDb_c reader;
  point(reader);
  EXPECT_TRUE(reader.knows("new"));
  EXPECT_TRUE(reader.knows("old"));
}

// Instances on two threads writing at once (two plug-ins in one host): every record of both ends
// up in the file.
TEST_F(SoundIdDb, RaceConcurrentWritersMerge) {
  constexpr int kEach = 40;
  auto writer = [this](const std::string& tag) {
    SoundIdDb_c db;
    point(db);
    for (int i = 0; i < kEach; ++i) {
      db.insertIfAbsent(tag + std::to_string(i), tag, "0", 0);
      db.save();
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  const std::vector<SoundIdRecord> all = parse(fileText(dbFile()));
  EXPECT_EQ(all.size(), 2u * kEach);
  SoundIdDb_c reader;
  point(reader);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(reader.knows("a" + std::to_string(i))) << i;
    EXPECT_TRUE(reader.knows("b" + std::to_string(i))) << i;
  }
}

namespace {

// The database writer program, built beside this test.
fs::path writerProgram() {
#ifdef _WIN32
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / "soundid_writer.exe";
#else
  return fs::read_symlink("/proc/self/exe").parent_path() / "soundid_writer";
#endif
}

// Starts the program with the arguments; the processes run at once, each waited for by wait().
class Processes {
 public:
  bool start(const std::vector<std::string>& args) {
#ifdef _WIN32
    std::wstring line;
    for (const std::string& a : args) line += L"\"" + fs::path(a).wstring() + L"\" ";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    handles_.push_back(pi.hProcess);
#else
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    pids_.push_back(pid);
#endif
    return true;
  }
  // The exit codes, in the order started (-1: ended otherwise).
  std::vector<int> wait() {
    std::vector<int> codes;
#ifdef _WIN32
    for (HANDLE h : handles_) {
      WaitForSingleObject(h, INFINITE);
      DWORD code = 0;
      codes.push_back(GetExitCodeProcess(h, &code) ? static_cast<int>(code) : -1);
      CloseHandle(h);
    }
    handles_.clear();
#else
    for (pid_t pid : pids_) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    pids_.clear();
#endif
    return codes;
  }

 private:
#ifdef _WIN32
  std::vector<HANDLE> handles_;
#else
  std::vector<pid_t> pids_;
#endif
};

}  // namespace

// Processes saving at once (plug-ins in several hosts, or a host that runs each plug-in in a
// process of its own): with a lock only inside each process, a save read the file, another
// process replaced it, and the first replaced it again without the other's records (two
// processes lost ids in most runs). Every record of every process is in the file now.
TEST_F(SoundIdDb, SeveralProcessesSavingAtOnceLoseNoRecord) {
  constexpr int kProcesses = 8, kEach = 40;
  const fs::path program = writerProgram();
  ASSERT_TRUE(fs::exists(program)) << program;
  Processes running;
  for (int p = 0; p < kProcesses; ++p)
    ASSERT_TRUE(running.start({program.string(), sys(plugin), sys(user), "p" + std::to_string(p) + "_", std::to_string(kEach)}));
  const std::vector<int> codes = running.wait();
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
  const std::vector<SoundIdRecord> all = parse(fileText(dbFile()));
  std::vector<std::string> missing;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; ++i) {
      const std::string id = "p" + std::to_string(p) + "_" + std::to_string(i);
      if (std::none_of(all.begin(), all.end(), [&](const SoundIdRecord& r) { return r.id == id; })) missing.push_back(id);
    }
  EXPECT_EQ(all.size(), static_cast<size_t>(kProcesses * kEach));
  EXPECT_TRUE(missing.empty()) << missing.size() << " lost, the first " << missing.front();
  EXPECT_TRUE(fs::exists(plugin / "Veltrane" / "SoundIdDb.lock"));
}

// ---- The product ----------------------------------------------------------------------------

namespace {

// An FXP file of this plug-in holding the given program chunk (packed).
void writeFxp(const fs::path& p, const Bytes& store) {
  ProgramCodec codec;
  const uint8_t* packed = nullptr;
  const int32_t n = codec.encode(store.data(), static_cast<int32_t>(store.size()), &packed);
  ASSERT_GT(n, 0);
  Bytes file(60, 0);
  auto big = [&file](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  big(0, 0x43636e4b);  // CcnK
  big(8, 0x46504368);  // FPCh
  big(12, 1);
  big(16, 0x54575631);  // TWV1
  big(20, 1);
  big(24, 1);
  big(56, static_cast<uint32_t>(n));
  file.insert(file.end(), packed, packed + n);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

class SoundIdTools : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + ": " + r.text);
      return r.kind == plat::BoxKind::YesNo ? (yes ? plat::kAnswerYes : plat::kAnswerNo) : plat::kAnswerOk;
    });
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    dispatch.emplace(*synth);
    pointDb(dir / "db");
    library = dir / "Library";
  }
  void TearDown() override {
    dispatch.reset();
    synth.reset();
    IsolatedSettings::TearDown();
  }
  void pointDb(const fs::path& where) {
    fs::create_directories(where / "plugin");
    synth->soundIdDb().setFolders(PathName_c(sys(where / "plugin")), PathName_c(sys(where / "user")));
    dbFile = where / "plugin" / "Veltrane" / "SoundIdDb.txt";
  }
  void command(int code, int a = 0, int b = 0) { runIdleCommand(*synth, code, a, b); }
  std::string history() {
    std::string h;
    synth->globals().getParaSet()->getString(0, VeltraneGlo_c::SoundId, h);
    return h;
  }
  void setHistory(const std::string& h) { synth->globals().getParaSet()->setString(0, VeltraneGlo_c::SoundId, h); }
  std::string loadPath() {
    std::string p;
    synth->synGloIns().getString(0, SynGloIns_c::PresetLoadPath, p);
    return p;
  }
  std::string tmpText(int i) {
    std::string t;
    synth->editorState().getParaSet()->getString(0, i, t);
    return t;
  }
  ParaSet_c& gen() { return *synth->tone(0).generator.getParaSet(); }
  bool save(const fs::path& p) { return synth->saveFxp(0, PathName_c(sys(p))); }
  bool load(const fs::path& p) { return synth->loadFxp(0, PathName_c(sys(p))); }
  // Two bank folders of presets told apart by the first oscillator's cents.
  void makeLibrary() {
    fs::create_directories(library / "Bank A");
    fs::create_directories(library / "Bank B");
    const std::pair<fs::path, float> presets[] = {
        {library / "Bank A" / "a1.fxp", 0.1f}, {library / "Bank A" / "a2.fxp", 0.2f}, {library / "Bank B" / "b1.fxp", 0.3f}};
    for (const auto& [p, cents] : presets) {
      gen().setNormalizedValue(0, GenVeltrane_c::PCent, cents);
      ASSERT_TRUE(save(p));
    }
    synth->bankList(0)->scanFolder(PathName_c(sys(library)), true);
    ASSERT_EQ(synth->bankList(0)->count(), 2);
  }
  // The last history field of each preset file.
  std::string lastIdOf(const fs::path& p) {
    EXPECT_TRUE(load(p));
    return split(history()).back();
  }

  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  std::vector<std::string> boxes;
  bool yes = false;
  fs::path library, dbFile;
};

}  // namespace

// Each save appends exactly one entry: the last names this version, the one before it the sound
// it came from; the database learns the new id under the preset's name.
TEST_F(SoundIdTools, ASaveAppendsOneIdAndTheDatabaseLearnsIt) {
  fs::create_directories(library / "Bank A");
  const std::string before = history();
  ASSERT_EQ(split(before).size(), 1u);  // the checksum field of a fresh sound
  ASSERT_TRUE(save(library / "Bank A" / "Warm Pad.fxp"));
  const std::vector<std::string> once = split(history());
  ASSERT_EQ(once.size(), 2u);
  EXPECT_EQ(once[0], before);
  EXPECT_EQ(once[1].size(), 16u);
  std::string name, parent;
  int32_t set = -1;
  ASSERT_TRUE(synth->soundIdDb().lookup(once[1], name, parent, set));
  EXPECT_EQ(name, "Warm Pad");
  EXPECT_EQ(parent, before);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(fileText(dbFile), SoundIdDb_c::formatLine({once[1], "Warm Pad", before, 0}));
  // The file carries the new history.
  ASSERT_TRUE(load(library / "Bank A" / "Warm Pad.fxp"));
  EXPECT_EQ(split(history()), once);

  ASSERT_TRUE(save(library / "Bank A" / "Warm Pad 2.fxp"));
  const std::vector<std::string> twice = split(history());
  ASSERT_EQ(twice.size(), 3u);
  ASSERT_TRUE(synth->soundIdDb().lookup(twice[2], name, parent, set));
  EXPECT_EQ(parent, once[1]);
  EXPECT_EQ(synth->soundIdDb().count(), 2);

  // Another plug-in instance made afterwards knows both ids.
  auto other = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
  other->soundIdDb().setFolders(PathName_c(sys(dir / "db" / "plugin")), PathName_c(sys(dir / "db" / "user")));
  EXPECT_TRUE(other->soundIdDb().knows(once[1]));
  EXPECT_TRUE(other->soundIdDb().knows(twice[2]));
}

// A save that fails names no version: the sound keeps its history and the database stays as it was.
TEST_F(SoundIdTools, AFailedSaveAddsNoId) {
  const std::string before = history();
  utiltest::writeFile(dir / "not-a-folder");
  EXPECT_FALSE(save(dir / "not-a-folder" / "x.fxp"));
  EXPECT_EQ(history(), before);
  EXPECT_EQ(synth->soundIdDb().count(), 0);
  EXPECT_FALSE(fs::exists(dbFile));
}

// Command 160 shows the history newest first: the sound itself with the current preset's name,
// then known ids with their names and sets, unknown ones with the note; a second 160 closes.
TEST_F(SoundIdTools, TheSoundIdPageShowsTheHistoryNewestFirst) {
  synth->soundIdDb().insertIfAbsent("2000000000000002", "Parent Sound", "0", 2);
  synth->synGloIns().setString(0, SynGloIns_c::PresetLoadPath, sys(library / "Bank A" / "Mine.fxp"));
  setHistory("0000000000001234;2000000000000002;2000000000000003");
  synth->globals().setSoundSetId(1);
  command(160);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::GuiEditPage), 9);
  auto pad = [](std::string s) {
    padTo36(s);
    return s;
  };
  EXPECT_EQ(tmpText(VeltraneTmp_c::SoundInfo), pad("2000000000000003") + pad("Mine") + synth->getSoundSetName(1));
  EXPECT_EQ(tmpText(VeltraneTmp_c::SoundInfo + 1), pad("2000000000000002") + pad("Parent Sound") + synth->getSoundSetName(2));
  EXPECT_EQ(tmpText(VeltraneTmp_c::SoundInfo + 2),
            pad("0000000000001234") + "Sound Id not in database - No additional info available");
  for (int i = 3; i < VeltraneTmp_c::kSoundInfoLines; ++i) EXPECT_EQ(tmpText(VeltraneTmp_c::SoundInfo + i), "") << i;
  command(160);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::GuiEditPage), 0);
}

// Collecting over the library fills the database with every preset's last id, its name, the id
// before it and its sound set; a file that does not load adds nothing under its name; the sound
// being edited and the browser's place come back.
TEST_F(SoundIdTools, CollectingFillsTheDatabaseAndRestoresTheEditSlot) {
  makeLibrary();
  utiltest::writeFile(library / "Bank B" / "broken.fxp", "not a preset");
  std::vector<std::string> ids;
  for (const char* p : {"Bank A/a1.fxp", "Bank A/a2.fxp", "Bank B/b1.fxp"}) ids.push_back(lastIdOf(library / p));
  // A database that knows none of them.
  pointDb(dir / "fresh");
  ASSERT_TRUE(load(library / "Bank A" / "a2.fxp"));
  gen().setNormalizedValue(0, GenVeltrane_c::PCent, 0.77f);  // edited, not saved
  const std::string path = loadPath();
  const int32_t bank = synth->synGloIns().getValue(0, SynGloIns_c::Bank);
  boxes.clear();

  command(60, 0, 2580);
  EXPECT_EQ(synth->soundIdDb().count(), 3);
  const char* names[] = {"a1", "a2", "b1"};
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string name, parent;
    int32_t set = -1;
    ASSERT_TRUE(synth->soundIdDb().lookup(ids[i], name, parent, set)) << i;
    EXPECT_EQ(name, names[i]);
    EXPECT_EQ(parent.size(), 16u);
    EXPECT_EQ(set, 0);
  }
  EXPECT_EQ(parse(fileText(dbFile)).size(), 3u);
  EXPECT_FLOAT_EQ(gen().getNormalizedValue(0, GenVeltrane_c::PCent), 0.77f);
  EXPECT_EQ(loadPath(), path);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::Bank), bank);
}

// Setting the sound-set id rewrites each preset of the bank folder with it and no new history
// entry; a file that does not load is left as it was (before, the preset loaded before it was
// saved over it).
TEST_F(SoundIdTools, SettingTheSoundSetIdRewritesTheBankFolderOnly) {
  makeLibrary();
  utiltest::writeFile(library / "Bank A" / "broken.fxp", "not a preset");
  const std::string otherBank = fileText(library / "Bank B" / "b1.fxp");
  std::vector<std::string> histories;
  for (const char* p : {"a1.fxp", "a2.fxp"}) {
    ASSERT_TRUE(load(library / "Bank A" / p));
    histories.push_back(history());
  }
  synth->editorState().getParaSet()->setValue(0, VeltraneTmp_c::SoundIdToSet, 4);
  boxes.clear();
  yes = true;
  command(60, 0, 2581);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], std::string("Setting Sound Set Id: Set all presets in this bank folder to Id=4 \"") +
                          synth->getSoundSetName(4) + "\"");
  EXPECT_EQ(boxes[1], "Setting Sound Set Id: Setting Id has finished !\n1 preset(s) could not be read or written and "
                      "were left as they were.");
  EXPECT_EQ(fileText(library / "Bank A" / "broken.fxp"), "not a preset");
  EXPECT_EQ(fileText(library / "Bank B" / "b1.fxp"), otherBank);
  const char* files[] = {"a1.fxp", "a2.fxp"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(load(library / "Bank A" / files[i]));
    EXPECT_EQ(synth->globals().getSoundSetId(), 4) << i;
    EXPECT_EQ(history(), histories[i]) << i;
  }
  // "No" changes nothing.
  const std::string a1 = fileText(library / "Bank A" / "a1.fxp");
  synth->editorState().getParaSet()->setValue(0, VeltraneTmp_c::SoundIdToSet, 5);
  yes = false;
  command(60, 0, 2581);
  EXPECT_EQ(fileText(library / "Bank A" / "a1.fxp"), a1);
}

// Removing unknown ids keeps the known ones and always the last, and saves the sound over its
// own file without a new entry.
TEST_F(SoundIdTools, RemovingUnknownIdsKeepsKnownOnesAndTheLast) {
  fs::create_directories(library / "Bank A");
  const fs::path file = library / "Bank A" / "s.fxp";
  ASSERT_TRUE(save(file));
  synth->soundIdDb().insertIfAbsent("1111111111111111", "Known", "0", 0);
  setHistory("0000000000001234;1111111111111111;2222222222222222;...;3333333333333333");
  yes = true;
  command(60, 0, 2583);
  EXPECT_EQ(history(), "1111111111111111;3333333333333333");
  ASSERT_TRUE(load(file));
  EXPECT_EQ(history(), "1111111111111111;3333333333333333");
  // All unknown: only the last stays.
  setHistory("a;b;c");
  command(60, 0, 2583);
  EXPECT_EQ(history(), "c");
}

// A program whose preset path names something that is no preset file (bank data can name any
// file): the shortened history stays in the sound and that file is not written.
TEST_F(SoundIdTools, RemovingUnknownIdsNeverWritesOverAFileThatIsNoPreset) {
  const fs::path victim = dir / "notes.txt";
  utiltest::writeFile(victim, "keep me");
  synth->synGloIns().setString(0, SynGloIns_c::PresetLoadPath, sys(victim));
  setHistory("a;b");
  yes = true;
  boxes.clear();
  command(60, 0, 2583);
  EXPECT_EQ(history(), "b");
  EXPECT_EQ(fileText(victim), "keep me");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("Removing unknown Sound Id: The sound has no preset file", 0), 0u) << boxes[1];
}

// The conversion writes a bank of the library (it wrote into a hard-coded C:\ folder, then
// into a folder the browser does not list), from the current preset on, only presets whose foreign records all mapped whole
// (those mapped in part were written as converted, their lost generators unmentioned), and
// gives the edited sound back.
TEST_F(SoundIdTools, ConversionWritesABankOfTheLibrary) {
  const fs::path source = dir / "Sister" / "Old Bank";
  fs::create_directories(source);
  fs::create_directories(library);
  synth->sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
  writeFxp(source / "0 before.fxp", GlobalRecord().bytes());             // before the current one
  writeFxp(source / "1 start.fxp", GlobalRecord().bytes());              // maps completely
  writeFxp(source / "2 foreign.fxp", SisterRecord(0x5A5A5A5A).value(1).bytes());  // no mapping for it
  writeFxp(source / "3 next.fxp", GlobalRecord().set(DumelornGlo_c::Exactness, 95).bytes());
  utiltest::writeFile(source / "4 notes.txt", "not a preset");
  // Routings the mapper can build only in part (it logs "Mapping unsuccessful"): every
  // generator into both filters needs eight oscillator slots of four; filter 1 into filter 2.
  GlobalRecord twoFilters;
  for (int n = 0; n < 4; ++n) twoFilters.set(DumelornGlo_c::genOn(n), 1).set(DumelornGlo_c::genRoute(n), 2);
  writeFxp(source / "5 two filters.fxp", twoFilters.bytes());
  writeFxp(source / "6 filter chain.fxp", GlobalRecord().set(DumelornGlo_c::varRoute(0), 0).bytes());
  const std::vector<std::string> sourceFiles = filesUnder(dir / "Sister");
  ASSERT_TRUE(load(source / "1 start.fxp"));

  command(127);
  const fs::path target = library / "Old Bank_C";
  EXPECT_EQ(filesUnder(library), (std::vector<std::string>{"Old Bank_C/1 start.fxp", "Old Bank_C/3 next.fxp"}));
  EXPECT_EQ(filesUnder(dir / "Sister"), sourceFiles);
  ASSERT_TRUE(load(target / "3 next.fxp"));
  EXPECT_EQ(synth->globals().getValue(0, VeltraneGlo_c::Exactness), 95);
}

// The conversion log names each preset by its bank (10 bytes) and name (28 bytes), cut where a
// character ends: a cut inside one left the line no UTF-8.
TEST_F(SoundIdTools, ConversionLogNamesPresetsByWholeCharacters) {
  std::string kana;
  for (int i = 0; i < 10; ++i) kana += "\u3042";
  const std::string bankName = "Kl\u00E4nge f\u00FCr Pads";  // the 10th byte is the first of U+00FC's two
  const std::string preset = "2 " + kana;                    // the 28th byte is the second of the 9th kana
  const fs::path source = dir / "Sister" / fs::path(std::u8string(bankName.begin(), bankName.end()));
  fs::create_directories(source);
  fs::create_directories(library);
  fs::create_directories(dir / "log");
  synth->mapper().setLogFolder(PathName_c(sys(dir / "log")));
  synth->sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
  writeFxp(source / "1 start.fxp", GlobalRecord().bytes());
  // Filter 1 into filter 2 cannot be mapped: the mapper logs it.
  const std::string file = preset + ".fxp";
  writeFxp(source / fs::path(std::u8string(file.begin(), file.end())),
           GlobalRecord().set(DumelornGlo_c::varRoute(0), 0).bytes());
  ASSERT_TRUE(load(source / "1 start.fxp"));

  command(127);
  // Each line after its seconds: the subject in 40 columns, then the message.
  std::vector<std::string> logged;
  std::ifstream log(dir / "log" / "Mapper.log");
  for (std::string line; std::getline(log, line);)
    logged.push_back(line.substr(line.find(' ', line.find_first_not_of(' ')) + 1));
  const std::string subject = "Kl\u00E4nge f/2 " + kana.substr(0, 24);
  const std::string message = "<Fil 1 into Fil2 Routing to map. Not supported. Mapping unsuccessful.>";
  EXPECT_EQ(logged, std::vector<std::string>{subject + std::string(40 - subject.size(), ' ') + " " + message});
}

TEST_F(SoundIdTools, ConversionGivesTheEditedSoundBackAndNeedsALibrary) {
  const fs::path source = dir / "Sister" / "B";
  fs::create_directories(source);
  writeFxp(source / "x.fxp", GlobalRecord().bytes());
  ASSERT_TRUE(load(source / "x.fxp"));
  gen().setNormalizedValue(0, GenVeltrane_c::PCent, 0.66f);
  fs::create_directories(library / "Mine");
  writeFxp(library / "Mine" / "m.fxp", GlobalRecord().bytes());
  synth->sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
  synth->bankList(0)->scanFolder(PathName_c(sys(library)), true);
  ASSERT_EQ(synth->bankList(0)->count(), 1);
  const std::string path = loadPath();
  command(127);
  EXPECT_TRUE(fs::exists(library / "B_C" / "x.fxp"));
  EXPECT_FLOAT_EQ(gen().getNormalizedValue(0, GenVeltrane_c::PCent), 0.66f);
  EXPECT_EQ(loadPath(), path);
  // The browser lists the library's banks again, the converted one among them.
  EXPECT_EQ(synth->bankList(0)->folder.text(), sys(library));
  ASSERT_EQ(synth->bankList(0)->count(), 2);
  EXPECT_EQ(synth->bankList(0)->entries[0].text(), "B_C");
  EXPECT_EQ(synth->bankList(0)->entries[1].text(), "Mine");
}

// A preset the plug-in refuses (here one of another plug-in) left its path, list position and
// program name behind: "Remove unknown SId's" and the volume tool then saved the sound over it.
// The sound kept and the preset it came from stay the save target.
TEST_F(SoundIdTools, ARefusedPresetLeavesThePathPositionAndNameOfTheSoundKept) {
  fs::create_directories(library / "Bank A");
  ASSERT_TRUE(save(library / "Bank A" / "a1.fxp"));
  Bytes foreign(80, 0x11);
  const uint8_t header[20] = {'C', 'c', 'n', 'K', 0, 0, 0, 80, 'F', 'P', 'C', 'h', 0, 0, 0, 1, 'X', 'Y', 'Z', 'W'};
  std::copy(std::begin(header), std::end(header), foreign.begin());
  const fs::path other = library / "Bank A" / "b other.fxp";
  std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(foreign.data()), 80);
  synth->bankList(0)->scanFolder(PathName_c(sys(library)), true);
  ASSERT_TRUE(synth->selectListEntry(0, 0));
  ASSERT_EQ(synth->presetList(0)->count(), 2);
  command(74, 0, 0);  // the browser's choice of preset 0
  ASSERT_EQ(loadPath(), sys(library / "Bank A" / "a1.fxp"));
  std::string display;
  synth->synGloIns().getString(0, SynGloIns_c::PresetDisplay, display);
  boxes.clear();

  command(74, 0, 1);  // preset 1 is refused
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Tarnwel Load Error: ", 0), 0u) << boxes[0];
  EXPECT_EQ(loadPath(), sys(library / "Bank A" / "a1.fxp"));
  std::string displayAfter;
  synth->synGloIns().getString(0, SynGloIns_c::PresetDisplay, displayAfter);
  EXPECT_EQ(displayAfter, display);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::Program), 0);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), 0);
  EXPECT_EQ(synth->getProgram(), 0);
  char name[64] = {};
  synth->getProgramName(name);
  EXPECT_STREQ(name, "a1");

  // The tool saves over the preset the sound came from; the refused file stays as it was.
  yes = true;
  setHistory("a;b");
  command(60, 0, 2583);
  EXPECT_EQ(fileText(other), std::string(reinterpret_cast<const char*>(foreign.data()), 80));
  ASSERT_TRUE(load(library / "Bank A" / "a1.fxp"));
  EXPECT_EQ(history(), "b");
}

// "Set sound-set id" rewrote every file of the folder that loaded, a sister preset too (2160
// bytes became a 6416-byte program of ours); the tools now rewrite only whole presets of this
// plug-in's own format, and say what they left.
TEST_F(SoundIdTools, BankToolsRewriteOnlyWholePresetsOfTheirOwnFormat) {
  makeLibrary();
  const fs::path sister = library / "Bank A" / "s sister.fxp";
  writeFxp(sister, GlobalRecord().set(DumelornGlo_c::Exactness, 95).bytes());
  const std::string sisterBytes = fileText(sister);
  ASSERT_TRUE(load(library / "Bank A" / "a1.fxp"));  // the browser shows Bank A
  ASSERT_EQ(synth->presetList(0)->count(), 3);
  synth->editorState().getParaSet()->setValue(0, VeltraneTmp_c::SoundIdToSet, 4);
  boxes.clear();
  yes = true;
  command(60, 0, 2581);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Setting Sound Set Id: Setting Id has finished !\n1 preset(s) are not in this plug-in's own "
                      "format or did not load completely and were left as they were.");
  EXPECT_EQ(fileText(sister), sisterBytes);
  for (const char* p : {"a1.fxp", "a2.fxp"}) {
    ASSERT_TRUE(load(library / "Bank A" / p));
    EXPECT_EQ(synth->globals().getSoundSetId(), 4) << p;
  }
  // Nor does "Remove unknown SId's" write the sound over a sister preset it was loaded from.
  ASSERT_TRUE(load(sister));
  setHistory("a;b");
  boxes.clear();
  command(60, 0, 2583);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("Removing unknown Sound Id: The sound has no preset file that could be written", 0), 0u)
      << boxes[1];
  EXPECT_EQ(fileText(sister), sisterBytes);
  // Once saved as a preset of ours (by the user), the file is one the tools may rewrite.
  ASSERT_TRUE(save(sister));
  setHistory("a;b");
  command(60, 0, 2583);
  ASSERT_TRUE(load(sister));
  EXPECT_EQ(history(), "b");
}

// The conversion replaced a same-named file in its target folder (a preset the user had edited
// there). A file this run did not write is left as it was; the converted preset goes beside it
// under a free name, and the end says so.
TEST_F(SoundIdTools, ConversionNeverReplacesAFileItDidNotWrite) {
  const fs::path source = dir / "Sister" / "Old Bank";
  fs::create_directories(source);
  fs::create_directories(library);
  synth->sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
  writeFxp(source / "1 start.fxp", GlobalRecord().bytes());
  writeFxp(source / "2 edited.fxp", GlobalRecord().set(DumelornGlo_c::Exactness, 95).bytes());
  writeFxp(source / "3 foreign.fxp", SisterRecord(0x5A5A5A5A).value(1).bytes());
  const fs::path target = library / "Old Bank_C";
  fs::create_directories(target);
  utiltest::writeFile(target / "2 edited.fxp", "the user's own edit");
  utiltest::writeFile(target / "2 edited (2).fxp", "an older copy");
  ASSERT_TRUE(load(source / "1 start.fxp"));
  boxes.clear();

  command(127);
  EXPECT_EQ(fileText(target / "2 edited.fxp"), "the user's own edit");
  EXPECT_EQ(fileText(target / "2 edited (2).fxp"), "an older copy");
  ASSERT_TRUE(load(target / "2 edited (3).fxp"));
  EXPECT_EQ(synth->globals().getValue(0, VeltraneGlo_c::Exactness), 95);
  EXPECT_EQ(filesUnder(target), (std::vector<std::string>{"1 start.fxp", "2 edited (2).fxp", "2 edited (3).fxp",
                                                          "2 edited.fxp"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Converting Bank Folder: Converted 2 preset(s) into\n" + sys(target) +
                          "\n\nA file of the same name was there already and was left as it was; written beside it: "
                          "2 edited.fxp as 2 edited (3).fxp"
                          "\n\nNot converted (not every setting could be taken over): 3 foreign.fxp");

  // A second run writes nothing over the first run's files either.
  ASSERT_TRUE(load(source / "1 start.fxp"));
  command(127);
  EXPECT_TRUE(fs::exists(target / "1 start (2).fxp"));
  EXPECT_TRUE(fs::exists(target / "2 edited (4).fxp"));
}

#ifndef _WIN32
// POSIX file names that differ only in case are files of their own. The conversion's walk to
// the next preset took the first name equal but for case as the one it stood on: from
// "pad.fxp" it went on to "pad.fxp" again, up to its file limit, writing "pad (2).fxp",
// "pad (3).fxp" and so on, and never reached the presets after it.
TEST_F(SoundIdTools, ConversionWalksPresetsWhoseNamesDifferOnlyInCase) {
  const fs::path source = dir / "Sister" / "Cased";
  fs::create_directories(source);
  fs::create_directories(library);
  synth->sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
  for (const char* name : {"Pad.fxp", "pad.fxp", "z last.fxp"}) writeFxp(source / name, GlobalRecord().bytes());
  ASSERT_TRUE(load(source / "Pad.fxp"));
  boxes.clear();

  command(127);
  EXPECT_EQ(filesUnder(library),
            (std::vector<std::string>{"Cased_C/Pad.fxp", "Cased_C/pad.fxp", "Cased_C/z last.fxp"}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// POSIX names are kept as typed: "what2?.fxp" was saved over an existing "what2_.fxp", a save
// into "Pads: 2024" landed in "Pads 2024", and "back\slash.fxp" could not be saved. A save over a
// link wrote a file in the link's place; now the link's target takes the preset.
TEST_F(SoundIdTools, PresetsAreSavedUnderTheNamesTypedAndThroughLinks) {
  const fs::path folder = library / "Pads: 2024";
  fs::create_directories(folder);
  utiltest::writeFile(folder / "what2_.fxp", "another preset");
  constexpr int kPresetSaveEntry = tags::kPresetSavePath;  // what the editor's "Save Sound" dialog sets
  for (const char* name : {"what2?.fxp", "back\\slash.fxp", "a*b|c\"d.fxp"}) {
    synth->setMappedTextRecord(kPresetSaveEntry, PathName_c(sys(folder / name)));
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    EXPECT_EQ(loadPath(), sys(folder / name));
  }
  EXPECT_EQ(fileText(folder / "what2_.fxp"), "another preset");
  EXPECT_FALSE(fs::exists(library / "Pads 2024"));
  EXPECT_EQ(filesUnder(library), (std::vector<std::string>{"Pads: 2024/a*b|c\"d.fxp", "Pads: 2024/back\\slash.fxp",
                                                           "Pads: 2024/what2?.fxp", "Pads: 2024/what2_.fxp"}));
  ASSERT_TRUE(load(folder / "back\\slash.fxp"));
  EXPECT_EQ(synth->presetList(0)->count(), 4);

  fs::create_directories(dir / "Shared");
  fs::rename(folder / "what2?.fxp", dir / "Shared" / "kept.fxp");
  fs::create_symlink(dir / "Shared" / "kept.fxp", folder / "what2?.fxp");
  gen().setNormalizedValue(0, GenVeltrane_c::PCent, 0.42f);
  ASSERT_TRUE(save(folder / "what2?.fxp"));
  EXPECT_TRUE(fs::is_symlink(folder / "what2?.fxp"));
  gen().setNormalizedValue(0, GenVeltrane_c::PCent, 0.1f);
  ASSERT_TRUE(load(dir / "Shared" / "kept.fxp"));
  EXPECT_FLOAT_EQ(gen().getNormalizedValue(0, GenVeltrane_c::PCent), 0.42f);
}
#endif

// ---- Through the built plug-in ----------------------------------------------------------------
// A copy of the library in a temporary folder is loaded by the test host; its startup preset
// comes from the settings (also in the temporary folder), and the editor's "save over the
// current preset" command runs in the plug-in's own idle. The database is written beside that copy.

#ifndef _WIN32  // the plug-in's settings are the registry there, which a test must not write

namespace {

// The editor posts its commands into the plug-in's idle ring; the host's idle call runs them.
struct EditorSide : Synth {
  using Synth::postIdleCommand;
};

// The last fields of a preset file's sound-id history, read by a product made in this test.
std::vector<std::string> historyOf(const fs::path& preset, const fs::path& scratchDb) {
  auto made = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
  Veltrane_c& reader = *made;
  reader.open();
  reader.soundIdDb().setFolders(PathName_c(sys(scratchDb)), PathName_c());
  Synth::DispatchScope dispatch(reader);
  std::vector<std::string> fields;
  if (!reader.loadFxp(0, PathName_c(sys(preset)))) return fields;
  std::string history;
  reader.globals().getParaSet()->getString(0, VeltraneGlo_c::SoundId, history);
  splitString(history, fields, ';');
  return fields;
}

}  // namespace

TEST(SoundIdHost, SavingOverThePresetAppendsOneIdThatTheDatabaseBesideThePluginLearns) {
  const fs::path dir = utiltest::freshFolder("soundid-host");
  const fs::path pluginDir = dir / "plugin";
  const fs::path bank = dir / "Library" / "Bank A";
  fs::create_directories(pluginDir);
  fs::create_directories(bank);
  const fs::path plugin = pluginDir / fs::path(VELTRANE_PLUGIN_PATH).filename();
  fs::copy_file(VELTRANE_PLUGIN_PATH, plugin);

  // The plug-in's settings (and so its startup preset) in the temporary folder.
  const ScopedConfigHome settings((dir / "xdg").string());

  const fs::path preset = bank / "Start.fxp";
  {
    auto made = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
    Veltrane_c& maker = *made;
    maker.open();
    maker.soundIdDb().setFolders(PathName_c(sys(dir / "maker")), PathName_c());
    Synth::DispatchScope dispatch(maker);
    ASSERT_TRUE(maker.saveFxp(0, PathName_c(sys(preset))));
  }
  const std::vector<std::string> before = historyOf(preset, dir / "reader");
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(plat::settings::writeString("Software\\Tarnwel", "Veltrane_SPP", sys(preset)));

  {
    vhost::TestHost host;
    ASSERT_TRUE(host.load(plugin.string())) << host.error();
    host.start(44100.0f, 256);  // resume loads the startup preset
    Synth* synth = static_cast<Synth*>(static_cast<AudioEffect*>(host.effect()->object));
    // Through a member pointer: the plug-in object is no EditorSide, so no downcast to it.
    bool (Synth::*post)(int, int, int) = &EditorSide::postIdleCommand;
    constexpr int kPresetSaveEntry = tags::kPresetSavePath;
    ASSERT_TRUE((synth->*post)(cmd::kPresetPathToEntry, kPresetSaveEntry, 0));
    host.dispatch(effIdle);
  }

  const std::vector<std::string> after = historyOf(preset, dir / "reader");
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(fileText(pluginDir / "Veltrane" / "SoundIdDb.txt"),
            SoundIdDb_c::formatLine({after[2], "Start", before[1], 0}));
}

#endif

}  // namespace sound_id_test
