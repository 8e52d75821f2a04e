#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include <numbers>
#include <memory>
#include <random>

#include <xmmintrin.h>

#include "oscillator/FrameBuilder.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/LevelArray_c.h"

namespace frame_builder_test {

namespace {

struct BandRow {
  int harmonics, decimation, length, offset;
  double upper;
};
const BandRow kRows[21] = {
    {256, 1, 2048, 0, 1.980198},     {203, 1, 2048, 2048, 2.497196},  {161, 1, 2048, 4096, 3.148638},
    {128, 2, 1024, 6144, 3.960396},  {101, 2, 1024, 7168, 5.019116},  {80, 2, 1024, 8192, 6.336634},
    {64, 4, 512, 9216, 7.920792},    {50, 4, 512, 9728, 10.138614},   {40, 4, 512, 10240, 12.673267},
    {32, 8, 256, 10752, 15.841584},  {25, 8, 256, 11008, 20.277228},  {20, 8, 256, 11264, 25.346535},
    {16, 16, 128, 11520, 31.683168}, {12, 16, 128, 11648, 42.244224}, {10, 16, 128, 11776, 50.693069},
    {8, 32, 64, 11904, 63.366337},   {6, 32, 64, 11968, 84.488449},   {4, 32, 64, 12032, 126.732673},
    {3, 32, 64, 12096, 168.976898},  {2, 32, 64, 12160, 253.465347},  {1, 32, 64, 12224, 506.930693}};

TEST(FrameLayout, BandLevelTable) {
  const BandLevel* b = frames::bandLevels();
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(b[i].harmonics, kRows[i].harmonics) << i;
    EXPECT_EQ(b[i].decimation, kRows[i].decimation) << i;
    EXPECT_EQ(b[i].length, kRows[i].length) << i;
    EXPECT_EQ(b[i].offset, kRows[i].offset) << i;
    EXPECT_NEAR(b[i].upperBound, kRows[i].upper, 1e-6) << i;
    EXPECT_EQ(b[i].stepFactor, 1.0f / kRows[i].decimation);
  }
  EXPECT_EQ(b[20].offset + b[20].length, frames::kFrameFloats);
  EXPECT_EQ(frames::kStoreBytes, 10665988u);
}

TEST(FrameLayout, SemitoneMap) {
  SemitoneMap m;
  m.build();
  EXPECT_EQ(m.bin(1), 0);
  EXPECT_EQ(m.weight(1), 1.0f);
  EXPECT_EQ(m.bin(2), 12);
  EXPECT_NEAR(m.weight(2), 1.0f, 1e-6);
  EXPECT_EQ(m.bin(3), 20);  // 3 lies just above 19 semitones (2.9966)
  EXPECT_NEAR(m.weight(3), 1.0 - (std::pow(2.0, 20 / 12.0) / 3.0 - 1.0) / (std::pow(2.0, 1 / 12.0) - 1.0), 1e-4);
  EXPECT_EQ(m.bin(4), 24);
  EXPECT_EQ(m.bin(256), 96);
  for (int k = 1; k <= 256; ++k) {
    ASSERT_GE(m.weight(k), 0.0f);
    ASSERT_LE(m.weight(k), 1.0f);
    ASSERT_GE(std::pow(2.0, m.bin(k) / 12.0), k * (1 - 1e-9)) << k;
  }
}

class FrameBuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(HarmonicSineBank::acquire());
    map.build();
    for (int i = 0; i < 241; ++i) filter.setLevelDb(i, 0.0f);
    store = std::make_unique<FrameStore>();
    ASSERT_TRUE(store->ok());
  }
  void TearDown() override { HarmonicSineBank::release(); }

  // Straight from the additive definition: one harmonic at a time into a 2048-point sum,
  // top BandLevel first, every smaller level a decimated copy of the running sum.
  void referenceFrame(int frame, std::vector<float>& out) {
    const float* const* sines = HarmonicSineBank::tables();
    const BandLevel* bl = frames::bandLevels();
    out.assign(frames::kFrameFloats, 0.0f);
    for (int b = 20; b >= 0; --b) {
      int lo = b == 20 ? 1 : bl[b + 1].harmonics + 1;
      for (int k = lo; k <= bl[b].harmonics; ++k) {
        float t = wave.levelLinear(k);
        float p = wave.phaseAt(k);
        int u = static_cast<int>(static_cast<double>(static_cast<float>(p * 2048.0f)) / k + 0.25);
        if (frame >= 1) {
          int d = map.bin(k) + frame - 96;
          float g;
          if (d < 0)
            g = filter.levelLinear(60);
          else if (d >= 121)
            g = filter.levelLinear(180);
          else {
            float v = map.weight(k);
            g = v * filter.levelLinear(d + 60) + (1 - v) * filter.levelLinear(d == 0 ? 60 : d + 59);
          }
          t *= g;
        }
        t *= 0.01f;
        if (!(t > 1e-7f || t < -1e-7f)) continue;
        for (int n = 0; n < 2048; ++n) out[n] = out[n] + t * sines[k - 1][(n + u) % 2048];
      }
      if (b >= 1)
        for (int j = 0; j < bl[b].length; ++j) out[bl[b].offset + j] = out[j * bl[b].decimation];
    }
  }

  void build(int first = 0, int last = 216) {
    FrameBuilder(wave, filter, map).build(*store, HarmonicSineBank::tables(), first, last);
  }
  float peakOf(int frame, int level) {
    const BandLevel& b = frames::bandLevels()[level];
    float p = 0;
    for (int j = 0; j < b.length; ++j) p = std::max(p, std::fabs(store->frame(frame)[b.offset + j]));
    return p;
  }

  SemitoneMap map;
  LevelArray_c wave{257, true};
  LevelArray_c filter{241, false};
  std::unique_ptr<FrameStore> store;
};

// Frames are summed several at a time, in four, eight or sixteen lanes: every sample must still be
// exactly the one-harmonic-at-a-time sum, whichever lanes, group sizes and frame ranges (a
// group mixes frames where a harmonic sounds with frames where the Filter silenced it).
TEST_F(FrameBuilderTest, MatchesTheAdditiveDefinitionExactly) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> level(-60.0f, 0.0f), ph(0.0f, 1.0f);
  for (int k = 1; k <= 256; ++k) {
    wave.setLevelDb(k, k % 7 == 0 ? -97.0f : level(rng));
    wave.setPhase(k, ph(rng));
  }
  for (int i = 0; i < 241; ++i) filter.setLevelDb(i, -0.4f * std::abs(i - 130) + (i % 5 == 0 ? -97.0f : 0.0f));
  std::vector<int> lanes = {4};
  for (int wider : {8, 16})
    if (FrameBuilder::widestLanes() >= wider) lanes.push_back(wider);
  const int checked[] = {0, 1, 40, 95, 96, 130, 156, 200, 216};
  std::vector<std::vector<float>> ref(std::size(checked));
  for (size_t c = 0; c < std::size(checked); ++c) referenceFrame(checked[c], ref[c]);
  struct Range {
    int first, last;
  };
  for (int width : lanes)
    for (Range r : {Range{0, 216}, Range{40, 40}, Range{95, 97}, Range{128, 216}}) {
      SCOPED_TRACE(std::to_string(width) + " lanes, frames " + std::to_string(r.first) + ".." +
                   std::to_string(r.last));
      FrameBuilder::useLanes(width);
      store->clear();
      build(r.first, r.last);
      for (size_t c = 0; c < std::size(checked); ++c) {
        const int f = checked[c];
        if (f < r.first || f > r.last) continue;
        const float* got = store->frame(f);
        for (int n = 0; n < frames::kFrameFloats; ++n) ASSERT_EQ(got[n], ref[c][n]) << "frame " << f << " n " << n;
      }
    }
  FrameBuilder::useLanes(16);
}

// A sum of many frames is shared among threads: each frame must come out as one thread sums
// it, bit for bit, whichever lanes, thread count and range (shares end at group boundaries),
// also for a caller whose rounding mode is not the default (a new thread starts with the
// system's).
TEST_F(FrameBuilderTest, FramesSharedAmongThreadsAreTheOneThreadSumsAndRaceNothing) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> level(-60.0f, 0.0f), ph(0.0f, 1.0f);
  for (int k = 1; k <= 256; ++k) {
    wave.setLevelDb(k, level(rng));
    wave.setPhase(k, ph(rng));
  }
  for (int i = 0; i < 241; ++i) filter.setLevelDb(i, -0.25f * i);
  std::vector<int> lanes = {4};
  for (int wider : {8, 16})
    if (FrameBuilder::widestLanes() >= wider) lanes.push_back(wider);
  struct Range {
    int first, last;
  };
  const unsigned int callerModes = _mm_getcsr();
  for (const unsigned int rounding : {0x0000u, 0x6000u})  // to nearest; toward zero
    for (int width : lanes)
      for (Range r : {Range{0, 216}, Range{128, 216}, Range{95, 97}}) {
        SCOPED_TRACE(std::to_string(width) + " lanes, frames " + std::to_string(r.first) + ".." +
                     std::to_string(r.last) + (rounding ? ", rounding toward zero" : ""));
        FrameBuilder::useLanes(width);
        _mm_setcsr((callerModes & ~0x6000u) | rounding);
        FrameBuilder::useThreads(1);
        store->clear();
        build(r.first, r.last);
        std::vector<float> one(static_cast<size_t>(r.last - r.first + 1) * frames::kFrameFloats);
        for (int f = r.first; f <= r.last; ++f)
          std::memcpy(one.data() + static_cast<size_t>(f - r.first) * frames::kFrameFloats, store->frame(f),
                      frames::kFrameBytes);
        for (int threads : {2, 3, 4}) {
          FrameBuilder::useThreads(threads);
          store->clear();
          build(r.first, r.last);
          for (int f = r.first; f <= r.last; ++f)
            ASSERT_EQ(std::memcmp(store->frame(f), one.data() + static_cast<size_t>(f - r.first) * frames::kFrameFloats,
                                  frames::kFrameBytes),
                      0)
                << threads << " threads, frame " << f;
        }
        _mm_setcsr(callerModes);
      }
  FrameBuilder::useThreads(0);
  FrameBuilder::useLanes(16);
}

// A builder keeps the amplitudes it computes for the builds that follow, in work memory that
// the next builder takes over: the ranges a stepped rebuild asks for, in any order, and a
// builder of other curves after it must still give the one-harmonic-at-a-time sum exactly.
TEST_F(FrameBuilderTest, KeptAmplitudesServeEveryRangeAndNoOtherCurves) {
  struct Range {
    int first, last;
  };
  const int checked[] = {0, 1, 40, 96, 97, 130, 216};
  for (int curves = 0; curves < 2; ++curves) {
    SCOPED_TRACE("curves " + std::to_string(curves));
    for (int k = 1; k <= 256; ++k) {
      wave.setLevelDb(k, -0.2f * k - 6.0f * curves);
      wave.setPhase(k, 0.013f * k * (curves + 1));
    }
    for (int i = 0; i < 241; ++i) filter.setLevelDb(i, -0.3f * i + 10.0f * curves);
    std::vector<std::vector<float>> ref(std::size(checked));
    for (size_t c = 0; c < std::size(checked); ++c) referenceFrame(checked[c], ref[c]);
    const FrameBuilder builder(wave, filter, map);
    // The first builder plans (and keeps every frame's amplitudes); the second does not, and
    // finds the first one's amplitudes in the memory it takes over.
    uint8_t slotOf[frames::kFrames];
    if (curves == 0) {
      ASSERT_EQ(builder.planSlots(slotOf), 217);  // dense: every frame its own
    }
    for (Range r : {Range{95, 97}, Range{0, 216}, Range{40, 40}, Range{128, 216}, Range{0, 3}}) {
      SCOPED_TRACE("frames " + std::to_string(r.first) + ".." + std::to_string(r.last));
      store->clear();
      ASSERT_EQ(builder.build(*store, HarmonicSineBank::tables(), r.first, r.last), r.last - r.first + 1);
      for (size_t c = 0; c < std::size(checked); ++c) {
        const int f = checked[c];
        if (f < r.first || f > r.last) continue;
        const float* got = store->frame(f);
        for (int n = 0; n < frames::kFrameFloats; ++n) ASSERT_EQ(got[n], ref[c][n]) << "frame " << f << " n " << n;
      }
    }
  }
}

// A block planned by the builder keeps frames with equal amplitudes once, frame 0 always on
// its own (it is normalised alone); every frame reads what an unplanned block holds.
TEST_F(FrameBuilderTest, PlannedSlotsHoldEveryFrame) {
  wave.setLevelDb(1, 0.0f);
  wave.setLevelDb(3, -6.0f);
  for (int i = 0; i < 241; ++i) filter.setLevelDb(i, i < 100 ? 0.0f : -1.0f * (i - 100));
  FrameBuilder builder(wave, filter, map);
  uint8_t slotOf[frames::kFrames];
  const int slots = builder.planSlots(slotOf);
  EXPECT_EQ(slotOf[0], 0);
  EXPECT_NE(slotOf[1], 0);  // a flat part of the Filter still gives frame 1 its own slot
  EXPECT_LT(slots, 217);    // frames below the Filter's slope are all the same
  EXPECT_GT(slots, 100);
  FrameStore planned(slots);
  for (int i = 0; i < frames::kFrames; ++i) planned.setSlot(i, slotOf[i]);
  // Each slot summed once, but frame 1 (filtered flat) is frame 0 copied.
  EXPECT_EQ(builder.build(planned, HarmonicSineBank::tables(), 0, 216), slots - 1);
  build();
  for (int f = 0; f <= 216; ++f)
    ASSERT_EQ(std::memcmp(planned.frame(f), store->frame(f), frames::kFrameBytes), 0) << f;
  // Flat curves: frame 0 and one slot for all the filtered frames.
  for (int i = 0; i < 241; ++i) filter.setLevelDb(i, 0.0f);
  EXPECT_EQ(FrameBuilder(wave, filter, map).planSlots(slotOf), 2);
}

TEST_F(FrameBuilderTest, FundamentalAloneIsOneSineInEveryLevel) {
  wave.setLevelDb(1, 0.0f);
  build(0, 3);
  const float* f0 = store->frame(0);
  EXPECT_NEAR(f0[512], 0.01f, 1e-7);  // sine peak times the 0.01 build scale
  const BandLevel& top = frames::bandLevels()[20];
  for (int j = 0; j < 64; ++j) ASSERT_EQ(f0[top.offset + j], f0[j * 32]);
  for (int j = 0; j < 2048; j += 64) EXPECT_NEAR(f0[j], 0.01 * std::sin(2 * std::numbers::pi * j / 2048), 1e-8);
}

TEST_F(FrameBuilderTest, Harmonic256OnlyInLevelZero) {
  wave.setLevelDb(256, 0.0f);
  build(0, 0);
  EXPECT_GT(peakOf(0, 0), 0.009f);
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(peakOf(0, b), 0.0f) << b;
}

TEST_F(FrameBuilderTest, PhaseShiftsTheTable) {
  wave.setLevelDb(2, 0.0f);
  wave.setPhase(2, 0.5f);  // code 126: shift of 512 samples of the second table
  build(0, 0);
  const float* const* s = HarmonicSineBank::tables();
  for (int n = 0; n < 2048; n += 31) ASSERT_EQ(store->frame(0)[n], 0.01f * s[1][(n + 512) % 2048]);
}

TEST_F(FrameBuilderTest, FilterBandFollowsTheFundamentalPerFrame) {
  wave.setLevelDb(1, 0.0f);
  for (int i = 0; i < 241; ++i) filter.setLevelDb(i, -97.0f);
  filter.setLevelDb(120, 0.0f);
  build();
  EXPECT_NEAR(peakOf(156, 0), 0.01f, 1e-6);  // fundamental on band 120
  EXPECT_EQ(peakOf(157, 0), 0.0f);           // on band 121
  EXPECT_EQ(peakOf(155, 0), 0.0f);           // on band 119
  EXPECT_NEAR(peakOf(0, 0), 0.01f, 1e-6);    // frame 0 is never filtered
}

}  // namespace

}  // namespace frame_builder_test
