/*
 * Equalises a stereo bus through up to four sections in series: low cut, two peaking bands and
 * high cut. update() computes the coefficients and a bit mask of the sections that matter;
 * processBlock() uses that mask to pick a loop compiled for exactly that set and runs it on the
 * left channel, then the right. The channels share coefficients but have their own filter states.
 * With an empty mask the block ends without asking for the buses.
 */
#include "effects/EQ4_c.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "voice/InBuffer2_c.h"

namespace {

// min, max and def are whole numbers before the decimals apply: a gain of -180..180 with one
// decimal means -18.0..18.0 dB.
struct Row {
  const char* name;
  const char* unit;
  int32_t min, max, def;
  int decimals;
  float curve;
};

constexpr Row kRows[EQ4_c::kParamCount] = {
    {"Version", "", 200, 9900, 200, 2, 0.0f},  {"Freq Lo", "Hz", 0, 640, 0, 0, 4.0f},
    {"Stages Lo", "", 1, 8, 4, 0, 0.0f},        {"Freq", "Hz", 20, 11000, 400, 0, 4.0f},
    {"Gain", "dB", -180, 180, 0, 1, 0.0f},      {"Q", "Q", 33, 800, 100, 2, 4.0f},
    {"Freq", "Hz", 20, 11000, 4000, 0, 4.0f},   {"Gain", "dB", -180, 180, 0, 1, 0.0f},
    {"Q", "Q", 33, 800, 100, 2, 4.0f},          {"Freq Hi", "Hz", 320, 22050, 22050, 0, 4.0f},
    {"Stages Hi", "", 1, 8, 1, 0, 0.0f},
};

constexpr float kCutScale = 4.535e-5f;  // about 1 / 22050, the same at every rate
// Gains move in steps of 0.1 dB, so this threshold leaves out 0 and lets the first step in.
constexpr float kGainOn = 0.08f;        // dB

}  // namespace

// At 0 dB the numerator equals the denominator, so both bands pass their input unchanged until
// update() designs them.
EQ4_c::EQ4_c() {
  bandCoef1 = bandCoef2 = designPeak(440.0f, 0.0f, 1.0f, 1.0f / 44100.0f);
  clearBuffers();
}

EQ4_c::Band EQ4_c::designPeak(float hz, float gainDb, float q, float inverseRate) {
  // The exponent is dB / 40, so a is the square root of the gain at the centre: 18 dB gives a =
  // 2.82 and a * a = 7.94.
  const double a = std::pow(10.0, static_cast<double>(gainDb) * 0.025);
  const float ratio = std::min(hz * inverseRate, 1.0f);
  const double w = 2.0 * std::numbers::pi * static_cast<double>(ratio);
  // q is a divisor here and must not be zero; the parameter's minimum is 0.33.
  const double alpha = std::sin(w) / (2.0 * static_cast<double>(q));
  Band b;
  b.b0 = 1.0 + alpha * a;
  b.b1 = -2.0 * std::cos(w);
  b.b2 = 1.0 - alpha * a;
  b.a1 = -2.0 * std::cos(w);
  b.a2 = 1.0 - alpha / a;
  // The other coefficients stay undivided; runBand() multiplies its whole sum by this reciprocal.
  b.inverseA0 = 1.0 / (1.0 + alpha / a);
  return b;
}

void EQ4_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr) return;
  // The rows are declared only for a new set; one that is already initialised keeps its contents.
  if (!paraSet->isInitialised()) {
    Parameter_c* p = paraSet->getCopy(0);
    if (p == nullptr) return;
    for (int i = 0; i < kParamCount; ++i) {
      const Row& r = kRows[i];
      p[i].declareNumber(ParamType::Integer, r.name, r.unit, r.min, r.max, r.def, r.decimals, r.curve);
    }
    paraSet->initCopies();
  }
  // Set before activate(), because updateActive() and update() both refuse to work without it.
  values = paraSet->getCopy(0);
  activate(UpdateReset);
}

void EQ4_c::updateActive(int) { active = paraSet != nullptr && values != nullptr && sampleRate > 22000.0f; }

void EQ4_c::setSampleRate(float rate) { Part_c::setSampleRate(rate); }

void EQ4_c::update(int reason, int, int) {
  if (reason == UpdateRefresh || !active.load() || values == nullptr) return;
  const Parameter_c* v = values;
  int32_t m = 0;
  const float lo = v[kFreqLo].scaled * kCutScale;
  // The sine bends 0..1 into a one-pole coefficient of 0..1: 640 Hz gives lo = 0.029 and a
  // coefficient of about 0.046.
  lowCoef = std::sin(static_cast<double>(lo) * std::numbers::pi / 2.0);
  // The state arrays hold kMaxStages entries, and the high cut reads entry stagesHi - 1, so both
  // counts must stay within 1..kMaxStages.
  stagesLo = std::clamp(v[kStagesLo].value.load(), 1, kMaxStages);
  if (lo > 3e-5f) m += kLowCut;
  bandCoef1 = designPeak(v[kFreq1].scaled, v[kGain1].scaled, v[kQ1].scaled, inverseRate);
  if (std::fabs(v[kGain1].scaled) > kGainOn) m += kBand1;
  bandCoef2 = designPeak(v[kFreq2].scaled, v[kGain2].scaled, v[kQ2].scaled, inverseRate);
  if (std::fabs(v[kGain2].scaled) > kGainOn) m += kBand2;
  const float hi = v[kFreqHi].scaled * kCutScale;
  highCoef = std::sin(static_cast<double>(hi) * std::numbers::pi / 2.0);
  stagesHi = std::clamp(v[kStagesHi].value.load(), 1, kMaxStages);
  // The default of 22050 Hz gives 0.99997 and leaves the high cut out; 11025 Hz gives 0.5 and
  // switches it on.
  if (hi < 0.9999f) m += kHighCut;
  // Stored last, after the coefficients of the sections it selects.
  mask = m;
}

void EQ4_c::clearBuffers() {
  left = ChannelState{};
  right = ChannelState{};
  current = 0.0f;
}

namespace {

// The flags are compile-time constants, so an absent section costs no test per sample.
template <bool kLow, bool kB1, bool kB2, bool kHigh>
void runSections(float* out, const float* in, int n, EQ4_c::ChannelState& s, const EQ4_c::Band& b1,
                 const EQ4_c::Band& b2, double lc, int lo, double hc, int hi, float& current, EQ4_c& eq) {
  for (int i = 0; i < n; ++i) {
    float x = in[i];
    if constexpr (kLow) {
      // Each stage subtracts its own running low-pass from its input. From zero states with x = 1
      // and lc = 0.25, the first stage leaves 0.75 and the second 0.75 - 0.1875 = 0.5625.
      double* st = s.lowCut;
      st[0] += (x - st[0]) * lc;
      float y = static_cast<float>(x - st[0]);
      for (int k = 1; k < lo; ++k) {
        st[k] += (y - st[k]) * lc;
        y = static_cast<float>(y - st[k]);
      }
      x = y;
    }
    if constexpr (kB1) x = EQ4_c::runBand(b1, s.band1, x);
    if constexpr (kB2) x = EQ4_c::runBand(b2, s.band2, x);
    if constexpr (kHigh) {
      double* st = s.highCut;
      st[0] += (x - st[0]) * hc;
      // st[k - 1] already holds this sample's value, so the chain adds no extra sample of delay
      // per stage.
      for (int k = 1; k < hi; ++k) st[k] += (st[k - 1] - st[k]) * hc;
      x = static_cast<float>(st[hi - 1]);
    }
    current = x;
    // addSample() moves out on by itself. It is virtual, which lets EQ4R_c overwrite the bus with
    // the same loops.
    eq.addSample(out, x);
  }
}

using Variant = void (*)(float*, const float*, int, EQ4_c::ChannelState&, const EQ4_c::Band&, const EQ4_c::Band&,
                         double, int, double, int, float&, EQ4_c&);

// One loop per set of active sections, indexed by the mask; none for mask 0.
constexpr Variant kVariants[16] = {
    nullptr,
    runSections<false, false, false, true>,  runSections<false, false, true, false>,
    runSections<false, false, true, true>,   runSections<false, true, false, false>,
    runSections<false, true, false, true>,   runSections<false, true, true, false>,
    runSections<false, true, true, true>,    runSections<true, false, false, false>,
    runSections<true, false, false, true>,   runSections<true, false, true, false>,
    runSections<true, false, true, true>,    runSections<true, true, false, false>,
    runSections<true, true, false, true>,    runSections<true, true, true, false>,
    runSections<true, true, true, true>,
};

}  // namespace

void EQ4_c::runChannel(float* out, const float* in, int n, ChannelState& s) {
  // The table follows the Section bits: mask 5 is kBand1 + kHighCut and picks the loop with just
  // those two. Masking with 15 keeps the index inside its 16 entries.
  const Variant v = kVariants[mask & 15];
  if (v != nullptr) v(out, in, n, s, bandCoef1, bandCoef2, lowCoef, stagesLo, highCoef, stagesHi, current, *this);
}

void EQ4_c::processBlock(int n) {
  beginBlock();
  const int32_t m = mask;
  float* outL = nullptr;
  float* outR = nullptr;
  float* inL = nullptr;
  float* inR = nullptr;
  // A neutral equaliser does not even ask for its buses: a mono master bus stays mono.
  if (active.load() && m > 0 && outputA != nullptr && inputA != nullptr && outputA->stereoWritePointers(&outL, &outR) &&
      inputA->stereoReadPointers(&inL, &inR)) {
    n = boundedCount(n, inputA, outputA);
    runChannel(outL, inL, n, left);
    runChannel(outR, inR, n, right);
    outputA->commitStereo();
  }
  endBlock();
}
