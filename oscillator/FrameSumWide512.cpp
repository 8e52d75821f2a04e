// The frame sum with sixteen-lane vectors, compiled for AVX-512 and chosen at run time where
// the processor has it, eight frames at a time. The
// same operations in the same order as the four- and eight-lane forms (the build forbids
// contracting a multiply and an add into one), so every form gives the same samples bit for
// bit. A file of its own: the kernel's templates take the target of the file they are
// defined in.
#include <cstring>

#include "framework/TargetPragmas.h"
#include "framework/InstructionSets.h"
#include "oscillator/FrameBuilder.h"

#if defined(__GNUC__) && defined(__x86_64__)

VELTRANE_TARGET_BEGIN("avx512f")
#include "oscillator/FrameSumKernel.h"

namespace framesum::wide512 {

void sumFrames(int count, const float* amp, const int* shift, const float* const* sines,
               const ActiveHarmonics* active, float* const* out) {
  framesum::sumFrames<16, kGroup512>(count, amp, shift, sines, active, out);
}

}  // namespace framesum::wide512

VELTRANE_TARGET_END

namespace framesum::wide512 {
bool available() { return isa::runs(isa::kAvx512); }
}  // namespace framesum::wide512

#else

namespace framesum::wide512 {
bool available() { return false; }
void sumFrames(int, const float*, const int*, const float* const*, const ActiveHarmonics*, float* const*) {}
}  // namespace framesum::wide512

#endif
