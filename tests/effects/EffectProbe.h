#pragma once
// Drives one insert effect through its buses and measures what comes out: exact parameter
// tables, block runs of long signals, impulse responses and their magnitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "EffectRig.h"
#include "effects/VariatorInst_c.h"

namespace fxtest {

// One row of a parameter table with the entry texts of lists (null for numbers).
struct TableRow {
  const char* name;
  const char* unit;
  ParamType type;
  int32_t min, max, def;
  int width;  // decimals, or the entry width of a list
  float curve;
  const char* entries;
  const char* display;  // the default's display text
};

inline void expectTable(Part_c& part, int32_t id, const TableRow* rows, int count) {
  ParaSet_c* slot = nullptr;
  part.declareParameters(&slot, 1);
  ASSERT_NE(part.getParaSet(), nullptr);
  ASSERT_EQ(part.getParaSet()->getCount(), count);
  EXPECT_EQ(part.getId(), id);
  for (int i = 0; i < count; ++i) {
    const TableRow& r = rows[i];
    const Parameter_c* p = part.getParameter(0, i);
    ASSERT_NE(p->desc, nullptr) << i;
    EXPECT_STREQ(p->desc->name, r.name) << i;
    EXPECT_STREQ(p->desc->unit, r.unit) << i;
    EXPECT_EQ(p->type(), r.type) << i;
    EXPECT_EQ(p->desc->min, r.min) << i;
    EXPECT_EQ(p->desc->max, r.max) << i;
    EXPECT_EQ(p->desc->defaultValue, r.def) << i;
    EXPECT_EQ(p->value, r.def) << i;
    EXPECT_EQ(p->desc->width, r.width) << i;
    EXPECT_EQ(p->desc->curve, r.curve) << i;
    if (r.entries != nullptr) {
      ASSERT_NE(p->desc->entryTexts, nullptr) << i;
      EXPECT_STREQ(p->desc->entryTexts, r.entries) << i;
      EXPECT_EQ(p->desc->aliasTables, nullptr) << i;
    }
    std::string text;
    part.getDisplayText(0, i, text);
    EXPECT_EQ(text, r.display) << i;
  }
}

// One effect between an input and an output bus at a rate.
template <class Effect>
class Probe {
public:
  explicit Probe(float rate) : rate(rate), in(128), out(128) {
    effect = std::make_unique<Effect>();
    setUp(*effect, &in, &out, rate, &synth);
    effect->enable();
  }
  void set(int index, int32_t value) { effect->setValue(0, index, value); }
  // Runs the signal through in blocks of `block` frames; returns the output.
  std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& l, const std::vector<float>& r,
                                                        int block = 64) {
    std::vector<float> yl, yr;
    yl.reserve(l.size());
    yr.reserve(l.size());
    for (size_t done = 0; done < l.size(); done += size_t(block)) {
      const int n = int(std::min(l.size() - done, size_t(block)));
      in.begin(n);
      out.begin(n);
      in.write(l.data() + done, r.data() + done, n);
      effect->processBlock(n);
      auto a = out.read(0, n), b = out.read(1, n);
      if (a.empty()) a.assign(size_t(n), 0.0f), b.assign(size_t(n), 0.0f);
      yl.insert(yl.end(), a.begin(), a.end());
      yr.insert(yr.end(), b.begin(), b.end());
    }
    return {yl, yr};
  }
  std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& x) { return run(x, x); }
  // n frames of silence.
  void idle(size_t n) { run(std::vector<float>(n, 0.0f)); }
  // The response of both channels to an impulse of `height`, divided by it, over n frames.
  std::pair<std::vector<double>, std::vector<double>> impulse(size_t n, float height = 1e-3f) {
    std::vector<float> x(n, 0.0f);
    x[0] = height;
    auto [l, r] = run(x);
    std::vector<double> a(n), b(n);
    for (size_t i = 0; i < n; ++i) a[i] = l[i] / double(height), b[i] = r[i] / double(height);
    return {a, b};
  }

  float rate;
  RigSynth synth;
  Bus in, out;
  std::unique_ptr<Effect> effect;
};

// Magnitude at hz of a response sampled at rate.
inline double magnitudeAt(const std::vector<double>& h, double hz, double rate) {
  // A rotating phasor instead of a sine and cosine per sample; renormalised now and then.
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double cr = std::cos(w), ci = -std::sin(w);
  double pr = 1.0, pi = 0.0, re = 0.0, im = 0.0;
  for (size_t i = 0; i < h.size(); ++i) {
    re += h[i] * pr;
    im += h[i] * pi;
    const double nr = pr * cr - pi * ci;
    pi = pr * ci + pi * cr;
    pr = nr;
    if ((i & 1023) == 1023) {
      const double m = 1.0 / std::hypot(pr, pi);
      pr *= m;
      pi *= m;
    }
  }
  return std::hypot(re, im);
}

// The frequency in lo..hi where the magnitude is largest (or smallest), on a log scale: a
// scan of 400 points, then a golden-section refinement around the best.
inline double extremeFrequency(const std::vector<double>& h, double lo, double hi, double rate, bool largest) {
  auto score = [&](double logHz) {
    const double m = magnitudeAt(h, std::exp(logHz), rate);
    return largest ? -m : m;
  };
  const double a0 = std::log(lo), b0 = std::log(hi);
  const int steps = 400;
  int best = 0;
  double bestScore = 1e300;
  for (int i = 0; i <= steps; ++i) {
    const double s = score(a0 + (b0 - a0) * i / steps);
    if (s < bestScore) bestScore = s, best = i;
  }
  double a = a0 + (b0 - a0) * std::max(best - 1, 0) / steps, b = a0 + (b0 - a0) * std::min(best + 1, steps) / steps;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int k = 0; k < 60; ++k) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    if (score(c) < score(d))
      b = d;
    else
      a = c;
  }
  return std::exp((a + b) / 2.0);
}

// The frequency in lo..hi where the magnitude crosses `level` (bisection; lo and hi must lie
// on either side).
inline double crossingFrequency(const std::vector<double>& h, double lo, double hi, double rate, double level) {
  const bool loAbove = magnitudeAt(h, lo, rate) > level;
  for (int k = 0; k < 60; ++k) {
    const double mid = std::sqrt(lo * hi);
    if ((magnitudeAt(h, mid, rate) > level) == loAbove)
      lo = mid;
    else
      hi = mid;
  }
  return std::sqrt(lo * hi);
}

inline std::vector<float> sine(double hz, double rate, size_t n, float amplitude = 1.0f) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
  return x;
}

}  // namespace fxtest
