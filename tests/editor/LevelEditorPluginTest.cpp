// The level editor in the product's editor window, offscreen: a stroke drawn with the mouse
// reaches oscillator 1's wave store through the synth's text path, is one step of the undo
// history (undo and redo through the synth's command ring give the store and the control
// their texts back), the report timer's steps rebuild the store, the editor state sets the
// controls' masks, curve, view and selection tool, hovering shows the harmonic readout of the
// bar under the pointer, and the filter-shape editor's pattern starts at its centre band.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "TestPageEditor.h"
#include "editor/CModulFrameTw.h"
#include "editor/CSliderN5.h"
#include "instrument/GuiTags.h"
#include "instrument/VeltraneTmp_c.h"
#include "framework/ParaSet_c.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"

namespace level_editor_plugin_test {

namespace {

constexpr int kWaveEditor = tags::kWaveLevelEditor;
constexpr int kFilterEditor = tags::kFilterLevelEditor;
constexpr int kLevelsId = 75;

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The test page with the wave editor (or the filter-shape editor) on top, where the
// level-editor pages put them.
class LevelEditorPage : public testpage::TestPageEditor {
 public:
  LevelEditorPage(Synth* synth, bool filter) : TestPageEditor(synth, true), filter(filter) {}
  CSliderN5* slider() const {
    return dynamic_cast<CSliderN5*>(controlEntry(filter ? kFilterEditor : kWaveEditor).mainControl);
  }

 protected:
  void buildPage() override {
    TestPageEditor::buildPage();
    const CRect box = scaledRect(14, 30, 1042, 312);
    CSliderN5* s = filter ? new CSliderN5(box, scaledRect(44, 42, 1012, 310), this, kFilterEditor, -1, 121, getSynth(),
                                          getBitmap(kLevelsId), 60, 241, getGuiSize())
                          : new CSliderN5(box, scaledRect(16, 42, 1040, 310), this, kWaveEditor, 0, 256, getSynth(),
                                          getBitmap(kLevelsId), 1, 257, getGuiSize());
    bindControl(s, filter ? kFilterEditor : kWaveEditor, mainEditFrame(), CControlTw::kKindLevelEditor);
    // Built while the window opens: the controls take the editor state as it stands.
    static_cast<Veltrane_c*>(getSynth())->handLevelEditorSettings(true);
  }

 private:
  bool filter;
};

class LevelEditorInPlugin : public ::testing::Test {
 protected:
  virtual bool filterPage() const { return false; }
  void SetUp() override {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    // Holding the dispatch keeps the synth's own timer out: only the editor's idle drains.
    dispatch.emplace(*synth);
    auto made = std::make_unique<LevelEditorPage>(synth.get(), filterPage());
    editor = made.get();
    synth->installEditor(std::move(made));
    {
      Synth::HostCallScope gui(*synth);
      synth->setParameterAutomated(testpage::kResolutionEntry, 0.0f);
    }
    ASSERT_TRUE(editor->open(&parent));
    driver.emplace(*editor->getFrame());
    store = synth->waveStore(0);
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override {
    driver.reset();
    editor->close();
    dispatch.reset();
    synth.reset();
  }
  std::string waveA() { return store->curveText(0); }
  static float db(const std::string& text, int point) {
    LevelArray_c t(257, true);
    return t.fromText(text) ? t.levelDb(point) : 999.0f;
  }
  void idle(int times = 3) {
    for (int i = 0; i < times; ++i) editor->idle();
  }

  int parent = 0;
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  LevelEditorPage* editor = nullptr;
  std::optional<FrameDriver> driver;
  WaveROMVeltrane_c* store = nullptr;
};

TEST_F(LevelEditorInPlugin, ADrawnStrokeReachesTheWaveStoreAndTheUndoCommandTakesItBack) {
  CSliderN5* s = editor->slider();
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->isInert());
  const std::string before = waveA();
  ASSERT_EQ(before.size(), 771u);
  // The display of the entry is cut short of the table's length; the control has it whole.
  std::string display;
  synth->getMappedDisplay(kWaveEditor, display);
  EXPECT_LT(display.size(), before.size());
  // The control shows the store's table from the start.
  EXPECT_TRUE(s->levels().textString() == before);

  // Bars 3..8 (harmonics 4..9) drawn at half height: -42 dB.
  driver->drag(16 + 4 * 3 + 1, 176, 16 + 4 * 8 + 1, 176, 5);
  const std::string after = waveA();
  EXPECT_FALSE(after == before);
  EXPECT_TRUE(after == s->levels().textString());
  for (int point = 4; point <= 9; ++point) EXPECT_NEAR(db(after, point), -42.0f, 0.01f) << point;
  for (int point : {1, 2, 3, 10, 11, 200}) EXPECT_EQ(db(after, point), db(before, point)) << point;

  // The report timer's steps rebuild the store's frames from the new curve.
  EXPECT_FALSE(store->isUpToDate(0));
  for (int i = 0; i < 200 && !store->isUpToDate(0); ++i) {
    driver->advance(25, 25);  // the control's report timer posts the next step
    editor->idle();           // the synth's idle handles it
  }
  EXPECT_TRUE(store->isUpToDate(0));

  // The whole stroke is one undo step: the undo command restores the store's table, and
  // the control follows at the next idle.
  ASSERT_TRUE(synth->postIdleCommand(26, -1, -1));
  idle();
  EXPECT_TRUE(waveA() == before);
  EXPECT_TRUE(s->levels().textString() == before);
  ASSERT_TRUE(synth->postIdleCommand(27, -1, -1));
  idle();
  EXPECT_TRUE(waveA() == after);
  EXPECT_TRUE(s->levels().textString() == after);
}

TEST_F(LevelEditorInPlugin, TheEditorStateSetsTheMaskCurveViewAndSelectionTool) {
  CSliderN5* s = editor->slider();
  ASSERT_NE(s, nullptr);
  const auto set = [&](int entry, float normalized) {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, normalized);
  };
  // "Osc Edit Mode" even: the tool that keeps the odd harmonics.
  set(1457, 0.75f);
  EXPECT_EQ(s->getTool(), CSliderN5::kToolOddBars);
  // Pattern with the default counts 1 on, 2 off from harmonic 1: bars 0, 3, 6, ...
  set(1457, 0.5f);
  EXPECT_EQ(s->getTool(), CSliderN5::kToolPattern);
  EXPECT_EQ(s->patternPeriod(), 3);
  EXPECT_EQ(s->patternBits(), 0b001u);
  const std::string before = waveA();
  driver->drag(16 + 1, 176, 16 + 4 * 6 + 1, 176, 6);
  const std::string after = waveA();
  for (int bar = 0; bar <= 6; ++bar) {
    if (bar % 3 == 0) EXPECT_NEAR(db(after, bar + 1), -42.0f, 0.01f) << bar;
    else EXPECT_EQ(db(after, bar + 1), db(before, bar + 1)) << bar;
  }
  // The drawing curve: c and the shaping exponent 4^(1 - c).
  set(1460, (50.0f - 15.0f) / 170.0f);
  EXPECT_NEAR(s->curveExponent(), 0.5f, 0.01f);
  EXPECT_NEAR(s->shapeExponent(), 2.0f, 0.03f);
  // Zoom 16 (eight times) at the end of the scroll range.
  set(1313, 1.0f);
  set(1315, 1.0f);
  EXPECT_EQ(s->barWidth(), 32);
  EXPECT_EQ(s->firstVisible(), 224);
  EXPECT_EQ(s->lastVisible(), 255);
  // The selection tool selects the bars in view and reports them to the editor state.
  set(1311, 1.0f);
  EXPECT_TRUE(s->isSelectionOn());
  EXPECT_EQ(s->selectionFirst(), 224);
  EXPECT_EQ(s->selectionLast(), 255);
  idle();
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::EditToolGenStart), 225);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::EditToolGenEnd), 256);
  set(1311, 0.0f);
  EXPECT_FALSE(s->isSelectionOn());
}

TEST_F(LevelEditorInPlugin, ANewWindowTakesTheEditorStateAsItStands) {
  editor->close();
  driver.reset();
  ParaSet_c* state = synth->editorState().getParaSet();
  ASSERT_NE(state, nullptr);
  state->setValue(0, VeltraneTmp_c::OscEditZoom, 8);  // four times
  state->setValue(0, VeltraneTmp_c::OscEditSliderPos, 50);
  state->setValue(0, VeltraneTmp_c::OscEditMode, 4);  // odd harmonics only
  ASSERT_TRUE(editor->open(&parent));
  CSliderN5* s = editor->slider();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->barWidth(), 16);
  EXPECT_EQ(s->firstVisible(), 96);
  EXPECT_EQ(s->getTool(), CSliderN5::kToolEvenBars);
  EXPECT_FALSE(s->isSelectionOn());
  // With the selection tool on it selects what is in view.
  editor->close();
  {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(1311, 1.0f);
  }
  ASSERT_TRUE(editor->open(&parent));
  s = editor->slider();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isSelectionOn());
  EXPECT_EQ(s->selectionFirst(), s->firstVisible());
  EXPECT_EQ(s->selectionLast(), s->lastVisible());
}

TEST_F(LevelEditorInPlugin, HoveringShowsTheReadoutOfTheBarUnderThePointer) {
  CSliderN5* s = editor->slider();
  ASSERT_NE(s, nullptr);
  driver->click(16 + 4 * 10 + 2, 310 - 67);  // bar 10, harmonic 11, at a quarter: -69 dB
  driver->move(16 + 4 * 10 + 2, 200, 0);
  std::string text;
  synth->editorState().getString(0, VeltraneTmp_c::EditorDataDisp, text);
  EXPECT_EQ(text.rfind("Harm  11 Amp -69 dB", 0), 0u) << text;
  driver->move(16 + 4 * 200 + 2, 200, 0);
  synth->editorState().getString(0, VeltraneTmp_c::EditorDataDisp, text);
  EXPECT_EQ(text.rfind("Harm 201 ", 0), 0u) << text;
}

class FilterShapeEditorInPlugin : public LevelEditorInPlugin {
 protected:
  bool filterPage() const override { return true; }
  std::string shape() { return store->curveText(-1); }
  static float bandDb(const std::string& text, int band) {
    LevelArray_c t(241, false);
    return t.fromText(text) ? t.levelDb(band) : 999.0f;
  }
};

TEST_F(FilterShapeEditorInPlugin, APatternStrokeReachesTheFilterShapeFromItsCentreBandAndUndoTakesItBack) {
  CSliderN5* s = editor->slider();
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->isInert());
  const std::string before = shape();
  ASSERT_EQ(before.size(), 482u);
  EXPECT_TRUE(s->levels().textString() == before);
  // "Fil Edit Mode" pattern, 1 on and 2 off from the first band shown (band 60, bar 0).
  {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(1458, 1.0f);
  }
  EXPECT_EQ(s->getTool(), CSliderN5::kToolPattern);
  EXPECT_EQ(s->patternBits(), 0b001u);
  driver->drag(44 + 2, 176, 44 + 8 * 6 + 2, 176, 6);
  const std::string after = shape();
  for (int bar = 0; bar <= 6; ++bar) {
    if (bar % 3 == 0) EXPECT_NEAR(bandDb(after, bar + 60), -42.0f, 0.01f) << bar;
    else EXPECT_EQ(bandDb(after, bar + 60), bandDb(before, bar + 60)) << bar;
  }
  EXPECT_EQ(bandDb(after, 59), bandDb(before, 59));
  ASSERT_TRUE(synth->postIdleCommand(26, -1, -1));
  idle();
  EXPECT_TRUE(shape() == before);
  EXPECT_TRUE(s->levels().textString() == before);
}

}  // namespace

}  // namespace level_editor_plugin_test
