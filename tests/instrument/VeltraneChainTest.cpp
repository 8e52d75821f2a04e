// The instrument's effect chain on an object made in the test: empty slots pass their signal
// on to the master section, and the chain rests after 3 s of silence.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "voice/SharedBlocks.h"
#include "tests/instrument/OpenedProduct.h"
#include "voice/InBuffer2_c.h"

namespace veltrane_chain_test {

namespace {

constexpr int kBlock = 64;
constexpr float kRate = 44100.0f;

class Chain : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    if (HasFatalFailure()) return;
    synth->setSampleRate(kRate);
    synth->setBlockSize(kBlock);
    outs[0] = left.data();
    outs[1] = right.data();
    synth->bindOutputBuffers(outs);
  }
  // One sub-block of the chain with `input` (per sample) in effect bus `bus`.
  void runSubBlock(int bus, const std::vector<float>& input) {
    for (int k = 0; k < 7; ++k) synth->effectBus(k).beginBlock(kBlock);
    for (int k = 0; k < 7; ++k) synth->downsampleBus(k).beginBlock(2 * kBlock);
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(synth->effectBus(bus).stereoWritePointers(&l, &r));
    for (int i = 0; i < kBlock; ++i) l[i] = r[i] = input[static_cast<size_t>(i)];
    synth->effectBus(bus).commitStereo();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    synth->hostOutputBus().setExternalSamples(kBlock);
    synth->hostOutputBus().beginBlock(kBlock);
    synth->instrument().runEffectChain(kBlock);
  }
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  float* outs[2] = {};
};

}  // namespace

// No slot has an effect yet: every slot's bus reaches the output through the later buses and
// the master section, scaled by the main volume.
TEST_F(Chain, EmptySlotsPassTheirBusOnToTheOutput) {
  const float gain = synth->globals().getGain(0, VeltraneGlo_c::MainVol);
  ASSERT_GT(gain, 0.1f);
  for (int bus = 0; bus < 7; ++bus) {
    std::vector<float> in(kBlock);
    for (int i = 0; i < kBlock; ++i) in[static_cast<size_t>(i)] = 0.4f * std::sin(0.14f * static_cast<float>(i));
    for (int rep = 0; rep < 4; ++rep) runSubBlock(bus, in);
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_NEAR(left[static_cast<size_t>(i)], in[static_cast<size_t>(i)] * gain, 1e-4f) << "bus " << bus << " at " << i;
      ASSERT_NEAR(right[static_cast<size_t>(i)], in[static_cast<size_t>(i)] * gain, 1e-4f);
    }
  }
}

// The limiter's level falls 60 dB in 0.1 s from where it starts; 3 s of silence later the
// chain rests.
TEST_F(Chain, RestsAfterThreeSecondsOfSilence) {
  const std::vector<float> zeros(kBlock, 0.0f);
  int blocks = 0;
  while (synth->instrument().isSounding() && blocks < 10000) {
    runSubBlock(0, zeros);
    ++blocks;
    for (float v : left) ASSERT_EQ(v, 0.0f);
  }
  const double seconds = blocks * kBlock / kRate;
  EXPECT_GE(seconds, 3.0);
  EXPECT_LE(seconds, 3.15);
  EXPECT_FALSE(synth->instrument().effectsRunning());
}

// A slot set to the phaser, effect filter, wah-wah, parametric equaliser, compressor, crusher,
// gator or reverb runs that type's instance of its slot: the output is what the same effect
// alone makes of the signal, through the later (empty) slots and the master gain, and it is
// not the signal itself.
TEST_F(Chain, SlotsOfTheWrittenTypesProcess) {
  struct Type {
    int type;
    int32_t id;
    std::function<std::unique_ptr<VariatorInst_c>()> make;
    // Values beyond the defaults, for a type whose defaults leave a 2 kHz sine as it is.
    std::function<void(VariatorInst_c&)> configure = [](VariatorInst_c&) {};
  };
  const Type types[] = {
      {VeltraneInst_c::kTypeParametricEq, partId("VEQ5"), [] { return std::make_unique<EQ6_c>(); },
       [](VariatorInst_c& fx) {
         fx.setValue(0, EQ6_c::kFreq1, 2000);  // copy 0: instrument slot 0
         fx.setValue(0, EQ6_c::kGain1, 120);   // +12 dB at the sine
       }},
      {VeltraneInst_c::kTypeFilter, partId("VGF5"), [] { return std::make_unique<GloFil6_c>(); }},
      {VeltraneInst_c::kTypePhaser, partId("VPH5"), [] { return std::make_unique<Phaser6_c>(); }},
      {VeltraneInst_c::kTypeWahWah, partId("VWW5"), [] { return std::make_unique<WahWah6_c>(); }},
      {VeltraneInst_c::kTypeCompressor, partId("VCP5"), [] { return std::make_unique<Compressor6_c>(); },
       [](VariatorInst_c& fx) {
         fx.setValue(0, Compressor6_c::kRatio, 400);
         fx.setValue(0, Compressor6_c::kThreshold, -200);
       }},
      {VeltraneInst_c::kTypeCrusher, partId("VCX5"), [] { return std::make_unique<Crush6_c>(); },
       [](VariatorInst_c& fx) { fx.setValue(0, Crush6_c::kResolution, 200); }},  // 2 bits
      {VeltraneInst_c::kTypeGator, partId("VGT5"), [] { return std::make_unique<Gator6_c>(); }},
      {VeltraneInst_c::kTypeReverb, partId("VR05"), [] { return std::make_unique<Reverb6_c>(); }},
  };
  const float gain = synth->globals().getGain(0, VeltraneGlo_c::MainVol);
  // The chain starts running after its first sub-block (no voice has sounded yet).
  runSubBlock(0, std::vector<float>(kBlock, 0.0f));
  for (const Type& t : types) {
    for (int slot : {0, 3, 5}) {
      VariatorInst_c* fx = synth->instrument().effectInstance(t.type, slot);
      ASSERT_EQ(fx->getId(), t.id);
      ASSERT_EQ(synth->getEffectInstance(t.type, slot), fx);
      synth->globals().setValue(0, VeltraneGlo_c::fxOnIndex(slot), 1);
      fx->enable();
      synth->instrument().setCurrentEffect(slot, fx);
      // The same effect alone, on the same signal: a 2 kHz sine.
      InBuffer2_c in, out;
      in.configure("in", kBlock, 2, SharedZeroBlock, false, true);
      out.configure("out", kBlock, 2, SharedZeroBlock, false, true);
      auto alone = t.make();
      ParaSet_c* set = nullptr;
      alone->declareParameters(&set, 1);
      alone->setInputBus(&in);
      alone->setOutputBuses(&out, nullptr);
      alone->setSampleRate(kRate);
      alone->enable();
      t.configure(*fx);
      t.configure(*alone);
      alone->update(UpdateParameterChanged, 0, -1);  // no synth hands it on
      // Both start their smoothing from their parameters.
      fx->resetState();
      alone->resetState();
      double diff = 0.0, change = 0.0;
      for (int b = 0; b < 200; ++b) {
        std::vector<float> x(kBlock);
        for (int i = 0; i < kBlock; ++i) x[size_t(i)] = 0.3f * std::sin(2.0f * 3.14159265f * 2000.0f * float(b * kBlock + i) / kRate);
        runSubBlock(slot, x);
        in.beginBlock(kBlock);
        out.beginBlock(kBlock);
        float *l = nullptr, *r = nullptr;
        ASSERT_TRUE(in.stereoWritePointers(&l, &r));
        for (int i = 0; i < kBlock; ++i) l[i] = r[i] = x[size_t(i)];
        in.commitStereo();
        alone->processBlock(kBlock);
        ASSERT_TRUE(out.stereoReadPointers(&l, &r));
        for (int i = 0; i < kBlock; ++i) {
          diff = std::max(diff, double(std::fabs(left[size_t(i)] - l[i] * gain)));
          if (b >= 100) change = std::max(change, double(std::fabs(left[size_t(i)] - x[size_t(i)] * gain)));
        }
      }
      EXPECT_LT(diff, 1e-4) << t.type << " in slot " << slot;
      EXPECT_GT(change, 0.02) << t.type << " in slot " << slot;
      synth->instrument().setCurrentEffect(slot, nullptr);
      fx->disable();
    }
  }
}

namespace {

struct SlotCase {
  int type;
  std::vector<std::pair<int, int32_t>> settings;  // fully wet, times off the tempo
  int echoFrom, echoTo;                           // where an impulse comes back, samples
};

}  // namespace

// A slot holding a delay, chorus or flanger processes its bus: an impulse comes back at the
// effect's delay (for the choruses somewhere in the swing of their taps) instead of passing
// straight through; with "Fx On" off the slot is an exact bypass again.
TEST_F(Chain, SlotsOfTheDelayEffectsProcess) {
  using G = VeltraneGlo_c;
  const SlotCase cases[] = {
      {G::Chorus1, {{Chorus6_c::kWet, 100}, {Chorus6_c::kTimeSpread, 0}, {Chorus6_c::kTime, 200}}, 37, 155},
      {G::Chorus2, {{Chorus6_c::k2Wet, 100}, {Chorus6_c::k2Time, 200}}, 8, 185},
      {G::DelayMod, {{DelayMd6_c::kWet, 100}, {DelayMd6_c::kDelaySync, 3}, {DelayMd6_c::kTime, 100}}, 441, 441},
      {G::DelayPingPong,
       {{DelayPP6_c::kWet, 100}, {DelayPP6_c::kSyncCenter, 3}, {DelayPP6_c::kTimeCenter, 10}, {DelayPP6_c::kBalance, 0}},
       441, 441},
      {G::DelayStereo,
       {{DelaySt6_c::kWet, 100}, {DelaySt6_c::kSyncL, 3}, {DelaySt6_c::kTimeL, 10}, {DelaySt6_c::kSyncR, 3},
        {DelaySt6_c::kTimeR, 10}},
       441, 441},
      {G::Flanger, {{Flanger6_c::kWet, 100}, {Flanger6_c::kTimeDepth, 0}, {Flanger6_c::kTime, 100}}, 52, 52},
  };
  const int slot = 2;
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.type);
    // A fresh instrument for each type.
    dispatch.reset();
    synth.reset();
    SetUp();
    VariatorInst_c* fx = synth->instrument().effectInstance(c.type, slot);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->getId(), VeltraneInst_c::kEffectIds[c.type]);
    fx->enable();
    for (auto [i, v] : c.settings) fx->setValue(0, i, v);
    synth->instrument().setCurrentEffect(slot, fx);
    synth->globals().setValue(0, G::fxOnIndex(slot), 1);
    const std::vector<float> zeros(kBlock, 0.0f);
    for (int b = 0; b < 600; ++b) runSubBlock(slot, zeros);  // the wet level settles
    std::vector<float> heard;
    std::vector<float> impulse(kBlock, 0.0f);
    impulse[0] = 0.5f;
    for (int b = 0; b < 12; ++b) {
      runSubBlock(slot, b == 0 ? impulse : zeros);
      heard.insert(heard.end(), left.begin(), left.end());
    }
    size_t peak = 0;
    for (size_t i = 0; i < heard.size(); ++i)
      if (std::fabs(heard[i]) > std::fabs(heard[peak])) peak = i;
    EXPECT_GE(int(peak), c.echoFrom);
    EXPECT_LE(int(peak), c.echoTo);
    EXPECT_LT(std::fabs(heard[0]), 0.01f);  // nothing of the impulse passes dry
    EXPECT_GT(std::fabs(heard[peak]), 0.05f);
    // Switched off: the slot's bus passes through unchanged.
    synth->globals().setValue(0, G::fxOnIndex(slot), 0);
    runSubBlock(slot, impulse);
    const float gain = synth->globals().getGain(0, G::MainVol);
    EXPECT_NEAR(left[0], 0.5f * gain, 1e-4f);
    synth->instrument().setCurrentEffect(slot, nullptr);
  }
}

// A song-position lock of the instrument asks every slot's gator to lock its pattern at its
// next block.
TEST_F(Chain, SongPositionLockReachesEveryGator) {
  for (int slot = 0; slot < VeltraneInst_c::kFxSlots; ++slot)
    ASSERT_FALSE(static_cast<Gator6_c*>(synth->instrument().effectInstance(VeltraneInst_c::kTypeGator, slot))->resyncPending());
  synth->instrument().syncToSongPosition();
  for (int slot = 0; slot < VeltraneInst_c::kFxSlots; ++slot)
    EXPECT_TRUE(static_cast<Gator6_c*>(synth->instrument().effectInstance(VeltraneInst_c::kTypeGator, slot))->resyncPending())
        << slot;
}

}  // namespace veltrane_chain_test
