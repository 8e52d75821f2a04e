#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "oscillator/render/GenVeltraneRig.h"
#include "oscillator/HarmonicSineBank.h"

namespace harmonic_sine_bank_test {

namespace {

// Every test leaves the bank without owners, so each starts from "absent".
class SineBankTest : public ::testing::Test {
protected:
  void SetUp() override {
    bankrig::releaseSharedStores();  // the bank tests' stores would keep it alive
    ASSERT_EQ(HarmonicSineBank::ownerCount(), 0);
  }
};

TEST_F(SineBankTest, BuiltByFirstOwnerFreedByLast) {
  int builds = HarmonicSineBank::buildCount();
  EXPECT_FALSE(HarmonicSineBank::present());
  ASSERT_TRUE(HarmonicSineBank::acquire());
  EXPECT_EQ(HarmonicSineBank::buildCount(), builds + 1);
  const float* const* first = HarmonicSineBank::tables();
  ASSERT_TRUE(HarmonicSineBank::acquire());
  EXPECT_EQ(HarmonicSineBank::buildCount(), builds + 1);  // not rebuilt
  EXPECT_EQ(HarmonicSineBank::tables(), first);
  HarmonicSineBank::release();
  EXPECT_TRUE(HarmonicSineBank::present());
  HarmonicSineBank::release();
  EXPECT_FALSE(HarmonicSineBank::present());
  ASSERT_TRUE(HarmonicSineBank::acquire());  // a later owner builds it anew
  EXPECT_EQ(HarmonicSineBank::buildCount(), builds + 2);
  HarmonicSineBank::release();
}

TEST_F(SineBankTest, TablesAreIndexArithmeticOnTableZero) {
  ASSERT_TRUE(HarmonicSineBank::acquire());
  const float* const* t = HarmonicSineBank::tables();
  EXPECT_EQ(t[0][512], 1.0f);
  EXPECT_EQ(t[1][256], t[0][512]);
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(t[k][0], 0.0f);
    for (int n = 0; n < 2048; n += 37) ASSERT_EQ(t[k][n], t[0][((k + 1) * n) % 2048]) << k << " " << n;
  }
  // Table 0 holds one period of a sine (float rounding of the double value).
  for (int n = 0; n < 2048; n += 101) EXPECT_NEAR(t[0][n], std::sin(n * 2.0 * std::numbers::pi / 2048.0), 1e-7);
  HarmonicSineBank::release();
}

TEST_F(SineBankTest, ConcurrentOwnersBuildOnce) {
  int builds = HarmonicSineBank::buildCount();
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::atomic<int> sawFullBank{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      if (HarmonicSineBank::acquire()) {
        const float* const* t = HarmonicSineBank::tables();
        // Every owner must see a complete bank: the last table is filled.
        if (t && t[255][1] == t[0][256]) ++sawFullBank;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(sawFullBank.load(), kThreads);
  EXPECT_EQ(HarmonicSineBank::buildCount(), builds + 1);
  EXPECT_EQ(HarmonicSineBank::ownerCount(), kThreads);
  threads.clear();
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([] { HarmonicSineBank::release(); });
  for (auto& th : threads) th.join();
  EXPECT_EQ(HarmonicSineBank::ownerCount(), 0);
  EXPECT_FALSE(HarmonicSineBank::present());
}

TEST_F(SineBankTest, FailedBuildLeavesNoBank) {
  HarmonicSineBank::failNextBuildsForTesting(true);
  EXPECT_TRUE(HarmonicSineBank::acquire());  // a reference, without a bank
  EXPECT_FALSE(HarmonicSineBank::present());
  EXPECT_EQ(HarmonicSineBank::tables(), nullptr);
  HarmonicSineBank::failNextBuildsForTesting(false);
  // A later owner may build it.
  EXPECT_TRUE(HarmonicSineBank::acquire());
  HarmonicSineBank::release();
  HarmonicSineBank::release();
  EXPECT_FALSE(HarmonicSineBank::present());
}

}  // namespace

}  // namespace harmonic_sine_bank_test
