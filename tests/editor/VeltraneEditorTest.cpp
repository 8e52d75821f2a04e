// The product's editor, offscreen, driven as a user would: every page value shows its page,
// the selectors and sound parameters show the right panels, controls of every page change
// their entries, buttons reach the command handler, the controls sit where the layout (and
// so the painted page) puts them, and every page is written as a PNG to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "OffscreenEditor.h"
#include "editor/ArtCatalog.h"
#include "editor/CLabelTw.h"
#include "instrument/GuiTags.h"
#include "shell/SynGlo_c.h"
#include "shell/SysGlo_c.h"
#include "framework/FileList_c.h"
#include "editor/CVarDisplay.h"
#include "editor/CStepSeqPad.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CPlusMinusDisplay.h"
#include "editor/CParaSelect.h"
#include "editor/CParaDisplay.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CFileTable_c.h"
#include "editor/CMenuBase.h"
#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFrameTw.h"
#include "editor/CTouchAreaTw.h"
#include "editor/PanelLayout.h"
#include "editor/VeltraneEditor_c.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMessageBoxView.h"
#include "platform/gui/FrameDriver.h"
#include "platform/gui/PixelSurface.h"
#include "platform/os/Files.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/platform/PopupInk.h"

namespace veltrane_editor_test {

namespace {

// What the host is told of edits: begin, automate (with the value) and end, in order.
struct HostEdit {
  VstInt32 opcode;
  VstInt32 index;
  float value;
};
std::vector<HostEdit> hostEdits;

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit || opcode == audioMasterAutomate)
    hostEdits.push_back({opcode, index, opt});
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The edits the host heard of for one index.
std::vector<VstInt32> editsOf(VstInt32 index) {
  std::vector<VstInt32> out;
  for (const HostEdit& e : hostEdits)
    if (e.index == index) out.push_back(e.opcode);
  return out;
}

int parentToken = 0;

std::string screenshotFolder() {
  std::filesystem::path p = VELTRANE_SCREENSHOT_DIR;
  std::filesystem::create_directories(p);
  return p.string();
}

// The view's rectangle in window pixels.
CRect windowRect(const CView* v) {
  CRect r = v->getViewSize();
  for (const CViewContainer* p = v->getParentView(); p && p->getParentView(); p = p->getParentView()) {
    r.left += p->getViewSize().left;
    r.right += p->getViewSize().left;
    r.top += p->getViewSize().top;
    r.bottom += p->getViewSize().top;
  }
  return r;
}

// What a render shows of the controls: the pixels that differ clearly from the background
// art of the frame that holds the view.
struct Ink {
  int count = 0;
  CRect box;  // window pixels
  int bright = 0;  // ink pixels drawn over bright art (over a caption of the art)
};
const CModulFrameTw* frameOf(const CView* v) {
  for (const CViewContainer* p = v->getParentView(); p; p = p->getParentView())
    if (auto* f = dynamic_cast<const CModulFrameTw*>(p)) return f;
  return nullptr;
}
int luma(const CColor& c) { return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000; }
Ink inkOver(const PixelSurface& shot, const CModulFrameTw* frame, const CRect& area) {
  Ink ink;
  const CBitmapRef art = frame ? frame->getBackground() : nullptr;
  if (!art) return ink;
  const CRect at = windowRect(frame);
  const CRect r = area.intersect(at).intersect(shot.bounds());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const CColor a = art->pixels().colorAt(x - at.left, y - at.top), b = shot.colorAt(x, y);
      if (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 90) continue;
      ++ink.count;
      ink.box = ink.box.isEmpty() ? CRect(x, y, x + 1, y + 1) : ink.box.unite(CRect(x, y, x + 1, y + 1));
      if (luma(a) > 95) ++ink.bright;
    }
  return ink;
}

class VeltraneEditorWindow : public ::testing::Test {
 protected:
  // Opens the window at a size (closing it first when open).
  void openAt(int size) {
    if (editor->getFrame()) {
      editor->close();
      driver.reset();
    }
    setValue(1243, size);
    openWindow();
    ASSERT_EQ(editor->getGuiSize(), size);
  }
  void SetUp() override {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    dispatch.emplace(*synth);
    auto made = std::make_unique<OffscreenEditor>(synth.get());
    editor = made.get();
    synth->installEditor(std::move(made));
    setValue(1243, 0);  // the size is a setting that outlives the plug-in: every test starts at M
  }
  void TearDown() override {
    setValue(1243, 0);
    driver.reset();
    dispatch.reset();
    synth.reset();
  }
  void openWindow() {
    ASSERT_TRUE(editor->open(&parentToken));
    const int size = editor->getGuiSize();
    driver.emplace(*editor->getFrame(), size == 1 ? 3 : size == 2 ? 2 : 1, size == 1 ? 2 : 1);
  }
  // Sets a map entry to an integer value as an edit would, and lets the editor follow.
  void setValue(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi > lo ? static_cast<float>(value - lo) / static_cast<float>(hi - lo) : 0.0f);
    editor->idle();
  }
  int value(int entry) { return synth->getMappedParameter(entry)->value; }
  bool shows(int parent, int child) {
    CModulFrameTw* p = editor->frameById(parent);
    CModulFrameTw* c = editor->frameById(child);
    return p && c && p->isChild(c);
  }
  void clickAt(const CView* v, int dx = -1, int dy = -1) {
    const CRect r = windowRect(v);
    driver->click(dx < 0 ? (r.left + r.right) / 2 : r.left + dx, dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy);
  }
  void dragUp(const CView* v, int pixels) {
    const CRect r = windowRect(v);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver->drag(x, y, x, y - pixels, 4);
  }
  void shoot(const std::string& name) {
    driver->render(true);
    EXPECT_TRUE(driver->writePng(screenshotFolder() + "/" + name + ".png", true)) << name;
  }

  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  OffscreenEditor* editor = nullptr;
  std::optional<FrameDriver> driver;
};

// Before the plug-in has its tables (it was never opened) the editor builds no window.
TEST(VeltraneEditor, OpensNoWindowBeforeThePluginIsOpen) {
  auto product = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
  Veltrane_c& synth = *product;
  auto* editor = dynamic_cast<VeltraneEditor_c*>(synth.getEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(synth.tablesAllocated());
  EXPECT_FALSE(editor->open(&parentToken));
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_EQ(editor->frameById(1), nullptr);
}

TEST_F(VeltraneEditorWindow, BuildsTheNamedFramesAndTheRulesFromTheLayout) {
  openWindow();
  for (int id = 1; id <= VeltraneEditor_c::kFrames; ++id) ASSERT_NE(editor->frameById(id), nullptr) << id;
  EXPECT_EQ(editor->frameById(266), editor->mainEditFrame());
  struct Named {
    int id;
    const char* name;
  };
  for (Named n : {Named{17, "Matrix  1..12"}, {15, "Osc File Load with \"To\" Frame"}, {96, "Dly 0"}, {141, "Rev 3"},
                  {180, "Dly 0 Wet"}, {225, "Rev 3 Wet"}, {263, "PEQ 5 Wet"}, {62, "Env 11"}, {86, "EnS 11"}})
    EXPECT_STREQ(editor->frameById(n.id)->getName(), n.name);
  // A frame is the size of its background at M.
  EXPECT_EQ(editor->frameById(89)->getViewSize(), CRect::ofSize(540, 220, 444, 174));
  EXPECT_EQ(editor->frameById(55)->getViewSize(), CRect::ofSize(704, 0, 274, 218));  // Env 4 on the right
  EXPECT_EQ(editor->ruleCount(), VeltraneEditor_c::kVisibilityRules);
  for (const std::string& miss : editor->unplacedControls()) ADD_FAILURE() << "not in the layout: " << miss;
}

// Every control stands where the layout puts it on its frame's background, so the page
// pictures and the controls agree.
TEST_F(VeltraneEditorWindow, EveryControlSitsOnItsLayoutEntry) {
  openWindow();
  std::set<const CView*> editLabels;
  for (int id = 0; id < SynthEditor_c::kEntriesInUse; ++id)
    if (CLabelTw* l = editor->edit(id).getLabel()) editLabels.insert(l);
  int checked = 0;
  for (int id = 1; id < VeltraneEditor_c::kFrames; ++id) {
    CModulFrameTw* f = editor->frameById(id);
    const CBitmapRef bg = f->getBackground();
    int panel = 0;
    for (const ArtImage& im : artCatalog())
      if (editor->bitmap(im.id) == bg) panel = im.id;
    ASSERT_NE(panel, 0) << id;
    for (int i = 0; i < f->getNbViews(); ++i) {
      const CView* v = f->getView(i);
      if (dynamic_cast<const CModulFrameTw*>(v) || editLabels.count(v)) continue;
      const CRect r = v->getViewSize();
      bool found = false;
      for (const LayoutControl& c : layoutControls())
        found = found || (c.panel == panel && c.x == r.left && c.y == r.top);
      EXPECT_TRUE(found) << editor->frameName(id) << " (" << panel << ") has a control at " << r.left << ", " << r.top;
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
}

TEST_F(VeltraneEditorWindow, EveryPageValueShowsItsPageAndHidesTheOthers) {
  openWindow();
  const int pageFrames[10] = {1, 2, 4, 6, 7, 11, 12, 13, 14, 5};
  for (int page = 0; page < 10; ++page) {
    setValue(tags::kEditPage, page);
    for (int other = 0; other < 10; ++other)
      EXPECT_EQ(shows(266, pageFrames[other]), other == page) << page << " " << other;
    // The name bar goes with the main page, the two preset browsers and the sound-id page.
    const int nameBarIn = page == 0 ? 1 : page == 3 ? 6 : page == 4 ? 7 : page == 9 ? 5 : 0;
    EXPECT_EQ(editor->frameById(3)->isEnclosedBy(editor->mainEditFrame()), nameBarIn != 0) << page;
    if (nameBarIn) {
      EXPECT_TRUE(shows(nameBarIn, 3)) << page;
    }
    EXPECT_EQ(shows(7, 8), page == 4);
  }
}

TEST_F(VeltraneEditorWindow, SelectorsShowOneOscillatorEnvelopeLfoAndEffectSlot) {
  openWindow();
  for (int k = 0; k < 4; ++k) {
    setValue(1258, k);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(shows(1, 19 + j), j == k);
      EXPECT_EQ(shows(1, 23 + j), j == k);
    }
  }
  const int left[9] = {51, 52, 53, 54, 59, 60, 61, 62, 87};
  const int right[9] = {55, 56, 57, 58, 33, 34, 35, 36, 37};
  for (int v = 0; v < 9; ++v) {
    setValue(1259, v);
    setValue(1260, v);
    for (int j = 0; j < 9; ++j) {
      EXPECT_EQ(shows(16, left[j]), j == v) << v;
      EXPECT_EQ(shows(16, right[j]), j == v) << v;
    }
  }
  for (int v = 0; v < 7; ++v) {
    setValue(1262, v);
    EXPECT_TRUE(shows(16, v == 6 ? 89 : 90 + v));
  }
  // Envelope 3's tempo sync swaps its knob page.
  setValue(1259, 3);
  setValue(124 + 24 * 3, 1);
  EXPECT_TRUE(shows(54, 78));
  EXPECT_FALSE(shows(54, 66));
  // The filter-shape editor takes the modulation area's place; its pattern mode adds the pattern panel.
  setValue(1244, -1);
  EXPECT_TRUE(shows(1, 32));
  EXPECT_FALSE(shows(1, 16));
  setValue(1458, 2);
  EXPECT_TRUE(shows(32, 265));
}

TEST_F(VeltraneEditorWindow, AnEffectTypeChangeSwapsOnlyThatSlotsPanels) {
  openWindow();
  for (int s = 0; s < 6; ++s) setValue(504 + 117 * s, 0);  // chorus 1 everywhere
  setValue(1262, 3);
  EXPECT_TRUE(shows(93, 114 + 3));  // "Cho 3"
  setValue(504 + 117 * 3, 12);      // reverb
  EXPECT_TRUE(shows(93, 141));
  EXPECT_TRUE(shows(93, 225));
  EXPECT_STREQ(editor->frameById(141)->getName(), "Rev 3");
  EXPECT_STREQ(editor->frameById(225)->getName(), "Rev 3 Wet");
  EXPECT_FALSE(shows(93, 117));
  for (int s : {0, 1, 2, 4, 5}) {
    setValue(1262, s);
    EXPECT_TRUE(shows(90 + s, 114 + s)) << s;
    EXPECT_TRUE(shows(90 + s, 198 + s)) << s;
  }
  // Every type of every slot has its two panels in the rule's order.
  for (int t = 0; t < 14; ++t) {
    setValue(1262, 2);
    setValue(504 + 117 * 2, t);
    EXPECT_TRUE(shows(92, VeltraneEditor_c::kTypePanelFrame[static_cast<size_t>(t)] + 2)) << t;
    EXPECT_TRUE(shows(92, VeltraneEditor_c::kWetPanelFrame[static_cast<size_t>(t)] + 2)) << t;
  }
}

TEST_F(VeltraneEditorWindow, PhasePanelsFollowFreeRun) {
  openWindow();
  setValue(1258, 1);  // oscillator 2
  setValue(4 + 15, 0);
  EXPECT_TRUE(shows(20, 28));
  setValue(4 + 15, 1);
  EXPECT_FALSE(shows(20, 28));
  setValue(4 + 15, 0);
  EXPECT_TRUE(shows(20, 28));
  // The LFOs: shared mode hides delay and attack, free run the phase.
  setValue(1260, 4);
  setValue(403, 1);
  EXPECT_FALSE(shows(33, 38));
  setValue(403, 0);
  EXPECT_TRUE(shows(33, 38));
}

TEST_F(VeltraneEditorWindow, TheDelayPanelOfSlot4BindsItsSlotsEntries) {
  openWindow();
  for (int offset : {4, 6, 7, 8, 9, 11, 12}) {
    CMIKnob* k0 = editor->edit(503 + offset).getKnob();
    CMIKnob* k4 = editor->edit(503 + 117 * 4 + offset).getKnob();
    ASSERT_NE(k0, nullptr) << offset;
    ASSERT_NE(k4, nullptr) << offset;
    EXPECT_EQ(k0->getParentView(), editor->frameById(96));
    EXPECT_EQ(k4->getParentView(), editor->frameById(100));
    EXPECT_EQ(k4->getTag(), 503 + 117 * 4 + offset);
  }
  // Turning slot 4's delay time changes slot 4's entry only.
  setValue(1262, 4);
  setValue(504 + 117 * 4, 4);
  const float before0 = synth->getMappedValue(503 + 4), before4 = synth->getMappedValue(503 + 468 + 4);
  dragUp(editor->edit(503 + 468 + 4).getKnob(), 30);
  EXPECT_GT(synth->getMappedValue(503 + 468 + 4), before4 + 0.05f);
  EXPECT_FLOAT_EQ(synth->getMappedValue(503 + 4), before0);
}

TEST_F(VeltraneEditorWindow, AControlOfEveryPageChangesItsEntry) {
  openWindow();
  struct Case {
    int page;
    int entry;
    bool drag;  // else a click at the control's middle
  };
  // Main volume, the setup page's bend-up amount (its plus zone), a controller row's
  // knob, the waveform loader's A/B/Both row, the blend loader's A/B row, the sound id
  // to set.
  const Case cases[] = {{0, 1234, true}, {1, 1291, false}, {2, 1648, true}, {5, 1359, false}, {7, 1365, false},
                        {9, 2582, true}};
  for (const Case& c : cases) {
    setValue(tags::kEditPage, c.page);
    const CControlTw* control = editor->controlEntry(c.entry).mainControl;
    ASSERT_NE(control, nullptr) << c.entry;
    const float before = synth->getMappedValue(c.entry);
    if (c.drag) {
      dragUp(control, 30);
    } else if (c.entry == 1291) {
      clickAt(control, control->getViewSize().width() - 6);  // the plus zone at the right
    } else {
      clickAt(control, before > 0.5f ? 4 : control->getViewSize().width() - 4);  // another choice
    }
    editor->idle();
    EXPECT_NE(synth->getMappedValue(c.entry), before) << "page " << c.page << " entry " << c.entry;
  }
}

TEST_F(VeltraneEditorWindow, ButtonsReachTheCommandHandler) {
  openWindow();
  // The matrix half switch (command 155) shows the second half; it is lit (and answers)
  // while the second half has active rows. It posts its command as it draws pressed.
  setValue(1263, 0);
  setValue(1634, 1);
  const CControlTw* half = editor->controlEntry(1634).mainControl;
  ASSERT_NE(half, nullptr);
  clickAt(half);
  driver->render();
  for (int i = 0; i < 3; ++i) editor->idle();
  EXPECT_EQ(value(1263), 1);
  EXPECT_TRUE(shows(16, 18));
  // The setup button opens the setup page, its close button returns (through the page commands).
  clickAt(editor->controlEntry(1248).mainControl);
  for (int i = 0; i < 3; ++i) editor->idle();
  EXPECT_EQ(value(1248), 1);
  EXPECT_EQ(value(tags::kEditPage), 1);
  EXPECT_TRUE(shows(266, 2));
  clickAt(editor->controlEntry(1253).mainControl);
  for (int i = 0; i < 3; ++i) editor->idle();
  EXPECT_EQ(value(tags::kEditPage), 0);
  // Undo (command 26) takes back a knob turn.
  const float before = synth->getMappedValue(1235);
  dragUp(editor->controlEntry(1235).mainControl, 40);
  ASSERT_NE(synth->getMappedValue(1235), before);
  clickAt(editor->controlEntry(1309).mainControl);
  driver->advance(500);
  for (int i = 0; i < 3; ++i) editor->idle();
  EXPECT_FLOAT_EQ(synth->getMappedValue(1235), before);
}

TEST_F(VeltraneEditorWindow, MatrixRowsShowSemitonesForPitchAndDimWhenInactive) {
  openWindow();
  auto* amount = dynamic_cast<CModDepthDisp*>(editor->controlEntry(455).mainControl);
  ASSERT_NE(amount, nullptr);
  ASSERT_FALSE(synth->matrix().isRowActive(0));
  EXPECT_EQ(amount->getTextColor(), VeltraneEditor_c::kDimColour);
  // The row's menus are drawn dim too: no pixel of their text in the bright text colour.
  const PixelSurface& pixels = driver->render(true);
  for (int id : {1586, 1610}) {
    const CRect r = windowRect(editor->controlEntry(id).secondControl);
    int bright = 0;
    for (int y = std::max(0, r.top); y < std::min(pixels.height(), r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(pixels.width(), r.right); ++x) {
        const uint32_t p = pixels.at(x, y);
        if (((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) > 0xC8) ++bright;
      }
    EXPECT_EQ(bright, 0) << id;
  }
  // Step row 1's destination until it reaches a pitch: the amount turns to semitones.
  const Parameter_c* dest = synth->getMappedParameter(1610);
  ASSERT_NE(dest, nullptr);
  int pitch = -1;
  for (int d = dest->desc->min; d <= dest->desc->max && pitch < 0; ++d) {
    setValue(1610, d);
    if (synth->matrixAmountRange(0) == 48) pitch = d;
  }
  ASSERT_GE(pitch, 0);
  EXPECT_EQ(amount->getSemitoneRange(), 48);
  setValue(1610, dest->desc->min);
  EXPECT_EQ(amount->getSemitoneRange(), 0);
}

TEST_F(VeltraneEditorWindow, ControllerRowsWithoutAssignmentIgnoreTheMouse) {
  openWindow();
  ASSERT_LT(value(1645), 0);  // row 1 holds no assignment
  for (int id : {1646, 1647, 1649}) EXPECT_FALSE(editor->controlEntry(id).mainControl->getMouseEnabled()) << id;
  EXPECT_TRUE(editor->controlEntry(1648).mainControl->getMouseEnabled());
}

TEST_F(VeltraneEditorWindow, ARightClickOnTheSlotSelectorSwitchesThatSlot) {
  openWindow();
  setValue(1262, 0);
  const int before = value(1266);
  const CControlTw* selector = editor->controlEntry(1262).mainControl;
  ASSERT_NE(selector, nullptr);
  const CRect r = windowRect(selector);
  const int cell = r.height() / 7;
  hostEdits.clear();
  driver->click((r.left + r.right) / 2, r.top + 2 * cell + cell / 2, kRButton);  // the third choice
  editor->idle();
  EXPECT_EQ(value(1266), 1 - before);  // the third slot's "Fx On"
  EXPECT_EQ(value(1262), 0);            // the shown slot stays
  // The host hears of it through the entry it knows, "Fx 3 On/Off", as one gesture.
  const int fx3 = 503 + 117 * 2;
  char name[64] = {};
  synth->getParameterName(fx3, name);
  EXPECT_STREQ(name, "Fx 3 On/Off");
  EXPECT_EQ(synth->hostAliasOf(1266), fx3);
  EXPECT_EQ(editsOf(fx3), (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
  for (const HostEdit& e : hostEdits) {
    if (e.opcode == audioMasterAutomate) {
      EXPECT_FLOAT_EQ(e.value, synth->getParameter(fx3));
    }
  }
  EXPECT_FLOAT_EQ(synth->getParameter(fx3), static_cast<float>(1 - before));
  // The oscillator selector's right click: oscillator 2 on or off, "Osc 2 On/Off" to the host.
  const CControlTw* oscillators = editor->controlEntry(1258).mainControl;
  ASSERT_NE(oscillators, nullptr);
  const CRect o = windowRect(oscillators);
  const int oscBefore = value(15);
  hostEdits.clear();
  driver->click((o.left + o.right) / 2, o.top + o.height() / 4 + o.height() / 8, kRButton);  // the second choice
  editor->idle();
  EXPECT_EQ(value(15), 1 - oscBefore);
  synth->getParameterName(15, name);
  EXPECT_STREQ(name, "Osc 2 On/Off");
  EXPECT_EQ(editsOf(15), (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
  // Editor entries of the editor's own state stand for nothing the host knows.
  EXPECT_EQ(synth->hostAliasOf(1262), -1);
  EXPECT_EQ(synth->hostAliasOf(1242), -1);
}

// A command button's pressed look ends after its 500 ms even when its press switched the page
// away: back on the page it is drawn as it was before the press.
TEST_F(VeltraneEditorWindow, CommandButtonsLetGoOfTheirPressedLookAfterSwitchingThePage) {
  openWindow();
  for (int id : {1321, 1333}) {  // WAVE and FILE of the first oscillator and filter
    SCOPED_TRACE(id);
    setValue(tags::kEditPage, 0);
    setValue(1258, 0);
    auto* button = dynamic_cast<CTouchAreaTw*>(editor->controlEntry(id).mainControl);
    ASSERT_NE(button, nullptr);
    const CRect r = windowRect(button);
    PixelSurface before;
    before.resize(r.width(), r.height());
    before.copyFrom(driver->render(true), r, 0, 0);
    clickAt(button);
    driver->render();  // the press is drawn and posts its command
    for (int i = 0; i < 3; ++i) editor->idle();
    ASSERT_NE(value(tags::kEditPage), 0);  // the browser page took over
    driver->advance(600);
    setValue(tags::kEditPage, 0);
    EXPECT_FALSE(button->isPressedLook());
    const PixelSurface& after = driver->render(true);
    int differ = 0;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) differ += before.at(x, y) != after.at(r.left + x, r.top + y);
    EXPECT_EQ(differ, 0);
  }
}

// Closing the editor in the middle of a knob drag ends the edit: the host hears the end of
// every begin, for a plain knob and for an effect panel's knob.
TEST_F(VeltraneEditorWindow, ClosingDuringAKnobDragEndsEveryEdit) {
  for (int entry : {1234, 503 + 13}) {  // "Main Volume"; the first slot's chorus "Wet"
    SCOPED_TRACE(entry);
    openWindow();
    setValue(1262, 0);
    setValue(504, 0);
    CView* knob = entry == 1234 ? static_cast<CView*>(editor->controlEntry(entry).mainControl)
                                : static_cast<CView*>(editor->edit(entry).getKnob());
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->isAttached());
    const CRect r = windowRect(knob);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    hostEdits.clear();
    driver->press(x, y);
    driver->move(x, y - 20);
    ASSERT_EQ(editsOf(entry).front(), audioMasterBeginEdit);
    ASSERT_NE(editsOf(entry).back(), audioMasterEndEdit);
    editor->close();
    driver.reset();
    const std::vector<VstInt32> edits = editsOf(entry);
    EXPECT_EQ(std::count(edits.begin(), edits.end(), audioMasterBeginEdit), 1);
    EXPECT_EQ(std::count(edits.begin(), edits.end(), audioMasterEndEdit), 1);
    EXPECT_EQ(edits.back(), audioMasterEndEdit);
  }
}

// Every menu of the editor, opened at M, L and XL: every entry of the list and of each of its
// submenus is drawn whole inside its own row and every box stays inside the window (through
// GDI+ in the Windows build). The pictures of some menus are written to look at.
TEST_F(VeltraneEditorWindow, EveryMenuOpensReadableAtEverySize) {
  static const char* sizeNames[3] = {"M", "L", "XL"};
  struct Shot {
    int id;
    const char* name;
    bool submenu;  // its first group is opened
  };
  const Shot shots[] = {{1243, "size", false},   {1290, "ecs", false},         {504, "fx-type", false},
                        {71, "lp-type", false},   {1610, "destination", true}, {400, "lfo-sync", false},
                        {1509, "file-io", false}, {1586, "source", false}};
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(sizeNames[size]);
    if (size > 0) {
      editor->close();
      driver.reset();
      setValue(1243, size);
    }
    openWindow();
    ASSERT_EQ(editor->getGuiSize(), size);
    CFrame* frame = editor->getFrame();
    const CRect whole(0, 0, frame->getViewSize().width(), frame->getViewSize().height());
    PixelSurface px(whole.width(), whole.height());
    auto dc = createDrawContext(px);
    auto openAt = [&](CMenuWithSub* m) {
      const CPoint where = m->isAttached() ? CPoint(m->getFrameRect().left, m->getFrameRect().bottom) : CPoint(20, 20);
      frame->popupMenu(*m, where);
      return dynamic_cast<CMenuPopupView*>(frame->getModalView());
    };
    auto hover = [&](CMenuPopupView* popup, int index) {
      const CRect r = popup->entryRect(0, index);
      frame->platformMouseMoved(CPoint(r.left + r.width() / 2, r.top + r.height() / 2), 0);
    };
    // The key closes it (and takes it out of the tree); the window is painted only for the pictures.
    auto closePopup = [&] {
      VstKeyCode escape{0, VKEY_ESCAPE, 0};
      frame->platformKeyDown(escape);
    };
    std::set<std::string> lists;  // one menu of each list of entries
    int menus = 0, boxes = 0;
    for (int id = 0; id < SynthEditor_c::kEntriesInUse; ++id) {
      CMenuWithSub* m = editor->controlEntry(id).secondControl;
      if (!m) continue;
      std::string entries;
      for (int i = 0; i < m->getNbEntries(); ++i) entries += m->getEntry(i)->text + '\n';
      if (!lists.insert(entries).second) continue;
      const std::string what = "menu " + std::to_string(id);
      CMenuPopupView* popup = openAt(m);
      ASSERT_NE(popup, nullptr) << what;
      popup->draw(dc.get());
      for (const std::string& f : popupink::faults(px, *popup, what)) ADD_FAILURE() << f;
      ++menus;
      ++boxes;
      for (int i = 0; i < m->getNbEntries(); ++i) {
        if (!m->getSubMenu(i)) continue;
        hover(popup, i);
        ASSERT_EQ(popup->getColumns().size(), 2u) << what << " " << i;
        popup->draw(dc.get());
        for (const std::string& f : popupink::faults(px, *popup, what + " > " + m->getEntry(i)->text, 1)) ADD_FAILURE() << f;
        ++boxes;
      }
      closePopup();
      ASSERT_EQ(frame->getModalView(), nullptr);
    }
    EXPECT_GT(menus, 30);
    EXPECT_GT(boxes, menus);
    for (const Shot& s : shots) {
      CMenuWithSub* m = editor->controlEntry(s.id).secondControl;
      ASSERT_NE(m, nullptr) << s.id;
      CMenuPopupView* popup = openAt(m);
      ASSERT_NE(popup, nullptr);
      for (int i = 0; s.submenu && i < m->getNbEntries(); ++i)
        if (m->getSubMenu(i)) {
          hover(popup, i);
          break;
        }
      shoot(std::string("veltrane-menu-") + s.name + "-" + sizeNames[size]);
      closePopup();
    }
  }
}

// A long menu is laid out alike at every size: as many blocks of entries side by side (its
// groups' menus too), and its entries read with single spaces ("Glide Time", not
// "Glide    Time").
TEST_F(VeltraneEditorWindow, MenusHaveTheSameBlocksAtEverySizeAndSingleSpacedEntries) {
  std::map<std::string, std::vector<int>> blocks;  // per menu and group: blocks at M, L, XL
  for (int size = 0; size < 3; ++size) {
    openAt(size);
    CFrame* frame = editor->getFrame();
    for (int id = 0; id < SynthEditor_c::kEntriesInUse; ++id) {
      CMenuWithSub* m = editor->controlEntry(id).secondControl;
      if (!m) continue;
      const std::string what = "menu " + std::to_string(id);
      frame->popupMenu(*m, CPoint(0, 0));
      auto* popup = dynamic_cast<CMenuPopupView*>(frame->getModalView());
      ASSERT_NE(popup, nullptr) << what;
      blocks[what].push_back(popup->getColumns()[0].blocks);
      // Between its words (numbers stand right-aligned, titles keep their width).
      const auto inner = [](std::string t) {
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
      };
      for (int i = 0; i < m->getNbEntries(); ++i) {
        const std::string text = m->getEntry(i)->text;
        if (size == 0) {
          EXPECT_EQ(inner(text).find("  "), std::string::npos) << what << ": \"" << text << "\"";
        }
        COptionMenu* sub = m->getSubMenu(i);
        if (!sub) continue;
        for (int k = 0; size == 0 && k < sub->getNbEntries(); ++k)
          EXPECT_EQ(inner(sub->getEntry(k)->text).find("  "), std::string::npos)
              << what << " > " << text << ": \"" << sub->getEntry(k)->text << "\"";
        const CRect r = popup->entryRect(0, i);
        frame->platformMouseMoved(CPoint(r.left + r.width() / 2, r.top + r.height() / 2), 0);
        ASSERT_EQ(popup->getColumns().size(), 2u) << what << " > " << text;
        blocks[what + " > " + text].push_back(popup->getColumns()[1].blocks);
      }
      VstKeyCode escape{0, VKEY_ESCAPE, 0};
      frame->platformKeyDown(escape);
      ASSERT_EQ(frame->getModalView(), nullptr);
    }
  }
  int split = 0;
  for (const auto& [what, n] : blocks) {
    ASSERT_EQ(n.size(), 3u) << what;
    EXPECT_TRUE(n[0] == n[1] && n[1] == n[2]) << what << ": " << n[0] << " blocks at M, " << n[1] << " at L, " << n[2]
                                              << " at XL";
    split += n[0] > 1;
  }
  EXPECT_GT(split, 0);  // some menus are long enough to need a second block
}

// While a wave is drawn in the wave editor, the oscillator's display follows the wave at the
// editor's next redraw (it kept the old curve until the editor closed): what the window shows
// there equals what a full repaint shows, and differs from the curve before.
TEST_F(VeltraneEditorWindow, TheOscillatorDisplayFollowsAWaveBeingDrawn) {
  openWindow();
  setValue(1258, 0);  // oscillator 1
  setValue(1244, 0);  // its wave editor
  auto* display = editor->controlEntry(1377).mainControl;
  auto* levels = editor->controlEntry(tags::kWaveLevelEditor).mainControl;
  ASSERT_NE(display, nullptr);
  ASSERT_NE(levels, nullptr);
  ASSERT_TRUE(display->isAttached());
  const CRect shown = windowRect(display);
  const auto pixels = [&](const PixelSurface& px) {
    std::vector<uint32_t> out;
    for (int y = shown.top; y < shown.bottom; ++y)
      for (int x = shown.left; x < shown.right; ++x) out.push_back(px.at(x, y));
    return out;
  };
  const std::vector<uint32_t> before = pixels(driver->render(true));
  // A stroke across the low harmonics, high up: a wave of another shape.
  const CRect r = windowRect(levels);
  driver->drag(r.left + 40, r.top + 20, r.left + r.width() / 3, r.top + 20, 12);
  for (int i = 0; i < 60; ++i) {  // the editor's reports and the synth's rebuild steps
    driver->advance(50);
    editor->idle();
  }
  ASSERT_EQ(value(1244), 0);  // still drawing: the editor is open
  const std::vector<uint32_t> drawn = pixels(driver->render(false));
  const std::vector<uint32_t> repainted = pixels(driver->render(true));
  EXPECT_NE(repainted, before);  // the wave changed
  EXPECT_EQ(drawn, repainted);   // and the window shows it
}

// The value of an effect or master-EQ knob stands centred above the knob, clear of the
// knob and of the caption of the knob above it, at every size.
TEST_F(VeltraneEditorWindow, EffectValuesStandCentredAboveTheirKnobs) {
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(size);
    openAt(size);
    struct Show {
      int selector, type;  // "Fx Selector" and slot 1's type (-1: the master EQ)
    };
    int checked = 0;
    for (const Show& show : {Show{0, 1}, Show{0, 13}, Show{0, 4}, Show{0, 2}, Show{6, -1}}) {
      setValue(1262, show.selector);
      if (show.type >= 0) setValue(504, show.type);
      const PixelSurface& shot = driver->render(true);
      for (int id = 503; id < 1241; ++id) {
        if (id >= 620 && id < 1224) continue;  // slot 1 and the master EQ
        Edit& e = editor->edit(id);
        const CView* label = e.getLabel();
        const CView* knob = e.getKnob();
        if (!label || !knob || !label->isAttached() || !knob->isAttached()) continue;
        const CRect k = windowRect(knob), l = windowRect(label);
        const Ink ink = inkOver(shot, frameOf(label), l);
        const std::string what = "entry " + std::to_string(id);
        EXPECT_GT(ink.count, 4) << what;
        EXPECT_NEAR((ink.box.left + ink.box.right) / 2.0, (k.left + k.right) / 2.0, 2.0) << what;
        EXPECT_LE(ink.box.bottom, k.top + 1) << what;
        EXPECT_EQ(ink.bright, 0) << what << ": the value is drawn over a caption";
        ++checked;
      }
    }
    EXPECT_GT(checked, 20);
  }
}

// At every size the texts of the matrix rows stay inside the fields the art paints for them
// (at L the rows sit two design pixels lower, and so must the fields).
TEST_F(VeltraneEditorWindow, MatrixRowTextsStayInsideTheirFieldsAndAmountsInTheirMiddle) {
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(size);
    openAt(size);
    setValue(1263, 0);
    for (int r = 0; r < 12; ++r) setValue(1610 + r, synth->getMappedParameter(1610 + r)->desc->min + 1);
    const PixelSurface& shot = driver->render(true);
    const CModulFrameTw* half = editor->frameById(17);
    const CRect at = windowRect(half);
    const PixelSurface& art = half->getBackground()->pixels();
    int rows = 0;
    for (int r = 0; r < 12; ++r)
      for (int id : {1586 + r, 455 + r, 1610 + r}) {
        const CView* v = id < 1000 ? static_cast<const CView*>(editor->controlEntry(id).mainControl)
                                   : static_cast<const CView*>(editor->controlEntry(id).secondControl);
        ASSERT_NE(v, nullptr) << id;
        const CRect c = windowRect(v);
        const Ink ink = inkOver(shot, half, c);
        ASSERT_GT(ink.count, 0) << id;
        // The field the art paints there: the run of the field's dark fill, in the art, down
        // the middle of the text, that holds the text's middle row.
        const int x = (ink.box.left + ink.box.right) / 2 - at.left;
        auto fill = [&](int y) {
          if (y < 0 || y >= art.height()) return false;
          const CColor p = art.colorAt(x, y);
          return std::abs(p.red - 0x11) + std::abs(p.green - 0x15) + std::abs(p.blue - 0x17) < 24;
        };
        const int middle = (ink.box.top + ink.box.bottom) / 2 - at.top;
        ASSERT_TRUE(fill(middle)) << id << ": no field under the text's middle";
        int top = middle, bottom = middle;
        while (fill(top - 1)) --top;
        while (fill(bottom + 1)) ++bottom;
        EXPECT_GE(ink.box.top - at.top, top) << id << ": above its field";
        EXPECT_LE(ink.box.bottom - 1 - at.top, bottom) << id << ": below its field";
        // The amount's digits (no descenders) stand in the middle of the field, not low in it.
        if (id < 1000) {
          EXPECT_NEAR((ink.box.top + ink.box.bottom - 1) / 2.0 - at.top, (top + bottom) / 2.0, 1.0) << id << ": off centre";
        }
        ++rows;
      }
    EXPECT_EQ(rows, 36);
  }
}

// Nothing on a panel is a placeholder or an orphan: with an envelope's tempo sync on its
// lower part is plain panel (no empty box), and with an oscillator's free run on the phase
// group says so where its knob was.
TEST_F(VeltraneEditorWindow, HiddenControlsLeaveNoEmptyBoxOrOrphanCaption) {
  openWindow();
  setValue(1259, 0);
  setValue(124, 1);  // envelope 1's sync
  ASSERT_TRUE(shows(51, 75));
  const PixelSurface& shot = driver->render(true);
  // Below the curve knobs of the sync page: every pixel row one colour (the panel's gradient
  // and grain run across), so no box is drawn there.
  const CRect sync = windowRect(editor->frameById(75));
  int uneven = 0;
  for (int y = sync.top + 112; y < sync.bottom - 4; ++y) {
    const CColor first = shot.colorAt(sync.left + 4, y);
    for (int x = sync.left + 4; x < sync.right - 4; ++x) {
      const CColor c = shot.colorAt(x, y);
      uneven += std::abs(c.red - first.red) + std::abs(c.green - first.green) + std::abs(c.blue - first.blue) > 12;
    }
  }
  EXPECT_EQ(uneven, 0);
  // Free run: the phase knob goes, and in its place the group says "FREE RUN".
  setValue(1258, 0);
  setValue(4, 0);
  const CRect phase = windowRect(editor->frameById(27));
  PixelSurface withKnob;
  withKnob.resize(phase.width(), phase.height());
  withKnob.copyFrom(driver->render(true), phase, 0, 0);
  setValue(4, 1);
  ASSERT_FALSE(shows(19, 27));
  const PixelSurface& free = driver->render(true);
  int text = 0, changed = 0;
  for (int y = 0; y < phase.height(); ++y)
    for (int x = 0; x < phase.width(); ++x) {
      changed += withKnob.at(x, y) != free.at(phase.left + x, phase.top + y);
      text += luma(free.colorAt(phase.left + x, phase.top + y)) > 70;
    }
  EXPECT_GT(changed, 100);  // the knob is gone
  EXPECT_GT(text, 20);      // and a text stands there
}

// Every text a control draws is at least 9 pixels at M and grows with the size: at L and XL
// one and a half and two times its size at M (within a pixel of rounding).
TEST_F(VeltraneEditorWindow, ControlTextsReadAtNinePixelsAndScaleWithTheSize) {
  auto textSizes = [&] {
    std::map<std::string, int> sizes;
    auto note = [&](const std::string& key, const CFontRef& f) {
      if (f) sizes[key] = f->getSize();
    };
    for (int id = 0; id < SynthEditor_c::kEntriesInUse; ++id) {
      const auto& e = editor->controlEntry(id);
      if (CMenuWithSub* m = e.secondControl) {
        if (!dynamic_cast<CMenuECS*>(m)) note("menu " + std::to_string(id), m->getFont());
        note("pop-up " + std::to_string(id), m->getPopupFont());
      }
      const CControlTw* c = e.mainControl;
      const bool text = dynamic_cast<const CLabelTw*>(c) || dynamic_cast<const CVarDisplay*>(c) ||
                        dynamic_cast<const CModDepthDisp*>(c) || dynamic_cast<const CPlusMinusDisplay*>(c) ||
                        dynamic_cast<const CParaDisplay*>(c) || dynamic_cast<const CParaSelect*>(c) ||
                        dynamic_cast<const CRadioInfo2*>(c) || dynamic_cast<const CStepSeqPad*>(c) ||
                        dynamic_cast<const COnOffButtonFile*>(c) || dynamic_cast<const CFileTable_c*>(c);
      if (c && text) note("control " + std::to_string(id), c->getFont());
      if (const CLabelTw* l = editor->edit(id).getLabel()) note("value " + std::to_string(id), l->getFont());
    }
    return sizes;
  };
  openWindow();
  const std::map<std::string, int> m = textSizes();
  ASSERT_GT(m.size(), 300u);
  for (const auto& [what, px] : m) EXPECT_GE(px, 9) << what;
  for (int size : {1, 2}) {
    openAt(size);
    const std::map<std::string, int> larger = textSizes();
    for (const auto& [what, px] : m) {
      auto it = larger.find(what);
      if (it == larger.end()) continue;
      EXPECT_NEAR(it->second, px * (size == 1 ? 1.5 : 2.0), 1.01) << what << " at size " << size;
    }
  }
}

// The "used" mark of a choice of the module selectors stands apart from the choice's text.
TEST_F(VeltraneEditorWindow, TheUsedMarkOfASelectorStaysClearOfItsText) {
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(size);
    openAt(size);
    setValue(1259, 8);  // glide chosen: the used envelopes show their mark, unchosen
    const PixelSurface& shot = driver->render(true);
    const CControlTw* selector = editor->controlEntry(1259).mainControl;
    ASSERT_NE(selector, nullptr);
    const CRect r = windowRect(selector);
    const int cell = r.height() / 9;
    int marked = 0;
    for (int i = 0; i < 8; ++i) {
      int markRight = -1, textLeft = r.right;
      for (int y = r.top + i * cell; y < r.top + (i + 1) * cell; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const CColor c = shot.colorAt(x, y);
          if (c.blue > 200 && c.blue > c.red + 60) markRight = std::max(markRight, x);
          else if (luma(c) > 110 && std::abs(c.red - c.blue) < 40) textLeft = std::min(textLeft, x);
        }
      if (markRight < 0) continue;
      ++marked;
      EXPECT_LT(markRight, textLeft - 1) << "choice " << i;
    }
    EXPECT_GT(marked, 0);
  }
}

// Browsers and paths on Linux: an empty browser says what to do until a library is known;
// titles and path labels show native paths as they are; a long preset name ends in an
// ellipsis inside its cell (before the rating stars) and inside the name field.
TEST_F(VeltraneEditorWindow, BrowsersHintShowPlatformPathsAndCutLongNamesWithAnEllipsis) {
  openWindow();
  auto* banks = dynamic_cast<CFileTable_c*>(editor->controlEntry(1345).mainControl);
  ASSERT_NE(banks, nullptr);
  // The settings outlive the plug-in: the test starts, and ends, without a library folder.
  struct NoLibrary {
    SysGlo_c& settings;
    ~NoLibrary() { settings.setString(0, SysGlo_c::DefaultLibraryPath, ""); }
  } restore{synth->sysGlo()};
  // (Without a library chosen the product makes its own, so the table's hint for no library
  // at all shows only where neither the plug-in's folder nor the user's data can be written.)
  ASSERT_EQ(synth->bankList(0)->count(), 0);
  setValue(tags::kEditPage, 3);
  const CRect table = windowRect(banks);
  // A library is known: the empty table says nothing.
  const std::string libraryPath = utiltest::w("C:\\Library");
  synth->sysGlo().setString(0, SysGlo_c::DefaultLibraryPath, libraryPath);
  banks->setDirty();
  EXPECT_EQ(inkOver(driver->render(true), frameOf(banks), table).count, 0);

  // The preset table with ratings: a title in a sub-folder, and one too long for its cell.
  FileList_c* presets = synth->presetList(0);
  const std::string longName = "A very long preset name that goes on and on past the stars";
  const std::string sep(1, plat::files::kSeparator);
  presets->entries = {PathName_c("Factory A" + sep + "Warm Pad.fxp"), PathName_c(longName + ".fxp")};
  presets->ratings = {2, 3};
  setValue(tags::kEditPage, 4);
  auto* table2 = dynamic_cast<CFileTable_c*>(editor->controlEntry(1349).mainControl);
  ASSERT_NE(table2, nullptr);
  table2->setDirty();
  EXPECT_EQ(table2->cellTitle(0, 0), "Factory A" + sep + "Warm Pad");
  const PixelSurface& shot = driver->render(true);
  const CRect cell = table2->cellRect(0, 1).offset(windowRect(table2).left - table2->getViewSize().left,
                                                    windowRect(table2).top - table2->getViewSize().top);
  const int stars = cell.right - 2 - editor->bitmap(181)->getWidth();
  // The text's ink ends clear of the stars (and the ellipsis is drawn, not a cut letter).
  const Ink text = inkOver(shot, frameOf(table2), CRect(cell.left, cell.top, stars, cell.bottom));
  EXPECT_GT(text.count, 50);
  EXPECT_LT(text.box.right, stars - 1);
  PixelSurface one(1, 1);
  auto measure = createDrawContext(one);
  measure->setFont(table2->getFont());
  const std::string fitted = fitText(*measure, longName, stars - cell.left - 2 * CFileTable_c::kInset);
  ASSERT_GE(fitted.size(), 3u);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "\xE2\x80\xA6");

  // The name field of the preset: the long name ends in an ellipsis inside the field.
  synth->synGloIns().setString(0, SynGloIns_c::PresetDisplay, utiltest::w("C:\\Library\\Bank\\" + longName + ".fxp"));
  setValue(tags::kEditPage, 0);
  auto* name = dynamic_cast<COnOffButtonFile*>(editor->controlEntry(1257).mainControl);
  ASSERT_NE(name, nullptr);
  name->setDirty();
  const PixelSurface& bar = driver->render(true);
  const CRect field = windowRect(name);
  // The name's light grey text (the button's own picture is dark with a blue or grey rim).
  int nameInk = 0, nameRight = -1;
  for (int y = field.top; y < field.bottom; ++y)
    for (int x = field.left + 5; x < field.right; ++x) {
      const CColor c = bar.colorAt(x, y);
      if (luma(c) > 150 && std::abs(c.red - c.blue) < 30) {
        ++nameInk;
        nameRight = std::max(nameRight, x);
      }
    }
  EXPECT_GT(nameInk, 50);
  EXPECT_LT(nameRight, field.right - 3);  // ends before the field's edge, not cut there

  // Path labels of the setup page.
  auto* library = dynamic_cast<CLabelTw*>(editor->controlEntry(1641).mainControl);
  ASSERT_NE(library, nullptr);
  editor->updateControl(1641, false);
  EXPECT_EQ(library->getDisplayText(), libraryPath);
}

// A question while the editor is open is asked inside its window, as the value entry is (on
// Linux it was answered No and never shown): the box stands over the page and takes the
// window's input, the window's click answers it, and the tool goes on with the answer.
TEST_F(VeltraneEditorWindow, QuestionsAreAskedInsideTheWindow) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows asks with a system message box owned by the host's window";
#endif
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(screenshotFolder()).parent_path() / "test-tmp" / "editor-question";
  fs::remove_all(dir);
  const fs::path bank = dir / "Library" / "Bank A";
  fs::create_directories(bank);
  synth->soundIdDb().setFolders(PathName_c(plat::files::fromNative((dir / "db").string())), PathName_c());
  for (const char* name : {"a.fxp", "b.fxp"})
    ASSERT_TRUE(synth->saveFxp(0, PathName_c(plat::files::fromNative((bank / name).string()))));
  synth->bankList(0)->scanFolder(PathName_c(plat::files::fromNative((dir / "Library").string())), true);
  ASSERT_TRUE(synth->selectListEntry(0, 0));
  auto setIdOf = [&](const char* name) {
    EXPECT_TRUE(synth->loadFxp(0, PathName_c(plat::files::fromNative((bank / name).string()))));
    return synth->globals().getSoundSetId();
  };
  openWindow();
  setValue(tags::kEditPage, 9);  // the sound-id page
  setValue(2582, 5);                              // the id to set

  // Each box is looked at once (a picture, its colours over the dimmed page), then answered
  // with its first or second button.
  CFrame* frame = editor->getFrame();
  std::vector<std::string> asked;
  int answerButton = 0;
  const CMessageBoxView* seen = nullptr;
  frame->setModalLoopStep([&] {
    auto* box = dynamic_cast<CMessageBoxView*>(frame->getModalView());
    ASSERT_NE(box, nullptr);
    if (box != seen) {
      seen = box;
      asked.push_back(box->request().title + ": " + box->request().text);
      const PixelSurface& px = driver->render(true);
      if (asked.size() == 1) shoot("veltrane-question-M");
      const CRect b = box->boxRect();
      EXPECT_EQ(px.colorAt(b.left + 4, b.bottom - 6), CColor(0x22, 0x27, 0x2a));  // the box
      EXPECT_EQ(px.colorAt(b.left + 1, b.top + 10), CColor(0x30, 0x37, 0x3a));    // its title bar
      return;
    }
    const std::vector<CRect> buttons = box->buttonRects();
    const CRect r = buttons[std::min<size_t>(static_cast<size_t>(answerButton), buttons.size() - 1)];
    // A click outside the buttons (on the page behind) does nothing.
    driver->click(5, 5);
    EXPECT_EQ(frame->getModalView(), box);
    driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    seen = nullptr;  // the next box may take the same memory
  });

  answerButton = 1;  // No
  clickAt(editor->controlEntry(2581).mainControl);
  for (int i = 0; i < 3; ++i) editor->idle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::string("Setting Sound Set Id: Set all presets in this bank folder to Id=5 \"") +
                          synth->getSoundSetName(5) + "\"");
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_FALSE(frame->isRunningMessageBox());

  answerButton = 0;  // Yes, then OK
  setValue(2582, 5);
  driver->advance(500);  // the button's pressed look ends
  clickAt(editor->controlEntry(2581).mainControl);
  for (int i = 0; i < 3; ++i) editor->idle();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2], "Setting Sound Set Id: Setting Id has finished !");
  EXPECT_EQ(setIdOf("a.fxp"), 5);
  EXPECT_EQ(setIdOf("b.fxp"), 5);
  // The page takes the mouse again once the boxes are gone.
  answerButton = 1;
  driver->advance(500);
  clickAt(editor->controlEntry(2581).mainControl);
  for (int i = 0; i < 3; ++i) editor->idle();
  EXPECT_EQ(asked.size(), 4u);
  frame->setModalLoopStep(nullptr);
}

// Where nothing could be asked, the name bar says so (here a note as the synth writes it), and
// a box inside the window has the same size at every window size. Pictures to look at.
TEST_F(VeltraneEditorWindow, NotesInTheNameBarAndBoxesAtEverySize) {
  openWindow();
  synth->boxNotShown({plat::BoxKind::YesNo, "Clear ECS", "Do you want to clear all Controller Assigments ?"},
                     plat::kAnswerNo);
  for (int i = 0; i < 3; ++i) editor->idle();
  shoot("veltrane-notice-M");
  const char* names[3] = {"M", "L", "XL"};
  for (int size = 0; size < 3; ++size) {
    if (size > 0) {
      setValue(1243, size);
      for (int i = 0; i < 3; ++i) editor->idle();
      driver.reset();
      openWindow();
    }
    ASSERT_EQ(editor->getGuiSize(), size);
    CFrame* frame = editor->getFrame();
    int steps = 0;
    frame->setModalLoopStep([&] {
      auto* box = dynamic_cast<CMessageBoxView*>(frame->getModalView());
      ASSERT_NE(box, nullptr);
      if (steps++ == 0) {
        shoot(std::string("veltrane-question-box-") + names[size]);
        // About the same share of the window at every size, never smaller than at M.
        const int expected = std::max(CMessageBoxView::kWidth, static_cast<int>(frame->getViewSize().width() *
                                                                               CMessageBoxView::kShare + 0.5f));
        EXPECT_NEAR(box->boxRect().width(), expected, 1);
        return;
      }
      driver->keyDown(0, VKEY_ESCAPE);
    });
    int answer = 0;
    EXPECT_TRUE(frame->runMessageBox({plat::BoxKind::YesNo, "Initialize", "Initialize the whole Arpeggiator ? A longer "
                                      "text breaks into lines inside the box, at spaces, so that every word is seen."},
                                     answer));
    EXPECT_EQ(answer, plat::kAnswerNo);
    frame->setModalLoopStep(nullptr);
  }
}

// What a view draws as text: each string with its rectangle and font size, measured through
// a real context. Everything else it draws is let go.
class TextRecorder : public CDrawContext {
 public:
  struct Drawn {
    std::string text;
    CRect rect;
    int fontSize;
    int width;   // of the text in its font
    int height;  // of the font's cell
  };
  explicit TextRecorder(CDrawContext& real) : real(real) {}
  void setClipRect(const CRect&) override {}
  void drawLine(const CPoint&, const CPoint&) override {}
  void drawRect(const CRect&, CDrawStyle) override {}
  void drawEllipse(const CRect&, CDrawStyle) override {}
  void drawBitmap(const CBitmap&, const CRect&, const CPoint&) override {}
  void drawString(std::string_view s, const CRect& r, CHoriTxtAlign) override {
    drawn.push_back({std::string(s), r, getFont()->getSize(), getStringWidth(s), getFontMetrics().height()});
  }
  int getStringWidth(std::string_view s) override {
    real.setFont(getFont());
    return real.getStringWidth(s);
  }
  CFontMetrics getFontMetrics() override {
    real.setFont(getFont());
    return real.getFontMetrics();
  }
  std::vector<Drawn> drawn;

 private:
  CDrawContext& real;
};

// A notice in the name bar is read whole at every size: what it says last (what to install,
// what was kept) is often what matters. A notice longer than the bar holds at its own size is
// drawn smaller, on two lines when one is not enough, every line inside the bar, at a size
// that still reads.
TEST_F(VeltraneEditorWindow, NoticesInTheNameBarAreShownWhole) {
  const char* notices[] = {
      "Could not load this preset!",
      "Save Sound: not saved - no file dialog (install zenity or kdialog)",
      "This bank holds more than 160 presets: the first 160 are listed.",
      "Not asked: Setting Sound Set Id - nothing was changed (no dialog can be shown)",
      "Not asked while busy: Clear ECS - nothing was changed (asked while playing or loading)",
  };
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(size);
    openAt(size);
    auto* bar = dynamic_cast<CLabelTw*>(editor->controlEntry(tags::kValueHint).mainControl);
    ASSERT_NE(bar, nullptr);
    PixelSurface px(8, 8);
    auto real = createDrawContext(px);
    const CRect field = bar->getViewSize();
    for (const char* notice : notices) {
      SCOPED_TRACE(notice);
      {
        Synth::HostCallScope gui(*synth);
        synth->showNotice(notice);
      }
      editor->idle();
      ASSERT_EQ(bar->getDisplayText(), notice);
      TextRecorder rec(*real);
      bar->draw(&rec);
      ASSERT_FALSE(rec.drawn.empty());
      std::string whole;
      for (size_t i = 0; i < rec.drawn.size(); ++i) {
        const TextRecorder::Drawn& d = rec.drawn[i];
        whole += (i ? " " : "") + d.text;
        EXPECT_LE(d.width, d.rect.width()) << "\"" << d.text << "\" is cut";
        EXPECT_GE(d.rect.height(), d.height) << "\"" << d.text << "\" is cut";
        EXPECT_GE(d.rect.left, field.left);
        EXPECT_LE(d.rect.right, field.right);
        EXPECT_GE(d.rect.top, field.top);
        EXPECT_LE(d.rect.bottom, field.bottom + 1);
        EXPECT_GE(d.fontSize, scaleDesign(9, size)) << "\"" << d.text << "\"";
        if (i > 0) {
          EXPECT_GE(d.rect.top, rec.drawn[i - 1].rect.bottom);
        }
      }
      EXPECT_EQ(whole, notice);
      EXPECT_LE(rec.drawn.size(), 2u);
    }
  }
}

// The bank's name field ends where the sound's begins (its picture reaches 20 design pixels
// under it): a long bank name ends in its ellipsis inside what is seen of the field, and the
// rim that marks the open bank page is drawn whole there, at every size.
TEST_F(VeltraneEditorWindow, TheBankNameEndsInsideWhatIsSeenOfItsField) {
  const std::string longBank = "Tarnwel Keys and Plucks of a Long Winter";
  for (int size = 0; size < 3; ++size) {
    SCOPED_TRACE(size);
    openAt(size);
    synth->synGloIns().setString(0, SynGloIns_c::PresetDisplay, utiltest::w("C:\\Library\\" + longBank + "\\Piano.fxp"));
    auto* bank = dynamic_cast<COnOffButtonFile*>(editor->controlEntry(tags::kBankPageFlag).mainControl);
    auto* sound = dynamic_cast<COnOffButtonFile*>(editor->controlEntry(tags::kSoundPageFlag).mainControl);
    ASSERT_NE(bank, nullptr);
    ASSERT_NE(sound, nullptr);
    clickAt(bank, scaleDesign(20, size));  // the bank page opens: the bank's field is lit
    for (int i = 0; i < 3; ++i) editor->idle();
    ASSERT_EQ(value(tags::kEditPage), 3);
    ASSERT_EQ(bank->getParentView(), sound->getParentView());
    ASSERT_EQ(bank->shownName(), longBank);
    const int seenRight = sound->getViewSize().left;  // the sound's field is drawn over the bank's
    ASSERT_LT(seenRight, bank->getViewSize().right);
    PixelSurface px(8, 8);
    auto real = createDrawContext(px);
    TextRecorder rec(*real);
    bank->draw(&rec);
    ASSERT_EQ(rec.drawn.size(), 1u);
    const TextRecorder::Drawn& d = rec.drawn[0];
    ASSERT_GE(d.text.size(), 3u);
    EXPECT_EQ(d.text.substr(d.text.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(d.rect.left + d.width, seenRight - 1) << "\"" << d.text << "\" runs under the sound's field";
    // The lit rim's right edge: blue ink in the last columns seen of the bank's field.
    const PixelSurface& shot = driver->render(true);
    const CRect field = windowRect(bank);
    const int seen = field.left + (seenRight - bank->getViewSize().left);
    int rim = 0;
    for (int x = seen - scaleDesign(4, size); x < seen; ++x) {
      const CColor c = shot.colorAt(x, (field.top + field.bottom) / 2);
      rim += c.blue > 150 && c.blue > c.red + 60;
    }
    EXPECT_GT(rim, 0) << "the lit field has no right edge";
  }
}

// The pictures to look at: every page at M, the main page at L and XL, an effect panel
// and the wave editor.
TEST_F(VeltraneEditorWindow, WritesThePagesAsPictures) {
  openWindow();
  for (int page = 0; page < 10; ++page) {
    setValue(tags::kEditPage, page);
    shoot("veltrane-page" + std::to_string(page) + "-M");
  }
  setValue(tags::kEditPage, 0);
  setValue(1259, 8);  // glide
  setValue(1260, 4);  // LFO 1
  shoot("veltrane-main-glide-lfo-M");
  setValue(1262, 1);
  static const char* types[14] = {"chorus1", "chorus2", "compressor", "crusher", "delay-mod", "delay-pingpong",
                                  "delay-stereo", "eq", "filter", "flanger", "gator", "phaser", "reverb", "wahwah"};
  for (int t = 0; t < 14; ++t) {
    setValue(504 + 117, t);
    shoot(std::string("veltrane-effect-") + types[t] + "-M");
  }
  shoot("veltrane-main-reverb-M");
  // A sawtooth's harmonics (1/n) in oscillator 1's Wave A, as the wave editor shows them.
  LevelArray_c saw(WaveROMVeltrane_c::kWavePoints, true);
  for (int n = 1; n <= 96; ++n) saw.setLevelDb(n, -20.0f * std::log10(static_cast<float>(n)));
  synth->waveStore(0)->setCurveText(CurveWaveA, saw.textString());
  setValue(1244, 0);
  editor->updateControl(tags::kWaveLevelEditor, false);
  shoot("veltrane-wave-editor-M");
  setValue(1244, -1);
  shoot("veltrane-filter-shape-editor-M");
  setValue(1244, -2);
  for (int size : {1, 2}) {
    editor->close();
    driver.reset();
    setValue(1243, size);
    openWindow();
    ASSERT_EQ(editor->getGuiSize(), size);
    EXPECT_TRUE(editor->unplacedControls().empty());
    // Frames and controls take the images and positions of the size.
    EXPECT_EQ(editor->frameById(16)->getViewSize(), CRect::ofSize(0, scaleDesign(214, size), scaleDesign(1056, size),
                                                                  scaleDesign(394, size)));
    EXPECT_EQ(editor->controlEntry(1234).mainControl->getViewSize(),
              CRect::ofSize(scaleDesign(992, size), scaleDesign(614, size), scaleDesign(58, size), scaleDesign(58, size)));
    // At L the matrix rows sit two design pixels lower.
    EXPECT_EQ(editor->controlEntry(455).mainControl->getViewSize().top, scaleDesign(size == 1 ? 14 : 12, size));
    shoot(std::string("veltrane-page0-") + (size == 1 ? "L" : "XL"));
    setValue(1244, -1);
    shoot(std::string("veltrane-filter-shape-editor-") + (size == 1 ? "L" : "XL"));
    setValue(1244, -2);
  }
}

}  // namespace

}  // namespace veltrane_editor_test
