// The editor's controls as the page builder makes them through the factories, driven as a
// user would in the offscreen window of the product: a menu choice sets its entry and the
// shown text, grouped and bounded menus, rebuilds asked from another thread, the file table
// over a folder of presets (order, ratings, selection, loading, all 160 entries), buttons,
// grids, command buttons, the test pad, and the factories' sizes and kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestPageEditor.h"
#include "editor/ArtCatalog.h"
#include "editor/CFileDialog4Tw.h"
#include "editor/CFileTable_c.h"
#include "editor/CLabelTw.h"
#include "editor/CMenuBase.h"
#include "editor/CModulFrameTw.h"
#include "editor/COnOffBar.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CScrollbar3.h"
#include "editor/CStepSeqPad.h"
#include "editor/CTouchAreaTw.h"
#include "editor/CTriggerPad.h"
#include "editor/CVarDisplay.h"
#include "editor/SharedBitmapCache.h"
#include "framework/CommandCodes.h"
#include "framework/Note_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "../platform/TestFolder.h"

namespace control_factories_test {

namespace {

using testpage::TestPageEditor;

constexpr int kDestinationEntry = 1610;  // the matrix's first "Mod Dest"
constexpr int kPresetTableEntry = tags::kPresetTable;  // "Program on GUI" of the edited instrument
constexpr int kPageEntry = testpage::kPageEntry;
constexpr int kGatorLeftEntry = 606;  // the first slot's gator pattern "Left"

struct Command {
  int code, a, b;
  int note = -1, velocity = -1;
};

// The product, recording every command that reaches its handler.
class RecordingSynth : public Veltrane_c {
 public:
  using Veltrane_c::Veltrane_c;
  bool handleCommand(int code, int a, int b, void* item) override {
    Command c{code, a, b};
    if (code == cmd::kPlayGuiNote && item) {
      c.note = static_cast<Note_c*>(item)->note;
      c.velocity = static_cast<Note_c*>(item)->velocity;
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      commands.push_back(c);
    }
    return Veltrane_c::handleCommand(code, a, b, item);
  }
  std::vector<Command> take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Command> out;
    out.swap(commands);
    return out;
  }
  std::vector<Command> take(int code) {
    std::vector<Command> out;
    for (const Command& c : take())
      if (c.code == code) out.push_back(c);
    return out;
  }

 private:
  std::mutex lock;
  std::vector<Command> commands;
};

// The test page plus whatever the test builds into the main frame.
class FactoryEditor : public TestPageEditor {
 public:
  using Build = std::function<void(FactoryEditor&, CModulFrameTw*)>;
  FactoryEditor(Synth* synth, Build b) : TestPageEditor(synth, true, true), build(std::move(b)) {}

 protected:
  void buildPage() override {
    TestPageEditor::buildPage();
    if (build && mainEditFrame()) build(*this, mainEditFrame());
  }

 private:
  Build build;
};

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

int parentToken = 0;

CRect frameRectOf(const CView* v) { return v->getFrameRect(); }
CPoint centreOf(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<RecordingSynth>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    dispatch.emplace(*synth);
    // The size is a setting that outlives the plug-in: every test works at M.
    setResolution(0);
  }
  void TearDown() override {
    setResolution(0);
    plat::setFileDialogResponder(nullptr);
    driver.reset();
    dispatch.reset();
    // Closed first, as a host's effClose does: the idle timer stops before any destructor
    // runs (a tick's virtual calls would otherwise meet the object half destroyed).
    if (synth) synth->close();
    synth.reset();
  }
  void open(FactoryEditor::Build build) {
    auto made = std::make_unique<FactoryEditor>(synth.get(), std::move(build));
    editor = made.get();
    synth->installEditor(std::move(made));
    ASSERT_TRUE(editor->open(&parentToken));
    driver.emplace(*editor->getFrame());
    synth->take();
  }
  void click(const CView* v, int buttons = kLButton) { clickAt(centreOf(frameRectOf(v)), buttons); }
  void clickAt(const CPoint& p, int buttons = kLButton) { driver->click(p.x, p.y, buttons); }
  void setResolution(int size) {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(testpage::kResolutionEntry, static_cast<float>(size) / 2.0f);
  }
  int value(int entry) { return synth->getMappedParameter(entry)->value; }
  void setEntry(int entry, int v) {
    Synth::HostCallScope gui(*synth);
    const Parameter_c* p = synth->getMappedParameter(entry);
    synth->setParameterAutomated(entry, static_cast<float>(v - p->desc->min) /
                                            static_cast<float>(p->desc->max - p->desc->min));
  }

  std::unique_ptr<RecordingSynth> synth;
  std::optional<Synth::DispatchScope> dispatch;
  FactoryEditor* editor = nullptr;
  std::optional<FrameDriver> driver;
};

// ---- Menus ----------------------------------------------------------------------------------

TEST_F(Controls, AMenuChoiceInASubmenuSetsTheEntryAndTheShownText) {
  CMenuWithSub* menu = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    menu = e.addMenu(main, kDestinationEntry, 20, 20, 200, 16, kWhiteCColor, 1, false, 1);
  });
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(editor->controlEntry(kDestinationEntry).secondControl, menu);
  EXPECT_EQ(editor->controlEntry(kDestinationEntry).kind, SynthEditor_c::kMenuKind);
  EXPECT_EQ(menu->getViewSize(), CRect(20, 20, 220, 36));
  // The destinations are grouped by their prefixes ("Osc 1    $XMod Amt 1" and the like).
  ASSERT_GT(menu->getSubMenuCount(), 2);
  EXPECT_LT(menu->getPositionCount(), menu->optionCount());

  // Open the pop-up, hover a group, pick its second entry.
  click(menu);
  auto* popup = dynamic_cast<CMenuPopupView*>(editor->getFrame()->getModalView());
  ASSERT_NE(popup, nullptr);
  int group = -1;
  for (int p = 0; p < menu->getNbEntries() && group < 0; ++p)
    if (auto* sub = dynamic_cast<CSubMenuTw*>(menu->getSubMenu(p)); sub && sub->getNbEntries() >= 2) group = p;
  ASSERT_GE(group, 0);
  auto* sub = dynamic_cast<CSubMenuTw*>(menu->getSubMenu(group));
  const CRect groupRow = popup->entryRect(0, group);
  driver->move(groupRow.left + 20, groupRow.top + groupRow.height() / 2, 0);
  ASSERT_EQ(popup->getColumns().size(), 2u);
  const CRect second = popup->entryRect(1, 1);
  driver->click(second.left + 20, second.top + second.height() / 2);
  editor->idle();

  const int option = sub->getFirstEntry() + 1;
  const Parameter_c* p = synth->getMappedParameter(kDestinationEntry);
  EXPECT_EQ(p->value, p->desc->min + option);
  EXPECT_EQ(menu->getCurrentOption(), option);
  std::string entryText;
  p->getEntryText(entryText);
  std::string shown = menu->optionText(option);
  EXPECT_EQ(shown.substr(0, 5), entryText.substr(0, 5));
  EXPECT_NE(shown.find(' '), std::string::npos);
  EXPECT_EQ(shown.find('$'), std::string::npos);  // the '$' is shown as a blank
  EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);

  // A host change shows the new option; a choice in the main menu's own entries too.
  setEntry(kDestinationEntry, p->desc->min);
  editor->idle();
  EXPECT_EQ(menu->getCurrentOption(), 0);
  click(menu);
  popup = dynamic_cast<CMenuPopupView*>(editor->getFrame()->getModalView());
  ASSERT_NE(popup, nullptr);
  int plain = -1;
  for (int q = 1; q < menu->getNbEntries() && plain < 0; ++q)
    if (!menu->getSubMenu(q)) plain = q;
  ASSERT_GT(plain, 0);
  const CRect plainRow = popup->entryRect(0, plain);
  driver->click(plainRow.left + 20, plainRow.top + plainRow.height() / 2);
  editor->idle();
  EXPECT_EQ(menu->getValue(), menu->getMenuValue());
  EXPECT_EQ(menu->ownerOf(menu->getCurrentOption()), menu);
  EXPECT_EQ(value(kDestinationEntry) - p->desc->min, menu->getCurrentOption());
}

// Options with a shared prefix, a lone prefix and none, swapped into a real descriptor.
class ScopedOptions {
 public:
  ScopedOptions(Parameter_c* p, const std::string& table, int width, int count) : p(p), saved(*p->desc), texts(table) {
    p->desc->entryTexts = texts.c_str();
    p->desc->width = static_cast<int16_t>(width);
    p->desc->min = 0;
    p->desc->max = count - 1;
    p->value = 0;
  }
  ~ScopedOptions() {
    p->desc->entryTexts = saved.entryTexts;
    p->desc->width = saved.width;
    p->desc->min = saved.min;
    p->desc->max = saved.max;
    p->value = saved.defaultValue;
  }

 private:
  Parameter_c* p;
  ParaDesc_c saved;
  std::string texts;
};

std::string fixed(const std::string& s, int width) { return (s + std::string(static_cast<size_t>(width), ' ')).substr(0, static_cast<size_t>(width)); }

TEST_F(Controls, MenusGroupSharedPrefixesAndBoundGroupsAndOptions) {
  Parameter_c* p = synth->getMappedParameter(kDestinationEntry);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int width;
    int groups, positions, options_;
  };
  std::vector<std::string> many;  // 300 options in 60 groups of 5
  for (int i = 0; i < 300; ++i) many.push_back("G" + std::to_string(i / 5) + "$o" + std::to_string(i));
  const Case cases[] = {
      {"flat", {"Sine", "Saw", "Square"}, 8, 0, 3, 3},
      {"shared and lone prefixes", {"Osc 1$A", "Osc 1$B", "Osc 2$A", "Env$X", "Env$Y", "Env$Z"}, 10, 2, 3, 6},
      {"width 0", {"A", "B"}, 0, 0, 0, 0},
      {"width 320", {"A", "B"}, 320, 0, 0, 0},
      {"more than 32 groups and 256 options", many, 12, 32, 32 + 256 - 160, 256},
  };
  for (const Case& c : cases) {
    std::string table;
    for (const std::string& o : c.options) table += fixed(o, std::max(c.width, 1));
    ScopedOptions swap(p, table, c.width, static_cast<int>(c.options.size()));
    CMenuWithSub menu(CRect(0, 0, 100, 16), nullptr, kDestinationEntry, synth.get(), kWhiteCColor, true, 0);
    EXPECT_EQ(menu.getSubMenuCount(), c.groups) << c.name;
    EXPECT_EQ(menu.getPositionCount(), c.positions) << c.name;
    EXPECT_EQ(menu.optionCount(), c.options_) << c.name;
    EXPECT_EQ(menu.getNbEntries(), c.positions) << c.name;
  }
  // The shared prefixes' groups hold both options, titled by the prefix; the lone one stays plain.
  std::string table;
  for (const char* o : {"Osc 1$A", "Osc 1$B", "Osc 2$A"}) table += fixed(o, 10);
  ScopedOptions swap(p, table, 10, 3);
  CMenuWithSub menu(CRect(0, 0, 100, 16), nullptr, kDestinationEntry, synth.get(), kWhiteCColor, true, 0);
  ASSERT_EQ(menu.getNbEntries(), 2);
  EXPECT_EQ(menu.getEntry(0)->text, "Osc 1");
  ASSERT_NE(menu.getSubMenu(0), nullptr);
  EXPECT_EQ(menu.getSubMenu(0)->getEntry(1)->text, "Osc 1 B");
  EXPECT_EQ(menu.getEntry(1)->text, "Osc 2 A");
  EXPECT_EQ(menu.getSubMenu(1), nullptr);
  menu.setValueNormalized(0.5f);  // option 1, in the group
  EXPECT_EQ(menu.getCurrentOption(), 1);
  EXPECT_EQ(menu.ownerOf(1), menu.getSubMenu(0));
  EXPECT_FLOAT_EQ(menu.getMenuValue(), 0.5f);
  EXPECT_FLOAT_EQ(menu.getSubMenuAt(0)->getSubValue(), 0.5f);
}

TEST_F(Controls, RaceMenuRebuildsAskedFromAHostThreadWaitForTheWindowsIdle) {
  CMenuWithSub* menu = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    menu = e.addMenu(main, kDestinationEntry, 20, 20, 200, 16, kWhiteCColor, 1, false, 0);
  });
  ASSERT_NE(menu, nullptr);
  const COptionMenu* firstGroup = menu->getSubMenu(0);
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 50; ++i) {
      editor->rebuildMenus();
      menu->rebuildEntries();
    }
    done.store(true);
  });
  // The window draws meanwhile; the views change only here, in its idle.
  while (!done.load()) {
    driver->render();
    editor->idle();
  }
  host.join();
  // One more request from another thread: nothing changes until the window's idle.
  const int entries = menu->getNbEntries();
  std::thread([&] { menu->rebuildEntries(); }).join();
  EXPECT_TRUE(menu->isRebuildPending());
  EXPECT_EQ(menu->getNbEntries(), entries);
  editor->idle();
  EXPECT_FALSE(menu->isRebuildPending());
  EXPECT_EQ(menu->getNbEntries(), entries);
  EXPECT_GT(menu->getSubMenuCount(), 2);
  (void)firstGroup;  // released by the rebuilds; never read again
  // An effect slot's new type asks for the rebuild through the editor.
  menu->runPendingRebuild();
  synth->setEffectSlotType(0, 3);
  editor->idle();
  EXPECT_FALSE(menu->isRebuildPending());
}

TEST_F(Controls, BitmapMenusShowTheirPictureAndTheFreqMenuTheSecondEntrysText) {
  CMenuECS* ecs = nullptr;
  CMenuFreq* freq = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    ecs = e.addEcsMenu(main, kPageEntry, 400, 20, kWhiteCColor, e.getBitmap(152));
    freq = e.addFreqMenu(main, kDestinationEntry, 500, 20, kWhiteCColor, e.getBitmap(113), testpage::kVolumeEntry);
    EXPECT_EQ(e.addEcsMenu(main, kPageEntry, 0, 0, kWhiteCColor, nullptr), nullptr);
  });
  ASSERT_NE(ecs, nullptr);
  ASSERT_NE(freq, nullptr);
  EXPECT_EQ(ecs->getViewSize(), CRect::ofSize(400, 20, 20, 20));
  EXPECT_EQ(freq->getViewSize(), CRect::ofSize(500, 20, 62, 14));
  EXPECT_EQ(freq->getSecondId(), testpage::kVolumeEntry);
  setEntry(kDestinationEntry, -1);
  std::string volume;
  synth->getMappedDisplay(testpage::kVolumeEntry, volume);
  EXPECT_EQ(freq->shownText(), volume);
  setEntry(kDestinationEntry, 3);
  std::string own;
  synth->getMappedDisplay(kDestinationEntry, own);
  EXPECT_EQ(freq->shownText(), own);
}

// ---- File table -----------------------------------------------------------------------------

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class FileTable : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    bank = folder.native() / "Lib" / "Bank A";
    std::filesystem::create_directories(bank);
  }
  std::string sys(const std::filesystem::path& p) { return plat::files::fromNative(p.string()); }
  // Presets named in mixed case, saved by the product itself; answers them in list order.
  std::vector<std::string> savePresets(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      const std::string name = (i % 2 ? "preset " : "Preset ") + std::to_string(1000 + (i * 37) % n);
      names.push_back(name);
      EXPECT_TRUE(synth->saveFxp(0, PathName_c(sys(bank / (name + ".fxp")))));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    return names;
  }
  void openTable(bool ratings) {
    open([&](FactoryEditor& e, CModulFrameTw* main) {
      table = e.addFileTableAt(main, kPresetTableEntry, CRect::ofSize(16, 46, 5 * 200, 30 * 18), synth->presetList(0),
                               ratings ? e.getBitmap(181) : nullptr, true);
    });
    ASSERT_NE(table, nullptr);
  }
  CPoint cellPoint(int column, int row, int dx = 30) {
    const CRect r = table->cellRect(column, row);
    return {r.left + dx, r.top + r.height() / 2};
  }

  testing_support::TestFolder folder;
  std::filesystem::path bank;
  CFileTable_c* table = nullptr;
};

TEST_F(FileTable, ListsThePresetsInOrderWithRatingsAndLoadsTheClickedOne) {
  const std::vector<std::string> names = savePresets(40);
  FileList_c* list = synth->presetList(0);
  ASSERT_EQ(list->count(), 40);
  ASSERT_TRUE(list->setRating(3, 4));
  ASSERT_TRUE(list->setRating(35, 0));
  openTable(true);
  driver->render(true);
  // Column-major: entry 35 sits in column 1, row 5.
  for (int k = 0; k < 40; ++k) EXPECT_EQ(table->cellTitle(k / 30, k % 30), names[static_cast<size_t>(k)]) << k;
  EXPECT_EQ(table->cellTitle(1, 10), "");
  EXPECT_EQ(table->cellRating(0, 3), 4);
  EXPECT_EQ(table->cellRating(1, 5), 0);
  EXPECT_EQ(table->cellRating(0, 4), -1);

  // A click selects (and the synth loads it at its idle); below the last file nothing happens.
  clickAt(cellPoint(1, 2));
  editor->idle();
  EXPECT_EQ(value(kPresetTableEntry), 32);
  EXPECT_EQ(table->selectedEntry(), 32);
  EXPECT_EQ(PathName_c(synth->getPresetPath(0)).fileName().text(), names[32] + ".fxp");
  driver->advance(3000);
  clickAt(cellPoint(1, 20));
  editor->idle();
  EXPECT_EQ(value(kPresetTableEntry), 32);

  // A double click loads and ends the browser page (command 55); none below the files.
  setEntry(kPageEntry, 4);
  editor->idle();
  driver->advance(3000);
  synth->take();
  clickAt(cellPoint(0, 7));
  clickAt(cellPoint(0, 7));
  editor->idle();
  const std::vector<Command> loads = synth->take(cmd::kClosePage);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].a, -1);
  EXPECT_EQ(loads[0].b, 0);
  EXPECT_EQ(PathName_c(synth->getPresetPath(0)).fileName().text(), names[7] + ".fxp");
  EXPECT_EQ(value(kPageEntry), 0);
  driver->advance(3000);
  clickAt(cellPoint(2, 7));
  clickAt(cellPoint(2, 7));
  editor->idle();
  EXPECT_TRUE(synth->take(cmd::kClosePage).empty());

  // The rating zone: the left fifth gives 4, the right fifth 0, Ctrl clears; the file keeps it.
  const CRect cell = table->cellRect(0, 9);
  const int zoneLeft = cell.right - CFileTable_c::kInset - 60;
  driver->advance(3000);
  clickAt({zoneLeft + 3, cell.top + 5});
  EXPECT_EQ(list->ratings[9], 4);
  driver->advance(3000);
  clickAt({zoneLeft + 57, cell.top + 5});
  EXPECT_EQ(list->ratings[9], 0);
  driver->advance(3000);
  clickAt({zoneLeft + 30, cell.top + 5}, kLButton | kControl);
  EXPECT_EQ(list->ratings[9], -1);
  EXPECT_EQ(value(kPresetTableEntry), 7);  // rating clicks select nothing
  list->scanFolder(PathName_c(sys(bank)), false);
  EXPECT_EQ(list->ratings[9], -1);
  EXPECT_EQ(list->ratings[3], 4);
}

// A star click whose rating cannot be written leaves the stars and the file as they were and
// says why in the name bar; before, the click did nothing and nothing was told.
TEST_F(FileTable, ARatingThatCannotBeWrittenIsTold) {
  const std::vector<std::string> names = savePresets(3);
  // The second preset grows past what a rating may rewrite; the third goes while it is shown.
  const std::filesystem::path large = bank / (names[1] + ".fxp"), gone = bank / (names[2] + ".fxp");
  std::filesystem::resize_file(large, FileList_c::kMaxRewriteBytes + 8000);
  FileList_c* list = synth->presetList(0);
  list->scanFolder(PathName_c(sys(bank)), false);
  ASSERT_EQ(list->count(), 3);
  openTable(true);
  driver->render(true);
  std::filesystem::remove(gone);

  struct Case {
    int row;
    const char* notice;
  };
  for (const Case c : {Case{1, " is too large to rate"}, Case{2, " is no longer in its folder"}}) {
    SCOPED_TRACE(c.row);
    synth->synGloIns().setString(0, SynGloIns_c::GlobalDisplay, "");
    const CRect cell = table->cellRect(0, c.row);
    driver->advance(3000);
    clickAt({cell.right - CFileTable_c::kInset - 3, cell.top + 5});  // the right fifth: no star
    EXPECT_EQ(list->ratings[static_cast<size_t>(c.row)], -1);
    EXPECT_EQ(table->cellRating(0, c.row), -1);
    std::string notice;
    synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, notice);
    EXPECT_EQ(notice, "Rating not changed: " + names[static_cast<size_t>(c.row)] + c.notice);
  }
  EXPECT_EQ(std::filesystem::file_size(large), uintmax_t(FileList_c::kMaxRewriteBytes + 8000));
  EXPECT_FALSE(std::filesystem::exists(gone));

  // One that can be written takes its stars and tells nothing.
  synth->synGloIns().setString(0, SynGloIns_c::GlobalDisplay, "");
  const CRect first = table->cellRect(0, 0);
  driver->advance(3000);
  clickAt({first.right - CFileTable_c::kInset - 3, first.top + 5});
  EXPECT_EQ(list->ratings[0], 0);
  std::string notice;
  synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, notice);
  EXPECT_EQ(notice, "");
}

TEST_F(FileTable, ShowsAllOneHundredAndSixtyEntriesByScrolling) {
  const std::vector<std::string> names = savePresets(160);
  ASSERT_EQ(synth->presetList(0)->count(), 160);
  openTable(true);
  EXPECT_EQ(table->getFirstColumn(), 0);
  EXPECT_EQ(table->cellTitle(4, 29), names[149]);
  // The wheel scrolls a column at a time, as far as the last file.
  EXPECT_TRUE(driver->wheel(100, 100, -1.0f));
  EXPECT_TRUE(driver->wheel(100, 100, -1.0f));
  EXPECT_EQ(table->getFirstColumn(), 1);
  EXPECT_EQ(table->cellTitle(4, 9), names[159]);
  EXPECT_EQ(table->cellTitle(4, 10), "");
  // The last files select and load themselves (each step of the entry is one file).
  for (int k : {142, 150, 159}) {
    driver->advance(3000);
    clickAt(cellPoint(k / 30 - 1, k % 30));
    editor->idle();
    EXPECT_EQ(value(kPresetTableEntry), k);
    EXPECT_EQ(table->selectedEntry(), k);
    EXPECT_EQ(PathName_c(synth->getPresetPath(0)).fileName().text(), names[static_cast<size_t>(k)] + ".fxp");
  }
  // A selection out of view scrolls it in.
  EXPECT_TRUE(driver->wheel(100, 100, 1.0f));
  EXPECT_EQ(table->getFirstColumn(), 0);
  setEntry(kPresetTableEntry, 155);
  editor->idle();
  EXPECT_EQ(table->getFirstColumn(), 1);
  setEntry(kPresetTableEntry, 2);
  editor->idle();
  EXPECT_EQ(table->getFirstColumn(), 0);
}

TEST_F(FileTable, FileButtonsShowThePresetsNameOrItsBanksFolder) {
  const std::vector<std::string> names = savePresets(3);
  ASSERT_TRUE(synth->loadFxp(0, PathName_c(sys(bank / (names[1] + ".fxp")))));
  COnOffButtonFile* preset = nullptr;
  COnOffButtonFile* bankButton = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    bankButton = e.addFileButton(main, 1305, 300, e.getBitmap(16), 0);
    preset = e.addFileButton(main, 1306, 500, e.getBitmap(17), 1);
  });
  ASSERT_NE(preset, nullptr);
  ASSERT_NE(bankButton, nullptr);
  EXPECT_EQ(preset->getViewSize(), CRect::ofSize(500, 0, 220, 32));
  EXPECT_EQ(preset->getStates(), 2);
  EXPECT_EQ(preset->shownName(), names[1]);
  EXPECT_EQ(bankButton->shownName(), "Bank A");
  driver->render(true);
}

TEST_F(Controls, TheFileDialogButtonHandsOverThePathOrRunsItsAltCommand) {
  CFileDialog4Tw* button = nullptr;
  const PathName_c initial("Presets\\start.fxp");
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    button = e.addFileDialogButton(main, 1304, "Load Tuning", "Tuning Files", ExtensionList("*.tun *.txt"),
                                   "TuningFolder", &initial, 0, e.getBitmap(141), 300, 600, 50, 24);
  });
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->dialog().title, "Load Tuning");
  EXPECT_EQ(button->dialog().valueName(), "TuningFolder");
  std::vector<plat::FileDialogRequest> asked;
  std::string answer = "C:\\tunings\\just; rm -rf ~ $(x).tun";
  plat::setFileDialogResponder([&](const plat::FileDialogRequest& r, std::string& chosen) {
    asked.push_back(r);
    chosen = answer;
    return !answer.empty();
  });
  click(button);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Load Tuning");
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].first, "Tuning Files");
  EXPECT_EQ(asked[0].filters[0].second, "*.tun *.txt");
  // The path, whatever it holds, goes on as text.
  EXPECT_EQ(button->getText(), answer);
  EXPECT_FALSE(button->isPressed());
  // Cancelled: the text stays, nothing is sent.
  answer.clear();
  click(button);
  EXPECT_EQ(button->getText(), "C:\\tunings\\just; rm -rf ~ $(x).tun");
  // Alt+Shift: the command at once, lit for 375 ms, no dialog.
  button->setAltCommand(cmd::kNoAction, 7, 8);
  synth->take();
  click(button, kLButton | kAlt | kShift);
  const std::vector<Command> sent = synth->take(cmd::kNoAction);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 7);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(button->isPressed());
  driver->advance(400);
  EXPECT_FALSE(button->isPressed());
}

// ---- Buttons, grids and pads ----------------------------------------------------------------

TEST_F(Controls, MultiStateButtonsWrapBothWaysAndLampsIgnoreClicks) {
  COnOffButtonTw* button = nullptr;
  COnLightTw* lamp = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    button = e.addOnOffButton(main, kPageEntry, 20, 60, e.getBitmap(49));
    lamp = e.addLamp(main, kDestinationEntry, 20, 120, e.getBitmap(170));
  });
  ASSERT_NE(button, nullptr);
  // "GUI Edit Page" has ten values: ten states, each a tenth of the bitmap.
  EXPECT_EQ(button->getStates(), 10);
  EXPECT_EQ(button->getViewSize(), CRect::ofSize(20, 60, 132, 96 / 10));
  EXPECT_EQ(editor->controlEntry(kPageEntry).kind, CControlTw::kKindMultiState);
  setEntry(kPageEntry, 8);
  editor->idle();
  click(button);
  EXPECT_EQ(value(kPageEntry), 9);
  click(button);
  EXPECT_EQ(value(kPageEntry), 0);
  click(button, kRButton);
  EXPECT_EQ(value(kPageEntry), 9);
  editor->idle();
  EXPECT_EQ(button->frameIndex(), 9);

  ASSERT_NE(lamp, nullptr);
  setEntry(kDestinationEntry, -1);
  editor->idle();
  EXPECT_FALSE(lamp->isLit());
  setEntry(kDestinationEntry, 5);
  editor->idle();
  EXPECT_TRUE(lamp->isLit());
  click(lamp);
  EXPECT_EQ(value(kDestinationEntry), 5);
}

TEST_F(Controls, RadioGridsPickTheCellUnderThePointer) {
  CRadioButtonTw* grid = nullptr;
  CRadioButtonTw* perChoice = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    grid = e.addRadioButtons(main, kPageEntry, 20, 200, 3, 3, e.getBitmap(122), false);
    perChoice = e.addRadioButtons(main, kDestinationEntry, 200, 200, 4, -1, e.getBitmap(178), false);
    EXPECT_EQ(e.addRadioButtons(main, kPageEntry, 0, 0, 3, 0, e.getBitmap(122), false), nullptr);
  });
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(perChoice, nullptr);
  // One image per choice: 4 columns and -1 rows take a quarter of the bitmap's height.
  EXPECT_EQ(perChoice->getViewSize().height(), editor->getBitmap(178)->getHeight() / 4);
  EXPECT_EQ(grid->getViewSize(), CRect::ofSize(20, 200, 72, 48));
  // Row-major: the middle cell of the last row is index 7 of 0..8.
  clickAt({20 + 24 + 12, 200 + 32 + 8});
  EXPECT_FLOAT_EQ(grid->getEditValue(0), 7.0f / 8.0f);
  grid->setValue(7.0f / 8.0f);
  EXPECT_EQ(grid->selectedCell(), 7);
  clickAt({20 + 80, 200 + 8});  // outside: the value stays
  EXPECT_FLOAT_EQ(grid->valueAtPoint({20 + 80, 208}), 7.0f / 8.0f);
  // Column-major order counts down the columns first: the same cell is index 5.
  CRadioButtonTw columns(CRect::ofSize(20, 200, 72, 48), nullptr, 0, nullptr, 3, 3, false, true);
  EXPECT_FLOAT_EQ(columns.valueAtPoint({20 + 24 + 12, 200 + 32 + 8}), 5.0f / 8.0f);
}

TEST_F(Controls, AScrollBarBoundToTwoEntriesCentresItsThumbOnAPress) {
  auto* bar = static_cast<CScrollbar3*>(nullptr);
  auto* unbound = static_cast<CScrollbar3*>(nullptr);
  const int ids[] = {1315, 1314};  // position and visible fraction of the wave editor
  const int oneId[] = {1318};
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    bar = new CScrollbar3(CRect(782, 316, 1038, 328), &e, ids[0], e.getBitmap(76));
    e.bindControlMulti(bar, ids, 2, main);
    // An empty list binds nothing; the control still joins (and is owned by) the frame.
    unbound = new CScrollbar3(CRect(782, 340, 1038, 352), &e, 0, e.getBitmap(76));
    e.bindControlMulti(unbound, oneId, 0, main);
  });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(unbound->getParentView(), editor->mainEditFrame());
  EXPECT_EQ(editor->controlEntry(1318).mainControl, nullptr);
  EXPECT_EQ(bar->getBindingTag(1), 1314);
  EXPECT_EQ(editor->controlEntry(1314).mainControl, bar);
  // A tiny visible fraction still draws a thumb of 16 pixels.
  bar->setValueForTag(1314, 0.01f);
  EXPECT_EQ(bar->thumbLength(), CScrollbar3::kMinThumb);
  bar->setValueForTag(1314, 0.25f);
  EXPECT_EQ(bar->thumbLength(), 64);
  // A press on the track centres the thumb on the pointer: 160 - 32 - 782 ... of 192 free.
  EXPECT_FLOAT_EQ(bar->valueAtPoint({782 + 128, 320}), 96.0f / 192.0f);
  EXPECT_FLOAT_EQ(bar->valueAtPoint({782 + 10, 320}), 0.0f);
  EXPECT_FLOAT_EQ(bar->valueAtPoint({782 + 250, 320}), 1.0f);
  bar->setValueForTag(1315, 0.5f);
  EXPECT_EQ(bar->thumbRect(), CRect(782 + 96, 316, 782 + 160, 328));
}

TEST_F(Controls, AnOnOffBarPaintsTheCellsItIsDraggedAcross) {
  COnOffBar* bar = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) { bar = e.addOnOffBar(main, kGatorLeftEntry, 300, e.getBitmap(155), e.getBitmap(156)); });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getViewSize(), CRect(24, 300, 24 + 16 * 18 + 30, 300 + 18));
  bar->setDisplayText(kGatorLeftEntry, "0000000000000000");
  const int step = 18 + COnOffBar::kGap;
  driver->press(24 + 2 * step + 5, 305);
  EXPECT_EQ(bar->getText(), "0010000000000000");
  driver->move(24 + 4 * step + 5, 305);
  driver->move(24 + 6 * step + 5, 305);
  driver->release(24 + 6 * step + 5, 305);
  EXPECT_EQ(bar->getText(), "0010101000000000");
  // From a '1' cell the drag clears.
  driver->press(24 + 2 * step + 5, 305);
  driver->move(24 + 4 * step + 5, 305);
  driver->release(24 + 4 * step + 5, 305);
  EXPECT_EQ(bar->getText(), "0000001000000000");
}

TEST_F(Controls, CommandButtonsSendOncePerPress) {
  CTouchAreaTw* area = nullptr;
  CTouchOnOff* onOff = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    area = e.addTouchArea(main, 1307, cmd::kNoAction, 4, 5, 20, 400, 34, 40, e.getBitmap(192));
    onOff = e.addTouchOnOff(main, kPageEntry, cmd::kNoAction, 6, 7, 100, 400, e.getBitmap(191));
    EXPECT_EQ(e.addTouchOnOff(main, kPageEntry, 1, 0, 0, 0, 0, nullptr), nullptr);
  });
  ASSERT_NE(area, nullptr);
  ASSERT_NE(onOff, nullptr);
  EXPECT_EQ(onOff->getViewSize().height(), 120 / 3);
  // Held through many idles: one command, on the draw after the press.
  driver->press(30, 410);
  for (int i = 0; i < 5; ++i) editor->idle();
  driver->release(30, 410);
  editor->idle();
  editor->idle();
  std::vector<Command> sent = synth->take(cmd::kNoAction);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 4);
  EXPECT_EQ(sent[0].b, 5);
  EXPECT_TRUE(area->isPressedLook());
  driver->advance(600);
  EXPECT_FALSE(area->isPressedLook());
  // The on/off button sends only while its value is on.
  setEntry(kPageEntry, 0);
  editor->idle();
  click(onOff);
  editor->idle();
  editor->idle();
  EXPECT_TRUE(synth->take(cmd::kNoAction).empty());
  setEntry(kPageEntry, 9);
  editor->idle();
  click(onOff);
  EXPECT_EQ(onOff->frameIndex(), 2);
  editor->idle();
  editor->idle();
  sent = synth->take(cmd::kNoAction);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 6);
  driver->advance(400);
  EXPECT_EQ(onOff->frameIndex(), 1);
}

TEST_F(Controls, TheTestPadPlaysLouderToTheRightAndEndsOnRelease) {
  CTriggerPad* pad = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) { pad = e.addTriggerPad(main, 7, e.getBitmap(165)); });
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->getTag(), tags::kInstrumentRow);
  EXPECT_EQ(editor->controlEntry(tags::kInstrumentRow).mainControl, pad);
  const CRect r = pad->getViewSize();
  EXPECT_EQ(r, CRect::ofSize(142, 644, 36, 16));
  struct Press {
    int dx, velocity;
  };
  for (const Press p : {Press{r.width() - 1, 127}, Press{r.width() - 2, 127}, Press{0, 1}, Press{17, 17 * 127 / 34}}) {
    driver->press(r.left + p.dx, r.top + 4);
    driver->move(r.left + p.dx, r.top + 6);
    driver->release(r.left + p.dx, r.top + 6);
    const std::vector<Command> sent = synth->take(cmd::kPlayGuiNote);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].a, tags::kInstrumentRow);
    EXPECT_EQ(sent[0].note, 60);
    EXPECT_EQ(sent[0].velocity, p.velocity) << p.dx;
    EXPECT_EQ(sent[1].velocity, 0);
  }
  // A host that takes the mouse away mid-press still ends the note.
  driver->press(r.left + 5, r.top + 4);
  editor->cancelAllTracking();
  const std::vector<Command> cancelled = synth->take(cmd::kPlayGuiNote);
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[1].velocity, 0);
  // A pad two pixels wide has no span to divide: full velocity.
  CTriggerPad narrow(CRect::ofSize(0, 0, 2, 10), nullptr, synth.get(), nullptr);
  EXPECT_EQ(narrow.velocityAt(0), 127);
  EXPECT_EQ(narrow.velocityAt(1), 127);
}

TEST_F(Controls, ChoiceSelectorsSelectWithTheLeftButtonAndToggleWithTheRight) {
  CRadioInfo2* selector = nullptr;
  const int toggles[] = {testpage::kVolumeEntry, 1305, 1306};
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    const CColor colours[4] = {kWhiteCColor, kWhiteCColor, kWhiteCColor, kWhiteCColor};
    selector = new CRadioInfo2(CRect::ofSize(600, 100, 38, 3 * 18), &e, kPageEntry, e.getBitmap(132), 3, "A;B", colours);
    e.bindRadioGroup(selector, kPageEntry, toggles, 3, main);
  });
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->getBindingTag(0), kPageEntry);
  EXPECT_EQ(selector->getBindingTag(1), testpage::kVolumeEntry);
  EXPECT_EQ(selector->getBindingTag(3), 1306);
  EXPECT_EQ(editor->controlEntry(1306).mainControl, selector);
  // A text list shorter than the choices shows nothing for the missing one.
  EXPECT_EQ(selector->choiceText(1), "B");
  EXPECT_EQ(selector->choiceText(2), "");
  driver->render(true);
  // The second of three choices is the middle of the selection's range.
  clickAt({610, 100 + 18 + 9});
  EXPECT_FLOAT_EQ(selector->getEditValue(0), 0.5f);
  EXPECT_EQ(value(kPageEntry), 4);
  setEntry(kPageEntry, 9);
  editor->idle();
  EXPECT_EQ(selector->selectedChoice(), 2);
  // The right button flips the toggle of the choice under the pointer, and only that.
  setEntry(testpage::kVolumeEntry, synth->getMappedParameter(testpage::kVolumeEntry)->desc->max);
  editor->idle();
  clickAt({610, 100 + 9}, kRButton);
  EXPECT_EQ(value(testpage::kVolumeEntry), synth->getMappedParameter(testpage::kVolumeEntry)->desc->min);
  EXPECT_EQ(value(kPageEntry), 9);
}

TEST_F(Controls, StepPadsEditTheirStepByDraggingWithinTheByteRanges) {
  CStepSeqPad* pad = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    const CColor colours[3] = {kWhiteCColor, kWhiteCColor, kWhiteCColor};
    pad = new CStepSeqPad(CRect::ofSize(700, 400, 72, 30), &e, 1542, 0, e.getBitmap(120), e.getBitmap(115), colours);
    e.bindControl(pad, 1542, main);
  });
  ASSERT_NE(pad, nullptr);
  const char step[8] = {1, 9, 61, 101, 51, 1, 1, 0};
  pad->setDisplayText(1542, std::string(step, 7));
  // The note offset zone: 30 pixels up raise it by 10.
  driver->drag(705, 405, 705, 375, 6);
  EXPECT_EQ(pad->byteValue(2), 70);
  driver->drag(705, 405, 705, 100, 6);
  EXPECT_EQ(pad->byteValue(2), 108);
  driver->click(705, 405, kLButton | kControl);
  EXPECT_EQ(pad->byteValue(2), 60);
  EXPECT_EQ(CStepSeqPad::velocityText(0), "Off");
  EXPECT_EQ(CStepSeqPad::velocityText(128), "Tie");
  EXPECT_EQ(CStepSeqPad::noteText(48), "-12");
  EXPECT_EQ(CStepSeqPad::noteText(61), "+1");
}

// ---- Factories ------------------------------------------------------------------------------

TEST_F(Controls, FactoriesScaleBindAndRefuseWhatTheyCannotMake) {
  CVarDisplay* display = nullptr;
  CLabelTw* label = nullptr;
  CLabelTw* paramLabel = nullptr;
  open([&](FactoryEditor& e, CModulFrameTw* main) {
    display = e.addVarDisplay(main, testpage::kVolumeEntry, 10, 10, 40, 14, kWhiteCColor);
    EXPECT_EQ(e.addVarDisplay(main, testpage::kVolumeEntry, 10, 10, 0, 14, kWhiteCColor), nullptr);
    EXPECT_EQ(e.addVarDisplay(nullptr, testpage::kVolumeEntry, 10, 10, 40, 14, kWhiteCColor), nullptr);
    label = e.addLabel(main, 1303, 10, 30, 40, 14, kWhiteCColor, 0);
    EXPECT_EQ(e.addLabel(main, 1303, 10, 30, 40, 0, kWhiteCColor, 0), nullptr);
    paramLabel = e.addParameterLabel(main, kPageEntry, 10, 50, 40, 14, kWhiteCColor);
    EXPECT_EQ(e.addOnOffButton(main, kPageEntry, 0, 0, nullptr), nullptr);
    EXPECT_EQ(e.addTriggerPad(main, 0, nullptr), nullptr);
    EXPECT_EQ(e.addMenu(main, kDestinationEntry, 0, 0, 0, 16, kWhiteCColor, 1, false, 0), nullptr);
  });
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->getViewSize(), CRect(10, 10, 50, 24));
  EXPECT_EQ(editor->controlEntry(testpage::kVolumeEntry).kind, CControlTw::kKindNumber);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getTextAlign(), 0);
  ASSERT_NE(paramLabel, nullptr);
  EXPECT_FALSE(paramLabel->getMouseEnabled());
  std::string page;
  synth->getMappedDisplay(kPageEntry, page);
  EXPECT_EQ(paramLabel->getDisplayText(), page);
  // A menu bound to an entry without parameter takes 0 as its default.
  auto* orphan = new CMenuWithSub(CRect(0, 0, 10, 10), editor, 1241, synth.get(), kWhiteCColor, true, 0);
  editor->bindMenu(orphan, 1241, editor->mainEditFrame());
  if (!synth->getMappedParameter(1241)) {
    EXPECT_EQ(orphan->getDefaultValue(), 0.0f);
  }
}

// ---- The shared bitmaps ---------------------------------------------------------------------

TEST(SharedBitmaps, TwoPluginsEditorsShareOneBitmapPerIdAndTheLastToCloseReleasesThem) {
  ASSERT_EQ(SharedBitmapCache::editorCount(), 0);
  auto first = std::make_unique<Veltrane_c>(&quietHost);
  auto second = std::make_unique<Veltrane_c>(&quietHost);
  for (Veltrane_c* s : {first.get(), second.get()}) {
    s->open();
    ASSERT_TRUE(s->isOpened());
  }
  auto madeA = std::make_unique<FactoryEditor>(first.get(), nullptr);
  auto* a = madeA.get();
  first->installEditor(std::move(madeA));
  auto madeB = std::make_unique<FactoryEditor>(second.get(), nullptr);
  auto* b = madeB.get();
  second->installEditor(std::move(madeB));
  EXPECT_EQ(SharedBitmapCache::editorCount(), 2);
  ASSERT_TRUE(a->open(&parentToken));
  ASSERT_TRUE(b->open(&parentToken));
  {
    FrameDriver da(*a->getFrame());
    da.render(true);
  }
  // Test processes running side by side share the size setting: each editor is compared
  // with the cache at its own size, and with the other when both have the same.
  for (int id : {1, 106, 91, 50, 53}) {
    const CBitmapRef fromA = a->getBitmap(id);
    ASSERT_NE(fromA, nullptr) << id;
    EXPECT_EQ(fromA.get(), SharedBitmapCache::get(id + kGuiSizeIdOffset * a->getGuiSize()).get()) << id;
    EXPECT_EQ(b->getBitmap(id).get(), SharedBitmapCache::get(id + kGuiSizeIdOffset * b->getGuiSize()).get()) << id;
    if (a->getGuiSize() == b->getGuiSize()) {
      EXPECT_EQ(fromA.get(), b->getBitmap(id).get()) << id;
    }
  }
  const int filled = SharedBitmapCache::filledSlots();
  EXPECT_GE(filled, 5);
  std::weak_ptr<CBitmap> knob = a->getBitmap(106);
  const int knobSlot = 106 + kGuiSizeIdOffset * a->getGuiSize();
  // The first plug-in goes with its editor: the images stay for the other.
  first.reset();
  EXPECT_EQ(SharedBitmapCache::editorCount(), 1);
  EXPECT_EQ(SharedBitmapCache::filledSlots(), filled);
  EXPECT_FALSE(knob.expired());
  EXPECT_EQ(knob.lock().get(), SharedBitmapCache::get(knobSlot).get());
  b->close();
  EXPECT_EQ(SharedBitmapCache::filledSlots(), filled);
  // The last one: every slot emptied and every image freed.
  second.reset();
  EXPECT_EQ(SharedBitmapCache::editorCount(), 0);
  EXPECT_EQ(SharedBitmapCache::filledSlots(), 0);
  EXPECT_TRUE(knob.expired());
}

}  // namespace

}  // namespace control_factories_test
