// Plug-in instances of one process share the frames of equal curves: opened side by side they
// read one block per wave, a program load changes only its own instance's frames, loading the
// same program again builds nothing, and every instance sounds exactly as if alone. An
// oscillator switched off holds no frames; switched on, it sounds as if it had been on all along.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "oscillator/WaveFrameCache.h"
#include "shell/CmdBuffer_c.h"
#include "tests/shell/QuietHost.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_wave_sharing_test {

namespace {

using Bytes = std::vector<uint8_t>;

struct Product {
  Product() : synth(std::make_unique<Veltrane_c>(&quietHost)) { synth->open(); }
  Bytes chunk() {
    Synth::DispatchScope scope(*synth);
    void* data = nullptr;
    const VstInt32 n = synth->getChunk(&data, true);
    return n > 0 && data != nullptr ? Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n) : Bytes{};
  }
  VstInt32 load(Bytes program) {
    Synth::DispatchScope scope(*synth);
    return synth->setChunk(program.data(), static_cast<VstInt32>(program.size()), true);
  }
  const SharedFrames* frames(int oscillator, int wave) {
    const WaveROMVeltrane_c* store = synth->waveStore(oscillator);
    return store != nullptr ? store->sharedFrames(wave) : nullptr;
  }
  long summed() {
    long n = 0;
    for (int k = 0; k < 4; ++k) n += synth->waveStore(k)->framesSummed();
    return n;
  }
  std::unique_ptr<Veltrane_c> synth;
};

// The default program with oscillator 1's Wave A a saw (the stock wave loaded as the preset
// import loads it) and its Filter a low-pass shape, so that its frames differ.
Bytes changedProgram() {
  Product p;
  p.synth->waveStore(0)->loadStockWave(0, 2);
  p.synth->waveStore(0)->setFilterPreset(2);
  p.synth->waveStore(0)->rebuildAll();
  return p.chunk();
}

TEST(WaveSharingProduct, InstancesShareEqualCurvesAndAProgramLoadChangesOnlyItsOwn) {
  Product one, two;
  ASSERT_TRUE(one.synth->isOpened());
  ASSERT_TRUE(two.synth->isOpened());
  // The default program: oscillator 1's waves of both instances read one block; the
  // oscillators switched off hold none.
  EXPECT_EQ(two.summed(), 0);
  for (int w = 0; w < 2; ++w) EXPECT_EQ(two.frames(0, w), one.frames(0, 0)) << w;
  for (int k = 1; k < 4; ++k)
    for (int w = 0; w < 2; ++w) {
      EXPECT_TRUE(two.frames(k, w)->isSilence()) << k << w;
      EXPECT_TRUE(two.synth->waveStore(k)->resting(w)) << k << w;
    }

  const Bytes original = one.chunk();
  const Bytes changed = changedProgram();
  ASSERT_FALSE(changed.empty());
  ASSERT_GT(two.load(changed), 0);
  EXPECT_GT(two.summed(), 0);  // oscillator 1's new curves
  for (int w = 0; w < 2; ++w) EXPECT_NE(two.frames(0, w), one.frames(0, w));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(two.frames(k, 0), one.frames(k, 0));
  EXPECT_EQ(one.frames(0, 1), one.frames(0, 0));  // one kept its own

  // The same program again, or a program whose curves another instance sounds: nothing built.
  Product three;  // sounds the default program's curves
  const long built = two.summed() + one.summed() + three.summed();
  ASSERT_GT(two.load(changed), 0);
  ASSERT_GT(one.load(changed), 0);
  EXPECT_EQ(two.summed() + one.summed() + three.summed(), built);
  EXPECT_EQ(one.frames(0, 0), two.frames(0, 0));
  ASSERT_GT(two.load(original), 0);
  EXPECT_EQ(two.summed() + one.summed() + three.summed(), built);
  EXPECT_EQ(two.frames(0, 0), three.frames(0, 0));
}

// Oscillator k's On switch as a host sets it.
constexpr int oscOnParameter(int k) { return vprog::oscEntry(k, vprog::OscOn); }

// An oscillator switched off holds no frames, only its waves' frame 0 for the editor; switched
// on from the host's or the editor's thread it builds them there and then, from the audio
// thread at the next idle (the audio thread builds nothing); switched off it lets them go.
TEST(WaveSharingProduct, AnOscillatorSwitchedOffHoldsNoFramesUntilItComesOn) {
  std::string error;
  const Bytes dense = vprog::denseProgram(40, &error);  // oscillator 1 on, as by default
  ASSERT_FALSE(dense.empty()) << error;
  Product p;
  ASSERT_GT(p.load(dense), 0);
  WaveROMVeltrane_c& second = *p.synth->waveStore(1);
  WaveROMVeltrane_c& third = *p.synth->waveStore(2);
  EXPECT_FALSE(p.frames(0, 0)->isSilence());
  for (int k = 1; k < 4; ++k)
    for (int w = 0; w < 2; ++w) EXPECT_TRUE(p.synth->waveStore(k)->resting(w)) << k << w;
  // The editor shows a resting wave's frame 0 as the frames built later hold it.
  second.selectDisplayStore(1);
  const std::vector<float> shown(second.displayStore(), second.displayStore() + frames::kFrameFloats);

  {
    Synth::DispatchScope scope(*p.synth);
    p.synth->setParameter(oscOnParameter(1), 1.0f);
  }
  for (int w = 0; w < 2; ++w) EXPECT_FALSE(second.resting(w)) << w;
  ASSERT_FALSE(p.frames(1, 1)->isSilence());
  const float* built = p.frames(1, 1)->frames().frame(0);
  int unequal = 0;
  for (int i = 0; i < frames::kFrameFloats; ++i) unequal += shown[static_cast<size_t>(i)] != built[i] ? 1 : 0;
  EXPECT_EQ(unequal, 0);
  EXPECT_EQ(second.framesSummed(), 2 * 217);  // every frame of a dense wave differs

  {
    const AudioThreadScope audio;  // host automation while playing
    Synth::DispatchScope scope(*p.synth);
    p.synth->setParameter(oscOnParameter(2), 1.0f);
  }
  EXPECT_TRUE(third.resting(0));
  EXPECT_TRUE(third.hasPendingRebuild());
  p.synth->runIdle();
  EXPECT_FALSE(third.resting(0));
  EXPECT_FALSE(p.frames(2, 0)->isSilence());
  EXPECT_FALSE(p.frames(2, 1)->isSilence());

  {
    Synth::DispatchScope scope(*p.synth);
    p.synth->setParameter(oscOnParameter(1), 0.0f);
  }
  for (int w = 0; w < 2; ++w) EXPECT_TRUE(second.resting(w)) << w;
  EXPECT_EQ(second.framesSummed(), 2 * 217);  // its display kept frame 0: nothing summed
}

// Through the built library, as a host runs two instances: they sound alike to the bit; a
// program load in one leaves what the other plays untouched, even mid-phrase; and the one
// that loaded sounds as a fresh instance of that program does.
TEST(WaveSharingHost, AProgramLoadInOneInstanceLeavesTheOtherUntouched) {
  const Bytes changed = changedProgram();
  ASSERT_FALSE(changed.empty());
  const std::vector<vhost::TimedMidi> events = {vhost::noteOn(0, 57, 100), vhost::noteOn(3000, 64, 90),
                                                vhost::noteOff(15000, 57), vhost::noteOff(20000, 64)};
  constexpr int64_t kHalf = 12032;  // a whole number of 256-sample blocks
  auto player = [](vhost::TestHost& h) {
    EXPECT_TRUE(h.load(VELTRANE_PLUGIN_PATH)) << h.error();
    h.start(44100.0f, 256);
  };
  auto second = [&](const std::vector<vhost::TimedMidi>& all) {
    std::vector<vhost::TimedMidi> rest;
    for (vhost::TimedMidi m : all)
      if (m.frame >= kHalf) {
        m.frame -= kHalf;
        rest.push_back(m);
      }
    return rest;
  };
  auto join = [](vhost::Channels a, const vhost::Channels& b) {
    for (size_t c = 0; c < a.size(); ++c) a[c].insert(a[c].end(), b[c].begin(), b[c].end());
    return a;
  };

  vhost::TestHost alone;  // the reference: a whole phrase with nothing else going on
  player(alone);
  const vhost::Channels reference = alone.render(events, 2 * kHalf);
  ASSERT_EQ(reference.size(), 2u);
  double level = 0.0;
  for (float x : reference[0]) level = std::max(level, static_cast<double>(std::abs(x)));
  ASSERT_GT(level, 0.01);

  vhost::TestHost a, b;
  player(a);
  player(b);
  const vhost::Channels aFirst = a.render(events, kHalf);
  const vhost::Channels bFirst = b.render(events, kHalf);
  EXPECT_EQ(aFirst, bFirst);
  ASSERT_GT(b.setChunk(changed, true), 0);  // between two blocks of a's phrase
  const vhost::Channels aSecond = a.render(second(events), kHalf);
  EXPECT_EQ(join(aFirst, aSecond), reference);

  // b goes on with the new program, as an instance with the same history that shares nothing
  // with it at that moment (a and b have let go of their frames by then) does.
  const vhost::Channels bSecond = b.render(second(events), kHalf);
  EXPECT_NE(bSecond, aSecond);
  a.unload();
  b.unload();
  vhost::TestHost c;
  player(c);
  EXPECT_EQ(c.render(events, kHalf), bFirst);
  ASSERT_GT(c.setChunk(changed, true), 0);
  EXPECT_EQ(c.render(second(events), kHalf), bSecond);
}

// Through the built library: a program with oscillator 2 switched off, then switched on by the
// host, plays as the same program saved with it on does, to the bit; without it, it differs.
TEST(WaveSharingHost, AnOscillatorSwitchedOnSoundsAsIfItHadBeenOnAllAlong) {
  std::string error;
  const Bytes off = vprog::denseProgram(41, &error);
  ASSERT_FALSE(off.empty()) << error;
  Bytes on;
  {
    vprog::ProgramBuilder b;
    ASSERT_TRUE(b.ok());
    vprog::setDenseCurves(b, 41);
    ASSERT_TRUE(b.set(oscOnParameter(1), 1));
    on = b.chunk();
  }
  ASSERT_FALSE(on.empty());
  const std::vector<vhost::TimedMidi> events = {vhost::noteOn(0, 33, 100), vhost::noteOn(2000, 69, 90),
                                                vhost::noteOn(4000, 96, 120), vhost::noteOff(12000, 33),
                                                vhost::noteOff(14000, 69), vhost::noteOff(15000, 96)};
  auto play = [&](const Bytes& program, bool switchOn) {
    vhost::TestHost h;
    EXPECT_TRUE(h.load(VELTRANE_PLUGIN_PATH)) << h.error();
    h.start(48000.0f, 128);
    EXPECT_GT(h.setChunk(program, true), 0);
    if (switchOn) h.setParameter(oscOnParameter(1), 1.0f);
    return h.render(events, 20000);
  };
  const vhost::Channels reference = play(on, false);
  ASSERT_EQ(reference.size(), 2u);
  EXPECT_EQ(play(off, true), reference);
  EXPECT_NE(play(off, false), reference);
}

}  // namespace

}  // namespace veltrane_wave_sharing_test
