#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "GenVeltraneRig.h"

namespace gen_veltrane_sweep_test {

using bankrig::Rig;
using G = GenVeltrane_c;

namespace {

bool allFinite(const Rig& r) {
  for (const auto& bus : r.out)
    for (const auto& ch : bus)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
  return true;
}

// Parameter values in and far out of their ranges (written unchecked, as a corrupt
// program could leave them), streams with extreme and non-finite values, notes at both
// ends of the keyboard, pitch far beyond the tables and every common sample rate: nothing
// that leaves the bank may be NaN or infinite.
TEST(GenVeltraneSweep, NothingNonFiniteLeavesTheBank) {
  std::mt19937 rng(1234);
  const float rates[] = {11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
  const float wild[] = {0.0f, 1.0f, -1.0f, 1e6f, -1e6f, 1e30f, -1e30f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), 0.5f, 2.0f, -40.0f, 40.0f};
  int rounds = 0;
  for (float rate : rates) {
    for (int round = 0; round < 6; ++round, ++rounds) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, round " << round);
      Rig r(rate);
      r.bank.setFmHighPassMode(round % 3);
      std::uniform_int_distribution<int> pick(0, 3);
      for (int i = 5; i < G::kParamCount; ++i) {
        Parameter_c* p = r.set->getParameter(0, i);
        const ParaDesc_c& d = *p->desc;
        switch (pick(rng)) {
          case 0: p->setValue(d.min); break;
          case 1: p->setValue(d.max); break;
          case 2: p->setValue(std::uniform_int_distribution<int>(d.min, d.max)(rng)); break;
          default: p->setValue(std::uniform_int_distribution<int>(-100000, 100000)(rng)); break;  // out of range
        }
      }
      for (int i = 0; i < 4; ++i) r.set->getParameter(0, G::POn + i)->setValue(1);
      r.bank.update(UpdateCopyReplaced, 0, -1);
      // Streams: half the rounds wild values on random streams, the others plausible ones.
      std::uniform_int_distribution<int> stream(0, G::kStreams - 1);
      std::uniform_int_distribution<int> value(0, sizeof(wild) / sizeof(wild[0]) - 1);
      const int wildCount = round % 2 == 0 ? 30 : 0;
      for (int j = 0; j < wildCount; ++j) r.overrideStream(stream(rng), wild[value(rng)]);
      const int notes[] = {0, 127, 60};
      r.noteOn(notes[round % 3], round % 3 == 2 ? 1 : 127);
      r.render(1500, 37);
      r.noteOn(notes[(round + 1) % 3], 64, true);
      r.render(700, 64);
      EXPECT_TRUE(allFinite(r));
      for (int s = 0; s < 8; ++s) EXPECT_TRUE(std::isfinite(r.bank.crossModOutput(s))) << s;
    }
  }
  EXPECT_EQ(rounds, 54);
}

// Cross-modulation feedback at full amounts through every source and target, with a
// resonance at its top and the damping driven negative: loud, but finite.
TEST(GenVeltraneSweep, FeedbackAtFullAmountsStaysFinite) {
  Rig r;
  for (int i = 0; i < 4; ++i) {
    r.setParam(G::POn + i, 1);
    r.setParam(G::PXMod1Type + i, i % 3);
    r.setParam(G::PXMod1Src + i, (i + 1) % 8);
    r.setParam(G::PXMod1Amt + i, 1000);
    r.setParam(G::PXMod2Type + i, 2 - i % 3);
    r.setParam(G::PXMod2Src + i, 4 + i);
    r.setParam(G::PXMod2Amt + i, 1000);
    r.setParam(G::PFilXMod1Src + i, 4 + (i + 1) % 4);
    r.setParam(G::PFilXMod1Amt + i, 1000);
    r.setParam(G::PFilXMod2Src + i, (i + 2) % 4);
    r.setParam(G::PFilXMod2Amt + i, 1000);
    r.setParam(G::PFilResonance + i, 100);
    r.setParam(G::PLpOffset + i, 0);
    r.setParam(G::PSpread + i, 5000);
    r.setParam(G::PVoices + i, 7);
    r.overrideStream(19 * i + G::RowFilXMod2, 1e4f);
    r.overrideStream(19 * i + G::RowXMod1, 1e4f);
  }
  r.noteOn(100);
  r.render(44100);
  EXPECT_TRUE(allFinite(r));
}

}  // namespace

}  // namespace gen_veltrane_sweep_test
