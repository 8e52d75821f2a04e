#include "platform/os/FloatEnv.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define PLAT_HAVE_MXCSR 1
#endif

namespace plat {

namespace {
constexpr uint32_t kFlushToZero = 0x8000;       // results below the normal range become 0
constexpr uint32_t kDenormalsAreZero = 0x0040;  // such inputs count as 0
// Flush-to-zero only acts while underflow is masked; a host that unmasks it would get traps.
constexpr uint32_t kMaskUnderflow = 0x0800;
}  // namespace

#ifdef PLAT_HAVE_MXCSR
DenormalScope::DenormalScope() : saved_(_mm_getcsr()) {
  _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero | kMaskUnderflow);
}
DenormalScope::~DenormalScope() { _mm_setcsr(saved_); }
#else
DenormalScope::DenormalScope() : saved_(kFlushToZero | kDenormalsAreZero) {}
DenormalScope::~DenormalScope() {}
#endif

}  // namespace plat
