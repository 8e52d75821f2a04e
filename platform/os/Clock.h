#pragma once
#include <cstdint>

namespace plat {

// Milliseconds with timeGetTime semantics: 32-bit, wraps, compared by signed difference.
// The value starts positive (well above 0) so "a time above 0" tests hold.
uint32_t timeMs();

// Signed difference a - b of two clock readings, correct across the wrap.
inline int32_t msDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Tests replace the clock with one they drive; nullptr restores the real clock.
using ClockSource = uint32_t (*)();
void setClockSource(ClockSource source);

// Wall-clock seconds since 1970-01-01 UTC. 64 bits on every target, so dates past
// 2038-01-19 stay positive and in order (a 32-bit time_t, as 32-bit C run-times may have,
// turns negative there).
int64_t unixSeconds();

// Tests replace the wall clock with one they drive; nullptr restores the real one.
using WallClockSource = int64_t (*)();
void setWallClockSource(WallClockSource source);

}  // namespace plat
