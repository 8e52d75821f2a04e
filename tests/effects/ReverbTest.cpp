/*
 * Checks a reverb built from a predelay ring, allpasses and modulated combs. A Driver feeds it
 * generated samples and collects the output, while the tests read back lengths, positions and
 * gains and compare them with hand-worked values. Memory exists only between enable and disable,
 * so a Driver made with false leaves the effect without rings until the test enables it. Some
 * derived values change as soon as a parameter is set, others only when the next samples run,
 * which is why several checks follow a short run. The last test switches the effect from a second
 * thread while blocks are running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "EffectDriver.h"
#include "EffectProbe.h"
#include "effects/Reverb6_c.h"

namespace reverb_test {

namespace {

using fxtest::Driver;

TEST(Reverb, ParameterTable) {
  Reverb6_c fx;
  // True even though Frequency still stands at Off.
  EXPECT_TRUE(fx.isTempoSynced());
  const fxtest::TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"OffOn", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Unused", "%", ParamType::Integer, -1, 100, -1, 2, 0.0f, nullptr, "-1"},
      {"RevTime", "s", ParamType::Integer, 1, 500, 25, 1, 2.0f, nullptr, "2.5"},
      {"Damping ", "%", ParamType::Integer, 0, 95, 15, 2, 0.0f, nullptr, "15"},
      {"Predelay", "s", ParamType::Integer, 0, 300, 25, 0, 0.0f, nullptr, "25"},
      {"Unused Wet", "%", ParamType::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
      {"Frequency", "Notes", ParamType::Enumeration, 9, 18, 9, 5, 0.0f, " Off  1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64", " Off "},
      {"Modulation On/Off", "", ParamType::OnOff, 0, 1, 0, 3, 0.0f, "OffOn ", "Off"},
      {"Diffusors", "", ParamType::Integer, 2, 6, 4, 0, 0.0f, nullptr, "4"},
      {"Mod Depth", "", ParamType::Integer, 3, 20, 10, 0, 0.0f, nullptr, "10"},
      {"Wet", "%", ParamType::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"},
  };
  fxtest::expectTable(fx, 0x56523035, rows, int(std::size(rows)));  // 'VR05'
  const ParameterLink& link = fx.getLink(0);
  EXPECT_EQ(link.a, Reverb6_c::kPredelay);
  EXPECT_EQ(link.b, Reverb6_c::kFrequency);
  EXPECT_TRUE(link.inverted);
  EXPECT_EQ(fx.modInputCount(), 4);
}

TEST(Reverb, HoldsMemoryOnlyWhileSelected) {
  Reverb6_c fx;
  Driver d(fx, 44100.0f, false);
  EXPECT_FALSE(fx.hasMemory());
  EXPECT_FALSE(fx.isActive());
  fx.enable();
  EXPECT_TRUE(fx.hasMemory());
  EXPECT_TRUE(fx.isActive());
  EXPECT_EQ(fx.predelaySize(), 16384);
  // Half the ring less 16: 16384 / 2 - 16 = 8176.
  EXPECT_EQ(fx.maxPredelay(), 8176.0f);
  EXPECT_EQ(fx.comb(0).length, 1116);
  EXPECT_EQ(fx.comb(7).length, 1641);
  fx.disable();
  EXPECT_FALSE(fx.hasMemory());
  EXPECT_FALSE(fx.isActive());
}

TEST(Reverb, RateChangeReallocatesForTheNewRate) {
  const struct {
    float rate;
    int32_t size, comb0, allpass0;
  } cases[] = {{11025.0f, 4096, 279, 139}, {48000.0f, 16384, 1215, 605}, {96000.0f, 32768, 2429, 1210},
               {192000.0f, 65536, 4859, 2421}};
  // Line lengths scale with the rate and round to the nearest sample: 1116 at 44100 Hz becomes
  // 1214.7, so 1215, at 48000 Hz. The write index starts one whole ring in, so write minus delay
  // cannot fall below 0 at the start.
  for (const auto& c : cases) {
    Reverb6_c fx;
    Driver d(fx);
    fx.setSampleRate(c.rate);
    EXPECT_EQ(fx.predelaySize(), c.size) << c.rate;
    EXPECT_EQ(fx.comb(0).length, c.comb0) << c.rate;
    EXPECT_EQ(fx.allpass(0).length, c.allpass0) << c.rate;
    EXPECT_EQ(fx.writeIndex(), c.size) << c.rate;
  }
}

TEST(Reverb, ValuesFromTheParameters) {
  Reverb6_c fx;
  Driver d(fx);
  fx.reset();
  d.run(64, [](int64_t, int) { return 0.0f; });
  // The exponent is 0.029 / seconds, here 0.029 / 2.5, and a comb's feedback is 0.001 raised to
  // it. A longer time gives a smaller exponent and a feedback closer to 1.
  EXPECT_NEAR(fx.feedbackExponent(), 0.0116f, 1e-6f);
  EXPECT_NEAR(fx.comb(3).feedback, std::pow(0.001f, 0.0116f), 1e-6f);  // about 0.923
  EXPECT_FLOAT_EQ(fx.inputGain(), 0.015f);
  EXPECT_EQ(fx.predelaySamples(), 1102);
  // 1 means 0.1 s: the exponent is 0.29 and 0.001^0.29 is about 0.135.
  d.set(Reverb6_c::kRevTime, 1);
  d.run(64, [](int64_t, int) { return 0.0f; });
  EXPECT_NEAR(fx.comb(3).feedback, 0.135f, 1e-3f);
  d.set(Reverb6_c::kPredelay, 300);
  d.run(64, [](int64_t, int) { return 0.0f; });
  // The request, 0.3 s x 44100, is kept as it is; only the glide target is limited to the maximum
  // of 8176.
  EXPECT_EQ(fx.predelaySamples(), 13230);
  EXPECT_EQ(fx.predelayTarget(), 8176.0f);
  d.set(Reverb6_c::kPredelay, 0);
  // The lower limit is 8 samples, and it shows at once, without a run.
  EXPECT_EQ(fx.predelaySamples(), 8);
  // " 1/8 " with the rig's note length of 0.5 s: 22050 samples, halved to 11025.
  d.set(Reverb6_c::kFrequency, 10);
  EXPECT_EQ(fx.predelaySamples(), 11025);
  // Each comb's depth is the parameter plus 7 - k, so neighbouring combs differ by one sample: 17
  // down to 10 here, 27 down to 20 with the parameter at 20.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(fx.comb(k).modDepth, 17 - k);  // the default 10
  d.set(Reverb6_c::kModDepth, 20);
  d.run(8, [](int64_t, int) { return 0.0f; });  // the combs take it at the next tick
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(fx.comb(k).modDepth, 27 - k);
    EXPECT_EQ(fx.comb(k + 8).modDepth, 27 - k);
    // One cycle goes up and down the depth, 2 x depth samples of travel, spread over rate /
    // frequency samples. The increment changes sign at each turn, so only its size is compared.
    EXPECT_FLOAT_EQ(std::fabs(fx.comb(k).modIncrement), float(27 - k) * fx.comb(k).modFrequency * 2.0f / 44100.0f);
  }
  d.set(Reverb6_c::kDiffusors, 6);
  EXPECT_FLOAT_EQ(fx.inputGain(), 0.005f);
}

TEST(Reverb, RoomSizeInputScalesTheDecayAndHasAFloor) {
  Reverb6_c fx;
  Driver d(fx);
  float room[64];
  const float coefficient = 0.029f / 2.5f;
  for (float value : {0.0f, 1.0f, -1.0f, 2.0f, -3.0f}) {
    std::fill(room, room + 64, value);
    fx.connectModInput(Reverb6_c::kInRoomSize, room);
    d.run(64, [](int64_t, int) { return 0.0f; });
    // The input is scaled, then limited to -1 to 1 as a power of 16: an input of 2 gives x = -1
    // and a sixteenth of the exponent, 0.000725. That is still above the floor of 0.0005, so this
    // loop does not reach it.
    const double x = std::clamp(double(value) * -0.833333, -1.0, 1.0);
    EXPECT_FLOAT_EQ(fx.feedbackExponent(), std::max(float(pow16Approx(x)) * coefficient, 0.0005f)) << value;
  }
  std::fill(room, room + 64, 2.0f);
  // At 50 s the exponent is 0.00058, and a sixteenth of it falls below the floor. The feedback
  // then stops at 0.001^0.0005, about 0.99655, and stays under 1.
  d.set(Reverb6_c::kRevTime, 500);
  d.run(64, [](int64_t, int) { return 0.0f; });
  EXPECT_EQ(fx.feedbackExponent(), Reverb6_c::kMinFeedbackExponent);
  EXPECT_NEAR(fx.comb(0).feedback, 0.99655f, 1e-5f);
}

// A comb read with the modulation offset one below 0 at position 0 took ring[-1].
TEST(Reverb, ModulatedCombReadWrapsANegativeIndex) {
  std::vector<float> memory(1 + 8 + 17, 0.0f);
  memory[0] = NAN;  // what lies before the ring
  Reverb6_c::Comb c;
  c.ring = memory.data() + 1;
  c.length = 8;
  for (int i = 0; i < 8; ++i) c.ring[i] = float(i + 1);
  c.position = 0;
  c.modOffset = -1;
  c.modFraction = 0.0f;
  c.modIncrement = 0.0f;
  // Each slot holds its index plus one, so 8 proves that the read came from index 7; a read in
  // front of the ring would give NaN.
  EXPECT_EQ(c.process(0.0f, true), 8.0f);  // the last sample of the ring
  c.position = 7;
  c.modOffset = c.modDepth + 1;
  c.ring[(7 + c.modDepth + 1) % 8] = 42.0f;
  EXPECT_EQ(c.process(0.0f, true), 42.0f);
}

TEST(Reverb, ModulationOffsetRunsAsATriangleWithinItsDepth) {
  Reverb6_c::Comb c;
  std::vector<float> memory(2000 + 17, 0.0f);
  c.ring = memory.data();
  c.length = 2000;
  c.modDepth = 10;
  c.modIncrement = 0.01f;
  int lowest = 0, highest = 0, turns = 0;
  float last = c.modIncrement;
  for (int i = 0; i < 100000; ++i) {
    c.process(0.1f, true);
    lowest = std::min(lowest, c.modOffset);
    highest = std::max(highest, c.modOffset);
    if ((c.modIncrement > 0.0f) != (last > 0.0f)) ++turns;
    last = c.modIncrement;
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 10);
  // A turn once the offset passes the depth: depth + 1 samples of travel per turn.
  EXPECT_NEAR(turns, 100000 * 0.01 / 11.0, 2.0);
}

// Switching on read the predelay from index 0 and glided to its target over thousands of
// samples: the first reflections came late and smeared.
TEST(Reverb, SwitchingOnStartsThePredelayAtItsTarget) {
  Reverb6_c fx;
  Driver d(fx, 44100.0f, false);
  d.set(Reverb6_c::kWet, 100);
  fx.enable();
  d.run(4000, [](int64_t i, int c) { return i == 0 && c == 0 ? 1.0f : 0.0f; });
  size_t first = 0;
  // Starts at 1 to pass over the impulse itself, and because 0 stands for nothing found yet.
  for (size_t i = 1; i < d.left.size() && first == 0; ++i)
    if (d.left[i] != 0.0f) first = i;
  // Predelay plus the shortest path through a comb: 1102 + 1116 = 2218.
  EXPECT_EQ(first, 2218u);
  EXPECT_EQ(fx.readSpeed(), 1.0);
}

TEST(Reverb, DiffusorCountChoosesTheAllpasses) {
  for (int32_t count : {2, 6}) {
    Reverb6_c fx;
    Driver d(fx);
    d.set(Reverb6_c::kDiffusors, count);
    d.run(4096, [](int64_t i, int) { return i < 64 ? 1.0f : 0.0f; });
    for (int j = 0; j < 6; ++j) {
      // An allpass that never ran still has its position at 0, which shows which ones the signal
      // went through in both sets of six.
      EXPECT_EQ(fx.allpass(j).position != 0, j < count) << count << " " << j;
      EXPECT_EQ(fx.allpass(j + 6).position != 0, j < count) << count << " " << j;
    }
  }
}

TEST(Reverb, AdvanceSilentMovesThePredelayOnly) {
  Reverb6_c fx;
  Driver d(fx);
  fx.reset();
  d.run(64, [](int64_t, int) { return 0.5f; });
  const int64_t write = fx.writeIndex();
  const int32_t comb = fx.comb(0).position;
  fx.advanceSilent(64);
  EXPECT_EQ(fx.writeIndex(), write + 64);
  EXPECT_EQ(fx.comb(0).position, comb);
  EXPECT_DOUBLE_EQ(double(fx.writeIndex()) - fx.readPosition(), 1102.0);
}

TEST(Reverb, DelayPositionsRebaseAfter128Rings) {
  Reverb6_c fx;
  Driver d(fx, 11025.0f);  // ring of 4096: a rebase every 126 x 4096 samples
  fx.reset();
  // 140 rings of travel exceed the limit of 128, so at least one rebase must happen. Read and
  // write have to move back by the same amount, or the predelay would jump.
  for (int b = 0; b < 140 * 4096 / 64; ++b) fx.advanceSilent(64);
  EXPECT_LE(fx.writeIndex(), 128 * 4096 + 64);
  EXPECT_DOUBLE_EQ(double(fx.writeIndex()) - fx.readPosition(), double(fx.predelaySamples()));
}

// Sixty seconds of full-scale noise at the longest decay (room size pushed to the feedback
// ceiling, no damping, the largest input gain) stay bounded: the tail does not grow.
TEST(Reverb, SixtySecondsOfFullScaleNoiseAtMaximumDecayStayBounded) {
  Reverb6_c fx;
  Driver d(fx);
  d.set(Reverb6_c::kRevTime, 500);
  d.set(Reverb6_c::kDamping, 0);
  d.set(Reverb6_c::kDiffusors, 2);
  d.set(Reverb6_c::kWet, 100);
  d.set(Reverb6_c::kModulation, 1);
  float room[64];
  std::fill(room, room + 64, 2.0f);
  fx.connectModInput(Reverb6_c::kInRoomSize, room);
  fx.reset();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  double peak = 0.0, early = 0.0, late = 0.0;
  const int second = 44100;
  for (int s = 0; s < 60; ++s) {
    d.clearOutput();
    d.run(second, [&](int64_t, int) { return u(rng); });
    double energy = 0.0;
    for (size_t i = 0; i < d.left.size(); ++i) {
      ASSERT_TRUE(std::isfinite(d.left[i]) && std::isfinite(d.right[i])) << s;
      peak = std::max({peak, double(std::fabs(d.left[i])), double(std::fabs(d.right[i]))});
      energy += double(d.left[i]) * d.left[i];
    }
    // Both windows last ten seconds, so their energies compare directly; the factor 1.5 leaves
    // room for the randomness of the noise.
    if (s >= 10 && s < 20) early += energy;
    if (s >= 50) late += energy;
  }
  EXPECT_EQ(fx.feedbackExponent(), Reverb6_c::kMinFeedbackExponent);
  EXPECT_LT(peak, 20.0);
  EXPECT_LT(late, early * 1.5);
}

}  // namespace

namespace {

// The slot switches the reverb off and on from another thread while the audio thread runs
// it: no block reads rings that are being freed or replaced.
TEST(ReverbRace, SwitchingWhileProcessing) {
  Reverb6_c fx;
  fxtest::Driver d(fx);
  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int k = 0; k < 20; ++k) {
      fx.disable();
      fx.enable();
    }
    done = true;
  });
  int blocks = 0;
  // Runs at least 50 blocks even if the other thread finishes first.
  while (!done.load() || blocks < 50) {
    d.clearOutput();
    d.run(64, [](int64_t i, int) { return (i % 100) == 0 ? 1.0f : 0.0f; });
    for (float y : d.left) ASSERT_TRUE(std::isfinite(y));
    ++blocks;
  }
  // Joined before the check, so that the last enable has finished when the memory is looked at.
  gui.join();
  EXPECT_TRUE(fx.hasMemory());
}

}  // namespace

}  // namespace reverb_test
