// Saving from the product's editor: the Save Sound dialog starts in a folder that exists and
// proposes the sound's name, follows "When saving go to MySounds" and remembers where the last
// save went; without a dialog tool SAVE says so; LIBRARY FOLDER chooses the library the
// browser lists; a sound saved is the program the browser and the host stand on, carries its
// own name and keeps its rating, and a save the rating filter hides is told; and every save
// route that fails says what was not saved and why, while the name bar keeps the sound it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include "../platform/TestFolder.h"
#include "OffscreenEditor.h"
#include "editor/CFileTable_c.h"
#include "editor/CMenuBase.h"
#include "framework/FileList_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/FrameDriver.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "shell/ModuleManager_c.h"
#include "shell/SysGlo_c.h"
#include "voice/StepSeq2_c.h"

namespace saving_test {

namespace {

namespace fs = std::filesystem;

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

int parentToken = 0;
constexpr int kSaveButton = tags::kPresetSavePath, kLibraryField = 1641, kSetupButton = tags::kSetupPageFlag, kSaveToMySounds = 1497;
constexpr int kFilterLow = 1353, kFilterHigh = 1354;  // the setup's "Browser Filter Low" and "High"

std::string sys(const fs::path& p) { return plat::files::fromNative(p.string()); }
// A folder's entries by name (UTF-8, as typed), sorted: what is stored there.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::u8string n = e.path().filename().u8string();
    names.emplace_back(n.begin(), n.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The first n bytes of a file named as the product names it (UTF-8); fewer when it is shorter.
std::string headOf(const std::string& path, size_t n) {
  std::string bytes(n, '\0');
  std::FILE* f = plat::files::openFile(path, "rb");
  if (f == nullptr) return std::string();
  bytes.resize(std::fread(bytes.data(), 1, n, f));
  std::fclose(f);
  return bytes;
}

// A preset file's rating: the big-endian word at offset 24, as the browser reads it.
int32_t ratingInFile(const std::string& path) {
  const std::string head = headOf(path, 28);
  if (head.size() < 28) return -99;
  const auto b = [&](int i) { return uint32_t(uint8_t(head[static_cast<size_t>(i)])); };
  return FileList_c::ratingFromStored(static_cast<int32_t>(b(24) << 24 | b(25) << 16 | b(26) << 8 | b(27)));
}

class Saving : public ::testing::Test {
 protected:
  // The tools' menus ("Wave Processing" on the shown wave, the filter shape's) and their save
  // item, as the editor numbers them.
  static constexpr int kWaveProcessing = 1456, kFilterProcessing = 1459, kSaveTool = 7;
  // The host entry of the arpeggiator's "File IO" menu, found through the product's own map.
  int arpFileEntry(const StepSeq2_c* arp) const {
    for (int e = 0; e < 4096; ++e) {
      Part_c* part = nullptr;
      int parameter = -1, copy = -1;
      if (synth->mapEntry(e) != nullptr) synth->mapEntryTarget(e, part, parameter, copy);
      if (part == arp && parameter == StepSeq2_c::kFileIO && copy == 0) return e;
    }
    return -1;
  }
  void SetUp() override {
    fs::create_directories(root.native() / "settings" / "user");
    fs::create_directories(root.native() / "settings" / "machine");
    plat::settings::setRootsForTesting((root.native() / "settings" / "user").string(),
                                       (root.native() / "settings" / "machine").string());
    library = root.native() / "Library";
    fs::create_directories(library / "Bank A");
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& chosen) {
      asked.push_back(r);
      chosen = answer;
      return !answer.empty();
    });
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + ": " + r.text);
      return plat::kAnswerOk;
    });
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    synth->resume();
    dispatch.emplace(*synth);
    synth->sysGlo().setString(0, SysGlo_c::DefaultLibraryPath, sys(library));
    synth->soundIdDb().setFolders(PathName_c(sys(root.native() / "db")), PathName_c());
    auto made = std::make_unique<OffscreenEditor>(synth.get());
    editor = made.get();
    synth->installEditor(std::move(made));
    ASSERT_TRUE(editor->open(&parentToken));
    driver.emplace(*editor->getFrame());
  }
  void TearDown() override {
    plat::files::setWriteFaultForTesting(plat::files::WriteFault::None);
    plat::setFileDialogResponder(nullptr);
    plat::setMessageBoxResponder(nullptr);
    driver.reset();
    if (editor) editor->close();
    dispatch.reset();
    synth.reset();
    plat::settings::setRootsForTesting("", "");
  }
  void settle() {
    driver->advance(500, 100);
    for (int i = 0; i < 3; ++i) editor->idle();
  }
  void clickOn(int entry) {
    const SynthEditor_c::ControlTableEntry& e = editor->controlEntry(entry);
    CControl* c = e.secondControl != nullptr ? static_cast<CControl*>(e.secondControl) : e.mainControl;
    ASSERT_NE(c, nullptr) << entry;
    const CRect r = c->getFrameRect();
    driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    settle();
  }
  void setValue(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi > lo ? static_cast<float>(value - lo) / static_cast<float>(hi - lo) : 0.0f);
    editor->idle();
  }
  std::string loaded() { return synth->getPresetPath(0); }
  // What the name bar shows over the sound's name.
  std::string notice() {
    std::string text;
    synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, text);
    return text;
  }
  std::string programName() {
    char name[kVstMaxProgNameLen + 1] = {};
    synth->getProgramName(name);
    return name;
  }
  // SAVE clicked and the dialog answered with this file (an existing one replaced).
  void saveAs(const std::string& path) {
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + ": " + r.text);
      return r.kind == plat::BoxKind::YesNo ? plat::kAnswerYes : plat::kAnswerOk;
    });
    answer = path;
    clickOn(kSaveButton);
  }
  // A first sound, saved and loaded: what the name bar shows.
  void haveSound() {
    ASSERT_TRUE(synth->saveFxp(0, PathName_c(sys(library / "Bank A" / "Warm.fxp"))));
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Warm.fxp"))));
  }

  testing_support::TestFolder root;
  fs::path library;
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  OffscreenEditor* editor = nullptr;
  std::optional<FrameDriver> driver;
  std::vector<plat::FileDialogRequest> asked;
  std::vector<std::string> boxes;
  std::string answer;
};

}  // namespace

// The dialog starts in "my sounds" (made when missing) with the sound's name; with "When
// saving go to MySounds" off it starts where the last save went.
TEST_F(Saving, SaveDialogStartsInAFolderThatExistsWithTheSoundsName) {
  haveSound();
  answer = sys(library / "Bank A" / "Copy.fxp");
  clickOn(kSaveButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, plat::DialogKind::Save);
  EXPECT_EQ(asked[0].startFolder, sys(library / "my sounds"));
  EXPECT_TRUE(fs::is_directory(library / "my sounds"));
  EXPECT_EQ(asked[0].initialFile, "Warm.fxp");
  EXPECT_TRUE(fs::exists(library / "Bank A" / "Copy.fxp"));
  EXPECT_EQ(loaded(), sys(library / "Bank A" / "Copy.fxp"));

  // The setting on: "my sounds" again; off: where the last save went.
  clickOn(kSaveButton);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].startFolder, sys(library / "my sounds"));
  EXPECT_EQ(asked[1].initialFile, "Copy.fxp");
  setValue(kSaveToMySounds, 0);
  clickOn(kSaveButton);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].startFolder, sys(library / "Bank A"));
}

// LIBRARY FOLDER on the setup page opens a folder chooser; the folder chosen is kept in the
// system settings and the browser lists its banks: only the folders that hold presets.
TEST_F(Saving, LibraryFolderFieldChoosesTheLibraryTheBrowserLists) {
  const fs::path other = root.native() / "Other Library";
  for (const char* f : {"Keys", "Empty", "Modules"}) fs::create_directories(other / f);
  // (Copied, not saved there: a save rescans the lists, which the choice alone must do.)
  haveSound();
  fs::copy_file(library / "Bank A" / "Warm.fxp", other / "Keys" / "Piano.fxp");
  std::ofstream(other / "Modules" / "Filter.mod") << "x";
  setValue(kSetupButton, 1);
  answer = sys(other);
  clickOn(kLibraryField);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, plat::DialogKind::ChooseFolder);
  EXPECT_EQ(asked[0].startFolder, sys(library));
  EXPECT_EQ(synth->libraryFolder(), sys(other));
  // Kept in the settings: another instance opened now uses it.
  {
    auto second = std::make_unique<Veltrane_c>(&quietHost);
    second->open();
    ASSERT_TRUE(second->isOpened());
    EXPECT_EQ(second->libraryFolder(), sys(other));
  }
  FileList_c* banks = synth->bankList(0);
  ASSERT_EQ(banks->count(), 1);
  EXPECT_EQ(banks->entries[0].text(), "Keys");
  EXPECT_EQ(synth->presetList(0)->count(), 1);
}

// A library folder whose path is longer than a field keeps (319 bytes), in a script of three
// bytes a character: the LIBRARY FOLDER field and the name bar over a bank without the sound
// show the path up to the last whole character. Cut inside one, the text was no UTF-8 and
// Windows showed nothing at all.
TEST_F(Saving, APathLongerThanAFieldKeepsIsShownToItsLastWholeCharacter) {
  haveSound();
  std::string kana;
  for (int i = 0; i < 60; ++i) kana += "\u3042";  // 180 bytes, 60 characters of UTF-16
  // The kana start after 168 bytes, so that the 319th byte is the first of the 51st kana's three.
  const std::string start = sys(root.native()) + plat::files::kSeparator + "Long library ";
  ASSERT_LT(start.size(), 167u);
  const fs::path other = root.native() / ("Long library " + std::string(167 - start.size(), 'p'));
  const fs::path deep = other / fs::path(std::u8string(kana.begin(), kana.end()));
  const std::string longLibrary = sys(other) + plat::files::kSeparator + kana;
  ASSERT_EQ(longLibrary.find(kana), 168u);
  fs::create_directories(deep / "Bank");
  fs::copy_file(library / "Bank A" / "Warm.fxp", deep / "Bank" / "Piano.fxp");
  const std::string shown = longLibrary.substr(0, 318);

  setValue(kSetupButton, 1);
  answer = longLibrary;
  clickOn(kLibraryField);
  ASSERT_EQ(synth->libraryFolder(), longLibrary);
  std::string text;
  synth->getMappedDisplay(kLibraryField, text);
  EXPECT_EQ(text, shown);
  // The browser lists the library's bank; the sound played is none of its presets.
  ASSERT_TRUE(synth->selectListEntry(0, 0));
  ASSERT_EQ(synth->presetList(0)->folder.text(), longLibrary + plat::files::kSeparator + "Bank");
  synth->getMappedDisplay(tags::kPresetDisplay, text);
  EXPECT_EQ(text, shown);
}

// A save path longer than the product keeps (a deep folder and a long name, each a name the
// file system takes) is refused whole and told as too long: nothing is written, under that
// name or a cut one, and the name bar keeps the sound it had.
TEST_F(Saving, AnOverLongSavePathIsRefusedNotCut) {
  haveSound();
  const std::string bank = sys(library / "Bank A");
  // The folder ends below the length a path may have on Windows; the name takes the whole
  // path past the length kept, so that a cut would fall inside the name.
  const size_t folderLength = std::min<size_t>(200, 240 - std::min<size_t>(bank.size(), 200));
  const fs::path deep = library / "Bank A" / std::string(folderLength, 'd');
  ASSERT_TRUE(fs::create_directories(deep));
  answer = sys(deep / (std::string(120, 'x') + ".fxp"));
  ASSERT_GT(answer.size(), static_cast<size_t>(Parameter_c::kMaxText));
  clickOn(kSaveButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Save Sound: The sound was not saved: the name is too long.\n" + answer + "\nAn earlier file of that name is unchanged.");
  EXPECT_TRUE(fs::is_empty(deep));
  EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
}

// "Save as" a new name makes the file saved the program the browser and the host stand on:
// its row is highlighted, the host is told its name and the next-preset button steps on from it.
TEST_F(Saving, SaveAsMakesTheNewFileTheProgramOfTheBrowserAndTheHost) {
  ASSERT_TRUE(synth->saveFxp(0, PathName_c(sys(library / "Bank A" / "Alpha.fxp"))));
  programName();  // a host's first look: the startup sound
  haveSound();
  ASSERT_EQ(programName(), "Warm");
  saveAs(sys(library / "Bank A" / "Copy.fxp"));
  ASSERT_EQ(loaded(), sys(library / "Bank A" / "Copy.fxp"));
  const FileList_c& presets = *synth->presetList(0);
  ASSERT_EQ(presets.entryTitle(1), "Copy");
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), 1);
  const SynthEditor_c::ControlTableEntry& t = editor->controlEntry(tags::kPresetTable);
  const auto* table = dynamic_cast<CFileTable_c*>(t.secondControl != nullptr ? static_cast<CControl*>(t.secondControl) : t.mainControl);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->selectedEntry(), 1);
  EXPECT_EQ(programName(), "Copy");
  clickOn(tags::kNextPresetButton);
  EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
}

// The first sound saved into a library that held none is the user's, not a startup sound: a
// host's later resume (a bypass, a rate change) or look at the name keeps the changes made since.
TEST_F(Saving, TheFirstSoundSavedIntoAnEmptyLibraryIsNotLoadedOverLaterChanges) {
  saveAs(sys(library / "Bank A" / "First.fxp"));
  ASSERT_EQ(loaded(), sys(library / "Bank A" / "First.fxp"));
  const float before = synth->getParameter(1);
  synth->setParameter(1, before < 0.5f ? 0.7f : 0.3f);
  const float changed = synth->getParameter(1);
  ASSERT_NE(changed, before);
  synth->suspend();
  synth->resume();
  programName();
  EXPECT_EQ(synth->getParameter(1), changed) << "the saved file was loaded over the sound";
}

// A sound saved over its own file keeps the rating the file holds, whether the browser shows
// its bank, another bank, or a rating filter that leaves the sound out.
TEST_F(Saving, ASoundSavedOverItsOwnFileKeepsItsRating) {
  fs::create_directories(library / "Bank B");
  ASSERT_TRUE(synth->saveFxp(0, PathName_c(sys(library / "Bank B" / "Pad.fxp"))));
  const std::string lead = sys(library / "Bank A" / "Lead.fxp");
  ASSERT_TRUE(synth->saveFxp(0, PathName_c(lead)));
  struct Case {
    const char* shown;
    std::function<void()> browse;
    const char* folder;  // the bank the browser lists
    bool listed;
  };
  const Case cases[] = {
      {"its own bank", [] {}, "Bank A", true},
      {"another bank", [&] { setValue(tags::kBankTable, 1); }, "Bank B", false},
      {"a filter that leaves it out", [&] { setValue(kFilterHigh, 2); }, "Bank A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    setValue(kFilterHigh, 4);
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(lead)));
    FileList_c& presets = *synth->presetList(0);
    ASSERT_TRUE(presets.setRating(presets.indexOf(PathName_c(lead)), 3));  // as its stars rate it
    c.browse();
    ASSERT_EQ(presets.folder.text(), sys(library / c.folder));
    ASSERT_EQ(presets.indexOf(PathName_c(lead)) >= 0, c.listed);
    saveAs(lead);
    EXPECT_EQ(loaded(), lead);
    EXPECT_EQ(ratingInFile(lead), 3);
  }
}

// A name is kept as typed, beyond ASCII and with spaces where the user put them: the file has
// that name, the browser lists the sound by it and the host is told it. The program name
// inside the file (27 bytes and a zero from offset 28) and the host's (23 bytes and a zero)
// are cut where a character ends.
TEST_F(Saving, ASavedFileCarriesTheNameItIsSavedUnder) {
  haveSound();
  fs::create_directories(root.native() / "db");  // the sound-id records' folder
  std::string longName;
  for (int i = 0; i < 60; ++i) longName += "\u00FC";  // 120 bytes: within every name limit
  struct Case {
    std::string name, header, host;
  };
  const Case cases[] = {
      {"Cold Brass", "Cold Brass", "Cold Brass"},
      // The dash takes bytes 25 to 27: the 27th byte would cut it.
      {"Warm pad with a long tail\u2014night", "Warm pad with a long tail", "Warm pad with a long ta"},
      {"Fl\u00F6te \u2013 \u00DCbung", "Fl\u00F6te \u2013 \u00DCbung", "Fl\u00F6te \u2013 \u00DCbung"},
      // Three bytes a character: the host's 23rd byte and the file's 27th fall inside one.
      {"A\u65E5\u672C\u8A9E\u306E\u97F3\u8272\u30E9\u30A4\u30D6\u30E9\u30EA",
       "A\u65E5\u672C\u8A9E\u306E\u97F3\u8272\u30E9\u30A4", "A\u65E5\u672C\u8A9E\u306E\u97F3\u8272\u30E9"},
      {"Piano \U0001F3B9", "Piano \U0001F3B9", "Piano \U0001F3B9"},
      {"  two  spaces ", "  two  spaces ", "  two  spaces "},
      {"\u00DCbung.", "\u00DCbung.", "\u00DCbung."},
      {longName, longName.substr(0, 26), longName.substr(0, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string file = sys(library / "Bank A") + plat::files::kSeparator + c.name + ".fxp";
    saveAs(file);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(loaded(), file);
    EXPECT_EQ(namesIn(library / "Bank A"), sorted({c.name + ".fxp", "Warm.fxp"}));
    const FileList_c& presets = *synth->presetList(0);
    const int row = synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui);
    EXPECT_EQ(presets.entryTitle(row), c.name);
    EXPECT_EQ(programName(), c.host);
    EXPECT_EQ(headOf(file, 56).substr(28), c.header + std::string(28 - c.header.size(), '\0'));
    ASSERT_TRUE(fs::remove(fs::path(std::u8string(file.begin(), file.end()))));
  }
}

// Names Windows cannot keep: characters its names may not hold and the names it keeps for
// devices. Elsewhere they are names like any other, saved as typed. On Windows the save is
// refused and told before anything is asked (no question about an "existing" device), with
// nothing written under the name or under one with the characters left out or replaced; the
// name bar keeps the sound it had. Save Sound and a tool's save alike.
TEST_F(Saving, ANameWindowsCannotKeepIsToldThereAndKeptElsewhere) {
  haveSound();
  fs::create_directories(root.native() / "db");  // the sound-id records' folder
  const std::string characters = "Windows does not allow any of < > : \" | ? * in a file name";
  struct Case {
    std::string name;  // in Bank A
    std::string why;   // on Windows
  };
  const Case cases[] = {
      {"a:b.fxp", characters},
      {"what?.fxp", characters},
      {"star*.fxp", characters},
      {"<in>.fxp", characters},
      {"pipe|.fxp", characters},
      {"say \"hi\".fxp", characters},
      {"Gro\u00DFe:Fl\u00F6te.fxp", characters},
      {"CON.fxp", "Windows keeps the name \"CON\" for a device"},
      {"aux.fxp", "Windows keeps the name \"aux\" for a device"},
      {"Nul.txt.fxp", "Windows keeps the name \"Nul\" for a device"},
      {"com1.fxp", "Windows keeps the name \"com1\" for a device"},
      {"LPT9.fxp", "Windows keeps the name \"LPT9\" for a device"},
      {"CONIN$.fxp", "Windows keeps the name \"CONIN$\" for a device"},
      {"conout$.txt.fxp", "Windows keeps the name \"conout$\" for a device"},
      {"Waveform:2.vyg", characters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    synth->synGloIns().setString(0, SynGloIns_c::GlobalDisplay, "");
    const std::string file = sys(library / "Bank A") + plat::files::kSeparator + c.name;
    const bool sound = file.ends_with(".fxp");
    const std::string title = sound ? "Save Sound" : "Save Waveform (A+B)";
    if (sound) {
      saveAs(file);
    } else {
      answer = file;
      synth->waveformCommand(0, 0, 7);
    }
#ifdef _WIN32
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], title + ": Nothing was saved: " + c.why + ".\n" + file + "\nChoose another name.");
    EXPECT_EQ(notice(), title + ": not saved - Windows does not allow that name");
    EXPECT_EQ(namesIn(library / "Bank A"), std::vector<std::string>{"Warm.fxp"});
    EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
#else
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(namesIn(library / "Bank A"), sorted({c.name, "Warm.fxp"}));
    if (sound) {
      EXPECT_EQ(loaded(), file);
      EXPECT_EQ(programName(), c.name.substr(0, c.name.size() - 4));
    }
    ASSERT_TRUE(fs::remove(library / "Bank A" / c.name));
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Warm.fxp"))));
#endif
  }
}

// A sound saved while the browser's rating filter leaves it out is told so in the name bar; the
// filter stays as the user set it.
TEST_F(Saving, ASaveTheRatingFilterHidesIsTold) {
  haveSound();
  const std::string hidden = "Save Sound: saved - the browser's rating filter hides it";
  const std::string warm = sys(library / "Bank A" / "Warm.fxp");
  {
    FileList_c& presets = *synth->presetList(0);
    ASSERT_TRUE(presets.setRating(presets.indexOf(PathName_c(warm)), 3));
  }
  struct Case {
    int low;
    std::string file;
    bool listed;
  };
  const Case cases[] = {
      {-1, sys(library / "Bank A" / "Alpha.fxp"), true},  // unrated, every rating listed
      {2, sys(library / "Bank A" / "Gamma.fxp"), false},  // unrated, 2 to 4 listed
      {2, warm, true},                                    // its rating 3 kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(warm)));
    setValue(kFilterLow, c.low);
    synth->synGloIns().setString(0, SynGloIns_c::GlobalDisplay, "");
    saveAs(c.file);
    ASSERT_EQ(loaded(), c.file);
    const FileList_c& presets = *synth->presetList(0);
    EXPECT_EQ(presets.indexOf(PathName_c(c.file)) >= 0, c.listed);
    EXPECT_EQ(notice(), c.listed ? "" : hidden);
    EXPECT_EQ(synth->sysGlo().getValue(0, SysGlo_c::BrowserFilterLow), c.low);
  }
}

#ifndef _WIN32
// Without zenity or kdialog SAVE says so in the name bar, and nothing is saved.
TEST_F(Saving, WithoutADialogToolSaveSaysSo) {
  plat::setFileDialogResponder(nullptr);
  haveSound();
  const char* oldPath = std::getenv("PATH");
  const std::string kept = oldPath ? oldPath : "";
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string keptDisplay = oldDisplay ? oldDisplay : "";
  const fs::path empty = root.native() / "no-tools";
  fs::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  setenv("DISPLAY", ":99", 1);
  clickOn(kSaveButton);
  std::string notice;
  synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, notice);
  setenv("PATH", kept.c_str(), 1);
  if (oldDisplay) setenv("DISPLAY", keptDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
  EXPECT_EQ(notice, "Save Sound: not saved - no file dialog (install zenity or kdialog)");
  EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
}

// Each route: what was not saved and why, in a box; the earlier file is untouched and the
// name bar keeps the sound it had. A full disk is injected in the file layer; a name too long
// and a folder without write permission are real.
TEST_F(Saving, EveryFailedSaveSaysWhatWasNotSavedAndWhy) {
  haveSound();
  // In a short folder, so that no build folder's length decides whether the name is too long.
  const std::string tooLong = sys(fs::temp_directory_path() / (std::string(300, 'n') + ".fxp"));
  const std::string noPermission = "/sys/Veltrane test.fxp";  // read-only for every user
  struct Case {
    const char* route;
    std::string path;
    plat::files::WriteFault injected;
    std::string expected;
  };
  const Case cases[] = {
      {"sound", sys(library / "Bank A" / "Full.fxp"), plat::files::WriteFault::NoSpace,
       "Save Sound: The sound was not saved: the disk is full.\n" + sys(library / "Bank A" / "Full.fxp") +
           "\nAn earlier file of that name is unchanged."},
      {"sound", tooLong, plat::files::WriteFault::None,
       "Save Sound: The sound was not saved: the name is too long.\n" + tooLong + "\nAn earlier file of that name is unchanged."},
      {"sound", noPermission, plat::files::WriteFault::None,
       "Save Sound: The sound was not saved: no permission to write there.\n" + noPermission +
           "\nAn earlier file of that name is unchanged."},
      {"waveform", sys(library / "w.vyg"), plat::files::WriteFault::NoSpace,
       "Save Waveform (A+B): The waveform was not saved: the disk is full.\n" + sys(library / "w.vyg") +
           "\nAn earlier file of that name is unchanged."},
      {"filter shape", "/sys/f.vyf", plat::files::WriteFault::None,
       "Save filter shape: The filter shape was not saved: no permission to write there.\n/sys/f.vyf\nAn earlier file "
       "of that name is unchanged."},
      {"module", sys(library / (std::string(300, 'm') + ".mod")), plat::files::WriteFault::None,
       "Module Save Error: The Envelope module was not saved: the name is too long.\n" +
           sys(library / (std::string(300, 'm') + ".mod")) + "\nAn earlier file of that name is unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.path.substr(0, 60));
    boxes.clear();
    answer = c.path;
    plat::files::setWriteFaultForTesting(c.injected);
    const std::string route = c.route;
    if (route == "sound") {
      clickOn(kSaveButton);
    } else if (route == "waveform") {
      synth->waveformCommand(0, 0, 7);
    } else if (route == "filter shape") {
      synth->filterShapeCommand(0, 7);
    } else {
      synth->moduleFileOperation(&synth->sysGlo(), 0, ModuleManager_c::Save, "Envelope");
    }
    plat::files::setWriteFaultForTesting(plat::files::WriteFault::None);
    ASSERT_EQ(boxes.size(), 1u);
    // (The path shown is the one the product took: a very long one it holds cut.)
    const size_t reasonEnd = c.expected.find('\n');
    EXPECT_EQ(boxes[0].substr(0, reasonEnd), c.expected.substr(0, reasonEnd));
    if (c.path.size() < 200) {
      EXPECT_EQ(boxes[0], c.expected);
    }
    EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
  }
  EXPECT_FALSE(fs::exists(library / "Bank A" / "Full.fxp"));

  // The sound-id record of a sound that was saved: the sound is stored, its record is not.
  synth->soundIdDb().setFolders(PathName_c("/sys"), PathName_c("/sys"));
  boxes.clear();
  answer = sys(library / "Bank A" / "Kept.fxp");
  clickOn(kSaveButton);
  EXPECT_TRUE(fs::exists(library / "Bank A" / "Kept.fxp"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Save Sound: The sound is saved, but the record of its sound id was not saved: no permission to "
                      "write there.\n/sys/SoundIdDb.txt\nAn earlier file of that name is unchanged.");
}

namespace {

// A stand-in zenity on the PATH that answers only when the test lets it: it notes each start
// (its process id), waits for "go", then prints the reply, or, with an empty reply, exits as
// zenity does on Cancel. A question (--question) notes its arguments, waits for "go-question"
// and answers Yes or No as that file says.
struct StandInDialog {
  fs::path bin, pids, go, reply, questionLog, goQuestion;
  struct Env {
    std::string name, old;
    bool had;
    Env(const char* n, const std::string& v) : name(n), had(std::getenv(n) != nullptr) {
      if (had) old = std::getenv(n);
      setenv(n, v.c_str(), 1);
    }
    ~Env() {
      if (had) setenv(name.c_str(), old.c_str(), 1);
      else unsetenv(name.c_str());
    }
  };
  std::optional<Env> path, display, desktop;
  // Should the product wait for the dialog, the stand-in is let go a minute after its last
  // answer, so that the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::atomic<int> answers{0};
  std::thread watchdog;

  explicit StandInDialog(const fs::path& root)
      : bin(root / "bin"), pids(root / "pids"), go(root / "go"), reply(root / "reply"),
        questionLog(root / "questions"), goQuestion(root / "go-question") {
    fs::create_directories(bin);
    {
      std::ofstream script(bin / "zenity");
      script << "#!/bin/sh\n"
             << "if [ \"$1\" = --question ]; then\n"
             << "  line=''; for a in \"$@\"; do line=\"$line$a|\"; done\n"
             << "  printf '%s\\n' \"$line\" >> '" << questionLog.string() << "'\n"
             << "  while [ ! -e '" << goQuestion.string() << "' ]; do sleep 0.02; done\n"
             << "  [ \"$(cat '" << goQuestion.string() << "')\" = yes ] && exit 0\n"
             << "  exit 1\n"
             << "fi\n"
             << "echo $$ >> '" << pids.string() << "'\n"
             << "while [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\n"
             << "[ -s '" << reply.string() << "' ] || exit 1\n"
             << "cat '" << reply.string() << "'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    path.emplace("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    display.emplace("DISPLAY", ":99");
    desktop.emplace("XDG_CURRENT_DESKTOP", "GNOME");
    watchdog = std::thread([this] {
      int seen = 0, waited = 0;
      while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (answers.load() != seen) {
          seen = answers.load();
          waited = 0;
        } else if (++waited == 600) {
          std::ofstream(go) << "late";
          std::ofstream(goQuestion) << "late";
        }
      }
    });
  }
  ~StandInDialog() {
    done.store(true);
    watchdog.join();
  }
  std::vector<pid_t> started() const {
    std::vector<pid_t> list;
    std::ifstream in(pids);
    for (std::string line; std::getline(in, line);) list.push_back(static_cast<pid_t>(std::stol(line)));
    return list;
  }
  // The answer (empty: Cancel); the stand-in ends with it.
  void answer(const std::string& path) {
    std::ofstream(reply) << (path.empty() ? "" : path + "\n");
    std::ofstream(go) << "go";
    ++answers;
  }
  // The questions asked so far, each as its arguments joined by '|'.
  std::vector<std::string> questions() const {
    std::vector<std::string> list;
    std::ifstream in(questionLog);
    for (std::string line; std::getline(in, line);) list.push_back(line);
    return list;
  }
  void answerQuestion(bool yes) {
    std::ofstream(goQuestion) << (yes ? "yes" : "no");
    ++answers;
  }
  // Ready for the next dialog, once the last one has ended.
  void reset() {
    fs::remove(go);
    fs::remove(reply);
    fs::remove(goQuestion);
  }
};

}  // namespace

// The wave, filter-shape and module tools' file dialogs run beside the host's GUI thread as
// SAVE's does: while the desktop dialog (the stand-in) is up, the editor's idle goes on, the
// name bar says a dialog is open for as long as it is and another tool's dialog does not
// open; the answer is applied at the idle after it comes, and a cancel is told.
TEST_F(Saving, ToolFileDialogsLetTheIdleGoOnAndApplyTheAnswerWhenItComes) {
  plat::setFileDialogResponder(nullptr);
  StandInDialog dialog(root.native());

  StepSeq2_c* arp = synth->instrument().sequencer(0);
  ASSERT_NE(arp, nullptr);
  const int arpFile = arpFileEntry(arp);  // the arpeggiator's "File IO" menu
  ASSERT_GE(arpFile, 0);
  const Parameter_c* swing = arp->getParaSet()->getParameter(0, StepSeq2_c::kSwing);
  const int savedSwing = swing->desc->min, otherSwing = swing->desc->max;
  arp->getParaSet()->setValue(0, StepSeq2_c::kSwing, savedSwing);

  // A menu choice as the editor makes it, after a harmless one (a copy to the clipboard), so
  // that a tool chosen again is chosen anew.
  const auto choose = [&](int entry, int value) {
    setValue(entry, entry == arpFile ? static_cast<int>(ModuleManager_c::CopyA) : 0);
    setValue(entry, value);
  };
  struct Case {
    const char* title;
    int entry, value;
    fs::path file;  // the answer; none: Cancel
    std::function<bool()> applied;
    const char* after;  // the name bar once the answer is taken
  };
  const fs::path wave = library / "Bright.vyg", shape = library / "Notch.vyf", module = library / "Arp.mod";
  const Case cases[] = {
      {"Save Waveform (A+B)", kWaveProcessing, kSaveTool, wave, [&] { return fs::exists(wave); }, nullptr},
      {"Save filter shape", kFilterProcessing, kSaveTool, shape, [&] { return fs::exists(shape); }, nullptr},
      {"Save Arpeggiator Parameters", arpFile, ModuleManager_c::Save, module, [&] { return fs::exists(module); },
       nullptr},
      {"Load Arpeggiator Parameters", arpFile, ModuleManager_c::Load, module,
       [&] { return arp->getParaSet()->getValue(0, StepSeq2_c::kSwing) == savedSwing; }, nullptr},
      {"Save Waveform (A+B)", kWaveProcessing, kSaveTool, fs::path(), [&] { return !fs::exists(wave); },
       "Save Waveform (A+B): not saved - no file chosen"},
      {"Load Arpeggiator Parameters", arpFile, ModuleManager_c::Load, fs::path(),
       [&] { return arp->getParaSet()->getValue(0, StepSeq2_c::kSwing) == otherSwing; },
       "Load Arpeggiator Parameters: no file chosen - nothing was changed"},
  };
  size_t dialogs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + (c.file.empty() ? " cancelled" : ""));
    if (c.value == ModuleManager_c::Load) arp->getParaSet()->setValue(0, StepSeq2_c::kSwing, otherSwing);
    if (!c.file.empty()) {
      ASSERT_FALSE(c.applied());
    }
    if (c.file.empty()) fs::remove(wave);
    choose(c.entry, c.value);
    ++dialogs;
    for (int i = 0; i < 1000 && dialog.started().size() < dialogs; ++i) {
      editor->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(dialog.started().size(), dialogs);
    // The dialog is up and unanswered: the idle returns, nothing is applied yet.
    for (int i = 0; i < 5; ++i) editor->idle();
    if (!c.file.empty()) {
      EXPECT_FALSE(c.applied());
    }
    EXPECT_EQ(notice(), std::string(c.title) + ": dialog open");
    // Another tool's dialog is not opened meanwhile, and the user is told why.
    choose(kWaveProcessing, kSaveTool);
    editor->idle();
    EXPECT_EQ(notice(), "Save Waveform (A+B): not opened - a file dialog is open");
    EXPECT_EQ(dialog.started().size(), dialogs);
    if (dialogs == 1) {
      // Long after a notice's time (400 idles) the name bar still says the dialog is open.
      for (int i = 0; i < 900; ++i) editor->idle();
      EXPECT_EQ(notice(), std::string(c.title) + ": dialog open");
    }
    dialog.answer(c.file.empty() ? std::string() : c.file.string());
    const std::string before = notice();
    for (int i = 0; i < 1000 && notice() == before; ++i) {
      editor->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(c.applied());
    if (c.after != nullptr) {
      EXPECT_EQ(notice(), c.after);
    } else {
      EXPECT_EQ(notice().find("dialog open"), std::string::npos) << notice();
    }
    dialog.reset();
    // Nothing is left open: the next tool's dialog opens.
    for (int i = 0; i < 3; ++i) editor->idle();
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(dialog.started().size(), std::size(cases));
}

// Saving over an existing file through the desktop dialogs: the overwrite question runs
// beside the host's GUI thread as the file dialog does. While it is up the idle goes on, the
// name bar says a dialog is open and a second SAVE opens nothing; No keeps the old file's
// bytes and says nothing was saved, Yes overwrites it. Both routes: the tools' command dialog
// (wave, filter shape, module) and the editor's Save Sound.
TEST_F(Saving, OverwriteQuestionLetsTheIdleGoOnAndOnlyYesOverwrites) {
  plat::setFileDialogResponder(nullptr);
  plat::setMessageBoxResponder(nullptr);
  haveSound();
  StandInDialog dialog(root.native());
  StepSeq2_c* arp = synth->instrument().sequencer(0);
  ASSERT_NE(arp, nullptr);
  const int arpFile = arpFileEntry(arp);  // the arpeggiator's "File IO" menu
  ASSERT_GE(arpFile, 0);

  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The idle as the host calls it, with the frame's timers (SAVE polls its dialog on one).
  const auto idleUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      driver->advance(10);
      editor->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  const std::string busy = ": not opened - a file dialog is open";
  struct Case {
    const char* title;
    std::function<void()> open;  // as the user opens it
    fs::path file;
    std::string again;  // the name bar after a second try while it is up
  };
  const Case cases[] = {
      {"Save Waveform (A+B)", [&] { setValue(kWaveProcessing, 0), setValue(kWaveProcessing, kSaveTool); },
       library / "Old.vyg", "Save Waveform (A+B)" + busy},
      {"Save filter shape", [&] { setValue(kFilterProcessing, 0), setValue(kFilterProcessing, kSaveTool); },
       library / "Old.vyf", "Save filter shape" + busy},
      {"Save Arpeggiator Parameters",
       [&] {
         setValue(arpFile, static_cast<int>(ModuleManager_c::CopyA));
         setValue(arpFile, static_cast<int>(ModuleManager_c::Save));
       },
       library / "Old.mod", "Save Arpeggiator Parameters" + busy},
      {"Save Sound", [&] { clickOn(kSaveButton); }, library / "Bank A" / "Old.fxp", "Save Sound: its dialog is open"},
  };
  const std::string oldBytes = "the old file's bytes";
  for (const Case& c : cases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (yes ? " yes" : " no"));
      std::ofstream(c.file, std::ios::binary) << oldBytes;
      const size_t dialogs = dialog.started().size(), asked = dialog.questions().size();
      c.open();
      idleUntil([&] { return dialog.started().size() > dialogs; });
      ASSERT_EQ(dialog.started().size(), dialogs + 1);
      dialog.answer(c.file.string());
      idleUntil([&] { return dialog.questions().size() > asked; });
      ASSERT_EQ(dialog.questions().size(), asked + 1);
      EXPECT_EQ(dialog.questions().back(),
                "--question|--title=" + std::string(c.title) + "|--text=Overwrite existing file ?|--no-markup|");
      // The question is up and unanswered: the idle returns, nothing is written yet.
      for (int i = 0; i < 5; ++i) {
        driver->advance(100);
        editor->idle();
      }
      EXPECT_EQ(notice(), std::string(c.title) + ": dialog open");
      EXPECT_EQ(bytes(c.file), oldBytes);
      EXPECT_EQ(loaded(), sys(library / "Bank A" / "Warm.fxp"));
      // A second try meanwhile opens nothing and says why.
      c.open();
      editor->idle();
      EXPECT_EQ(notice(), c.again);
      EXPECT_EQ(dialog.started().size(), dialogs + 1);
      EXPECT_EQ(dialog.questions().size(), asked + 1);

      dialog.answerQuestion(yes);
      idleUntil([&] { return notice() != c.again || bytes(c.file) != oldBytes; });
      if (yes) {
        EXPECT_NE(bytes(c.file), oldBytes);
        EXPECT_EQ(notice().find("not saved"), std::string::npos) << notice();
      } else {
        EXPECT_EQ(notice(), std::string(c.title) + ": not saved - the existing file was kept");
        EXPECT_EQ(bytes(c.file), oldBytes);
      }
      // The name bar shows the sound saved, or keeps the one it had.
      EXPECT_EQ(loaded(), sys(yes && c.file.extension() == ".fxp" ? c.file : library / "Bank A" / "Warm.fxp"));
      if (yes && c.file.extension() == ".fxp") {
        ASSERT_TRUE(synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Warm.fxp"))));
      }
      dialog.reset();
      for (int i = 0; i < 3; ++i) editor->idle();
    }
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A tool's dialog outlives the editor: closed while the dialog is up, the answer is applied by
// the plug-in's own idle timer. The plug-in deleted while a dialog is up ends the dialog
// program and waits for it; its answer is never applied.
TEST_F(Saving, ToolFileDialogOutlivesTheEditorButNotThePlugIn) {
  plat::setFileDialogResponder(nullptr);
  StandInDialog dialog(root.native());
  constexpr int kFilterProcessing = 1459, kSaveTool = 7;
  const fs::path shape = library / "Closed.vyf", late = library / "Late.vyf";
  const auto waitForStart = [&](size_t n) {
    for (int i = 0; i < 1000 && dialog.started().size() < n; ++i) {
      editor->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(dialog.started().size(), n);
  };

  setValue(kFilterProcessing, 0);
  setValue(kFilterProcessing, kSaveTool);
  waitForStart(1);
  driver.reset();
  editor->close();
  // The host's calls are over; the plug-in's timer runs the idle now.
  dispatch.reset();
  dialog.answer(shape.string());
  for (int i = 0; i < 1000 && !fs::exists(shape); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(shape));
  dialog.reset();

  dispatch.emplace(*synth);
  ASSERT_TRUE(editor->open(&parentToken));
  setValue(kFilterProcessing, 0);
  setValue(kFilterProcessing, kSaveTool);
  waitForStart(2);
  const pid_t child = dialog.started()[1];
  editor->close();
  editor = nullptr;  // the plug-in deletes its editor
  dispatch.reset();
  synth.reset();
  // Ended and waited for: no longer a child of this process, and gone.
  errno = 0;
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(kill(child, 0), -1);
  dialog.answer(late.string());
  EXPECT_FALSE(fs::exists(late));
}
#endif

}  // namespace saving_test
