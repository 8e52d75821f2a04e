/*
 * Reads the monotonic clock in milliseconds, cut to 32 bits, so it wraps after about 49.7 days.
 */
#include "platform/os/ClockRaw.h"

#include <time.h>

namespace plat::detail {

uint32_t rawMonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace plat::detail
