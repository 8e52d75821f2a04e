/*
 * Computes two gain tables for a sample rate and shares them between all holders of that rate. A
 * global table, guarded by one lock, maps each rate to its tables and a holder count. Each
 * successful acquire needs one release; the last one frees the tables.
 */
#include "oscillator/render/LevelCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/AllocationShortage.h"
#include "framework/Lock_c.h"

namespace {
struct LevelCurvesTag {};
// Filled under the lasting lock; a pair listed is never changed, and freed with its last holder.
struct Table {
  float rates[LevelCurves::kSharedRates];
  LevelCurves* pairs[LevelCurves::kSharedRates];
  int holders[LevelCurves::kSharedRates];
  int count;
};
Table gTable{};
constexpr LevelCurves kZeros{};

// Compares bits, not values: a NaN rate finds its own entry again, while 0.0 and -0.0 count as
// different rates.
bool sameRate(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

void LevelCurves::build(float rate) {
  const double r = static_cast<double>(rate);
  // Rates up to 44100, and zero, negative or NaN ones, give 1; 88200 gives 0.5.
  const double factor = r > 0.0 ? std::min(44100.0 / r, 1.0) : 1.0;
  const double bandFactor = std::pow(factor, 0.93);
  for (int i = 0; i < kPoints; ++i) {
    const double a = std::pow(2.0, static_cast<double>(i) * 10.0 / 2047.0 - 5.0);
    const double x = a * 0.028444500640034676;
    double b = 1.0;
    if (i > 1024) {
      const double c = 20.48 * x;
      const double d = std::clamp(c * 0.5, 0.0, 0.8);
      const double e0 = std::max((c - 1.0) * 0.7, 0.0);
      const double e = std::max((c - 2.0) * 0.1, 0.0);
      // At the last point x is about 0.91 and c about 18.6, so the sum reaches about 1.9 and is
      // capped at 1.3.
      b = std::min(1.0 + 0.01 * d + 0.01 * e0 + 0.1 * e * e * e * e, 1.3);
    }
    const double s = std::sin(1.570796 * x);
    band[i] = static_cast<float>(s * b * bandFactor);
    stage[i] = static_cast<float>(s * factor);
  }
}

const LevelCurves* LevelCurves::acquire(float rate) {
  ScopedLock_c hold(lastingLock<LevelCurvesTag>());
  if (!hold.held()) return nullptr;
  for (int i = 0; i < gTable.count; ++i)
    if (sameRate(gTable.rates[i], rate)) {
      ++gTable.holders[i];
      return gTable.pairs[i];
    }
  // Checked after the search, so a full table still serves the rates it holds. Callers must handle
  // null.
  if (gTable.count == kSharedRates) return nullptr;
  LevelCurves* made = AllocationShortage::check(new (std::nothrow) LevelCurves);
  if (made == nullptr) return nullptr;
  made->build(rate);
  gTable.rates[gTable.count] = rate;
  gTable.pairs[gTable.count] = made;
  gTable.holders[gTable.count] = 1;
  ++gTable.count;
  return made;
}

void LevelCurves::release(const LevelCurves* pair) {
  if (pair == nullptr) return;
  // Past the bounded wait the hold is kept: the pair outlives its holders rather than being
  // freed under another.
  ScopedLock_c hold(lastingLock<LevelCurvesTag>());
  if (!hold.held()) return;
  for (int i = 0; i < gTable.count; ++i) {
    if (gTable.pairs[i] != pair) continue;
    if (--gTable.holders[i] == 0) {
      delete gTable.pairs[i];
      // The last entry fills the gap, keeping the first count entries in use; their order may
      // change.
      const int last = --gTable.count;
      gTable.rates[i] = gTable.rates[last];
      gTable.pairs[i] = gTable.pairs[last];
      gTable.holders[i] = gTable.holders[last];
    }
    return;
  }
}

const LevelCurves& LevelCurves::zeros() { return kZeros; }

int LevelCurves::sharedCount() {
  ScopedLock_c hold(lastingLock<LevelCurvesTag>());
  // A 0 can also mean the lock was not obtained.
  return hold.held() ? gTable.count : 0;
}
