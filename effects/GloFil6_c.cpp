/*
 * Runs each channel through a saturating state-variable filter whose cutoff a triangle LFO sweeps,
 * and mixes the result with the dry signal. update stores the parameter values, smoothBlock lets
 * the cutoff glide per block, controlTick adds the modulation inputs, and controlUpdate turns
 * cutoff and LFO into the filter coefficient. processRun holds that coefficient for a whole run
 * while the wet, dry and level gains move per sample. Silence, or a type outside the four, moves
 * only the per-block smoothing.
 */
#include "effects/GloFil6_c.h"

#include <algorithm>
#include <cmath>

#include "voice/NoteLengthTable.h"

// Entries are five characters wide without separators and their order gives the list values; the
// space that ends the first piece belongs to the 1/4T entry.
const char GloFil6_c::kSyncTexts[] =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
    "1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

GloFil6_c::GloFil6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
  linkParameters(0, kModSpeed, kFrequency);
}

void GloFil6_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  p[kVersion].declareVersion();
  p[kOnOff].declareList(ParamType::OnOff, "S0 On/Off", "", "OffOn ", 3, 0, 1, 1);
  p[kUnusedWet].declareNumber(ParamType::Integer, "Filter Wet", "%", 0, 200, 100, 0);
  p[kType].declareList(ParamType::Enumeration, "Type ", "", "LP12HP12BP12BR12", 4, 0, 3, 0);
  p[kSaturation].declareNumber(ParamType::Integer, "Filter Sat", "%", 0, 100, 20, 2);
  p[kCutoff].declareNumber(ParamType::Integer, "Cutoff", "Hz", 20, 20480, 10000, 0, 4.0f);
  p[kResonance].declareNumber(ParamType::Integer, "Resonance", "%", 0, 100, 0, 2);
  p[kModSpeed].declareNumber(ParamType::Integer, "Filter Mod Speed", "Hz", 1, 32000, 100, 2, 5.0f);
  p[kModDepth].declareNumber(ParamType::Integer, "Filter Mod Depth", "%", 0, 100, 50, 2);
  p[kLevel].declareNumber(ParamType::Level, "Level (Wet only)", "dB", -60, 30, 0, 0);
  p[kFrequency].declareList(ParamType::Enumeration, "Frequency", "Notes", kSyncTexts, NoteLengthTable::kEntryWidth,
                            NoteLengthTable::kOff, NoteLengthTable::kLast, NoteLengthTable::kOff);
  p[kWet].declareNumber(ParamType::Integer, "Filter Wet", "%", 0, 100, 100, 0);
  paraSet->initCopies();
}

void GloFil6_c::updateActive(int) { active = canRun(paraSet, sampleRate); }

// A new rate starts the filter afresh: its states were built with the old coefficients.
void GloFil6_c::setSampleRate(float rate) {
  VariatorInst_c::setSampleRate(rate);
  resetState();
}

void GloFil6_c::update(int reason, int, int) {
  const Parameter_c* v = copyParams;
  if (!active.load() || v == nullptr) return;
  const double hz = v[kFrequency].value > NoteLengthTable::kOff ? noteLengthRate(v[kFrequency].value)
                                                               : static_cast<double>(v[kModSpeed].scaled);
  baseLfoInc = hz * static_cast<double>(inverseRate);
  if (reason == UpdateRefresh) return;
  wetTarget = v[kWet].scaled * 0.01f;
  satParam = v[kSaturation].scaled;
  // The cutoff is kept as an octave position, so smoothing and modulation move it by pitch rather
  // than by Hz.
  cutoffPos = static_cast<float>(octavePosition(v[kCutoff].scaled));
  resonanceParam = v[kResonance].scaled;
  levelGain = v[kLevel].gain;
  depthParam = v[kModDepth].scaled;
  type = v[kType].value;
}

void GloFil6_c::resetState() {
  resetPending = true;
  // The LFO starts where a new instance's does, so a reloaded sound plays as it did first.
  lfoPhase = kStartPhase;
  coefficient = 0.0;
  left = Svf{};
  right = Svf{};
  lfoDepth = 0.0f;
  lfoInc = 0.0;
  lvl = SmoothedValue{};
  damp = 0.0f;
  baseCoefficient = 0.0f;
  sat = 0.0f;
  dryGain = 0.0f;
  wet = SmoothedValue{};
  // The per-block values jump to their targets, so a reset filter does not glide from old
  // settings.
  wetBlock = wetTarget.load();
  cutoffSmoothed = cutoffPos.load();
}

void GloFil6_c::smoothBlock() {
  VariatorInst_c::smoothBlock();
  smoothPerBlock(cutoffSmoothed, cutoffPos.load(std::memory_order_relaxed));
}

void GloFil6_c::processBlock(int n) {
  const int32_t t = type.load(std::memory_order_relaxed);
  // Only the four known types reach the base class's block, because processRun would treat another
  // value as low-pass. The smoothing still moves, so the cutoff is up to date when a known type
  // returns.
  if (t >= kLowPass && t <= kBandReject) {
    VariatorInst_c::processBlock(n);
    return;
  }
  beginBlock();
  if (active.load()) smoothBlock();
  endBlock();
}

// Silence moves only the per-block smoothing; the LFO stands.
void GloFil6_c::advanceSilent(int) {
  beginBlock();
  if (active.load()) smoothBlock();
  endBlock();
}

void GloFil6_c::controlTick() {
  wet.aim(std::clamp(nextModValue(kInWet) * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
  const float m = std::clamp(nextModValue(kInDrive) * 0.5f + satParam.load(std::memory_order_relaxed), 0.0f, 1.0f);
  // The default 0.2 becomes 0.36, while 0 and 1 stay as they are.
  sat = (2.0f - m) * m;
  const double p = std::clamp(static_cast<double>(cutoffSmoothed + nextModValue(kInCutoff)), 0.0, 1.0);
  baseCoefficient = static_cast<float>(onePoleCoefficient(p));
  const float r =
      std::clamp(nextModValue(kInResonance) * 0.5f + resonanceParam.load(std::memory_order_relaxed), 0.0f, 1.0f);
  // This equals (1 - r) squared: a resonance of 0.5 leaves a damping of 0.25, and full resonance
  // leaves none.
  damp = 1.0f - (2.0f - r) * r;
  // The level follows a 32nd of the distance per sample, without a limit.
  lvl.increment = (levelGain.load(std::memory_order_relaxed) * nextModValue(kInVolume) - lvl.value) * 0.03125f;
  const double rate = pow32Approx(std::clamp(static_cast<double>(nextModValue(kInRate)), -2.0, 2.0)) *
                      baseLfoInc.load(std::memory_order_relaxed);
  lfoInc = std::max(rate, 0.0);
  lfoDepth = std::clamp(nextModValue(kInDepth) * 0.5f + depthParam.load(std::memory_order_relaxed), 0.0f, 1.0f);
}

void GloFil6_c::controlUpdate(int remaining) {
  // The last stretch of a block can be shorter than a control period, so the LFO moves by no more
  // than what is left.
  lfoPhase += std::min(remaining, kControlPeriod) * lfoInc;
  if (lfoPhase >= 1.0) lfoPhase = std::fmod(lfoPhase, 1.0);
  if (!(lfoPhase >= 0.0)) lfoPhase = 0.0;
  const double c = lfoPhase;
  // The triangle runs from -1 at phase 0 through 0 at 0.25 to 1 at 0.5, and back.
  const double t = c < 0.5 ? 4.0 * c - 1.0 : 4.0 * (1.0 - c) - 1.0;
  // q^4 is about 2^x: full depth sweeps three octaves either way.
  const double x = lfoDepth * t * 3.0;
  // At x = 3, q is about 1.688 and q^4 about 8.1; at x = -3 they are about 0.596 and 0.126, close
  // to an eighth.
  const double q = 1.0 + x * (0.174502948013078 + x * (0.0157739370387826 + x * 0.00082312050791077));
  const double q2 = q * q;
  coefficient = std::clamp(q2 * q2 * (static_cast<double>(baseCoefficient) * 0.965), 0.001, 1.0);
}

float GloFil6_c::sampleTick() {
  wet.step();
  dryGain = 1.0f - wet.value;
  lvl.step();
  return dryGain;
}

inline void GloFil6_c::step(Svf& f, double x, double s, double d, double k) {
  // With s = 0 the input passes unchanged; with s = 1 it is limited to just under 0.35 in size, so
  // 0.5 becomes about 0.349. The 1.001 keeps the divisor at 0.001 or more.
  svfStep(f, x / (std::fabs(x) + 1.001 - s) * (0.35 * s) + x * (1.0 - s), d, k);
  f.notch = f.low + f.high;
}

void GloFil6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const double s = sat;
  const double d = damp;
  const double k = coefficient;
  const int32_t t = type.load(std::memory_order_relaxed);
  // The type is read and the output chosen once, outside the loop, so both channels keep the same
  // one through the run.
  const double Svf::*out = t == kHighPass ? &Svf::high : t == kBandPass ? &Svf::band : t == kBandReject ? &Svf::notch
                                                                                                       : &Svf::low;
  for (int i = 0; i < count; ++i) {
    const float dry = sampleTick();
    const float l = *inL++;
    const float r = *inR++;
    step(left, l, s, d, k);
    step(right, r, s, d, k);
    // Level scales only the filtered part; the dry gain follows the wet gain alone.
    const float g = wet.value * lvl.value;
    addSample(outL, g * static_cast<float>(left.*out) + l * dry);
    addSample(outR, g * static_cast<float>(right.*out) + r * dry);
  }
}
