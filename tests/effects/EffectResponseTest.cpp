// Measured responses of the phaser, effect filter, wah-wah and parametric equaliser at 44.1
// and 96 kHz, taken from impulse responses and steady signals, against the figures that the
// effects' formulas give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>

#include "EffectProbe.h"
#include "effects/EQ6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Phaser6_c.h"
#include "effects/WahWah6_c.h"

namespace effect_response_test {

namespace {

using fxtest::Probe;
using fxtest::crossingFrequency;
using fxtest::extremeFrequency;
using fxtest::magnitudeAt;

double rateFactor(double rate) { return std::min(44100.0 / rate, 1.0); }

// ---- phaser ----------------------------------------------------------------------------

// Largest difference between input and output with the wet share at 0.
double phaserDryDeviation(float rate) {
  Probe<Phaser6_c> p(rate);
  p.set(Phaser6_c::kWet, 0);
  p.effect->resetState();
  std::mt19937 rng(3);
  std::vector<float> x(static_cast<size_t>(rate));
  for (float& v : x) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  const auto [l, r] = p.run(x);
  double worst = 0.0;
  // The dry level rises from 0 in 100 samples after the reset.
  for (size_t i = 256; i < x.size(); ++i) worst = std::max({worst, std::fabs(double(l[i]) - x[i]), std::fabs(double(r[i]) - x[i])});
  return worst;
}

// Gain of a constant at the defaults: the chain passes DC unchanged, so dry, wet and
// feedback levels meet as g x 0.05 x (dry + wet x sign / (1 - feedback x sign)).
double phaserDcGain(float rate) {
  Probe<Phaser6_c> p(rate);
  const auto y = p.run(std::vector<float>(size_t(rate) * 2, 0.1f)).first;
  return y.back() / 0.1;
}
constexpr double kPhaserDcGain = 15.0 * 0.05 * (1.0 + 0.5 * 0.998 / (1.0 - 0.75 * 0.998));

// The lowest notch of the phaser with wet and dry at full level and no feedback, measured
// with the left LFO at its top and the right one (half a cycle away) at its bottom. A chain
// of N allpass stages with break value w puts it where the chain turns by pi:
// f = rate / pi x atan(w x tan(pi / 2N)), w = 2^(10 (position - 1)) x the rate factor.
double phaserNotchExpected(double rate, int channel) {
  const double centre = std::log(1000.0 * 2.4424e-5) * 0.14427 + 1.0;
  const double position = centre + (channel == 0 ? 0.2 : -0.2);  // depth 0.5 x 0.4
  const double w = std::pow(2.0, 10.0 * (position - 1.0)) * rateFactor(rate);
  return rate / std::numbers::pi * std::atan(w * std::tan(std::numbers::pi / 10.0));
}

double phaserNotch(float rate, int channel) {
  Probe<Phaser6_c> p(rate);
  p.set(Phaser6_c::kWet, 50);
  p.set(Phaser6_c::kFeedback, 0);
  p.set(Phaser6_c::kStereo, 100);
  p.set(Phaser6_c::kSpeed, 30);
  p.effect->resetState();
  while (p.effect->lfoPhase() < 0.997) p.idle(64);
  const auto ir = p.impulse(8192);
  const double expected = phaserNotchExpected(rate, channel);
  return extremeFrequency(channel == 0 ? ir.first : ir.second, expected * 0.6, expected * 1.6, rate, false);
}
// ---- effect filter and wah-wah -----------------------------------------------------------

// The natural frequency of the state-variable filter with coefficient f: rate / pi x asin(f / 2).
double svfFrequency(double f, double rate) { return rate / std::numbers::pi * std::asin(f / 2.0); }

double filterCutoffExpected(double knob, double rate) {
  const double p = octavePosition(knob);
  return svfFrequency(0.965 * 0.03 * std::pow(32.0, 2.0 * p - 1.0) * std::pow(rateFactor(rate), 0.93), rate);
}

std::vector<double> filterResponse(float rate, int type, int32_t knob, int32_t resonance, size_t length = 16384) {
  Probe<GloFil6_c> p(rate);
  p.set(GloFil6_c::kType, type);
  p.set(GloFil6_c::kCutoff, knob);
  p.set(GloFil6_c::kResonance, resonance);
  p.set(GloFil6_c::kSaturation, 0);
  p.set(GloFil6_c::kModDepth, 0);
  p.effect->resetState();
  p.idle(8192);
  return p.impulse(length).first;
}

// Where each output puts the cutoff: low- and high-pass (resonance 0, Q 1) pass their
// through-level at it, the band-pass peaks and the band-reject dips there (resonance 0.5,
// where the peak is narrow enough to find its place).
double filterCutoff(float rate, int type, int32_t knob) {
  const bool pass = type == GloFil6_c::kLowPass || type == GloFil6_c::kHighPass;
  const auto h = filterResponse(rate, type, knob, pass ? 0 : 50);
  const double e = filterCutoffExpected(knob, rate);
  switch (type) {
    case GloFil6_c::kLowPass:
    case GloFil6_c::kHighPass: return crossingFrequency(h, e * 0.5, e * 2.0, rate, 1.0);
    case GloFil6_c::kBandPass: return extremeFrequency(h, e * 0.5, e * 2.0, rate, true);
    default: return extremeFrequency(h, e * 0.5, e * 2.0, rate, false);
  }
}

double filterPeakDb(float rate, int32_t resonance) {
  const auto h = filterResponse(rate, GloFil6_c::kLowPass, 1000, resonance, 65536);
  const double e = filterCutoffExpected(1000, rate);
  return fxtest::toDb(magnitudeAt(h, extremeFrequency(h, e * 0.3, e * 1.5, rate, true), rate));
}

double wahCentreExpected(double knob, double rate) {
  const double c = 0.03 * std::pow(32.0, 2.0 * octavePosition(knob) - 1.0);
  return svfFrequency((2.0 - c) * c * std::pow(rateFactor(rate), 0.93), rate);
}

std::vector<double> wahResponse(float rate, int32_t knob, int32_t resonance) {
  Probe<WahWah6_c> p(rate);
  p.set(WahWah6_c::kCutoff, knob);
  p.set(WahWah6_c::kResonance, resonance);
  p.set(WahWah6_c::kSensitivity, 1);  // a tiny impulse moves the cutoff by nothing
  p.effect->resetState();
  p.idle(8192);
  return p.impulse(65536, 1e-6f).first;
}

double wahCentre(float rate, int32_t knob, int32_t resonance) {
  const double e = wahCentreExpected(knob, rate);
  return extremeFrequency(wahResponse(rate, knob, resonance), e * 0.5, e * 2.0, rate, true);
}

double wahPeakDb(float rate, int32_t resonance) {
  const auto h = wahResponse(rate, 440, resonance);
  const double e = wahCentreExpected(440, rate);
  return fxtest::toDb(magnitudeAt(h, extremeFrequency(h, e * 0.5, e * 2.0, rate, true), rate));
}

// ---- parametric equaliser ----------------------------------------------------------------

std::vector<double> eqResponse(float rate, int band, int32_t knob, int32_t tenthsDb, int32_t q) {
  Probe<EQ6_c> p(rate);
  const int first = band == 0 ? EQ6_c::kFreq1 : EQ6_c::kFreq2;
  p.set(first, knob);
  p.set(first + 1, tenthsDb);
  p.set(first + 2, q);
  p.effect->resetState();
  p.idle(64);
  return p.impulse(size_t(rate / 2)).first;
}

double eqPeak(float rate, int32_t knob) {
  return extremeFrequency(eqResponse(rate, 0, knob, 120, 200), knob * 0.8, knob * 1.2, rate, true);
}

// The gain in dB at the band's centre (the frequency its knob maps to).
double eqGainAtCentre(float rate, int band, int32_t knob, int32_t tenthsDb, int32_t q) {
  const double centre = EQ6_c::frequencyOfPosition(octavePosition(knob));
  return fxtest::toDb(magnitudeAt(eqResponse(rate, band, knob, tenthsDb, q), centre, rate));
}

struct Case {
  std::string what;
  std::function<double(float)> measure;
  std::function<double(float)> expected;
  double tolerance;  // absolute, or relative to the expectation when `relative`
  bool relative;
};

std::vector<Case> cases() {
  using F = GloFil6_c;
  std::vector<Case> c = {
      {"phaser: wet 0 passes the input", phaserDryDeviation, [](float) { return 0.0; }, 1e-6, false},
      {"phaser: defaults, gain of a constant", phaserDcGain, [](float) { return kPhaserDcGain; }, 1e-3, true},
      {"phaser: notch at the sweep's top", [](float r) { return phaserNotch(r, 0); },
       [](float r) { return phaserNotchExpected(r, 0); }, 0.03, true},
      {"phaser: notch at the sweep's bottom", [](float r) { return phaserNotch(r, 1); },
       [](float r) { return phaserNotchExpected(r, 1); }, 0.03, true},
      {"equaliser: a knob at 1000 Hz peaks at 994 Hz", [](float r) { return eqPeak(r, 1000); },
       [](float) { return 994.4; }, 0.005, true},
  };
  const char* modes[] = {"low-pass", "high-pass", "band-pass", "band-reject"};
  for (int type = F::kLowPass; type <= F::kBandReject; ++type)
    for (int32_t knob : {1000, 4000})
      c.push_back({std::string("filter: ") + modes[type] + " cutoff, knob " + std::to_string(knob),
                   [type, knob](float r) { return filterCutoff(r, type, knob); },
                   [knob](float r) { return filterCutoffExpected(knob, r); }, 0.03, true});
  for (int32_t knob : {440, 2000})
    for (int32_t res : {50, 80})
      c.push_back({"wah-wah: centre, knob " + std::to_string(knob) + ", resonance " + std::to_string(res),
                   [knob, res](float r) { return wahCentre(r, knob, res); },
                   [knob](float r) { return wahCentreExpected(knob, r); }, 0.03, true});
  // Each band's gain at its centre equals the set gain.
  const struct {
    int band;
    int32_t knob, tenths, q;
  } gains[] = {{0, 1000, 120, 200}, {1, 4000, -90, 100}, {0, 100, 180, 50}, {1, 10000, -180, 400}, {0, 300, 35, 1250}};
  for (const auto& g : gains)
    c.push_back({"equaliser: band " + std::to_string(g.band + 1) + " at " + std::to_string(g.knob) + " Hz, " +
                     std::to_string(g.tenths) + " tenths of a dB",
                 [g](float r) { return eqGainAtCentre(r, g.band, g.knob, g.tenths, g.q); },
                 [g](float) { return g.tenths / 10.0; }, 0.1, false});
  return c;
}

TEST(EffectResponses, MeasuredAgainstTheFormulas) {
  for (const Case& c : cases()) {
    for (float rate : {44100.0f, 96000.0f}) {
      const double got = c.measure(rate), want = c.expected(rate);
      const double tol = c.relative ? c.tolerance * std::fabs(want) : c.tolerance;
      EXPECT_NEAR(got, want, tol) << c.what << " at " << rate << " Hz";
    }
  }
}

// The resonance peak rises with the resonance.
TEST(EffectResponses, ResonancePeakRises) {
  for (float rate : {44100.0f, 96000.0f}) {
    double lastFilter = -1e9, lastWah = -1e9;
    for (int32_t res : {0, 30, 60, 90}) {
      const double f = filterPeakDb(rate, res), w = wahPeakDb(rate, res);
      EXPECT_GT(f, lastFilter + 3.0) << rate << " resonance " << res;
      EXPECT_GT(w, lastWah + 3.0) << rate << " resonance " << res;
      lastFilter = f;
      lastWah = w;
    }
  }
}

}  // namespace

}  // namespace effect_response_test
