// Every control of the product's complete editor, on every page and panel it can show, driven
// as a user drives it (each choice of its menu or grid, a click, a drag), must show an effect:
// a parameter of the sound or the setup took another value, the page or a panel changed, the
// product carried out a command (accepted, and something changed), a curve, file, list or the
// controller table changed, a dialog or a message came up. A control bound to the editor
// state must do more than change that state itself; no command may be refused; a grid's cells
// reach every value of its parameter. The walk runs in parts of the editor side by side; the
// views together show every control working; the controls whose purpose reaches further than
// their own value must bring about what they say. Controls made to show only are listed with
// their reasons, and must not react to a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/CControlTw.h"
#include "editor/CFileDialog4Tw.h"
#include "editor/CFileTable_c.h"
#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "editor/CMenuBase.h"
#include "editor/CModulFrameTw.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CPlusMinusDisplay.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CScrollbar3.h"
#include "editor/CSliderN5.h"
#include "editor/CTouchAreaTw.h"
#include "editor/VeltraneEditor_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/LevelArray_c.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "shell/SysGlo_c.h"
#include "voice/ECS3_c.h"
#include "../platform/TestFolder.h"
#include "OffscreenEditor.h"
#include "tests/instrument/ControllerAssignments.h"

namespace every_control_alive_test {

namespace {

namespace fs = std::filesystem;
using Tmp = VeltraneTmp_c;

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The product, counting the commands its dispatcher accepts and refuses.
class ProbedProduct : public Veltrane_c {
 public:
  using Veltrane_c::Veltrane_c;
  bool handleCommand(int code, int a, int b, void* item) override {
    const bool ok = Veltrane_c::handleCommand(code, a, b, item);
    (ok ? accepted : refused).push_back({code, a, b});
    return ok;
  }
  struct Command {
    int code, a, b;
  };
  std::vector<Command> accepted, refused;
};

int parentToken = 0;

// Entries whose changes every gesture may bring along and which prove nothing: the value
// hint and the level readout under the pointer, and whether the hint shows.
const std::set<int> kNoise = {1245, 1246, 1247};
// Frames 9 and 10 take turns with the value hint.
const std::set<int> kNoiseFrames = {9, 10};

// Controls made to show only, by an entry they are bound to, with the reason.
struct ShowOnly {
  int first, last, step;
  const char* reason;
};
const std::vector<ShowOnly>& showOnly() {
  static const std::vector<ShowOnly> table = {
      {1245, 1245, 1, "the value hint: the text of the value last touched"},
      {1501, 1501, 1, "the microtuning file's name; the LOAD button beside it chooses the file"},
      {1578, 1578, 1, "the arpeggiator's step count as text; the pads and the length knob set it"},
      {1639, 1639, 1, "the startup sound's name; the PATH button beside it chooses the file"},
      {1504, 1507, 1, "the lamps of velocity, wheels and pressure: they light when the sound uses them"},
      {1380, 1431, 17, "the lamp of an oscillator's unison voices"},
      {2555, 2579, 1, "the lines of a sound's id history"},
      {1348, 1348, 1, "the bank page's title"},
      {1352, 1352, 1, "the sound page's title"},
      {1358, 1358, 1, "the waveform load page's title"},
      {1364, 1364, 1, "the waveform blend page's title"},
      {1369, 1369, 1, "the filter-shape load page's title"},
      {1373, 1373, 1, "the filter-shape blend page's title"},
      // The controller page: channel, controller and target of each assignment are shown; the
      // range displays and the delete button of a row without an assignment take no mouse.
      {1643, 1643 + 7 * 122, 7, "an assignment's MIDI channel"},
      {1644, 1644 + 7 * 122, 7, "an assignment's controller number"},
      {1645, 1645 + 7 * 122, 7, "an assignment's target parameter"},
  };
  return table;
}

const ShowOnly* showOnlyReason(int entry) {
  for (const ShowOnly& s : showOnly())
    if (entry >= s.first && entry <= s.last && (entry - s.first) % s.step == 0) return &s;
  return nullptr;
}

// Every value of the product and its editor a control could change, and what came up.
struct World {
  std::vector<int64_t> entries;          // value and text of each map entry
  std::vector<const void*> targets;      // the part each map entry addresses
  std::vector<size_t> curves;            // the four wave stores' curves and shown wave
  std::vector<uint8_t> controllers;      // the controller table
  size_t lists = 0;                      // the bank, preset and level-file lists
  size_t files = 0;                      // the library folder's files and their sizes
  std::set<int> frames;                  // frames shown
  std::vector<int> levelEditors;         // zoom, scroll, selection of the level editors
  size_t accepted = 0, refused = 0, dialogs = 0, messages = 0;
  int audio = 0;                         // commands waiting for the audio thread
};

size_t hashText(const std::string& s) { return std::hash<std::string>()(s); }

class EveryControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings of its own: the walk changes them, and they outlive the plug-in.
    fs::create_directories(root.native() / "settings" / "user");
    fs::create_directories(root.native() / "settings" / "machine");
    plat::settings::setRootsForTesting((root.native() / "settings" / "user").string(),
                                       (root.native() / "settings" / "machine").string());
    synth = std::make_unique<ProbedProduct>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    dispatch.emplace(*synth);
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      ++messages;
      lastMessage = r.title + ": " + r.text;
      return r.kind == plat::BoxKind::YesNo ? plat::kAnswerYes : plat::kAnswerOk;
    });
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& chosen) {
      ++dialogs;
      lastDialogStart = r.startFolder;
      if (r.title == "Set Startup Sound") {
        chosen = sys(library / "Bank B" / "Other.fxp");
        return true;
      }
      if (r.title == "Load Microtuning") {
        chosen = sys(root.native() / "Tuning.tun");
        return true;
      }
      if (r.kind == plat::DialogKind::Save) {
        chosen = sys(root.native() / "Saved" / (r.title + "." + (r.defaultExtension.empty() ? "x" : r.defaultExtension)));
        return true;
      }
      return false;
    });
    makeLibrary();
    auto made = std::make_unique<OffscreenEditor>(synth.get());
    editor = made.get();
    synth->installEditor(std::move(made));
    setValue(1243, 0);  // the size outlives the plug-in: every test starts at M
    ASSERT_TRUE(editor->open(&parentToken));
    driver.emplace(*editor->getFrame());
  }
  void TearDown() override {
    plat::setMessageBoxResponder(nullptr);
    plat::setFileDialogResponder(nullptr);
    driver.reset();
    if (editor) editor->close();
    dispatch.reset();
    synth.reset();
    plat::settings::setRootsForTesting("", "");
  }

  static std::string sys(const fs::path& p) { return plat::files::fromNative(p.string()); }
  // A wave of 64 harmonics, every second one (from `offset`) at `on`, the others at `off` dB.
  static std::string comb(int offset, float on, float off) {
    LevelArray_c w(WaveROMVeltrane_c::kWavePoints, true);
    for (int h = 1; h <= 64; ++h) w.setLevelDb(h, (h + offset) % 2 == 0 ? on : off);
    return w.textString();
  }

  // A library of two banks, waveforms and filter shapes, each file made by the product.
  void makeLibrary() {
    library = root.native() / "Library";
    fs::create_directories(library / "Bank A");
    fs::create_directories(library / "Bank B");
    fs::create_directories(root.native() / "Waveforms");
    fs::create_directories(root.native() / "Filtershapes");
    fs::create_directories(root.native() / "Saved");
    Synth::HostCallScope gui(*synth);
    // Three sounds in Bank A of different volumes and ratings, one in Bank B.
    const struct {
      const char* bank;
      const char* name;
      int volume, rating;
    } sounds[] = {{"Bank A", "Alpha", -20, 1}, {"Bank A", "Beta", -40, 3}, {"Bank A", "Gamma", -60, 4},
                  {"Bank B", "Other", -80, 2}};
    const int32_t keptVolume = synth->globals().getValue(0, VeltraneGlo_c::MainVol);
    for (const auto& s : sounds) {
      synth->globals().setValue(0, VeltraneGlo_c::MainVol, s.volume);
      ASSERT_TRUE(synth->saveFxp(0, PathName_c(sys(library / s.bank / (std::string(s.name) + ".fxp")))));
    }
    synth->globals().setValue(0, VeltraneGlo_c::MainVol, keptVolume);
    // Three waveform pairs and three filter shapes of their own shapes.
    for (int i = 0; i < 3; ++i) {
      WaveROMVeltrane_c& store = *synth->waveStore(3);
      // Harmonics far above and far below the oscillators' own: a blend toward them raises
      // some and lowers others.
      store.setCurveText(CurveWaveA, comb(i, 0.0f, -60.0f));
      store.setCurveText(CurveWaveB, comb(i + 1, 0.0f, -60.0f));
      ASSERT_TRUE(store.saveWaveFile(sys(root.native() / "Waveforms" / ("Wave" + std::to_string(i) + ".vyg")), true));
      // A shape with one raised band: moved by a blend's shift, it changes what it blends.
      LevelArray_c shape(WaveROMVeltrane_c::kFilterPoints, false);
      for (int b = 0; b < shape.pointCount(); ++b) shape.setLevelDb(b, b == 80 + 40 * i ? 0.0f : -40.0f);
      store.setCurveText(CurveFilter, shape.textString());
      ASSERT_TRUE(store.saveWaveFile(sys(root.native() / "Filtershapes" / ("Shape" + std::to_string(i) + ".vyf")), false));
    }
    std::ofstream(root.native() / "Tuning.tun") << "[Tuning]\nnote 69=440\nnote 70=470\n";
    // The startup sound names the library (the folder above its bank); Beta of Bank A plays.
    synth->sysGlo().setText(0, SysGlo_c::DefaultPresetPath, sys(library / "Bank A" / "Beta.fxp").c_str());
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Beta.fxp"))));
    ASSERT_EQ(synth->presetList(0)->count(), 3);
    ASSERT_EQ(synth->bankList(0)->count(), 2);
    ASSERT_TRUE(synth->presetList(0)->setRating(0, 1));
    ASSERT_TRUE(synth->presetList(0)->setRating(1, 3));
    ASSERT_TRUE(synth->presetList(0)->setRating(2, 4));
    // Each oscillator plays and shows a wave of its own, so the level editors differ.
    for (int k = 0; k < 4; ++k) {
      synth->waveStore(k)->setCurveText(CurveWaveA, comb(k, -20.0f - 3.0f * k, -30.0f));
      synth->waveStore(k)->setCurveText(CurveWaveB, comb(k + 2, -25.0f, -20.0f - 3.0f * k));
      synth->waveStore(k)->setFilterPreset(1 + k);
      synth->tone(0).generator.setValue(0, GenVeltrane_c::POn + k, 1);
    }
    assign();
    synth->refreshEditorPage();
  }
  // Four controller assignments, in an order each of the page's three sorts changes.
  void assign() {
    writeAssignments(*synth->controllerTable(), {{1, 20, 300}, {1, 10, 100}, {2, 60, 50}, {1, 60, 200}});
    if (editor != nullptr) editor->enableControllerRows();
  }

  // ---- Setting values as an edit would ----
  void setValue(int entry, int v) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    // The position whose value is v, through the parameter's curve.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 40; ++i) {
      const float mid = 0.5f * (lo + hi);
      (p->normalizedToValue(mid) < v ? lo : hi) = mid;
    }
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi);
    editor->idle();
  }
  int value(int entry) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    return p != nullptr ? p->value.load() : 0;
  }
  void idle(int n = 3) {
    for (int i = 0; i < n; ++i) editor->idle();
  }

  // ---- What is on the screen ----
  bool attached(const CView* v) const {
    for (const CView* p = v; p != nullptr; p = p->getParentView())
      if (p == editor->getFrame()) return true;
    return false;
  }
  // Every control in the window's tree, in the order it holds them.
  void collect(const CViewContainer* c, std::vector<CControl*>& out) const {
    for (int i = 0; i < c->getNbViews(); ++i) {
      CView* v = c->getView(i);
      if (auto* container = dynamic_cast<CViewContainer*>(v)) {
        collect(container, out);
      } else if (auto* control = dynamic_cast<CControl*>(v)) {
        out.push_back(control);
      }
    }
  }
  std::vector<CControl*> shownControls() const {
    std::vector<CControl*> out;
    collect(editor->getFrame(), out);
    return out;
  }
  std::vector<CControl*> allControls() const {
    std::vector<CControl*> out;
    std::set<CControl*> seen;
    for (int id = 1; id <= VeltraneEditor_c::kFrames; ++id)
      if (const CModulFrameTw* f = editor->frameById(id)) {
        std::vector<CControl*> in;
        collect(f, in);
        for (CControl* c : in)
          if (seen.insert(c).second) out.push_back(c);
      }
    return out;
  }
  static std::vector<int> entriesOf(const CControl* c) {
    std::vector<int> out;
    if (const auto* tw = dynamic_cast<const CControlTw*>(c)) {
      for (int i = 0; i < tw->getBindingCount(); ++i) out.push_back(tw->binding(i).tag);
    } else {
      out.push_back(c->getTag());
    }
    return out;
  }

  World world() {
    World w;
    for (int e = 0; e < SynthEditor_c::kEntriesInUse; ++e) {
      const Parameter_c* p = synth->getMappedParameter(e);
      int64_t v = p == nullptr ? INT64_MIN : static_cast<int64_t>(p->value.load());
      if (p != nullptr && p->textBuffer() != nullptr) v ^= static_cast<int64_t>(hashText(p->textBuffer()) << 1);
      w.entries.push_back(v);
      const EPAS_c* m = synth->mapEntry(e);
      w.targets.push_back(m != nullptr ? static_cast<const void*>(m->part) : nullptr);
      w.targets.push_back(m != nullptr ? reinterpret_cast<const void*>(static_cast<intptr_t>(m->parameter)) : nullptr);
    }
    for (int k = 0; k < 4; ++k) {
      const WaveROMVeltrane_c* s = synth->waveStore(k);
      for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) w.curves.push_back(hashText(s->curveText(c)));
      w.curves.push_back(reinterpret_cast<size_t>(s->displayStore()));
    }
    w.controllers = synth->controllerTable()->chunk();
    std::string lists;
    for (const FileList_c* l : {synth->bankList(0), synth->presetList(0), &synth->waveformFiles(), &synth->filterShapeFiles()})
      for (int i = 0; i < l->count(); ++i) lists += l->entryPath(i).text() + "|";
    w.lists = hashText(lists);
    std::string files;
    for (const auto& f : fs::recursive_directory_iterator(root.native()))
      if (f.is_regular_file()) files += f.path().string() + ":" + std::to_string(f.file_size()) + "|";
    w.files = hashText(files);
    for (int id = 1; id <= VeltraneEditor_c::kFrames; ++id)
      if (!kNoiseFrames.count(id) && attached(editor->frameById(id))) w.frames.insert(id);
    for (int entry : {tags::kWaveLevelEditor, tags::kFilterLevelEditor})
      if (const auto* s = dynamic_cast<const CSliderN5*>(editor->controlEntry(entry).mainControl))
        w.levelEditors.insert(w.levelEditors.end(), {s->firstVisible(), s->lastVisible(), s->isSelectionOn() ? 1 : 0,
                                                     s->getTool(), static_cast<int>(s->patternBits()), s->patternPeriod(),
                                                     static_cast<int>(s->curveExponent() * 1000.0f)});
    w.accepted = synth->accepted.size();
    w.refused = synth->refused.size();
    w.dialogs = dialogs;
    w.messages = messages;
    w.audio = synth->audioRing().pendingCount();
    return w;
  }

  // What changed between two worlds; `own` are the control's entries.
  struct Change {
    bool ownValue = false;  // an entry of the control itself
    std::vector<std::string> other;  // everything else
    bool refused = false;
  };
  Change compare(const World& a, const World& b, const std::vector<int>& own) {
    Change c;
    for (size_t e = 0; e < a.entries.size(); ++e) {
      if (a.entries[e] == b.entries[e] || kNoise.count(static_cast<int>(e))) continue;
      if (std::find(own.begin(), own.end(), static_cast<int>(e)) != own.end())
        c.ownValue = true;
      else
        c.other.push_back("entry " + std::to_string(e));
    }
    if (a.targets != b.targets) c.other.push_back("what the level editors edit");
    if (a.curves != b.curves) c.other.push_back("a wave store's curves");
    if (a.controllers != b.controllers) c.other.push_back("the controller table");
    if (a.lists != b.lists) c.other.push_back("the file lists");
    if (a.files != b.files) c.other.push_back("the files");
    if (a.frames != b.frames) c.other.push_back("the frames shown");
    if (a.levelEditors != b.levelEditors) c.other.push_back("the level editors' view");
    if (b.dialogs > a.dialogs) c.other.push_back("a file dialog");
    if (b.messages > a.messages) c.other.push_back("a message: " + lastMessage);
    if (b.audio > a.audio) c.other.push_back("a note for the audio thread");
    // The library folder shown in the system's file browser, outside the window.
    for (size_t i = a.accepted; i < synth->accepted.size() && i < b.accepted; ++i)
      if (synth->accepted[i].code == 58) c.other.push_back("the library folder shown");
    c.refused = b.refused > a.refused;
    return c;
  }

  // ---- The views: the page and panels the test shows, by the entries that choose them ----
  struct View {
    View(std::string n, std::vector<std::pair<int, int>> v, std::function<void()> up = {}, std::vector<int> f = {},
         std::function<void()> first = {})
        : name(std::move(n)), values(std::move(v)), setUp(std::move(up)), frames(std::move(f)), once(std::move(first)) {}
    std::string name;
    std::vector<std::pair<int, int>> values;
    std::function<void()> setUp;  // further state the view starts from
    std::vector<int> frames;      // the frames whose controls the view is for (empty: all)
    std::function<void()> once;   // state set up when the view is shown first
    std::string group;            // the part of the editor it belongs to
  };
  bool within(const CControl* c, const std::vector<int>& frames) const {
    if (frames.empty()) return true;
    for (int id : frames)
      for (const CView* p = c; p != nullptr; p = p->getParentView())
        if (p == editor->frameById(id)) return true;
    return false;
  }
  void show(const View& v) {
    if (editor->getFrame()->getModalView() != nullptr) driver->keyDown(0, VKEY_ESCAPE);
    for (const auto& [entry, x] : base())
      if (value(entry) != x) setValue(entry, x);
    if (v.once && &v != lastOnce) v.once();
    lastOnce = &v;
    if (v.setUp) v.setUp();
    for (const auto& [entry, x] : v.values)
      if (value(entry) != x) setValue(entry, x);
    idle();
  }
  // What every view starts from: the main page, no level editor, the first of everything.
  static std::vector<std::pair<int, int>> base() {
    return {{1248, 0}, {1254, 0}, {1255, 0}, {1257, 0}, {tags::kEditPage, 0}, {1244, -2},
            {1258, 0},  {1259, 0}, {1260, 0},  {1262, 0},  {1263, 0}, {1584, 0}, {1585, 0}};
  }
  void post(int code, int a, int b) {
    synth->postIdleCommand(code, a, b);
    idle();
  }

  // ---- Gestures ----
  static CPoint centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Past the double-click time and every light (a file table waits longer for a second click).
  void settle(uint32_t ms = 600) {
    driver->advance(ms, 200);
    idle(2);
  }
  void click(const CPoint& p, int buttons = kLButton) {
    driver->click(p.x, p.y, buttons);
    settle();
  }
  void drag(const CRect& r, int dx, int dy) {
    const CPoint p = centre(r);
    driver->drag(p.x, p.y, p.x + dx, p.y + dy, 6);
    settle();
  }
  // The menu's options in the order of its entries, each with its entry and its submenu row.
  struct Option {
    int option, entry, row;  // row -1: an entry of the main menu
  };
  static std::vector<Option> optionsOf(CMenuWithSub* menu) {
    std::vector<Option> out;
    int cursor = 0;
    for (int e = 0; e < menu->getNbEntries(); ++e) {
      if (auto* sub = dynamic_cast<CSubMenuTw*>(menu->getSubMenu(e))) {
        for (int r = 0; r < sub->getNbEntries(); ++r) out.push_back({sub->getFirstEntry() + r, e, r});
        cursor = sub->getFirstEntry() + sub->getNbEntries();
      } else {
        out.push_back({cursor++, e, -1});
      }
    }
    return out;
  }
  bool choose(CMenuWithSub* menu, const Option& o) {
    click(centre(menu->getFrameRect()));
    auto* popup = dynamic_cast<CMenuPopupView*>(editor->getFrame()->getModalView());
    if (popup == nullptr) return false;
    // The entry's row, scrolled into view where the box scrolls.
    auto rowOf = [&](int column, int index) {
      CRect r = popup->entryRect(column, index);
      while (r.isEmpty() && popup->scroll(column, true)) r = popup->entryRect(column, index);
      return r;
    };
    const CRect r0 = rowOf(0, o.entry);
    if (r0.isEmpty()) return false;
    const CPoint p0(r0.left + 20, (r0.top + r0.bottom) / 2);
    if (o.row < 0) {
      click(p0);
    } else {
      driver->move(p0.x, p0.y, 0);
      if (popup->getColumns().size() < 2) return false;
      const CRect r1 = rowOf(1, o.row);
      if (r1.isEmpty()) return false;
      click({r1.left + 20, (r1.top + r1.bottom) / 2});
    }
    if (editor->getFrame()->getModalView() != nullptr) {
      driver->keyDown(0, VKEY_ESCAPE);
      return false;
    }
    return true;
  }

  // One gesture and what it changed.
  struct Trial {
    std::string gesture;
    Change change;
  };

  // Drives one control; empty when it showed an effect every time it should have.
  std::string drive(CControl* control, const View& view) {
    const std::vector<int> own = entriesOf(control);
    const int tag = own.empty() ? -1 : own[0];
    const Part_c* part = nullptr;
    if (const EPAS_c* m = synth->mapEntry(tag)) part = m->part;
    // Editor-state values that only hold a setting for a later action act like any setting.
    const bool editorState = part == &synth->editorState() && !laterSetting(tag);
    std::vector<Trial> trials;
    auto trial = [&](const std::string& name, const std::function<void()>& gesture) {
      const World before = world();
      gesture();
      trials.push_back({name, compare(before, world(), own)});
      return trials.back().change;
    };
    auto effective = [&](const Change& c) { return !c.refused && (!c.other.empty() || (c.ownValue && !editorState)); };
    std::ostringstream fault;
    auto require = [&](const Trial& t) {
      if (t.change.refused) fault << " [" << t.gesture << ": a command was refused]";
      else if (!effective(t.change))
        fault << " [" << t.gesture << ": " << (t.change.ownValue ? "only its own editor-state value changed" : "nothing changed")
              << "]";
    };
    const CRect r = control->getFrameRect();

    if (auto* menu = dynamic_cast<CMenuWithSub*>(control)) {
      // Every choice of a short list, a few of a long one; an action menu (copy, paste, init,
      // the tools) acts on each choice, the one it shows too.
      const MenuActions* actions = menuActions(tag);
      std::vector<Option> options = optionsOf(menu);
      std::vector<Option> chosen;
      const int current = menu->getCurrentOption();
      if (options.size() <= 9 || actions != nullptr) {
        for (const Option& o : options)
          if (o.option != current || actions != nullptr) chosen.push_back(o);
      } else {
        for (size_t i : {options.size() / 2, size_t(1), options.size() - 1})
          if (options[i].option != current) chosen.push_back(options[i]);
      }
      for (const Option& o : chosen) {
        const bool copy = actions != nullptr && std::count(actions->copies.begin(), actions->copies.end(), o.option) > 0;
        // What a paste or an init acts on is first made to differ from what it will bring.
        if (actions != nullptr && !copy && actions->perturb) actions->perturb(o.option);
        bool ok = true;
        trial("choice " + std::to_string(o.option), [&] { ok = choose(menu, o); });
        if (!ok) fault << " [choice " << o.option << " could not be chosen]";
        if (copy) {
          // A copy fills a clipboard, which shows only in the paste chosen after it.
          if (trials.back().change.refused) fault << " [choice " << o.option << ": a command was refused]";
        } else {
          require(trials.back());
        }
        show(view);
      }
      return fault.str();
    }
    auto* tw = dynamic_cast<CControlTw*>(control);
    if (tw == nullptr) return " [no control of the editor's own kinds]";

    if (auto* radio = dynamic_cast<CRadioButtonTw*>(control)) {
      // Every cell; the values the clicks give cover every value of the parameter (one left
      // behind could not be chosen again).
      std::set<int> reached;
      const int w = r.width() / radio->getColumns(), h = r.height() / radio->getRows();
      for (int row = 0; row < radio->getRows(); ++row)
        for (int col = 0; col < radio->getColumns(); ++col) {
          const CPoint p{r.left + col * w + w / 2, r.top + row * h + h / 2};
          const int before = value(tag);
          trial("cell " + std::to_string(col) + "," + std::to_string(row), [&] { click(p); });
          reached.insert(value(tag));
          if (value(tag) != before) require(trials.back());
          show(view);
        }
      // A grid shows one cell per value of its parameter, and its cells reach them all.
      const Parameter_c* p = synth->getMappedParameter(tag);
      const int values = p != nullptr ? p->desc->max - p->desc->min + 1 : 0;
      if (static_cast<int>(reached.size()) != values)
        fault << " [its " << radio->getColumns() * radio->getRows() << " cells reach " << reached.size() << " of the "
              << values << " values]";
      return fault.str();
    }
    if (auto* info = dynamic_cast<CRadioInfo2*>(control)) {
      const int h = r.height() / info->choiceCount();
      for (int i = 0; i < info->choiceCount(); ++i) {
        if (i == info->selectedChoice()) continue;
        trial("choice " + std::to_string(i), [&] { click({r.left + r.width() / 2, r.top + i * h + h / 2}); });
        require(trials.back());
        show(view);
      }
      return fault.str();
    }
    if (auto* table = dynamic_cast<CFileTable_c*>(control)) {
      // Two files, one after the other.
      for (int entry : {1, 0}) {
        const CRect cell = table->cellRect(entry / CFileTable_c::kRows, entry % CFileTable_c::kRows);
        trial("file " + std::to_string(entry), [&] {
          driver->click(cell.left + 20, cell.top + cell.height() / 2);
          settle(CFileTable_c::kDoubleClickMs + 100);
        });
        require(trials.back());
        show(view);
      }
      return fault.str();
    }
    if (dynamic_cast<CSliderN5*>(control) != nullptr) {
      // A stroke across the bars at a quarter of the height.
      trial("stroke", [&] {
        driver->drag(r.left + r.width() / 4, r.top + r.height() / 4, r.left + r.width() / 2, r.top + r.height() / 4, 8);
        settle();
      });
      require(trials.back());
      return fault.str();
    }
    if (auto* pm = dynamic_cast<CPlusMinusDisplay*>(control)) {
      (void)pm;
      trial("plus", [&] { click({r.right - 6, r.top + r.height() / 2}); });
      if (!effective(trials.back().change)) trial("minus", [&] { click({r.right - 40, r.top + r.height() / 2}); });
      require(trials.back());
      return fault.str();
    }
    if (dynamic_cast<CScrollbar3*>(control) != nullptr) {
      trial("track near its end", [&] { click({r.right - 3, r.top + r.height() / 2}); });
      if (!effective(trials.back().change)) trial("track near its start", [&] { click({r.left + 3, r.top + r.height() / 2}); });
      require(trials.back());
      return fault.str();
    }
    // Buttons, touch areas, displays, knobs, pads: a click, else a drag up, else a drag down.
    trial("click", [&] { click(centre(r)); });
    if (!effective(trials.back().change) && !trials.back().change.refused) {
      show(view);
      trial("drag up", [&] { drag(r, 0, -60); });
    }
    if (!effective(trials.back().change) && !trials.back().change.refused) {
      show(view);
      trial("drag down", [&] { drag(r, 0, 90); });
    }
    if (!effective(trials.back().change) && !trials.back().change.refused) {
      show(view);
      trial("drag right", [&] { drag(r, std::max(8, r.width() / 2), 0); });
    }
    require(trials.back());
    if (!fault.str().empty())
      for (const Trial& t : trials) {
        fault << " {" << t.gesture << ":" << (t.change.ownValue ? " own" : "");
        for (const std::string& o : t.change.other) fault << " " << o;
        fault << "}";
      }
    return fault.str();
  }

  // Every page and panel the editor shows, each chosen as the editor's own controls choose it.
  std::vector<View> views() {
    std::vector<View> v;
    std::string group = "pages";
    const auto startGroup = [&](const char* g) { group = g; };
    const auto grouped = [&] {
      for (View& x : v)
        if (x.group.empty()) x.group = group;
    };
    // The pages over the synth panel; the blend pages first, so the level editors have a
    // curve to blend toward.
    v.push_back({"waveform blend page", {}, [this] { post(47, 0, 0); }});
    v.push_back({"filter-shape blend page", {}, [this] { post(47, -1, 0); }});
    for (int k = 0; k < 4; ++k) {
      v.push_back({"waveform load page of oscillator " + std::to_string(k + 1), {}, [this, k] { post(46, 0, k); }});
      v.push_back({"filter-shape load page of oscillator " + std::to_string(k + 1), {}, [this, k] { post(46, -1, k); }});
    }
    v.push_back({"waveform load page, A or B", {{1359, 0}}, [this] { post(46, 0, 0); }});
    // The name bar of the main page, where the steps to the previous and the next sound work.
    const auto middle = [this] { synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Beta.fxp"))); };
    v.push_back({"a sound in the middle of its bank", {}, nullptr, {3, 9}, middle});
    v.push_back({"setup page", {{1248, 1}}});
    v.push_back({"controller page", {{1254, 1}}, [this] { assign(); }});
    v.push_back({"bank page", {{1255, 1}}});
    v.push_back({"sound page", {{1257, 1}}});
    v.push_back({"sound-id page", {}, [this] { post(160, 0, 0); }});
    grouped();
    startGroup("main page");
    v.push_back({"main page", {}, nullptr, {}, middle});
    grouped();
    startGroup("oscillators");
    // The oscillators with their waveform files loaded, so their file steps work.
    for (int k = 0; k < 4; ++k)
      for (int free : {0, 1})
        v.push_back({"oscillator " + std::to_string(k + 1) + (free ? ", free running" : ""), {{1258, k}, {4 + 15 * k, free}},
                     nullptr, {19 + k, 23 + k, 27 + k},
                     [this, k] {
                       // A file of the middle of each list, chosen and kept ("OK").
                       post(46, 0, k);
                       setValue(1355, 1);
                       post(55, 1, 1355);
                       post(46, -1, k);
                       setValue(1366, 1);
                       post(55, 1, 1366);
                     }});
    grouped();
    startGroup("modulation area");
    // Envelopes, glide and LFOs, each free and synced or in its modes; the matrix and the
    // arpeggiator.
    const int leftEnvelope[8] = {0, 1, 2, 3, 8, 9, 10, 11};
    for (int i = 0; i < 9; ++i)
      for (int sync : {0, 1}) {
        if (i == 8 && sync) continue;
        std::vector<std::pair<int, int>> values = {{1259, i}};
        if (i < 8) values.push_back({124 + 24 * leftEnvelope[i], sync});
        v.push_back({"left modulator " + std::to_string(i) + (sync ? ", synced" : ""), values, nullptr, {16}});
      }
    v.push_back({"glide in bend mode", {{1259, 8}, {1209, 3}}, nullptr, {16}});
    for (int i = 0; i < 9; ++i) {
      if (i < 4) {
        for (int sync : {0, 1})
          v.push_back({"cut envelope " + std::to_string(i), {{1260, i}, {124 + 24 * (4 + i), sync}}, nullptr, {16}});
        continue;
      }
      const int l = i - 4;
      for (int mode : {0, 1, 2})
        for (int free : {0, 1, 2})
          v.push_back({"LFO " + std::to_string(l + 1) + " mode " + std::to_string(mode) + " free run " + std::to_string(free),
                       {{1260, i}, {403 + 11 * l, mode}, {408 + 11 * l, free}}, nullptr, {16}});
    }
    v.push_back({"matrix rows 13-24", {{1263, 1}}, nullptr, {16}});
    v.push_back({"arpeggiator steps 17-32", {{1584, 1}}, nullptr, {16}});
    v.push_back({"arpeggiator info", {{1585, 1}}, nullptr, {16}});
    grouped();
    // The effects, a group for each slot (the last with the master equaliser).
    static const char* const kSlotGroups[6] = {"FX slot 1", "FX slot 2", "FX slot 3", "FX slot 4", "FX slot 5", "FX slot 6"};
    for (int s = 0; s < 6; ++s) {
      startGroup(kSlotGroups[s]);
      for (int t = 0; t < 14; ++t)
        v.push_back({"FX slot " + std::to_string(s + 1) + " type " + std::to_string(t), {{1262, s}, {504 + 117 * s, t}},
                     nullptr, {90 + s}});
      if (s == 5) v.push_back({"master equaliser", {{1262, 6}}, nullptr, {89}});
      grouped();
    }
    startGroup("level editors");
    // The level editors zoomed in, so that they scroll, without the selection tool (which
    // zooms out to what it selects), with a blend amount so that their blend switches act.
    // The curves to blend toward come from the blend pages, as a user chooses them there.
    const auto blendSources = [this] {
      post(47, 0, 0);
      setValue(1361, 0);
      post(47, -1, 0);
      setValue(1370, 0);
    };
    v.push_back({"wave editor", {{1244, 0}, {1311, 0}, {1313, 8}, {1444, 50}}, nullptr, {31}, blendSources});
    v.push_back({"wave editor, pattern", {{1244, 0}, {1457, 2}}, nullptr, {31}});
    v.push_back({"filter-shape editor", {{1244, -1}, {1311, 0}, {1316, 8}, {1450, 50}}, nullptr, {32}, blendSources});
    v.push_back({"filter-shape editor, pattern", {{1244, -1}, {1458, 2}}, nullptr, {32}});
    grouped();
    return v;
  }

  // The reason a control is made to show only; null for a control that acts.
  const char* showOnlyReasonOf(const CControl* c) {
    if (dynamic_cast<const CLabelTw*>(c) != nullptr && !c->getMouseEnabled()) return "a label: a value or a name as text";
    if (dynamic_cast<const COnLightTw*>(c) != nullptr) return "a lamp";
    const std::vector<int> own = entriesOf(c);
    if (own.empty()) return nullptr;
    const int e = own[0];
    // A controller row without an assignment: nothing to set a range of or to delete.
    if (e >= 1643 && e < 1643 + 7 * 123 && (e - 1643) % 7 != 5 && value(1645 + (e - 1643) / 7 * 7) < 0)
      return "a controller row without an assignment";
    if (const ShowOnly* s = showOnlyReason(e)) return s->reason;
    return nullptr;
  }

  // ---- A user's gestures on a control named by its entry ----
  CControl* control(int entry) {
    const SynthEditor_c::ControlTableEntry& e = editor->controlEntry(entry);
    if (e.secondControl != nullptr) return e.secondControl;
    if (e.mainControl != nullptr) return e.mainControl;
    return editor->edit(entry).getKnob();
  }
  void clickOn(int entry) { click(centre(control(entry)->getFrameRect())); }
  int optionOf(int entry, int v) { return v - synth->getMappedParameter(entry)->desc->min; }
  // Choice i of a choice selector, cell i of a grid, entry i of a file table.
  void pick(int entry, int i) {
    CControl* c = control(entry);
    const CRect r = c->getFrameRect();
    if (auto* info = dynamic_cast<CRadioInfo2*>(c)) {
      const int h = r.height() / info->choiceCount();
      click({r.left + r.width() / 2, r.top + i * h + h / 2});
    } else if (auto* radio = dynamic_cast<CRadioButtonTw*>(c)) {
      const int w = r.width() / radio->getColumns();
      click({r.left + i * w + w / 2, r.top + r.height() / 2});
    } else if (auto* table = dynamic_cast<CFileTable_c*>(c)) {
      const CRect cell = table->cellRect(i / CFileTable_c::kRows, i % CFileTable_c::kRows);
      driver->click(cell.left + 20, cell.top + cell.height() / 2);
      settle(CFileTable_c::kDoubleClickMs + 100);
    } else if (auto* menu = dynamic_cast<CMenuWithSub*>(c)) {
      for (const Option& o : optionsOf(menu))
        if (o.option == i) choose(menu, o);
    }
  }

  // ---- What particular controls need ----
  // Editor-state values that hold a setting for an action taken later.
  static bool laterSetting(int entry) {
    static const std::set<int> settings = {
        2582,              // the number the sound-id page's SET gives the bank's sounds
        1359, 1360, 1365,  // which wave the next waveform file chosen goes to
    };
    return settings.count(entry) > 0;
  }
  // Menus that act on each choice: their copy choices (options) and how the module they act on
  // is changed before a paste or an init, so that the paste or the init has something to undo.
  struct MenuActions {
    std::vector<int> copies;
    std::function<void(int option)> perturb;
  };
  const MenuActions* menuActions(int entry) {
    // Per fixture: the actions act on this fixture's product.
    std::map<int, MenuActions>& table = menuActionTable_;
    if (table.empty()) {
      const auto entryTo = [this](int e, int v) { return [this, e, v](int) { setValue(e, value(e) == v ? v + 1 : v); }; };
      for (int k = 0; k < 4; ++k) {
        table[1509 + k] = {{0}, entryTo(15 * k + 1, 7)};          // oscillator k: "Semi"
        table[1513 + k] = {{0}, entryTo(60 + 13 * k + 2, 40)};    // filter k: "Resonance"
      }
      for (int m = 0; m < 12; ++m) table[1517 + m] = {{0}, entryTo(112 + 24 * m, 1234)};  // envelope: "Attack"
      for (int l = 0; l < 5; ++l) table[1529 + l] = {{0}, entryTo(409 + 11 * l, 30)};   // LFO: "Symmetry"
      for (int fx = 0; fx < 6; ++fx)
        table[1534 + fx] = {{0}, [this, fx](int) {
                              // The slot's effect: its last parameter (a wet share) elsewhere.
                              VariatorInst_c* e = synth->instrument().currentEffect(fx);
                              const int last = e->getParaSet()->getCount() - 1;
                              e->setNormalizedValue(0, last, e->getNormalizedValue(0, last) > 0.5f ? 0.1f : 0.9f);
                            }};
      table[1540] = {{2}, entryTo(1238, 40)};  // the arpeggiator: "Swing"
      table[1541] = {{0}, [this](int option) {
                       // Rows for a paste or an init to change; a lone row 6 for "Clean".
                       if (option == 3) {
                         for (int r = 0; r < 24; ++r) setValue(455 + r, 0);
                         setValue(1586 + 5, 1);
                         setValue(1610 + 5, 1);
                         setValue(455 + 5, 5000);
                       } else {
                         setValue(455, value(455) == 3000 ? 4000 : 3000);
                       }
                     }};
      table[1456] = {{0}, [this](int) {  // "Wave Processing" on the shown oscillator's wave
                       synth->waveStore(value(1258))->loadStockWave(0, 33 + (value(1258) * 7) % 40);
                     }};
      table[1459] = {{0}, [this](int) { synth->waveStore(value(1258))->setFilterPreset(5 + value(1258)); }};
      table[1638] = {{}, nullptr};  // the controller tool: every choice sorts or clears
    }
    const auto it = table.find(entry);
    return it != table.end() ? &it->second : nullptr;
  }
  // What a control needs before it can act: undo needs an edit, redo an undone one, the
  // matrix half switches rows in use on the other half.
  void prepare(int entry) {
    const auto turnMainVolume = [this] { drag(editor->controlEntry(1234).mainControl->getFrameRect(), 0, -40); };
    if (entry == 1309) turnMainVolume();
    if (entry == 1310) {
      turnMainVolume();
      click(centre(editor->controlEntry(1309).mainControl->getFrameRect()));
    }
    if (entry == 1634 || entry == 1635) {
      const int row = entry == 1634 ? 12 : 0;
      setValue(1586 + row, 1);
      setValue(1610 + row, 1);
      setValue(455 + row, 5000);
    }
  }
  // A command button that works only while its value says so (a step to a further file or
  // sound that exists, a matrix half in use): not now.
  bool disabledNow(const CControl* c) {
    const auto* t = dynamic_cast<const CTouchOnOff*>(c);
    return t != nullptr && t->getModelValue() < 0.5f;
  }

  std::unique_ptr<ProbedProduct> synth;
  std::optional<Synth::DispatchScope> dispatch;
  OffscreenEditor* editor = nullptr;
  std::map<int, MenuActions> menuActionTable_;
  std::optional<FrameDriver> driver;
  testing_support::TestFolder root;
  fs::path library;
  int dialogs = 0, messages = 0;
  const View* lastOnce = nullptr;
  std::string lastMessage, lastDialogStart;
};

}  // namespace

// The walk over the views of one part of the editor: each control is driven once, the first
// time it is shown working.
class EveryControlOf : public EveryControl, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryControlOf, ShowsAnEffect) {
  std::set<CControl*> driven, shown, shownOnly;
  std::vector<std::string> faults;
  // The size menu rebuilds every control: the consequences test chooses it, on its own.
  CControl* sizeMenu = editor->controlEntry(1243).secondControl;
  for (const View& v : views()) {
    if (v.group != GetParam()) continue;
    show(v);
    std::vector<CControl*> controls = shownControls();
    // Menus last: a sort, a filter or a clearing changes what the other controls act on.
    std::stable_partition(controls.begin(), controls.end(),
                          [](CControl* c) { return dynamic_cast<CMenuWithSub*>(c) == nullptr; });
    for (CControl* c : controls) {
      if (driven.count(c) || c == sizeMenu || !within(c, v.frames)) continue;
      show(v);
      if (!attached(c)) continue;  // hidden by what an earlier control did; a later view shows it
      shown.insert(c);
      // The library folder's field lies under its folder chooser: a click there chooses.
      if (entriesOf(c)[0] == 1641 && showOnlyReasonOf(c)) {
        shownOnly.insert(c);
        driven.insert(c);
        continue;
      }
      if (const char* reason = showOnlyReasonOf(c)) {
        // Made to show only: a click changes nothing.
        const World before = world();
        click(centre(c->getFrameRect()));
        const Change change = compare(before, world(), entriesOf(c));
        if (change.ownValue || !change.other.empty()) {
          std::string what = change.ownValue ? " its own value" : "";
          for (const std::string& o : change.other) what += " " + o;
          faults.push_back(v.name + ": control of entry " + std::to_string(entriesOf(c)[0]) + " (" + reason +
                           ") reacted to a click:" + what);
        }
        shownOnly.insert(c);
        driven.insert(c);
        continue;
      }
      prepare(entriesOf(c)[0]);
      if (disabledNow(c)) continue;  // a later view has it working
      const std::string fault = drive(c, v);
      driven.insert(c);
      if (!fault.empty()) faults.push_back(v.name + ": control of entry " + std::to_string(entriesOf(c)[0]) + fault);
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GT(driven.size() - shownOnly.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(Editor, EveryControlOf,
                         ::testing::Values("pages", "main page", "oscillators", "modulation area", "FX slot 1",
                                           "FX slot 2", "FX slot 3", "FX slot 4", "FX slot 5", "FX slot 6",
                                           "level editors"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// The views together show every control the editor has.
TEST_F(EveryControl, EveryControlIsShownInSomeView) {
  const std::vector<CControl*> all = allControls();
  ASSERT_GT(all.size(), 2000u);
  std::set<CControl*> shown, working;
  for (const View& v : views()) {
    show(v);
    for (CControl* c : shownControls()) {
      shown.insert(c);
      if (disabledNow(c)) prepare(entriesOf(c)[0]);
      if (!disabledNow(c)) working.insert(c);
    }
  }
  for (CControl* c : all) {
    if (showOnlyReasonOf(c) != nullptr) continue;
    if (!shown.count(c))
      ADD_FAILURE() << "control of entry " << entriesOf(c)[0] << " is shown in no view";
    else if (!working.count(c))
      ADD_FAILURE() << "control of entry " << entriesOf(c)[0] << " is shown but never works";
  }
}

// What the controls whose purpose reaches further must bring about.
TEST_F(EveryControl, ControlsThatReachFurtherBringAboutWhatTheySay) {
  // The open level editor edits the oscillator chosen and the wave shown.
  for (const int which : {0, -1}) {
    SCOPED_TRACE(which == 0 ? "wave editor" : "filter-shape editor");
    show({"", {{1244, which}}});
    const int entry = which == 0 ? tags::kWaveLevelEditor : tags::kFilterLevelEditor;
    for (int k : {2, 1, 3, 0}) {
      pick(1258, k);
      EXPECT_EQ(synth->mapEntry(entry)->part, synth->waveStore(k)) << k;
      if (which == 0) {
        pick(1376 + 17 * k + 3, 1);  // the oscillator's Wave A / B / Mix row: B
        EXPECT_EQ(synth->mapEntry(entry)->parameter, WaveROMVeltrane_c::PWaveB) << k;
        pick(1376 + 17 * k + 3, 0);
        EXPECT_EQ(synth->mapEntry(entry)->parameter, WaveROMVeltrane_c::PWaveA) << k;
      }
    }
  }
  // A click on a filter-shape display opens the filter-shape editor; a second one closes it.
  show({"", {}});
  clickOn(1376 + 9);
  EXPECT_EQ(value(1244), -1);
  clickOn(1376 + 9);
  EXPECT_EQ(value(1244), -2);
  // A file chosen on a load page is loaded into the oscillator the page was opened for.
  show({"", {{1359, 2}}, [this] { post(46, 0, 2); }});
  pick(1355, 2);
  {
    LevelArray_c file(WaveROMVeltrane_c::kWavePoints, true);
    ASSERT_TRUE(WaveROMVeltrane_c::readLevelFile(sys(root.native() / "Waveforms" / "Wave2.vyg"), CurveWaveA, file));
    EXPECT_EQ(synth->waveStore(2)->curveText(CurveWaveA), file.textString());
  }
  // The sound browser: a bank chosen shows its sounds; with "Close on Preset Select" a sound
  // chosen closes the browser.
  show({"", {{1495, 0}}});
  show({"", {{1495, 0}, {1255, 1}}});
  pick(1345, 1);
  EXPECT_EQ(value(tags::kEditPage), 4);
  pick(1349, 0);
  EXPECT_EQ(value(tags::kEditPage), 4);
  show({"", {{1495, 1}, {1257, 1}}});
  pick(1349, 0);
  EXPECT_EQ(value(tags::kEditPage), 0);
  // The setup: the browser's rating filter lists at once the sounds it lets through.
  show({"", {{1495, 0}, {1353, -1}, {1354, 4}}, [this] {
          synth->loadFxp(0, PathName_c(sys(library / "Bank A" / "Beta.fxp")));
          setValue(1257, 1);
        }});
  ASSERT_EQ(synth->presetList(0)->count(), 3);
  pick(1353, optionOf(1353, 3));  // "Browser Filter Low" 3
  EXPECT_EQ(synth->presetList(0)->count(), 2);
  pick(1354, optionOf(1354, 3));  // "High" 3
  EXPECT_EQ(synth->presetList(0)->count(), 1);
  // A startup sound chosen plays at once.
  show({"", {{1248, 1}}});
  clickOn(1640);
  EXPECT_EQ(std::string(synth->getPresetPath(0)), sys(library / "Bank B" / "Other.fxp"));
  EXPECT_EQ(synth->globals().getValue(0, VeltraneGlo_c::MainVol), -80);
  // "When saving go to MySounds" decides where the Save Sound dialog starts.
  const std::string mySounds = sys(library / "my sounds");
  for (int on : {0, 1, 0}) {
    show({"", {{1248, 1}, {1497, on}}});
    show({"", {{1497, on}}});
    clickOn(1303);
    if (on)
      EXPECT_EQ(lastDialogStart, mySounds);
    else
      EXPECT_NE(lastDialogStart, mySounds);
  }
  // Last, the size menu: the window is built again at L.
  show({"", {}});
  pick(1243, 1);
  for (int i = 0; i < 30 && editor->getGuiSize() != 1; ++i) synth->runIdle();
  EXPECT_EQ(editor->getGuiSize(), 1);
}

}  // namespace every_control_alive_test
