/*
 * Checks the millisecond clock against a real sleep, over many reads in a row, and with its source
 * replaced by a global set by hand. Times are unsigned 32-bit counts compared through a signed
 * difference, so their order survives the wrap.
 */
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include "platform/os/Sleep.h"

namespace clock_test {

namespace {

uint32_t gFake = 0;
uint32_t fakeClock() { return gFake; }

TEST(Clock, StartsPositiveAndAdvancesWithSleep) {
  const uint32_t a = plat::timeMs();
  // Read as signed, a start at 0x80000000 or above would be negative and fail.
  EXPECT_GT(static_cast<int32_t>(a), 0);
  plat::sleepMs(30);
  const uint32_t b = plat::timeMs();
  // Sleeping never returns early; an upper bound is not asserted (loaded machines).
  EXPECT_GE(plat::msDiff(b, a), 25);
}

TEST(Clock, NeverGoesBackwards) {
  uint32_t last = plat::timeMs();
  for (int i = 0; i < 10000; ++i) {
    const uint32_t now = plat::timeMs();
    ASSERT_GE(plat::msDiff(now, last), 0);
    last = now;
  }
}

TEST(Clock, SourceCanBeReplacedAndRestored) {
  plat::setClockSource(&fakeClock);
  gFake = 1234;
  EXPECT_EQ(plat::timeMs(), 1234u);
  gFake = 0xFFFFFFF0u;
  EXPECT_EQ(plat::timeMs(), 0xFFFFFFF0u);
  // Null restores the real clock. The source is global, so later tests would otherwise read gFake.
  plat::setClockSource(nullptr);
  EXPECT_NE(plat::timeMs(), 0xFFFFFFF0u);
}

TEST(Clock, SignedDifferenceHoldsAcrossTheWrap) {
  struct Case {
    uint32_t a, b;
    int32_t diff;
  };
  // 10 - 0xFFFFFFF6 is 20 modulo 2^32. A distance of exactly 0x80000000 comes out as INT32_MIN.
  const Case cases[] = {
      {10u, 0xFFFFFFF6u, 20},   // after the wrap
      {0xFFFFFFF6u, 10u, -20},  // before the wrap
      {1000u, 400u, 600},
      {400u, 1000u, -600},
      {0x80000000u, 0u, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::msDiff(c.a, c.b), c.diff) << c.a << " - " << c.b;
}

}  // namespace

}  // namespace clock_test
