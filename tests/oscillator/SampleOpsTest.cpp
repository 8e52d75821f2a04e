/*
 * Checks operations that change plain float buffers in place: scaling to full level, differences
 * and running sums, and removal of a constant offset. Tests compare the changed samples, and the
 * returned gain or last sum where there is one, with hand-worked values or a saved copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "oscillator/SampleOps.h"

namespace sample_ops_test {

using namespace sampleops;

TEST(SampleOps, NormalizeMono) {
  std::vector<float> z(8, 0.0f);
  // Silence has no peak to divide by; the gain comes back as a large finite number and the samples
  // stay zero.
  EXPECT_EQ(normalizeMono(z.data(), 8), 1000000.0f);
  EXPECT_EQ(z[3], 0.0f);
  std::vector<float> a = {0.2f, -0.995f, 0.5f};
  // A peak this close to 1 is left alone instead of being raised by 1 / 0.995.
  EXPECT_EQ(normalizeMono(a.data(), 3), 1.0f);
  EXPECT_EQ(a[1], -0.995f);
  std::vector<float> one = {1.0f, -0.5f};
  EXPECT_EQ(normalizeMono(one.data(), 2), 1.0f);
  std::vector<float> two = {2.0f, -1.0f};
  EXPECT_EQ(normalizeMono(two.data(), 2), 0.5f);
  EXPECT_EQ(two[0], 1.0f);
  EXPECT_EQ(two[1], -0.5f);
  std::vector<float> small = {0.25f};
  EXPECT_EQ(normalizeMono(small.data(), 1), 4.0f);
  EXPECT_EQ(small[0], 1.0f);
  EXPECT_EQ(normalizeMono(nullptr, 4), 1.0f);
}

TEST(SampleOps, NormalizeStereo) {
  std::vector<float> l(4, 0.0f), r(4, 0.0f);
  normalizeStereo(l.data(), r.data(), 4);
  EXPECT_EQ(l[0], 0.0f);
  l = {0.5f, 0.1f};
  r = {-0.8f, 0.2f};
  // Both channels share one gain, taken from the louder peak: 1 / 0.8 = 1.25, so 0.5 becomes 0.625
  // and the balance is kept.
  normalizeStereo(l.data(), r.data(), 2);
  EXPECT_FLOAT_EQ(l[0], 0.625f);
  EXPECT_FLOAT_EQ(r[0], -1.0f);
}

TEST(SampleOps, DifferentiateThenIntegrateRoundTrips) {
  std::vector<float> v(100);
  for (int i = 0; i < 100; ++i) v[i] = std::sin(i * 0.3f) + 0.1f * i;
  auto orig = v;
  differentiateSamples(v.data(), 100);
  EXPECT_NEAR(v[5], orig[5] - orig[4], 1e-6);
  // The running sum can restore the samples only because differentiating leaves the first one as
  // it was; its return value is the last sum.
  float last = integrateSamples(v.data(), 100);
  EXPECT_NEAR(last, orig[99], 1e-4);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(v[i], orig[i], 1e-4);
}

TEST(SampleOps, RemoveDcOffset) {
  std::vector<float> small(40, 0.5f);
  // Forty samples are too few for the correction, so the buffer keeps its offset.
  removeDcOffsetAuto(small.data(), 40);
  EXPECT_EQ(small[20], 0.5f);
  for (int n : {100, 128, 1024, 5000}) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = 0.3f + 0.5f * std::sin(i * 0.05f);
    removeDcOffsetAuto(v.data(), n);
    double sum = std::accumulate(v.begin(), v.end(), 0.0);
    EXPECT_NEAR(sum, 0.0, 1e-3 * n) << n;
  }
  // Edge length: the first sample keeps its value (times the rescale), the middle loses d.
  std::vector<float> c(100, 1.0f);
  removeDcOffset(c.data(), 100, 75.0);  // E = 25, d = 75 / 75 = 1, f = 0.5
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[50], 0.0f);
  EXPECT_FLOAT_EQ(c[99], 0.5f);
  // Sample 24 is the last of the 25 edge samples and already loses the whole of d.
  EXPECT_FLOAT_EQ(c[24], 0.0f);
}

}  // namespace sample_ops_test
