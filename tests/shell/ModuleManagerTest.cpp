// Module files and the shared clipboards on an object made in the test: save and load,
// refusal of another part's module and of damaged files, clipboards A and B, reset of one
// copy, the remembered module folder, and no dialog where none may open.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "QuietHost.h"
#include "StaleSizePart.h"
#include "framework/RegistryStore.h"
#include "shell/ModuleManager_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "voice/ECS3_c.h"
#include "voice/ModalGuard_c.h"

namespace module_manager_test {

using namespace fixture;

namespace {

// A part whose copy chunk has a chosen size: count plain parameters of one word each.
struct WidePart : public Part_c {
  // One copy of count one-word parameters makes a copy chunk of 12 + 4 * count bytes, so a test
  // can pick a chunk size to within one word.
  explicit WidePart(int count) { createParaSet(nullptr, 1, count); }
  int32_t getId() const override { return 0x57494445; }
};

// Counts what a module load does to the slot besides its values.
class CountingSynth : public FixtureSynth {
 public:
  using FixtureSynth::FixtureSynth;
  // Count, then forward to the base, so the slot still loses its voices as it would without the
  // counter. A load refused before it touches the slot leaves kills at 0.
  void killInstrumentVoices(int slot) override {
    ++kills;
    FixtureSynth::killInstrumentVoices(slot);
  }
  // Counted and forwarded the same way. One accepted load adds exactly one here, while kills may
  // go up by more.
  void instrumentProgramLoaded(int slot) override {
    ++loads;
    FixtureSynth::instrumentProgramLoaded(slot);
  }
  int kills = 0;
  int loads = 0;
};

// Fixture with an opened two-slot synth, its module manager and a file dialog that answers itself.
// A test puts a path in answer, runs an operation, then looks at requests for what the dialog was
// asked and at the files in dir for what was written.
class Modules : public utiltest::IsolatedSettings {
 protected:
  // The base is set up first and, in TearDown, taken down last, so the synth lives entirely inside
  // the settings and folder the base provides.
  void SetUp() override {
    IsolatedSettings::SetUp();
    synth = std::make_unique<CountingSynth>(&quietHost, 2);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    manager = synth->moduleManager();
    ASSERT_NE(manager, nullptr);
    // Stands in for the file dialog. The request is recorded before the answer is given, so a
    // cancelled dialog is counted too. An empty answer returns false, which is a cancel.
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& chosen) {
      requests.push_back(r);
      chosen = answer;
      return !answer.empty();
    });
  }
  // The synth must go before the base. manager is a plain pointer got from that synth and must not
  // be used after this reset.
  void TearDown() override {
    synth.reset();
    IsolatedSettings::TearDown();
  }
  int32_t cutoff(int copy) { return synth->tiny.getValue(copy, TinyPart::Cutoff); }
  std::string file(const std::string& name) { return utiltest::sys(dir / name); }
  // Reads the file as raw bytes. A file that can't be opened gives an empty vector, not an error,
  // so a comparison with expected bytes fails cleanly.
  std::vector<uint8_t> bytesOf(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Opening for output empties an existing file, so a test can reuse one name for several cases.
  // The temporary stream closes at the end of the statement, and the bytes are on file before the
  // next line loads them.
  void writeBytes(const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::unique_ptr<CountingSynth> synth;
  ModuleManager_c* manager = nullptr;
  std::vector<plat::FileDialogRequest> requests;
  // Path the next dialog returns; it stays set until a test changes it, and empty means cancel.
  std::string answer;
};

// Round trip through the dialog: 1234 is saved, overwritten with 99 and must come back from the
// file.
TEST_F(Modules, SaveWritesOneChunkAndLoadRestoresIt) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 1234);
  answer = file("tiny.mod");
  manager->perform(&synth->tiny, 0, ModuleManager_c::Save, "Tiny", nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Save Tiny Parameters");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].first, "Tiny Parameters");
  EXPECT_EQ(requests[0].filters[0].second, "*.mod");
  EXPECT_EQ(requests[0].kind, plat::DialogKind::Save);

  const std::vector<uint8_t> saved = bytesOf("tiny.mod");
  // The buffer is sized from copyChunkSize first, because writeCopyChunk is given that size as its
  // limit.
  std::vector<uint8_t> expected(static_cast<size_t>(synth->tiny.getParaSet()->copyChunkSize(0)));
  synth->tiny.getParaSet()->writeCopyChunk(expected.data(), static_cast<int32_t>(expected.size()), 0);
  EXPECT_EQ(saved, expected);  // exactly the copy's chunk, nothing before or after

  synth->tiny.setValue(0, TinyPart::Cutoff, 99);
  // The load has to tell the part that its values changed. The check below asks for more updates
  // than before, not for a fixed number.
  const int updatesBefore = synth->tiny.updates;
  manager->perform(&synth->tiny, 0, ModuleManager_c::Load, "Tiny", nullptr);
  EXPECT_EQ(requests.back().title, "Load Tiny Parameters");
  EXPECT_EQ(requests.back().kind, plat::DialogKind::Open);
  EXPECT_EQ(cutoff(0), 1234);
  EXPECT_GT(synth->tiny.updates, updatesBefore);
  // Into slot 1 too; slot 0 keeps its value.
  synth->tiny.setValue(0, TinyPart::Cutoff, 50);
  // loadFile takes the path directly and opens no dialog. The chunk was saved from copy 0 but
  // isn't tied to it, so it can go into copy 1.
  EXPECT_TRUE(manager->loadFile(&synth->tiny, PathName_c(file("tiny.mod")), 1));
  EXPECT_EQ(cutoff(1), 1234);
  EXPECT_EQ(cutoff(0), 50);
}

TEST_F(Modules, AnotherPartsModuleAndDamagedFilesAreRefused) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 777);
  answer = file("tiny.mod");
  manager->perform(&synth->tiny, 0, ModuleManager_c::Save, "Tiny", nullptr);
  ECS3_c* table = synth->controllerTable();
  // The whole table is compared before and after, since a refusal must not leave it partly
  // written.
  const std::vector<uint8_t> before = table->chunk();
  EXPECT_FALSE(manager->loadFile(table, PathName_c(file("tiny.mod")), 0));
  EXPECT_EQ(table->chunk(), before);

  const std::vector<uint8_t> good = bytesOf("tiny.mod");
  std::vector<uint8_t> sizeBeyondFile = good;
  // Bytes 4 to 7 hold the chunk size, low byte first. FF FF FF 7F is 2147483647, the largest
  // positive int32, so a reader that adds to it before comparing would overflow.
  sizeBeyondFile[4] = 0xFF, sizeBeyondFile[5] = 0xFF, sizeBeyondFile[6] = 0xFF, sizeBeyondFile[7] = 0x7F;
  // Half the bytes, while the size field still states the full length.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> sizeTooSmall = good;
  // A size of 4 is less than the 12-byte header itself.
  sizeTooSmall[4] = 4, sizeTooSmall[5] = 0, sizeTooSmall[6] = 0, sizeTooSmall[7] = 0;
  // Six bytes end in the middle of the size field, so the header can't even be read whole.
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 6);
  // The file holds 777; 55 differs from it, so a value that slipped in from a refused file would
  // show.
  synth->tiny.setValue(0, TinyPart::Cutoff, 55);
  int n = 0;
  for (const auto* b : {&sizeBeyondFile, &truncated, &sizeTooSmall, &headerOnly}) {
    const std::string name = "bad" + std::to_string(n++) + ".mod";
    writeBytes(name, *b);
    EXPECT_FALSE(manager->loadFile(&synth->tiny, PathName_c(file(name)), 0)) << name;
    EXPECT_EQ(cutoff(0), 55) << name;
  }
  // A missing file and an empty path are ordinary failures: both return false.
  EXPECT_FALSE(manager->loadFile(&synth->tiny, PathName_c(file("missing.mod")), 0));
  EXPECT_FALSE(manager->loadFile(&synth->tiny, emptyPath, 0));
}

// A header that fits the file but a field inside that does not: nothing of it is applied, and
// the slot goes on playing.
TEST_F(Modules, ADamagedBodyLoadsNothingAndLeavesTheInstrumentAlone) {
  // The file gets 777 and channel 3, and the slot gets 55 and 5 before each case, so either field
  // shows whether part of the file was applied. Both stand apart from the text whose length is
  // damaged.
  synth->tiny.setValue(0, TinyPart::Cutoff, 777);
  synth->tiny.setValue(0, TinyPart::Channel, 3);
  ASSERT_TRUE(manager->saveFile(&synth->tiny, PathName_c(file("tiny.mod")), 0));
  const std::vector<uint8_t> good = bytesOf("tiny.mod");
  // The patch below writes bytes 24 to 27, so the file has to be longer than 28 bytes for it to
  // land inside with text after it.
  ASSERT_GT(good.size(), 28u);
  // Word 6 is the length of "Mode", the first text field, after the header and three numbers.
  struct Case {
    const char* name;
    // Low byte first: F0 FF 00 00 is 65520, beyond the end of this file; four zeros is less than
    // one 4-byte word; FC FF FF FF is -4 as a signed number.
    uint8_t length[4];
  } cases[] = {
      {"past the end", {0xF0, 0xFF, 0, 0}}, {"below a word", {0, 0, 0, 0}}, {"negative", {0xFC, 0xFF, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // Word 6 starts at byte 6 * 4 = 24. The header's size field stays correct, so the header check
    // passes and the fault is met in the body.
    std::copy(c.length, c.length + 4, bad.begin() + 24);
    writeBytes("bad.mod", bad);
    synth->tiny.setValue(0, TinyPart::Cutoff, 55);
    synth->tiny.setValue(0, TinyPart::Channel, 5);
    synth->kills = synth->loads = 0;
    EXPECT_FALSE(manager->loadFile(&synth->tiny, PathName_c(file("bad.mod")), 0)) << c.name;
    EXPECT_EQ(cutoff(0), 55) << c.name;
    EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Channel), 5) << c.name;
    // No voice may be ended for a file that is then refused, so the body has to be checked through
    // before the slot is switched off.
    EXPECT_EQ(synth->kills, 0) << c.name;
    EXPECT_EQ(synth->loads, 0) << c.name;
  }
  // The undamaged file still loads, switching the slot off for it.
  EXPECT_TRUE(manager->loadFile(&synth->tiny, PathName_c(file("tiny.mod")), 0));
  EXPECT_EQ(cutoff(0), 777);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Channel), 3);
  EXPECT_GT(synth->kills, 0);
  EXPECT_EQ(synth->loads, 1);
}

TEST_F(Modules, ClipboardsAreSeparateAndOnlyPasteIntoTheSamePart) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 300);
  manager->perform(&synth->tiny, 0, ModuleManager_c::CopyA, "Tiny", nullptr);
  synth->tiny.setValue(0, TinyPart::Cutoff, 400);
  manager->perform(&synth->tiny, 0, ModuleManager_c::CopyB, "Tiny", nullptr);
  // clipboard is called on the class, not on a manager: the two buffers belong to the process,
  // which is why the second synth below can paste from them.
  const uint8_t* a = ModuleManager_c::clipboard(ModuleManager_c::ClipboardA);
  EXPECT_EQ(a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24, kTinyPartId);  // the part id first

  // Another instance of the process sees the same clipboards.
  FixtureSynth other(&quietHost, 2);
  other.open();
  other.moduleManager()->perform(&other.tiny, 1, ModuleManager_c::PasteA, "Tiny", nullptr);
  EXPECT_EQ(other.tiny.getValue(1, TinyPart::Cutoff), 300);
  other.moduleManager()->perform(&other.tiny, 1, ModuleManager_c::PasteB, "Tiny", nullptr);
  EXPECT_EQ(other.tiny.getValue(1, TinyPart::Cutoff), 400);

  ECS3_c* table = synth->controllerTable();
  const std::vector<uint8_t> before = table->chunk();
  // Clipboard A still holds the Tiny chunk here. The id at its front doesn't match the table's, so
  // the paste is refused.
  EXPECT_FALSE(manager->paste(table, 0, ModuleManager_c::ClipboardA));
  EXPECT_EQ(table->chunk(), before);
  // The table's own copy and paste work across instances the same way.
  EXPECT_TRUE(copyModuleToClipboard(table, 0, ModuleManager_c::ClipboardA));
  EXPECT_FALSE(manager->paste(&synth->tiny, 0, ModuleManager_c::ClipboardA));
  EXPECT_TRUE(other.moduleManager()->paste(other.controllerTable(), 0, ModuleManager_c::ClipboardA));
}

TEST_F(Modules, ChunksOf16KbOrMoreStayOffTheClipboard) {
  // (16384 - 12) / 4 is 4093 parameters. One fewer gives 12 + 4 * 4092 = 16380 bytes, the largest
  // chunk of whole words under the limit; 4093 gives 16384, which is already refused.
  WidePart fits((16384 - 12) / 4 - 1);  // 16380 bytes
  WidePart tooWide((16384 - 12) / 4);   // 16384 bytes
  ASSERT_EQ(fits.getParaSet()->copyChunkSize(0), 16380);
  ASSERT_EQ(tooWide.getParaSet()->copyChunkSize(0), 16384);
  synth->tiny.setValue(0, TinyPart::Cutoff, 321);
  // Puts a known value in B first, so that the paste after the refusal can show B was not touched.
  ASSERT_TRUE(copyModuleToClipboard(&synth->tiny, 0, ModuleManager_c::ClipboardB));
  EXPECT_FALSE(copyModuleToClipboard(&tooWide, 0, ModuleManager_c::ClipboardB));
  synth->tiny.setValue(0, TinyPart::Cutoff, 20);
  EXPECT_TRUE(manager->paste(&synth->tiny, 0, ModuleManager_c::ClipboardB));  // unchanged by the refusal
  EXPECT_EQ(cutoff(0), 321);
  EXPECT_TRUE(copyModuleToClipboard(&fits, 0, ModuleManager_c::ClipboardB));
}

// A chunk that outgrew the size measured for it (a text grown on another thread meanwhile)
// reaches neither a file nor a clipboard, and leaves the clipboard as it was.
TEST_F(Modules, AChunkThatOutgrowsItsSizeIsNotSavedOrCopied) {
  StaleSizePart stale;
  stale.declareParameters(nullptr, 1);
  // With shortBy at 4 both the copy and the save must fail. Setting it to 0 further down lets the
  // same part through, which shows that the refusal came from the size alone.
  stale.set().shortBy = 4;
  synth->tiny.setValue(0, TinyPart::Cutoff, 321);
  ASSERT_TRUE(copyModuleToClipboard(&synth->tiny, 0, ModuleManager_c::ClipboardA));
  EXPECT_FALSE(copyModuleToClipboard(&stale, 0, ModuleManager_c::ClipboardA));
  synth->tiny.setValue(0, TinyPart::Cutoff, 20);
  EXPECT_TRUE(manager->paste(&synth->tiny, 0, ModuleManager_c::ClipboardA));
  EXPECT_EQ(cutoff(0), 321);
  EXPECT_FALSE(manager->saveFile(&stale, PathName_c(file("stale.mod")), 0));
  // The failed save must not leave an empty or partial file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "stale.mod"));

  stale.set().shortBy = 0;
  EXPECT_TRUE(copyModuleToClipboard(&stale, 0, ModuleManager_c::ClipboardA));
  EXPECT_TRUE(manager->saveFile(&stale, PathName_c(file("stale.mod")), 0));
  EXPECT_EQ(bytesOf("stale.mod").size(), static_cast<size_t>(stale.getParaSet()->copyChunkSize(0)));
}

TEST_F(Modules, ResetSetsOneCopyToItsDefaults) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 5000);
  synth->tiny.setValue(1, TinyPart::Cutoff, 6000);
  manager->perform(&synth->tiny, 1, ModuleManager_c::Reset, "Tiny", nullptr);
  // Compared with the default in the parameter's description, so the test holds if that default is
  // changed.
  EXPECT_EQ(cutoff(1), synth->tiny.getParaSet()->getDesc(TinyPart::Cutoff)->defaultValue);
  EXPECT_EQ(cutoff(0), 5000);
}

TEST_F(Modules, FirstUseRemembersTheDefaultFolderWithoutOverwritingALaterChoice) {
  // Even a cancelled dialog leaves the default folder in the settings: it is stored on first use,
  // not when a file is chosen.
  answer.clear();  // cancelled
  manager->perform(&synth->tiny, 0, ModuleManager_c::Load, "Tiny", nullptr);
  std::string folder;
  ASSERT_TRUE(readRegistryString("Veltrane_MOD_Tiny", folder));
  const std::string expected = synth->getPluginFolder().text() + utiltest::w("\\Veltrane Banks\\Modules\\Tiny");
  EXPECT_EQ(folder, expected);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].startFolder, expected);

  // Turning the suffix off changes the default folder from "Veltrane Banks" to "Veltrane". The
  // folder stored on the next line must win over either default.
  manager->setBanksSuffix(false);
  ASSERT_TRUE(writeRegistryString("Veltrane_MOD_Tiny", utiltest::sys(dir)));
  manager->perform(&synth->tiny, 0, ModuleManager_c::Load, "Tiny", nullptr);
  ASSERT_TRUE(readRegistryString("Veltrane_MOD_Tiny", folder));
  EXPECT_EQ(folder, utiltest::sys(dir));
  // Registering a name that has no stored folder writes the default at once, with no dialog, and
  // here without the suffix.
  manager->registerModuleFolder("Other");
  ASSERT_TRUE(readRegistryString("Veltrane_MOD_Other", folder));
  EXPECT_EQ(folder, synth->getPluginFolder().text() + utiltest::w("\\Veltrane\\Modules\\Other"));
}

TEST_F(Modules, NoDialogWhereAModalWindowMayNotOpen) {
  // A usable path, so a dialog that did open would be recorded in requests and would leave x.mod
  // behind.
  answer = file("x.mod");
  {
    // The guard holds until the end of the block; perform has to return without asking for a file.
    ModalGuard_c::QuietScope quiet;
    manager->perform(&synth->tiny, 0, ModuleManager_c::Save, "Tiny", nullptr);
  }
  {
    ModalGuard_c::LoadingScope loading;
    manager->perform(&synth->tiny, 0, ModuleManager_c::Load, "Tiny", nullptr);
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mod"));
}

TEST_F(Modules, TableModeLoadAndSaveGoThroughTheModuleFiles) {
  ECS3_c* table = synth->controllerTable();
  ControllerAssignment a;
  a.mode = 1;
  a.controller = 12;
  a.mapEntry = 5;
  a.slot = 0;
  table->writeEntry(0, a);
  answer = file("ecs.mod");
  // The Mode parameter works as a command. The save runs inside setValue, so its request can be
  // checked on the next line, and Mode then reads ModeOff again, ready for the next command.
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeSave);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Save ECS Parameters");
  EXPECT_EQ(table->getValue(0, ECS3_c::Mode), ECS3_c::ModeOff);
  // Emptied so that the entry read back after the load has to come from the file.
  table->clearAll();
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeLoad);
  table->readEntry(0, a);
  EXPECT_EQ(a.controller, 12);
  EXPECT_EQ(a.mapEntry, 5);
  EXPECT_EQ(table->getValue(0, ECS3_c::Mode), ECS3_c::ModeOff);
}

}  // namespace

namespace {

// The boxes a test's operations showed, as "title: text".
class ShownMessages {
 public:
  // The responder keeps a pointer to this object, so the object must stay in scope for as long as
  // an operation may show a box.
  ShownMessages() {
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      shown.push_back(r.title + ": " + r.text);
      return plat::kAnswerYes;  // also agrees to overwrite an existing file
    });
  }
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(Modules, AFailedSaveKeepsTheOldFileAndSaysSo) {
  ShownMessages messages;
  utiltest::writeFile(dir / "stale.mod", "old module");
  StaleSizePart stale;
  stale.declareParameters(nullptr, 1);
  stale.set().shortBy = 4;
  answer = file("stale.mod");
  // The size mismatch makes the write fail after the user has already agreed to replace the file,
  // which is when the old contents are most at risk.
  manager->perform(&stale, 0, ModuleManager_c::Save, "Stale", nullptr);
  EXPECT_EQ(bytesOf("stale.mod"), std::vector<uint8_t>({'o', 'l', 'd', ' ', 'm', 'o', 'd', 'u', 'l', 'e'}));
  // Stops the test here if nothing was shown, because back() on an empty vector is undefined. The
  // last box is the one checked, since the question about overwriting may be recorded before it.
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back(), "Module Save Error: The Stale module was not saved: the file could not be written.\n" +
                                       file("stale.mod") + "\nAn earlier file of that name is unchanged.");
  // A save that can be made replaces the file whole, with no temporary file left beside it.
  stale.set().shortBy = 0;
  manager->perform(&stale, 0, ModuleManager_c::Save, "Stale", nullptr);
  EXPECT_EQ(bytesOf("stale.mod").size(), static_cast<size_t>(stale.getParaSet()->copyChunkSize(0)));
  int beside = 0;
  // Adds 1 for a name that begins with "stale.mod" but isn't exactly that, such as "stale.mod.x".
  // rfind with position 0 can match at the start of the name and nowhere else.
  for (const auto& e : std::filesystem::directory_iterator(dir)) beside += e.path().filename().string() != "stale.mod" &&
                                                                        e.path().filename().string().rfind("stale.mod", 0) == 0;
  EXPECT_EQ(beside, 0);
}

TEST_F(Modules, APasteOfAnotherPartsClipboardSaysSo) {
  ShownMessages messages;
  ASSERT_TRUE(copyModuleToClipboard(synth->controllerTable(), 0, ModuleManager_c::ClipboardA));
  synth->tiny.setValue(0, TinyPart::Cutoff, 4321);
  // Taken after setValue, so a later difference could come from the paste alone.
  const int updates = synth->tiny.updates;
  manager->perform(&synth->tiny, 0, ModuleManager_c::PasteA, "Tiny", nullptr);
  EXPECT_EQ(cutoff(0), 4321);
  EXPECT_EQ(synth->tiny.updates, updates);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "Paste: The clipboard holds no Tiny parameters.");
  // The refused paste leaves the clipboard's contents in place, still marked with the table's id.
  EXPECT_EQ(ModuleManager_c::clipboardPartId(ModuleManager_c::ClipboardA), synth->controllerTable()->getId());
}

TEST_F(Modules, ALoadThatFailsSaysSo) {
  ShownMessages messages;
  // Plain text of 12 characters, as long as a chunk header, so the refusal can't rest on the file
  // being shorter than a header.
  utiltest::writeFile(dir / "broken.mod", "not a module");
  answer = file("broken.mod");
  manager->perform(&synth->tiny, 0, ModuleManager_c::Load, "Tiny", nullptr);
  ASSERT_EQ(messages.shown.size(), 1u);
  // The message gives the full path and the part name passed to perform, so the user can tell
  // which file failed and what it was loaded as.
  EXPECT_EQ(messages.shown[0], "Module Load Error: Could not load " + file("broken.mod") + "\nas Tiny parameters.");
}

}  // namespace module_manager_test
