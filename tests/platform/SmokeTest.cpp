#include <gtest/gtest.h>

namespace smoke_test {

TEST(Build, CompilesWithProjectFlags) {
  // -ffp-contract=off must hold: a*b+c rounds twice, exactly as written.
  volatile double a = 1.0 + 1e-8, b = 1.0 - 1e-8, c = -1.0;
  double r = a * b + c;
  EXPECT_EQ(r, static_cast<double>(a * b) + c);
}

}  // namespace smoke_test
