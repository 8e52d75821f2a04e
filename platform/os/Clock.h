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

}  // namespace plat
