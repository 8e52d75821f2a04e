// The arpeggiator through the binary interface: a held chord in the arpeggio product at
// 48 kHz and 120 BPM, its step onsets, releases and pitches measured in the output.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArpFixture.h"
#include "tools/testhost/TestHost.h"

namespace arp_end_to_end_test {

namespace {

std::string arpPluginPath() {
  if (const char* env = std::getenv("VELTRANE_ARPPLUGIN"); env && *env) return env;
  return VELTRANE_ARPPLUGIN_PATH;
}

constexpr double kRate = 48000.0;
constexpr int kSixteenth = 6000;  // samples of a 1/16 at 120 BPM and 48 kHz
constexpr int kSilence = 200;     // zero samples that separate two steps' notes

struct Segment {
  int onset;    // first sounding sample
  int release;  // first sample of the voice's release
};

// Sounding stretches separated by silence; a voice ends CosineTone::kReleaseSamples after
// its release begins, and its last sample of the release ramp is still non-zero.
std::vector<Segment> segments(const std::vector<float>& v) {
  std::vector<Segment> out;
  int i = 0;
  const int n = static_cast<int>(v.size());
  while (i < n) {
    while (i < n && v[i] == 0.0f) ++i;
    if (i >= n) break;
    const int onset = i;
    int last = i, zeros = 0;
    for (; i < n && zeros < kSilence; ++i) {
      if (v[i] != 0.0f) {
        last = i;
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    out.push_back({onset, last + 1 - CosineTone::kReleaseSamples});
  }
  return out;
}

// Frequency from the zero crossings of a stretch of samples.
double measuredFrequency(const std::vector<float>& v, int from, int to) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (int i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      const double at = (i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = at;
      else ++crossings;
      last = at;
    }
  }
  return crossings > 0 ? crossings * kRate / (last - first) : 0.0;
}

double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The key whose frequency is nearest the measured one (-1 when none is within 1 %).
int measuredKey(double f) {
  for (int key = 0; key < 128; ++key)
    if (std::fabs(f - keyFrequency(key)) < 0.01 * keyFrequency(key)) return key;
  return -1;
}

std::vector<int> onsets(const std::vector<Segment>& s) {
  std::vector<int> out;
  for (const Segment& x : s) out.push_back(x.onset);
  return out;
}

class ArpHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(arpPluginPath())) << host.error();
    host.start(static_cast<float>(kRate), 256);
    host.render({}, 256);  // audio has started
  }
  void param(int index, int value) {
    ASSERT_EQ(host.dispatch(effVendorSpecific, arpfixture::kArpParameter, index, nullptr, static_cast<float>(value)),
              1);
  }
  // Transport playing from the bar start at the next block; the C major triad is pressed at
  // `frame` of it and held for `length` samples.
  std::vector<float> playTriad(int frame, int length) {
    host.setTransport(true, 120.0, 0.0, 4, 4, 0.0);
    const vhost::Channels out = host.render(
        {vhost::noteOn(frame, 60), vhost::noteOn(frame, 64), vhost::noteOn(frame, 67)}, length);
    return out[0];
  }
  vhost::TestHost host;
};

TEST_F(ArpHost, UpOverTwoOctavesOnTheSixteenthGrid) {
  param(StepSeq2_c::kMode, static_cast<int>(ArpMode::Up));
  param(StepSeq2_c::kOctaves, 2);
  const std::vector<float> out = playTriad(0, 7 * kSixteenth);
  const std::vector<Segment> s = segments(out);
  ASSERT_EQ(s.size(), 7u);
  const int keys[] = {60, 64, 67, 72, 76, 79, 60};
  for (size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].onset, static_cast<int>(i) * kSixteenth);
    if (i + 1 < s.size()) {
      // Note length 50 %: the release begins half a step after the onset.
      EXPECT_EQ(s[i].release - s[i].onset, kSixteenth / 2);
      const double f = measuredFrequency(out, s[i].onset + 50, s[i].release);
      EXPECT_EQ(measuredKey(f), keys[i]) << f << " Hz";
      EXPECT_NEAR(f, keyFrequency(keys[i]), 0.002 * keyFrequency(keys[i]));
    }
  }
}

TEST_F(ArpHost, NoteLengthSetsTheRelease) {
  param(StepSeq2_c::kMode, static_cast<int>(ArpMode::Up));
  param(StepSeq2_c::kNoteLength, 25);
  const std::vector<Segment> s = segments(playTriad(0, 4 * kSixteenth - 1000));
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(onsets(s), (std::vector<int>{0, 6000, 12000, 18000}));
  for (const Segment& x : s) EXPECT_EQ(x.release - x.onset, kSixteenth / 4);
}

// The picked keys of a mode, measured as the pitch of each step.
TEST_F(ArpHost, ModesPickTheirKeys) {
  struct Case {
    ArpMode mode;
    int octaves;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {ArpMode::Up, 1, {60, 64, 67, 60}},
      {ArpMode::Down, 1, {60, 67, 64, 60}},  // starts on the first key pressed
      {ArpMode::UpDown, 1, {60, 64, 67, 64, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    param(StepSeq2_c::kMode, static_cast<int>(c.mode));
    param(StepSeq2_c::kOctaves, c.octaves);
    const int steps = static_cast<int>(c.keys.size());
    const std::vector<float> out = playTriad(0, steps * kSixteenth - 1000);
    const std::vector<Segment> s = segments(out);
    ASSERT_EQ(s.size(), c.keys.size());
    std::vector<int> keys;
    for (const Segment& x : s) keys.push_back(measuredKey(measuredFrequency(out, x.onset + 50, x.release)));
    EXPECT_EQ(keys, c.keys);
    // Keys up and a pause: the next case starts from a silent, emptied arpeggiator.
    host.render({vhost::noteOff(0, 60), vhost::noteOff(0, 64), vhost::noteOff(0, 67)}, 2 * kSixteenth);
  }
}

TEST_F(ArpHost, FullSwingMakesLongAndShortSteps) {
  param(StepSeq2_c::kMode, static_cast<int>(ArpMode::Up));
  param(StepSeq2_c::kSwing, 100);
  const std::vector<Segment> s = segments(playTriad(0, 5 * kSixteenth));
  ASSERT_EQ(s.size(), 5u);
  // 9000, 3000, 9000, 3000: each pair of sixteenths keeps its 12000 samples.
  EXPECT_EQ(onsets(s), (std::vector<int>{0, 9000, 12000, 21000, 24000}));
}

TEST_F(ArpHost, StepsLockToTheHostPpqGrid) {
  param(StepSeq2_c::kMode, static_cast<int>(ArpMode::Up));
  // Pressed 1000 samples into the bar: the first step is cut to end on the next 1/16 line.
  const std::vector<float> out = playTriad(1000, 3 * kSixteenth + 1000);
  const std::vector<Segment> s = segments(out);
  EXPECT_EQ(onsets(s), (std::vector<int>{1000, 6000, 12000, 18000}));
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(measuredKey(measuredFrequency(out, s[1].onset + 50, s[1].release)), 64);
}

}  // namespace

}  // namespace arp_end_to_end_test
