/*
 * Gives the process one host tempo and its reciprocal, either by forwarding to CurrentTempo when
 * its header is found at build time or from two atomics of its own.
 */
#include "shell/CurrentTempo.h"

#if __has_include("voice/NoteLengthTable.h")
#include "voice/NoteLengthTable.h"

namespace HostTempo {
double bpm() { return CurrentTempo::bpm(); }
double reciprocal() { return CurrentTempo::reciprocal(); }
void set(double value) { CurrentTempo::set(value); }
void reset() { CurrentTempo::set(kDefaultBpm); }
}  // namespace HostTempo

#else
#include <atomic>

namespace {
std::atomic<double> gBpm{HostTempo::kDefaultBpm};
std::atomic<double> gReciprocal{1.0 / HostTempo::kDefaultBpm};
}  // namespace

namespace HostTempo {

double bpm() { return gBpm.load(std::memory_order_relaxed); }
double reciprocal() { return gReciprocal.load(std::memory_order_relaxed); }

void set(double value) {
  gBpm.store(value, std::memory_order_relaxed);
  // Divided once here so that readers need not; 120 BPM stores about 0.00833.
  gReciprocal.store(1.0 / value, std::memory_order_relaxed);
}

void reset() { set(kDefaultBpm); }

}  // namespace HostTempo
#endif
