/*
 * Checks a parameter set as a whole: six parameters of different types, held in three copies that
 * share descriptors but keep their own values and buffers. The fixture declares the parameters on
 * copy 0 and then calls initCopies(), which carries them over to copies 1 and 2, so each fixture
 * test starts from that state. The tests change one copy through the set's calls and read the
 * others back, covering argument limits, overrides, resets, display and paths.
 */
#include <gtest/gtest.h>

#include "ParamFixtures.h"
#include "UtilTestSupport.h"
#include "framework/ParaSet_c.h"

namespace {

const char* const kModes = "Off  Low  High ";

// Three copies of: 0 version, 1 enumeration, 2 text, 3 level, 4 int array, 5 string.
struct SetFixture : ::testing::Test {
  ParaSet_c set{0x4D453035, 3, 6};
  void SetUp() override {
    Parameter_c* p = set.getCopy(0);
    declareNumeric(p[0], ParamType::Integer, 200, 9900, 200, 2);
    // Each entry fills five characters, blanks included, so the default 1 picks "Low  " from
    // offset 5.
    declareEnum(p[1], ParamType::Enumeration, kModes, 5, 0, 2, 1);
    declareText(p[2], "name");
    declareNumeric(p[3], ParamType::Level, -300, 60, 0, 0, ParaDesc_c::FlagMinusInfinity);
    p[4].initFrequencyArray();
    declareString(p[5]);
    // Comes last because copies 1 and 2 take over what copy 0 holds at this moment, such as the
    // text "name".
    set.initCopies();
  }
};

TEST(ParaSetBasics, ZeroSizesGiveOneCopyOfOneParameter) {
  ParaSet_c s(0, 0, 0);
  EXPECT_TRUE(s.isValid());
  EXPECT_EQ(s.getCopies(), 1);
  EXPECT_EQ(s.getCount(), 1);
  EXPECT_EQ(s.getOrder(), -1);
  EXPECT_FALSE(s.isInitialised());
  const ParaDesc_c* d = s.getDesc(0);
  EXPECT_EQ(d->type, ParamType::Plain);
  EXPECT_EQ(d->divisor, 1);
  EXPECT_EQ(d->scale, 1.0f);
}

TEST_F(SetFixture, CopyAndIndexArgumentsStayInside) {
  set.setValue(0, 3, 25);
  EXPECT_EQ(set.getValue(3, 3), 0);        // copy = copies
  EXPECT_EQ(set.getValue(-1, 3), 0);
  EXPECT_EQ(set.getValue(0, -5), 200);     // index limited to 0
  set.setValue(0, 5 + 3, 0);               // index limited to count - 1 (a string: value 0)
  EXPECT_EQ(set.getValue(0, 9), 0);
  EXPECT_EQ(set.getValue(0, 3), 25);
  EXPECT_EQ(set.getCopy(3), nullptr);
  EXPECT_FALSE(set.isValidCopy(3));
  std::string s = "untouched";
  set.getString(7, 2, s);
  EXPECT_EQ(s, "untouched");
  // For a bad copy getText clears its output, where getString leaves it alone.
  set.getText(7, 2, s);
  EXPECT_EQ(s, "");
}

TEST_F(SetFixture, SetValueClampsSetBoolDoesNot) {
  set.setValue(1, 3, 1000);
  EXPECT_EQ(set.getValue(1, 3), 60);
  set.setValue(1, 3, -1000);
  EXPECT_EQ(set.getValue(1, 3), -300);
  EXPECT_EQ(set.getGain(1, 3), 0.0f);
  set.setBool(1, 1, true);
  EXPECT_EQ(set.getValue(1, 1), 1);
  EXPECT_TRUE(set.getBool(1, 1));
}

TEST_F(SetFixture, InitCopiesMakesIndependentCopies) {
  EXPECT_TRUE(set.isInitialised());
  std::string s;
  set.setText(2, 2, "copy two");
  set.setText(2, 1, "High ");
  set.getText(0, 2, s);
  EXPECT_EQ(s, "name");
  set.getText(1, 2, s);
  EXPECT_EQ(s, "name");
  set.getText(2, 2, s);
  EXPECT_EQ(s, "copy two");
  EXPECT_EQ(set.getValue(0, 1), 1);
  set.getText(0, 1, s);
  EXPECT_EQ(s, "Low  ");
  EXPECT_EQ(set.getValue(2, 1), 2);
  // Array elements are kept per copy too, so the write in copy 2 must not reach copy 0.
  set.getCopy(2)[4].intArray()[3] = 5;
  EXPECT_EQ(set.getCopy(0)[4].intArray()[3], 0);
  set.setString(1, 5, "str");
  set.getString(0, 5, s);
  EXPECT_EQ(s, "");
  // Shared descriptors.
  EXPECT_EQ(set.getCopy(2)[3].desc, set.getCopy(0)[3].desc);
}

// The new limit acts at once on the stored value (50 becomes 10) and on later writes (60 becomes
// 10), while copy 2 still reaches the declared 60.
TEST_F(SetFixture, MaxOverrideOnOneCopyOnly) {
  set.setValue(1, 3, 50);
  set.setValue(2, 3, 50);
  set.setMaxValue(1, 3, 10);
  EXPECT_EQ(set.getValue(1, 3), 10);
  EXPECT_EQ(set.getValue(2, 3), 50);
  set.setValue(2, 3, 60);
  EXPECT_EQ(set.getValue(2, 3), 60);
  set.setValue(1, 3, 60);
  EXPECT_EQ(set.getValue(1, 3), 10);
}

TEST_F(SetFixture, ResetsFollowTheirRangeRules) {
  for (int c = 0; c < 3; ++c) set.setValue(c, 3, 33);
  set.resetCopies(0, 0);  // nothing
  EXPECT_EQ(set.getValue(0, 3), 33);
  set.resetCopies(2, 1);  // resets copy 0
  EXPECT_EQ(set.getValue(0, 3), 0);
  EXPECT_EQ(set.getValue(1, 3), 33);
  EXPECT_EQ(set.getValue(2, 3), 33);
  set.setText(1, 2, "other");
  set.resetCopy(1);
  std::string s;
  set.getText(1, 2, s);
  EXPECT_EQ(s, "name");
  EXPECT_EQ(set.getValue(1, 3), 0);
  set.setValue(2, 0, 500);
  // First and last index are both inclusive: 3 to 3 resets one parameter, and index 0 keeps its
  // 500.
  set.resetRange(2, 3, 3, 1);
  EXPECT_EQ(set.getValue(2, 3), 0);
  EXPECT_EQ(set.getValue(2, 0), 500);
  set.resetRange(2, 0, 6, 1);  // last outside the set: refused
  EXPECT_EQ(set.getValue(2, 0), 500);
  set.resetAll();
  EXPECT_EQ(set.getValue(2, 0), 200);
}

TEST_F(SetFixture, FindEnumValueHasNoAliasesAndReturnsZero) {
  set.setMinValue(0, 1, 1);
  // Copy 0's table now starts at "Low  ", so "High " is its entry 1, and adding the minimum 1
  // gives 2. Copy 1 still counts from 0 and finds entry 2.
  EXPECT_EQ(set.findEnumValue(0, 1, "High "), 2);  // text moved with the minimum
  EXPECT_EQ(set.findEnumValue(1, 1, "High "), 2);
  EXPECT_EQ(set.findEnumValue(0, 1, "nothing"), 0);  // not min
  EXPECT_EQ(set.findEnumValue(0, 1, "w  Hi"), 0);    // unaligned
}

TEST_F(SetFixture, NamesUnitsDisplayAndStep) {
  std::string s = "x";
  set.getName(0, 3, s);
  EXPECT_EQ(s, "Param");
  set.getUnit(0, 3, s);
  EXPECT_EQ(s, "");
  set.getDisplayText(0, 0, s);
  EXPECT_EQ(s, "2.00");
  // Position 1 is the maximum 60, and a level shows a fifth of its value.
  set.formatNormalized(0, 3, 1.0f, s);
  EXPECT_EQ(s, "12.0");
  set.setValue(1, 3, 60);
  // Step ignores the copy and measures copy 0 (at 0, stepping down).
  const float step = set.getStep(3, 1);
  // The range -300 to 60 spans 360 values; the step is one of them, enlarged by a thousandth.
  EXPECT_NEAR(step, (1.0f / 360.0f) * 1.001f, 1e-7f);
}

}  // namespace

#include "framework/PathName_c.h"

namespace para_set_test {

namespace {

TEST_F(SetFixture, PathsTravelAsSanitisedText) {
  const PathName_c in(utiltest::w("C:\\Sounds\\Lead.fxp"));
  set.setPath(1, 2, in);
  PathName_c out;
  set.getPath(1, 2, out);
  EXPECT_EQ(out.text(), utiltest::w("C:\\Sounds\\Lead.fxp"));
  EXPECT_TRUE(out.isAbsolute());
  set.setPath(1, 5, in);  // a string parameter holds it whole
  set.getPath(1, 5, out);
  EXPECT_EQ(out.text(), utiltest::w("C:\\Sounds\\Lead.fxp"));
  PathName_c keep("x");
  set.getPath(9, 2, keep);  // no such copy: untouched
  EXPECT_EQ(keep.text(), "x");
}

}  // namespace

}  // namespace para_set_test
