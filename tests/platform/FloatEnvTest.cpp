#include "platform/os/FloatEnv.h"

#include <gtest/gtest.h>

#include <cfloat>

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

}  // namespace
