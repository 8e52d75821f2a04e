// The editor's commands through the path the editor takes: posted into the idle ring, run by
// the idle, handed by the synth to the product. The editor is stood in for by a link that
// records what it is asked to redraw; the editor state, the parts and the files are read back.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "instrument/Veltrane_c.h"
#include "shell/EditorLink.h"
#include "shell/ModuleManager_c.h"
#include "shell/SysGlo_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/instrument/ControllerAssignments.h"
#include "tests/instrument/IdleCommand.h"
#include "tests/shell/QuietHost.h"
#include "voice/ECS3_c.h"
#include "voice/StepSeq2_c.h"

namespace veltrane_commands_test {

namespace {

using Tmp = VeltraneTmp_c;
namespace fs = std::filesystem;

class RecordingLink : public EditorLink {
 public:
  void markDirty(int entry, bool immediate) override { dirty.push_back({entry, immediate}); }
  void requestFullRedraw() override { ++fullRedraws; }
  void setGuiSize(int) override {}
  int getGuiSize() override { return 0; }
  void applyVisibilityRules(int) override { ++visibilityRuns; }
  void editInstrumentChanged(int) override {}
  void cancelAllTracking() override { ++trackingCancels; }
  bool onWheel(float) override { return false; }
  int levelBarAt(int entry, int, int) override {
    barAskedFor = entry;
    return bar;
  }
  bool marked(int entry, bool immediate = false) const {
    for (const auto& d : dirty)
      if (d.first == entry && (!immediate || d.second)) return true;
    return false;
  }
  void clear() {
    dirty.clear();
    fullRedraws = visibilityRuns = trackingCancels = 0;
  }
  std::vector<std::pair<int, bool>> dirty;
  int fullRedraws = 0, visibilityRuns = 0, trackingCancels = 0;
  int bar = -1, barAskedFor = -1;
  void saveFolderSettingChanged() override { ++saveFolderChanges; }
  int saveFolderChanges = 0;
};

class CommandProduct : public Veltrane_c {
 public:
  using Veltrane_c::Veltrane_c;
  int32_t& hintCountdown() { return valueHintCountdown_; }
  void showNotice(const std::string& text) override {
    notices.push_back(text);
    Veltrane_c::showNotice(text);
  }
  std::vector<std::string> notices;  // every name-bar notice, in order
};

class Commands : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      messages.push_back(r.title + ": " + r.text);
      return r.kind == plat::BoxKind::YesNo ? plat::kAnswerNo : plat::kAnswerOk;
    });
    synth = std::make_unique<CommandProduct>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    dispatch.emplace(*synth);
    synth->setEditorLink(&link);
    synth->soundIdDb().setFolders(PathName_c(utiltest::sys(dir / "plugin")), PathName_c(utiltest::sys(dir / "user")));
  }
  void TearDown() override {
    if (synth) synth->setEditorLink(nullptr);
    dispatch.reset();
    synth.reset();
    IsolatedSettings::TearDown();
  }
  // As the editor sends it: into the idle ring, then the idle runs.
  void command(int code, int a = 0, int b = 0) { runIdleCommand(*synth, code, a, b); }
  // A control's edit: the entry set as the editor sets it.
  void edit(int entry, int32_t v) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi > lo ? static_cast<float>(v - lo) / static_cast<float>(hi - lo) : 0.0f);
    synth->runIdle();
  }
  // A library as the product keeps it: "Library" with two banks of sounds made by the product
  // (Main Vol. -20, -40, -60 in Bank A, rated 1, 3, 4; -80 in Bank B), and beside it three
  // waveform pairs and three filter shapes; the library is the folder above the startup sound.
  void makeLibrary() {
    lib = dir / "Library";
    for (const char* d : {"Library/Bank A", "Library/Bank B", "Waveforms", "Filtershapes"}) fs::create_directories(dir / d);
    const struct {
      const char* bank;
      const char* name;
      int volume;
    } sounds[] = {{"Bank A", "Alpha", -20}, {"Bank A", "Beta", -40}, {"Bank A", "Gamma", -60}, {"Bank B", "Other", -80}};
    const int32_t kept = glo().getValue(0, VeltraneGlo_c::MainVol);
    for (const auto& x : sounds) {
      glo().setValue(0, VeltraneGlo_c::MainVol, x.volume);
      ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(lib / x.bank / (std::string(x.name) + ".fxp")))));
    }
    glo().setValue(0, VeltraneGlo_c::MainVol, kept);
    WaveROMVeltrane_c& store = *synth->waveStore(3);
    for (int i = 0; i < 3; ++i) {
      store.loadStockWave(0, 10 + 20 * i);
      store.loadStockWave(1, 20 + 20 * i);
      waves.push_back({store.curveText(CurveWaveA), store.curveText(CurveWaveB)});
      ASSERT_TRUE(store.saveWaveFile(utiltest::sys(dir / "Waveforms" / ("Warm" + std::to_string(i) + "-Cold.vyg")), true));
      store.setFilterPreset(3 + 3 * i);
      shapes.push_back(store.curveText(CurveFilter));
      ASSERT_TRUE(store.saveWaveFile(utiltest::sys(dir / "Filtershapes" / ("Shape" + std::to_string(i) + ".vyf")), false));
    }
    synth->sysGlo().setText(0, SysGlo_c::DefaultPresetPath, utiltest::sys(lib / "Bank A" / "Beta.fxp").c_str());
    ASSERT_TRUE(synth->loadFxp(0, PathName_c(utiltest::sys(lib / "Bank A" / "Beta.fxp"))));
    FileList_c& presets = *synth->presetList(0);
    ASSERT_EQ(presets.count(), 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(presets.setRating(i, i == 0 ? 1 : i + 2));
  }
  int32_t mainVol() { return glo().getValue(0, VeltraneGlo_c::MainVol); }
  fs::path lib;
  std::vector<std::pair<std::string, std::string>> waves;
  std::vector<std::string> shapes;
  int tmp(int i) { return synth->editorState().getValue(0, i); }
  void setTmp(int i, int v) { synth->editorState().getParaSet()->setValue(0, i, v); }
  GenVeltrane_c& gen() { return synth->tone(0).generator; }
  VeltraneGlo_c& glo() { return synth->globals(); }
  ParaSet_c& genSet() { return *gen().getParaSet(); }
  // Every value of copy 0 of a set, to compare whole states.
  static std::vector<float> values(const ParaSet_c& set, int first = 0, int last = -1, int step = 1) {
    std::vector<float> v;
    for (int i = first; i <= (last < 0 ? set.getCount() - 1 : last); i += step) v.push_back(set.getNormalizedValue(0, i));
    return v;
  }
  static std::vector<float> defaults(const ParaSet_c& set, int first, int last, int step) {
    std::vector<float> v;
    for (int i = first; i <= last; i += step) v.push_back(set.getDefaultNormalized(0, i));
    return v;
  }
  // A filter shape with one raised band.
  static std::string bumpShape(int band) {
    LevelArray_c f(WaveROMVeltrane_c::kFilterPoints, false);
    for (int i = 0; i < f.pointCount(); ++i) f.setLevelDb(i, -30.0f);
    f.setLevelDb(band, 0.0f);
    return f.textString();
  }

  std::unique_ptr<CommandProduct> synth;
  std::optional<Synth::DispatchScope> dispatch;
  RecordingLink link;
  std::vector<std::string> messages;
};

// ---- Editor-state commands ------------------------------------------------------------------

TEST_F(Commands, EditorStateCommandsSetTheirValuesAndRedrawTheirControls) {
  struct Case {
    const char* what;
    int editorView;  // "Editor Off Fil Gen" before the command
    int code, a, b;
    std::vector<std::pair<int, int>> expected;  // editor-state index, value
    std::vector<int> redrawn;
    bool immediate;
  };
  const Case cases[] = {
      {"wave slider", Tmp::kWaveEditor, 142, 37, 0, {{Tmp::OscEditSliderPos, 37}}, {1315}, true},
      {"filter slider", Tmp::kFilterEditor, 142, 64, 0, {{Tmp::FilEditSliderPos, 64}}, {1318}, true},
      {"wave tool range", Tmp::kNoEditor, 143, 0, 10 * 1024 + 20, {{Tmp::EditToolGenStart, 10}, {Tmp::EditToolGenEnd, 20}}, {}, false},
      {"filter tool range", Tmp::kNoEditor, 143, -1, 70 * 1024 + 180, {{Tmp::EditToolFilStart, 70}, {Tmp::EditToolFilEnd, 180}}, {}, false},
      {"tool off", Tmp::kNoEditor, 144, 0, 0, {{Tmp::EditToolOn, 0}}, {1311, 1312}, false},
      {"matrix page", Tmp::kNoEditor, 155, 1, 0, {{Tmp::MatrixSelect, 1}}, {1263}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setTmp(Tmp::EditorOffFilGen, c.editorView);
    setTmp(Tmp::EditToolOn, 1);
    setTmp(Tmp::MatrixSelect, 0);
    link.clear();
    command(c.code, c.a, c.b);
    for (const auto& [index, value] : c.expected) EXPECT_EQ(tmp(index), value) << "index " << index;
    for (int entry : c.redrawn) EXPECT_TRUE(link.marked(entry, c.immediate)) << "entry " << entry;
  }
}

TEST_F(Commands, SoundIdPageOpensThenCloses) {
  setTmp(Tmp::GuiEditPage, 3);
  setTmp(Tmp::BankSelectorVisible, 1);
  command(160);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 9);
  EXPECT_EQ(tmp(Tmp::BankSelectorVisible), 0);
  EXPECT_TRUE(link.marked(1248) && link.marked(1255) && link.marked(1257));
  command(160);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
}

TEST_F(Commands, DeleteAssignmentMovesTheRowsBelowUp) {
  ECS3_c* table = synth->controllerTable();
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 8; ++i) {
    ControllerAssignment a;
    a.mode = 1;
    a.controller = 20 + i;
    a.mapEntry = 100 + i;
    a.slot = 0;
    table->writeEntry(i, a);
  }
  command(12, 0, 5);
  ControllerAssignment row;
  table->readEntry(5, row);
  EXPECT_EQ(row.controller, 26);
  table->readEntry(4, row);
  EXPECT_EQ(row.controller, 24);
  EXPECT_EQ(table->usedEntries(), 7);
  EXPECT_GT(link.visibilityRuns, 0);  // the editor re-evaluates which rows it shows
  EXPECT_GT(link.fullRedraws, 0);
}

TEST_F(Commands, ToggleLevelEditorSwitchesBetweenTheEditorsAndOff) {
  setTmp(Tmp::OscFilSelect, 2);
  setTmp(Tmp::ShowWaveform, Tmp::kShowMix);
  command(145, 2, -1);  // as the filter-shape display of oscillator 3 sends it
  EXPECT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kFilterEditor);
  const EPAS_c* filterEditor = synth->mapEntry(1375);
  EXPECT_EQ(filterEditor->part, synth->waveStore(2));
  EXPECT_EQ(filterEditor->parameter, WaveROMVeltrane_c::PFilter);
  // The wave editor while the filter shape is shown: the mix cannot be edited, Wave A shows.
  command(145, 0, 0);
  EXPECT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kWaveEditor);
  EXPECT_EQ(tmp(Tmp::ShowWaveform), 0);
  const EPAS_c* waveEditor = synth->mapEntry(1374);
  EXPECT_EQ(waveEditor->part, synth->waveStore(2));
  EXPECT_EQ(waveEditor->parameter, WaveROMVeltrane_c::PWaveA);
  command(145, 0, 0);
  EXPECT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kNoEditor);
  command(145, 0, -1);
  command(145, 0, -1);
  EXPECT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kNoEditor);
}

// ---- Wave-store commands --------------------------------------------------------------------

TEST_F(Commands, ShiftFilterMovesTheSelectedOscillatorsShape) {
  WaveROMVeltrane_c* store = synth->waveStore(2);
  store->setCurveText(CurveFilter, bumpShape(100));
  store->rebuildAll();
  const std::string other = synth->waveStore(1)->curveText(CurveFilter);
  setTmp(Tmp::OscFilSelect, 2);
  setTmp(Tmp::EditorOffFilGen, Tmp::kFilterEditor);
  command(150, 12);
  EXPECT_NEAR(store->levelAt(CurveFilter, 112), 0.0f, 0.1f);
  EXPECT_NEAR(store->levelAt(CurveFilter, 100), -30.0f, 0.5f);
  EXPECT_EQ(synth->waveStore(1)->curveText(CurveFilter), other);
}

TEST_F(Commands, TransposeMovesTheViewedWaveByOctaves) {
  WaveROMVeltrane_c* store = synth->waveStore(1);
  setTmp(Tmp::OscFilSelect, 1);
  setTmp(Tmp::EditorOffFilGen, Tmp::kWaveEditor);
  setTmp(Tmp::ShowWaveform, 0);
  const std::string waveB = store->curveText(CurveWaveB);
  ASSERT_NEAR(store->levelAt(CurveWaveA, 1), 0.0f, 0.1f);  // the default wave: the fundamental alone
  command(151, 1);
  EXPECT_NEAR(store->levelAt(CurveWaveA, 2), 0.0f, 0.1f);
  EXPECT_LT(store->levelAt(CurveWaveA, 1), -90.0f);
  EXPECT_EQ(store->curveText(CurveWaveB), waveB);
}

TEST_F(Commands, EndCurveEditKeepsOrRevertsTheBlend) {
  WaveROMVeltrane_c* store = synth->waveStore(0);
  setTmp(Tmp::EditorOffFilGen, Tmp::kWaveEditor);
  setTmp(Tmp::ShowWaveform, 0);
  LevelArray_c target(WaveROMVeltrane_c::kWavePoints, true);
  for (int i = 1; i < target.pointCount(); ++i) target.setLevelDb(i, -6.0f);
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    const std::string before = store->curveText(CurveWaveA);
    EXPECT_TRUE(store->blendWaveToward(&target, 0, true, true, 0.5f));
    const std::string blended = store->curveText(CurveWaveA);
    ASSERT_NE(blended, before);
    command(154, keep);
    EXPECT_EQ(store->curveText(CurveWaveA), keep ? blended : before);
  }
}

TEST_F(Commands, RebuildStepWorksOffAPendingRebuild) {
  WaveROMVeltrane_c* store = synth->waveStore(0);
  LevelArray_c w(WaveROMVeltrane_c::kWavePoints, true);
  w.setLevelDb(3, 0.0f);
  store->getParaSet()->setString(0, WaveROMVeltrane_c::PWaveA, w.textString());
  store->parameterChanged(0, WaveROMVeltrane_c::PWaveA);
  ASSERT_TRUE(store->hasPendingRebuild());
  int steps = 0;
  while (store->hasPendingRebuild() && steps < 1000) {
    command(140);
    ++steps;
  }
  EXPECT_FALSE(store->hasPendingRebuild());
  EXPECT_GT(steps, 1);  // a step at a time
}

// ---- Bad input ------------------------------------------------------------------------------

TEST_F(Commands, OutOfRangeArgumentsAreRefusedWithNothingApplied) {
  struct Case {
    int code, a, b;
  };
  const Case cases[] = {
      {12, 0, -1},   {12, 0, 128},  {12, 1, 5},    {41, 0, 7},          {42, 0, -1},
      {44, 0, 4},    {45, 0, 7},    {46, 0, 7},    {60, 0, 2582},       {142, -1, 0},
      {142, 101, 0}, {143, 1, 0},   {143, 0, -1},  {143, 0, 0 * 1024 + 20}, {143, 0, 10 * 1024 + 300},
      {143, 0, 30 * 1024 + 20},     {143, -1, 50 * 1024 + 180},   {143, -1, 70 * 1024 + 181},
      {145, 0, 2},   {145, 0, 1},  {150, 241, 0}, {150, -100000, 0}, {151, 10, 0},
      {151, -12, 0}, {155, 12, 0},  {155, -1, 0},  {155, 2, 0},
  };
  ECS3_c* table = synth->controllerTable();
  ControllerAssignment a;
  a.mode = 1;
  a.controller = 7;
  a.mapEntry = 100;
  a.slot = 0;
  table->writeEntry(0, a);
  setTmp(Tmp::EditorOffFilGen, Tmp::kFilterEditor);
  const std::vector<uint8_t> tableBefore = table->chunk();
  const std::vector<float> tmpBefore = values(*synth->editorState().getParaSet());
  std::vector<std::string> curvesBefore;
  for (int k = 0; k < 4; ++k)
    for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) curvesBefore.push_back(synth->waveStore(k)->curveText(c));
  Synth& shell = *synth;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.code << " " << c.a << ", " << c.b);
    command(c.code, c.a, c.b);  // through the ring: no crash, nothing applied
    EXPECT_FALSE(shell.handleCommand(c.code, c.a, c.b, nullptr));  // the editor's direct call is refused
    EXPECT_EQ(table->chunk(), tableBefore);
    EXPECT_EQ(values(*synth->editorState().getParaSet()), tmpBefore);
    std::vector<std::string> curves;
    for (int k = 0; k < 4; ++k)
      for (int cv : {CurveFilter, CurveWaveA, CurveWaveB}) curves.push_back(synth->waveStore(k)->curveText(cv));
    EXPECT_EQ(curves, curvesBefore);
  }
  // The same commands in range are answered.
  EXPECT_TRUE(shell.handleCommand(145, 0, -1, nullptr));
  EXPECT_TRUE(shell.handleCommand(155, 1, 0, nullptr));
}

TEST_F(Commands, CodesTheProductDoesNotServeGoToTheShell) {
  // 15 and 16 step presets (the shell's codes); 91 is answered by the shell; 200 by nobody.
  Synth& shell = *synth;
  EXPECT_TRUE(shell.handleCommand(91, 0, 0, nullptr));
  EXPECT_FALSE(shell.handleCommand(200, 0, 0, nullptr));
}

// ---- "File IO" ------------------------------------------------------------------------------

TEST_F(Commands, OscillatorCopyOnOneAndPasteOnAnotherCarriesSettingsAndWaves) {
  genSet().setNormalizedValue(0, GenVeltrane_c::PCent + 1, 0.8f);
  genSet().setNormalizedValue(0, GenVeltrane_c::PVolume + 1, 0.3f);
  genSet().setNormalizedValue(0, GenVeltrane_c::PXMod2Amt + 1, 0.6f);  // the last of the range
  LevelArray_c w(WaveROMVeltrane_c::kWavePoints, true);
  w.setLevelDb(5, -3.0f);
  synth->waveStore(1)->setCurveText(CurveWaveB, w.textString());
  synth->waveStore(1)->getParaSet()->setValue(0, WaveROMVeltrane_c::PWaveMix, 80);
  const std::vector<float> source = values(genSet(), 5 + 1, 76, 4);
  const std::vector<float> filterBefore = values(genSet(), 77, 156);
  const std::vector<float> osc2Before = values(genSet(), 5 + 2, 76, 4);
  ASSERT_TRUE(synth->oscillatorClipboard(1, 2));
  ASSERT_TRUE(synth->oscillatorClipboard(3, 3));
  EXPECT_EQ(values(genSet(), 5 + 3, 76, 4), source);
  EXPECT_EQ(values(genSet(), 77, 156), filterBefore);  // the filters stay
  EXPECT_EQ(values(genSet(), 5 + 2, 76, 4), osc2Before);
  for (int c : {CurveWaveA, CurveWaveB})
    EXPECT_EQ(synth->waveStore(3)->curveText(c), synth->waveStore(1)->curveText(c));
  EXPECT_EQ(synth->waveStore(3)->getValue(0, WaveROMVeltrane_c::PWaveMix), 80);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Commands, CopyThenPasteGivesBackTheSameParameters) {
  struct Case {
    const char* what;
    int fileIo;                                  // editor-state index of the menu
    std::function<ParaSet_c*(CommandProduct&)> set;
    int changed;                                 // a parameter the test changes between copy and paste
  };
  const Case cases[] = {
      {"filter 2", 44 + 2, [](CommandProduct& s) { return s.tone(0).generator.getParaSet(); }, GenVeltrane_c::PFilFreq + 2},
      {"envelope Cut 3", 48 + 6, [](CommandProduct& s) { return s.tone(0).envelope[6].getParaSet(); }, EnvAHDSFR_c::kDTime},
      {"LFO 4", 60 + 3, [](CommandProduct& s) { return s.tone(0).lfo[3].getParaSet(); }, LFO5_c::kFrequency},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParaSet_c& set = *c.set(*synth);
    set.setNormalizedValue(0, c.changed, 0.25f);
    const std::vector<float> copied = values(set);
    setTmp(c.fileIo, 2);
    synth->fileIoAction(c.fileIo);
    set.setNormalizedValue(0, c.changed, 0.75f);
    ASSERT_NE(values(set), copied);
    setTmp(c.fileIo, 3);
    synth->fileIoAction(c.fileIo);
    EXPECT_EQ(values(set), copied);
  }
  EXPECT_TRUE(messages.empty());
}

// The module panels' "File IO" menus (editor tags 1509..1539) act when the editor sets them.
TEST_F(Commands, FileIoMenusActWhenTheEditorChoosesAnAction) {
  constexpr int kFileIoTag = 1509;
  ParaSet_c& set = *synth->tone(0).lfo[2].getParaSet();  // LFO 3: editor-state index 62
  set.setNormalizedValue(0, LFO5_c::kFrequency, 0.25f);
  const std::vector<float> copied = values(set);
  synth->setParameterAutomated(kFileIoTag + 22, 0.0f);  // Copy
  set.setNormalizedValue(0, LFO5_c::kFrequency, 0.75f);
  synth->setParameterAutomated(kFileIoTag + 22, 0.5f);  // Paste
  EXPECT_EQ(values(set), copied);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Commands, PasteOfAnotherKindsClipboardChangesNothingAndSaysSo) {
  // An envelope on the module clipboard pasted onto an LFO: neither the LFO nor its kept mode.
  setTmp(60, 2);
  synth->fileIoAction(60);  // LFO 1 copied with its mode
  glo().getParaSet()->setValue(0, VeltraneGlo_c::LfoMode + 1, 1);
  setTmp(48, 2);
  synth->fileIoAction(48);  // then Amp envelope 1 over it
  const std::vector<float> lfoBefore = values(*synth->tone(0).lfo[1].getParaSet());
  const int32_t modeBefore = glo().getValue(0, VeltraneGlo_c::LfoMode + 1);
  setTmp(61, 3);
  synth->fileIoAction(61);
  EXPECT_EQ(values(*synth->tone(0).lfo[1].getParaSet()), lfoBefore);
  EXPECT_EQ(glo().getValue(0, VeltraneGlo_c::LfoMode + 1), modeBefore);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Paste: The clipboard holds no LFO parameters.");

  // The same envelope onto an FX slot: the slot keeps its type and its effect's values.
  glo().getParaSet()->setValue(0, VeltraneGlo_c::fxTypeIndex(2), VeltraneGlo_c::Phaser);
  const int type = synth->matrixEffectType(2);
  ASSERT_EQ(type, VeltraneGlo_c::Phaser);
  const std::vector<float> effectBefore = values(*synth->getEffectInstance(type, 2)->getParaSet());
  setTmp(67, 3);
  synth->fileIoAction(67);
  EXPECT_EQ(synth->matrixEffectType(2), type);
  EXPECT_EQ(values(*synth->getEffectInstance(type, 2)->getParaSet()), effectBefore);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Paste: The clipboard holds no Effect parameters.");
}

TEST_F(Commands, LfoPasteBringsItsModeBack) {
  glo().getParaSet()->setValue(0, VeltraneGlo_c::LfoMode + 0, 2);
  setTmp(60, 2);
  synth->fileIoAction(60);
  setTmp(64, 3);
  synth->fileIoAction(64);
  EXPECT_EQ(glo().getValue(0, VeltraneGlo_c::LfoMode + 4), 2);
}

TEST_F(Commands, EffectPasteFirstSwitchesTheSlotToTheCopiedType) {
  constexpr int kPhaser = VeltraneGlo_c::Phaser;
  glo().getParaSet()->setValue(0, VeltraneGlo_c::fxTypeIndex(0), kPhaser);
  ASSERT_EQ(synth->matrixEffectType(0), kPhaser);
  VariatorInst_c* source = synth->getEffectInstance(kPhaser, 0);
  source->getParaSet()->setNormalizedValue(0, 2, 0.3f);
  const std::vector<float> copied = values(*source->getParaSet());
  setTmp(65, 2);
  synth->fileIoAction(65);
  ASSERT_NE(synth->matrixEffectType(3), kPhaser);
  setTmp(68, 3);
  synth->fileIoAction(68);
  EXPECT_EQ(synth->matrixEffectType(3), kPhaser);
  EXPECT_EQ(values(*synth->getEffectInstance(kPhaser, 3)->getParaSet()), copied);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Commands, InitOfAnAmpEnvelopeLeavesItsReleaseAtTheMaximum) {
  EnvAHDSFR_c& env = synth->tone(0).envelope[2];
  env.getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kATime, 0.5f);
  env.getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kRTime, 0.1f);
  setTmp(48 + 2, 4);
  synth->fileIoAction(48 + 2);
  EXPECT_EQ(env.getNormalizedValue(0, EnvAHDSFR_c::kATime), env.getDefaultNormalized(0, EnvAHDSFR_c::kATime));
  for (int p : {6, 12, 18}) EXPECT_EQ(env.getNormalizedValue(0, p), 1.0f) << p;
}

// Two plug-in instances of one process copy and paste through the shared clipboards at once:
// every paste brings one whole copy, never a mix of the two.
TEST(CommandsRace, TwoInstancesShareTheClipboardsWhole) {
  std::unique_ptr<Veltrane_c> products[2];
  std::vector<float> sources[2];
  for (int i = 0; i < 2; ++i) {
    products[i] = std::make_unique<Veltrane_c>(&quietHost);
    products[i]->open();
    ASSERT_TRUE(products[i]->isOpened());
    ParaSet_c& gen = *products[i]->tone(0).generator.getParaSet();
    for (int p = 5; p <= 76; p += 4) gen.setNormalizedValue(0, p, i == 0 ? 0.2f : 0.9f);
    for (int p = 5; p <= 76; p += 4) sources[i].push_back(gen.getNormalizedValue(0, p));
  }
  ASSERT_NE(sources[0], sources[1]);
  std::atomic<int> whole{0}, mixed{0};
  auto run = [&](int i) {
    Veltrane_c& s = *products[i];
    const Synth::DispatchScope scope(s);
    ParaSet_c& gen = *s.tone(0).generator.getParaSet();
    for (int round = 0; round < 5; ++round) {
      s.oscillatorClipboard(0, 2);
      s.oscillatorClipboard(1, 3);
      std::vector<float> pasted;
      for (int p = 6; p <= 76; p += 4) pasted.push_back(gen.getNormalizedValue(0, p));
      ++(pasted == sources[0] || pasted == sources[1] ? whole : mixed);
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(whole.load(), 10);
}

// ---- Tidy -----------------------------------------------------------------------------------

TEST_F(Commands, TidyWithAllOscillatorsOffResetsEveryUnusedModule) {
  VeltraneTone_c& voice = synth->tone(0);
  for (int k = 0; k < 4; ++k) {
    genSet().setValue(0, GenVeltrane_c::POn + k, 0);
    genSet().setNormalizedValue(0, GenVeltrane_c::PCent + k, 0.9f);
    genSet().setNormalizedValue(0, GenVeltrane_c::PFilFreq + k, 0.1f);
    voice.envelope[k].getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kATime, 0.6f);
    voice.envelope[4 + k].getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kATime, 0.6f);
    synth->waveStore(k)->getParaSet()->setValue(0, WaveROMVeltrane_c::PWaveMix, 10);
  }
  for (int l = 0; l < 5; ++l) voice.lfo[l].getParaSet()->setNormalizedValue(0, LFO5_c::kFrequency, 0.7f);
  // Row 3 uses LFO 2 (the tidy moves it up to row 0); nothing uses an amplitude envelope.
  ParaSet_c& m = *synth->matrix().getParaSet();
  m.setValue(0, Matrix_c::kSourceParam + 3, 13);
  m.setValue(0, Matrix_c::kAmountParam + 3, 5000);
  m.setValue(0, Matrix_c::kDestParam + 3, 1);
  const float lfo2 = voice.lfo[1].getNormalizedValue(0, LFO5_c::kFrequency);
  command(25);
  int lfoRows = 0;
  for (int r = 0; r < Matrix_c::kRows; ++r) lfoRows += m.getValue(0, Matrix_c::kSourceParam + r) == 13;
  EXPECT_EQ(lfoRows, 1);
  EXPECT_EQ(values(genSet(), 5, 156), defaults(genSet(), 5, 156, 1));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(synth->waveStore(k)->getValue(0, WaveROMVeltrane_c::PWaveMix), 50);
    ParaSet_c& cut = *voice.envelope[4 + k].getParaSet();
    EXPECT_EQ(values(cut), defaults(cut, 0, cut.getCount() - 1, 1));
    ParaSet_c& amp = *voice.envelope[k].getParaSet();
    EXPECT_EQ(amp.getNormalizedValue(0, EnvAHDSFR_c::kATime), amp.getDefaultNormalized(0, EnvAHDSFR_c::kATime));
    for (int p : {6, 12, 18}) EXPECT_EQ(amp.getNormalizedValue(0, p), 1.0f) << p;
  }
  for (int l = 0; l < 5; ++l) {
    ParaSet_c& lfo = *voice.lfo[l].getParaSet();
    if (l == 1)
      EXPECT_EQ(lfo.getNormalizedValue(0, LFO5_c::kFrequency), lfo2);
    else
      EXPECT_EQ(values(lfo), defaults(lfo, 0, lfo.getCount() - 1, 1)) << "LFO " << l + 1;
  }
}

TEST_F(Commands, TidyKeepsAnOscillatorThatIsOnWithItsEnvelopes) {
  VeltraneTone_c& voice = synth->tone(0);
  genSet().setValue(0, GenVeltrane_c::POn + 0, 1);
  genSet().setNormalizedValue(0, GenVeltrane_c::PCent + 0, 0.9f);
  voice.envelope[0].getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kATime, 0.6f);
  voice.envelope[4].getParaSet()->setNormalizedValue(0, EnvAHDSFR_c::kATime, 0.6f);
  const std::vector<float> osc = values(genSet(), 5, 76, 4);
  const std::vector<float> amp = values(*voice.envelope[0].getParaSet());
  const std::vector<float> cut = values(*voice.envelope[4].getParaSet());
  command(25);
  EXPECT_EQ(values(genSet(), 5, 76, 4), osc);
  EXPECT_EQ(values(*voice.envelope[0].getParaSet()), amp);
  EXPECT_EQ(values(*voice.envelope[4].getParaSet()), cut);
}

// ---- Pages and browsers ---------------------------------------------------------------------

TEST_F(Commands, BrowserPagesFollowTheirSwitches) {
  struct Case {
    int k, on, page, title;
  };
  const Case cases[] = {{1, 1, 1, -1}, {2, 1, 2, -1}, {3, 1, 3, 0}, {4, 1, 4, 1}, {4, 0, 0, 1}, {3, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.k << " switch " << c.on);
    setTmp(c.k, c.on);
    link.clear();
    synth->showBrowserPage(c.k);
    EXPECT_EQ(tmp(Tmp::GuiEditPage), c.page);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(tmp(k), c.page == k ? 1 : 0) << "flag " << k;
    if (c.title >= 0) {
      EXPECT_EQ(tmp(Tmp::LoadPageTitle), c.title);
    }
    EXPECT_TRUE(link.marked(1248) && link.marked(1255) && link.marked(1257));
    EXPECT_GT(link.fullRedraws, 0);
  }
  synth->closePage();
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
}

TEST_F(Commands, FinishBrowserClosesThePageAndWhatTheBrowserOpened) {
  struct Case {
    int flag, id, editorAfter;
  };
  const Case cases[] = {{0, 1319, Tmp::kNoEditor}, {0, 1320, Tmp::kNoEditor}, {1, 1319, Tmp::kWaveEditor},
                        {0, 1345, Tmp::kWaveEditor}, {0, 1355, Tmp::kWaveEditor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.id);
    setTmp(Tmp::EditorOffFilGen, Tmp::kWaveEditor);
    setTmp(Tmp::GuiEditPage, 5);
    synth->beginAudition(0);
    command(55, c.flag, c.id);
    EXPECT_EQ(tmp(Tmp::EditorOffFilGen), c.editorAfter);
    EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
    EXPECT_FALSE(synth->isAuditioning());
  }
}

// A file chosen on a load page goes into the oscillator the page was opened for (waves and
// mix, or the filter shape), its neighbours become steps; one chosen on a blend page is read
// to blend toward, its name shown, and the page closes. "Close on Preset Select" closes the
// load pages too.
TEST_F(Commands, AFileChosenOnABrowserPageIsLoadedOrReadToBlendToward) {
  makeLibrary();
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 0);
  command(46, 0, 2);  // the waveform load page of oscillator 3
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 5);
  ASSERT_EQ(synth->waveformFiles().count(), 3);
  edit(1359, 2);      // both waves
  edit(1355, 1);
  WaveROMVeltrane_c& store = *synth->waveStore(2);
  EXPECT_EQ(store.curveText(CurveWaveA), waves[1].first);
  EXPECT_EQ(store.curveText(CurveWaveB), waves[1].second);
  EXPECT_EQ(tmp(Tmp::PrevGenEnabled), 1);
  EXPECT_EQ(tmp(Tmp::NextGenEnabled), 1);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 5);  // the page stays for the next choice
  command(46, -1, 1);  // the filter-shape load page of oscillator 2
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 6);
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 1);
  edit(1366, 2);
  EXPECT_EQ(synth->waveStore(1)->curveText(CurveFilter), shapes[2]);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
  EXPECT_EQ(tmp(Tmp::PrevFilEnabled), 1);
  EXPECT_EQ(tmp(Tmp::NextFilEnabled), 0);

  // The blend pages: as B, "Warm0-Cold" shows as Cold.
  ASSERT_EQ(synth->waveBlendSource(), nullptr);
  command(47, 0, 0);
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 7);
  edit(1365, 1);
  edit(1361, 0);
  ASSERT_NE(synth->waveBlendSource(), nullptr);
  std::string name;
  synth->editorState().getString(0, Tmp::BlendFileGen, name);
  EXPECT_EQ(name, "Cold");
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
  EXPECT_EQ(synth->waveBlendSource()->textString().substr(0, 771), waves[0].second.substr(0, 771));
  command(47, -1, 0);
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 8);
  edit(1370, 1);
  ASSERT_NE(synth->filterBlendSource(), nullptr);
  EXPECT_EQ(synth->filterBlendSource()->textString(), shapes[1]);
  synth->editorState().getString(0, Tmp::BlendFileFil, name);
  EXPECT_NE(name.find("Shape1"), std::string::npos) << name;
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
}

// With a level editor open, choosing another oscillator or wave points the editor at it (and
// a blend running on the curve chosen is kept).
TEST_F(Commands, TheOpenLevelEditorFollowsTheOscillatorAndWaveChosen) {
  command(145, 0, 0);  // the wave editor, as the wave display sends it
  ASSERT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kWaveEditor);
  for (int k : {2, 1, 3}) {
    SCOPED_TRACE(k);
    edit(1258, k);
    EXPECT_EQ(synth->mapEntry(1374)->part, synth->waveStore(k));
    EXPECT_EQ(synth->mapEntry(1374)->parameter, WaveROMVeltrane_c::PWaveA);
    edit(1376 + 17 * k + 3, 1);  // the oscillator's "Show Waveform": B
    EXPECT_EQ(synth->mapEntry(1374)->parameter, WaveROMVeltrane_c::PWaveB);
    edit(1376 + 17 * k + 3, 0);
    EXPECT_EQ(synth->mapEntry(1374)->parameter, WaveROMVeltrane_c::PWaveA);
  }
  command(145, 3, -1);  // the filter-shape editor, as oscillator 4's filter display sends it
  ASSERT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kFilterEditor);
  edit(1258, 0);
  EXPECT_EQ(synth->mapEntry(1375)->part, synth->waveStore(0));
  EXPECT_EQ(synth->mapEntry(1375)->parameter, WaveROMVeltrane_c::PFilter);
  edit(1258, 2);
  EXPECT_EQ(synth->mapEntry(1375)->part, synth->waveStore(2));
}

// The controller page's tool menu sorts the assignments three ways, and clears them all when
// the user says yes.
TEST_F(Commands, TheControllerPageToolSortsAndClears) {
  ECS3_c& table = *synth->controllerTable();
  writeAssignments(table, {{3, 50, 10}, {2, 40, 300}, {1, 30, 200}});
  const auto targets = [&] {
    std::vector<int> v;
    for (int i = 0; i < 3; ++i) {
      ControllerAssignment a;
      table.readEntry(i, a);
      v.push_back(a.mode != 0 ? a.mapEntry : -1);
    }
    return v;
  };
  // (Channels and controllers rise together here: both sorts give one order.)
  edit(1638, ECS3_c::SortByTarget);
  EXPECT_EQ(targets(), (std::vector<int>{10, 200, 300}));
  edit(1638, ECS3_c::SortByController);
  EXPECT_EQ(targets(), (std::vector<int>{200, 300, 10}));
  edit(1638, ECS3_c::SortByTarget);
  EXPECT_EQ(targets(), (std::vector<int>{10, 200, 300}));
  edit(1638, ECS3_c::SortByChannel);
  EXPECT_EQ(targets(), (std::vector<int>{200, 300, 10}));
  EXPECT_GT(link.visibilityRuns, 0);  // the rows without an assignment stop taking the mouse
  edit(1638, 3);  // "Clear All", answered no
  EXPECT_EQ(targets(), (std::vector<int>{200, 300, 10}));
  ASSERT_FALSE(messages.empty());
  plat::setMessageBoxResponder([](const plat::MessageBoxRequest& r) {
    return r.kind == plat::BoxKind::YesNo ? plat::kAnswerYes : plat::kAnswerOk;
  });
  edit(1638, 3);
  EXPECT_EQ(targets(), (std::vector<int>{-1, -1, -1}));
}

// The setup's file settings act when they change: the browser's rating filter lists the sounds
// now asked for, a startup sound chosen plays, and the Save Sound dialog hears where to start.
TEST_F(Commands, SetupFileSettingsActAtOnce) {
  makeLibrary();
  const FileList_c& presets = *synth->presetList(0);
  edit(1353, 3);  // "Browser Filter Low": ratings 3 and 4
  ASSERT_EQ(presets.count(), 2);
  EXPECT_EQ(presets.entryTitle(0), "Beta");
  EXPECT_EQ(presets.entryTitle(1), "Gamma");
  EXPECT_TRUE(link.marked(1349));
  edit(1354, 3);  // "High": 3 only
  ASSERT_EQ(presets.count(), 1);
  EXPECT_EQ(presets.entryTitle(0), "Beta");
  edit(1353, -1);
  edit(1354, 4);
  EXPECT_EQ(presets.count(), 3);

  // The PATH button hands the chosen file to "Default Preset Path".
  ASSERT_EQ(mainVol(), -40);
  {
    Synth::HostCallScope gui(*synth);
    synth->setMappedText(1640, utiltest::sys(lib / "Bank B" / "Other.fxp").c_str());
  }
  EXPECT_EQ(mainVol(), -80);
  EXPECT_EQ(std::string(synth->getPresetPath(0)), utiltest::sys(lib / "Bank B" / "Other.fxp"));
  EXPECT_EQ(synth->sysGlo().presetPathValue().text(), utiltest::sys(lib / "Bank B" / "Other.fxp"));

  const int before = link.saveFolderChanges;
  edit(1497, 0);  // "When saving go to MySounds"
  EXPECT_EQ(link.saveFolderChanges, before + 1);
}

// The sound browser: a bank chosen on the bank page shows its sounds; a sound chosen closes
// the browser when "Close on Preset Select" says so, and keeps what was chosen.
TEST_F(Commands, ABankChosenShowsItsSoundsAndASoundChosenClosesTheBrowserWhenAsked) {
  makeLibrary();
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 0);
  edit(1255, 1);  // the bank page
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 3);
  ASSERT_TRUE(synth->isAuditioning());
  edit(1345, 1);  // Bank B
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 4);
  EXPECT_EQ(tmp(Tmp::SoundSelectorVisible), 1);
  EXPECT_EQ(tmp(Tmp::BankSelectorVisible), 0);
  EXPECT_EQ(synth->presetList(0)->count(), 1);
  edit(1349, 0);  // its sound, with the setting off: the page stays
  EXPECT_EQ(mainVol(), -80);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 4);
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 1);
  edit(1255, 1);
  edit(1345, 0);  // Bank A
  ASSERT_EQ(tmp(Tmp::GuiEditPage), 4);
  edit(1349, 2);  // Gamma
  EXPECT_EQ(mainVol(), -60);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 0);
  EXPECT_EQ(tmp(Tmp::SoundSelectorVisible), 0);
  EXPECT_FALSE(synth->isAuditioning());  // the sound chosen stays
}

// A bank folder can hold more presets than its list keeps (160, the host's programs). The
// browser says so once when the bank is shown; a preset the list does not hold (past its end,
// or left out by the rating filter) plays under its own name for the host (it was given the
// name of the list's first preset); the host's number for it stays 0, which sent again keeps
// the sound, while the host's other programs load.
TEST_F(Commands, APresetTheListDoesNotHoldIsNamedForTheHostAndItsProgramsStillLoad) {
  const std::string cutNotice = "This bank holds more than 160 presets: the first 160 are listed.";
  const fs::path library = dir / "Library";
  const fs::path mine = library / "Mine";
  fs::create_directories(mine);
  fs::create_directories(library / "Small" / "x.fxp");  // a folder named like a preset
  ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(mine / "p000.fxp"))));
  ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(library / "Small" / "Solo.fxp"))));
  for (int k = 1; k < 170; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.fxp", k);
    fs::copy_file(mine / "p000.fxp", mine / name);
  }
  auto hostProgramName = [&] {
    char name[kVstMaxProgNameLen + 1] = {};
    synth->dispatcher(effGetProgramName, 0, 0, name, 0.0f);
    return std::string(name);
  };
  auto hostProgram = [&](int n) {
    synth->dispatcher(effSetProgram, 0, n, nullptr, 0.0f);
    synth->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
  };
  auto names = [](const FileList_c* list) {
    std::vector<std::string> out;
    for (const PathName_c& e : list->entries) out.push_back(e.text());
    return out;
  };
  auto listed = [&] { return names(synth->presetList(0)); };

  ASSERT_EQ(names(synth->bankList(0)), (std::vector<std::string>{"Mine", "Small"}));
  synth->sysGlo().setValue(0, SysGlo_c::CloseOnPresetSelect, 1);
  synth->notices.clear();
  edit(1255, 1);  // the bank page
  edit(1345, 0);  // Mine
  std::string bar;
  synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, bar);
  EXPECT_EQ(bar, cutNotice);
  std::vector<std::string> first160;
  for (int k = 0; k < 160; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.fxp", k);
    first160.push_back(name);
  }
  EXPECT_EQ(listed(), first160);
  edit(1349, 0);  // its first sound, which rescans the bank: the browser closes
  EXPECT_EQ(synth->notices, std::vector<std::string>{cutNotice});

  struct Case {
    const char* why;
    const char* file;
    int filterHigh;        // "Browser Filter High" in the setup (4: every rating)
    const char* program1;  // the list's second preset, the host's program 1
  } cases[] = {
      {"past the list's end", "p165", 4, "p001"},
      {"left out by the rating filter", "p000", 0, "p002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(synth->presetList(0)->setRating(0, c.filterHigh == 4 ? -1 : 1));  // p000's stars
    edit(1354, c.filterHigh);
    synth->notices.clear();
    {
      // The startup sound chosen in the setup (its PATH button) plays at once.
      Synth::HostCallScope gui(*synth);
      synth->setMappedText(1640, utiltest::sys(mine / (std::string(c.file) + ".fxp")).c_str());
    }
    ASSERT_EQ(synth->getPresetPath(0), utiltest::sys(mine / (std::string(c.file) + ".fxp")));
    EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), -1);
    EXPECT_EQ(hostProgramName(), c.file);
    // The host's number for it is 0: sent again, it keeps the sound; another number loads.
    hostProgram(0);
    EXPECT_EQ(synth->getPresetPath(0), utiltest::sys(mine / (std::string(c.file) + ".fxp")));
    EXPECT_EQ(hostProgramName(), c.file);
    hostProgram(1);
    EXPECT_EQ(synth->getPresetPath(0), utiltest::sys(mine / (std::string(c.program1) + ".fxp")));
    EXPECT_EQ(hostProgramName(), c.program1);
    EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), 1);
    // Loads within the bank shown do not say it again.
    EXPECT_EQ(synth->notices, std::vector<std::string>{});
  }
  edit(1354, 4);

  // Shown again after another bank: said again. The other bank lists its one preset, not
  // the folder named like one.
  synth->notices.clear();
  edit(1255, 1);
  edit(1345, 1);  // Small
  EXPECT_EQ(listed(), std::vector<std::string>{"Solo.fxp"});
  edit(1345, 0);  // Mine
  EXPECT_EQ(listed(), first160);
  EXPECT_EQ(synth->notices, std::vector<std::string>{cutNotice});
}

// The page flags follow the page however it changed: a level browser opened, a program
// loaded; the editor page is redrawn on command 51 and the level editors after a load.
TEST_F(Commands, PageFlagsFollowEveryPageChange) {
  edit(1257, 1);  // the sound page (its flag on)
  ASSERT_EQ(tmp(Tmp::SoundSelectorVisible), 1);
  command(46, 0, 1);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 5);
  EXPECT_EQ(tmp(Tmp::SoundSelectorVisible), 0);
  setTmp(Tmp::SetupVisible, 1);  // a flag left over
  void* data = nullptr;
  const int32_t n = synth->getChunk(&data, true);
  const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  link.clear();
  ASSERT_GT(synth->setChunk(const_cast<uint8_t*>(program.data()), n, true), 0);
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 5);
  EXPECT_EQ(tmp(Tmp::SetupVisible), 0);
  EXPECT_TRUE(link.marked(1374) && link.marked(1375));  // the level editors show the loaded curves
  link.clear();
  Synth& shell = *synth;
  EXPECT_TRUE(shell.handleCommand(51, 0, 0, nullptr));
  EXPECT_GT(link.fullRedraws, 0);
}

TEST_F(Commands, ControllerEditorOpensItsPage) {
  synth->openControllerEditor();
  EXPECT_EQ(tmp(Tmp::GuiEditPage), 2);
  EXPECT_EQ(tmp(Tmp::EcsEditorVisible), 1);
  EXPECT_GT(link.visibilityRuns, 0);
}

// ---- Hooks ----------------------------------------------------------------------------------

TEST_F(Commands, DisplayTargetOfAnAssignmentRowIsItsAssignedEntry) {
  ECS3_c* table = synth->controllerTable();
  ControllerAssignment a;
  a.mode = 1;
  a.mapEntry = 777;
  a.slot = 0;
  table->writeEntry(3, a);
  for (int field = 0; field < 7; ++field)
    EXPECT_EQ(synth->resolveDisplayTarget(1643 + 7 * 3 + field, 0.5f), 777) << field;
  EXPECT_EQ(synth->resolveDisplayTarget(1643 + 7 * 4, 0.5f), synth->getMappedParameter(1645 + 7 * 4)->value);
  EXPECT_EQ(synth->resolveDisplayTarget(100, 0.5f), -1);  // outside the rows: the shell's answer
}

TEST_F(Commands, PresetHooksSetTheBrowserEnables) {
  const fs::path bank = dir / "Bank";
  fs::create_directories(bank);
  for (const char* name : {"a.fxp", "b.fxp", "c.fxp"}) utiltest::writeFile(bank / name);
  FileList_c* presets = synth->presetList(0);
  presets->scanFolder(PathName_c(utiltest::sys(bank)), false);
  ASSERT_EQ(presets->count(), 3);
  struct Case {
    std::string display;
    bool ok;
  };
  for (const Case& c : {Case{utiltest::w("C:\\x\\Bass.fxp"), true}, Case{utiltest::w("C:\\x\\B.fxp"), true},
                        Case{" ", false}, Case{utiltest::w("C:\\x\\ .fxp"), false}, Case{"", false}}) {
    SCOPED_TRACE(c.display);
    synth->synGloIns().setString(0, SynGloIns_c::PresetDisplay, c.display);
    EXPECT_EQ(synth->hasPresetPath(), c.ok);
  }
  synth->synGloIns().setString(0, SynGloIns_c::PresetLoadPath, utiltest::sys(bank / "c.fxp"));
  synth->synGloIns().setString(0, SynGloIns_c::PresetDisplay, utiltest::sys(bank / "c.fxp"));
  link.clear();
  EXPECT_EQ(synth->findCurrentPreset(), 2);
  EXPECT_EQ(tmp(Tmp::BrowserOkEnabled), 1);
  EXPECT_EQ(tmp(Tmp::PrevPresetEnabled), 1);
  EXPECT_EQ(tmp(Tmp::NextPresetEnabled), 0);
  EXPECT_TRUE(link.marked(1350) && link.marked(1305) && link.marked(1306));
  synth->synGloIns().setString(0, SynGloIns_c::PresetLoadPath, utiltest::sys(bank / "a.fxp"));
  synth->findCurrentPreset();
  EXPECT_EQ(tmp(Tmp::PrevPresetEnabled), 0);
  EXPECT_EQ(tmp(Tmp::NextPresetEnabled), 1);
}

TEST_F(Commands, StepPresetClosesTheLevelEditorFirst) {
  setTmp(Tmp::EditorOffFilGen, Tmp::kFilterEditor);
  command(15, 0, 0);  // the shell's "next preset" reaches the product's hook
  EXPECT_EQ(tmp(Tmp::EditorOffFilGen), Tmp::kNoEditor);
}

TEST_F(Commands, StepPositionRedrawsTheNewStepAndThePreviousOne) {
  StepSeq2_c* arp = synth->instrument().sequencer(0);
  ASSERT_NE(arp, nullptr);
  synth->notifyStepPosition(0);
  const int first = arp->stepPosition();
  EXPECT_TRUE(link.marked(1542 + first));
  link.clear();
  arp->nextStep();
  const int second = arp->stepPosition();
  ASSERT_NE(second, first);
  EXPECT_TRUE(link.marked(1542 + second));
  EXPECT_TRUE(link.marked(1542 + first));
}

TEST_F(Commands, ReadoutRoundsItsLevelAwayFromZero) {
  const std::pair<float, int> cases[] = {{-0.2f, 0}, {3.8f, 4}, {-3.8f, -4}, {0.74f, 0}, {0.75f, 1}, {-0.75f, -1}, {0.0f, 0}};
  for (const auto& [level, shown] : cases) EXPECT_EQ(Veltrane_c::readoutDb(level), shown) << level;
}

TEST_F(Commands, LevelEditorReadoutShowsTheBarUnderTheMouse) {
  std::string text;
  setTmp(Tmp::EditorOffFilGen, Tmp::kWaveEditor);
  setTmp(Tmp::ShowWaveform, 0);
  link.bar = 0;
  synth->onSpecialControl(1374, 10, 10);
  EXPECT_EQ(link.barAskedFor, 1374);
  synth->editorState().getParaSet()->getText(0, Tmp::EditorDataDisp, text);
  EXPECT_EQ(text.rfind("Harm   1 Amp  0 dB Phase ", 0), 0u) << text;
  EXPECT_TRUE(link.marked(1245));

  synth->waveStore(0)->setCurveText(CurveFilter, bumpShape(120));
  setTmp(Tmp::EditorOffFilGen, Tmp::kFilterEditor);
  link.bar = 60;
  synth->onSpecialControl(1375, 10, 10);
  synth->editorState().getParaSet()->getText(0, Tmp::EditorDataDisp, text);
  EXPECT_EQ(text, "Band  0 Amp  0 dB");
  link.bar = 61;
  synth->onSpecialControl(1375, 10, 10);
  synth->editorState().getParaSet()->getText(0, Tmp::EditorDataDisp, text);
  EXPECT_EQ(text, "Band  1 Amp -30 dB");

  // Without a bar (no editor window) nothing is shown.
  synth->editorState().getParaSet()->setText(0, Tmp::EditorDataDisp, "");
  link.bar = -1;
  synth->onSpecialControl(1375, 10, 10);
  synth->editorState().getParaSet()->getText(0, Tmp::EditorDataDisp, text);
  EXPECT_EQ(text, "");
}

TEST_F(Commands, PresetButtonsCutTheValueHintShort) {
  for (int id : {1303, 1306, 1504, 1507}) {
    synth->hintCountdown() = 100;
    synth->onSpecialControl(id, 0, 0);
    EXPECT_EQ(synth->hintCountdown(), 3) << id;
  }
  synth->hintCountdown() = 2;
  synth->onSpecialControl(1305, 0, 0);
  EXPECT_EQ(synth->hintCountdown(), 2);
}

// ---- The check pass ------------------------------------------------------------------------

class CheckPass : public Commands {
 protected:
  // A library of 24 bank folders (a bank holds presets); the last holds presets whose first
  // oscillator's cents differ.
  void makeLibrary() {
    for (int i = 0; i < 24; ++i) {
      const fs::path bank = dir / "Library" / ("Bank " + std::string(i < 10 ? "0" : "") + std::to_string(i));
      fs::create_directories(bank);
      if (i < 23) {
        ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(bank / "p0.fxp"))));
      }
    }
    const fs::path last = dir / "Library" / "Bank 23";
    for (const auto& [name, cents] : {std::pair<const char*, float>{"p1.fxp", 0.3f}, {"p2.fxp", 0.4f}}) {
      genSet().setNormalizedValue(0, GenVeltrane_c::PCent, cents);
      ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(last / name))));
    }
    utiltest::writeFile(last / "p3.fxp", "not a preset at all");
    synth->bankList(0)->scanFolder(PathName_c(utiltest::sys(dir / "Library")), true);
    ASSERT_EQ(synth->bankList(0)->count(), 24);
  }
  float cents() { return genSet().getNormalizedValue(0, GenVeltrane_c::PCent); }
};

TEST_F(CheckPass, TheEditedSoundStaysAfterThePass) {
  makeLibrary();
  genSet().setNormalizedValue(0, GenVeltrane_c::PCent, 0.8f);
  const float edited = cents();
  synth->synGloIns().setString(0, SynGloIns_c::PresetLoadPath, "C:\\Mine\\Edited.fxp");
  std::string path;
  synth->synGloIns().getString(0, SynGloIns_c::PresetLoadPath, path);
  messages.clear();
  link.clear();
  command(126);
  EXPECT_FLOAT_EQ(cents(), edited);
  std::string after;
  synth->synGloIns().getString(0, SynGloIns_c::PresetLoadPath, after);
  EXPECT_EQ(after, path);
  // The pass did load the bank's presets: the broken one said so, and the message box let go
  // of the editor's controls.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Tarnwel Load Error: Could not load this preset!", 0), 0u) << messages[0];
  EXPECT_EQ(link.trackingCancels, 1);
  command(140);
  EXPECT_EQ(link.trackingCancels, 1);  // the mark went with the command that showed the box
}

TEST_F(CheckPass, APassThatFindsNoBankLeavesTheSoundAsWell) {
  genSet().setNormalizedValue(0, GenVeltrane_c::PCent, 0.8f);
  const float edited = cents();
  command(126);
  EXPECT_FLOAT_EQ(cents(), edited);
}

// The browser commands open the page of their kind for their oscillator: 46 for the one named,
// 47 (blend) for the one selected in the editor.
TEST_F(Commands, BrowserCommandsOpenThePageOfTheirKind) {
  Synth& shell = *synth;
  setTmp(VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kFilterEditor);  // the selection counts
  setTmp(VeltraneTmp_c::OscFilSelect, 1);
  struct Case {
    int code, a, b;
    int page, oscillator;
  };
  const Case cases[] = {{46, 0, 2, 5, 2}, {46, -1, 3, 6, 3}, {47, 0, 0, 7, 1}, {47, -1, 0, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.a << " " << c.b);
    EXPECT_TRUE(shell.handleCommand(c.code, c.a, c.b, nullptr));
    EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::GuiEditPage), c.page);
    EXPECT_EQ(synth->browserOscillator(), c.oscillator);
  }
}

// ---- Module files ---------------------------------------------------------------------------

TEST_F(Commands, ModuleSaveReplacesTheFileThroughATemporaryOne) {
  const fs::path file = dir / "arp.mod";
  utiltest::writeFile(file, "old contents");
  std::vector<plat::FileDialogRequest> requests;
  plat::setFileDialogResponder([&](const plat::FileDialogRequest& r, std::string& chosen) {
    requests.push_back(r);
    chosen = utiltest::sys(file);
    return true;
  });
  plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
    messages.push_back(r.title + ": " + r.text);
    return r.kind == plat::BoxKind::YesNo ? plat::kAnswerYes : plat::kAnswerOk;
  });
  Part_c* arp = synth->instrument().sequencer(0);
  synth->moduleFileOperation(arp, 0, ModuleManager_c::Save, "Arpeggiator");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].startFolder.find("Arpeggiator"), std::string::npos) << requests[0].startFolder;
  std::vector<uint8_t> expected(static_cast<size_t>(arp->getParaSet()->copyChunkSize(0)));
  arp->getParaSet()->writeCopyChunk(expected.data(), static_cast<int32_t>(expected.size()), 0);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), expected);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().rfind("arp.mod", 0) == 0;
  EXPECT_EQ(files, 1);  // no temporary file left beside it
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Save Arpeggiator Parameters: Overwrite existing file ?");
}

TEST_F(Commands, ModuleSaveThatCannotWriteSaysSo) {
  plat::setFileDialogResponder([&](const plat::FileDialogRequest&, std::string& chosen) {
    chosen = utiltest::sys(dir / "missing folder" / "arp.mod");
    return true;
  });
  synth->moduleFileOperation(synth->instrument().sequencer(0), 0, ModuleManager_c::Save, "Arpeggiator");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Module Save Error: The Arpeggiator module was not saved: ", 0), 0u) << messages[0];
}

}  // namespace

}  // namespace veltrane_commands_test
