#pragma once
#include <cstdint>

namespace plat {

// Process-wide random generator with the Windows C run-time contract the formulas assume:
// values 0..32767 (kRandMax). Seedable; safe to call from any thread (never blocks).
constexpr int kRandMax = 32767;
int rand15();
void seedRand15(uint32_t seed);

}  // namespace plat
