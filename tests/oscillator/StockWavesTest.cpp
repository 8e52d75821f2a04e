/*
 * Checks the built-in filter shapes and harmonic spectra that fill a LevelArray_c. Filter presets
 * write 241 band levels, and the expected values follow the slope in dB per band on either side of
 * band 120. StockWave::amplitudes gives signed factors with harmonic k at index k - 1, and
 * buildCurve turns them into levels at point k, with the sign moved into the phase. Levels pass
 * through the byte coding, so they are compared with a small tolerance and cannot go below -97 dB.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "oscillator/HarmonicShaper.h"
#include "oscillator/StockWaves.h"

namespace stock_waves_test {

namespace {

std::unique_ptr<LevelArray_c> preset(int p) {
  auto f = std::make_unique<LevelArray_c>(241, false);
  filterShapePreset(p, *f);
  return f;
}

TEST(FilterPresets, FlatForZeroAndUnknownNumbers) {
  for (int p : {0, 14, -1}) {
    auto f = preset(p);
    // A new array starts at -97 dB, so 0 dB everywhere shows that the preset wrote every band,
    // even for a number it does not know.
    for (int i = 0; i < 241; ++i) ASSERT_EQ(f->levelDb(i), 0.0f) << p << " " << i;
  }
}

TEST(FilterPresets, LowAndHighPass) {
  auto lp12 = preset(2);
  EXPECT_NEAR(lp12->levelDb(120), -12.0f, 3e-3);
  // Twelve bands past the corner the level has fallen by 12 dB more, which is 1 dB per band.
  EXPECT_NEAR(lp12->levelDb(132), -24.0f, 3e-3);
  EXPECT_NEAR(lp12->levelDb(119), -11.38f, 0.01f);
  EXPECT_NEAR(lp12->levelDb(85), -1.4517f, 0.01f);  // top of the knee, 35 bands below the corner
  EXPECT_EQ(lp12->levelDb(84), 0.0f);
  auto lp30 = preset(1);
  EXPECT_NEAR(lp30->levelDb(119), -10.14f, 0.01f);
  // This slope is 2.5 dB per band: four bands past a corner at -12 dB give -12 - 10 = -22.
  EXPECT_NEAR(lp30->levelDb(124), -22.0f, 3e-3);
  auto lp24 = preset(3);
  EXPECT_NEAR(lp24->levelDb(126), -24.0f, 3e-3);
  auto hp12 = preset(5);  // the mirror image
  EXPECT_NEAR(hp12->levelDb(120), -12.0f, 3e-3);
  // Band i here matches band 240 - i of the low pass, so 108 answers to 132 above.
  EXPECT_NEAR(hp12->levelDb(108), -24.0f, 3e-3);
  EXPECT_NEAR(hp12->levelDb(121), -11.38f, 0.01f);
  EXPECT_NEAR(preset(4)->levelDb(121), -10.14f, 0.01f);
  EXPECT_NEAR(preset(6)->levelDb(114), -24.0f, 3e-3);
}

TEST(FilterPresets, BandPassNotchAndComb) {
  auto bp12 = preset(7), bp24 = preset(8), bp48 = preset(9);
  EXPECT_NEAR(bp12->levelDb(120), -2.0f, 0.01f);
  EXPECT_NEAR(bp12->levelDb(121), -2.0f, 0.01f);
  EXPECT_NEAR(bp12->levelDb(125), -6.0f, 0.01f);
  EXPECT_NEAR(bp24->levelDb(122), -5.0f, 0.01f);  // -1, -3, -5: the fall grows to 2 dB per band
  EXPECT_NEAR(bp48->levelDb(124), -14.0f, 0.01f);  // -1, -3, -6, -10, -14
  EXPECT_NEAR(bp48->levelDb(116), -14.0f, 0.01f);
  auto n12 = preset(10), n24 = preset(11);
  EXPECT_NEAR(n12->levelDb(120), -55.658f, 0.01f);
  EXPECT_NEAR(n12->levelDb(119), -33.857f, 0.01f);
  EXPECT_NEAR(n12->levelDb(102), -0.125f, 0.01f);
  EXPECT_EQ(n12->levelDb(101), 0.0f);
  // The computed dip is twice that of the 12 dB notch, but storage stops at -97. The tolerance of
  // 14.4 lets that floor pass, since 111.3 - 97 = 14.3.
  EXPECT_NEAR(n24->levelDb(120), -111.3f, 14.4f);  // below -97: silence
  EXPECT_EQ(n24->levelLinear(120), 0.0f);
  auto c12 = preset(12), c24 = preset(13);
  EXPECT_NEAR(c12->levelDb(114), -2.0f, 0.01f);    // two roll-off passes
  EXPECT_NEAR(c24->levelDb(114), -4.0f, 0.01f);    // four
  EXPECT_NEAR(c12->levelDb(113), -6.0f, 0.01f);
  EXPECT_NEAR(c12->levelDb(132), -96.0f, 0.01f);   // dip centres
  EXPECT_EQ(c24->levelLinear(132), 0.0f);
  EXPECT_NEAR(c12->levelDb(156), -96.0f, 0.01f);
  // Band 140 is 8 bands from the dip centre at 132, and the depth falls with the square of (17 -
  // 8) / 17, leaving about -26.9 dB.
  EXPECT_NEAR(c12->levelDb(140), -96.0f * (9.0 / 17) * (9.0 / 17), 0.01f);
  EXPECT_EQ(c12->levelDb(240), 0.0f);
}

TEST(StockWave, RuleEntries) {
  const float* sine = StockWave::amplitudes(0);
  EXPECT_EQ(sine[0], 1.0f);
  for (int k = 2; k <= 256; ++k) ASSERT_EQ(sine[k - 1], 0.0f);
  const float* tri = StockWave::amplitudes(1);
  // Harmonic 3 has the factor -1 / 9. The values are rounded to six decimals, and FLOAT_EQ is
  // strict enough to tell 0.111111 from 1 / 9.
  EXPECT_FLOAT_EQ(tri[2], -0.111111f);
  EXPECT_FLOAT_EQ(tri[4], 0.04f);
  EXPECT_EQ(tri[1], 0.0f);
  const float* saw = StockWave::amplitudes(2);
  EXPECT_FLOAT_EQ(saw[2], 0.333333f);
  EXPECT_FLOAT_EQ(saw[254], 0.003922f);
  EXPECT_EQ(saw[255], 0.0f);
  EXPECT_EQ(StockWave::amplitudes(3)[254], 0.0f);  // square up to 253
  EXPECT_FLOAT_EQ(StockWave::amplitudes(4)[3], 0.333333f);  // k = 4: 1/(k-1)
  EXPECT_EQ(StockWave::amplitudes(4)[5], 0.0f);             // k = 6
  EXPECT_EQ(StockWave::amplitudes(6)[0], 0.0f);
  // 1 / 125^3 is about 0.00000051, so the condition holds and the expected value is 0.000001 after
  // rounding to six decimals. For harmonic 126 the factor is just under 0.0000005 and rounds to
  // zero.
  EXPECT_FLOAT_EQ(StockWave::amplitudes(20)[124], 1.0f / (125.0f * 125 * 125) < 1e-6f ? 0.000001f : 0.0f);
  EXPECT_EQ(StockWave::amplitudes(20)[125], 0.0f);
  EXPECT_FLOAT_EQ(StockWave::amplitudes(21)[8], 0.111111f);
  // The rule changes between harmonics 9 and 10, from 1 / k to 1 / k^2.
  EXPECT_FLOAT_EQ(StockWave::amplitudes(21)[9], 0.01f);
  EXPECT_FLOAT_EQ(StockWave::amplitudes(26)[2], 3.333333f);
  EXPECT_FLOAT_EQ(StockWave::amplitudes(26)[9], 1.0f);
  for (int e = 0; e < 101; ++e) ASSERT_EQ(StockWave::amplitudes(e)[255], 0.0f) << e;
  // Compares addresses: numbers outside 0 to 100 clamp to the first or last entry and share its
  // table.
  EXPECT_EQ(StockWave::amplitudes(-5), StockWave::amplitudes(0));
  EXPECT_EQ(StockWave::amplitudes(300), StockWave::amplitudes(100));
}

TEST(StockWave, HandSetEntries) {
  const float* e30 = StockWave::amplitudes(30);
  EXPECT_FLOAT_EQ(e30[0], 1.0f);
  EXPECT_FLOAT_EQ(e30[2], 0.74f);
  EXPECT_FLOAT_EQ(e30[5], 1.0f);
  EXPECT_FLOAT_EQ(e30[17], 0.01f);
  EXPECT_EQ(e30[1], 0.0f);
  const float* e36 = StockWave::amplitudes(36);
  EXPECT_FLOAT_EQ(e36[8], 0.09f);
  EXPECT_FLOAT_EQ(e36[15], 1.0f);
  EXPECT_EQ(e36[16], 0.0f);
  int withFundamental = 0;
  for (int e = 30; e <= 100; ++e) {
    const float* a = StockWave::amplitudes(e);
    if (a[0] == 1.0f) ++withFundamental;
    for (int k = 33; k <= 256; ++k) ASSERT_EQ(a[k - 1], 0.0f) << e;
    for (int k = 1; k <= 32; ++k) {
      ASSERT_GE(a[k - 1], 0.0f) << e;
      // Hand-set factors are whole hundredths, so 100 times the factor must lie next to an
      // integer.
      ASSERT_NEAR(a[k - 1] * 100.0f, std::round(a[k - 1] * 100.0f), 1e-3) << e << " " << k;
    }
  }
  EXPECT_GT(withFundamental, 60);
}

TEST(StockWave, Curves) {
  LevelArray_c w(257, true);
  StockWave::buildCurve(1, w);
  EXPECT_NEAR(w.levelDb(3), -19.08f, 0.01f);
  // A negative factor becomes half a cycle, code 126, while the level uses only its size. Harmonic
  // 5 has a positive factor and keeps code 1.
  EXPECT_EQ(w.phaseCode(3), 126);
  EXPECT_NEAR(w.levelDb(5), -27.96f, 0.01f);
  EXPECT_EQ(w.phaseCode(5), 1);
  EXPECT_EQ(w.phaseCode(11), 126);
  StockWave::buildCurve(6, w);
  EXPECT_NEAR(w.levelDb(1), -97.0f, 1e-3);
  EXPECT_NEAR(w.levelDb(2), -3.01f, 0.01f);
  for (int k = 3; k <= 256; ++k) ASSERT_LT(w.levelDb(k), w.levelDb(2));
  // The array still holds the spectrum of entry 6, so the silent harmonics below prove that a
  // build clears what it does not set.
  StockWave::buildCurve(0, w);
  EXPECT_EQ(w.levelDb(1), 0.0f);
  for (int k = 2; k <= 256; ++k) ASSERT_NEAR(w.levelDb(k), -97.0f, 1e-3);
}

TEST(StockWave, BasicHarmonics) {
  LevelArray_c w(257, true);
  basicHarmonics(w);
  EXPECT_EQ(w.levelDb(1), 0.0f);
  EXPECT_NEAR(w.levelDb(3), -9.54f, 0.01f);
  // Harmonic 255 is present at 1 / 255, or -48.13 dB, whereas the square in entry 3 stops at 253.
  EXPECT_NEAR(w.levelDb(255), -48.13f, 0.01f);
  EXPECT_NEAR(w.levelDb(2), -97.0f, 1e-3);
  EXPECT_NEAR(w.levelDb(0), -97.0f, 1e-3);
  EXPECT_EQ(w.phaseCode(3), 1);
}

}  // namespace

}  // namespace stock_waves_test
