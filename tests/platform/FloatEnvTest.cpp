#include "platform/os/FloatEnv.h"

#include <gtest/gtest.h>

#include <cfloat>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define TEST_HAVE_MXCSR 1
#endif

namespace float_env_test {

namespace {

// volatile keeps the products at run time, where the control state applies.
float product(float a, float b) {
  volatile float x = a, y = b;
  return x * y;
}

TEST(DenormalScope, FlushesDenormalsInsideAndRestoresAfter) {
  const float tiny = FLT_MIN / 4.0f;  // a denormal
  ASSERT_GT(product(FLT_MIN, 0.25f), 0.0f);
  {
    plat::DenormalScope scope;
    EXPECT_EQ(product(FLT_MIN, 0.25f), 0.0f);  // result flushed
    EXPECT_EQ(product(tiny, 1.0f), 0.0f);      // input taken as zero
    EXPECT_EQ(product(FLT_MIN, 2.0f), FLT_MIN * 2.0f);  // normal numbers untouched
    {
      plat::DenormalScope nested;
      EXPECT_EQ(product(FLT_MIN, 0.25f), 0.0f);
    }
    EXPECT_EQ(product(FLT_MIN, 0.25f), 0.0f);  // the inner scope restored the outer state
  }
  EXPECT_EQ(product(FLT_MIN, 0.25f), tiny);
  EXPECT_EQ(product(tiny, 1.0f), tiny);
}

#ifdef TEST_HAVE_MXCSR
// A host thread may run with underflow traps on; flush-to-zero only works with them masked.
TEST(DenormalScope, MasksUnderflowWithFlushToZeroAndRestoresTheHostMask) {
  constexpr unsigned kUnderflowMask = 0x0800, kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
  const unsigned original = _mm_getcsr();
  const unsigned host = original & ~(kUnderflowMask | kFlushToZero | kDenormalsAreZero | 0x003Fu);  // no status flags
  _mm_setcsr(host);
  {
    plat::DenormalScope scope;
    const unsigned inside = _mm_getcsr();
    EXPECT_EQ(inside & (kUnderflowMask | kFlushToZero | kDenormalsAreZero), 0x8840u);
    if ((inside & kUnderflowMask) != 0) {
      EXPECT_EQ(product(FLT_MIN, 0.25f), 0.0f);  // flushed, no trap
    }
  }
  EXPECT_EQ(_mm_getcsr(), host);
  _mm_setcsr(original);
}
#endif

}  // namespace

}  // namespace float_env_test
