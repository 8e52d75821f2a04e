#include "oscillator/HarmonicSineBank.h"

#include <cmath>
#include <new>

#include "framework/Lock_c.h"

namespace {
// A lasting lock: the last owner may be a store held in a static object, let go at exit.
struct SineBankTag {};
Lock_c& bankLock() { return lastingLock<SineBankTag>(); }
std::atomic<int> gOwners{0};
std::atomic<int> gBuilds{0};
std::atomic<bool> gFailBuilds{false};
std::atomic<float**> gTables{nullptr};

void freeTables(float** t) {
  if (!t) return;
  for (int k = 0; k < HarmonicSineBank::kTables; ++k) delete[] t[k];
  delete[] t;
}

// Only table 0 evaluates the sine; the others are read from it by index arithmetic, so
// every table holds exactly the float values of table 0. A partly failed build leaves no
// bank at all, so no reader can meet a missing table.
float** buildTables() {
  if (gFailBuilds.load()) return nullptr;
  float** t = new (std::nothrow) float*[HarmonicSineBank::kTables];
  if (!t) return nullptr;
  for (int k = 0; k < HarmonicSineBank::kTables; ++k) t[k] = nullptr;
  for (int k = 0; k < HarmonicSineBank::kTables; ++k) {
    t[k] = new (std::nothrow) float[HarmonicSineBank::kTableFloats];
    if (!t[k]) {
      freeTables(t);
      return nullptr;
    }
  }
  const int N = HarmonicSineBank::kPeriod;
  for (int n = 0; n < N; ++n) t[0][n] = static_cast<float>(std::sin(n * 0.0030679615757712823));
  t[0][N] = 0.0f;
  for (int k = 1; k < HarmonicSineBank::kTables; ++k) {
    for (int n = 0; n < N; ++n) t[k][n] = t[0][((k + 1) * n) & (N - 1)];
    t[k][N] = 0.0f;
  }
  return t;
}
}  // namespace

bool HarmonicSineBank::acquire() {
  ScopedLock_c hold(bankLock());
  if (!hold.held()) {
    // Only the lock may build or free the bank, but joining owners that hold one needs no
    // lock: the count cannot reach zero meanwhile, so the bank (or its absence) stays. With
    // no owner there is nothing to join: no reference.
    for (int n = gOwners.load(); n > 0;)
      if (gOwners.compare_exchange_weak(n, n + 1)) return true;
    return false;
  }
  if (gOwners.fetch_add(1) + 1 == 1 || gTables.load() == nullptr) {
    // The first owner builds; a later owner retries only when an earlier build failed
    // and nobody holds a bank yet.
    if (gTables.load() == nullptr) {
      float** t = buildTables();
      if (t) {
        gBuilds.fetch_add(1);
        gTables.store(t, std::memory_order_release);
      }
    }
  }
  return true;
}

void HarmonicSineBank::release() {
  ScopedLock_c hold(bankLock());
  if (!hold.held()) {
    // The reference goes; the bank of the last one stays for the next owner, who finds it
    // built, and the last release made under the lock frees it.
    for (int n = gOwners.load(); n > 0;)
      if (gOwners.compare_exchange_weak(n, n - 1)) return;
    return;
  }
  int left = gOwners.fetch_sub(1) - 1;
  if (left <= 0) {
    if (left < 0) gOwners.store(0);
    float** t = gTables.exchange(nullptr);
    freeTables(t);
  }
}

const float* const* HarmonicSineBank::tables() { return gTables.load(std::memory_order_acquire); }
int HarmonicSineBank::ownerCount() { return gOwners.load(); }
int HarmonicSineBank::buildCount() { return gBuilds.load(); }
Lock_c& HarmonicSineBank::lockForTesting() { return bankLock(); }
void HarmonicSineBank::failNextBuildsForTesting(bool fail) { gFailBuilds.store(fail); }
