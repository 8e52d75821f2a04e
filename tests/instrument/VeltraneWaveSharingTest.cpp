// Plug-in instances of one process share the frames of equal curves: opened side by side they
// read one block per wave, a program load changes only its own instance's frames, loading the
// same program again builds nothing, and every instance sounds exactly as if alone.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "oscillator/WaveFrameCache.h"
#include "tests/shell/QuietHost.h"
#include "tools/testhost/TestHost.h"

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
  // The default program: every wave of both instances reads one block.
  EXPECT_EQ(two.summed(), 0);
  for (int k = 0; k < 4; ++k)
    for (int w = 0; w < 2; ++w) EXPECT_EQ(two.frames(k, w), one.frames(0, 0)) << k << w;

  const Bytes original = one.chunk();
  const Bytes changed = changedProgram();
  ASSERT_FALSE(changed.empty());
  ASSERT_GT(two.load(changed), 0);
  EXPECT_GT(two.summed(), 0);  // oscillator 1's new curves
  for (int w = 0; w < 2; ++w) EXPECT_NE(two.frames(0, w), one.frames(0, w));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(two.frames(k, 0), one.frames(k, 0));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(one.frames(k, 0), one.frames(0, 0));  // one kept its own

  // The same program again, or a program whose curves another instance has: nothing built.
  const long built = two.summed() + one.summed();
  ASSERT_GT(two.load(changed), 0);
  ASSERT_GT(one.load(changed), 0);
  EXPECT_EQ(two.summed() + one.summed(), built);
  EXPECT_EQ(one.frames(0, 0), two.frames(0, 0));
  ASSERT_GT(two.load(original), 0);
  EXPECT_EQ(two.summed() + one.summed(), built);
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

}  // namespace
