/*
 * Checks a single parameter against its descriptor, from the stored value to the shown text, the
 * 0..1 position, the scaled form and the gain. A table of cases fixes the exact display text for
 * the numeric types; separate tests cover the conversion between value and position, selecting
 * enumeration entries by text, the cutting of long texts, and resets. The last group deals with
 * ownership: an override gives a parameter a private descriptor derived from the shared one, which
 * release() deletes and copyFrom() duplicates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParamFixtures.h"
#include "UtilTestSupport.h"

namespace parameter_test {

namespace {

// One row of the display table. The first field also becomes part of the test's name, and a
// displayLength of 0 sets no limit on the text.
struct DisplayCase {
  const char* what;
  ParamType type;
  int32_t min, max;
  int decimals;
  uint32_t flags;
  const char* unit;
  int displayLength;
  int32_t value;
  const char* expected;
};

class ParameterDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ParameterDisplay, ShowsExactText) {
  const DisplayCase& c = GetParam();
  LoneParam lp;
  // The default is the minimum, not the value under test: show() formats whatever number it is
  // handed, without storing it first.
  declareNumeric(lp.p, c.type, c.min, c.max, c.min, c.decimals, c.flags, c.unit, 0.0f, c.displayLength);
  EXPECT_EQ(lp.show(c.value), c.expected) << c.what;
}

// In the display these two flags act only at the end of the range: the minimum turns into "-oo" or
// the maximum into "oo", and other values show as usual.
constexpr uint32_t kMinusInf = ParaDesc_c::FlagMinusInfinity;
constexpr uint32_t kInf = ParaDesc_c::FlagInfinity;
constexpr uint32_t kNames = ParaDesc_c::FlagNoteNames;

// Levels show value / 5: -49 gives "-9.8", but from -10 downwards the decimal is dropped, so -52
// (-10.4) gives "-10". Without decimals a point groups thousands above 1000, hence "1000" but
// "1.001". A length of 4 cuts "123.45" to "123." yet leaves "-0.50" whole. Channels count from 0
// and show from 1. Notes start at octave -2: 60 / 12 - 2 = 3 gives "C3"; with two decimals 6025 is
// note 60 plus 25 cents, and one decimal is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterDisplay,
    ::testing::Values(
        DisplayCase{"level -50", ParamType::Level, -300, 60, 0, 0, "", 0, -50, "-10"},
        DisplayCase{"level -49", ParamType::Level, -300, 60, 0, 0, "", 0, -49, "-9.8"},
        DisplayCase{"level -60", ParamType::Level, -300, 60, 0, 0, "", 0, -60, "-12"},
        DisplayCase{"level -52", ParamType::Level, -300, 60, 0, 0, "", 0, -52, "-10"},
        DisplayCase{"level -7", ParamType::Level, -300, 60, 0, 0, "", 0, -7, "-1.4"},
        DisplayCase{"level -1", ParamType::Level, -300, 60, 0, 0, "", 0, -1, "-0.2"},
        DisplayCase{"level 0", ParamType::Level, -300, 60, 0, 0, "", 0, 0, "0.0"},
        DisplayCase{"level 7", ParamType::Level, -300, 60, 0, 0, "", 0, 7, "1.4"},
        DisplayCase{"level 12", ParamType::Level, -300, 60, 0, 0, "", 0, 12, "2.4"},
        DisplayCase{"level -oo", ParamType::Level, -300, 60, 0, kMinusInf, "", 0, -300, "-oo"},
        DisplayCase{"2 dec 12345", ParamType::Integer, -100000, 100000, 2, 0, "", 0, 12345, "123.45"},
        DisplayCase{"2 dec -50", ParamType::Integer, -100000, 100000, 2, 0, "", 0, -50, "-0.50"},
        DisplayCase{"2 dec -250", ParamType::Integer, -100000, 100000, 2, 0, "", 0, -250, "-2.50"},
        DisplayCase{"2 dec -200", ParamType::Integer, -100000, 100000, 2, 0, "", 0, -200, "-2.00"},
        DisplayCase{"2 dec len 4", ParamType::Integer, -100000, 100000, 2, 0, "", 4, 12345, "123."},
        DisplayCase{"2 dec len 4 neg", ParamType::Integer, -100000, 100000, 2, 0, "", 4, -50, "-0.50"},
        DisplayCase{"2 dec percent", ParamType::Integer, 0, 10000, 2, 0, "%", 0, 4550, "4550"},
        DisplayCase{"1 dec -5", ParamType::Integer, -100, 100, 1, 0, "", 0, -5, "-0.5"},
        DisplayCase{"0 dec 1500", ParamType::Integer, 0, 100000, 0, 0, "", 0, 1500, "1.500"},
        DisplayCase{"0 dec 1000", ParamType::Integer, 0, 100000, 0, 0, "", 0, 1000, "1000"},
        DisplayCase{"0 dec 1001", ParamType::Integer, 0, 100000, 0, 0, "", 0, 1001, "1.001"},
        DisplayCase{"0 dec -7", ParamType::Integer, -100, 100, 0, 0, "", 0, -7, "-7"},
        DisplayCase{"plain", ParamType::Plain, 0, 100, 0, 0, "", 0, 42, "42"},
        DisplayCase{"transient", ParamType::Transient, 0, 100, 0, 0, "", 0, 42, "42"},
        DisplayCase{"oo at max", ParamType::Integer, 0, 100, 0, kInf, "", 0, 100, "oo"},
        DisplayCase{"-oo at min", ParamType::Integer, 0, 100, 0, kMinusInf, "", 0, 0, "-oo"},
        DisplayCase{"no oo below max", ParamType::Integer, 0, 100, 0, kInf, "", 0, 99, "99"},
        DisplayCase{"channel 0", ParamType::MidiChannel, 0, 16, 0, 0, "", 0, 0, "01"},
        DisplayCase{"channel 15", ParamType::MidiChannel, 0, 16, 0, 0, "", 0, 15, "16"},
        DisplayCase{"channel 16", ParamType::MidiChannel, 0, 16, 0, 0, "", 0, 16, "all"},
        DisplayCase{"note 60", ParamType::Note, 0, 128, 0, kNames, "", 0, 60, "C3"},
        DisplayCase{"note 0", ParamType::Note, 0, 128, 0, kNames, "", 0, 0, "C-2"},
        DisplayCase{"note 61", ParamType::Note, 0, 128, 0, kNames, "", 0, 61, "C#3"},
        DisplayCase{"note 127", ParamType::Note, 0, 128, 0, kNames, "", 0, 127, "G8"},
        DisplayCase{"note 128", ParamType::Note, 0, 128, 0, kNames, "", 0, 128, "all"},
        DisplayCase{"note number", ParamType::Note, 0, 128, 0, 0, "", 0, 60, "60"},
        DisplayCase{"note cents", ParamType::Note, 0, 12799, 2, 0, "", 0, 6025, "C3 25c"},
        DisplayCase{"note 1 decimal", ParamType::Note, 0, 1279, 1, 0, "", 0, 600, "Error!"},
        DisplayCase{"pan -30", ParamType::Pan, -100, 100, 2, 0, "", 0, -30, "30% L"},
        DisplayCase{"pan -50", ParamType::Pan, -100, 100, 2, 0, "", 0, -50, "50% L"},
        DisplayCase{"pan 0", ParamType::Pan, -100, 100, 2, 0, "", 0, 0, "< C >"},
        DisplayCase{"pan 30", ParamType::Pan, -100, 100, 2, 0, "", 0, 30, "  30% R"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) {
      // gtest accepts only letters, digits and underscores in these names and needs them unique.
      // "level -7" at index 4 becomes "level__7_4"; the index keeps names apart even if two labels
      // come out alike. The cast is needed because isalnum is undefined for negative char values.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n + "_" + std::to_string(info.index);
    });

TEST(ParameterDisplayMisc, WithoutDescriptorShowsError) {
  Parameter_c p;
  std::string s;
  p.formatValue(3, s);
  EXPECT_EQ(s, "Error!");
}

TEST(ParameterDisplayMisc, EnumerationShowsEntryOrInfinityAndClampsValue) {
  LoneParam lp;
  declareEnum(lp.p, ParamType::OnOff, "OffOn ", 3, 0, 1, 0);
  EXPECT_EQ(lp.show(0), "Off");
  EXPECT_EQ(lp.show(1), "On ");
  EXPECT_EQ(lp.show(7), "On ");  // limited to max
  // The infinity flag wins over the entry text at the maximum, here value 1.
  lp.desc.flags = kInf;
  EXPECT_EQ(lp.show(1), "oo");
  lp.desc.entryTexts = nullptr;
  // Asks for value 0 because the infinity flag is still set and would answer "oo" for value 1
  // before the absent table mattered.
  EXPECT_EQ(lp.show(0), "Error!");
}

TEST(ParameterDisplayMisc, TextFlagsKeepFileNameWithoutExtension) {
  LoneParam lp;
  declareText(lp.p, utiltest::w("C:\\Sounds\\Bank One\\Lead.fxp").c_str(),
              ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension);
  EXPECT_EQ(lp.show(0), "Lead");
  // The flags are applied at each display and the kept text stays whole, so clearing them brings
  // the full path back.
  lp.desc.flags = ParaDesc_c::FlagFileNameOnly;
  EXPECT_EQ(lp.show(0), "Lead.fxp");
  lp.desc.flags = 0;
  EXPECT_EQ(lp.show(0), utiltest::w("C:\\Sounds\\Bank One\\Lead.fxp"));
}

// The magnitude of INT32_MIN, 2147483648, does not fit in int32_t, so a display that negates the
// value before splitting off sign and decimals has to work in a wider type. The level case divides
// by 5 to -429496729.6 and drops the decimal, as for other levels beyond -10.
TEST(ParameterDisplayMisc, ExtremeValuesDoNotOverflow) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Integer, INT32_MIN, INT32_MAX, 0, 2);
  EXPECT_EQ(lp.show(INT32_MIN), "-21474836.48");
  declareNumeric(lp.p, ParamType::Pan, INT32_MIN, INT32_MAX, 0, 2);
  EXPECT_EQ(lp.show(INT32_MIN), "2147483648% L");
  declareNumeric(lp.p, ParamType::Level, INT32_MIN, INT32_MAX, 0, 0);
  EXPECT_EQ(lp.show(INT32_MIN), "-429496729");
}

// ---- positions, curve, gain --------------------------------------------------------------

TEST(ParameterPosition, StraightAndCurvedPositions) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Integer, 0, 200, 50);
  // Position is (value - min) / (max - min), here 50 / 200.
  EXPECT_FLOAT_EQ(lp.p.normalized, 0.25f);
  EXPECT_FLOAT_EQ(lp.p.scaled, 50.0f);
  lp.p.setValue(300);  // straight positions are not clamped
  EXPECT_FLOAT_EQ(lp.p.normalized, 1.5f);

  // Changing the descriptor does not touch the derived fields; they follow at the next setValue().
  lp.desc.curve = 3.0f;
  lp.p.setValue(100);
  // The curve maps the straight position x to log(x * (e^c - 1) + 1) / c. For x = 100 / 200 and c
  // = 3 that is log(10.54) / 3, about 0.785.
  const float expected = std::log(0.5f * (std::exp(3.0f) - 1.0f) + 1.0f) / 3.0f;
  EXPECT_FLOAT_EQ(lp.p.normalized, expected);
  // The inverse of the curve gives the value back.
  EXPECT_EQ(lp.p.normalizedToValue(lp.p.normalized), 100);
  lp.p.setValue(300);  // curved positions are clamped
  EXPECT_FLOAT_EQ(lp.p.normalized, 1.0f);
}

TEST(ParameterPosition, CurveWithinOneHundredthIsStraight) {
  for (float c : {0.01f, -0.01f}) {
    LoneParam lp;
    declareNumeric(lp.p, ParamType::Integer, 0, 100, 30, 0, 0, "", c);
    EXPECT_FLOAT_EQ(lp.p.normalized, 0.3f) << c;
  }
  LoneParam curved;
  // Just past the threshold the logarithm is used, which moves 0.3 to about 0.301.
  declareNumeric(curved.p, ParamType::Integer, 0, 100, 30, 0, 0, "", 0.0101f);
  EXPECT_NE(curved.p.normalized, 0.3f);
}

// The value is min + position * range + 0.1, with a further 0.2 taken off when the sum is
// negative, because truncation goes towards zero. For 0.25 the sum is -49.9, which alone would
// give -49; with the 0.2 it is -50.1 and gives -50.
TEST(ParameterPosition, NormalizedToValueTruncationRule) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Pan, -100, 100, 0, 2);
  EXPECT_EQ(lp.p.normalizedToValue(0.25f), -50);  // -49.9 - 0.2, truncated
  EXPECT_EQ(lp.p.normalizedToValue(0.0f), -100);
  EXPECT_EQ(lp.p.normalizedToValue(1.0f), 100);
  EXPECT_EQ(lp.p.normalizedToValue(-3.0f), -100);
  // Converting NaN to an integer is undefined, so it has to be caught before the cast; it ends at
  // the minimum, like a position below 0.
  EXPECT_EQ(lp.p.normalizedToValue(std::numeric_limits<float>::quiet_NaN()), -100);

  LoneParam up;
  declareNumeric(up.p, ParamType::Integer, 0, 10, 0);
  EXPECT_EQ(up.p.normalizedToValue(0.295f), 3);   // 2.95 + 0.1 reaches 3
  EXPECT_EQ(up.p.normalizedToValue(0.285f), 2);   // 2.85 + 0.1 does not
}

// With min equal to max the position formula would divide by zero. The current position is then 0,
// the default position 0.5, and a position converts back to the single value 5.
TEST(ParameterPosition, EmptyRange) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Integer, 5, 5, 5);
  EXPECT_FLOAT_EQ(lp.p.normalized, 0.0f);
  EXPECT_FLOAT_EQ(lp.p.defaultNormalized(), 0.5f);
  EXPECT_EQ(lp.p.normalizedToValue(0.7f), 5);
}

TEST(ParameterPosition, SetNormalizedLimitsToRange) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Integer, 10, 20, 10);
  lp.p.setNormalized(2.0f);
  EXPECT_EQ(lp.p.value, 20);
  lp.p.setNormalized(0.5f);
  EXPECT_EQ(lp.p.value, 15);
}

// The step is signed: the position one value away minus the present one, times 1.001. Finding it
// must not disturb the parameter, which is why the value is read again after each call.
TEST(ParameterPosition, StepMeasuresOneValueAndRestores) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Integer, 0, 100, 0);
  EXPECT_FLOAT_EQ(lp.p.normalizedStep(1), 0.01f * 1.001f);
  EXPECT_EQ(lp.p.value, 0);
  lp.p.setValue(50);
  EXPECT_FLOAT_EQ(lp.p.normalizedStep(-1), -(0.5f - 0.49f) * 1.001f);
  EXPECT_EQ(lp.p.value, 50);
}

// Gain is 1.0233738 to the power of the value, and 30 steps (shown as 6.0) double it. At -300 the
// formula would still give about 0.001; the minus infinity flag makes it exactly 0. A parameter
// that is not a level keeps gain 0.
TEST(ParameterGain, LevelGainIsPowerOfStep) {
  LoneParam lp;
  declareNumeric(lp.p, ParamType::Level, -300, 60, 0, 0, kMinusInf);
  EXPECT_FLOAT_EQ(lp.p.gain, 1.0f);
  lp.p.setValue(30);
  EXPECT_NEAR(lp.p.gain, 2.0f, 1e-4f);
  lp.p.setValue(-30);
  EXPECT_NEAR(lp.p.gain, 0.5f, 1e-5f);
  lp.p.setValue(7);
  EXPECT_FLOAT_EQ(lp.p.gain, static_cast<float>(std::pow(1.0233738, 7)));
  lp.p.setValue(-300);
  EXPECT_EQ(lp.p.gain, 0.0f);

  LoneParam plain;
  declareNumeric(plain.p, ParamType::Integer, -300, 60, 12);
  EXPECT_EQ(plain.p.gain, 0.0f);
}

// ---- enumerations -------------------------------------------------------------------------

const char* const kWaves = "Sine  TriangSawtooSquareNoise Sam&Ho";

TEST(ParameterEnum, SelectsByTextAliasOrDefault) {
  static const char* const kAliasA = "sine  triangsawtoosquarenoise s&h   ";
  static const char* const kAliasB = "SIN   TRI   SAW   SQR   NOI   SH    ";
  // Alias tables use the same width and order as the entries, and the null pointer ends the list.
  static const char* const kAliases[] = {kAliasA, kAliasB, nullptr};
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kWaves, 6, 0, 5, 2, kAliases);
  std::string s;

  lp.p.setEnumByText("Triang");
  EXPECT_EQ(lp.p.value, 1);
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "Triang");

  // "SQR   " stands at offset 18 of its table, and 18 / 6 gives value 3.
  lp.p.setEnumByText("SQR   ");  // second alias table
  EXPECT_EQ(lp.p.value, 3);
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "SQR   ");  // the alias stays in the buffer
  lp.p.formatValue(lp.p.value, s);
  EXPECT_EQ(s, "Square");  // the display follows the entry

  // This text does occur in the entries, at offset 2, but only multiples of the width count as a
  // match. The value falls back to the default while the buffer keeps the text that was asked for.
  lp.p.setEnumByText("ne  Tr");  // only unaligned matches everywhere: default
  EXPECT_EQ(lp.p.value, 2);
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "ne  Tr");

  lp.p.setEnumByText("Unknown entry text");  // cut at the width
  EXPECT_EQ(lp.p.value, 2);
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "Unknow");

  // Setting by number refreshes the buffer from the entry table, replacing the unknown text left
  // there.
  lp.p.setValue(5);
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "Sam&Ho");
}

// A name running past the width is kept cut at the width and written back so; it must select
// what the cut name selects, or a program would load differently after its own save.
TEST(ParameterEnum, LongNameSelectsWhatItsKeptFormSelects) {
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kWaves, 6, 0, 5, 2);
  std::string kept;
  // The first two are cut to "Square" and select 3. The third is cut to "NoiseX", which matches no
  // entry on the first pass or the second.
  for (const char* text : {"SquareX", "Square\x10", "NoiseXYZ"}) {
    lp.p.setEnumByText(text);
    const int32_t first = lp.p.value;
    lp.p.getEntryText(kept);
    lp.p.setEnumByText(kept.c_str());  // the load of what a save wrote
    EXPECT_EQ(lp.p.value, first) << text;
  }
  lp.p.setEnumByText("SquareX");
  EXPECT_EQ(lp.p.value, 3);
  lp.p.setEnumByText("NoiseXYZ");  // "Noise " is not the kept "NoiseX": the default
  EXPECT_EQ(lp.p.value, 2);
}

// A table shorter than the range: a value past its end has no entry text, the last entry
// is as long as the table still goes, and nothing past the table is read.
TEST(ParameterEnum, EntryTextsStopAtTheEndOfAShortTable) {
  // Fourteen characters at width 6: entry 2 starts at 12 and has two characters left, while entry
  // 3 would start at 18, beyond the terminator.
  static const char kShort[] = "Sine  Saw   Sq";
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kShort, 6, 0, 5, 0);
  struct Case {
    int32_t value;
    const char* text;
  };
  // The closing return to value 1 shows that the buffer fills again after it has been empty.
  for (const Case c : {Case{0, "Sine  "}, Case{1, "Saw   "}, Case{2, "Sq"}, Case{3, ""}, Case{5, ""}, Case{1, "Saw   "}}) {
    lp.p.setValue(c.value);
    EXPECT_STREQ(lp.p.textBuffer(), c.text) << c.value;
  }
}

TEST(ParameterEnum, DefaultOutsideRangeIsLimited) {
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kWaves, 6, 0, 3, 2);
  // Written straight into the descriptor so that the default lies above the maximum; the fallback
  // must then limit 9 to 3 rather than store it.
  lp.desc.defaultValue = 9;
  lp.p.setEnumByText("zzz");
  EXPECT_EQ(lp.p.value, 3);
  lp.p.setEnumByText("Noise ");  // entry 4 is beyond max 3
  EXPECT_EQ(lp.p.value, 3);
}

// ---- text, string, reset, overrides ----------------------------------------------------------

TEST(ParameterText, FreeTextGrowsAndIsCutAt319) {
  LoneParam lp;
  declareText(lp.p, "init");
  std::string s;
  lp.p.setText("a much longer text than before");
  lp.p.getString(s);
  EXPECT_EQ(s, "a much longer text than before");
  lp.p.setText("short");
  lp.p.getString(s);
  EXPECT_EQ(s, "short");
  const std::string big(500, 'x');
  lp.p.setText(big.c_str());
  lp.p.getString(s);
  EXPECT_EQ(s.size(), 319u);
  // A null text is ignored and not taken as empty, so the 319 characters stay.
  lp.p.setText(nullptr);
  lp.p.getString(s);
  EXPECT_EQ(s.size(), 319u);
  lp.p.reset();
  lp.p.getString(s);
  EXPECT_EQ(s, "init");
}

// A free text and a string's display longer than kept end where the last whole character
// ends: a partial UTF-8 sequence left at the end made the system refuse the whole text.
TEST(ParameterText, LongTextsAreCutWhereACharacterEnds) {
  // The limit is 319 bytes, not characters. 318 bytes plus a two-byte character would need 320, so
  // that character is dropped whole and 318 remain; 316 plus a three-byte one is exactly 319 and
  // stays.
  struct Case {
    const char* what;
    std::string text, kept;
  };
  const std::string x316(316, 'x'), x317(317, 'x'), x318(318, 'x'), x319(319, 'x');
  const Case cases[] = {
      {"ASCII", std::string(500, 'x'), x319},
      {"two bytes across the end", x318 + "\u00E9tail", x318},
      {"three bytes across the end", x317 + "\u20AC tail", x317},
      {"three bytes ending before the last", x316 + "\u20AC tail", x316 + "\u20AC"},
      {"four bytes across the end", x316 + "\U0001F3B9", x316},
      {"a character ending at the end", x317 + "\u00E9\u20AC", x317 + "\u00E9"},
      {"a character just past the end", x319 + "\u00E9", x319},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoneParam text;
    declareText(text.p, "");
    text.p.setText(c.text.c_str());
    std::string s;
    text.p.getString(s);
    EXPECT_EQ(s, c.kept);
    LoneParam str;
    declareString(str.p);
    str.p.setText(c.text.c_str());
    // For a string only the display is compared with the cut form.
    EXPECT_EQ(str.show(0), c.kept);
  }
}

TEST(ParameterText, StringAndIntArrayReset) {
  LoneParam str;
  declareString(str.p);
  std::string s;
  str.p.setText("hello");
  str.p.getString(s);
  EXPECT_EQ(s, "hello");
  // A string has no declared default, so its reset empties it, unlike a free text, which returns
  // to the text it was declared with.
  str.p.reset();
  str.p.getString(s);
  EXPECT_EQ(s, "");

  LoneParam arr;
  arr.p.initFrequencyArray();
  ASSERT_NE(arr.p.intArray(), nullptr);
  // For an array the width is the element count, which makes 128 the last valid index.
  EXPECT_EQ(arr.desc.width, 129);
  EXPECT_STREQ(arr.desc.name, "Frequencies");
  arr.p.storeIntElement(5, 77);
  arr.p.storeIntElement(128, 9);
  arr.p.storeIntElement(-1, 3);                      // outside: ignored
  arr.p.storeIntElement(arr.p.intArrayLength(), 3);  // outside: ignored
  EXPECT_EQ(arr.p.intArray()[5], 77);
  EXPECT_EQ(arr.p.intArray()[128], 9);
  arr.p.reset();
  EXPECT_EQ(arr.p.intArray()[5], 0);
  EXPECT_EQ(arr.p.intArray()[128], 0);
}

// The default 10 goes into the descriptor only; the parameter itself starts at 0. Position is (0 +
// 100) / 200, scaled is the value times 0.01, and the gain stays 0 because a pan is not a level.
TEST(ParameterText, InitPan) {
  LoneParam lp;
  lp.p.initPan("Pan", 10);
  EXPECT_EQ(lp.desc.type, ParamType::Pan);
  EXPECT_EQ(lp.desc.min, -100);
  EXPECT_EQ(lp.desc.max, 100);
  EXPECT_EQ(lp.desc.defaultValue, 10);
  EXPECT_EQ(lp.desc.divisor, 100);
  EXPECT_FLOAT_EQ(lp.desc.scale, 0.01f);
  EXPECT_EQ(lp.p.value, 0);
  // Centre: half way along the 0..1 position, no offset in the scaled form.
  EXPECT_FLOAT_EQ(lp.p.normalized, 0.5f);
  EXPECT_FLOAT_EQ(lp.p.scaled, 0.0f);
  EXPECT_FLOAT_EQ(lp.p.gain, 0.0f);
}

TEST(ParameterOverride, MaxAndMinMakePrivateDescriptor) {
  ParaDesc_c shared;
  Parameter_c a, b;
  a.setDesc(&shared);
  b.setDesc(&shared);
  // The declaration goes through a into the shared descriptor, so b has the range 0 to 100 as
  // well.
  declareNumeric(a, ParamType::Integer, 0, 100, 80);
  b.setValue(90);
  a.setValue(90);

  // The first override gives a its own descriptor, with base pointing at the shared one. Default
  // (80) and value (90) both come down to 50 so that neither lies outside the new range, and b
  // sees nothing of it.
  a.setMaxOverride(50);
  EXPECT_NE(a.desc, &shared);
  EXPECT_EQ(a.desc->base, &shared);
  EXPECT_EQ(a.desc->max, 50);
  EXPECT_EQ(a.desc->defaultValue, 50);
  EXPECT_EQ(a.value, 50);
  EXPECT_EQ(shared.max, 100);
  EXPECT_EQ(b.desc, &shared);
  EXPECT_EQ(b.value, 90);

  a.setMaxOverride(-5);  // below min: ignored
  EXPECT_EQ(a.desc->max, 50);
  a.setMinOverride(20);
  EXPECT_EQ(a.desc->min, 20);
  EXPECT_EQ(a.value, 50);
  // The shared descriptor is only pointed at, not owned, so it must survive this call, and b can
  // still use it.
  a.release();  // deletes only the private copy
  EXPECT_EQ(a.desc, nullptr);
  EXPECT_EQ(shared.max, 100);
  b.release();
}

TEST(ParameterOverride, EnumMinMovesEntryTexts) {
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kWaves, 6, 0, 5, 0);
  // Raising the minimum moves the start of the entry texts as well, since an entry is found at
  // (value - min) * width. Value 4 is then at (4 - 2) * 6 = 12 from "Sawtoo", which is "Noise ".
  lp.p.setMinOverride(2);
  EXPECT_EQ(lp.p.value, 2);
  std::string s;
  lp.p.getEntryText(s);
  EXPECT_EQ(s, "Sawtoo");
  EXPECT_EQ(lp.show(4), "Noise ");
  lp.p.setEnumByText("Square");
  EXPECT_EQ(lp.p.value, 3);
  lp.p.setMinOverride(1);  // enumerations cannot move their texts back
  EXPECT_EQ(lp.p.desc->min, 2);
  EXPECT_EQ(lp.desc.min, 0);
}

// Entry texts move with the minimum but alias tables do not, so alias positions must be counted
// from the shared minimum 0. "mid" is alias 1 and stays value 1; adding the raised minimum would
// wrongly give 2. "lo" would be 0, below the new range, and ends at 1.
TEST(ParameterOverride, EnumMinKeepsAliasesMatching) {
  static const char* const kLevels = "Low  Mid  High ";
  static const char* const kLevelAliases[] = {"lo   mid  hi   ", nullptr};
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, kLevels, 5, 0, 2, 0, kLevelAliases);
  lp.p.setEnumByText("mid");
  EXPECT_EQ(lp.p.value, 1);

  lp.p.setMinOverride(1);
  struct Case {
    const char* text;
    int32_t value;
  };
  for (const Case& c : {Case{"mid", 1}, Case{"hi", 2}, Case{"lo", 1}, Case{"High ", 2}, Case{"Mid  ", 1}}) {
    // Gives each case the same starting point, so a result cannot be left over from the case
    // before.
    lp.p.setValue(0);
    lp.p.setEnumByText(c.text);
    EXPECT_EQ(lp.p.value, c.value) << c.text;
  }
  // Counting from the first override's minimum would turn "hi" into 1 + 2 = 3, past the maximum.
  lp.p.setMinOverride(2);  // a second raise still counts aliases from the shared minimum
  lp.p.setEnumByText("hi");
  EXPECT_EQ(lp.p.value, 2);
}

TEST(ParameterCopy, CopyFromDuplicatesBuffersAndPrivateDescriptor) {
  ParaDesc_c shared;
  Parameter_c a, b;
  a.setDesc(&shared);
  declareText(a, "abc");
  b.copyFrom(a);
  // The new text must go into a buffer of b's own; with a shared one, a would change too.
  b.setText("changed text here");
  std::string s;
  a.getString(s);
  EXPECT_EQ(s, "abc");
  a.setMaxOverride(-1);  // ignored (below min 0)
  // Widens the shared range so that the next override, 5, lies inside it and is accepted.
  shared.max = 10;
  a.setMaxOverride(5);
  Parameter_c c;
  c.copyFrom(a);
  // Each parameter deletes its private descriptor in release(), so a copy pointing at a's would
  // have it deleted twice below.
  EXPECT_NE(c.desc, a.desc);
  EXPECT_EQ(c.desc->max, 5);
  a.release();
  b.release();
  c.release();
}

TEST(ParameterNoDesc, EverythingIsNeutral) {
  Parameter_c p;
  p.setValue(5);
  p.setNormalized(0.5f);
  p.setText("x");
  p.reset();
  EXPECT_EQ(p.value, 0);
  EXPECT_EQ(p.normalizedToValue(0.5f), 0);
  EXPECT_EQ(p.defaultNormalized(), 0.0f);
  EXPECT_FALSE(p.isInfinite());
  // Starts filled to show that getString clears its output when there is no descriptor.
  std::string s = "keep";
  p.getString(s);
  EXPECT_EQ(s, "");
}

// For numbers the width is the count of decimals. It is limited to 0..8 and written back; the
// divisor is then 10 to that power and the scale its reciprocal, so 3 gives 1000 and 0.001.
TEST(ParaDesc, ApplyDecimalsClampsAndDerives) {
  ParaDesc_c d;
  d.width = 12;
  d.applyDecimals();
  EXPECT_EQ(d.width, 8);
  EXPECT_EQ(d.divisor, 100000000);
  d.width = -3;
  d.applyDecimals();
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.divisor, 1);
  EXPECT_EQ(d.scale, 1.0f);
  d.width = 3;
  d.applyDecimals();
  EXPECT_EQ(d.divisor, 1000);
  EXPECT_FLOAT_EQ(d.scale, 0.001f);
}

}  // namespace

}  // namespace parameter_test
