/*
 * Pins the small numeric helpers that effects share: two power approximations, the mapping of a
 * frequency to its place in a ten-octave range, and the interpolated read from a ring buffer. A
 * table fixes the helpers' own figures, and the ring read is checked against hand-worked values
 * and then against a reference that calls nearbyint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "effects/VariatorBase_c.h"

namespace effect_arithmetic_test {

namespace {

struct Case {
  const char* what;
  double (*fn)(double);
  double x;
  double expected;
  double tolerance;
};

// The wrappers give the helpers the plain signature that the table's function pointer takes.
double pow32(double x) { return pow32Approx(x); }
double pow16(double x) { return pow16Approx(x); }
// The position is log2(x / 20) / 10, so 640 Hz, five octaves above 20 Hz, gives 0.5.
double octave(double x) { return octavePosition(x); }

TEST(EffectArithmetic, TableOfValues) {
  // The figures of the approximations themselves, and how near they come to the powers.
  const Case cases[] = {
      {"pow32(0)", pow32, 0.0, 1.0, 0.0},
      {"pow32(1)", pow32, 1.0, 32.26537192346784, 1e-12},
      {"pow32(-1)", pow32, -1.0, 0.031583161737420234, 1e-15},
      {"pow32(2)", pow32, 2.0, 991.2945024097232, 1e-9},
      {"pow32(-2)", pow32, -2.0, 0.0009998438890173648, 1e-15},
      {"pow32(0.5)", pow32, 0.5, 5.6632268716738565, 1e-12},
      {"pow32(1) ~ 32", pow32, 1.0, 32.0, 0.3},
      {"pow32(-2) ~ 1/1024", pow32, -2.0, 1.0 / 1024.0, 3e-5},
      {"pow16(0)", pow16, 0.0, 1.0, 0.0},
      {"pow16(1)", pow16, 1.0, 15.90160778425146, 1e-12},
      {"pow16(-1)", pow16, -1.0, 0.06211511454627546, 1e-15},
      {"pow16(0.5)", pow16, 0.5, 4.024009539178795, 1e-12},
      {"pow16(-0.5)", pow16, -0.5, 0.25084804361375995, 1e-15},
      {"pow16(1) ~ 16", pow16, 1.0, 16.0, 0.1},
      {"octave(20)", octave, 20.0, 0.0, 1e-9},
      {"octave(640)", octave, 640.0, 0.5, 1e-9},
      {"octave(20480)", octave, 20480.0, 1.0, 1e-9},
      {"octave(40)", octave, 40.0, 0.1, 1e-9},
  };
  // The narrow tolerances hold the approximations to their own figures, while the rows marked "~"
  // bound the distance from the true power: 32.265 against 32 is allowed 0.3.
  for (const Case& c : cases) EXPECT_NEAR(c.fn(c.x), c.expected, c.tolerance) << c.what;
}

// The mask 7 wraps the index of an 8-sample ring. Position 7.5 lies between the last sample, 7,
// and the first, 0, and gives 3.5; 1000003.5 wraps to 3.5. A position that is not finite gives 0.
TEST(EffectArithmetic, ReadInterpolatedWrapsThroughTheMask) {
  float ring[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  struct {
    double position;
    float expected;
  } cases[] = {{0.0, 0.0f}, {2.0, 2.0f}, {2.25, 2.25f}, {6.5, 6.5f}, {7.5, 3.5f}, {8.0, 0.0f}, {9.75, 1.75f},
               {1000003.5, 3.5f}};
  for (auto& c : cases) EXPECT_FLOAT_EQ(readInterpolated(ring, c.position, 7), c.expected) << c.position;
  EXPECT_EQ(readInterpolated(ring, NAN, 7), 0.0f);
  EXPECT_EQ(readInterpolated(ring, INFINITY, 7), 0.0f);
}

// The read rounds without a library call; it matches nearbyint exactly, at half-sample
// boundaries, for negative positions and up to the largest positions it accepts.
TEST(EffectArithmetic, ReadInterpolatedRoundsAsNearbyint) {
  float ring[16];
  // Squares make each pair of neighbours differ by another amount, so reading the wrong pair
  // cannot go unnoticed as it might on a straight line.
  for (int i = 0; i < 16; ++i) ring[i] = float(i * i) - 7.25f;
  auto reference = [&](double position) {
    // Acts as a floor: 2.25 becomes about 1.75 and rounds to 2. The offset stays just under one
    // half because nearbyint rounds ties to even: 3.0 - 0.5 = 2.5 would give 2 instead of 3.
    const double whole = std::nearbyint(position - 0.499999999999);
    const double fraction = position - whole;
    // Going through a signed 64-bit integer lets negative positions wrap: -0.5 has the whole part
    // -1, which the mask turns into 15, and its neighbour is sample 0.
    const uint32_t i = static_cast<uint32_t>(static_cast<int64_t>(whole));
    return static_cast<float>(ring[i & 15] * (1.0 - fraction) + ring[(i + 1u) & 15] * fraction);
  };
  std::mt19937_64 rng(7);
  std::vector<double> positions = {0.0, 0.5, 1.0, 1.5, 2.499999999999, 2.5, -0.5, -1.0, -1.5, 1.0e15 + 0.5,
                                   2.0e15 - 1.0, 2.0e15, 2.0e15 + 3.5, 8.9e15, -8.9e15};
  for (int k = 0; k < 20000; ++k) {
    const double scale = std::pow(10.0, double(rng() % 16));
    // Draws positions of either sign in magnitudes up to 1e15; the next line adds exact
    // half-sample positions, where the rounding is most delicate.
    positions.push_back((double(rng() % 2000001) / 1000000.0 - 1.0) * scale);
    positions.push_back(double(int64_t(rng() % 1000000)) + 0.5);
  }
  for (double p : positions) ASSERT_EQ(readInterpolated(ring, p, 15), reference(p)) << p;
}

}  // namespace

}  // namespace effect_arithmetic_test
