#include "oscillator/HarmonicAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kN = HarmonicAnalysis::kPoints;

void fillSineTable(HarmonicAnalysis& a) {
  for (int j = 0; j < kN; ++j) a.sine[j] = std::sin(j * 0.01227184630308513);
}

// Offset of harmonic h's phase in the 512-point sine table.
int phaseOffset(const HarmonicAnalysis& a, int h) {
  return static_cast<int>(a.result.phaseAt(h) * 512.0 + 0.25);
}

void storeLevel(LevelArray_c& r, int h, double c) {
  r.setLevelDb(h, static_cast<float>(20.0 * std::log10(std::max(std::fabs(c), 1e-7))));
}

double errorAfterRebuild(HarmonicAnalysis& a) {
  synthesizeCycle(a);
  return fitError(a);
}

// Phase search of harmonic h with halving steps; a harmonic h gets log2(512 / h) + 1 steps.
void searchPhase(HarmonicAnalysis& a, int h) {
  double c = errorAfterRebuild(a);
  double d = a.result.phaseAt(h);
  double s = 0.25;
  for (int m = 1; m <= kN / h; m *= 2, s *= 0.5) {
    double up = d + s;
    if (up > 1.0) up -= 1.0;
    a.result.setPhase(h, static_cast<float>(up));
    double e = errorAfterRebuild(a);
    if (e <= c) {
      d = up;
      c = e;
      continue;
    }
    double down = d - s;
    if (down < 0.0) down += 1.0;
    a.result.setPhase(h, static_cast<float>(down));
    e = errorAfterRebuild(a);
    if (e <= c) {
      d = down;
      c = e;
      continue;
    }
    a.result.setPhase(h, static_cast<float>(d));
    synthesizeCycle(a);
  }
}

// Level search of harmonic h with factors of 8 dB, then square roots of them. Returns
// whether a trial was taken.
bool searchLevel(HarmonicAnalysis& a, int h) {
  double b = fitError(a);
  double c = a.result.levelLinear(h);
  if (c < 1e-4) a.result.setLevelDb(h, -60.0f);  // a seed for the next synthesis
  bool taken = false;
  double q = 2.5119;
  while (q > 1.001) {
    bool moved = false;
    for (const double next : {c * q, c / q}) {
      const double e = trialFitError(a, h, next - c);
      if (e * 1.0001 < b) {
        c = next;
        storeLevel(a.result, h, c);
        std::memcpy(a.current, a.trial, sizeof a.current);
        b = e;
        moved = taken = true;
        break;
      }
    }
    if (!moved) q = std::sqrt(q);
  }
  return taken;
}

}  // namespace

HarmonicAnalysis::HarmonicAnalysis() { fillSineTable(*this); }

void fitHarmonics(HarmonicAnalysis& a, const float* input, int n) {
  a.done = false;
  if (input == nullptr || n <= 0) return;
  fillSineTable(a);
  resampleCycle(a, input, n);
  fitHarmonicLevels(a);
}

void resampleCycle(HarmonicAnalysis& a, const float* input, int n) {
  if (input == nullptr || n <= 0) return;
  // The input may be read one sample past its end; that sample counts as 0 here whatever
  // the caller's buffer holds.
  auto at = [&](long i) { return i < n ? static_cast<double>(input[i]) : 0.0; };
  double* t = a.target;
  if (n == kN) {
    for (int i = 0; i < kN; ++i) t[i] = input[i];
  } else if (n < kN) {
    const double step = n * 0.0019569471624266144;
    double pos = 0.0;
    for (int i = 0; i < kN - 1; ++i, pos += step) {
      const long k = static_cast<long>(pos);
      const double f = pos - static_cast<double>(k);
      t[i] = (1.0 - f) * at(k) + f * at(k + 1);
    }
    t[kN - 1] = input[n - 1];
  } else {
    const double r = static_cast<double>(n) / kN;
    double c = r, s = 0.0;
    long next = 0;
    for (int i = 0; i < kN; ++i) {
      while (c >= 1.0) {
        s += at(next++);
        c -= 1.0;
      }
      t[i] = (at(next) * c + s) * kN / n;
      s = (1.0 - c) * at(next);
      ++next;
      c = c + r - 1.0;
    }
  }
  double mean = 0.0;
  for (int i = 0; i < kN; ++i) mean += t[i];
  mean /= kN;
  double peak = 0.0;
  for (int i = 0; i < kN; ++i) {
    t[i] -= mean;
    peak = std::max(peak, std::fabs(t[i]));
  }
  a.cyclePeak = peak;
  const double g = 1.0 / std::max(peak, 0.001);
  for (int i = 0; i < kN; ++i) t[i] *= g;
}

const double* synthesizeCycle(HarmonicAnalysis& a) {
  std::fill(std::begin(a.current), std::end(a.current), 0.0);
  for (int h = 1; h <= 256; ++h) {
    const double l = a.result.levelLinear(h);
    if (h > 1 && !(l > 0.0)) continue;
    const int p = phaseOffset(a, h);
    for (int j = 0; j < kN; ++j) a.current[j] += l * a.sine[(h * j + p) & (kN - 1)];
  }
  return a.current;
}

double fitError(const HarmonicAnalysis& a) {
  double e = 0.0;
  for (int j = 0; j < kN; ++j) {
    const double d = a.current[j] - a.target[j];
    e += d * d;
  }
  return e;
}

double trialFitError(HarmonicAnalysis& a, int h, double change) {
  const int p = phaseOffset(a, h);
  double e = 0.0;
  for (int j = 0; j < kN; ++j) {
    a.trial[j] = a.current[j] + static_cast<float>(change * a.sine[(h * j + p) & (kN - 1)]);
    const double d = a.trial[j] - a.target[j];
    e += d * d;
  }
  return e;
}

void fitHarmonicLevels(HarmonicAnalysis& a) {
  LevelArray_c& r = a.result;
  r.reset();
  a.done = false;
  // A silent cycle fits nothing. Searching it anyway would leave residues of the search's
  // own seeds, which the final normalisation would lift to full level.
  if (!(a.cyclePeak >= HarmonicAnalysis::kSilentPeak)) {
    a.done = true;
    return;
  }
  // A harmonic found too quiet is seeded at -60 dB so that the next synthesis hears it; a
  // seed that no later trial confirmed was never part of the fit (the current synthesis
  // may not even contain it), so it does not survive into the result.
  bool unconfirmedSeed[HarmonicAnalysis::kHarmonics + 1] = {};
  for (int pass = 1; pass <= 2; ++pass) {
    for (int k = 1; k <= HarmonicAnalysis::kHarmonics; ++k) {
      for (int h = 1; h <= k; ++h) {
        if (h == k) {
          if (pass == 1) r.setLevelDb(h, h == 1 ? -20.0f : -40.0f);
          searchPhase(a, h);
        }
        const bool seeded = r.levelLinear(h) < 1e-4;
        const bool taken = searchLevel(a, h);
        if (taken)
          unconfirmedSeed[h] = false;
        else if (seeded)
          unconfirmedSeed[h] = true;
      }
    }
  }
  for (int h = 1; h <= HarmonicAnalysis::kHarmonics; ++h) {
    if (r.levelLinear(h) < 5e-5 || unconfirmedSeed[h]) {
      r.setLevelDb(h, -200.0f);
      r.setPhaseCode(h, 1);
    }
  }
  r.normalize();
  a.done = true;
}
