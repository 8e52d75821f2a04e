#pragma once
// What the sixteenths of a held C major triad play in rendered audio at 48 kHz and 120 BPM:
// the loudest of the chord's keys in each step's sounding half, how far it stands out, and
// where it sets in. Used by the tests that play the built plug-in's arpeggiator.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testhost/AudioAnalysis.h"

namespace arpsteps {

constexpr double kRate = 48000.0;
constexpr int kSixteenth = 6000;  // samples of a 1/16 at 120 BPM and 48 kHz
constexpr int kChord[3] = {60, 64, 67};

inline double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

struct Step {
  int key = -1;
  double dominance = 0.0;  // the key's level over the next loudest key's
  int64_t onset = -1;      // samples from the step's start (-1 none)
};

inline std::vector<Step> stepsOf(const std::vector<float>& out, int steps) {
  const std::vector<double> hz = {keyHz(kChord[0]), keyHz(kChord[1]), keyHz(kChord[2])};
  std::vector<Step> result;
  for (int k = 0; k < steps; ++k) {
    const size_t from = static_cast<size_t>(k) * kSixteenth;
    Step s;
    const int i = vhost::loudestTone(out, from + 600, from + 2900, hz, kRate, &s.dominance);
    if (i >= 0) {
      s.key = kChord[i];
      // The onset: where the key reaches half its level in the step, looked for from a little
      // before the step.
      const double level = vhost::toneAmplitude(out, from + 600, from + 2900, hz[static_cast<size_t>(i)], kRate);
      const size_t start = from >= 512 ? from - 512 : 0;
      const int64_t at = vhost::toneOnset(out, start, from + 2900, hz[static_cast<size_t>(i)], kRate, 0.5 * level);
      s.onset = at < 0 ? -100000 : at - static_cast<int64_t>(from);
    }
    result.push_back(s);
  }
  return result;
}

// "UP" over one octave: 60, 64, 67, again, each setting in on its sixteenth.
inline void expectUpArpeggio(const std::vector<float>& out, int steps) {
  ASSERT_EQ(out.size(), static_cast<size_t>(steps) * kSixteenth);
  const std::vector<Step> s = stepsOf(out, steps);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE(testing::Message() << "step " << k);
    const Step& step = s[static_cast<size_t>(k)];
    EXPECT_EQ(step.key, kChord[k % 3]);
    EXPECT_GT(step.dominance, 4.0);
    EXPECT_GE(step.onset, -64);
    EXPECT_LE(step.onset, 320);
  }
}

}  // namespace arpsteps
