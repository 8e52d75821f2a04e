// What the phaser, effect filter, wah-wah and parametric equaliser share: modulation inputs,
// bypass, a reset on a rate change, activity by rate, silence in and out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "EffectProbe.h"
#include "effects/EQ6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Phaser6_c.h"
#include "effects/WahWah6_c.h"

namespace insert_effects_test {

namespace {

using fxtest::Bus;
using fxtest::RigSynth;

struct Kind {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  int inputs;
  int multiplicative;  // the index of the multiplicative input, -1 for none
  float lowestRate;    // the effect runs above this rate
};

const Kind kKinds[] = {
    {"phaser", [] { return std::make_unique<Phaser6_c>(); }, 6, -1, 0.0f},
    {"filter", [] { return std::make_unique<GloFil6_c>(); }, 7, GloFil6_c::kInVolume, 11000.0f},
    {"wah-wah", [] { return std::make_unique<WahWah6_c>(); }, 6, WahWah6_c::kInVolume, 11000.0f},
    {"parametric equaliser", [] { return std::make_unique<EQ6_c>(); }, 7, -1, 22000.0f},
};

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> x(n);
  for (float& v : x) v = d(rng);
  return x;
}

// Runs `x` through a stage (blocks of 64) and returns both output channels.
std::pair<std::vector<float>, std::vector<float>> runThrough(VariatorInst_c& e, Bus& in, Bus& out,
                                                             const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<float> yl, yr;
  for (size_t done = 0; done < l.size(); done += 64) {
    in.begin(64);
    out.begin(64);
    in.write(l.data() + done, r.data() + done, 64);
    e.processBlock(64);
    auto a = out.read(0, 64), b = out.read(1, 64);
    if (a.empty()) a.assign(64, 0.0f), b.assign(64, 0.0f);
    yl.insert(yl.end(), a.begin(), a.end());
    yr.insert(yr.end(), b.begin(), b.end());
  }
  return {yl, yr};
}

TEST(InsertEffects, ModulationInputsAndTheirDefaults) {
  RigSynth synth;
  for (const Kind& k : kKinds) {
    Bus in, out;
    auto e = k.make();
    fxtest::setUp(*e, &in, &out, 44100.0f, &synth);
    EXPECT_EQ(e->modInputCount(), k.inputs) << k.name;
    for (int i = 0; i < VariatorInst_c::kMaxModInputs; ++i) {
      EXPECT_EQ(e->isModInputAdditive(i), i != k.multiplicative) << k.name << " " << i;
      EXPECT_EQ(e->modInputStart(i), i == k.multiplicative ? SharedOneBlock : SharedZeroBlock) << k.name << " " << i;
    }
    // An input beyond the count is not connected.
    static const float block[64] = {};
    e->connectModInput(k.inputs, block);
    EXPECT_NE(e->modInputStart(k.inputs), block) << k.name;
  }
}

// Switched off, a slot hands its input on sample for sample, and the effect's state waits:
// switching on again continues from it.
TEST(InsertEffects, BypassIsAnExactCopyAndKeepsTheState) {
  RigSynth synth;
  for (const Kind& k : kKinds) {
    Bus in, out, in2, out2;
    auto e = k.make(), twin = k.make();
    fxtest::setUp(*e, &in, &out, 44100.0f, &synth);
    fxtest::setUp(*twin, &in2, &out2, 44100.0f, &synth);
    const auto x = noise(1024, 3, 0.5f);
    runThrough(*e, in, out, x, x);
    runThrough(*twin, in2, out2, x, x);
    const auto y = noise(64, 4, 0.7f);
    in.begin(64);
    out.begin(64);
    in.write(y, noise(64, 5, 0.7f));
    e->bypass(64);
    EXPECT_EQ(out.read(0, 64), y) << k.name;
    EXPECT_EQ(out.read(1, 64), noise(64, 5, 0.7f)) << k.name;
    const auto more = noise(640, 6, 0.5f);
    EXPECT_EQ(runThrough(*e, in, out, more, more), runThrough(*twin, in2, out2, more, more)) << k.name;
  }
}

// A new rate clears what the old one left: the same signal afterwards gives what an effect
// that never ran gives at that rate. (The filter's LFO keeps its phase, so it stands still.)
TEST(InsertEffects, RateChangeResets) {
  RigSynth synth;
  for (const Kind& k : kKinds) {
    Bus in, out, in2, out2;
    auto used = k.make(), fresh = k.make();
    fxtest::setUp(*used, &in, &out, 44100.0f, &synth);
    fxtest::setUp(*fresh, &in2, &out2, 44100.0f, &synth);
    for (auto* e : {used.get(), fresh.get()}) {
      e->setValue(0, e->getParaSet()->getCount() - 1, 50);  // the last row of each is its wet
      if (dynamic_cast<GloFil6_c*>(e) != nullptr) e->setValue(0, GloFil6_c::kModDepth, 0);
      e->enable();
    }
    const auto x = noise(4096, 8, 0.9f);
    runThrough(*used, in, out, x, x);
    used->setSampleRate(96000.0f);
    fresh->setSampleRate(96000.0f);
    const auto y = noise(2048, 9, 0.9f);
    const auto a = runThrough(*used, in, out, y, y), b = runThrough(*fresh, in2, out2, y, y);
    for (size_t i = 0; i < y.size(); ++i) {
      ASSERT_NEAR(a.first[i], b.first[i], 1e-6f) << k.name << " " << i;
      ASSERT_NEAR(a.second[i], b.second[i], 1e-6f) << k.name << " " << i;
    }
  }
}

TEST(InsertEffects, InactiveAtLowRates) {
  RigSynth synth;
  for (const Kind& k : kKinds) {
    for (float rate : {11000.0f, 22000.0f, 22050.0f}) {
      Bus in, out;
      auto e = k.make();
      fxtest::setUp(*e, &in, &out, rate, &synth);
      EXPECT_EQ(e->isActive(), rate > k.lowestRate) << k.name << " " << rate;
      if (e->isActive()) continue;
      in.begin(64);
      out.begin(64);
      in.write(std::vector<float>(64, 1.0f), std::vector<float>(64, 1.0f));
      e->processBlock(64);
      EXPECT_EQ(out.bus.content(), InBuffer2_c::Content::Empty) << k.name << " " << rate;
    }
  }
}

}  // namespace

}  // namespace insert_effects_test
