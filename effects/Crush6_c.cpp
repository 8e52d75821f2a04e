/*
 * Reduces resolution and sample rate in stages that pass their result along in workL and workR,
 * leaving the inputs untouched for the dry part of the final mix. processBlock runs quantizer,
 * filter and divider, with the filter before or after the divider, then blends wet with dry. Each
 * stage walks the whole block in control ticks and takes its own modulation values as it goes.
 * update hands parameter values over through atomics; filter, divider and quantizer memory lives
 * in the two channels, while the divider counter and the level follower are shared by both.
 */
#include "effects/Crush6_c.h"

#include <algorithm>
#include <cmath>

#include "effects/EffectParamRow.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"

namespace {

constexpr const char* kOffOn = "OffOn ";

// For Integer rows the seventh field is the number of decimals; for OnOff and Enumeration rows it
// is the label width, so "AVGSTPSLD" splits into three labels of three characters, numbered from
// the row's minimum of 1.
constexpr EffectParamRow kRows[Crush6_c::kParamCount] = {
    {ParamType::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr, 0},
    {ParamType::Integer, "Verson 6 indicator", "", 0, 2, 2, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Resolution", "bit", 100, 1601, 400, 2, 2.0f, nullptr, ParaDesc_c::FlagInfinity},
    {ParamType::OnOff, "Dither On/Off", "", 0, 1, 0, 3, 0.0f, kOffOn, 0},
    {ParamType::Integer, "Unused", "", 1, 32, 1, 0, 2.0f, nullptr, 0},
    {ParamType::Enumeration, "Divider Mode", "", 1, 3, 3, 3, 0.0f, "AVGSTPSLD", 0},
    {ParamType::Enumeration, "Filter Type ", "", 1, 4, 1, 4, 0.0f, "LP12HP12BP12BR12", 0},
    {ParamType::Integer, "Cutoff", "Hz", 20, 20480, 20480, 0, 4.0f, nullptr, 0},
    {ParamType::Integer, "Resonance", "%", 0, 100, 0, 0, 0.0f, nullptr, 0},
    {ParamType::OnOff, "FilterPostDiv On/Off", "", 0, 1, 0, 3, 0.0f, kOffOn, 0},
    {ParamType::OnOff, "Auto Volume compensation", "", 0, 1, 1, 3, 0.0f, kOffOn, 0},
    {ParamType::Integer, "Unused Wet", "%", 0, 200, 100, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Divider", "Samples", 10, 320, 10, 1, 2.0f, nullptr, 0},
    {ParamType::Integer, "Wet", "%", 0, 100, 100, 0, 0.0f, nullptr, 0},
};

constexpr int kTick = VariatorInst_c::kControlPeriod;

}  // namespace

Crush6_c::Crush6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
}

// Turns a possibly fractional bit count into whole levels, at least 2. The 0.25 keeps a power that
// lands just under an integer from being cut to the one below: 4 bits give 16.25, hence 16, and
// 1.5 bits give 3.08, hence 3. NaN counts as 0 bits.
int32_t Crush6_c::levelsForBits(double bits) {
  // The level count is an integer: a large bit modulation would overflow it.
  if (!(bits <= kMaxBits)) bits = bits > kMaxBits ? kMaxBits : 0.0;
  if (bits < 0.0) bits = 0.0;
  const int32_t n = static_cast<int32_t>(std::exp2(bits) + 0.25);
  return n < 2 ? 2 : n;
}

void Crush6_c::setSampleRate(float rate) {
  if (rate > 0.0f) {
    // One-pole coefficient with a time constant of 0.2 s, slow enough that the tracker follows
    // only the offset that the quantizer loops subtract.
    trackerCoef = 5.0f / rate;
    // The follower halves in 25 ms.
    levelDecay = static_cast<float>(std::pow(0.5, 1.0 / (static_cast<double>(rate) * 0.2 * 0.125)));
  }
  Part_c::setSampleRate(rate);
}

void Crush6_c::declareParameters(ParaSet_c** slot, int copies) {
  declareEffectParameters(*this, slot, copies, kRows, kParamCount);
}

// With the counter at 0, the first sample in step or slide mode takes a new input at once. Wet
// starts at 0, so the effect fades in, while the block-smoothed values start at their targets.
void Crush6_c::resetState() {
  resetPending = true;
  level = 0.01f;
  left = Channel{};
  right = Channel{};
  counter = 0.0f;
  wet.value = 0.0f;
  wetBlock = wetTarget.load();
  cutoffBlock = cutoffPosition.load();
  average = 1.0f;
  averageRest = 0.0f;
  dividerSamples = 1.0f;
}

void Crush6_c::update(int reason, int, int index) {
  const Parameter_c* v = paraSet != nullptr ? paraSet->getCopy(0) : nullptr;
  if (reason == UpdateRefresh || v == nullptr) return;
  // bitTick also writes span while the bit input is modulated, so a change to some other parameter
  // must not overwrite it. 4 bits give 16 levels and a span of 7.5.
  if (index == -1 || index == kResolution) {
    const int32_t n = levelsForBits(scaledInRange(v[kResolution]));
    span = static_cast<float>(n - 1) * 0.5f;
  }
  dither = valueInRange(v[kDither]) != 0;
  dividerMode = valueInRange(v[kDividerMode]);
  filterType = valueInRange(v[kFilterType]);
  postDivider = valueInRange(v[kPostDivider]) != 0;
  autoVolume = valueInRange(v[kAutoVolume]) != 0;
  wetTarget = scaledInRange(v[kWet]) * 0.01f;
  resolution = scaledInRange(v[kResolution]);
  // Kept in octaves so that modulation in divideBlock scales the divider by a ratio: 4 samples are
  // stored as 2.
  dividerOctaves = static_cast<float>(std::log2(std::max(scaledInRange(v[kDivider]), 1.0f)));
  cutoffPosition = static_cast<float>(octavePosition(std::max(scaledInRange(v[kCutoff]), 1.0f)));
  // The factor just under 0.01 keeps r below 1 at 100 %. Together with the 0.9 and the square in
  // filterBlock, the curve below gives a damping of about 1 - r: 50 % ends up near 0.5.
  const double r = std::clamp(scaledInRange(v[kResonance]) * 0.009999, 0.0, 1.0);
  resonance = static_cast<float>(1.111 - std::sqrt(1.0 - r) * 1.111);
}

void Crush6_c::parameterChanged(int copy, int index) {
  // Presets of the earlier version: cutoff stored at twice the value (20000 for the top),
  // divider in whole samples in the row that is now unused.
  Parameter_c* p = paraSet != nullptr ? paraSet->getCopy(copy) : nullptr;
  // Setting the indicator marks this copy as converted, so a later change does not halve the
  // cutoff again.
  if (p != nullptr && p[kIndicator].value != kCurrentIndicator) {
    p[kIndicator].setValue(kCurrentIndicator);
    // A stored 10000 becomes 5000; the old top maps straight to the new maximum, since half of it
    // would be 10000.
    const int32_t cutoff = p[kCutoff].value == 20000 ? 20480 : p[kCutoff].value / 2;
    p[kCutoff].setValue(std::clamp(cutoff, kRows[kCutoff].min, kRows[kCutoff].max));
    // Whole samples become tenths, 8 turning into 80 for 8.0 samples. The product is 64 bits wide
    // because an out-of-range stored value could overflow 32 before the clamp.
    const int64_t divider = static_cast<int64_t>(p[kUnused].value) * 10;
    p[kDivider].setValue(static_cast<int32_t>(std::clamp<int64_t>(divider, kRows[kDivider].min, kRows[kDivider].max)));
  }
  Part_c::parameterChanged(copy, index);
}

void Crush6_c::smoothBlock() {
  smoothPerBlock(wetBlock, wetTarget.load(std::memory_order_relaxed));
  smoothPerBlock(cutoffBlock, cutoffPosition.load(std::memory_order_relaxed));
}

// Takes one smoothing step per call whatever the sample count, so wet and cutoff keep moving
// towards their targets without audio.
void Crush6_c::advanceSilent(int) { smoothBlock(); }

void Crush6_c::processBlock(int n) {
  float *outL, *outR, *inL, *inR;
  if (!beginStereoBlock(n, inL, inR, outL, outR)) return;
  // Each stage ticks at samples 0, 8, 16, ... and reads only its own input.
  quantizeBlock(inL, inR, n);
  if (!postDivider.load(std::memory_order_relaxed)) filterBlock(n);
  divideBlock(n);
  if (postDivider.load(std::memory_order_relaxed)) filterBlock(n);
  mixBlock(inL, inR, outL, outR, n);
  outputA->commitStereo();
  endBlock();
}

void Crush6_c::bitTick(float& h, float& inverseH) {
  if (modInputStart(kInBits) == SharedZeroBlock) return;  // unmodulated: the h of update (or the last tick)
  const double bits = static_cast<double>(nextModValue(kInBits)) * 7.5 + resolution.load(std::memory_order_relaxed);
  // Setting and then removing the lowest bit rounds down to even: 17 becomes 16 and 3 becomes 2.
  // With at least 2 levels h is never below 1, so its inverse stays finite.
  const int32_t levels = (levelsForBits(bits) | 1) - 1;  // even
  h = static_cast<float>(levels) * 0.5f;
  inverseH = 1.0f / h;
  span.store(h, std::memory_order_relaxed);
}

namespace {

// The quantizer loops, with the error feedback compiled out when dithering is off: its term
// would be 0 x a finite error, and the chain through the error would set the pace.
template <bool Dither, typename Channel>
void plainRun(const float* in, float* work, int count, Channel& c, float h, float inverseH, float trackerCoef) {
  // With dithering, half of the previous sample's rounding error is added to the next input. The
  // error has to be taken from e, before the tracker removes the offset, or the offset would feed
  // back into the quantizer.
  for (int i = 0; i < count; ++i) {
    const float x = in[i];
    const float e = Dither ? x + 0.5f * c.error : x;
    const float q = Crush6_c::quantize(e, h, inverseH);
    c.error = e - q;
    work[i] = q - c.tracker;
    c.tracker += (q - c.tracker) * trackerCoef;
  }
}

template <bool Dither, typename Channel>
void normalisedRun(const float* in, float* work, int count, Channel& c, float& level, float decay, float h,
                   float inverseH, float trackerCoef) {
  // Dividing by the followed level lets quiet input use the whole quantizer range, and multiplying
  // afterwards restores the loudness. The level jumps up to a higher peak at once and decays
  // otherwise; its floor of 0.01 limits the boost to 100 and rules out division by zero.
  for (int i = 0; i < count; ++i) {
    const float x = in[i];
    const float a = std::fabs(x);
    level = a > level ? a : std::max(level * decay, 0.01f);
    const float e = Dither ? x / level + 0.5f * c.error : x / level;
    const float q = Crush6_c::quantize(e, h, inverseH);
    // The error term of the level-normalised quantizer takes the input itself.
    c.error = x - q;
    work[i] = (q - c.tracker) * level;
    c.tracker += (q - c.tracker) * trackerCoef;
  }
}

}  // namespace

void Crush6_c::quantizeRun(const float* in, float* work, int count, Channel& c, bool dithered, float h,
                           float inverseH) {
  if (autoVolume.load(std::memory_order_relaxed)) {
    if (dithered)
      normalisedRun<true>(in, work, count, c, level, levelDecay, h, inverseH, trackerCoef);
    else
      normalisedRun<false>(in, work, count, c, level, levelDecay, h, inverseH, trackerCoef);
  } else if (dithered) {
    plainRun<true>(in, work, count, c, h, inverseH, trackerCoef);
  } else {
    plainRun<false>(in, work, count, c, h, inverseH, trackerCoef);
  }
}

void Crush6_c::quantizeBlock(const float* inL, const float* inR, int n) {
  const bool dithered = dither.load(std::memory_order_relaxed);
  float h = span.load(std::memory_order_relaxed);
  float inverseH = 1.0f / h;
  if (!autoVolume.load(std::memory_order_relaxed)) {
    // Without the shared follower both channels can run tick by tick, each pair using the same h
    // from a single read of the bit input.
    for (int done = 0; done < n; done += kTick) {
      const int run = std::min(kTick, n - done);
      bitTick(h, inverseH);
      quantizeRun(inL + done, workL + done, run, left, dithered, h, inverseH);
      quantizeRun(inR + done, workR + done, run, right, dithered, h, inverseH);
    }
    return;
  }
  // Left over the whole block, then right with the bit input read again from its start;
  // the follower is shared and carries over from the left pass to the right pass.
  for (int done = 0; done < n; done += kTick) {
    bitTick(h, inverseH);
    quantizeRun(inL + done, workL + done, std::min(kTick, n - done), left, dithered, h, inverseH);
  }
  rewindModInputs();  // no later stage has read its input yet
  // The control counter runs on from the left pass: the right channel's first tick comes
  // where the left channel's next one would, and until then the left's last h holds.
  int done = std::min(n, (kTick - n % kTick) % kTick);
  // For a block of 20 samples, the left pass ticks at 0, 8 and 16, so its next tick would fall at
  // 24; the right channel holds h for 4 samples and then ticks at 4 and 12. A multiple of 8 gives
  // a run of 0 here.
  quantizeRun(inR, workR, done, right, dithered, h, inverseH);
  for (; done < n; done += kTick) {
    bitTick(h, inverseH);
    quantizeRun(inR + done, workR + done, std::min(kTick, n - done), right, dithered, h, inverseH);
  }
}

void Crush6_c::filterBlock(int n) {
  const int32_t type = filterType.load(std::memory_order_relaxed);
  const double rateScale = static_cast<double>(rateFactorPow);
  const float reso = resonance.load(std::memory_order_relaxed);
  for (int done = 0; done < n; done += kTick) {
    const int run = std::min(kTick, n - done);
    const double p = std::clamp(static_cast<double>(cutoffBlock + nextModValue(kInCutoff)), 0.0, 1.0);
    const double g = 0.03 * pow32Approx(2.0 * p - 1.0);
    // Equals 1 - (1 - g)^2 before the rate scaling, so g = 0.03 gives 0.0591.
    const double f = (2.0 - g) * g * rateScale;
    const double r = std::clamp((static_cast<double>(reso) + nextModValue(kInResonance)) * 0.9, 0.0, 1.0);
    // Equals (1 - r)^2, the damping of the band-pass state; modulation can push r to 1, which
    // removes the damping altogether.
    const double k = 1.0 - (2.0 - r) * r;
    left.svf.run(workL + done, run, f, k, type);
    right.svf.run(workR + done, run, f, k, type);
  }
}

void Crush6_c::FilterState::run(float* x, int count, double f, double k, int32_t type) {
  for (int i = 0; i < count; ++i) {
    // The order matters: hp uses the previous lp and bp, then bp takes the new hp and lp the new
    // bp. Each output is computed for every sample, so changing the type keeps the filter state.
    hp = static_cast<double>(x[i]) - lp - k * bp;
    bp += f * hp;
    lp += f * bp;
    br = lp + hp;
    const double y = type == kHighPass ? hp : type == kBandPass ? bp : type == kBandReject ? br : lp;
    x[i] = static_cast<float>(y);
  }
}

void Crush6_c::divideBlock(int n) {
  const int32_t mode = dividerMode.load(std::memory_order_relaxed);
  const float octaves = dividerOctaves.load(std::memory_order_relaxed);
  for (int done = 0; done < n; done += kTick) {
    const int run = std::min(kTick, n - done);
    // Full modulation shifts the divider by 2.5 octaves: 4 samples with an input of 1 give 2^4.5 =
    // 22.6. The floor at 0 octaves keeps d at 1 or more.
    const float d = std::exp2(std::max(octaves + nextModValue(kInDivider) * 2.5f, 0.0f));
    dividerSamples = d;
    float* l = workL + done;
    float* r = workR + done;
    if (mode == kStep) {
      for (int i = 0; i < run; ++i) {
        counter -= 1.0f;
        if (counter <= 0.0f) {
          left.held = l[i];
          right.held = r[i];
          // Adding d instead of setting the counter keeps the fraction, so a divider of 2.5
          // alternates between holds of 2 and 3 samples and averages out right.
          counter += d;
        }
        l[i] = left.held;
        r[i] = right.held;
      }
    } else if (mode == kSlide) {
      // Slide draws a straight line from the held value to the input just taken, arriving about d
      // samples later: from 0 to 1 with d = 4 the output is 0.25, 0.5, 0.75, 1.
      const float c = 1.0f / d;
      for (int i = 0; i < run; ++i) {
        counter -= 1.0f;
        if (counter <= 0.0f) {
          left.slide = (l[i] - left.held) * c;
          right.slide = (r[i] - right.held) * c;
          counter += d;
        }
        l[i] = left.held += left.slide;
        r[i] = right.held += right.slide;
      }
    } else {
      // Averaging is a one-pole low-pass: d = 4 takes a quarter of the new sample and three
      // quarters of the last output, and d = 1 passes the input through. All modes share held, so
      // a mode change continues from the last output.
      average = 1.0f / d;
      averageRest = 1.0f - average;
      for (int i = 0; i < run; ++i) {
        l[i] = left.held = average * l[i] + averageRest * left.held;
        r[i] = right.held = average * r[i] + averageRest * right.held;
      }
    }
  }
}

void Crush6_c::mixBlock(const float* inL, const float* inR, float* outL, float* outR, int n) {
  for (int done = 0; done < n; done += kTick) {
    const int run = std::min(kTick, n - done);
    // An input of 1 shifts the mix by half its range, and the clamp keeps both weights in mixBlock
    // between 0 and 1.
    wet.aim(std::clamp(nextModValue(kInWet) * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
    for (int i = done; i < done + run; ++i) {
      const float w = wet.step();
      addSample(outL, (1.0f - w) * inL[i] + w * workL[i]);
      addSample(outR, (1.0f - w) * inR[i] + w * workR[i]);
    }
  }
}
