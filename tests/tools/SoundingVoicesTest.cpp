// The benchmark's voice count from an instrument's output (bench/SoundingVoices.h), on chords
// made here with known voices: notes dropped or stolen, a sum turned down, unison layers
// detuned around each note.
// (On 32 keys that all sound as pure harmonic tones in fixed phase, whose harmonics fall on
// each other's, the count comes out up to 5 short: there the weights trade among keys. The
// instruments measured keep their weights far apart; the README says so.)
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/SoundingVoices.h"

namespace sounding_voices_test {

namespace {

constexpr double kRate = 44100.0;

// The bench's keys: steps of a fifth over five octaves from C1, folded.
std::vector<int> benchKeys(int count) {
  std::vector<int> k;
  for (int i = 0; i < count; ++i) k.push_back(24 + (i * 7) % 64);
  return k;
}

// One note: eight harmonics falling 6 dB an octave, random phases, `layers` unison layers
// spread over +-8 cents; `gain` scales it.
void addNote(std::vector<float>& x, int key, double gain, int layers, std::mt19937& rng) {
  std::uniform_real_distribution<double> phase(0.0, 2.0 * soundingvoices::kPi);
  const double f0 = 440.0 * std::pow(2.0, (key - 69) / 12.0);
  for (int l = 0; l < layers; ++l) {
    const double cents = layers > 1 ? -8.0 + 16.0 * l / (layers - 1) : 0.0;
    const double f = f0 * std::pow(2.0, cents / 1200.0);
    for (int h = 1; h <= 8 && f * h < 0.45 * kRate; ++h) {
      const double w = 2.0 * soundingvoices::kPi * f * h / kRate, p = phase(rng), a = 0.1 * gain / h / layers;
      for (size_t i = 0; i < x.size(); ++i) x[i] += static_cast<float>(a * std::sin(w * static_cast<double>(i) + p));
    }
  }
}

struct Case {
  const char* what;
  int notes;
  int silentFirst;     // keys sent but not heard (dropped or stolen)
  double stolenGain;   // what is left of them (0: nothing)
  double sumGain;      // the instrument turns its sum down
  int layers;
  int expected;
};

TEST(SoundingVoices, CountsTheVoicesHeardNotTheNotesSent) {
  const Case cases[] = {
      {"every note of 8", 8, 0, 0.0, 1.0, 1, 8},
      {"the last 15 of 32, the first 17 dropped", 32, 17, 0.0, 1.0, 1, 15},
      {"the last 15 of 32, the first 17 stolen and fading (-50 dB)", 32, 17, 0.003, 1.0, 1, 15},
      {"8 turned down together (-14 dB)", 8, 0, 0.0, 0.2, 1, 8},
      {"8 of three detuned unison layers each", 8, 0, 0.0, 1.0, 3, 8},
      {"the last 5 of 8 of three layers", 8, 3, 0.0, 1.0, 3, 5},
  };
  std::mt19937 rng(53);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> keys = benchKeys(c.notes);
    const std::vector<double> freqs = soundingvoices::probes(keys, kRate);
    std::vector<std::vector<double>> solos;
    for (int key : keys) {
      std::vector<float> x(soundingvoices::kLength, 0.0f);
      addNote(x, key, 1.0, c.layers, rng);
      solos.push_back(soundingvoices::powers(x, freqs, kRate));
    }
    std::vector<float> chord(soundingvoices::kLength, 0.0f);
    for (int i = 0; i < c.notes; ++i) {
      const double g = c.sumGain * (i < c.silentFirst ? c.stolenGain : 1.0);
      if (g > 0.0) addNote(chord, keys[i], g, c.layers, rng);
    }
    const std::vector<double> w = soundingvoices::weights(solos, soundingvoices::powers(chord, freqs, kRate));
    EXPECT_EQ(soundingvoices::count(w), c.expected);
    // The weights say which: a key that is not there under a tenth of what a sounding one
    // weighs, one that sounds near the power it is given.
    for (int i = 0; i < c.notes; ++i) {
      const double given = c.sumGain * c.sumGain;
      if (i < c.silentFirst) {
        EXPECT_LT(w[static_cast<size_t>(i)], 0.08) << "key " << keys[i];
      } else {
        EXPECT_GT(w[static_cast<size_t>(i)], 0.3 * given) << "key " << keys[i];
        EXPECT_LT(w[static_cast<size_t>(i)], 2.0 * given) << "key " << keys[i];
      }
    }
  }
}

}  // namespace

}  // namespace sounding_voices_test
