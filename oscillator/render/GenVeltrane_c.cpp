/*
 * Prepares one voice's four oscillators for rendering: it declares their parameters, turns them
 * into base values, sets phases and filter states at note start and lists the cross-modulation
 * routes. The bank stays inactive until bindVoice has given it streams and usage flags. Parameter
 * changes come in through update, which refills rows_ and the per-oscillator settings and marks
 * the route list stale; buildRouteList turns the slots into pointers, which applyRouting follows
 * to fill the targets. The kernels are chosen as one set of function pointers, and the level
 * curves and FM high-pass coefficients depend on the sample rate.
 */
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/TableKernels.h"

#include <algorithm>
#include <cmath>

#include "framework/AllocationShortage.h"
#include "framework/ParaSet_c.h"
#include "framework/Parameter_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/Random.h"
#include "voice/InBuffer2_c.h"
#include "voice/NoteFreqTable_c.h"

namespace {

// Rows 0 and 1 are the oscillator's slots, 2 and 3 the filter's. The parameter entries are those
// of oscillator 0; adding k gives oscillator k's.
constexpr GenVeltrane_c::SlotMap kSlots[4] = {
    {GenVeltrane_c::PXMod1Src, GenVeltrane_c::PXMod1Amt, GenVeltrane_c::PXMod1Type, GenVeltrane_c::RowXMod1},
    {GenVeltrane_c::PXMod2Src, GenVeltrane_c::PXMod2Amt, GenVeltrane_c::PXMod2Type, GenVeltrane_c::RowXMod2},
    {GenVeltrane_c::PFilXMod1Src, GenVeltrane_c::PFilXMod1Amt, GenVeltrane_c::PFilXMod1Type,
     GenVeltrane_c::RowFilXMod1},
    {GenVeltrane_c::PFilXMod2Src, GenVeltrane_c::PFilXMod2Amt, GenVeltrane_c::PFilXMod2Type,
     GenVeltrane_c::RowFilXMod2},
};

// The eight cross-modulation sources with the alias spelling accepted when set by text.
const char* const kSourceRows[] = {
    "OSC 1", "Osc 1", nullptr, "OSC 2", "Osc 2", nullptr, "OSC 3", "Osc 3", nullptr, "OSC 4", "Osc 4", nullptr,
    "FIL 1", "Fil 1", nullptr, "FIL 2", "Fil 2", nullptr, "FIL 3", "Fil 3", nullptr, "FIL 4", "Fil 4", nullptr,
    nullptr,
};

// These lists have no separators: declareList gets the width of one entry, so shorter texts are
// padded with spaces to keep the cells aligned.
const char kOnOffTexts[] = "Off" "On ";
const char kVoiceTexts[] = " 2 " " 3 " " 4a" " 4b" " 5 " " 6 ";
const char kOscXModTypes[] = " AM " " FM " " PM ";
// The first text here stands for value 3, not 0, as the filter types continue the numbering of the
// oscillator types.
const char kFilXModTypes[] = " FM " " RM ";
const char kRouteTexts[] = "FX 1" "FX 2" "FX 3" "FX 4" "FX 5" "FX 6" "OUT ";
const char kFreeRunTexts[] = "Phase" "Free " "Pha/M";
const char kLpTypeTexts[] = "LP+ 6" "LP+12" "LP+18" "LP+24";

// Unison detune factors per "Osc Voices/Mode" value 2..7.
struct UnisonMode {
  // Only this many entries of detune are used; the rest are zero.
  int voices;
  float detune[GenVeltrane_c::kMaxUnison];
};
// Indexed by the parameter value minus 2, so the order must match kVoiceTexts: value 5 is entry 3,
// the text "4b". Modes with an odd number of voices put the undetuned one first.
constexpr UnisonMode kUnison[6] = {
    {2, {1.0f, -1.0f}},
    {3, {0.0f, 0.94f, -1.0f}},
    {4, {1.0f, -1.0f, 0.5f, -0.5f}},
    {4, {0.94f, -1.0f, -0.48145f, 0.51145f}},
    {5, {0.0f, 0.94f, -1.0f, -0.48145f, 0.51145f}},
    {6, {0.94f, -1.0f, -0.48145f, 0.51145f, 0.7521f, -0.7333f}},
};
// The first voice of an odd count sits in the centre, matching the leading 0 in its detune list;
// even counts have no centre voice and start with a left and right pair.
constexpr float kPanOdd[GenVeltrane_c::kMaxUnison] = {0.0f, -1.0f, 1.0f, -0.5f, 0.5f, -0.82f};
constexpr float kPanEven[GenVeltrane_c::kMaxUnison] = {-1.0f, 1.0f, -0.5f, 0.5f, -0.82f, 0.82f};

// Free-running unison phases: about 6.5 to 127 cycles of detune history, so that restarted
// notes do not all begin with their side voices in phase.
struct StartPhases {
  double v[GenVeltrane_c::kStartPhases];
  StartPhases() {
    constexpr double lo = 13295.718483, hi = 259500.671997;
    v[0] = 257111.406982;
    v[1] = 58548.786713;
    v[2] = 31997.039185;
    v[3] = 250483.392944;
    v[4] = lo;
    v[5] = hi;
    // The rest spread over the range by the golden ratio.
    double x = 0.381966011250105;
    // Entries 0 to 5 are set by hand above, so the spread begins at 6.
    for (int i = 6; i < GenVeltrane_c::kStartPhases; ++i) {
      x += 0.618033988749895;
      // Keeps only the fraction, so that the value stays between lo and hi. On the second pass x
      // is about 0.618, which gives about 165459, or nearly 81 cycles of 2048.
      x -= std::floor(x);
      v[i] = lo + x * (hi - lo);
    }
  }
};
// Filled by a constructor during static initialisation, so it must not be read from another file's
// static initialisers.
const StartPhases kStartPhaseTable;

}  // namespace

// ------------------------------------------------------------------ construction, binding

GenVeltrane_c::GenVeltrane_c() {
  // Asks for the widest forms; chooseRenderForms falls back to what the processor offers.
  forms_ = genveltrane::chooseRenderForms(true, true);
  layerMode_ = 5;
  driftDepth_ = 0.0f;
  renderVariant_ = 0;
  activityBits_ = nullptr;
  sounding_ = false;
  autoBindBuses = true;
  fixedKey_ = 60;
  startPhaseIndex_ = plat::rand15() % kStartPhases;
}

// Gives back the hold on the shared curves that useLevelCurves took; the bank's own fallback set
// goes with its member.
GenVeltrane_c::~GenVeltrane_c() { LevelCurves::release(sharedCurves_); }

// Moves the place in the start phase table from which the next free-running note reads; phases
// already running are untouched.
void GenVeltrane_c::redrawStartPhaseIndex() { startPhaseIndex_ = plat::rand15() % kStartPhases; }

// The mask wraps an index outside 0 to 3 back into the table, so 5 reads row 1.
const GenVeltrane_c::SlotMap& GenVeltrane_c::slotMap(int t) { return kSlots[t & 3]; }

const double* GenVeltrane_c::startPhaseTable() { return kStartPhaseTable.v; }

// Switches both widths together: off leads to the SSE2 forms, and on brings AVX-512 back even if
// it had been switched off by itself.
void GenVeltrane_c::setWideRender(bool on) { forms_ = genveltrane::chooseRenderForms(on, on); }

// Keeps the present AVX2 choice, so turning this on has no effect while the AVX2 forms are off.
void GenVeltrane_c::setWide512Render(bool on) { forms_ = genveltrane::chooseRenderForms(forms_.wide, on); }

// Sets the three pointers from one family, so a pass never mixes instruction sets. AVX-512 is
// taken only where AVX2 was wanted and available as well.
genveltrane::RenderForms genveltrane::chooseRenderForms(bool wideWanted, bool wide512Wanted) {
  RenderForms f;
  f.wide = wideWanted && wide::available();
  f.wide512 = f.wide && wide512Wanted && wide512::available();
  if (f.wide512) {
    f.samples = wide512::quadSamples;
    f.filters = wide512::quadFilters;
    f.filtersWithRaw = wide512::quadFiltersWithRaw;
  } else if (f.wide) {
    f.samples = wide::quadSamples;
    f.filters = wide::quadFilters;
    f.filtersWithRaw = wide::quadFiltersWithRaw;
  } else {
    f.samples = quad::samples;
    f.filters = quad::filters;
    f.filtersWithRaw = quad::filtersWithRaw;
  }
  return f;
}

// The store and bus pointers are copied out of their arrays, which may then go away. The objects
// they point to, the stream memory, the usage flags and the velocity are only referred to and must
// outlive the binding. A null array leaves its entries null.
void GenVeltrane_c::bindVoice(Synth* owner, WaveROMVeltrane_c* const* stores, const float* streamBase,
                              int streamStride, InBuffer2_c* const* buses, const uint8_t* usageFlags,
                              const float* velocity) {
  bindOwner(owner, nullptr);
  velocitySource_ = velocity;
  for (int k = 0; k < kOscillators; ++k) stores_[k] = stores != nullptr ? stores[k] : nullptr;
  for (int b = 0; b < kBuses; ++b) buses_[b] = buses != nullptr ? buses[b] : nullptr;
  usageFlags_ = usageFlags;
  streamsBound_ = streamBase != nullptr;
  // The stride counts floats, not bytes: with a stride of 64, stream 3 starts 192 floats after the
  // base. The product is formed in ptrdiff_t so that it cannot overflow an int.
  for (int s = 0; s < kStreams; ++s)
    streams_[s] = streamBase != nullptr ? streamBase + static_cast<ptrdiff_t>(s) * streamStride : nullptr;
  // The usage flags decide which routes exist, so new flags make the old list stale.
  routesDirty_ = true;
  // Comes last because updateActive tests the stream and flag members set above.
  activate(UpdateReset);
}

// Enters the read gates of the four stores together, with null for a store that is not bound. It
// must be paired with endBlock, which leaves them.
void GenVeltrane_c::beginBlock() {
  Generator_c::beginBlock();
  FrameReadGate* gates[kOscillators];
  for (int k = 0; k < kOscillators; ++k) gates[k] = stores_[k] != nullptr ? stores_[k]->readGate() : nullptr;
  frameReads_.enter(gates, kOscillators);
}

// Undoes beginBlock in the opposite order: the gates are left before the base class ends the
// block.
void GenVeltrane_c::endBlock() {
  frameReads_.leave();
  Generator_c::endBlock();
}

// While this is false, startNote does nothing, setFmHighPassMode only records its mode and
// parameterChanged skips its conversion.
void GenVeltrane_c::updateActive(int) {
  active = sampleRate > 11000.0f && streamsBound_ && usageFlags_ != nullptr;
}

// The base class goes first, since the two calls after it work from sampleRate. The high-pass mode
// is applied again because its coefficients are divided by the rate.
void GenVeltrane_c::setSampleRate(float rate) {
  Part_c::setSampleRate(rate);
  useLevelCurves();
  setFmHighPassMode(fmHpMode_);
}

// ------------------------------------------------------------------ parameters

void GenVeltrane_c::declareParameters(ParaSet_c** slot, int copies) {
  // Must be built before the codes, columns and width are taken for the source lists below.
  sourceTexts_.build(kSourceRows, 0);
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr) return;
  // A set that is already initialised keeps its descriptions and values; this bank then only picks
  // its copy at the end.
  if (!paraSet->isInitialised()) {
    Parameter_c* p = paraSet->getCopy(0);
    if (p == nullptr) return;
    auto d = [&](int i) -> ParaDesc_c& { return *paraSet->getDesc(i); };
    p[PVersion].declareNumber(ParamType::Integer, "Version", "", 200, 9900, 200, 2);
    for (int i = 1; i <= 3; ++i) p[i].declareNumber(ParamType::Integer, "Reserved", "", -1, -1, -1, 0);
    {
      ParaDesc_c& r = d(PReservedString);
      r.type = ParamType::String;
      r.name = "Reserved";
      r.unit = "";
      r.min = r.max = r.defaultValue = 0;
      r.flags &= ~(ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension);
      p[PReservedString].setValue(0);
    }
    const char* const* sourceAliases = sourceTexts_.getColumns();
    const char* sourceCodes = sourceTexts_.getCodes();
    const int sourceWidth = sourceTexts_.getWidth();
    // Every parameter in this loop takes one index per oscillator, so first index plus i addresses
    // oscillator i.
    for (int i = 0; i < kOscillators; ++i) {
      // Only the first oscillator is on by default.
      p[POn + i].declareList(ParamType::OnOff, "Osc On/Off", "", kOnOffTexts, 3, 0, 1, i == 0 ? 1 : 0);
      p[PCent + i].declareNumber(ParamType::Integer, "Osc Cent", "cent", -100, 100, 0, 0);
      p[PSemitone + i].declareNumber(ParamType::Integer, "Osc Semitone", "semitones", -72, 72, 0, 0);
      p[PTrack + i].declareList(ParamType::OnOff, "Osc Track", "", kOnOffTexts, 3, 0, 1, 1);
      p[PFreeRun + i].declareList(ParamType::OnOff, "osc FreeRun", "", kOnOffTexts, 3, 0, 1, 0);
      p[PSymmetry + i].declareNumber(ParamType::Integer, "Osc Symmetry", "%", 4, 96, 50, 2);
      p[PPhase + i].declareNumber(ParamType::Integer, "Osc Phase", "%", 0, 999, 0, 1);
      p[PSpread + i].declareNumber(ParamType::Integer, "Osc Spread", "cent", 0, 5000, 0, 2, 4.0f);
      p[PSpreadVol + i].declareNumber(ParamType::Integer, "Osc Spread Vol", "%", 1, 100, 100, 2);
      p[PStereo + i].declareNumber(ParamType::Integer, "Osc Stereo", "%", 0, 100, 50, 2);
      // The range 2 to 7 has to agree with kVoiceTexts and with the offset of 2 in
      // selectUnisonMode.
      p[PVoices + i].declareList(ParamType::Enumeration, "Osc Voices/Mode", "", kVoiceTexts, 3, 2, 7, 3);
      p[PVolume + i].declareNumber(ParamType::Level, "Osc Volume", "dB", -60, 60, 0, 0);
      p[PXMod1Type + i].declareList(ParamType::Enumeration, "Osc XMod 1 Type", "", kOscXModTypes, 4, 0, 2, 0);
      p[PXMod1Src + i].declareList(ParamType::Enumeration, "Osx XMod 1 Src", "", sourceCodes, sourceWidth, 0, 7, 0,
                                   sourceAliases);
      p[PXMod1Amt + i].declareNumber(ParamType::Integer, "Osc XMod 1 Amt", "%", 0, 1000, 0, 1, 4.0f);
      p[PXMod2Type + i].declareList(ParamType::Enumeration, "Osc XMod 2 Type", "", kOscXModTypes, 4, 0, 2, 1);
      p[PXMod2Src + i].declareList(ParamType::Enumeration, "Osx XMod 2 Src", "", sourceCodes, sourceWidth, 0, 7, 0,
                                   sourceAliases);
      p[PXMod2Amt + i].declareNumber(ParamType::Integer, "Osc XMod 2 Amt", "%", 0, 1000, 0, 1, 4.0f);
      p[PFilOn + i].declareList(ParamType::OnOff, "Fil On/Bypass", "", kOnOffTexts, 3, 0, 1, 1);
      p[PFilFreq + i].declareNumber(ParamType::Integer, "Fil Freq", "Hz", 20, 20480, 640, 0, 5.0f);
      p[PFilPitTrack + i].declareNumber(ParamType::Integer, "Fil Pit Track", "%", -100, 100, 0, 2);
      p[PFilEnvDepth + i].declareNumber(ParamType::Integer, "Fil Env Depth", "%", -100, 100, 0, 2);
      p[PFilVelTrack + i].declareNumber(ParamType::Integer, "Fil Vel Track", "%", -100, 100, 0, 2);
      p[PFilResonance + i].declareNumber(ParamType::Integer, "Fil Resonance", "%", 0, 100, 0, 0);
      // The values 3 and 4 index the oscillator's targets directly in buildRouteList, next to 0 to
      // 2 of the oscillator slots, so the range cannot start from 0.
      p[PFilXMod1Type + i].declareList(ParamType::Enumeration, "Fil XMod 1 Type", "", kFilXModTypes, 4, 3, 4, 3);
      p[PFilXMod1Src + i].declareList(ParamType::Enumeration, "Fil XMod 1 Src", "", sourceCodes, sourceWidth, 0, 7, 0,
                                      sourceAliases);
      p[PFilXMod1Amt + i].declareNumber(ParamType::Integer, "Fil XMod 1 Amt", "%", 0, 1000, 0, 1, 4.0f);
      p[PFilXMod2Type + i].declareList(ParamType::Enumeration, "Fil XMod 2 Type", "", kFilXModTypes, 4, 3, 4, 4);
      p[PFilXMod2Src + i].declareList(ParamType::Enumeration, "Fil XMod 2 Src", "", sourceCodes, sourceWidth, 0, 7, 0,
                                      sourceAliases);
      p[PFilXMod2Amt + i].declareNumber(ParamType::Integer, "Fil XMod 2 Amt", "%", 0, 1000, 0, 1, 4.0f);
      p[PFilVolume + i].declareNumber(ParamType::Level, "Fil Volume", "dB", -271, 60, -30, 0, 0.0f,
                                      ParaDesc_c::FlagMinusInfinity);
      p[PFilPan + i].initPan("Fil Pan", 0);
      p[PFilPan + i].setValue(0);
      p[PRoute1 + i].declareList(ParamType::Enumeration, "Fil Route 1", "", kRouteTexts, 4, 0, 6, 0);
      p[PRoute2 + i].declareList(ParamType::Enumeration, "Fil Route 2", "", kRouteTexts, 4, 0, 6, 1);
      p[PRouteBalance + i].declareNumber(ParamType::Integer, "Fil Route Balance", "%", -100, 100, 0, 2);
      p[PLpOffset + i].declareNumber(ParamType::Integer, "LP Offset", "semitones", 0, 61, 61, 0, 0.0f,
                                     ParaDesc_c::FlagInfinity);
      // Holds the older form of the free-run switch; parameterChanged moves it over to PFreeRun
      // and sets it back to 0.
      p[PFreeRunMode + i].declareList(ParamType::Enumeration, "Osc FreeRun", "", kFreeRunTexts, 5, 0, 2, 0);
      p[PLpType + i].declareList(ParamType::Enumeration, "LP Type", "", kLpTypeTexts, 5, 0, 3, 2);
    }
    paraSet->initCopies();
  }
  // With no current copy (a negative index) the values come from copy 0.
  copyParams = paraSet->getCopy(currentCopy >= 0 ? currentCopy : 0);
}

void GenVeltrane_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  // Only a change with index -1 goes on to the conversion; the single changes have their own index
  // and stop here.
  if (!active || index != -1 || paraSet == nullptr) return;
  // Presets of an earlier layout kept the free-run switch in the enumeration.
  for (int i = 0; i < kOscillators; ++i) {
    // Value 1 switches PFreeRun on; the other values leave it alone. The enumeration is then
    // cleared, as otherwise the next pass would switch free run on again after the user had turned
    // it off.
    if (paraSet->getValue(copy, PFreeRunMode + i) == 1) paraSet->setValue(copy, PFreeRun + i, 1);
    paraSet->setValue(copy, PFreeRunMode + i, 0);
  }
}

// Does nothing on a refresh or before parameters exist. Otherwise the route list goes stale too,
// because it depends on switches, sources, types and amounts.
void GenVeltrane_c::update(int reason, int, int) {
  if (reason == UpdateRefresh || paraSet == nullptr || copyParams == nullptr) return;
  rebuildBaseValues();
  routesDirty_ = true;
}

void GenVeltrane_c::rebuildBaseValues() {
  const Parameter_c* p = copyParams;
  // Rows lie one after another with four lanes each, so row r of oscillator i is at 4 * r + i.
  auto setRow = [&](int r, int i, float v) { rows_[4 * r + i] = v; };
  for (int i = 0; i < kOscillators; ++i) {
    Osc& o = osc_[i];
    o.freeRun = p[PFreeRun + i].value != 0;
    o.filterOn = p[PFilOn + i].value != 0;
    setRow(RowAmplitude, i, 1.0f);
    setRow(RowSymmetry, i, 2.0f * p[PSymmetry + i].scaled);
    setRow(RowSpread, i, 0.02f * p[PSpread + i].scaled);
    setRow(RowSpreadVol, i, p[PSpreadVol + i].scaled);
    setRow(RowStereo, i, p[PStereo + i].scaled);
    setRow(RowLevel, i, p[PVolume + i].gain);
    // The lower limit keeps the logarithm finite if the frequency is zero.
    const double f = std::max(static_cast<double>(p[PFilFreq + i].scaled), 1e-3);
    // Maps frequency to a position with a tenth per octave and 640 Hz at 0.5: 20 Hz, five octaves
    // below, gives 0, and 20480 Hz, five above, gives 1.
    setRow(RowCutoff, i, static_cast<float>(0.5 + std::log(f / 640.0) / (10.0 * std::log(2.0))));
    setRow(RowLpOffset, i, p[PLpOffset + i].scaled * 0.01666666f);
    setRow(RowPan, i, p[PFilPan + i].scaled);
    setRow(RowBalance, i, p[PRouteBalance + i].scaled);
    // A scaled amount of 100 becomes 0.999, so full modulation stays just below 1.
    for (int t = 0; t < 4; ++t) setRow(kSlots[t].amountRow, i, 0.00999f * p[kSlots[t].amountParam + i].scaled);
    // Limited to unity, while the level row above keeps the full gain.
    o.paramLevel = std::min(p[PVolume + i].gain.load(), 1.0f);
    o.lowPassActive = !p[PLpOffset + i].isInfinite();
    o.negPitchTrack = -static_cast<double>(p[PFilPitTrack + i].scaled);
    o.velTrack = p[PFilVelTrack + i].scaled;
    o.filterVolumeTarget = p[PFilVolume + i].gain;
    // The clamp keeps a stored value inside buses_, but the entry itself is null when no buses
    // were bound, hence the tests below.
    o.route1 = buses_[std::clamp(p[PRoute1 + i].value.load(), 0, kBuses - 1)];
    o.route2 = buses_[std::clamp(p[PRoute2 + i].value.load(), 0, kBuses - 1)];
    if (o.route1 != nullptr) o.route1->setOptionFlag(0);
    if (o.route2 != nullptr) o.route2->setOptionFlag(0);
  }
}

// ------------------------------------------------------------------ notes

void GenVeltrane_c::selectUnisonMode(int k) {
  Osc& o = osc_[k & 3];
  // Clears what a mode with more voices left behind, since the loop below writes only the voices
  // in use.
  for (int u = 0; u < kMaxUnison; ++u) o.detune[u] = o.panList[u] = 0.0f;
  o.voices = 1;
  // Without spread the oscillator stays at one centred voice, whatever the voices parameter says.
  // The negated comparison also sends a NaN this way.
  if (copyParams == nullptr || !(copyParams[PSpread + (k & 3)].scaled > 0.0f)) return;
  const UnisonMode& m = kUnison[std::clamp(copyParams[PVoices + (k & 3)].value.load(), 2, 7) - 2];
  o.voices = m.voices;
  const float* pans = (m.voices & 1) ? kPanOdd : kPanEven;
  for (int u = 0; u < m.voices; ++u) {
    o.detune[u] = m.detune[u];
    o.panList[u] = pans[u];
  }
}

// A retrigger only updates the pitch; phases, filter states and levels run on. A new note resets
// them.
void GenVeltrane_c::startNote(int copy, Note_c n, bool retrigger) {
  if (!active) return;
  Generator_c::startNote(copy, n, retrigger);
  if (paraSet == nullptr || copyParams == nullptr) return;
  for (int k = 0; k < kOscillators; ++k) updatePitch(k);
  if (retrigger) return;
  const Parameter_c* p = copyParams;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.freeRun) {
      // A scaled phase of 25 percent gives 512 of the 2048 positions, and the unison phase takes
      // half of that, 256.
      o.phase = static_cast<double>(p[PPhase + k].scaled) * 0.01 * 2048.0;
      o.unisonPhase = o.phase * 0.5;
    } else {
      o.phase = static_cast<double>(plat::rand15() % 2048);
      // Stepping before the read gives free-running oscillators of the same note different entries
      // of the table.
      startPhaseIndex_ = (startPhaseIndex_ + 1) % kStartPhases;
      o.unisonPhase = kStartPhaseTable.v[startPhaseIndex_];
    }
  }
  // Starts the coefficient from the value setFmHighPassMode chose for the mode.
  fmHpCoef_ = fmHpStart_;
  noteStart_ = true;
  globalAmp_ = 0.0f;
  globalRamp_ = 0.0f;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    // Takes the position updatePitch has just computed, so the band filter starts at the new note
    // and not at the one before.
    o.bandState = o.pitchPosition;
    o.bandRamp = 0.0;
    o.waveMix = 0.5f;
    selectUnisonMode(k);
    o.pmState = 0.0;
    o.pmRamp = 0.0;
    o.fmPhase = 0.0;
    o.filterVolume = o.filterVolumeTarget;
    o.amplitude = o.level = o.outAmp = o.pan = 0.0f;
    o.amplitudeStep = o.levelStep = o.outAmpStep = o.panStep = 0.0f;
    // 1 is the even balance: the buses are weighted 2 - balance and balance, so both get 1.
    o.routeBalance = 1.0f;
    o.routeBalanceRamp = 0.0f;
    for (auto& ch : o.lp)
      for (float& s : ch) s = 0.0f;
    for (int c = 0; c < 2; ++c) o.bandHigh[c] = o.bandBand[c] = o.bandLow[c] = 0.0f;
    o.fmHighPass = 0.0;
    o.stepInputs.valid = false;
  }
  // applyRouting reads these outputs, so values left from the previous note would modulate the
  // start of this one.
  for (float& x : xmodOut_) x = 0.0f;
}

// Without tuning or parameters the pitch is key 60 at 440 Hz. With tracking off, the fixed key
// replaces the note, while semitones and cents still apply.
void GenVeltrane_c::updatePitch(int k) {
  Osc& o = osc_[k];
  const Parameter_c* p = copyParams;
  int key = 60;
  double frequency = 440.0;
  if (tuning != nullptr && p != nullptr) {
    const int base = p[PTrack + k].value != 0 ? note.note : fixedKey_;
    // Limited far beyond the keyboard so that no conversion overflows.
    key = std::clamp(base + p[PSemitone + k].value, -1000, 1000);
    const float cents = 0.01f * static_cast<float>(std::clamp(p[PCent + k].value.load(), -100000, 100000));
    frequency = tuning->frequencyOfNote(static_cast<float>(key) + cents);
  }
  // Written as a negation so that a NaN from the tuning becomes 0 as well as a negative frequency.
  if (!(frequency >= 0.0)) frequency = 0.0;
  const double rate = sampleRate > 0.0f ? static_cast<double>(sampleRate) : 44100.0;
  // The step in table positions, half of frequency times 2048 over the rate: 440 Hz at 44100 gives
  // about 10.22. The limit keeps extreme tunings from running away.
  o.increment = std::min(frequency * 2048.0 * (1.0 / rate) * 0.5, 1.0e9);
  // Follows the whole key only, so cents do not move it: key 60 gives 140.5.
  o.pitchPosition = static_cast<double>(key) + 96.0 - 15.5;
}

// ------------------------------------------------------------------ routing

bool GenVeltrane_c::isRouteUsed(int k, int t) const {
  if (paraSet == nullptr || usageFlags_ == nullptr) return false;
  k &= 3;
  t &= 3;
  // The amount is read from copy 0, and anything within 0.0001 of zero counts as none.
  if (std::fabs(paraSet->getScaledValue(0, kSlots[t].amountParam + k)) > 1e-4f) return true;
  // A set flag keeps a route even when its own amount is zero. Flags lie four to an oscillator:
  // oscillator 2, slot 1 is entry 9.
  return usageFlags_[4 * k + t] != 0;
}

// Collects the used slots in order of oscillator, then slot. The stale mark is cleared even when
// there are no parameters and the list stays empty.
void GenVeltrane_c::buildRouteList() {
  routeCount_ = 0;
  routesDirty_ = false;
  ++routeGeneration_;
  for (Route& r : routes_) r = Route{};
  if (copyParams == nullptr) return;
  const Parameter_c* p = copyParams;
  for (int k = 0; k < kOscillators; ++k) {
    // An oscillator that is off receives no modulation, but it can still be the source of
    // another's route.
    if (!osc_[k].on) continue;
    for (int t = 0; t < 4; ++t) {
      // Once kMaxRoutes entries are taken, further slots are dropped.
      if (!isRouteUsed(k, t) || routeCount_ >= kMaxRoutes) continue;
      const int source = std::clamp(p[kSlots[t].sourceParam + k].value.load(), 0, kSources - 1);
      const int type = std::clamp(p[kSlots[t].typeParam + k].value.load(), 0, kTargets - 1);
      Route& r = routes_[routeCount_++];
      // The route points at live values inside this bank, so changed amounts need no rebuild, but
      // the bank must not move in memory while the list is in use.
      r.source = &xmodOut_[source];
      r.target = &osc_[k].targets[type];
      r.amount = &osc_[k].xmodAmount[t];
      r.multiplicative = type == TargetAM;
    }
  }
}

// Starts from neutral values, 1 for the multiplied target and 0 for the added ones, so calling it
// again does not build up. Several routes to one target combine.
void GenVeltrane_c::applyRouting() {
  for (Osc& o : osc_) {
    o.targets[0] = 1.0f;
    for (int i = 1; i < kTargets; ++i) o.targets[i] = 0.0f;
  }
  for (int i = 0; i < routeCount_; ++i) {
    const Route& r = routes_[i];
    // The amount fades between no effect and full multiplication: with a source of 0, an amount of
    // 0 leaves the target alone, 0.5 halves it and 1 silences it.
    if (r.multiplicative)
      *r.target = *r.target * (1.0f + *r.amount * (*r.source - 1.0f));
    else
      *r.target = *r.target + *r.amount * *r.source;
  }
}


// ------------------------------------------------------------------ tables and modes

void GenVeltrane_c::useLevelCurves() {
  // Tries three places in turn: the shared curves for this rate, a set built by this bank, and the
  // zero curves if even that cannot be allocated. So curves_ is never left null.
  const LevelCurves* shared = LevelCurves::acquire(sampleRate);
  const LevelCurves* c = shared;
  if (c == nullptr) {
    if (!ownCurves_) ownCurves_ = makeOwned<LevelCurves>();
    if (ownCurves_) {
      ownCurves_->build(sampleRate);
      c = ownCurves_.get();
    } else {
      c = &LevelCurves::zeros();
    }
  }
  curves_ = c;
  // The pair held before is let go only now that this bank no longer reads it.
  LevelCurves::release(sharedCurves_);
  // Stays null when a fallback is used, so only a shared set is ever released.
  sharedCurves_ = shared;
}

void GenVeltrane_c::setFmHighPassMode(int mode) {
  // Stored before the test, so a mode set while inactive is applied by a later setSampleRate once
  // the bank is active.
  fmHpMode_ = mode;
  if (!active) return;
  const double r = sampleRate > 0.0f ? static_cast<double>(sampleRate) : 44100.0;
  switch (mode) {
    case 0:
      // A coefficient of 0 with a decay of 1 stays at 0; the filter states are cleared along with
      // it.
      fmHpStart_ = fmHpEnd_ = 0.0f;
      fmHpDecay_ = 1.0f;
      for (Osc& o : osc_) o.fmHighPass = 0.0;
      break;
    case 1:
      // Start and end are equal and the decay is 1, so the coefficient is constant: 0.001 at a
      // rate of 50000.
      fmHpStart_ = fmHpEnd_ = static_cast<float>(100.0 * 0.5 / r);
      fmHpDecay_ = 1.0f;
      break;
    case 2: {
      const double start = 400.0 * 0.5 / r, end = 80.0 * 0.5 / r;
      fmHpStart_ = static_cast<float>(start);
      fmHpEnd_ = static_cast<float>(end);
      // The factor that, applied 0.36 * r times, takes start to end. At 44100 that is 15876 steps
      // for a fall to one fifth, from about 0.0045 to 0.0009.
      fmHpDecay_ = static_cast<float>(std::pow(end / start, 1.0 / (0.36 * r)));
      break;
    }
    // An unknown mode is remembered, but the coefficients of the previous one stay in force.
    default:
      break;
  }
}
