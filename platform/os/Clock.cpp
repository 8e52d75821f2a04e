#include "platform/os/Clock.h"

#include <atomic>
#include <chrono>

#include "platform/os/ClockRaw.h"

namespace plat {

namespace {
// First reading of the process; readings count from kStartValue so the clock is well above
// zero (and positive as a signed value for weeks), whatever the machine's uptime.
constexpr uint32_t kStartValue = 100000;

uint32_t realClock() {
  static const uint32_t base = detail::rawMonotonicMs();
  return detail::rawMonotonicMs() - base + kStartValue;
}

std::atomic<ClockSource> gSource{nullptr};
std::atomic<WallClockSource> gWallSource{nullptr};
}  // namespace

uint32_t timeMs() {
  const ClockSource source = gSource.load(std::memory_order_acquire);
  return source ? source() : realClock();
}

void setClockSource(ClockSource source) { gSource.store(source, std::memory_order_release); }

int64_t unixSeconds() {
  const WallClockSource source = gWallSource.load(std::memory_order_acquire);
  if (source) return source();
  // The system clock's epoch is 1970-01-01 UTC (guaranteed since C++20); its count is 64-bit.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void setWallClockSource(WallClockSource source) { gWallSource.store(source, std::memory_order_release); }

}  // namespace plat
