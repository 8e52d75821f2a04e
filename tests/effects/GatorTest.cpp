/*
 * Checks the gator's parameters, pattern links and step clock, and how it locks to a host's song
 * position. For the lock, a test writes the transport fields of the fixture's host, calls
 * requestResync and runs a block, in which the gator reads the position and settles step and
 * phase. The fixture sets the shared tempo to 120 BPM and resets it afterwards. At 44.1 kHz a 4/4
 * bar then lasts 88200 samples and a sixteenth 5512.5, so the 16-step pattern fills exactly one
 * bar; the expected steps rest on this.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EffectDriver.h"
#include "EffectProbe.h"
#include "effects/Gator6_c.h"
#include "voice/Instrument_c.h"
#include "voice/NoteLengthTable.h"

namespace gator_test {

namespace {

using fxtest::Driver;

// An instrument whose host reports a fixed transport position. `withTempo` false leaves every
// field but the bar length and the offset untouched, as a host without tempo does.
struct Report {
  int32_t length = 88200, offset = 0, num = 4, den = 4, bar = 0;
  bool withTempo = true, playing = true;
};
// The fields come from a plain base so that a test can replace the whole report in one assignment.
struct TransportInstrument : Instrument_c, Report {
  bool transportPosition(int32_t& barLength, int32_t& position, int32_t& numerator, int32_t& denominator,
                         int32_t& barIndex) override {
    barLength = length;
    position = offset;
    // Length and position are already written here, while metre and bar keep whatever the caller
    // passed in. A stopped host also returns false, but only after filling in every field.
    if (!withTempo) return false;
    numerator = num;
    denominator = den;
    barIndex = bar;
    return playing;
  }
};

class GatorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    CurrentTempo::set(120.0);
    gator.setOwner(&host);
  }
  void TearDown() override { CurrentTempo::reset(); }
  // Declared before the gator, so it is destroyed after the gator that was given its address.
  TransportInstrument host;
  Gator6_c gator;
};

TEST(Gator, ParameterTable) {
  Gator6_c fx;
  EXPECT_TRUE(fx.isTempoSynced());
  const fxtest::TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Step On/Off", "", ParamType::Text, 0, 0, 0, 0, 0.0f, "1010101010101010", "1010101010101010"},
      {"Step On/Off", "", ParamType::Text, 0, 0, 0, 0, 0.0f, "1010101010101010", "1010101010101010"},
      {"Frequency", "Notes", ParamType::Enumeration, 4, 18, 13, 5, 0.0f, " 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64", "1/16 "},
      {"Smooth", "", ParamType::Integer, 0, 100, 5, 2, 0.0f, nullptr, "0.05"},
      {"Link", "Mode", ParamType::Enumeration, 0, 2, 0, 5, 0.0f, "OFF  LINK XLINK", "OFF  "},
      {"Unused Wet", "%", ParamType::Integer, 0, 200, 100, 0, 0.0f, nullptr, "100"},
      {"Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  fxtest::expectTable(fx, 0x56475435, rows, int(std::size(rows)));  // 'VGT5'
  EXPECT_EQ(fx.getParameter(0, 1)->desc->flags, 0u);  // a pattern is no file name
  const char* notes[] = {" 1/2 ", " 1/2T", " 1/4*", " 1/4 ", " 1/4T", " 1/8*", " 1/8 ", " 1/8T",
                         "1/16*", "1/16 ", "1/16T", "1/32*", "1/32 ", "1/32T", " 1/64"};
  // Values start at 4, so the default 13 reads notes[9], "1/16 ".
  for (int v = 4; v <= 18; ++v) {
    std::string text;
    fx.setValue(0, Gator6_c::kFrequency, v);
    fx.getDisplayText(0, Gator6_c::kFrequency, text);
    EXPECT_EQ(text, notes[v - 4]) << v;
  }
  EXPECT_EQ(fx.modInputCount(), 2);
}

TEST_F(GatorFixture, DefaultsAtOneHundredTwentyBeatsPerMinute) {
  Driver d(gator);
  EXPECT_DOUBLE_EQ(gator.stepLength(), 5512.5);
  // The first character of the pattern is the lowest bit: "1010..." sets bits 0, 2, 4 and so on,
  // which is 0x5555.
  EXPECT_EQ(gator.patternBits(0), 0x5555u);
  d.set(Gator6_c::kSmooth, 0);
  EXPECT_FLOAT_EQ(gator.slopeBase(), 1000.0f / 44100.0f);
  // 11.025 samples are 0.25 ms; at full smoothing the look-ahead grows to 31.25 ms, about 1378
  // samples.
  EXPECT_FLOAT_EQ(gator.lookAhead(), 11.025f);
  d.set(Gator6_c::kSmooth, 100);
  EXPECT_NEAR(gator.slopeBase(), 0.000181f, 1e-6f);
  EXPECT_NEAR(gator.lookAhead(), 0.03125f * 44100.0f, 0.01f);
  // A tempo change moves the step length through the refresh.
  CurrentTempo::set(60.0);
  gator.refresh();
  EXPECT_DOUBLE_EQ(gator.stepLength(), 11025.0);
}

// The rest level is (1 - wet / 100) squared, so a wet of 50 leaves 0.5 x 0.5 = 0.25. The run
// covers two steps, and both samples are read near the end of their step, when the slope is over.
TEST_F(GatorFixture, OffStepsPlayAtTheSquareOfTheRestDepth) {
  for (auto [wet, level] : {std::pair{100, 0.0f}, std::pair{50, 0.25f}, std::pair{0, 1.0f}}) {
    Gator6_c g;
    Driver d(g);
    d.set(Gator6_c::kWet, wet);
    d.run(11025, [](int64_t, int) { return 1.0f; });
    EXPECT_NEAR(d.left[5400], 1.0f, 1e-3f) << wet;   // step 0: '1'
    EXPECT_NEAR(d.left[10900], level, 1e-3f) << wet;  // step 1: '0'
  }
}

TEST_F(GatorFixture, LinkedPatternsFollowEachOther) {
  Driver d(gator);
  std::string text;
  d.set(Gator6_c::kLink, Gator6_c::kLinked);
  gator.setText(0, Gator6_c::kRightPattern, "1100110011001100");
  gator.getText(0, Gator6_c::kLeftPattern, text);
  EXPECT_EQ(text, "1100110011001100");
  // A cross link stores the complement in the other channel, where the plain link stores a copy.
  d.set(Gator6_c::kLink, Gator6_c::kCrossLinked);
  gator.setText(0, Gator6_c::kLeftPattern, "1010101010101010");
  gator.getText(0, Gator6_c::kRightPattern, text);
  EXPECT_EQ(text, "0101010101010101");
  // After the update the bit patterns must follow the texts; an exclusive or of 0xFFFF means the
  // two sides differ in all 16 steps.
  gator.update(UpdateParameterChanged, 0, -1);
  EXPECT_EQ(gator.patternBits(0) ^ gator.patternBits(1), 0xFFFFu);
  // The inversion works in place, so it needs a writable array. The 'x' turns into '1' just as a
  // '0' does.
  char odd[] = "10x1";
  gator.invertPattern(odd);
  EXPECT_STREQ(odd, "0110");
  gator.invertPattern(nullptr);
}

TEST_F(GatorFixture, LockFollowsTheSongPositionWhenTheHostJumps) {
  Driver d(gator);
  const struct {
    int32_t bar, offset;
  } jumps[] = {
      {3, 22050},  // bar 3, beat 2 in 4/4: step 4 of 16
      {0, 0},      // back to the start
      {7, 66150},  // beat 4
      {1, 5500},   // just before step 1
      {-1, 44100}, // before the song start: a pattern length further on
  };
  for (const auto& j : jumps) {
    host.bar = j.bar;
    host.offset = j.offset;
    gator.requestResync();
    // A single frame is enough to carry out the resync, and it leaves the position one sample past
    // the song position, which is why 1.0 is subtracted below.
    d.run(1, [](int64_t, int) { return 0.0f; });
    EXPECT_FALSE(gator.resyncPending());
    // The step of the block's first sample, with the look-ahead of the default smoothing.
    const double song = double(j.offset) + double(j.bar) * 88200.0 + (j.bar < 0 ? 88200.0 : 0.0);
    const double ahead = std::trunc(gator.lookAhead());
    EXPECT_EQ(gator.stepIndex(), int(std::trunc((song + ahead + 1.1) / 5512.5)) % 16) << j.bar << " " << j.offset;
    // Taking both sides modulo the step length compares only the phase within a step, so whole
    // patterns between them do not matter.
    EXPECT_EQ(std::trunc(std::fmod(gator.position() - 1.0, 5512.5)), std::trunc(std::fmod(song, 5512.5)))
        << j.bar << " " << j.offset;
  }
}

TEST_F(GatorFixture, StepBoundariesAreEvery5512AndAHalfSamples) {
  Driver d(gator);
  d.set(Gator6_c::kSmooth, 0);
  gator.reset();
  // With alternating steps the gain crosses one half at each boundary, so almost 40 steps give
  // well over 30 edges.
  d.run(5512 * 40, [](int64_t, int) { return 1.0f; });
  std::vector<double> edges;  // where the gain passes one half, up or down
  for (size_t i = 1; i < d.left.size(); ++i)
    if ((d.left[i - 1] < 0.5f) != (d.left[i] < 0.5f)) edges.push_back(double(i));
  ASSERT_GE(edges.size(), 30u);
  // The first edge is the fade-in after the reset and no step boundary, so the distances start
  // from the second.
  for (size_t k = 2; k < edges.size(); ++k) EXPECT_NEAR(edges[k] - edges[k - 1], 5512.5, 8.0) << k;
  // The mean shows that the half sample is kept: steps cut to 5512 would be off by 0.5, more than
  // the 0.3 allowed.
  EXPECT_NEAR((edges.back() - edges[1]) / double(edges.size() - 2), 5512.5, 0.3);
}

// The position was a float: past 2^24 samples (about 6 minutes) it no longer counted single
// samples and the steps drifted.
TEST_F(GatorFixture, PositionCountsSingleSamplesPastSixMinutes) {
  Driver d(gator);
  d.run(64, [](int64_t, int) { return 0.0f; });
  for (int b = 0; b < (1 << 24) / 64 + 2; ++b) gator.processBlock(64);  // on the last (silent) block of the buses
  ASSERT_GT(gator.position(), 16777216.0);
  // From 16777216 on a float swallows an added 1, so the odd counts would expose single precision.
  for (int n : {1, 7, 3, 64, 5}) {
    const double before = gator.position();
    d.run(n, [](int64_t, int) { return 0.0f; }, n);
    EXPECT_EQ(gator.position() - before, double(n));
  }
}

TEST_F(GatorFixture, HostWithoutTempoLocksToBarZero) {
  Driver d(gator);
  host.withTempo = false;  // reports only a bar length of 2 x rate and the block offset
  host.length = 88200;
  host.offset = 11025;
  host.bar = 9;            // not reported
  gator.requestResync();
  d.run(1, [](int64_t, int) { return 0.0f; });
  // With the bar taken as 0, an offset of 11025 is exactly two steps, hence step 2 at phase 0.
  EXPECT_EQ(gator.stepIndex(), 2);
  EXPECT_EQ(std::trunc(std::fmod(gator.position() - 1.0, 5512.5)), 0.0);
}

// A bar length of 0 gives nothing to lock to, so the request has to survive the block and be met
// by the first one with a usable length.
TEST_F(GatorFixture, NoBarLengthKeepsTheRequestForTheNextBlock) {
  Driver d(gator);
  host.length = 0;
  gator.requestResync();
  d.run(64, [](int64_t, int) { return 0.0f; });
  EXPECT_TRUE(gator.resyncPending());
  host.length = 88200;
  d.run(64, [](int64_t, int) { return 0.0f; });
  EXPECT_FALSE(gator.resyncPending());
}

TEST_F(GatorFixture, BadTransportGivesFiniteOutputAndValidSteps) {
  Driver d(gator);
  const Report bad[] = {
      {.length = 88200, .offset = -5000, .bar = -3},
      {.length = 1, .offset = INT32_MAX, .bar = INT32_MAX},
      {.length = INT32_MAX, .offset = INT32_MIN, .bar = INT32_MIN},
      {.length = 88200, .num = 0, .den = 0},
      {.length = 88200, .num = -3, .den = 4, .bar = 2},
      {.length = 88200, .offset = 100, .bar = 5, .playing = false},
      {.length = 88200, .offset = 7, .withTempo = false},
  };
  for (const auto& b : bad) {
    // Assigning through the base replaces every field; those an entry does not name return to
    // their defaults, so nothing carries over from the entry before.
    static_cast<Report&>(host) = b;
    gator.requestResync();
    d.run(200, [](int64_t i, int) { return std::sin(float(i)); });
    EXPECT_GE(gator.stepIndex(), 0);
    EXPECT_LT(gator.stepIndex(), 16);
    EXPECT_TRUE(std::isfinite(gator.position()));
    for (float y : d.left) ASSERT_TRUE(std::isfinite(y));
  }
}

// The gain starts at exactly 0 and climbs by the slope, so the first output sample is silent.
// Sample 1999 still lies in step 0, an open step, and has reached full level.
TEST_F(GatorFixture, ResetFadesInFromSilence) {
  Driver d(gator);
  gator.reset();
  EXPECT_EQ(gator.gain(0), 0.0f);
  EXPECT_EQ(gator.position(), 0.0);
  d.run(2000, [](int64_t, int) { return 1.0f; });
  EXPECT_EQ(d.left[0], 0.0f);
  EXPECT_NEAR(d.left[1999], 1.0f, 1e-3f);
}

}  // namespace

}  // namespace gator_test
