// The phaser, effect filter, wah-wah and parametric equaliser under the worst they can meet:
// every parameter at its ends and beyond, the resonance (or feedback) at its top, full-scale
// noise for a minute, the sweeps at their fastest, at rates from 11025 to 192000 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "EffectRig.h"
#include "effects/EQ6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Phaser6_c.h"
#include "effects/WahWah6_c.h"

namespace insert_effect_stress_test {

namespace {

using fxtest::Bus;
using fxtest::RigSynth;

struct Stress {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  std::vector<std::pair<int, int32_t>> worst;  // the resonance at its top, the sweep at its fastest
  double bound;                                // for a full-scale input
};

const Stress kStress[] = {
    {"phaser", [] { return std::make_unique<Phaser6_c>(); },
     {{Phaser6_c::kFeedback, 99}, {Phaser6_c::kSpeed, 10000}, {Phaser6_c::kDepth, 100}, {Phaser6_c::kStages, 24},
      {Phaser6_c::kWet, 50}},
     1e3},
    {"effect filter", [] { return std::make_unique<GloFil6_c>(); },
     {{GloFil6_c::kResonance, 100}, {GloFil6_c::kModSpeed, 32000}, {GloFil6_c::kModDepth, 100},
      {GloFil6_c::kType, GloFil6_c::kBandPass}, {GloFil6_c::kLevel, 30}, {GloFil6_c::kSaturation, 0}},
     1e5},
    {"wah-wah", [] { return std::make_unique<WahWah6_c>(); },
     {{WahWah6_c::kResonance, 100}, {WahWah6_c::kSensitivity, 1000}, {WahWah6_c::kAttack, 5},
      {WahWah6_c::kRelease, 5}, {WahWah6_c::kLevel, 30}},
     1e5},
    {"parametric equaliser", [] { return std::make_unique<EQ6_c>(); },
     {{EQ6_c::kGain1, 180}, {EQ6_c::kQ1, 1250}, {EQ6_c::kFreq1, 20480}, {EQ6_c::kGain2, 180}, {EQ6_c::kQ2, 8},
      {EQ6_c::kFreq2, 20}},
     1e3},
};

const float kRates[] = {11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

// Largest output magnitude over `seconds` of full-scale noise; -1 when a sample is not finite.
double worstOutput(VariatorInst_c& e, Bus& in, Bus& out, float rate, double seconds, std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  float l[64], r[64];
  double worst = 0.0;
  const long blocks = long(seconds * rate / 64.0);
  for (long b = 0; b < blocks; ++b) {
    for (int i = 0; i < 64; ++i) l[i] = d(rng), r[i] = d(rng);
    in.begin(64);
    out.begin(64);
    in.write(l, r, 64);
    e.processBlock(64);
    float *ol = nullptr, *orr = nullptr;
    if (!out.bus.stereoReadPointers(&ol, &orr)) continue;
    for (int i = 0; i < 64; ++i) {
      if (!std::isfinite(ol[i]) || !std::isfinite(orr[i])) return -1.0;
      worst = std::max({worst, double(std::fabs(ol[i])), double(std::fabs(orr[i]))});
    }
  }
  return worst;
}

TEST(InsertEffectStress, FullResonanceFastestSweepsAMinuteOfNoise) {
  RigSynth synth;
  std::mt19937 rng(21);
  for (const Stress& s : kStress) {
    for (float rate : kRates) {
      Bus in(64), out(64);
      auto e = s.make();
      fxtest::setUp(*e, &in, &out, rate, &synth);
      e->enable();
      for (auto [i, v] : s.worst) e->setValue(0, i, v);
      const double worst = worstOutput(*e, in, out, rate, 60.0, rng);
      EXPECT_GE(worst, 0.0) << s.name << " at " << rate << " Hz: not finite";
      EXPECT_LT(worst, s.bound) << s.name << " at " << rate << " Hz";
    }
  }
}

// Each parameter asked for far beyond either end (the parameter set holds it there), the others at
// their defaults or at the worst settings: finite output within the same bounds.
TEST(InsertEffectStress, EveryParameterBeyondItsEnds) {
  RigSynth synth;
  std::mt19937 rng(22);
  for (const Stress& s : kStress) {
    for (float rate : {11025.0f, 44100.0f, 192000.0f}) {
      for (bool worstOthers : {false, true}) {
        Bus in(64), out(64);
        auto probe = s.make();
        fxtest::setUp(*probe, &in, &out, rate, &synth);
        const int count = probe->getParaSet()->getCount();
        for (int i = 0; i < count; ++i) {
          const ParaDesc_c* d = probe->getParameter(0, i)->desc;
          for (int32_t v : {d->min, d->max, d->min - 1, d->max + 1, d->min - 100000, d->max + 100000, INT32_MIN,
                            INT32_MAX}) {
            auto e = s.make();
            fxtest::setUp(*e, &in, &out, rate, &synth);
            e->enable();
            if (worstOthers)
              for (auto [k, w] : s.worst) e->setValue(0, k, w);
            e->setValue(0, i, v);
            const double worst = worstOutput(*e, in, out, rate, 0.05, rng);
            ASSERT_GE(worst, 0.0) << s.name << " parameter " << i << " = " << v << " at " << rate;
            ASSERT_LT(worst, s.bound) << s.name << " parameter " << i << " = " << v << " at " << rate;
          }
        }
      }
    }
  }
}

}  // namespace

}  // namespace insert_effect_stress_test
