// The measured responses of the reverb, compressor, crusher and gator at 44.1 kHz, one row
// per measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EffectDriver.h"
#include "effects/Compressor6_c.h"
#include "effects/Crush6_c.h"
#include "effects/Gator6_c.h"
#include "effects/Reverb6_c.h"
#include "voice/Instrument_c.h"
#include "voice/NoteLengthTable.h"

namespace effects_ii_response_test {

namespace {

using fxtest::Driver;

// Index of the first sample from `from` on whose magnitude exceeds 1e-9.
size_t firstSound(const std::vector<float>& y, size_t from) {
  for (size_t i = from; i < y.size(); ++i)
    if (std::fabs(y[i]) > 1e-9f) return i;
  // With no audible sample the result is the size itself, one past the last valid index.
  return y.size();
}

// The reverb's impulse response from a settled state: wet 100 %, no modulation.
struct ReverbImpulse {
  // The wet level is set before the caller's values, so a caller may override it. After the reset
  // come 1024 silent frames, then a single 1.0 on the left input only, so what the right output
  // carries also stems from the left input.
  explicit ReverbImpulse(std::initializer_list<std::pair<int, int32_t>> values, int frames) {
    Driver d(fx);
    d.set(Reverb6_c::kWet, 100);
    for (auto [i, v] : values) d.set(i, v);
    fx.reset();
    d.run(kAt + frames, [](int64_t i, int c) { return i == kAt && c == 0 ? 1.0f : 0.0f; });
    left = d.left;
    right = d.right;
  }
  static constexpr int kAt = 1024;  // the wet level has settled
  Reverb6_c fx;
  std::vector<float> left, right;
};

// RT60 from the energy decay curve (backward-integrated energy of both channels), fitted
// between -5 and -25 dB and extended to 60 dB.
double rt60(const ReverbImpulse& r) {
  const size_t n = r.left.size() - ReverbImpulse::kAt;
  // The extra last entry stays 0 and starts the backward sum.
  std::vector<double> edc(n + 1, 0.0);
  // The comparison sees the index before the decrement, so the unsigned counter covers n - 1 down
  // to 0 and stops there without wrapping.
  for (size_t i = n; i-- > 0;) {
    const double l = r.left[i + ReverbImpulse::kAt], rr = r.right[i + ReverbImpulse::kAt];
    edc[i] = edc[i + 1] + l * l + rr * rr;
  }
  size_t at5 = 0, at25 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double db = 10.0 * std::log10(edc[i] / edc[0]);
    // Zero doubles as "not reached yet"; the curve starts at 0 dB, so index 0 is no possible
    // answer.
    if (at5 == 0 && db <= -5.0) at5 = i;
    if (db <= -25.0) {
      at25 = i;
      break;
    }
  }
  // The fit spans 20 dB, hence the factor 3 to reach 60 dB: 14700 samples between the two points
  // are 1/3 s and give an RT60 of 1.0 s.
  return double(at25 - at5) / 44100.0 * 3.0;
}

// Holds a constant input for one second with the shortest attack, and takes the last right sample
// as the settled level.
float compressorSteady(float x) {
  Compressor6_c fx;
  Driver d(fx);
  d.set(Compressor6_c::kRatio, 400);
  d.set(Compressor6_c::kThreshold, -200);
  d.set(Compressor6_c::kAttack, 0);
  fx.reset();
  d.run(44100, [x](int64_t, int) { return x; });
  return d.right.back();
}

// A running host in 4/4 whose bar is 88200 samples, which is 2 s at 44.1 kHz or one bar at 120
// BPM. Bar and offset are changed between blocks to make the song jump.
struct HostAt : Instrument_c {
  bool transportPosition(int32_t& length, int32_t& position, int32_t& numerator, int32_t& denominator,
                         int32_t& barIndex) override {
    length = 88200;
    position = offset;
    numerator = 4;
    denominator = 4;
    barIndex = bar;
    return true;
  }
  int32_t offset = 0, bar = 0;
};

// The tolerance is absolute; 0 demands the exact value.
struct Measure {
  std::string what;
  double value, expected, tolerance;
};

// The measurement sits in a function so that it runs inside the test and not while the static
// table is built.
struct Row {
  const char* name;
  std::function<std::vector<Measure>()> measure;
};

const Row kRows[] = {
    {"reverb first reflections",
     [] {
       ReverbImpulse r({{Reverb6_c::kPredelay, 25}}, 3000);
       const size_t at = ReverbImpulse::kAt;
       // The search starts one frame after the impulse. The 3000 frames that follow it cover both
       // arrivals, 1102 + 1116 = 2218 and 1102 + 1139 = 2241.
       const size_t l = firstSound(r.left, at + 1), rr = firstSound(r.right, at + 1);
       // Predelay 1102 samples, then the shortest comb of each side (1116 left, 1139 right),
       // through four allpasses (their direct paths: (-1)^4), at e = 0.75 x input gain 0.015.
       return std::vector<Measure>{{"left sample", double(l - at), 2218, 0},
                                   {"right sample", double(rr - at), 2241, 0},
                                   {"left amplitude", r.left[l], 0.75 * 0.015, 1e-7},
                                   {"right amplitude", r.right[rr], 0.75 * 0.015, 1e-7}};
     }},
    {"reverb decay follows the reverb time",
     [] {
       std::vector<Measure> m;
       double previous = 0.0;
       for (int32_t t : {5, 10, 25, 50, 100}) {
         // The time is in tenths of a second; one second more is recorded so that the decay has
         // room to pass -25 dB.
         ReverbImpulse r({{Reverb6_c::kRevTime, t}}, int(44100 * 0.1 * t) + 44100);
         const double seconds = rt60(r);
         m.push_back({"RT60 / reverb time at " + std::to_string(t), seconds / (0.1 * t), 1.0, 0.35});
         // A yes or no is measured as 1 or 0 with no tolerance. The first pass compares with 0, so
         // it only asks for a positive time.
         m.push_back({"RT60 grows at " + std::to_string(t), seconds > previous ? 1.0 : 0.0, 1.0, 0.0});
         previous = seconds;
       }
       return m;
     }},
    {"compressor 4:1 at -20 dB",
     [] {
       // The values fit a 4:1 curve raised by 15 dB: 0.5 is -6.02 dB, 13.98 above the threshold,
       // so it ends at -20 + 3.5 + 15 = -1.5 dB, or 0.841. 0.05 lies below the threshold and gets
       // the 15 dB alone.
       return std::vector<Measure>{{"1.0", compressorSteady(1.0f), 1.0, 1e-3},
                                   {"0.5", compressorSteady(0.5f), 0.841, 1e-3},
                                   {"0.05", compressorSteady(0.05f), 0.281, 1e-3}};
     }},
    {"crusher holds and levels",
     [] {
       Crush6_c fx;
       Driver d(fx);
       d.set(Crush6_c::kDividerMode, Crush6_c::kStep);
       d.set(Crush6_c::kDivider, 80);
       d.set(Crush6_c::kResolution, 300);
       fx.reset();
       std::mt19937 rng(9);
       std::uniform_real_distribution<float> u(-0.9f, 0.9f);
       d.run(4096, [&](int64_t, int) { return u(rng); });
       int changes = 0;
       // Only the second half counts. Its 2047 neighbouring pairs hold 255 or 256 changes when
       // each value lasts 8 samples, hence the tolerance of 0.1.
       for (size_t i = 2049; i < 4096; ++i) changes += std::fabs(d.left[i] - d.left[i - 1]) > 1e-5f;
       std::set<float> levels;
       for (int i = 0; i <= 20000; ++i) levels.insert(Crush6_c::quantize(-1.0f + i * 1e-4f, fx.halfSpan(), 1.0f / fx.halfSpan()));
       return std::vector<Measure>{{"samples per held value", 2047.0 / changes, 8.0, 0.1},
                                   {"levels at 3 bits", double(levels.size()), 8.0, 0.0}};
     }},
    {"gator at 120 BPM locked to the song position",
     [] {
       CurrentTempo::set(120.0);
       HostAt host;
       Gator6_c fx;
       fx.setOwner(&host);
       Driver d(fx);
       std::vector<Measure> m{{"step length", fx.stepLength(), 5512.5, 0.0}};
       for (auto [bar, offset] : {std::pair{3, 22050}, std::pair{1, 0}, std::pair{5, 77175}}) {
         host.bar = bar;
         host.offset = offset;
         fx.requestResync();
         d.run(1, [](int64_t, int) { return 1.0f; });
         // Bar 5 at 77175 is sample 518175, or 94 steps of 5512.5, and 94 modulo 16 is step 14.
         const double song = bar * 88200.0 + offset;
         m.push_back({"step after a jump to " + std::to_string(bar) + ":" + std::to_string(offset), static_cast<double>(fx.stepIndex()),
                      double(int(song / 5512.5) % 16), 0.0});
       }
       // The tempo is shared by the whole program, so it is put back for the tests that follow.
       CurrentTempo::reset();
       return m;
     }},
};

TEST(EffectsIIResponse, MeasuredAtFortyFourPointOneKilohertz) {
  for (const Row& row : kRows)
    for (const Measure& m : row.measure()) EXPECT_NEAR(m.value, m.expected, m.tolerance) << row.name << ": " << m.what;
}

}  // namespace

}  // namespace effects_ii_response_test
