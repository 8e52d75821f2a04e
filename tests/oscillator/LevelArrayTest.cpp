/*
 * Checks how LevelArray_c packs levels and phases into a byte text, and how HarmonicMask picks the
 * points that range edits touch. The level pairs of the whole array come first in the text, and an
 * optional layer of one phase byte per point follows. Tests write through the setters or straight
 * into text(), then compare raw bytes and decoded values. Many tolerances are wider than float
 * error because a stored level can only move in fine steps of 0.002 dB.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "oscillator/LevelArray_c.h"

namespace level_array_test {

namespace {

// A level to store, the two bytes it must become and the level read back. Decoding is (coarse -
// 195) * 0.5 + (fine - 1) * 0.002, so 193 and 2 give -1.0 + 0.002 = -0.998 dB.
struct CodeCase {
  float dB;
  int coarse;
  int fine;
  float readBack;
};

class LevelCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LevelCodeTest, StoresAndReadsBack) {
  const CodeCase c = GetParam();
  LevelArray_c a(257, true);
  a.setLevelDb(5, c.dB);
  // Levels take two bytes per point, so point 5 sits at bytes 10 and 11.
  EXPECT_EQ(a.text()[10], c.coarse);
  EXPECT_EQ(a.text()[11], c.fine);
  EXPECT_NEAR(a.levelDb(5), c.readBack, 1e-4);
}

// -0.004 falls into the coarse step below 0 dB: 194 with 250 gives -0.5 + 0.498 = -0.002. Levels
// under -97 and NaN both become the lowest code 1, 1, and 40 dB is held at 255, 1, which is 30 dB.
INSTANTIATE_TEST_SUITE_P(Codes, LevelCodeTest,
                         ::testing::Values(CodeCase{0.0f, 195, 1, 0.0f}, CodeCase{-0.002f, 195, 1, 0.0f},
                                           CodeCase{-0.004f, 194, 250, -0.002f},
                                           CodeCase{-1.0f, 193, 2, -0.998f}, CodeCase{-0.5008f, 194, 1, -0.5f},
                                           CodeCase{-97.0f, 1, 1, -97.0f}, CodeCase{-200.0f, 1, 1, -97.0f},
                                           CodeCase{40.0f, 255, 1, 30.0f}, CodeCase{6.0f, 207, 1, 6.0f},
                                           CodeCase{NAN, 1, 1, -97.0f}));

TEST(LevelArray, ReadRulesForOddBytes) {
  LevelArray_c a(4, false);
  uint8_t* t = a.text();
  t[0] = 195, t[1] = 1;
  t[2] = 1, t[3] = 1;
  // Decodes to 30 + 0.498 = 30.498 dB, above the 30 dB at which the setter stops, so it has to be
  // written as bytes.
  t[4] = 255, t[5] = 250;
  t[6] = 0, t[7] = 0;  // coarse 0 and fine 0 read as 1
  EXPECT_FLOAT_EQ(a.levelDb(0), 0.0f);
  EXPECT_FLOAT_EQ(a.levelDb(1), -97.0f);
  EXPECT_NEAR(a.levelDb(2), 30.498f, 1e-4);
  EXPECT_FLOAT_EQ(a.levelDb(3), -97.0f);
  t[5] = 251;  // fine above 250 reads as 250
  EXPECT_NEAR(a.levelDb(2), 30.498f, 1e-4);
  // The lowest code is exact silence as a linear gain, although levelDb gives it as -97 dB.
  EXPECT_EQ(a.levelLinear(1), 0.0f);
  EXPECT_EQ(a.levelLinear(3), 0.0f);
  EXPECT_FLOAT_EQ(a.levelLinear(0), 1.0f);
  // Out-of-range indices are clamped.
  EXPECT_EQ(a.levelDb(-5), a.levelDb(0));
  EXPECT_EQ(a.levelDb(99), a.levelDb(3));
}

TEST(LevelArray, GainTablesMatchTheirFormulas) {
  const float* c = levelcode::coarseTable();
  const float* f = levelcode::fineTable();
  EXPECT_EQ(c[0], 0.0f);
  // The formula would give about 0.000014 here; the zero is what makes the lowest code silent.
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_NEAR(c[255], std::pow(10.0, 1.5), 1e-4);
  EXPECT_NEAR(c[195], 1.0, 1e-5);
  // A coarse step of 0.5 dB is an exponent of 0.5 / 20 = 1 / 40. The tolerance grows with the
  // entry because the table runs from tiny gains up to about 31.6.
  for (int k = 2; k < 256; k += 17) EXPECT_NEAR(c[k], std::pow(10.0, (k - 195) / 40.0), 2e-5 * c[k] + 1e-9);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 1.0f);
  for (int k = 1; k <= 250; k += 13) EXPECT_NEAR(f[k], std::pow(10.0, (k - 1) * 0.0001), 1e-6);
  LevelArray_c a(3, false);
  a.setLevelDb(0, -6.0f);
  EXPECT_NEAR(a.levelLinear(0), std::pow(10.0, -5.998 / 20.0), 1e-5);  // -6 dB is stored as -5.998
}

TEST(LevelArray, LinearSetterReturnsDb) {
  LevelArray_c a(257, true);
  // The setter returns the level before packing, 20 * log10(1 / 9) = -19.085, while the read below
  // gives the stored step, -19.084.
  EXPECT_NEAR(a.setLevelLinear(3, 1.0f / 9.0f), -19.085f, 1e-3);
  EXPECT_NEAR(a.levelDb(3), -19.084f, 1e-3);
  // Zero has no logarithm, so the returned level stops at -140 dB and the bytes get the silence
  // code.
  EXPECT_NEAR(a.setLevelLinear(4, 0.0f), -140.0f, 1e-3);
  EXPECT_EQ(a.text()[8], 1);
  EXPECT_EQ(a.text()[9], 1);
  EXPECT_NEAR(a.setLevelLinear(5, -0.5f), -6.0206f, 1e-3);  // sign dropped
}

TEST(LevelArray, PhaseCodes) {
  LevelArray_c a(257, true);
  // The result tells whether the stored byte changed, not whether the call was accepted.
  EXPECT_FALSE(a.setPhase(2, 0.0f));  // already code 1
  EXPECT_EQ(a.phaseCode(2), 1);
  EXPECT_TRUE(a.setPhase(2, 1.0f));
  // Code c stands for (c - 1) / 250 of a cycle, with 250 as the top code. A full 1.0 is therefore
  // held at 249 / 250 = 0.996 and does not wrap to 0, while 0.5 gives 125 + 1 = 126.
  EXPECT_EQ(a.phaseCode(2), 250);
  EXPECT_NEAR(a.phase(2), 0.996f, 1e-6);
  a.setPhase(3, -0.3f);
  EXPECT_EQ(a.phaseCode(3), 1);
  a.setPhase(4, 0.5f);
  EXPECT_EQ(a.phaseCode(4), 126);
  EXPECT_NEAR(a.phase(4), 0.5f, 1e-6);
  // The base offset shifts the read index, clamped to the table.
  a.setBaseOffset(2);
  EXPECT_NEAR(a.phase(2), 0.5f, 1e-6);
  EXPECT_NEAR(a.phase(1000), a.phaseAt(256), 1e-6);
  LevelArray_c f(241, false);
  // Without a phase layer a write is refused and a read gives -1, which lies outside the phase
  // range.
  EXPECT_FALSE(f.setPhase(1, 0.5f));
  EXPECT_EQ(f.phase(1), -1.0f);
  EXPECT_EQ(f.phaseLayer(), nullptr);
}

TEST(LevelArray, LayoutResetAndValidity) {
  LevelArray_c w(257, true);
  EXPECT_EQ(w.byteLength(), 771);
  // 2 * 257 = 514 level bytes come first, and 257 phase bytes bring the total to 771.
  EXPECT_EQ(w.phaseLayer(), w.text() + 514);
  for (int i = 0; i < 771; ++i) ASSERT_EQ(w.text()[i], 1);
  EXPECT_EQ(w.text()[771], 0);
  EXPECT_TRUE(w.isValid());
  // A zero would end the text early, so one inside the length makes the array invalid.
  w.text()[100] = 0;
  EXPECT_FALSE(w.isValid());
  LevelArray_c f(241, false);
  EXPECT_EQ(f.byteLength(), 482);
  EXPECT_EQ(f.selectionEnd(), 240);
}

TEST(LevelArray, OversizedCountsAreBoundedToTheBuffer) {
  // 1000 points of three bytes would need 3000. The count is cut to whole points, at most 341 of
  // them (1023 bytes), and later indices clamp to that reduced count.
  LevelArray_c big(1000, true);
  EXPECT_LE(big.byteLength(), 1024);
  EXPECT_EQ(big.byteLength(), big.pointCount() * 3);
  big.setLevelDb(999, 3.0f);  // clamped to the last point, inside the buffer
  EXPECT_NEAR(big.levelDb(big.pointCount() - 1), 3.0f, 1e-3);
  big.setPhase(5000, 0.5f);
  EXPECT_EQ(big.text()[big.byteLength()], 0);
  LevelArray_c tiny(0, false);
  // A count of zero still gives one point, so a clamped index has somewhere to land.
  EXPECT_EQ(tiny.byteLength(), 2);
  LevelArray_c big2(600, false);
  EXPECT_EQ(big2.byteLength(), 1024);
}

TEST(LevelArray, TextTransferNeedsTheExactLength) {
  LevelArray_c a(257, true);
  std::string t(770, '\x05');
  EXPECT_FALSE(a.fromText(t));
  EXPECT_EQ(a.text()[0], 1);
  t.push_back('\x05');
  EXPECT_TRUE(a.fromText(t));
  EXPECT_EQ(a.text()[770], 5);
  EXPECT_EQ(a.textString(), t);
}

TEST(LevelArray, CopyFromTakesShapeAndBytes) {
  LevelArray_c src(257, true), dst(241, false);
  src.setLevelDb(7, -3.0f);
  src.setPhase(7, 0.25f);
  src.setSelection(3, 9);
  src.setBaseOffset(4);
  dst.copyFrom(src);
  EXPECT_EQ(dst.pointCount(), 257);
  EXPECT_EQ(dst.byteLength(), 771);
  // The phase pointer must lead into dst's own buffer; copying the pointer itself would leave dst
  // working on the bytes of src.
  EXPECT_EQ(dst.phaseLayer(), dst.text() + 514);
  EXPECT_EQ(dst.textString(), src.textString());
  EXPECT_EQ(dst.selectionStart(), 3);
  EXPECT_EQ(dst.selectionEnd(), 9);
  EXPECT_EQ(dst.baseOffset(), 4);
}

TEST(HarmonicMask, Modes) {
  HarmonicMask m;
  for (int mode : {0, 1}) {
    m.mode = mode;
    EXPECT_TRUE(m.contains(-1));
    EXPECT_TRUE(m.contains(7));
  }
  m.mode = HarmonicMask::Even;
  // Mask indices start at 0 for harmonic 1, so Even takes indices 1 and 3. Index 0, the
  // fundamental, passes in both Even and Odd.
  EXPECT_TRUE(m.contains(0));
  EXPECT_TRUE(m.contains(1));
  EXPECT_FALSE(m.contains(2));
  EXPECT_TRUE(m.contains(3));
  EXPECT_FALSE(m.contains(-1));
  m.mode = HarmonicMask::Odd;
  EXPECT_TRUE(m.contains(0));
  EXPECT_FALSE(m.contains(1));
  EXPECT_TRUE(m.contains(4));
  EXPECT_FALSE(m.contains(-1));
  m.mode = 9;
  EXPECT_FALSE(m.contains(0));
}

TEST(HarmonicMask, Patterns) {
  HarmonicMask m;
  // The arguments are the lengths of the first and second run, whether the first run is on, and a
  // shift. One on and two off give period 3, so index 4 reads bit 4 % 3 = 1, which is off.
  m.setPattern(1, 2, true, 0);
  EXPECT_EQ(m.mode, HarmonicMask::Pattern);
  EXPECT_EQ(m.period, 3);
  EXPECT_EQ(m.bits, 1u);
  EXPECT_TRUE(m.contains(0));
  EXPECT_TRUE(m.contains(3));
  EXPECT_FALSE(m.contains(4));
  m.setPattern(1, 2, true, 1);
  EXPECT_EQ(m.bits, 2u);
  m.setPattern(2, 1, false, 0);
  EXPECT_EQ(m.bits, 4u);  // the off run of two, then the on position 2
  HarmonicMask before = m;
  // 16 + 17 = 33 positions do not fit into 32 bits. A refused call, like the one below with an
  // empty run, leaves the earlier pattern in place.
  m.setPattern(16, 17, true, 0);  // refused
  EXPECT_EQ(m.bits, before.bits);
  EXPECT_EQ(m.period, before.period);
  m.setPattern(0, 3, true, 0);
  EXPECT_EQ(m.bits, before.bits);
  m.setPattern(1, 31, false, 0);  // all but bit 0 on, period 32
  EXPECT_TRUE(m.contains(-1));    // bit 31
  m.setPattern(31, 1, true, 0);
  // Index -1 wraps to the last position of the period, here the single off bit 31.
  EXPECT_FALSE(m.contains(-1));
}

TEST(LevelArray, NormalizeRange) {
  LevelArray_c a(257, true);
  a.normalizeRange(1, 256, HarmonicMask::all());  // all silent: nothing changes
  EXPECT_NEAR(a.levelDb(1), -97.0f, 1e-4);
  a.setLevelDb(1, 6.0f);
  a.setLevelDb(2, -3.0f);
  a.setLevelDb(3, -96.5f);  // at or below -95.999: kept
  // The loudest selected level, 6 dB, is taken off the selected points, so -3 becomes -9.
  a.normalizeRange(1, 256, HarmonicMask::all());
  EXPECT_NEAR(a.levelDb(1), 0.0f, 1e-3);
  EXPECT_NEAR(a.levelDb(2), -9.0f, 5e-3);
  EXPECT_NEAR(a.levelDb(3), -96.5f, 3e-3);
  // Mask limits both the peak search and the change.
  LevelArray_c b(257, true);
  b.setLevelDb(1, 6.0f);
  b.setLevelDb(2, 3.0f);
  HarmonicMask even;
  even.mode = HarmonicMask::Even;  // indices 0, 1, 3: points 1, 2, 4
  // Point 1 is louder and the mask admits it, but the range starts at 2. The peak is therefore the
  // 3 dB of point 2.
  b.normalizeRange(2, 10, even);
  EXPECT_NEAR(b.levelDb(2), 0.0f, 1e-3);
  EXPECT_NEAR(b.levelDb(1), 6.0f, 1e-3);
  // Bad ranges do nothing.
  b.normalizeRange(5, 4, HarmonicMask::all());
  b.normalizeRange(-1, 4, HarmonicMask::all());
  // The last point of a 257-point array is 256.
  b.normalizeRange(0, 257, HarmonicMask::all());
  EXPECT_NEAR(b.levelDb(1), 6.0f, 1e-3);
}

TEST(LevelArray, InvertAndReverse) {
  LevelArray_c a(241, false);
  for (int i = 0; i < 241; ++i) a.setLevelDb(i, -97.0f);
  a.setLevelDb(10, 0.0f);
  a.setLevelDb(11, -10.0f);
  // Inverting replaces a level by -96 minus that level: -10 becomes -86, and the -97 of a silent
  // point becomes 1.
  a.invertOrReverseRange(true, 10, 12);
  EXPECT_NEAR(a.levelDb(10), -96.0f, 3e-3);
  EXPECT_NEAR(a.levelDb(11), -86.0f, 1e-2);
  EXPECT_NEAR(a.levelDb(12), 1.0f, 3e-3);  // silent point becomes +1 dB
  LevelArray_c w(257, true);
  w.setLevelDb(1, 0.0f);
  w.setPhase(1, 0.5f);
  w.setLevelDb(4, -6.0f);
  // Reversing swaps points from both ends of the range, and each phase code travels with its
  // level.
  w.invertOrReverseRange(false, 1, 4);
  EXPECT_NEAR(w.levelDb(4), 0.0f, 1e-3);
  EXPECT_EQ(w.phaseCode(4), 126);
  EXPECT_NEAR(w.levelDb(1), -6.0f, 5e-3);
  EXPECT_EQ(w.phaseCode(1), 1);
  // An invalid text blocks the operation.
  w.text()[20] = 0;
  // The zero byte belongs to point 10, outside the range, and still stops the call. Had it run,
  // point 4 would have its -6 dB back.
  w.invertOrReverseRange(false, 1, 4);
  EXPECT_NEAR(w.levelDb(4), 0.0f, 1e-3);
}

TEST(LevelArray, SmoothIntoCopy) {
  LevelArray_c a(241, false);
  for (int i = 0; i < 241; ++i) a.setLevelDb(i, 0.0f);
  a.setLevelDb(100, -20.0f);
  LevelArray_c out(241, false);
  // Weights 1, 0.5 and 0.25 for distances 0, 1 and 2 sum to 2.5 over five points, hence the factor
  // 1 / 2.5 = 0.4.
  ASSERT_TRUE(a.smoothRangeInto(90, 110, out));
  EXPECT_NEAR(out.levelDb(100), -8.0f, 1e-2);   // 1 x (-20) x 0.4
  EXPECT_NEAR(out.levelDb(99), -4.0f, 1e-2);    // 0.5 x (-20) x 0.4
  EXPECT_NEAR(out.levelDb(98), -2.0f, 1e-2);
  EXPECT_NEAR(a.levelDb(100), -20.0f, 3e-3);    // the array itself keeps its levels
  // One point alone is unchanged (weights sum to 1).
  ASSERT_TRUE(a.smoothRangeInto(100, 100, out));
  // The neighbours at 0 dB lie outside the range and are not read; with them the result would be
  // -8 dB again.
  EXPECT_NEAR(out.levelDb(100), -20.0f, 5e-3);
}

TEST(LevelArray, StretchInterpolatesLevelsAndPhases) {
  LevelArray_c src(257, true), dst(257, true);
  src.setLevelDb(10, 0.0f);
  src.setLevelDb(11, -10.0f);
  src.setPhase(10, 0.0f);
  src.setPhase(11, 0.4f);
  src.setSelection(10, 11);
  // The selection 10 to 11 is spread over 20 to 22. Point 21 lies halfway, so it gets the mean in
  // dB, -5, and the mean phase of 0 and 0.4.
  src.stretchInto(20, 22, dst, HarmonicMask::all());
  EXPECT_NEAR(dst.levelDb(20), 0.0f, 1e-3);
  EXPECT_NEAR(dst.levelDb(21), -5.0f, 1e-2);
  EXPECT_NEAR(dst.levelDb(22), -10.0f, 1e-2);
  EXPECT_NEAR(dst.phaseAt(21), 0.2f, 0.005f);
  // A single destination point takes the level at the selection start.
  LevelArray_c one(257, true);
  src.stretchInto(30, 30, one, HarmonicMask::all());
  EXPECT_NEAR(one.levelDb(30), 0.0f, 1e-3);
  // Points the mask skips are not touched.
  LevelArray_c masked(257, true);
  HarmonicMask odd;
  odd.mode = HarmonicMask::Odd;
  src.stretchInto(20, 22, masked, odd);  // index 19 (point 20) not selected, 20 (point 21) selected
  EXPECT_NEAR(masked.levelDb(20), -97.0f, 1e-4);
  EXPECT_NEAR(masked.levelDb(21), -5.0f, 1e-2);
}

}  // namespace

}  // namespace level_array_test
