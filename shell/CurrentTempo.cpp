#include "shell/CurrentTempo.h"

#include <atomic>

namespace {
std::atomic<double> gBpm{CurrentTempo::kDefaultBpm};
std::atomic<double> gReciprocal{1.0 / CurrentTempo::kDefaultBpm};
}  // namespace

namespace CurrentTempo {

double bpm() { return gBpm.load(std::memory_order_relaxed); }
double reciprocal() { return gReciprocal.load(std::memory_order_relaxed); }

void set(double value) {
  gBpm.store(value, std::memory_order_relaxed);
  gReciprocal.store(1.0 / value, std::memory_order_relaxed);
}

void reset() { set(kDefaultBpm); }

}  // namespace CurrentTempo
