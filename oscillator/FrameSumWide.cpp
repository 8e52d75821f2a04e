// The frame sum with eight-lane vectors, compiled for AVX2 and chosen at run time where the
// processor has it. The same operations in the same order as the four-lane form (no fused
// multiply-add), so both give the same samples bit for bit.
#include <cstring>

#include "framework/TargetPragmas.h"
#include "framework/InstructionSets.h"
#include "oscillator/FrameBuilder.h"

#if defined(__GNUC__) && defined(__x86_64__)

VELTRANE_TARGET_BEGIN("avx2")
#include "oscillator/FrameSumKernel.h"

namespace framesum::wide {

void sumFrames(int count, const float* amp, const int* shift, const float* const* sines,
               const ActiveHarmonics* active, float* const* out) {
  framesum::sumFrames<8, kGroup>(count, amp, shift, sines, active, out);
}

}  // namespace framesum::wide

VELTRANE_TARGET_END

namespace framesum::wide {
bool available() { return isa::runs(isa::kAvx2); }
}  // namespace framesum::wide

#else

#include "oscillator/FrameSumKernel.h"

namespace framesum::wide {
bool available() { return false; }
void sumFrames(int, const float*, const int*, const float* const*, const ActiveHarmonics*, float* const*) {}
}  // namespace framesum::wide

#endif
