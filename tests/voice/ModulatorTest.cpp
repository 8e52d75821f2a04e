/*
 * Tests the shared modulator base and the segment engine of Envelope_c. splitCurvedSegment() takes
 * the way from the bound output value to a target, cuts it into straight segments and hands back
 * the first increment and count; jumpToLevel() then enters that prepared list part way. The
 * starting value therefore has to be in the owner's output before a stage is split, and a jump
 * needs a split before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModTestSupport.h"
#include "voice/Envelope_c.h"

namespace modulator_test {

namespace {

// The segment engine on its own: an envelope without parameters.
struct SegmentFixture {
  Envelope_c env;
  ModOwner owner;
  explicit SegmentFixture(float ownerRate) {
    env.setSampleRate(ownerRate);
    owner.bind(env);
  }
  int32_t sumCounts() const {
    int32_t s = 0;
    for (int i = 0; i < env.getSegmentCount(); ++i) s += env.getSegment(i).count;
    return s;
  }
};

TEST(ModulatorBase, BindWritesNeutralOutputsAndNullPointersChangeNothing) {
  Envelope_c env;
  float v = 5.0f, inc = 6.0f;
  int32_t n = 7;
  // One null pointer rejects the whole call: the other two variables keep their values and the
  // envelope stays unbound. Only the complete binding further down writes the neutral 0, 0 and
  // endless count.
  env.bindOutputs(&v, nullptr, &n);
  env.bindOutputs(nullptr, &inc, &n);
  env.bindOutputs(&v, &inc, nullptr);
  EXPECT_FALSE(env.isBound());
  EXPECT_EQ(v, 5.0f);
  EXPECT_EQ(inc, 6.0f);
  EXPECT_EQ(n, 7);
  env.tick();  // unbound: ignored
  EXPECT_EQ(n, 7);
  env.bindOutputs(&v, &inc, &n);
  EXPECT_TRUE(env.isBound());
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(inc, 0.0f);
  EXPECT_EQ(n, kEndlessCount);
  EXPECT_EQ(kEndlessCount, 0x7ffffbff);
  EXPECT_TRUE(env.isFinished());
}

TEST(ModulatorBase, RunsAtAnEighthOfTheOwnerRate) {
  for (const RateCase& rc : kRates) {
    Envelope_c env;
    env.setSampleRate(rc.ownerRate);
    EXPECT_DOUBLE_EQ(env.modulatorRate(), rc.modRate);
  }
}

// 10 ms at the modulator rate, cut to whole samples: 6000 gives 60, and 5512.5 gives 55.125 and so
// 55. The value is set before tick() because the fade starts from the current output. Running one
// sample less than the count leaves exactly one increment to go and avoids fetching the next
// segment.
TEST(ModulatorBase, TickFadesToZeroInTenMilliseconds) {
  struct Case {
    float ownerRate;
    int32_t count;
  } cases[] = {{48000.0f, 60}, {44100.0f, 55}, {96000.0f, 120}};
  for (const Case& c : cases) {
    SegmentFixture f(c.ownerRate);
    f.owner.out.value = 0.5f;
    f.env.tick();
    EXPECT_EQ(f.env.getStage(), Modulator_c::kStageFade);
    EXPECT_EQ(f.owner.out.count, c.count);
    EXPECT_FLOAT_EQ(f.owner.out.increment, -0.5f / static_cast<float>(c.count));
    f.owner.run(c.count - 1);
    EXPECT_NEAR(f.owner.out.value, 0.5f / static_cast<float>(c.count), 1e-6);
  }
}

// From 0.5 to 0.52 is too small a step to be worth a curve, so neither the 60000 samples nor the
// 0.3 shape splits it.
TEST(SegmentEngine, SmallDifferenceIsOneStraightSegment) {
  for (const RateCase& rc : kRates) {
    SegmentFixture f(rc.ownerRate);
    f.owner.out.value = 0.5f;
    float inc = 0.0f;
    int32_t n = 0;
    f.env.splitCurvedSegment(0.52f, 60000, 0.3f, &inc, &n);
    EXPECT_EQ(f.env.getSegmentCount(), 1);
    EXPECT_EQ(n, 60000);
    EXPECT_NEAR(inc, 0.02 * 0.999999 / 60000.0, 1e-9);
  }
}

// 12.5 ms is 75 samples at 6000 and 68.9, cut to 68, at 5512.5. The quotient is rounded to the
// nearest number: 600 / 68 = 8.8 gives 9 segments, 300 / 68 = 4.4 gives 4. 6000 / 75 = 80 meets
// the limit of 32.
TEST(SegmentEngine, SegmentsOfTwelveAndAHalfMillisecondsAtMostThirtyTwo) {
  struct Case {
    int32_t samples;
    int segments48k;   // d = 75
    int segments44k;   // d = 68
  } cases[] = {{75, 1, 1}, {300, 4, 4}, {600, 8, 9}, {6000, 32, 32}, {100000, 32, 32}};
  for (const Case& c : cases) {
    for (const RateCase& rc : kRates) {
      SegmentFixture f(rc.ownerRate);
      float inc = 0.0f;
      int32_t n = 0;
      f.env.splitCurvedSegment(1.0f, c.samples, 1.0f, &inc, &n);
      EXPECT_EQ(f.env.getSegmentCount(), rc.ownerRate == 48000.0f ? c.segments48k : c.segments44k) << c.samples;
      // The segment counts have to add up to the stage length even where it does not divide
      // evenly, as with 600 samples in 9 segments.
      EXPECT_EQ(f.sumCounts(), c.samples);
      EXPECT_EQ(n, f.env.getSegment(0).count);
      EXPECT_FLOAT_EQ(inc, f.env.getSegment(0).increment);
      // The last segment ends just short of the target.
      EXPECT_NEAR(f.env.getSegment(f.env.getSegmentCount() - 1).level, 0.999999f, 1e-7);
      EXPECT_EQ(f.env.getSegmentIndex(), 0);
      EXPECT_EQ(f.owner.out.value, 0.0f);  // the value itself is not touched
    }
  }
}

TEST(SegmentEngine, ZeroLengthStillGivesEverySegmentOneSample) {
  SegmentFixture f(48000.0f);
  float inc = 0.0f;
  int32_t n = 0;
  f.env.splitCurvedSegment(1.0f, 0, 1.0f, &inc, &n);
  EXPECT_EQ(f.env.getSegmentCount(), 1);
  // A count of 0 would make the owner ask for the next segment at once, so even an empty stage
  // lasts one sample.
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(inc, 0.999999f, 1e-6);
}

TEST(SegmentEngine, CurveShapes) {
  // Straight: equal slopes; 1.9 (h = 10) starts slowly; 0.1 (h = 10) starts fast.
  SegmentFixture f(48000.0f);
  float inc = 0.0f;
  int32_t n = 0;
  f.env.splitCurvedSegment(1.0f, 2400, 1.0f, &inc, &n);
  ASSERT_EQ(f.env.getSegmentCount(), 32);
  for (int i = 1; i < 32; ++i) EXPECT_NEAR(f.env.getSegment(i).increment, f.env.getSegment(0).increment, 1e-7);

  f.env.splitCurvedSegment(1.0f, 2400, 1.9f, &inc, &n);
  // Segment 15 ends half way through the stage, where a power of 10 has only reached about 0.001;
  // the mirrored 0.1 curve below is already at about 0.999.
  EXPECT_NEAR(f.env.getSegment(15).level, std::pow(16 * 0.999999 / 32, 10.0), 1e-6);
  EXPECT_LT(f.env.getSegment(0).increment, 1e-10);
  EXPECT_GT(f.env.getSegment(31).increment, f.env.getSegment(30).increment);

  f.env.splitCurvedSegment(1.0f, 2400, 0.1f, &inc, &n);
  EXPECT_NEAR(f.env.getSegment(15).level, 1.0 - std::pow(1.0 - 16 * 0.999999 / 32, 10.0), 1e-6);
  EXPECT_GT(f.env.getSegment(0).increment, f.env.getSegment(1).increment);

  // Falling stages mirror it.
  f.owner.out.value = 1.0f;
  f.env.splitCurvedSegment(0.0f, 2400, 0.5f, &inc, &n);
  // A shape of 0.5 gives the power 2, so the first of 32 segments falls from 1 to about (31 /
  // 32)^2 = 0.938.
  EXPECT_NEAR(f.env.getSegment(0).level, 1.0 - (1.0 - std::pow(1.0 - 0.999999 / 32, 2.0)), 1e-6);
}

TEST(SegmentEngine, NoUsableRateWritesNothing) {
  SegmentFixture f(600.0f);  // 75 Hz: no sample in 12.5 ms
  float inc = 3.0f;
  int32_t n = 4;
  f.env.splitCurvedSegment(1.0f, 100, 1.0f, &inc, &n);
  EXPECT_EQ(inc, 3.0f);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(f.env.getSegmentCount(), 0);
}

TEST(SegmentEngine, JumpToLevelEntersThePreparedStagePartWay) {
  SegmentFixture f(48000.0f);
  f.owner.out.value = 1.0f;
  float inc = 0.0f;
  int32_t n = 0;
  f.env.splitCurvedSegment(0.0f, 3200, 1.0f, &inc, &n);  // 32 segments of 100
  f.env.jumpToLevel(1.0f, 0.3f);
  // 0.3 lies in segment 22 (levels 0.3125 .. 0.28125), 40 % of the way.
  EXPECT_EQ(f.env.getSegmentIndex(), 22);
  EXPECT_FLOAT_EQ(f.owner.out.value, 0.3f);
  EXPECT_EQ(f.owner.out.count, 100 - 40);  // f = 0.4
  EXPECT_FLOAT_EQ(f.owner.out.increment, f.env.getSegment(22).increment);
  // The rest of segment 22 and the nine full segments 23 to 31 bring the stage to its end just
  // above 0.
  f.owner.run(f.owner.out.count + 9 * 100);
  EXPECT_NEAR(f.owner.out.value, 1e-6f, 1e-5);

  // A level outside every segment: the last segment with count 1 and increment 0.
  f.owner.out.value = 1.0f;
  f.env.splitCurvedSegment(0.5f, 3200, 1.0f, &inc, &n);
  f.env.jumpToLevel(1.0f, 0.2f);
  // The stage only covers 1 to 0.5, so 0.2 is never met. With a count of 1 and no slope the value
  // holds for one sample before the next segment is due.
  EXPECT_EQ(f.env.getSegmentIndex(), f.env.getSegmentCount() - 1);
  EXPECT_FLOAT_EQ(f.owner.out.value, 0.2f);
  EXPECT_EQ(f.owner.out.increment, 0.0f);
  EXPECT_EQ(f.owner.out.count, 1);
  // Levels are limited to 0.0001..0.9999.
  f.env.jumpToLevel(1.0f, 5.0f);
  EXPECT_FLOAT_EQ(f.owner.out.value, 0.9999f);
}

TEST(SegmentEngine, TimeModulationApproximatesPowersOfSixteen) {
  const double xs[] = {-1.0, -0.5, 0.0, 0.25, 0.5, 1.0};
  for (double x : xs) EXPECT_NEAR(Envelope_c::power16(x) / std::pow(16.0, x), 1.0, 0.02) << x;
  Envelope_c env;
  env.setModInput(2, 0.5f);
  float t = 1.0f;
  // Input 0.5 times depth 2 gives the exponent 1, about sixteen times as long; the inverse form
  // uses -1, about a sixteenth. Depth 8 would give 4 and is limited to 1.
  env.scaleTime(&t, 2, 2.0f);  // x = 1
  EXPECT_NEAR(t, Envelope_c::power16(1.0), 1e-5);
  t = 1.0f;
  env.scaleTime(&t, 2, 8.0f);  // x clamped to 1
  EXPECT_NEAR(t, Envelope_c::power16(1.0), 1e-5);
  t = 1.0f;
  env.scaleTimeInverse(&t, 2, 2.0f);
  EXPECT_NEAR(t, Envelope_c::power16(-1.0), 1e-6);
  t = -1.0f;
  // A negative time becomes 0 and is not scaled.
  env.scaleTime(&t, 2, 1.0f);
  EXPECT_EQ(t, 0.0f);
  // The input is added to the level and the sum limited to 0 to 1: 0.4 + 0.5 = 0.9, while 0.8 +
  // 0.5 stops at 1.
  EXPECT_FLOAT_EQ(env.offsetLevel(0.4f, 2), 0.9f);
  EXPECT_FLOAT_EQ(env.offsetLevel(0.8f, 2), 1.0f);
  env.setModInput(3, -2.0f);
  EXPECT_FLOAT_EQ(env.offsetLevel(0.8f, 3), 0.0f);
}

TEST(SegmentEngine, NoteOnClearsTheSegmentPositionUnlessLegato) {
  SegmentFixture f(48000.0f);
  float inc = 0.0f;
  int32_t n = 0;
  f.env.splitCurvedSegment(1.0f, 3000, 1.0f, &inc, &n);
  ASSERT_GT(f.env.getSegmentCount(), 1);
  // The legato note comes first because the plain one discards the prepared segments, which would
  // leave nothing to show that legato keeps them.
  f.env.noteOn(0, Note_c(60, 100), false, true);
  EXPECT_GT(f.env.getSegmentCount(), 1);
  f.env.noteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(f.env.getSegmentCount(), 0);
  EXPECT_EQ(f.env.getSegmentIndex(), 0);
}

}  // namespace

}  // namespace modulator_test
