// The editor-state part: its parameter table exactly, and its own reactions (commands, blends,
// the display store and the closing of the wave editor, the editors' zoom and scroll, the
// arpeggiator panel) against an owner that records what it is asked.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/VeltraneTmp_c.h"
#include "framework/ParaSet_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace veltrane_tmp_test {

namespace {

// ---- The table ------------------------------------------------------------------------------

struct Expected {
  // Compared character by character, so the spelling, spaces and punctuation in the table must
  // match the declaration.
  std::string name;
  ParamType type;
  int32_t min, max, def;
  // The meaning depends on the type: characters per entry for the list types, number of decimals
  // for integers, and 0 for texts.
  int width;
  std::string entries;  // list types: the entry texts; numbers: the unit
  // Passed through to the descriptor as declared; it is 0 except for the blend amount and the two
  // zooms, which use 2 or 1.
  float curve;
};

// Two entries of three characters run together without a separator, so "On" needs its trailing
// space to fill the width of 3 that on() passes.
constexpr const char* kOffOn = "OffOn ";

Expected on(const char* name, int def) { return {name, ParamType::OnOff, 0, 1, def, 3, kOffOn, 0.0f}; }
// The decimals travel in the width field and the unit in the entries field; the table test picks
// the matching descriptor member by type.
Expected integer(const char* name, int min, int max, int def, int decimals = 0, const char* unit = "",
                 float curve = 0.0f) {
  return {name, ParamType::Integer, min, max, def, decimals, unit, curve};
}
Expected list(const char* name, int min, int max, int def, int width, const char* entries) {
  return {name, ParamType::Enumeration, min, max, def, width, entries, 0.0f};
}
Expected text(const char* name) { return {name, ParamType::Text, 0, 0, 0, 0, "", 0.0f}; }

// The position in this vector is the parameter index the test asks for, so a row inserted or moved
// here shifts every row after it. Order matters as much as content.
std::vector<Expected> expectedTable() {
  std::vector<Expected> t;
  // A run of n equal rows stands for n consecutive parameters with the same name and range, which
  // the product addresses as first index plus offset, as in FileIo + 30.
  auto add = [&](const Expected& e, int n = 1) {
    for (int i = 0; i < n; ++i) t.push_back(e);
  };
  // Two decimals, so the stored 200 reads as 2.00; the stored value itself stays an integer.
  add(integer("Version", 200, 9900, 200, 2));
  add(on("Setup Visible", 0));
  add(on("ECS-Editor Visible", 0));
  add(on("Bank Selector Visible", 0));
  add(on("Sound Selector Visible", 0));
  add(on("Bank shown is current Bank", 0));
  add(integer("Osc/Fil Select", 0, 3, 0));
  // Nine entries of three characters for the values 0 to 8. The default 7 starts at character 21,
  // which is "EA " with its padding.
  add(list("Left Mod Select", 0, 8, 7, 3, "EG0EG1EG2EG3EM0EM1EM2EA Gli"));
  add(list("RightMod Select", 0, 8, 0, 3, "EF0EF1EF2EF3LF0LF1LF2LF3LF4"));
  add(on("Osc Used Indicator", 0), 4);
  add(integer("Osc Phase Used", 0, 999, 0, 1, "%"), 4);
  add(on("Fil Used Indicator", 0), 4);
  add(on("Mod Env Used Indicator", 0), 3);
  add(on("LFO Used Indicator", 0), 5);
  add(on("Glide Used Indicator", 0));
  add(on("Always On Dummy", 1));
  add(integer("Always 50%", 0, 2, 1));
  add(on("Master EQ On", 1));
  add(integer("Master EQ Type", 14, 14, 14));
  // The default -2 is the closed state: the blend tests rely on it when they change an amount
  // before opening an editor.
  add(integer("Editor Off Fil Gen", -2, 0, -2));
  add(integer("Arp 1..16, 17..32 or Info", 0, 2, 0));
  add(integer("Fx Selector", 0, 6, 0));
  add(integer("Arp 1..16 or 17..32", 0, 1, 0));
  add(integer("Arp Steps or Help", 0, 1, 0));
  add(list("Main Tools", 0, 1, 0, 12, "Double TempoHalf Tempo  "));
  // The range starts at 2 although there are three entries, so an entry is found by value minus
  // minimum: 2 is "Copy ", 3 is "Paste" and 4 is "Init ".
  add(list("File IO", 2, 4, 2, 5, "Copy PasteInit "), 31);
  // The value chosen is also the tool number handed to the owner: 5 picks characters 80 to 95,
  // "Random Spectrum ", and arrives there as tool 5.
  add(list("Wave Processing", 0, 8, 0, 16,
           "Copy            Paste           Init to Sine    Normalize LevelsSwap Harmonics  Random Spectrum "
           "Init Phases to 0Save Wave A+B   Analyse Wavefile"));
  add(list("Filter Processing", 0, 7, 0, 16,
           "Copy            Paste           Init to Flat    Normalize LevelsLeft <-> Right  Top <-> Bottom  "
           "Smoothen Shape  Save Filtershape"));
  add(list("Osc Edit Mode", 0, 4, 0, 7, "all    single patterneven   odd    "));
  // Thousandths: 400 reaches the wave store as the factor 0.4.
  add(integer("Wave Blend Amount", 0, 1000, 0, 3, "", 2.0f));
  add(on("Wave Blend +", 1));
  add(on("Wave Blend -", 1));
  add(list("Show Waveform", 0, 2, 2, 3, " A  B Mix"));
  add(list("Fil Edit Mode", 0, 2, 0, 7, "all    single pattern"));
  add(on("Fil Blend Serial", 1));
  add(integer("Fil Blend Shift", -60, 60, 0, 0, "Semitones"));
  add(integer("Osc/Fil Editing Curve", 15, 185, 100));
  // Stored in half steps, so 2 means zoom 1 and 8 means zoom 4. The filter zoom below is stored in
  // quarter steps, where 4 means zoom 1 and 16 means zoom 4.
  add(integer("Osc Edit Zoom", 2, 16, 2, 0, "", 2.0f));
  add(integer("Osc Edit v-Slider Size", 0, 100, 0));
  add(integer("Osc Edit v-Slider Pos", 0, 100, 0));
  add(integer("Fil Edit Zoom", 4, 16, 4, 0, "", 1.0f));
  add(integer("Fil Edit v-Slider Size", 0, 100, 0));
  add(integer("Fil Edit v-Slider Pos", 0, 100, 0));
  add(text("Editor Data Disp"));
  add(integer("Edit Pattern Use", 0, 1, 1));
  add(list("Edit Pattern Start", 0, 2, 0, 3, "H 1H 2EdT"));
  add(integer("Edit Pattern Count 0", 1, 16, 1));
  add(integer("Edit Pattern Count 1", 1, 16, 2));
  add(text("Blend Load Filename Gen"));
  add(text("Blend Load Filename Fil"));
  add(integer("Load Page Title", 0, 3, 0));
  add(list("A/B/Both Load Mode", 0, 2, 2, 3, " A  B Bth"));
  add(list("A/B Load Mode", 0, 1, 0, 3, " A  B "));
  add(text("Save Gen Form"));
  add(text("Save Fil Form"));
  add(integer("Osc/Fil Idx of last load opearation", 0, 3, 0));
  add(integer("Idx of loaded Gen file", 0, 159, 0));
  add(integer("Idx of loaded Fil file", 0, 159, 0));
  add(integer("Idx of Gen file to blend", 0, 159, 0));
  add(integer("Idx of Fil file to blend", 0, 159, 0));
  add(on("Prev Preset Enabled", 1));
  add(on("Next Preset Enabled", 1));
  add(on("Prev Gen Enabled", 0));
  add(on("Next Gen Enabled", 0));
  add(on("Prev Fil Enabled", 0));
  add(on("Next Fil Enabled", 0));
  add(text("Init Path Gen/Fil"));
  add(on("Edit Tool On/Off", 0));
  // The default start and end span the whole range of each editor: 1 to 256 for the wave, and 60
  // to 180, which is 121 bands, for the filter.
  add(integer("Edit Tool Gen Start", 1, 256, 1));
  add(integer("Edit Tool Fil Start", 60, 180, 60));
  add(integer("Edit Tool Gen End", 1, 256, 256));
  add(integer("Edit Tool Fil End", 60, 180, 180));
  add(integer("GUI Edit Page", 0, 9, 0));
  add(integer("Matrix Select", 0, 1, 0));
  add(on("Matrix Page A used", 0));
  add(on("Matrix Page B used", 0));
  add(on("Matrix Page C used", 0));
  add(on("Matrix Page D used", 0));
  add(text("Sound Info (Id History)"), 25);
  add(integer("Sound Id Value to Set", 0, 19, 0));
  add(list("ECS Tool", 0, 3, 0, 13, "Sort by Ch/CCSort by CC/ChSort by ParamClear All    "));
  add(on("Browser Ok Enabled", 1));
  return t;
}

// The members are initialised before the constructor body runs, so the null given to set cannot
// overwrite the pointer that declareParameters stores there.
struct Declared {
  Declared() { part.declareParameters(&set, 1); }
  VeltraneTmp_c part;  // owns the set it made
  // Not owned here, so it must not be deleted and is valid no longer than the part.
  ParaSet_c* set = nullptr;
};

// Walks the expected rows and the declared parameters in step. The counts are asserted first
// because a missing or extra row would otherwise show up as a mismatch in every later index.
TEST(EditorStateTable, EveryParameterInDeclarationOrder) {
  Declared d;
  const std::vector<Expected> table = expectedTable();
  ASSERT_EQ(table.size(), 151u);
  ASSERT_EQ(d.part.getParaSet()->getCount(), 151);
  EXPECT_EQ(d.part.getId(), 0x53544733);
  for (size_t i = 0; i < table.size(); ++i) {
    const Expected& e = table[i];
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + e.name);
    const Parameter_c* p = d.part.getParameter(0, static_cast<int>(i));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->desc, nullptr);
    EXPECT_STREQ(p->desc->name, e.name.c_str());
    EXPECT_EQ(p->desc->type, e.type);
    EXPECT_EQ(p->desc->min, e.min);
    EXPECT_EQ(p->desc->max, e.max);
    EXPECT_EQ(p->desc->defaultValue, e.def);
    // The current value is checked apart from the descriptor's default: a fresh set must already
    // hold its defaults without any reset call.
    EXPECT_EQ(p->value, e.def);
    EXPECT_EQ(p->desc->width, e.width);
    EXPECT_FLOAT_EQ(p->desc->curve, e.curve);
    if (e.type == ParamType::Enumeration || e.type == ParamType::OnOff) {
      EXPECT_STREQ(p->desc->entryTexts, e.entries.c_str());
      EXPECT_STREQ(p->desc->unit, "");
    } else if (e.type == ParamType::Text) {
      // Starts non-empty so that a getText which leaves the string untouched fails instead of
      // passing as an empty text.
      std::string s = "x";
      d.part.getText(0, static_cast<int>(i), s);
      EXPECT_EQ(s, "");
    } else {
      EXPECT_STREQ(p->desc->unit, e.entries.c_str());
    }
  }
}

// Reads entries from the default, from the last of a repeated run and after a change. The expected
// texts keep their padding, because the display text is the full fixed-width slice and is not
// trimmed.
TEST(EditorStateTable, EnumerationsShowTheirFixedWidthEntries) {
  Declared d;
  std::string s;
  d.part.getDisplayText(0, VeltraneTmp_c::LeftModSelect, s);
  EXPECT_EQ(s, "EA ");
  d.part.getDisplayText(0, VeltraneTmp_c::ShowWaveform, s);
  EXPECT_EQ(s, "Mix");
  // Offset 30 is the last of the 31 file menus; its default 2 must show the first entry, not the
  // third.
  d.part.getDisplayText(0, VeltraneTmp_c::FileIo + 30, s);
  EXPECT_EQ(s, "Copy ");
  d.part.setValue(0, VeltraneTmp_c::EcsTool, 3);
  d.part.getDisplayText(0, VeltraneTmp_c::EcsTool, s);
  EXPECT_EQ(s, "Clear All    ");
}

// ---- Reactions ------------------------------------------------------------------------------

// A wave store that records what the editor state asks of it instead of doing it.
class RecordingStore : public WaveROMVeltrane_c {
 public:
  // One record serves both kinds of blend. For a wave, raiseOrDb holds the raise flag and shift is
  // 0; for a filter it holds the dB mode, wave is -1 and lower is unused.
  struct Blend {
    const LevelArray_c* target;
    int wave;
    bool raiseOrDb;
    bool lower;
    float amount;
    int shift;
  };
  // Returns true as if the blend had been done, so the editor state has no refusal to report to
  // its owner.
  bool blendWaveToward(const LevelArray_c* target, int wave, bool raise, bool lower, float amount) override {
    waveBlends.push_back({target, wave, raise, lower, amount, 0});
    return true;
  }
  bool blendFilterToward(const LevelArray_c* target, bool dbMode, float amount, int shift) override {
    filterBlends.push_back({target, -1, dbMode, false, amount, shift});
    return true;
  }
  void selectDisplayStore(int n) override { shown.push_back(n); }
  std::vector<Blend> waveBlends, filterBlends;
  std::vector<int> shown;
};

// Stands in for the instrument around the editor state: it hands out one recording store per
// oscillator and two blend sources, and logs commands in the order they arrive.
class RecordingOwner : public EditorStateOwner {
 public:
  RecordingOwner() {
    for (auto& s : stores) s = std::make_unique<RecordingStore>();
  }
  // Indices outside 0 to 3 give null instead of reading past the array.
  WaveROMVeltrane_c* editorWaveStore(int k) override { return k >= 0 && k < 4 ? stores[k].get() : nullptr; }
  const LevelArray_c* waveBlendSource() override { return &waveSource; }
  const LevelArray_c* filterBlendSource() override { return &filterSource; }
  void waveformCommand(int osc, int wave, int tool) override { commands.push_back({0, osc, wave, tool}); }
  void filterShapeCommand(int osc, int tool) override { commands.push_back({1, osc, -1, tool}); }
  // Changes the parameter from inside the part's own reaction to another one, so setValue is
  // entered a second time before the first call returns. The count shows how often closing was
  // requested, the parameter shows that it took effect.
  void closeWaveEditor() override {
    ++closes;
    if (part != nullptr) part->setValue(0, VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kNoEditor);
  }
  void tellEditRefused(const char*) override {}  // the recording store refuses nothing
  struct Command {
    int kind, osc, wave, tool;
  };
  std::unique_ptr<RecordingStore> stores[4];
  // The recording store keeps just the addresses of these two arrays; the tests compare them to
  // tell which source a blend was given, and their contents play no part.
  LevelArray_c waveSource{257, true};
  LevelArray_c filterSource{241, false};
  std::vector<Command> commands;
  int closes = 0;
  // Null until the fixture sets it, hence the check in closeWaveEditor; an owner used without the
  // fixture then counts the close and changes nothing.
  VeltraneTmp_c* part = nullptr;
};

// Connects a freshly declared part and the recording owner to each other before each test, so
// every test starts from the default values and empty logs.
class EditorState : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.part = &d.part;
    d.part.setOwner(&owner);
  }
  void set(int index, int value) { d.part.setValue(0, index, value); }
  int value(int index) const { return d.part.getValue(0, index); }
  RecordingStore& store(int k) { return *owner.stores[k]; }
  Declared d;
  RecordingOwner owner;
};

TEST_F(EditorState, ToolMenusRunTheCommandOnTheSelectedOscillatorAndWave) {
  set(VeltraneTmp_c::OscFilSelect, 2);
  set(VeltraneTmp_c::ShowWaveform, 1);
  set(VeltraneTmp_c::WaveProcessing, 5);
  set(VeltraneTmp_c::FilterProcessing, 6);
  // Four values were set but two commands are expected: choosing the oscillator and the wave sends
  // none, it just supplies the arguments of the commands that follow.
  ASSERT_EQ(owner.commands.size(), 2u);
  EXPECT_EQ(owner.commands[0].kind, 0);
  EXPECT_EQ(owner.commands[0].osc, 2);
  EXPECT_EQ(owner.commands[0].wave, 1);
  EXPECT_EQ(owner.commands[0].tool, 5);
  EXPECT_EQ(owner.commands[1].kind, 1);
  EXPECT_EQ(owner.commands[1].osc, 2);
  EXPECT_EQ(owner.commands[1].tool, 6);
}

TEST_F(EditorState, WaveBlendsOnlyWhileTheWaveEditorIsOpen) {
  set(VeltraneTmp_c::OscFilSelect, 1);
  set(VeltraneTmp_c::WaveBlendAmount, 400);  // editor closed: nothing
  // The amount is still stored while the editor is closed; the blend further down uses it without
  // setting it again.
  EXPECT_TRUE(store(1).waveBlends.empty());
  set(VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kWaveEditor);
  set(VeltraneTmp_c::ShowWaveform, 1);
  set(VeltraneTmp_c::WaveBlendMinus, 0);
  // Exactly one, from the change of the minus switch: neither opening the editor nor choosing wave
  // B blends by itself, although the amount is already 400.
  ASSERT_EQ(store(1).waveBlends.size(), 1u);
  const RecordingStore::Blend& b = store(1).waveBlends[0];
  EXPECT_EQ(b.target, &owner.waveSource);
  EXPECT_EQ(b.wave, 1);
  // The plus switch was never touched and is on by default, while the minus switch was just turned
  // off.
  EXPECT_TRUE(b.raiseOrDb);
  EXPECT_FALSE(b.lower);
  EXPECT_FLOAT_EQ(b.amount, 0.4f);
  for (int k : {0, 2, 3}) EXPECT_TRUE(store(k).waveBlends.empty()) << k;
  EXPECT_TRUE(store(1).filterBlends.empty());
}

TEST_F(EditorState, FilterBlendShiftBlendsOnlyWithAnAmount) {
  set(VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kFilterEditor);
  set(VeltraneTmp_c::FilBlendShift, 12);  // amount 0: nothing
  // The shift of 12 is stored but has nothing to act on, since a blend of amount 0 would leave the
  // shape as it is.
  EXPECT_TRUE(store(0).filterBlends.empty());
  set(VeltraneTmp_c::WaveBlendAmount, 500);
  // Store 0 is addressed because the oscillator selection keeps its default of 0.
  ASSERT_EQ(store(0).filterBlends.size(), 1u);
  set(VeltraneTmp_c::FilBlendShift, -7);
  ASSERT_EQ(store(0).filterBlends.size(), 2u);
  const RecordingStore::Blend& b = store(0).filterBlends[1];
  EXPECT_EQ(b.target, &owner.filterSource);
  // The dB mode follows "Fil Blend Serial", which is on by default; switching it off below
  // triggers a third blend with the flag false.
  EXPECT_TRUE(b.raiseOrDb);
  EXPECT_FLOAT_EQ(b.amount, 0.5f);
  EXPECT_EQ(b.shift, -7);
  set(VeltraneTmp_c::FilBlendSerial, 0);
  ASSERT_EQ(store(0).filterBlends.size(), 3u);
  EXPECT_FALSE(store(0).filterBlends[2].raiseOrDb);
  EXPECT_TRUE(store(0).waveBlends.empty());
}

TEST_F(EditorState, ChoosingTheMixClosesTheWaveEditorButNotTheFilterEditor) {
  set(VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kFilterEditor);
  set(VeltraneTmp_c::ShowWaveform, 0);
  set(VeltraneTmp_c::ShowWaveform, 2);
  // Value 2 is the mix. With the filter editor open, going to it must leave that editor alone.
  EXPECT_EQ(owner.closes, 0);
  EXPECT_EQ(value(VeltraneTmp_c::EditorOffFilGen), VeltraneTmp_c::kFilterEditor);
  set(VeltraneTmp_c::EditorOffFilGen, VeltraneTmp_c::kWaveEditor);
  set(VeltraneTmp_c::ShowWaveform, 1);
  // Moving from the mix to a single wave closes nothing; the next step back to the mix does.
  EXPECT_EQ(owner.closes, 0);
  set(VeltraneTmp_c::ShowWaveform, 2);
  EXPECT_EQ(owner.closes, 1);
  EXPECT_EQ(value(VeltraneTmp_c::EditorOffFilGen), VeltraneTmp_c::kNoEditor);
  // Every store shows the chosen wave each time.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(store(k).shown, (std::vector<int>{0, 2, 1, 2})) << k;
}

TEST_F(EditorState, ArpeggiatorPanelFollowsHalfAndHelp) {
  set(VeltraneTmp_c::ArpStepsOrHelp, 1);
  // Panels 0 and 1 are the two halves of the steps and 2 is the help, so help wins over the half
  // that is selected.
  EXPECT_EQ(value(VeltraneTmp_c::ArpPanel), 2);
  set(VeltraneTmp_c::ArpHalf, 1);
  EXPECT_EQ(value(VeltraneTmp_c::ArpPanel), 1);
  // Choosing a half also leaves the help, so the switch has to be reset along with the panel or
  // the two would disagree.
  EXPECT_EQ(value(VeltraneTmp_c::ArpStepsOrHelp), 0);
  set(VeltraneTmp_c::ArpStepsOrHelp, 1);
  EXPECT_EQ(value(VeltraneTmp_c::ArpPanel), 2);
  set(VeltraneTmp_c::ArpStepsOrHelp, 0);
  // Leaving the help returns to the half chosen before, here 1, and not to the first panel.
  EXPECT_EQ(value(VeltraneTmp_c::ArpPanel), 1);
}

// The slider size is the visible share in percent, 100 divided by the zoom; at the smallest zoom
// it is 100 and nothing is left to scroll.
TEST_F(EditorState, ZoomSetsTheVisibleFraction) {
  set(VeltraneTmp_c::OscEditZoom, 8);  // zoom 4: a quarter is visible
  EXPECT_EQ(value(VeltraneTmp_c::OscEditSliderSize), 25);
  set(VeltraneTmp_c::FilEditZoom, 16);  // zoom 4
  EXPECT_EQ(value(VeltraneTmp_c::FilEditSliderSize), 25);
  set(VeltraneTmp_c::FilEditZoom, 4);
  EXPECT_EQ(value(VeltraneTmp_c::FilEditSliderSize), 100);
}

TEST_F(EditorState, SelectionToolZoomsOutUntilTheSelectionFits) {
  set(VeltraneTmp_c::EditToolGenStart, 10);
  set(VeltraneTmp_c::EditToolGenEnd, 200);
  set(VeltraneTmp_c::OscEditZoom, 8);
  set(VeltraneTmp_c::EditToolOn, 1);
  // The selection of 10 to 200 is 191 bars. Zoom 4 shows 64 of 256, and even the stored value 3,
  // zoom 1.5, shows just 170, so the fit has to go down to 2.
  const VeltraneTmp_c::EditorView v = d.part.fitEditorView(VeltraneTmp_c::kWaveEditor);
  EXPECT_FLOAT_EQ(v.zoom, 1.0f);  // c = 4: 256 bars
  EXPECT_EQ(value(VeltraneTmp_c::OscEditZoom), 2);
  EXPECT_FLOAT_EQ(v.position, 0.0f);
}

TEST_F(EditorState, SelectionToolScrollsTheSelectionIntoView) {
  set(VeltraneTmp_c::EditToolOn, 1);
  // Harmonics 200..250 at zoom 16: zoomed out to c = 20 (51 bars), then scrolled forward.
  set(VeltraneTmp_c::EditToolGenStart, 200);
  set(VeltraneTmp_c::EditToolGenEnd, 250);
  set(VeltraneTmp_c::OscEditZoom, 16);
  VeltraneTmp_c::EditorView v = d.part.fitEditorView(VeltraneTmp_c::kWaveEditor);
  // 200 to 250 is 51 bars. The stored value 11, zoom 5.5, shows 46 and is too tight; 10 shows 51
  // and is the first that fits on the way down from 16.
  EXPECT_EQ(value(VeltraneTmp_c::OscEditZoom), 10);
  EXPECT_FLOAT_EQ(v.zoom, 5.0f);
  // With 51 of 256 bars visible, 205 can scroll. Bar 200 has offset 199, and trunc(205 x 0.97 +
  // 0.25) is 199, while 0.96 gives 197 and would cut off the end of the selection.
  EXPECT_NEAR(v.position, 0.97f, 1e-4f);
  EXPECT_EQ(value(VeltraneTmp_c::OscEditSliderPos), 97);
  // Bands 70..80 of the filter shape with the view at the end: scrolled back.
  set(VeltraneTmp_c::EditToolFilStart, 70);
  set(VeltraneTmp_c::EditToolFilEnd, 80);
  set(VeltraneTmp_c::FilEditZoom, 8);  // c = 16: 60 bars, 61 can scroll
  set(VeltraneTmp_c::FilEditSliderPos, 100);
  v = d.part.fitEditorView(VeltraneTmp_c::kFilterEditor);
  EXPECT_FLOAT_EQ(v.zoom, 2.0f);
  // Eleven bands already fit into 60, so the zoom stays and the position alone changes.
  EXPECT_EQ(value(VeltraneTmp_c::FilEditZoom), 8);
  // trunc(61 b + 0.25) <= 10 first holds at b = 0.17.
  EXPECT_NEAR(v.position, 0.17f, 1e-4f);
  EXPECT_EQ(value(VeltraneTmp_c::FilEditSliderPos), 17);
}

TEST_F(EditorState, ResetBlendAmounts) {
  set(VeltraneTmp_c::WaveBlendAmount, 700);
  set(VeltraneTmp_c::FilBlendShift, -30);
  // Both must go back to 0 together, from either side of the range; the shift is the one that can
  // be negative.
  d.part.resetBlendAmounts();
  EXPECT_EQ(value(VeltraneTmp_c::WaveBlendAmount), 0);
  EXPECT_EQ(value(VeltraneTmp_c::FilBlendShift), 0);
}

// Covers two ways for a change to go without reaction: no owner is set, or the copy number lies
// outside the set.
TEST(EditorStateWithoutOwner, ReactsToNothing) {
  Declared d;
  d.part.setValue(0, VeltraneTmp_c::ArpStepsOrHelp, 1);
  // With an owner the same change moves the panel to 2, as the arpeggiator test shows; here the
  // value is stored and the panel keeps its default.
  EXPECT_EQ(d.part.getValue(0, VeltraneTmp_c::ArpPanel), 0);
  RecordingOwner owner;
  d.part.setOwner(&owner);
  d.part.parameterChanged(5, VeltraneTmp_c::ShowWaveform);  // a copy the set does not have
  // A change of the shown wave in a valid copy would have been passed to every store, so an empty
  // log proves that the call ended early.
  EXPECT_TRUE(owner.stores[0]->shown.empty());
}

}  // namespace

}  // namespace veltrane_tmp_test
