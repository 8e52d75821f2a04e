#include "platform/os/Random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace random_test {

namespace {

TEST(Random, FollowsTheRunTimeSequenceAfterSeeding) {
  // The C run time's generator from seed 1 and seed 12345.
  plat::seedRand15(1);
  const int fromOne[] = {41, 18467, 6334, 26500, 19169};
  for (int expected : fromOne) EXPECT_EQ(plat::rand15(), expected);
  plat::seedRand15(12345);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(plat::rand15());
  plat::seedRand15(12345);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(plat::rand15(), first[i]);
}

TEST(Random, CoversTheWholeRangeAndNothingElse) {
  plat::seedRand15(7);
  int lowest = plat::kRandMax, highest = 0;
  long long sum = 0;
  const int n = 400000;
  for (int i = 0; i < n; ++i) {
    const int v = plat::rand15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, plat::kRandMax);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    sum += v;
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, plat::kRandMax);
  EXPECT_NEAR(static_cast<double>(sum) / n, plat::kRandMax / 2.0, 100.0);
}

TEST(Random, ConcurrentCallersEachGetADistinctStepOfTheSequence) {
  // Every call advances the shared state exactly once, so the values drawn by four threads
  // are, as a multiset, the values of one thread drawing them all.
  const int perThread = 20000, threads = 4;
  plat::seedRand15(99);
  std::multiset<int> expected;
  for (int i = 0; i < perThread * threads; ++i) expected.insert(plat::rand15());
  plat::seedRand15(99);
  std::vector<std::vector<int>> drawn(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) drawn[t].push_back(plat::rand15());
    });
  for (auto& th : pool) th.join();
  std::multiset<int> got;
  for (auto& v : drawn) got.insert(v.begin(), v.end());
  EXPECT_EQ(got, expected);
}

}  // namespace

}  // namespace random_test
