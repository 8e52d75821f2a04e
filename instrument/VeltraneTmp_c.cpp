/*
 * Declares the editor-state parameters from one table and turns their changes into actions.
 * parameterChanged is the hub: tool parameters become calls on the owner, blend controls move the
 * curves of an oscillator's wave store, and zoom or scroll changes pass through fitSliderSize to
 * fitEditorView, which may correct the stored values before the owner hears of them. The reactions
 * need an owner and a declared set, so setOwner and declareParameters come first. fitEditorView
 * and resetBlendAmounts work on copy 0, whichever copy changed.
 */
#include "instrument/VeltraneTmp_c.h"

#include <cmath>

#include "framework/ParaSet_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace {

// Entries are packed without separators, each as wide as the row's width: three characters give
// "Off" and "On ", so the trailing space counts.
constexpr const char* kOffOn = "OffOn ";

// One row of the declaration table: `count` parameters from `first` on, all alike.
struct Row {
  // The rows cover the indices 0 to 150 without gap or overlap; the row starting at 9 with count
  // 4, for instance, fills 9 to 12. A new parameter must keep the table in step with the Param
  // enum and kParameterCount.
  int first;
  int count;
  ParamType type;
  const char* name;
  int32_t min;
  int32_t max;
  int32_t def;
  int width;  // decimals of a number, entry width of a list
  // Null for numbers and texts; declareParameters hands a text the empty string instead.
  const char* entries;
  const char* unit;
  // Reaches declareNumber alone; lists and texts are declared without it.
  float curve;
};

constexpr ParamType kInt = ParamType::Integer;
constexpr ParamType kEnum = ParamType::Enumeration;
constexpr ParamType kOn = ParamType::OnOff;
constexpr ParamType kText = ParamType::Text;

// clang-format off
constexpr Row kRows[] = {
    {0, 1, kInt, "Version", 200, 9900, 200, 2, nullptr, "", 0.0f},
    {1, 1, kOn, "Setup Visible", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {2, 1, kOn, "ECS-Editor Visible", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {3, 1, kOn, "Bank Selector Visible", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {4, 1, kOn, "Sound Selector Visible", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {5, 1, kOn, "Bank shown is current Bank", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {6, 1, kInt, "Osc/Fil Select", 0, 3, 0, 0, nullptr, "", 0.0f},
    {7, 1, kEnum, "Left Mod Select", 0, 8, 7, 3, "EG0EG1EG2EG3EM0EM1EM2EA Gli", "", 0.0f},
    {8, 1, kEnum, "RightMod Select", 0, 8, 0, 3, "EF0EF1EF2EF3LF0LF1LF2LF3LF4", "", 0.0f},
    {9, 4, kOn, "Osc Used Indicator", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {13, 4, kInt, "Osc Phase Used", 0, 999, 0, 1, nullptr, "%", 0.0f},
    {17, 4, kOn, "Fil Used Indicator", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {21, 3, kOn, "Mod Env Used Indicator", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {24, 5, kOn, "LFO Used Indicator", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {29, 1, kOn, "Glide Used Indicator", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {30, 1, kOn, "Always On Dummy", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {31, 1, kInt, "Always 50%", 0, 2, 1, 0, nullptr, "", 0.0f},
    {32, 1, kOn, "Master EQ On", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {33, 1, kInt, "Master EQ Type", 14, 14, 14, 0, nullptr, "", 0.0f},
    {34, 1, kInt, "Editor Off Fil Gen", -2, 0, -2, 0, nullptr, "", 0.0f},
    {35, 1, kInt, "Arp 1..16, 17..32 or Info", 0, 2, 0, 0, nullptr, "", 0.0f},
    {36, 1, kInt, "Fx Selector", 0, 6, 0, 0, nullptr, "", 0.0f},
    {37, 1, kInt, "Arp 1..16 or 17..32", 0, 1, 0, 0, nullptr, "", 0.0f},
    {38, 1, kInt, "Arp Steps or Help", 0, 1, 0, 0, nullptr, "", 0.0f},
    {39, 1, kEnum, "Main Tools", 0, 1, 0, 12, "Double TempoHalf Tempo  ", "", 0.0f},
    {40, 31, kEnum, "File IO", 2, 4, 2, 5, "Copy PasteInit ", "", 0.0f},
    {71, 1, kEnum, "Wave Processing", 0, 8, 0, 16,
     "Copy            Paste           Init to Sine    Normalize LevelsSwap Harmonics  Random Spectrum "
     "Init Phases to 0Save Wave A+B   Analyse Wavefile", "", 0.0f},
    {72, 1, kEnum, "Filter Processing", 0, 7, 0, 16,
     "Copy            Paste           Init to Flat    Normalize LevelsLeft <-> Right  Top <-> Bottom  "
     "Smoothen Shape  Save Filtershape", "", 0.0f},
    {73, 1, kEnum, "Osc Edit Mode", 0, 4, 0, 7, "all    single patterneven   odd    ", "", 0.0f},
    {74, 1, kInt, "Wave Blend Amount", 0, 1000, 0, 3, nullptr, "", 2.0f},
    {75, 1, kOn, "Wave Blend +", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {76, 1, kOn, "Wave Blend -", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {77, 1, kEnum, "Show Waveform", 0, 2, 2, 3, " A  B Mix", "", 0.0f},
    {78, 1, kEnum, "Fil Edit Mode", 0, 2, 0, 7, "all    single pattern", "", 0.0f},
    {79, 1, kOn, "Fil Blend Serial", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {80, 1, kInt, "Fil Blend Shift", -60, 60, 0, 0, nullptr, "Semitones", 0.0f},
    {81, 1, kInt, "Osc/Fil Editing Curve", 15, 185, 100, 0, nullptr, "", 0.0f},
    {82, 1, kInt, "Osc Edit Zoom", 2, 16, 2, 0, nullptr, "", 2.0f},
    {83, 1, kInt, "Osc Edit v-Slider Size", 0, 100, 0, 0, nullptr, "", 0.0f},
    {84, 1, kInt, "Osc Edit v-Slider Pos", 0, 100, 0, 0, nullptr, "", 0.0f},
    {85, 1, kInt, "Fil Edit Zoom", 4, 16, 4, 0, nullptr, "", 1.0f},
    {86, 1, kInt, "Fil Edit v-Slider Size", 0, 100, 0, 0, nullptr, "", 0.0f},
    {87, 1, kInt, "Fil Edit v-Slider Pos", 0, 100, 0, 0, nullptr, "", 0.0f},
    {88, 1, kText, "Editor Data Disp", 0, 0, 0, 0, nullptr, "", 0.0f},
    {89, 1, kInt, "Edit Pattern Use", 0, 1, 1, 0, nullptr, "", 0.0f},
    {90, 1, kEnum, "Edit Pattern Start", 0, 2, 0, 3, "H 1H 2EdT", "", 0.0f},
    {91, 1, kInt, "Edit Pattern Count 0", 1, 16, 1, 0, nullptr, "", 0.0f},
    {92, 1, kInt, "Edit Pattern Count 1", 1, 16, 2, 0, nullptr, "", 0.0f},
    {93, 1, kText, "Blend Load Filename Gen", 0, 0, 0, 0, nullptr, "", 0.0f},
    {94, 1, kText, "Blend Load Filename Fil", 0, 0, 0, 0, nullptr, "", 0.0f},
    {95, 1, kInt, "Load Page Title", 0, 3, 0, 0, nullptr, "", 0.0f},
    {96, 1, kEnum, "A/B/Both Load Mode", 0, 2, 2, 3, " A  B Bth", "", 0.0f},
    {97, 1, kEnum, "A/B Load Mode", 0, 1, 0, 3, " A  B ", "", 0.0f},
    {98, 1, kText, "Save Gen Form", 0, 0, 0, 0, nullptr, "", 0.0f},
    {99, 1, kText, "Save Fil Form", 0, 0, 0, 0, nullptr, "", 0.0f},
    {100, 1, kInt, "Osc/Fil Idx of last load opearation", 0, 3, 0, 0, nullptr, "", 0.0f},
    {101, 1, kInt, "Idx of loaded Gen file", 0, 159, 0, 0, nullptr, "", 0.0f},
    {102, 1, kInt, "Idx of loaded Fil file", 0, 159, 0, 0, nullptr, "", 0.0f},
    {103, 1, kInt, "Idx of Gen file to blend", 0, 159, 0, 0, nullptr, "", 0.0f},
    {104, 1, kInt, "Idx of Fil file to blend", 0, 159, 0, 0, nullptr, "", 0.0f},
    {105, 1, kOn, "Prev Preset Enabled", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {106, 1, kOn, "Next Preset Enabled", 0, 1, 1, 3, kOffOn, "", 0.0f},
    {107, 1, kOn, "Prev Gen Enabled", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {108, 1, kOn, "Next Gen Enabled", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {109, 1, kOn, "Prev Fil Enabled", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {110, 1, kOn, "Next Fil Enabled", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {111, 1, kText, "Init Path Gen/Fil", 0, 0, 0, 0, nullptr, "", 0.0f},
    {112, 1, kOn, "Edit Tool On/Off", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {113, 1, kInt, "Edit Tool Gen Start", 1, 256, 1, 0, nullptr, "", 0.0f},
    {114, 1, kInt, "Edit Tool Fil Start", 60, 180, 60, 0, nullptr, "", 0.0f},
    {115, 1, kInt, "Edit Tool Gen End", 1, 256, 256, 0, nullptr, "", 0.0f},
    {116, 1, kInt, "Edit Tool Fil End", 60, 180, 180, 0, nullptr, "", 0.0f},
    {117, 1, kInt, "GUI Edit Page", 0, 9, 0, 0, nullptr, "", 0.0f},
    {118, 1, kInt, "Matrix Select", 0, 1, 0, 0, nullptr, "", 0.0f},
    {119, 1, kOn, "Matrix Page A used", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {120, 1, kOn, "Matrix Page B used", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {121, 1, kOn, "Matrix Page C used", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {122, 1, kOn, "Matrix Page D used", 0, 1, 0, 3, kOffOn, "", 0.0f},
    {123, 25, kText, "Sound Info (Id History)", 0, 0, 0, 0, nullptr, "", 0.0f},
    {148, 1, kInt, "Sound Id Value to Set", 0, 19, 0, 0, nullptr, "", 0.0f},
    {149, 1, kEnum, "ECS Tool", 0, 3, 0, 13, "Sort by Ch/CCSort by CC/ChSort by ParamClear All    ", "", 0.0f},
    {150, 1, kOn, "Browser Ok Enabled", 0, 1, 1, 3, kOffOn, "", 0.0f},
};
// clang-format on

// Pixels across the two level editors and the bars each can show.
constexpr int kWaveEditorWidth = 1024;
// 968 pixels hold the 121 bars at 8 pixels each, and 1024 hold 256 at 4. These are the bar widths
// at the lowest zoom values, 4 and 2.
constexpr int kFilterEditorWidth = 968;
constexpr int kWaveBars = 256;
constexpr int kFilterBars = 121;
constexpr int kWaveBarBase = 1;
// The edit tool's limits run from 60 to 180 here and from 1 to 256 for waves; subtracting the base
// gives a bar index counted from 0.
constexpr int kFilterBarBase = 60;
// Larger than any selection, so a bar width that falls to zero ends the zoom-out loop instead of
// causing a division by zero.
constexpr int kNoLimitBars = 1000000000;
// The scroll loops move by 0.01 of the range: 101 steps cross all of it and more.
constexpr int kMaxScrollSteps = 10000;

// Counts whole bars; the division drops a partly shown one, so 1024 pixels at 6 per bar give 170.
int visibleBars(int width, int c) { return c <= 0 ? kNoLimitBars : width / c; }

}  // namespace

void VeltraneTmp_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  // A set that is already initialised is left as it is, so a repeated call does not overwrite its
  // descriptors and values.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  for (const Row& r : kRows) {
    for (int i = r.first; i < r.first + r.count; ++i) {
      Parameter_c* p = paraSet->getParameter(0, i);
      if (p == nullptr || p->desc == nullptr) continue;
      if (r.type == kInt) {
        p->declareNumber(r.type, r.name, r.unit, r.min, r.max, r.def, r.width, r.curve);
      } else {
        // A text row carries no entries, and its string is cleared right after the declaration.
        p->declareList(r.type, r.name, r.unit, r.type == kText ? "" : r.entries, r.width, r.min, r.max, r.def);
        if (r.type == kText) p->setText("");
      }
    }
  }
  // The loop describes copy 0 alone, so the copies can be set up only after it has run.
  paraSet->initCopies();
}

// ---- Reactions ------------------------------------------------------------------------------

void VeltraneTmp_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  // Below this point parameters are read by index without further checks, so a set that is too
  // small is turned away together with a missing owner or copy.
  if (owner_ == nullptr || paraSet == nullptr || !paraSet->isValidCopy(copy) || paraSet->getCount() < kParameterCount)
    return;
  const ParaSet_c& s = *paraSet;
  const int page = s.getValue(copy, EditorOffFilGen);
  const int osc = s.getValue(copy, OscFilSelect);
  const int show = s.getValue(copy, ShowWaveform);
  // -1 stands for a change of the whole set. Display state is then brought up to date, while the
  // tools and blend steps compare with their exact index and stay idle, so a refresh runs no edit.
  const bool all = index == -1;

  if (index == WaveProcessing) owner_->waveformCommand(osc, show, s.getValue(copy, WaveProcessing));
  if (index == FilterProcessing) owner_->filterShapeCommand(osc, s.getValue(copy, FilterProcessing));
  const float amount = s.getScaledValue(copy, WaveBlendAmount);
  // One blend amount serves both level editors, and the open page decides which curve it moves.
  // Toggling plus or minus makes a step as well.
  if ((index == WaveBlendAmount || index == WaveBlendPlus || index == WaveBlendMinus) && page == kWaveEditor) {
    // Without a store no step is tried and blendStepDone is not called, so a missing store does
    // not count as a refusal. The wave number is clamped to 0..1, which turns the mix (2) into 1.
    if (WaveROMVeltrane_c* store = owner_->editorWaveStore(osc))
      blendStepDone(store->blendWaveToward(owner_->waveBlendSource(), show < 0 ? 0 : (show > 1 ? 1 : show),
                                           s.getBool(copy, WaveBlendPlus), s.getBool(copy, WaveBlendMinus), amount),
                    "Wave Blend");
  }
  // Serial and shift merely qualify a blend, so they make a step only when the amount is more than
  // 0.001 away from zero. The amount itself makes one even at zero.
  if (page == kFilterEditor &&
      (index == WaveBlendAmount ||
       ((index == FilBlendSerial || index == FilBlendShift) && std::fabs(amount) > 0.001f))) {
    if (WaveROMVeltrane_c* store = owner_->editorWaveStore(osc))
      blendStepDone(store->blendFilterToward(owner_->filterBlendSource(), s.getBool(copy, FilBlendSerial), amount,
                                             s.getValue(copy, FilBlendShift)),
                    "Filter Shape Blend");
  }
  if (index == ShowWaveform || all) {
    // The choice applies to the four oscillators alike, not just to the selected one; those
    // without a store are skipped.
    for (int k = 0; k < 4; ++k)
      if (WaveROMVeltrane_c* store = owner_->editorWaveStore(k)) store->selectDisplayStore(show < 0 ? 0 : (show > 2 ? 2 : show));
    // The mix cannot be edited: the wave editor closes (the filter-shape editor stays).
    if (page == kWaveEditor && show == kShowMix) owner_->closeWaveEditor();
  }
  // A scroll change takes the same path as a zoom change, because with the edit tool on the
  // position may be pulled back to the selection.
  if (index == OscEditZoom || index == OscEditSliderPos || all) fitSliderSize(copy, kWaveEditor);
  if (index == FilEditZoom || index == FilEditSliderPos || all) fitSliderSize(copy, kFilterEditor);
  // Picking a half also leaves the help view, so that ArpPanel and ArpStepsOrHelp agree.
  if (index == ArpHalf || all) {
    paraSet->setValue(copy, ArpPanel, s.getValue(copy, ArpHalf));
    paraSet->setValue(copy, ArpStepsOrHelp, 0);
  }
  // Help is panel 2, and leaving it returns to the chosen half: with ArpHalf at 1, help on gives
  // panel 2 and help off gives panel 1 again.
  if (index == ArpStepsOrHelp)
    paraSet->setValue(copy, ArpPanel, s.getValue(copy, ArpStepsOrHelp) == 1 ? 2 : s.getValue(copy, ArpHalf));
}

// One flag serves wave and filter blends, so after a refused wave step a refused filter step stays
// silent too, until some step succeeds.
void VeltraneTmp_c::blendStepDone(bool done, const char* command) {
  if (done) {
    blendRefusalTold_ = false;
  } else if (!blendRefusalTold_) {
    blendRefusalTold_ = true;
    // owner_ is not tested here because parameterChanged, which calls this, has already returned
    // without one.
    owner_->tellEditRefused(command);
  }
}

// The slider is as large as the share of bars in view: wave zoom 4 gives a view zoom of 2 and a
// slider of 0.5. The view is taken from copy 0, while the size goes to the copy that changed.
void VeltraneTmp_c::fitSliderSize(int copy, int which) {
  const EditorView view = fitEditorView(which);
  const float visible = view.zoom > 0.0f ? 1.0f / view.zoom : 1.0f;
  paraSet->setNormalizedValue(copy, which == kWaveEditor ? OscEditSliderSize : FilEditSliderSize, visible);
  // The level editor control follows.
  owner_->levelEditorViewChanged(which, view.zoom, view.position);
}

VeltraneTmp_c::EditorView VeltraneTmp_c::fitEditorView(int which) {
  EditorView view;
  // A call before the parameters are declared gets the default view, zoom 1 at position 0.
  if (paraSet == nullptr || paraSet->getCount() < kParameterCount) return view;
  ParaSet_c& s = *paraSet;
  const bool wave = which == kWaveEditor;
  const int zoomIndex = wave ? OscEditZoom : FilEditZoom;
  const int posIndex = wave ? OscEditSliderPos : FilEditSliderPos;
  float b = s.getNormalizedValue(0, posIndex);
  // Pixels per bar: one step of the zoom parameter is worth 2 pixels.
  int c = 2 * s.getValue(0, zoomIndex);
  if (s.getBool(0, EditToolOn)) {
    const int width = wave ? kWaveEditorWidth : kFilterEditorWidth;
    const int base = wave ? kWaveBarBase : kFilterBarBase;
    const int first = s.getValue(0, wave ? EditToolGenStart : EditToolFilStart) - base;
    const int last = s.getValue(0, wave ? EditToolGenEnd : EditToolFilEnd) - base;
    int h = visibleBars(width, c);
    const bool zoomOut = h < last - first + 1;
    // Narrows the bars one zoom step at a time until the selection fits. Waves 1 to 100 at zoom 8
    // need 100 bars: 16 pixels show 64, 14 show 73, 12 show 85 and 10 show 102, so the zoom
    // becomes 5.
    while (h < last - first + 1) {
      c -= 2;
      h = visibleBars(width, c);
    }
    if (zoomOut) s.setValue(0, zoomIndex, c / 2);
    // Bars that do not fit, which is the scroll range: position 0 puts bar 0 first and position 1
    // puts bar m first.
    const int m = (wave ? kWaveBars : kFilterBars) - h;
    // The added 0.25 lets a position just short of 1 still reach the end: with m = 192, 0.999
    // gives 192.06 and so bar 192, where 191.8 alone would be cut to 191.
    auto firstShown = [&] { return static_cast<int>(std::trunc(static_cast<double>(m) * b + 0.25)); };
    // Scrolls back until the first selected bar is in view. Each step is stored, so the parameter
    // and b stay equal.
    for (int i = 0; i < kMaxScrollSteps && firstShown() > first; ++i) {
      b -= 0.01f;
      s.setNormalizedValue(0, posIndex, b);
    }
    // Then scrolls forward until the last selected bar is in view. This must follow the zoom-out,
    // since h and m are fixed by then.
    for (int i = 0; i < kMaxScrollSteps && firstShown() + h - 1 < last; ++i) {
      b += 0.01f;
      s.setNormalizedValue(0, posIndex, b);
    }
  }
  // Both factors make the lowest zoom value come out as 1: 4 pixels times 0.25 for waves, 8 times
  // 0.125 for filter shapes.
  view.zoom = static_cast<float>(c) * (wave ? 0.25f : 0.125f);
  view.position = b;
  return view;
}

// Works on copy 0. The amount's minimum is read from its descriptor and so follows the table row,
// while the shift's 0 is the middle of -60..60.
void VeltraneTmp_c::resetBlendAmounts() {
  if (paraSet == nullptr || paraSet->getCount() < kParameterCount) return;
  setValue(0, WaveBlendAmount, paraSet->getDesc(WaveBlendAmount)->min);
  setValue(0, FilBlendShift, 0);
}
