// The sound browser as a user meets it: a library chosen on the setup page, a bank chosen on
// the bank page and its rows clicked on the sound page. Each click must load the sound of the
// row clicked, told by its name and by its sound (a note rendered through the plug-in against
// the same note of that file loaded into a second instance), and the highlight must stand on
// the sound playing. First and last rows, a bank of one sound, and after a change of bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OffscreenEditor.h"
#include "editor/CFileTable_c.h"
#include "editor/CMenuBase.h"
#include "editor/COnOffButtonTw.h"
#include "framework/FileList_c.h"
#include "instrument/GuiTags.h"
#include "instrument/VeltraneGlo_c.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/FrameDriver.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "shell/SysGlo_c.h"
#include "../platform/TestFolder.h"

namespace preset_browser_test {

namespace {

namespace fs = std::filesystem;

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

int parentToken = 0;
constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kBankTable = tags::kBankTable, kPresetTable = tags::kPresetTable;
constexpr int kBankButton = tags::kBankPageFlag, kSoundButton = tags::kSoundPageFlag;  // the name bar's bank and sound names
constexpr int kSetupButton = tags::kSetupPageFlag, kSetupClose = 1253, kStartupSoundButton = 1640;

std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}
std::string sys(const fs::path& p) { return plat::files::fromNative(utf8(p)); }
fs::path native(const std::string& utf8Text) { return fs::path(std::u8string(utf8Text.begin(), utf8Text.end())); }

// A held note of the sound loaded, rendered through the plug-in: its level in dB over the
// second half of 0.4 s; then released and left to fall silent.
double noteLevelDb(Veltrane_c& s) {
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  const auto send = [&](uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    s.processEvents(&events);
  };
  send(0x90, 60, 100);
  const int blocks = static_cast<int>(0.4f * kRate) / kBlock;
  double sum = 0.0;
  long n = 0;
  for (int b = 0; b < blocks; ++b) {
    s.processReplacing(nullptr, outs, kBlock);
    if (b < blocks / 2) continue;
    for (int i = 0; i < kBlock; ++i) {
      sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
      n += 2;
    }
  }
  send(0x80, 60, 0);
  send(0xB0, 120, 0);  // all sound off
  for (int b = 0; b < static_cast<int>(3.0f * kRate) / kBlock; ++b) s.processReplacing(nullptr, outs, kBlock);
  return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max(n, 1L)), 1e-30));
}

struct Sound {
  const char* bank;
  const char* name;
  int volume;  // "Main Vol." in steps of 0.2 dB: 4 dB apart, a wrong sound is far off in level
};
// Listed in name order within each bank: Alpha first, Gamma last.
const Sound kSounds[] = {{"Bank A", "Alpha", -40}, {"Bank A", "Beta", -60}, {"Bank A", "Delta", -80},
                         {"Bank A", "Gamma", -100}, {"Bank B", "Solo", -120}};

class PresetBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings of its own (they outlive the plug-in), and a library of its own.
    fs::create_directories(root.native() / "settings" / "user");
    fs::create_directories(root.native() / "settings" / "machine");
    plat::settings::setRootsForTesting((root.native() / "settings" / "user").string(),
                                       (root.native() / "settings" / "machine").string());
    library = root.native() / "Library";
    makeLibrary();
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& chosen) {
      if (r.title != "Set Startup Sound") return false;
      chosen = startupChoice;
      return true;
    });
    synth = makeProduct();
    ASSERT_NE(synth, nullptr);
    dispatch.emplace(*synth);
    auto made = std::make_unique<OffscreenEditor>(synth.get());
    editor = made.get();
    synth->installEditor(std::move(made));
    setValue(1243, 0);  // M
    ASSERT_TRUE(editor->open(&parentToken));
    driver.emplace(*editor->getFrame());
  }
  void TearDown() override {
    plat::setFileDialogResponder(nullptr);
    plat::setMessageBoxResponder(nullptr);
    driver.reset();
    if (editor) editor->close();
    dispatch.reset();
    synth.reset();
    plat::settings::setRootsForTesting("", "");
  }

  static std::unique_ptr<Veltrane_c> makeProduct() {
    auto s = std::make_unique<Veltrane_c>(&quietHost);
    s->open();
    if (!s->isOpened()) return nullptr;
    s->setSampleRate(kRate);
    s->setBlockSize(kBlock);
    s->resume();
    return s;
  }
  // Every sound saved by the product itself, each at its own volume.
  void makeLibrary() {
    auto maker = makeProduct();
    ASSERT_NE(maker, nullptr);
    Synth::DispatchScope scope(*maker);
    for (const Sound& s : kSounds) {
      fs::create_directories(library / s.bank);
      maker->globals().setValue(0, VeltraneGlo_c::MainVol, s.volume);
      ASSERT_TRUE(maker->saveFxp(0, PathName_c(sys(fileOf(s)))));
    }
    // The levels this test tells the sounds by: each sound's own note, from its own file.
    for (const Sound& s : kSounds) {
      auto reference = makeProduct();
      ASSERT_NE(reference, nullptr);
      Synth::DispatchScope own(*reference);
      ASSERT_TRUE(reference->loadFxp(0, PathName_c(sys(fileOf(s)))));
      expectedDb.push_back(noteLevelDb(*reference));
    }
    for (size_t i = 1; i < expectedDb.size(); ++i) ASSERT_GT(expectedDb[i - 1] - expectedDb[i], 3.0) << i << ": " << expectedDb[i - 1] << " " << expectedDb[i];
  }
  fs::path fileOf(const Sound& s) const { return library / s.bank / (std::string(s.name) + ".fxp"); }

  void setValue(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi > lo ? static_cast<float>(value - lo) / static_cast<float>(hi - lo) : 0.0f);
    editor->idle();
  }
  int value(int entry) { return synth->getMappedParameter(entry)->value; }
  void settle() {
    driver->advance(CFileTable_c::kDoubleClickMs + 100, 200);
    for (int i = 0; i < 3; ++i) editor->idle();
  }
  CControl* control(int entry) {
    const SynthEditor_c::ControlTableEntry& e = editor->controlEntry(entry);
    if (e.secondControl != nullptr) return e.secondControl;
    return e.mainControl;
  }
  void clickOn(int entry) {
    CControl* c = control(entry);
    ASSERT_NE(c, nullptr) << entry;
    const CRect r = c->getFrameRect();
    driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    settle();
  }
  CFileTable_c* table(int entry) { return dynamic_cast<CFileTable_c*>(control(entry)); }
  // What a field of the name bar shows (the bank's or the sound's name).
  std::string shownName(int entry) {
    const auto* field = dynamic_cast<COnOffButtonFile*>(control(entry));
    return field != nullptr ? field->shownName() : "(no name field)";
  }
  // A row of a table as it stands in the window.
  CRect rowRect(CFileTable_c* t, int k) {
    const CRect cell = t->cellRect(k / CFileTable_c::kRows - t->getFirstColumn(), k % CFileTable_c::kRows);
    const CRect frame = t->getFrameRect(), view = t->getViewSize();
    return cell.offset(frame.left - view.left, frame.top - view.top);
  }
  void clickRow(int entry, int k) {
    CFileTable_c* t = table(entry);
    ASSERT_NE(t, nullptr) << entry;
    const CRect r = rowRect(t, k);
    driver->click(r.left + 20, (r.top + r.bottom) / 2);
    settle();
  }
  std::string programName() {
    char name[kVstMaxProgNameLen + 1] = {};
    synth->getProgramName(name);
    return name;
  }
  std::string loadedFile() { return synth->getPresetPath(0); }
  // The sound page open (a click on the sound's name in the name bar when it is not).
  void openSoundPage() {
    if (value(tags::kEditPage) != 4) clickOn(kSoundButton);
    ASSERT_EQ(value(tags::kEditPage), 4);
  }
  void openBankPage() {
    if (value(tags::kEditPage) != 3) clickOn(kBankButton);
    ASSERT_EQ(value(tags::kEditPage), 3);
  }
  // Pixels of a row in the selected (full text) colour.
  int highlightInk(int k) {
    CFileTable_c* t = table(kPresetTable);
    const PixelSurface& shot = driver->render(true);
    const CRect r = rowRect(t, k);
    const CColor want = editor->getTextColor();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right - 70; ++x) {  // the text, not the rating stars
        const CColor c = shot.colorAt(x, y);
        n += std::abs(c.red - want.red) + std::abs(c.green - want.green) + std::abs(c.blue - want.blue) < 24;
      }
    return n;
  }
  // Which sound plays now and is shown: its file, the host's program name, its level, and the
  // highlight on its row (row k of `rows`) only.
  void expectPlaying(int sound, int k, int rows) {
    const Sound& s = kSounds[sound];
    expectPlaying(fileOf(s), s.name, expectedDb[static_cast<size_t>(sound)], k);
    for (int row = 0; row < rows; ++row) {
      if (row == k)  // (a short name drawn by Windows fonts has fewer full-colour pixels)
        EXPECT_GT(highlightInk(row), 10) << "row " << row;
      else
        EXPECT_LT(highlightInk(row), 3) << "row " << row;
    }
  }
  // The sound of this file plays under its name, and its row (k) is the one selected.
  void expectPlaying(const fs::path& file, const std::string& name, double db, int k) {
    SCOPED_TRACE("expected " + utf8(file));
    EXPECT_EQ(loadedFile(), sys(file));
    EXPECT_EQ(programName(), name);
    EXPECT_NEAR(noteLevelDb(*synth), db, 1.0);
    openSoundPage();
    EXPECT_EQ(table(kPresetTable)->selectedEntry(), k);
  }

  testing_support::TestFolder root;
  fs::path library;
  std::string startupChoice;
  std::vector<double> expectedDb;
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  OffscreenEditor* editor = nullptr;
  std::optional<FrameDriver> driver;
};

TEST_F(PresetBrowser, AClickedRowLoadsThatSoundAndTheHighlightFollows) {
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 1);
  // The library is chosen as a user chooses it: SETUP, then PATH, a sound of the library (Beta).
  startupChoice = sys(fileOf(kSounds[1]));
  clickOn(kSetupButton);
  ASSERT_EQ(value(kSetupButton), 1);
  clickOn(kStartupSoundButton);
  ASSERT_EQ(synth->libraryFolder(), sys(library));
  clickOn(kSetupClose);  // the first click after the dialog closes the page
  ASSERT_EQ(value(kSetupButton), 0);
  expectPlaying(1, 1, 4);

  // The first row: Alpha. The page closes on the choice.
  clickRow(kPresetTable, 0);
  EXPECT_NE(value(tags::kEditPage), 4);
  expectPlaying(0, 0, 4);
  // The last row: Gamma.
  clickRow(kPresetTable, 3);
  expectPlaying(3, 3, 4);
  // Below the last row nothing loads and the page stays.
  clickRow(kPresetTable, 4);
  EXPECT_EQ(value(tags::kEditPage), 4);
  EXPECT_EQ(loadedFile(), sys(fileOf(kSounds[3])));

  // Another bank: Bank B, of one sound. Its only row loads it.
  openBankPage();
  clickRow(kBankTable, 1);
  ASSERT_EQ(value(tags::kEditPage), 4);
  ASSERT_EQ(synth->presetList(0)->count(), 1);
  EXPECT_EQ(table(kPresetTable)->selectedEntry(), -1);  // the sound playing is not in this bank
  // The name bar: the bank chosen and no sound of it yet, which OK could keep.
  EXPECT_EQ(shownName(kBankButton), "Bank B");
  EXPECT_EQ(shownName(kSoundButton), " ");
  EXPECT_EQ(value(tags::kBrowserOk), 0);
  clickRow(kPresetTable, 0);
  EXPECT_NE(value(tags::kEditPage), 4);
  expectPlaying(4, 0, 1);

  // Back to Bank A: its second row after the change of bank.
  openBankPage();
  clickRow(kBankTable, 0);
  ASSERT_EQ(synth->presetList(0)->count(), 4);
  clickRow(kPresetTable, 1);
  expectPlaying(1, 1, 4);
}

// Banks and sounds named beyond ASCII, with spaces and dots, and (where the system takes them)
// with characters Windows refuses: the library chosen through such a bank's sound, the bank list
// showing every bank by its name, a click on a bank and on a row loading that sound, and the
// next and previous buttons stepping through the bank in the browser's order.
TEST_F(PresetBrowser, BanksAndSoundsNamedBeyondAsciiAreListedAndLoaded) {
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 1);
  struct Named {
    std::string bank, name;
    int volume;
  };
  const std::string flute = "Fl\u00F6te \u2013 \u00DCbung", japanese = "\u65E5\u672C\u8A9E";
  std::vector<Named> sounds = {
      {flute, "\u00DCbung.", -50}, {flute, japanese, -70}, {japanese, "Piano \U0001F3B9", -90}};
#ifndef _WIN32
  const std::string refused = "a:b? ";  // Windows keeps neither the characters nor the trailing space
  sounds.push_back({refused, "aux", -110});
#endif
  std::vector<double> db;
  {
    auto maker = makeProduct();
    ASSERT_NE(maker, nullptr);
    Synth::DispatchScope scope(*maker);
    for (const Named& n : sounds) {
      fs::create_directories(library / native(n.bank));
      maker->globals().setValue(0, VeltraneGlo_c::MainVol, n.volume);
      ASSERT_TRUE(maker->saveFxp(0, PathName_c(sys(library / native(n.bank) / native(n.name + ".fxp")))));
    }
  }
  for (const Named& n : sounds) {
    auto reference = makeProduct();
    ASSERT_NE(reference, nullptr);
    Synth::DispatchScope own(*reference);
    ASSERT_TRUE(reference->loadFxp(0, PathName_c(sys(library / native(n.bank) / native(n.name + ".fxp")))));
    db.push_back(noteLevelDb(*reference));
  }
  const auto fileOfNamed = [&](size_t i) { return library / native(sounds[i].bank) / native(sounds[i].name + ".fxp"); };

  // The library chosen through the second sound of the bank of flutes.
  startupChoice = sys(fileOfNamed(1));
  clickOn(kSetupButton);
  clickOn(kStartupSoundButton);
  ASSERT_EQ(synth->libraryFolder(), sys(library));
  clickOn(kSetupClose);
  expectPlaying(fileOfNamed(1), japanese, db[1], 1);

  // A click on the first row; then next and previous through the bank.
  clickRow(kPresetTable, 0);
  expectPlaying(fileOfNamed(0), "\u00DCbung.", db[0], 0);
  clickOn(tags::kNextPresetButton);
  expectPlaying(fileOfNamed(1), japanese, db[1], 1);
  clickOn(tags::kPrevPresetButton);
  expectPlaying(fileOfNamed(0), "\u00DCbung.", db[0], 0);

  // Every bank listed by its name, in the browser's order (ASCII letters ignoring case, then
  // the bytes); a click on one lists its sounds and a click on a row loads that sound.
  openBankPage();
  const FileList_c& banks = *synth->bankList(0);
  std::vector<std::string> listed;
  for (int i = 0; i < banks.count(); ++i) listed.push_back(banks.entries[static_cast<size_t>(i)].text());
#ifdef _WIN32
  EXPECT_EQ(listed, (std::vector<std::string>{"Bank A", "Bank B", flute, japanese}));
#else
  EXPECT_EQ(listed, (std::vector<std::string>{refused, "Bank A", "Bank B", flute, japanese}));
#endif
  for (size_t i = 2; i < sounds.size(); ++i) {
    SCOPED_TRACE(sounds[i].bank);
    openBankPage();
    const auto row = std::find(listed.begin(), listed.end(), sounds[i].bank);
    ASSERT_NE(row, listed.end());
    clickRow(kBankTable, static_cast<int>(row - listed.begin()));
    ASSERT_EQ(synth->presetList(0)->count(), 1);
    clickRow(kPresetTable, 0);
    expectPlaying(fileOfNamed(i), sounds[i].name, db[i], 0);
  }
}

// A sound the browser cannot load is told in a box that names it, and the sound playing stays
// with its row. A damaged file: its path shortened to the first 16 and last 29 bytes, each cut
// where a character begins (a cut inside one left text no box can show: Windows showed the box
// empty). A sound whose folder and name together are longer than the product keeps a path: so
// told, with the whole path (cut, the path named no file and the box blamed the file).
TEST_F(PresetBrowser, ASoundThatCannotBeLoadedIsToldByItsWholeCharacters) {
  std::vector<std::string> boxes;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r.title + ": " + r.text);
    return plat::kAnswerOk;
  });
  const std::string flute = "Fl\u00F6te \u2013 \u00DCbung";
  std::string umlauts, halfCut, deepBank, longName;
  for (int i = 0; i < 20; ++i) umlauts += "\u00FC";
  for (int i = 0; i < 12; ++i) halfCut += "\u00FC";
  for (int i = 0; i < 40; ++i) deepBank += "\u97F3";  // 120 bytes, 40 characters
  for (int i = 0; i < 70; ++i) longName += "\u8272";  // 210 bytes: names on every system hold it
  const std::string notLoaded = "Tarnwel Load Error: Could not load this preset!\n";
  struct Case {
    std::string bank, name;  // the file's, without ".fxp"
    int bankRow, row;
    bool damaged;
    std::function<std::string(const std::string&)> box;  // from the file's path
  };
  const Case cases[] = {
      // 29 bytes back from the end fall inside a two-byte character: the tail begins after it.
      {flute, umlauts, 2, 1, true,
       [&](const std::string& p) { return notLoaded + p.substr(0, 16) + "..." + halfCut + ".fxp"; }},
      // ... inside a four-byte one.
      {flute, "Piano \U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9 kaputt", 2, 0, true,
       [&](const std::string& p) {
         return notLoaded + p.substr(0, 16) + "...\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9 kaputt.fxp";
       }},
      {deepBank, longName, 3, 0, false,
       [](const std::string& p) {
         return "Tarnwel Load Error: Could not load this preset: its folder and name are too long.\n" + p +
                "\nMove it to a shorter folder or give it a shorter name.";
       }},
  };
  const auto fileOfCase = [&](const Case& c) { return library / native(c.bank) / native(c.name + ".fxp"); };
  for (const Case& c : cases) {
    fs::create_directories(library / native(c.bank));
    if (c.damaged) std::ofstream(fileOfCase(c), std::ios::binary) << "damaged";
    else fs::copy_file(fileOf(kSounds[4]), fileOfCase(c));
  }
  const std::string playing = sys(fileOf(kSounds[0]));
  ASSERT_TRUE(synth->loadFxp(0, PathName_c(playing)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sys(fileOfCase(c));
    ASSERT_TRUE(std::all_of(path.begin(), path.begin() + 16, [](char ch) { return (ch & 0x80) == 0; }));
    openBankPage();
    clickRow(kBankTable, c.bankRow);
    ASSERT_EQ(synth->presetList(0)->folder.text(), sys(library / native(c.bank)));
    boxes.clear();
    openSoundPage();
    clickRow(kPresetTable, c.row);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.box(path));
    EXPECT_EQ(loadedFile(), playing);
    openSoundPage();
    EXPECT_EQ(table(kPresetTable)->selectedEntry(), -1);  // the sound playing is in another bank
  }
}

}  // namespace

}  // namespace preset_browser_test
