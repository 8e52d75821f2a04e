// A fresh install as a user makes it: the plug-in copied into a folder and the factory library
// put beside it by the install script. Through the binary interface a host sees the first
// bank's presets as its program list, hears the first of them, and changes between them; a
// second install keeps the presets the user changed.
#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "instrument/ScopedConfigHome.h"
#include "tools/testhost/TestHost.h"

namespace fresh_install_test {

namespace {

using libtest::ManifestPreset;
namespace fs = std::filesystem;

std::string lowered(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return s;
}

// The bank of that place in name order and its presets in name order, as the browser lists them.
std::vector<ManifestPreset> bankAt(size_t place) {
  std::vector<ManifestPreset> all = libtest::manifest();
  std::vector<std::string> folders;
  for (const ManifestPreset& p : all)
    if (std::find(folders.begin(), folders.end(), p.folder) == folders.end()) folders.push_back(p.folder);
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
  if (place >= folders.size()) return {};
  std::vector<ManifestPreset> bank;
  for (const ManifestPreset& p : all)
    if (p.folder == folders[place]) bank.push_back(p);
  std::sort(bank.begin(), bank.end(),
            [](const ManifestPreset& a, const ManifestPreset& b) { return lowered(a.name) < lowered(b.name); });
  return bank;
}
std::vector<ManifestPreset> firstBank() { return bankAt(0); }

// The program a host reads back after the preset file's chunk was set (the reference of what
// loading that preset gives).
std::vector<uint8_t> programFromFile(vhost::TestHost& host, const fs::path& file) {
  const std::vector<uint8_t> chunk = libtest::fxpChunk(libtest::readFile(file));
  if (chunk.empty() || host.setChunk(chunk, true) == 0) return {};
  return host.getChunk(true);
}

TEST(FreshInstall, TheFirstBankIsTheHostsProgramListAndItsFirstPresetPlays) {
  const std::vector<ManifestPreset> bank = firstBank();
  ASSERT_GE(bank.size(), 12u);
  const fs::path dir = libtest::freshInstall("fresh");
  ASSERT_FALSE(dir.empty()) << "the install script failed";
  // A user who installs for the first time has no settings yet.
  const ScopedConfigHome settings((dir / "settings").string());
  const fs::path library = dir / "Veltrane";

  vhost::TestHost host;
  ASSERT_TRUE(host.load(libtest::pluginIn(dir).string())) << host.error();
  host.start(48000.0f, 512);
  // A host asks for the names after idle ticks of the plug-in's own timer have run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (size_t i = 0; i < bank.size(); ++i) {
    bool ok = false;
    EXPECT_EQ(host.programNameIndexed(static_cast<int>(i), &ok), bank[i].name.substr(0, 23)) << "program " << i;
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(host.programNameIndexed(static_cast<int>(bank.size())), "unknown");

  // What plays is the first preset, and the host's program changes load the others (at the
  // host's next idle call).
  vhost::TestHost reference;
  ASSERT_TRUE(reference.load(libtest::pluginIn(dir).string())) << reference.error();
  reference.start(48000.0f, 512);
  EXPECT_EQ(host.program(), 0);
  EXPECT_EQ(host.programName(), bank[0].name.substr(0, 23));
  EXPECT_EQ(host.getChunk(true), programFromFile(reference, library / bank[0].folder / (bank[0].name + ".fxp")));
  for (size_t i : {size_t(1), size_t(5), bank.size() - 1}) {
    SCOPED_TRACE(bank[i].name);
    host.setProgram(static_cast<int>(i));
    host.dispatch(effIdle);  // the host's idle, where program changes load
    EXPECT_EQ(host.program(), static_cast<int>(i));
    EXPECT_EQ(host.programName(), bank[i].name.substr(0, 23));
    EXPECT_EQ(host.getChunk(true), programFromFile(reference, library / bank[i].folder / (bank[i].name + ".fxp")));
  }
}

// A host that chooses a program and at once reads what plays, before any idle of the plug-in
// (a script that saves the project or a preset for each program it steps to, a host that shows
// the name it chose): each read is the one the idle then leaves, and none is of the program
// before.
TEST(FreshInstall, ReadsRightAfterAProgramChoiceAreOfTheProgramChosen) {
  const std::vector<ManifestPreset> bank = firstBank();
  ASSERT_GE(bank.size(), 6u);
  const fs::path dir = libtest::freshInstall("choose-and-read");
  ASSERT_FALSE(dir.empty()) << "the install script failed";
  const ScopedConfigHome settings((dir / "settings").string());
  vhost::TestHost host;
  ASSERT_TRUE(host.load(libtest::pluginIn(dir).string())) << host.error();
  host.start(48000.0f, 512);
  using Bytes = std::vector<uint8_t>;
  struct Read {
    const char* what;
    Bytes (*read)(vhost::TestHost&);
  };
  const Read reads[] = {
      {"program chunk", [](vhost::TestHost& h) { return h.getChunk(true); }},
      {"bank chunk", [](vhost::TestHost& h) { return h.getChunk(false); }},
      {"program name",
       [](vhost::TestHost& h) {
         const std::string name = h.programName();
         return Bytes(name.begin(), name.end());
       }},
  };
  for (const Read& r : reads) {
    for (int chosen : {1, 5, 2}) {
      SCOPED_TRACE(std::string(r.what) + ", program " + std::to_string(chosen));
      const Bytes before = r.read(host);
      host.setProgram(chosen);
      const Bytes read = r.read(host);
      host.dispatch(effIdle);
      EXPECT_EQ(read, r.read(host));
      EXPECT_NE(read, before);
      EXPECT_EQ(host.program(), chosen);
      EXPECT_EQ(host.programName(), bank[static_cast<size_t>(chosen)].name.substr(0, 23));
    }
  }
}

// A MIDI bank select makes another bank the host's program list: the host's next choice loads
// the preset of that number from it, also the number of the sound that played before.
TEST(FreshInstall, AfterABankSelectTheHostsChoiceLoadsFromTheBankSelected) {
  const std::vector<ManifestPreset> first = firstBank(), second = bankAt(1);
  ASSERT_GE(first.size(), 6u);
  ASSERT_GE(second.size(), 6u);
  const fs::path dir = libtest::freshInstall("bank-select");
  ASSERT_FALSE(dir.empty()) << "the install script failed";
  const ScopedConfigHome settings((dir / "settings").string());
  vhost::TestHost host;
  ASSERT_TRUE(host.load(libtest::pluginIn(dir).string())) << host.error();
  host.start(48000.0f, 512);
  vhost::TestHost reference;
  ASSERT_TRUE(reference.load(libtest::pluginIn(dir).string())) << reference.error();
  reference.start(48000.0f, 512);
  host.setProgram(5);
  host.dispatch(effIdle);
  ASSERT_EQ(host.programName(), first[5].name.substr(0, 23));
  host.render({vhost::midiMessage(0, 0xB0, 32, 1)}, 512);  // bank select (LSB): the second bank
  host.dispatch(effIdle);
  EXPECT_EQ(host.programNameIndexed(5), second[5].name.substr(0, 23));
  EXPECT_EQ(host.programName(), first[5].name.substr(0, 23));  // what plays until a choice
  for (const int chosen : {5, 2}) {
    SCOPED_TRACE(second[static_cast<size_t>(chosen)].name);
    host.setProgram(chosen);
    host.dispatch(effIdle);
    EXPECT_EQ(host.program(), chosen);
    EXPECT_EQ(host.programName(), second[static_cast<size_t>(chosen)].name.substr(0, 23));
    const fs::path file = dir / "Veltrane" / second[0].folder / (second[static_cast<size_t>(chosen)].name + ".fxp");
    EXPECT_TRUE(host.getChunk(true) == programFromFile(reference, file)) << "another sound plays";
  }
}

// A host that restores its project (a program or a bank) after open and before the first
// resume, as hosts do, hears what it restored: the startup preset is for an instance that was
// given no sound, and a later resume or name query loads nothing over it.
TEST(FreshInstall, ASoundTheHostRestoresBeforeTheFirstResumeIsKept) {
  const std::vector<ManifestPreset> bank = firstBank();
  ASSERT_GE(bank.size(), 6u);
  const fs::path dir = libtest::freshInstall("restore-before-resume");
  ASSERT_FALSE(dir.empty()) << "the install script failed";
  const ScopedConfigHome settings((dir / "settings").string());
  // The project's sound: the sixth preset with Osc 1 Semi turned.
  vhost::TestHost saved;
  ASSERT_TRUE(saved.load(libtest::pluginIn(dir).string())) << saved.error();
  saved.start(48000.0f, 512);
  saved.setProgram(5);
  saved.dispatch(effIdle);
  saved.setParameter(1, 0.7f);
  const std::vector<uint8_t> program = saved.getChunk(true);
  ASSERT_FALSE(program.empty());
  for (const bool isPreset : {true, false}) {
    SCOPED_TRACE(isPreset ? "program chunk" : "bank chunk");
    const std::vector<uint8_t> restore = isPreset ? program : saved.getChunk(false);
    vhost::TestHost host;
    ASSERT_TRUE(host.load(libtest::pluginIn(dir).string())) << host.error();
    host.open();
    host.setSampleRate(48000.0f);
    host.setBlockSize(512);
    ASSERT_GT(host.setChunk(restore, isPreset), 0);
    host.programName();
    host.resume();
    EXPECT_TRUE(host.getChunk(true) == program) << "the restored sound was replaced at the first resume";
    EXPECT_FLOAT_EQ(host.getParameter(1), saved.getParameter(1));
    // The library's first bank is still the host's program list, and its choices load.
    EXPECT_EQ(host.programNameIndexed(1), bank[1].name.substr(0, 23));
    host.suspend();
    host.resume();
    host.programName();
    EXPECT_TRUE(host.getChunk(true) == program) << "the restored sound was replaced at a later resume";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the host's refresh after a chunk
    host.setProgram(2);
    host.dispatch(effIdle);
    EXPECT_EQ(host.programName(), bank[2].name.substr(0, 23));
  }
}

TEST(FreshInstall, InstallingAgainKeepsThePresetsTheUserChanged) {
  const std::vector<ManifestPreset> bank = firstBank();
  ASSERT_GE(bank.size(), 3u);
  const fs::path dir = libtest::freshInstall("reinstall");
  ASSERT_FALSE(dir.empty());
  const fs::path folder = dir / "Veltrane" / bank[0].folder;
  const fs::path changed = folder / (bank[1].name + ".fxp"), rated = folder / (bank[2].name + ".fxp");
  const fs::path beside = folder / (bank[1].name + " (2).fxp");
  const fs::path mine = dir / "Veltrane" / "my sounds" / "Mine.fxp";
  const std::vector<uint8_t> shipped = libtest::readFile(changed);
  ASSERT_GT(shipped.size(), 100u);

  // A sound edited and saved over the factory file, another one only rated, one of the user's own.
  std::vector<uint8_t> edited = shipped;
  edited.back() ^= 0x01;
  std::vector<uint8_t> rating = libtest::readFile(rated);
  rating[27] = 6;  // five stars
  const auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write(changed, edited);
  write(rated, rating);
  write(mine, shipped);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "second install" : "third install");
    ASSERT_TRUE(libtest::installLibrary(dir));
    EXPECT_EQ(libtest::readFile(changed), edited) << "the user's change was overwritten";
    EXPECT_EQ(libtest::readFile(beside), shipped) << "the shipped preset is not beside it";
    EXPECT_FALSE(fs::exists(folder / (bank[1].name + " (3).fxp")));
    EXPECT_EQ(libtest::readFile(rated), rating) << "a rating alone is no change of the sound";
    EXPECT_FALSE(fs::exists(folder / (bank[2].name + " (2).fxp")));
    EXPECT_EQ(libtest::readFile(mine), shipped);
  }
  // Everything else is as shipped.
  for (size_t i = 3; i < bank.size(); ++i)
    EXPECT_EQ(libtest::readFile(folder / (bank[i].name + ".fxp")),
              libtest::readFile(fs::path(VELTRANE_LIBRARY_DIR) / bank[i].folder / (bank[i].name + ".fxp")));
}

}  // namespace

}  // namespace fresh_install_test
