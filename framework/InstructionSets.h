#pragma once
// The widest instruction set the vector kernels may use. Every form gives the same samples to
// the bit, so the choice is one of speed only: by default the widest the processor has; tests
// and benchmarks narrow it with the environment variable VELTRANE_ISA (sse2, avx2 or avx512),
// read once, the first time any kernel choice asks. A value that names no set is told on
// standard error, and the kernels then run the narrowest set (SSE2) rather than a guess.

namespace isa {

enum Set : int { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// Whether the kernels may run `s`: the processor has it and VELTRANE_ISA allows it. Only
// 64-bit builds with GCC or Clang carry the AVX2 and AVX-512 forms.
bool runs(Set s);
// The widest set the kernels run.
Set widest();
// VELTRANE_ISA's value when it names no set, else nullptr (unset or known).
const char* unknownRequest();
// VELTRANE_ISA's set, or -1 when it is unset or unknown.
int requested();
// "sse2", "avx2", "avx512".
const char* name(Set s);

}  // namespace isa
