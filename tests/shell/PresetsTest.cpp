// System settings shared through the settings store, FXP files, preset lists with ratings,
// host programs, audition and the parameter-changed hub, on a fixture synth made in the test.
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "QuietHost.h"
#include "framework/CommandCodes.h"
#include "framework/ParaSet_c.h"
#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "tests/framework/UtilTestSupport.h"

namespace presets_test {

using namespace fixture;
namespace fs = std::filesystem;

namespace {

fs::path testRoot() {
  const char* base = std::getenv("VELTRANE_TEST_TMP");
  return (base ? fs::path(base) : fs::temp_directory_path() / "veltrane-test") /
         ("presets-" + std::to_string(::getpid()));
}

// Every test of this executable keeps its settings in temporary roots.
class SettingsRootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path root = testRoot() / "settings";
    fs::create_directories(root / "user");
    fs::create_directories(root / "machine");
    plat::settings::setRootsForTesting((root / "user").string(), (root / "machine").string());
  }
  void TearDown() override {
    plat::settings::setRootsForTesting("", "");
    std::error_code ec;
    fs::remove_all(testRoot(), ec);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SettingsRootEnvironment);

uint32_t fakeNow = 100000;
uint32_t fakeClock() { return fakeNow; }

std::string sys(const fs::path& p) { return plat::files::fromNative(p.string()); }

uint32_t be(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void putBe(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void writeAll(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The fixture with the shell's own hub and preset lists as the product sets them.
class PresetSynth : public FixtureSynth {
 public:
  explicit PresetSynth(int slots = 1) : FixtureSynth(&quietHost, slots) {}
  ~PresetSynth() override { stopIdleTimer(); }
  void onGlobalParameterChanged(int copy, Part_c* part, int parameter) override {
    Synth::onGlobalParameterChanged(copy, part, parameter);
  }
  void setupLists() {
    stopIdleTimer();
    for (int i = 0; i < instrumentSlots(); ++i) {
      presetList(i)->patterns = ExtensionList("fxp");
      presetList(i)->maximum = 160;
      presetList(i)->ratingsEnabled = true;
      bankList(i)->maximum = 160;
    }
  }
  void setHostKind(int k) { hostKind_ = k; }
  void markSetChunk(uint32_t t) { lastSetChunkTime_ = t; }
  void markOpen(uint32_t t) { openTime_ = t; }
  void idle() { runIdle(); }
  int32_t tinyValue() { return tiny.getValue(0, TinyPart::Cutoff); }
  void setTiny(int32_t v) { tiny.getParaSet()->setValue(0, TinyPart::Cutoff, v); }
  int32_t ccMode() const { return midiCcMode_; }
  std::vector<uint8_t> bank() {
    void* p = nullptr;
    const VstInt32 n = getChunk(&p, false);
    return std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  }
  VstInt32 setBank(const std::vector<uint8_t>& b) {
    return setChunk(const_cast<uint8_t*>(b.data()), static_cast<VstInt32>(b.size()), false);
  }
  int32_t idSeenByLoader = -1;
  int32_t setProgramChunk(int slot, const void* data, int32_t size, const char* name) override {
    idSeenByLoader = fxpIdBeingLoaded();
    return Synth::setProgramChunk(slot, data, size, name);
  }
};

class Presets : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = testRoot() / (std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Lib" / "Bank A");
    fs::create_directories(dir / "Lib" / "Bank B");
    plat::settings::deleteValue("Software\\Tarnwel", "VeltraneSysGlo");
    plat::settings::deleteValue("Software\\Tarnwel", "Veltrane_SPP");
  }
  void TearDown() override { plat::setClockSource(nullptr); plat::setMessageBoxResponder({}); }
  // Every box shown from here on, as "title|text", each answered with OK.
  void recordBoxes() {
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + "|" + r.text);
      return 1;
    });
  }
  fs::path dir;
  std::vector<std::string> boxes;
};

}  // namespace

// ---- System settings ------------------------------------------------------------------------

TEST_F(Presets, SettingsSplitAbsolutePresetPathAndShareBetweenInstances) {
  PresetSynth a, b;
  a.open();
  b.open();
  SysGlo_c& sa = a.sysGlo();
  ASSERT_TRUE(sa.isLoaded());
  sa.setText(0, SysGlo_c::DefaultPresetPath, utiltest::w("D:\\Lib\\Bank A\\Pad.fxp").c_str());
  std::string s8, s16;
  sa.getString(0, SysGlo_c::DefaultPresetPath, s8);
  sa.getString(0, SysGlo_c::DefaultLibraryPath, s16);
  EXPECT_EQ(s8, utiltest::w("Bank A\\Pad"));
  EXPECT_EQ(s16, utiltest::w("D:\\Lib"));
  std::string spp, hex;
  ASSERT_TRUE(readRegistryString("Veltrane_SPP", spp));
  EXPECT_EQ(spp, utiltest::w("D:\\Lib\\Bank A\\Pad.fxp"));
  ASSERT_TRUE(readRegistryString("VeltraneSysGlo", hex));
  EXPECT_EQ(hex.substr(0, 8), "53505953");  // 'SYPS' as a little-endian word
  for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << c;

  // One instance changes a setting, the other another: both survive.
  sa.setValue(0, SysGlo_c::PadVelocity, 0);
  b.sysGlo().setValue(0, SysGlo_c::GuiResolution, 2);
  PresetSynth c;
  c.open();
  EXPECT_EQ(c.sysGlo().getValue(0, SysGlo_c::PadVelocity), 0);
  EXPECT_EQ(c.sysGlo().getValue(0, SysGlo_c::GuiResolution), 2);
  EXPECT_EQ(c.sysGlo().presetPathValue().text(), utiltest::w("D:\\Lib\\Bank A\\Pad.fxp"));

  // A relative path is kept as it is.
  sa.setText(0, SysGlo_c::DefaultPresetPath, utiltest::w("Bank B\\Lead").c_str());
  sa.getString(0, SysGlo_c::DefaultPresetPath, s8);
  EXPECT_EQ(s8, utiltest::w("Bank B\\Lead"));
}

TEST_F(Presets, SettingsSkippedRowsKeepDefaultDescriptorButTakeAField) {
  PresetSynth a;
  a.open();
  ParaSet_c* set = a.sysGlo().getParaSet();
  ASSERT_NE(set, nullptr);
  for (int row : {1, 9, 13}) {
    EXPECT_EQ(set->getDesc(row)->type, ParamType::Plain) << row;
    EXPECT_EQ(set->getValue(0, row), 0) << row;
  }
  EXPECT_EQ(set->getValue(0, SysGlo_c::VelCurve), 9);
  EXPECT_EQ(set->getValue(0, SysGlo_c::BrowserFilterLow), -1);
  EXPECT_EQ(set->getValue(0, SysGlo_c::BrowserFilterHigh), 4);
  // Rows 1, 9 and 13 travel: a value set there survives the round trip through the store.
  set->setValue(0, 9, 0);
  a.sysGlo().setValue(0, SysGlo_c::AtSource, 5);
  PresetSynth b;
  b.open();
  EXPECT_EQ(b.sysGlo().getValue(0, SysGlo_c::AtSource), 5);
}

// ---- Preset lists and ratings ---------------------------------------------------------------

std::vector<uint8_t> fxpBytes(uint32_t stored, size_t total = 64) {
  std::vector<uint8_t> b(total, 0);
  putBe(b, 24, stored);
  return b;
}

TEST_F(Presets, ListSortsIgnoringCaseFiltersByRatingAndRewritesRatings) {
  const fs::path bank = dir / "Lib" / "Bank A";
  writeAll(bank / "b.fxp", fxpBytes(1));         // unrated
  writeAll(bank / "A.fxp", fxpBytes(6));         // four stars
  writeAll(bank / "c.fxp", fxpBytes(3));         // one star
  writeAll(bank / "D.fxp", fxpBytes(4));         // two stars
  writeAll(bank / "e.txt", fxpBytes(4));
  writeAll(bank / "short.fxp", {1, 2, 3});       // no rating header: stays listed
  FileList_c list;
  list.maximum = 160;
  list.patterns = ExtensionList("fxp");
  list.ratingsEnabled = true;
  list.scanFolder(PathName_c(sys(bank)), false);
  ASSERT_EQ(list.count(), 5);
  EXPECT_EQ(list.entryTitle(0), "A");
  EXPECT_EQ(list.entryTitle(1), "b");
  EXPECT_EQ(list.entryTitle(4), "short");
  EXPECT_EQ(list.entryTitle(5), "");
  EXPECT_EQ(list.entryPath(9).text(), "empty");
  EXPECT_EQ(list.indexOf(PathName_c(sys(bank / "D.FXP"))), 3);
  EXPECT_EQ(list.ratingOf(PathName_c(sys(bank / "A.fxp"))), 4);

  list.filterLow = 2;
  list.filterHigh = 4;
  list.scanFolder(PathName_c(sys(bank)), false);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.entryTitle(0), "A");
  EXPECT_EQ(list.entryTitle(1), "D");
  EXPECT_EQ(list.entryTitle(2), "short");

  ASSERT_TRUE(list.setRating(1, 9));  // clamped to 4
  EXPECT_EQ(be(readAll(bank / "D.fxp"), 24), 6u);
  EXPECT_EQ(readAll(bank / "D.fxp").size(), 64u);
  writeAll(bank / "big.fxp", fxpBytes(1, 40000));
  list.filterLow = -1;
  list.scanFolder(PathName_c(sys(bank)), false);
  const int big = list.indexOf(PathName_c(sys(bank / "big.fxp")));
  ASSERT_GE(big, 0);
  EXPECT_FALSE(list.setRating(big, 3));
  EXPECT_EQ(be(readAll(bank / "big.fxp"), 24), 1u);

  FileList_c banks;
  banks.maximum = 160;
  EXPECT_EQ(banks.rescanAndFind(PathName_c(""), true), -4);
  EXPECT_EQ(banks.rescanAndFind(PathName_c(sys(dir / "Lib" / "Bank B" / "x.fxp")), true), 1);
}

// ---- FXP files ------------------------------------------------------------------------------

TEST_F(Presets, SavedFileHasTheHeaderAndLoadsBack) {
  PresetSynth s;
  s.open();
  s.setupLists();
  s.setTiny(1234);
  const fs::path file = dir / "Lib" / "Bank A" / "Pad.fxp";
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(file))));
  const std::vector<uint8_t> b = readAll(file);
  ASSERT_GE(b.size(), 61u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
  EXPECT_EQ(be(b, 4), 0u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FPCh");
  EXPECT_EQ(be(b, 12), 1u);
  EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "TWV1");
  EXPECT_EQ(be(b, 20), 1u);
  EXPECT_EQ(be(b, 24), 1u);  // new file: unrated
  EXPECT_EQ(b[55], 0);
  EXPECT_EQ(be(b, 56), b.size() - 60);
  EXPECT_EQ(std::string(s.getPresetPath(0)), sys(file));

  // Overwriting the current preset keeps its rating.
  ASSERT_TRUE(s.presetList(0)->setRating(0, 3));
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(file))));
  EXPECT_EQ(be(readAll(file), 24), 5u);
#ifndef _WIN32
  // Here a name differing only in case is another file: a new one, unrated, not the current
  // preset's own (it took the rating of "Pad.fxp").
  const fs::path other = dir / "Lib" / "Bank A" / "pad.fxp";
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(other))));
  EXPECT_EQ(be(readAll(other), 24), 1u);
  EXPECT_EQ(be(readAll(file), 24), 5u);
  ASSERT_TRUE(s.loadFxp(0, PathName_c(sys(file))));
#endif

  s.setTiny(7);
  ASSERT_TRUE(s.loadFxp(0, PathName_c(sys(file))));
  EXPECT_EQ(s.tinyValue(), 1234);
  EXPECT_EQ(s.idSeenByLoader, 0x54575631);  // 'TWV1' while loading
  EXPECT_EQ(s.fxpIdBeingLoaded(), 0);       // and gone afterwards
}

TEST_F(Presets, DamagedFilesChangeNothingAndReportFailure) {
  PresetSynth s;
  s.open();
  s.setupLists();
  s.setTiny(1234);
  const fs::path good = dir / "Lib" / "Bank A" / "Good.fxp";
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(good))));
  const std::vector<uint8_t> base = readAll(good);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool loads;
  };
  const Case cases[] = {
      {"reversed id", [](std::vector<uint8_t>& b) { std::reverse(b.begin() + 16, b.begin() + 20); }, true},
      {"wrong id", [](std::vector<uint8_t>& b) { b[19] = 'X'; }, false},
      {"size 0", [](std::vector<uint8_t>& b) { putBe(b, 56, 0); }, false},
      {"size top bit", [](std::vector<uint8_t>& b) { putBe(b, 56, 0x80000010u); }, false},
      {"size past end", [](std::vector<uint8_t>& b) { putBe(b, 56, uint32_t(b.size())); }, false},
      {"short file", [](std::vector<uint8_t>& b) { b.resize(40); }, false},
      {"other container words", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.begin() + 16, 0); }, true},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = base;
    c.damage(b);
    const fs::path f = dir / "Lib" / "Bank B" / "x.fxp";
    writeAll(f, b);
    s.setTiny(50);
    const std::string before = s.getPresetPath(0);
    EXPECT_EQ(s.loadFxp(0, PathName_c(sys(f))), c.loads) << c.name;
    EXPECT_EQ(s.tinyValue(), c.loads ? 1234 : 50) << c.name;
    if (!c.loads) {
      EXPECT_EQ(std::string(s.getPresetPath(0)), before) << c.name;
    }
    EXPECT_EQ(s.fxpIdBeingLoaded(), 0) << c.name;
  }
  // A save that can't be written leaves the old file and the load path alone.
  const std::string before = s.getPresetPath(0);
  EXPECT_FALSE(s.saveFxp(0, PathName_c(sys(dir / "missing" / "x.fxp"))));
  EXPECT_EQ(std::string(s.getPresetPath(0)), before);
}

TEST_F(Presets, HubShowsLoadErrorWithShortenedPath) {
  EXPECT_EQ(Synth::loadErrorText(std::string(48, 'a')), "Could not load this preset!\n" + std::string(48, 'a'));
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += char('A' + i % 26);
  EXPECT_EQ(Synth::loadErrorText(sixty), "Could not load this preset!\n" + sixty.substr(0, 16) + "..." + sixty.substr(31));

  PresetSynth s;
  s.open();
  s.setupLists();
  recordBoxes();
  s.synGloIns().setText(0, SynGloIns_c::PresetLoadPath, sys(dir / "nope.fxp").c_str());
  s.onGlobalParameterChanged(0, &s.synGloIns(), SynGloIns_c::PresetLoadPath);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, 19), "Tarnwel Load Error|");
}

// An undo whose replay sets the preset path loads that preset, and a load empties the history:
// the history is emptied once the replay is over, and recording goes on from there.
TEST_F(Presets, UndoThatLoadsAPresetEmptiesTheHistoryAfterTheReplay) {
  PresetSynth s;
  s.open();
  s.setupLists();
  s.undoRecording = true;
  plat::setMessageBoxResponder([](const plat::MessageBoxRequest&) { return 1; });
  constexpr int kEntryLoadPath = 20;
  s.mapEntry(kEntryLoadPath)->set(kEntryLoadPath, "Load", false, -1, &s.synGloIns(), SynGloIns_c::PresetLoadPath, false);
  const fs::path a = dir / "Lib" / "Bank A" / "a.fxp";
  const fs::path b = dir / "Lib" / "Bank A" / "b.fxp";
  // Neither file exists yet: both changes are recorded and load nothing.
  s.setMappedText(kEntryLoadPath, sys(a));
  s.parameterTouched(kEntryLoadPath);
  s.setMappedText(kEntryLoadPath, sys(b));
  ASSERT_EQ(s.undoBuffer().head(), 1);
  s.setTiny(1234);
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(a))));
  s.setTiny(77);

  s.undoBuffer().undo();  // back to a.fxp, which now loads
  EXPECT_EQ(s.tinyValue(), 1234);
  EXPECT_EQ(s.undoBuffer().head(), -1);
  EXPECT_EQ(s.undoBuffer().current(), -1);
  EXPECT_FALSE(s.undoBuffer().canUndo());
  EXPECT_FALSE(s.undoBuffer().canRedo());

  const float before = s.getMappedValue(kEntryCurve);
  s.setMappedParameter(kEntryCurve, 0.9f, true);
  EXPECT_EQ(s.undoBuffer().head(), 0);
  s.undoBuffer().undo();
  EXPECT_FLOAT_EQ(s.getMappedValue(kEntryCurve), before);
}

// ---- Host programs --------------------------------------------------------------------------

TEST_F(Presets, HostProgramsFollowThePresetList) {
  plat::setClockSource(&fakeClock);
  const fs::path bank = dir / "Lib" / "Bank A";
  PresetSynth s;
  s.open();
  s.setupLists();
  const std::string longName(40, 'n');
  for (const std::string& n : {std::string("p0"), std::string("p1"), std::string("p2"), std::string("p3"),
                               std::string("p4"), std::string("p5"), longName}) {
    s.setTiny(100 + int(n.size()) + (n[1] - '0'));
    ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bank / (n + ".fxp")))));
  }
  ASSERT_EQ(s.presetList(0)->count(), 7);

  char name[64];
  std::memset(name, 'Z', sizeof name);
  ASSERT_TRUE(s.getProgramNameIndexed(0, 0, name));
  EXPECT_STREQ(name, std::string(23, 'n').c_str());  // 27 characters cut to the host's 24 bytes
  EXPECT_EQ(name[24], 'Z');
  EXPECT_EQ(s.programTitle(0), std::string(27, 'n'));
  EXPECT_TRUE(s.getProgramNameIndexed(0, 100, name));
  EXPECT_STREQ(name, "unknown");
  EXPECT_FALSE(s.getProgramNameIndexed(0, 200, name));

  fakeNow += 5000;
  s.markSetChunk(fakeNow - 5000);
  s.setProgram(3);
  s.setProgram(4);
  s.setProgram(5);
  // The host reads back the number it chose at once; the load waits for the idle.
  EXPECT_EQ(s.getProgram(), 5);
  EXPECT_EQ(s.dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 5);
  EXPECT_NE(s.synGloIns().getValue(0, SynGloIns_c::Program), 5);
  s.idle();
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 5);
  EXPECT_EQ(s.getProgram(), 5);
  EXPECT_EQ(std::string(s.getPresetPath(0)), sys(bank / "p4.fxp"));
  // A number beyond the bank's presets loads nothing: once the idle found that out, the host
  // hears the program that plays.
  s.setProgram(100);
  EXPECT_EQ(s.getProgram(), 100);
  s.idle();
  EXPECT_EQ(s.getProgram(), 5);

  // Right after setChunk a program change only refreshes the host.
  s.markSetChunk(fakeNow - 500);
  s.setProgram(2);
  s.idle();
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 5);
  EXPECT_EQ(s.getProgram(), 5);
  s.markSetChunk(fakeNow - 5000);
  s.setHostKind(HostFruity);
  s.markOpen(fakeNow - 1000);
  s.setProgram(2);
  s.idle();
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 5);
  s.markOpen(fakeNow - 2000);
  s.setProgram(2);
  s.idle();
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 2);

  // Not allowed by the settings: nothing, and the host hears so.
  s.sysGlo().setValue(0, SysGlo_c::AllowHostProgram, 0);
  s.setProgram(1);
  EXPECT_EQ(s.getProgram(), 2);
  s.idle();
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 2);
  s.sysGlo().setValue(0, SysGlo_c::AllowHostProgram, 1);

  // Arrow keys step through the list.
  const int before = s.synGloIns().getValue(0, SynGloIns_c::ProgramOnGui);
  EXPECT_TRUE(s.handleKey(0, 13, 0));
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), before + 1);
  EXPECT_TRUE(s.handleKey(0, 11, 0));
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), before);
  EXPECT_FALSE(s.handleKey(0, 40, 0));
}

// A host that reads the program right after choosing it, before any idle, reads the program
// chosen: with the bank and program changes queued ahead of the choice applied first, in their
// order. Other work waiting ahead keeps the choice in line for the idle, and no box comes up
// inside the host's read: a preset refused there is told by the idle.
TEST_F(Presets, AReadRightAfterAHostProgramChoiceTakesItInItsPlaceInLine) {
  plat::setClockSource(&fakeClock);
  const fs::path bankA = dir / "Lib" / "Bank A", bankB = dir / "Lib" / "Bank B";
  struct Case {
    const char* why;
    void (*ahead)(PresetSynth&);  // what waits in the idle ring before the host's choice
    bool allowed;                 // the setup lets the host choose programs
    int chosen;
    int32_t read, afterIdle;  // the sound read right after the choice, and after the idle
    size_t boxesInRead, boxesAfterIdle;
  };
  const Case cases[] = {
      {"the choice alone", [](PresetSynth&) {}, true, 3, 103, 103, 0, 0},
      {"a MIDI bank change ahead", [](PresetSynth& s) { s.postIdleCommand(cmd::kMidiBank, 0, 1); }, true, 2, 202,
       202, 0, 0},
      {"a MIDI program change ahead", [](PresetSynth& s) { s.postIdleCommand(cmd::kMidiProgram, 0, 1); }, true, 3,
       103, 103, 0, 0},
      {"a message ahead",
       [](PresetSynth& s) {
         RingCommand message;
         message.code = cmd::kErrorMessage;
         message.c = new char[6]{'L', 'a', 't', 'e', 'r', '\0'};
         message.d = const_cast<char*>("Note");
         s.pushIdleCommand(message, CmdBuffer_c::PushPlain);
       },
       true, 3, 100, 103, 0, 1},
      {"not allowed by the setup", [](PresetSynth&) {}, false, 3, 100, 100, 0, 0},
      {"a preset that is refused", [](PresetSynth&) {}, true, 5, 100, 100, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PresetSynth s;
    s.open();
    s.setupLists();
    for (int i = 0; i < 5; ++i) {
      s.setTiny(100 + i);
      ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankA / ("p" + std::to_string(i) + ".fxp")))));
    }
    for (int i = 0; i < 3; ++i) {
      s.setTiny(200 + i);
      ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankB / ("q" + std::to_string(i) + ".fxp")))));
    }
    std::vector<uint8_t> foreign = readAll(bankA / "p0.fxp");
    foreign[19] = 'X';  // another plug-in's preset
    writeAll(bankA / "p5.fxp", foreign);
    ASSERT_TRUE(s.loadFxp(0, PathName_c(sys(bankA / "p0.fxp"))));
    ASSERT_EQ(s.presetList(0)->count(), 6);
    s.markSetChunk(fakeNow - 5000);
    s.sysGlo().setValue(0, SysGlo_c::AllowHostProgram, c.allowed ? 1 : 0);
    recordBoxes();
    boxes.clear();

    c.ahead(s);
    s.setProgram(c.chosen);
    const std::vector<uint8_t> read = s.bank();
    EXPECT_EQ(s.tinyValue(), c.read);
    EXPECT_EQ(boxes.size(), c.boxesInRead);
    s.idle();
    EXPECT_EQ(s.tinyValue(), c.afterIdle);
    EXPECT_EQ(boxes.size(), c.boxesAfterIdle);
    if (c.read == c.afterIdle) {
      EXPECT_EQ(read, s.bank());  // the idle adds nothing to what the host read
    }
  }
}

// A preset that is refused keeps the sound and its row in the list. The next and previous
// steps went from that row, so they tried the refused file again at every press and never got
// past it: they go on to the preset after it.
TEST_F(Presets, StepsGoPastAPresetThatIsRefused) {
  const fs::path bank = dir / "Lib" / "Bank A";
  PresetSynth s;
  s.open();
  s.setupLists();
  recordBoxes();
  for (const auto& [name, value] : {std::pair<const char*, int32_t>{"a", 101}, {"c", 103}}) {
    s.setTiny(value);
    ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bank / (std::string(name) + ".fxp")))));
  }
  std::vector<uint8_t> foreign = readAll(bank / "a.fxp");
  foreign[19] = 'X';  // another plug-in's preset
  writeAll(bank / "b other.fxp", foreign);
  writeAll(bank / "d other.fxp", foreign);
  ASSERT_TRUE(s.loadFxp(0, PathName_c(sys(bank / "a.fxp"))));
  ASSERT_EQ(s.presetList(0)->count(), 4);

  struct Step {
    bool up;
    const char* lands;  // the preset that plays after the step
    int32_t value;
    size_t refused;     // presets told as not loaded
  };
  const Step steps[] = {{true, "c.fxp", 103, 1}, {true, "c.fxp", 103, 1}, {false, "a.fxp", 101, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.up ? "next to " : "previous to ") + step.lands);
    boxes.clear();
    s.stepPreset(0, step.up);
    EXPECT_EQ(std::string(s.getPresetPath(0)), sys(bank / step.lands));
    EXPECT_EQ(s.tinyValue(), step.value);
    EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), step.lands[0] == 'a' ? 0 : 2);
    EXPECT_EQ(boxes.size(), step.refused);
    for (const std::string& box : boxes) EXPECT_EQ(box.substr(0, 19), "Tarnwel Load Error|") << box;
  }
}

TEST_F(Presets, AuditionRestoresSnapshotBankAndTexts) {
  const fs::path bankA = dir / "Lib" / "Bank A", bankB = dir / "Lib" / "Bank B";
  PresetSynth s;
  s.open();
  s.setupLists();
  s.setTiny(110);
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankB / "other.fxp"))));
  s.setTiny(220);
  ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankA / "mine.fxp"))));
  const std::string path = s.getPresetPath(0);
  s.beginAudition(0);
  ASSERT_TRUE(s.selectListEntry(0, 1));  // Bank B does not hold the current preset
  std::string display;
  s.synGloIns().getString(0, SynGloIns_c::PresetDisplay, display);
  EXPECT_EQ(display, sys(bankB / " .fxp"));
  EXPECT_TRUE(s.auditionProgramChanged());
  ASSERT_TRUE(s.loadPresetFromList(0, 0));
  EXPECT_EQ(s.tinyValue(), 110);
  s.endAudition(0);
  EXPECT_FALSE(s.isAuditioning());
  EXPECT_EQ(s.tinyValue(), 220);
  EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Bank), 0);
  EXPECT_EQ(s.presetList(0)->entryTitle(0), "mine");
  EXPECT_EQ(std::string(s.getPresetPath(0)), path);

  // Nothing chosen: the program stays as it is.
  s.beginAudition(0);
  s.setTiny(330);
  s.endAudition(0);
  EXPECT_EQ(s.tinyValue(), 330);
}

// The host's program number always points at the sound that plays in the list the host sees:
// after the browser shows another bank (a click, a MIDI bank select), the host's choice of a
// preset of that bank loads it; after an audition put back, the host hears the sound's own
// number and name again, not those of the preset auditioned last.
TEST_F(Presets, TheHostsProgramFollowsTheBankShownAndAnAuditionPutBack) {
  plat::setClockSource(&fakeClock);
  const fs::path bankA = dir / "Lib" / "Bank A", bankB = dir / "Lib" / "Bank B";
  PresetSynth s;
  s.open();
  s.setupLists();
  for (int i = 0; i < 6; ++i) {
    s.setTiny(200 + i);
    ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankB / ("b" + std::to_string(i) + ".fxp")))));
    s.setTiny(100 + i);
    ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(bankA / ("a" + std::to_string(i) + ".fxp")))));
  }
  fakeNow += 5000;
  s.markSetChunk(fakeNow - 5000);
  const auto hostName = [&s] {
    char name[kVstMaxProgNameLen + 1] = {};
    s.getProgramName(name);
    return std::string(name);
  };
  const auto choose = [&s](int program) {
    s.setProgram(program);
    s.idle();
  };
  choose(4);
  ASSERT_EQ(std::string(s.getPresetPath(0)), sys(bankA / "a4.fxp"));
  ASSERT_EQ(s.getProgram(), 4);

  // Bank B shown (a4 is not in it): the host's list is B's, and its fifth preset loads.
  for (const bool midi : {false, true}) {
    SCOPED_TRACE(midi ? "MIDI bank select" : "bank clicked");
    if (midi) {
      choose(2);  // back in bank A, on a2
      ASSERT_EQ(std::string(s.getPresetPath(0)), sys(bankA / "a2.fxp"));
      s.postIdleCommand(cmd::kMidiBank, 0, 1);
      s.idle();
    } else {
      ASSERT_TRUE(s.selectListEntry(0, 1));
    }
    EXPECT_EQ(hostName(), midi ? "a2" : "a4");
    const int chosen = midi ? 2 : 4;
    choose(chosen);
    EXPECT_EQ(std::string(s.getPresetPath(0)), sys(bankB / ("b" + std::to_string(chosen) + ".fxp")));
    EXPECT_EQ(s.tinyValue(), 200 + chosen);
    ASSERT_TRUE(s.selectListEntry(0, 0));
    choose(4);
    ASSERT_EQ(std::string(s.getPresetPath(0)), sys(bankA / "a4.fxp"));
  }

  // An audition of a2, put back: a4 plays, under its own number and name.
  s.beginAudition(0);
  ASSERT_TRUE(s.loadPresetFromList(0, 2));
  ASSERT_EQ(s.tinyValue(), 102);
  s.endAudition(0);
  ASSERT_EQ(s.tinyValue(), 104);
  ASSERT_EQ(std::string(s.getPresetPath(0)), sys(bankA / "a4.fxp"));
  EXPECT_EQ(s.getProgram(), 4);
  EXPECT_EQ(hostName(), "a4");
  choose(2);
  EXPECT_EQ(std::string(s.getPresetPath(0)), sys(bankA / "a2.fxp")) << "the host's choice of a2 was taken for the sound playing";
}

// A startup sound chosen in the setup that is gone (moved, renamed, on a drive not mounted):
// a new instance plays the library's first preset under its name, as without a startup sound,
// and the name bar says what was not found; before, it played the bare default program while
// the host named it after the list's first row.
TEST_F(Presets, AStartupSoundThatIsGoneGivesTheLibrarysFirstAndIsTold) {
  const fs::path lib = dir / "Lib";
  {
    PresetSynth maker;
    maker.open();
    maker.setupLists();
    maker.setTiny(101);
    ASSERT_TRUE(maker.saveFxp(0, PathName_c(sys(lib / "Bank A" / "a.fxp"))));
    maker.setTiny(201);
    ASSERT_TRUE(maker.saveFxp(0, PathName_c(sys(lib / "Bank B" / "gone.fxp"))));
    maker.sysGlo().setText(0, SysGlo_c::DefaultPresetPath, sys(lib / "Bank B" / "gone.fxp").c_str());
  }
  ASSERT_TRUE(fs::remove(lib / "Bank B" / "gone.fxp"));
  PresetSynth s;
  s.open();
  s.setupLists();
  s.setSampleRate(44100.0f);
  s.resume();
  EXPECT_EQ(std::string(s.getPresetPath(0)), sys(lib / "Bank A" / "a.fxp"));
  EXPECT_EQ(s.tinyValue(), 101);
  char name[kVstMaxProgNameLen + 1] = {};
  s.getProgramName(name);
  EXPECT_STREQ(name, "a");
  std::string notice;
  s.synGloIns().getString(0, SynGloIns_c::GlobalDisplay, notice);
  EXPECT_NE(notice.find("gone.fxp"), std::string::npos) << notice;
}

TEST_F(Presets, HubReactions) {
  PresetSynth s;
  s.open();
  s.setupLists();
  s.synGlo().getParaSet()->setValue(0, SynGlo_c::GloTune, 4662);
  s.onGlobalParameterChanged(0, &s.synGlo(), SynGlo_c::GloTune);
  EXPECT_NEAR(s.tuningFactor(), std::log(466.2 / 440.0) / (4 * std::log(2.0)), 1e-6);
  s.synGlo().getParaSet()->setValue(0, SynGlo_c::GloTune, 4400);
  s.onGlobalParameterChanged(0, &s.synGlo(), -1);
  EXPECT_EQ(s.tuningFactor(), 0.0f);

  // Outside host calls "Edit Ins" goes through the idle ring as command 79.
  { RingCommand drop; while (s.idleRing().pop(drop)) {} }
  s.synGlo().getParaSet()->setValue(0, SynGlo_c::EditIns, 0);
  s.onGlobalParameterChanged(0, &s.synGlo(), SynGlo_c::EditIns);
  RingCommand c;
  ASSERT_TRUE(s.idleRing().pop(c));
  EXPECT_EQ(c.code, 79);
  s.onGlobalParameterChanged(0, &s.synGloIns(), SynGloIns_c::Bank);
  ASSERT_TRUE(s.idleRing().pop(c));
  EXPECT_EQ(c.code, 75);
  s.onGlobalParameterChanged(0, &s.synGloIns(), SynGloIns_c::ProgramOnGui);
  ASSERT_TRUE(s.idleRing().pop(c));
  EXPECT_EQ(c.code, 74);
}

// A loaded bank or program brings "Glo Tune" and "MIDI CC Mode" with it, though no parameter
// change names them.
TEST_F(Presets, LoadsApplyTheGlobalTuneAndControllerMode) {
  const double tune466 = std::log(466.2 / 440.0) / (4 * std::log(2.0));
  PresetSynth s;
  s.open();
  s.setupLists();
  ParaSet_c* glo = s.synGlo().getParaSet();
  glo->setValue(0, SynGlo_c::GloTune, 4662);
  glo->setValue(0, SynGlo_c::MidiCcMode, 1);
  const std::vector<uint8_t> b = s.bank();
  glo->setValue(0, SynGlo_c::GloTune, 4400);
  glo->setValue(0, SynGlo_c::MidiCcMode, 0);
  s.onGlobalParameterChanged(0, &s.synGlo(), SynGlo_c::GloTune);
  s.onGlobalParameterChanged(0, &s.synGlo(), SynGlo_c::MidiCcMode);
  ASSERT_EQ(s.tuningFactor(), 0.0f);
  ASSERT_EQ(s.ccMode(), 0);

  ASSERT_EQ(s.setBank(b), static_cast<VstInt32>(b.size()));
  EXPECT_EQ(s.synGlo().getValue(0, SynGlo_c::GloTune), 4662);
  EXPECT_NEAR(s.tuningFactor(), tune466, 1e-6);
  EXPECT_NEAR(s.tuningFactor(), 0.02086, 1e-5);
  EXPECT_EQ(s.ccMode(), 1);

  // A program load runs the same reactions for what the global set holds now.
  glo->setValue(0, SynGlo_c::GloTune, 4153);
  glo->setValue(0, SynGlo_c::MidiCcMode, 0);
  void* p = nullptr;
  const VstInt32 n = s.getChunk(&p, true);
  ASSERT_GT(n, 0);
  const std::vector<uint8_t> program(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  ASSERT_EQ(s.setChunk(const_cast<uint8_t*>(program.data()), n, true), n);
  EXPECT_NEAR(s.tuningFactor(), -0.02084, 1e-5);
  EXPECT_EQ(s.ccMode(), 0);
}

// A project keeps the preset path of the machine that saved it; loaded here it selects the same
// bank folder and preset under this machine's library.
TEST_F(Presets, BankLoadFindsItsPresetUnderTheCurrentLibrary) {
  const fs::path lib = dir / "Lib";
  PresetSynth s;
  s.open();
  s.setupLists();
  s.sysGlo().getParaSet()->setString(0, SysGlo_c::DefaultLibraryPath, sys(lib));
  for (const char* n : {"a.fxp", "b.fxp"}) ASSERT_TRUE(s.saveFxp(0, PathName_c(sys(lib / "Bank B" / n))));
  const std::string stored[] = {utiltest::w("Q:\\Elsewhere\\Bank B\\b.fxp"), sys(lib / "Bank B" / "b.fxp")};
  for (const std::string& path : stored) {
    s.synGloIns().getParaSet()->setString(0, SynGloIns_c::PresetLoadPath, path);
    const std::vector<uint8_t> b = s.bank();
    s.synGloIns().getParaSet()->setValue(0, SynGloIns_c::Bank, 0);
    s.synGloIns().getParaSet()->setValue(0, SynGloIns_c::Program, 0);
    ASSERT_EQ(s.setBank(b), static_cast<VstInt32>(b.size())) << path;
    EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Bank), 1) << path;     // Bank B
    EXPECT_EQ(s.synGloIns().getValue(0, SynGloIns_c::Program), 1) << path;  // b.fxp
  }
}

// Random bytes never crash the reader and never load.
TEST_F(Presets, RandomFxpFilesAreRefusedSafely) {
  PresetSynth s;
  s.open();
  s.setupLists();
  std::mt19937 rng(1234);
  const fs::path f = dir / "Lib" / "Bank A" / "r.fxp";
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> b(rng() % 200);
    for (uint8_t& x : b) x = uint8_t(rng());
    if (b.size() >= 60 && (i % 2) == 0) {
      std::memcpy(b.data(), "CcnK", 4);
      std::memcpy(b.data() + 8, "FPCh", 4);
      std::memcpy(b.data() + 16, "TWV1", 4);
    }
    writeAll(f, b);
    s.loadFxp(0, PathName_c(sys(f)));
    EXPECT_EQ(s.fxpIdBeingLoaded(), 0);
  }
}

}  // namespace presets_test
