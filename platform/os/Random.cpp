#include "platform/os/Random.h"

#include <atomic>

namespace plat {

namespace {
// The C run time's linear congruential generator; its state starts as after srand(1).
std::atomic<uint32_t> gState{1};
}  // namespace

int rand15() {
  uint32_t current = gState.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = current * 214013u + 2531011u;
  } while (!gState.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFFu);
}

void seedRand15(uint32_t seed) { gState.store(seed, std::memory_order_relaxed); }

}  // namespace plat
