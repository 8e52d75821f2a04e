/*
 * Pins down what the delay-type effects declare to the host: their parameter rows, ids, modulation
 * inputs, list texts, linked pairs and one knob that drives two others. The expected values sit in
 * a literal table built once. The first test walks that table, finds the effect of the same name
 * among the registered kinds, makes a fresh one and compares it. The link test goes through the
 * kinds by name in the same way, while the knob test sets values through a driver and reads the
 * results back. No audio is run, so a failure here points at a declaration or at parameter
 * handling, not at the signal path.
 */
#include <gtest/gtest.h>

#include <string>

#include "DelayEffectRig.h"
#include "EffectProbe.h"

namespace delay_effects_table_test {

namespace {

using fxtest::EffectDriver;
using fxtest::TableRow;
using T = ParamType;

// Each entry is exactly five characters wide, padding included, and the literal is all entries
// joined without a separator. The 20 entries stand for the values 3 to 22: value 3 is " Off ", and
// the default 13 is entry 10 counted from zero, "1/16 ". A lost or added space shifts the text and
// fails the comparison.
constexpr const char* kDelaySync =
    " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 ";
// The same list without its last two entries: 18 texts for the values 3 to 20, the range of the
// modulated delay's sync row.
constexpr const char* kDelaySyncShort =
    " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16";
// Forty entries for the values -13 to 26, with " Off " at -13. From 4 to 22 a value names the same
// note as in the delay lists, for example 7 is " 1/4 " in both. Value 3 differs: it is " 1/2*"
// here and " Off " there.
constexpr const char* kLfoSync =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T "
    "1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

// The expected declaration of one effect; kind has to equal the registered name exactly, since the
// lookup compares the strings.
struct TableCase {
  const char* kind;
  int32_t id;
  int inputs;
  // True for the effects that have rows in "Notes", false for the two choruses, which have none.
  bool tempoSynced;
  // In parameter order: the position of a row is the index that lists and the linked pairs below
  // refer to, so inserting a row means renumbering both.
  std::vector<TableRow> rows;
  // Enumerations: index and every entry text in order, as one string.
  std::vector<std::pair<int, const char*>> lists;
};

// Built on the first call and kept for the rest of the run, so the row pointer passed to
// expectTable stays valid.
const std::vector<TableCase>& tables() {
  static const std::vector<TableCase> t = {
      {"CHORUS 1", 0x56434835, 5, false,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"OffOn", "", T::OnOff, 0, 1, 1, 3, 0.0f, nullptr, "On "},
        {"Chorus Time", "ms", T::Integer, 1, 800, 200, 2, 4.0f, nullptr, "2.00"},
        {"Chorus TimeSpread", "%", T::Integer, 0, 100, 30, 2, 0.0f, nullptr, "30"},
        {"Chorus Speed", "Hz", T::Integer, 20, 4000, 500, 3, 4.0f, nullptr, "0.500"},
        {"Chorus SpeedSpread", "%", T::Integer, 0, 100, 30, 2, 0.0f, nullptr, "30"},
        {"Unused Wet", "%", T::Integer, 0, 200, 30, 0, 0.0f, nullptr, "30"},
        {"Unused Mode", "", T::Integer, 0, 1, 0, 0, 0.0f, nullptr, "0"},
        {"Invert Signal", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Unused Dry", "%", T::Integer, 0, 100, 100, 2, 0.0f, nullptr, "100"},
        {"Chorus Stereo", "%", T::Integer, 0, 100, 100, 2, 0.0f, nullptr, "100"},
        {"Chorus Pan", "", T::Pan, -100, 100, 0, 2, 0.0f, nullptr, "< C >"},
        {"Chorus Wet", "%", T::Integer, 0, 100, 30, 0, 0.0f, nullptr, "30"}},
       {{1, "OffOn "}, {8, "OffOn "}}},
      {"CHORUS 2", 0x56434833, 5, false,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"Chorus Time", "ms", T::Integer, 1, 555, 200, 2, 4.0f, nullptr, "2.00"},
        {"Chorus Speed", "Hz", T::Integer, 20, 8000, 500, 3, 4.0f, nullptr, "0.500"},
        {"Unused Dry", "%", T::Integer, 0, 100, 100, 2, 0.0f, nullptr, "100"},
        {"Unused Wet", "%", T::Integer, 0, 200, 30, 0, 0.0f, nullptr, "30"},
        {"Chorus Stereo", "%", T::Integer, 0, 100, 100, 2, 0.0f, nullptr, "100"},
        {"Chorus Wet", "%", T::Integer, 0, 100, 30, 0, 0.0f, nullptr, "30"}},
       {}},
      {"DELAY (MOD)", 0x56444D35, 8, true,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"Time", "msec", T::Integer, 2, 13000, 1250, 1, 4.0f, nullptr, "125.0"},
        {"Feed", "%", T::Integer, 0, 99, 0, 2, 0.0f, nullptr, "0"},
        {"Unused Wet", "%", T::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
        {"ModRate", "Hz", T::Integer, 1, 1000, 50, 2, 4.0f, nullptr, "0.50"},
        {"ModDept", "", T::Integer, 0, 999, 0, 3, 4.0f, nullptr, "0.000"},
        {"Delay Sync", "Notes", T::Enumeration, 3, 20, 13, 5, 0.0f, nullptr, "1/16 "},
        {"Fil ", "", T::Integer, -101, 100, -101, 2, 0.0f, nullptr, "-1.01"},
        {"Mod Speed Sync", "Notes", T::Enumeration, -13, 26, -13, 5, 0.0f, nullptr, " Off "},
        {"Stereo", "%", T::Integer, -100, 100, 0, 0, 0.0f, nullptr, "0"},
        {"CutLo", "Hz", T::Integer, 20, 20480, 20480, 0, 2.0f, nullptr, "20.480"},
        {"CutHi", "Hz", T::Integer, 10, 2750, 10, 0, 2.0f, nullptr, "10"},
        {"Wet", "%", T::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"}},
       {{6, kDelaySyncShort}, {8, kLfoSync}}},
      {"DELAY PING PONG", 0x56445035, 8, true,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"Time Center", "msec", T::Integer, 0, 1300, 125, 0, 4.0f, nullptr, "125"},
        {"Sync Center", "Notes", T::Enumeration, 3, 22, 13, 5, 0.0f, nullptr, "1/16 "},
        {"Time Left", "msec", T::Integer, 1, 1300, 125, 0, 4.0f, nullptr, "125"},
        {"Sync Left", "Notes", T::Enumeration, 3, 22, 7, 5, 0.0f, nullptr, " 1/4 "},
        {"Pan Left", "", T::Pan, -100, 100, -100, 2, 0.0f, nullptr, "100% L"},
        {"Time Right", "msec", T::Integer, 1, 1300, 125, 0, 4.0f, nullptr, "125"},
        {"Sync Right", "Notes", T::Enumeration, 3, 22, 10, 5, 0.0f, nullptr, " 1/8 "},
        {"Pan Right", "", T::Pan, -100, 100, 100, 2, 0.0f, nullptr, "  100% R"},
        {"Feedback L+R", "%", T::Integer, 0, 99, 40, 2, 0.0f, nullptr, "40"},
        {"Balance Pre/LR", "%", T::Integer, 0, 100, 50, 2, 0.0f, nullptr, "50"},
        {"Unused Wet", "%", T::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
        {"Feedback Intermediate", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Wet", "%", T::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"}},
       {{2, kDelaySync}, {4, kDelaySync}, {7, kDelaySync}, {12, "OffOn "}}},
      {"DELAY STEREO", 0x56445335, 7, true,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"OffOn", "", T::OnOff, 0, 1, 1, 3, 0.0f, nullptr, "On "},
        {"TimeL", "msec", T::Integer, 1, 1300, 125, 0, 4.0f, nullptr, "125"},
        {"SyncL", "Notes", T::Enumeration, 3, 22, 13, 5, 0.0f, nullptr, "1/16 "},
        {"TimeR", "msec", T::Integer, 1, 1300, 250, 0, 4.0f, nullptr, "250"},
        {"SyncR", "Notes", T::Enumeration, 3, 22, 10, 5, 0.0f, nullptr, " 1/8 "},
        {"Feedback", "%", T::Integer, 0, 99, 40, 2, 0.0f, nullptr, "40"},
        {"CutLo", "Hz", T::Integer, 20, 20480, 20480, 0, 4.0f, nullptr, "20.480"},
        {"CutHi", "Hz", T::Integer, 8, 11000, 8, 0, 4.0f, nullptr, "8"},
        {"Wet", "%", T::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
        {"Stereo", "%", T::Integer, -100, 100, 100, 2, 0.0f, nullptr, "100"},
        {"Feedback Link", "", T::OnOff, 0, 1, 1, 3, 0.0f, nullptr, "On "},
        {"Crossdelay", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Filters in Feedback", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Wet", "%", T::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"}},
       {{3, kDelaySync}, {5, kDelaySync}, {1, "OffOn "}, {11, "OffOn "}, {12, "OffOn "}, {13, "OffOn "}}},
      {"FLANGER", 0x56464C35, 7, true,
       {{"Version", "", T::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
        {"OffOn", "", T::OnOff, 0, 1, 1, 3, 0.0f, nullptr, "On "},
        {"Unused Wet", "%", T::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
        {"Invert Wet Unused", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Time", "msec", T::Integer, 1, 8500, 200, 2, 4.0f, nullptr, "2.00"},
        {"Feed", "%", T::Integer, 0, 999, 100, 3, 0.0f, nullptr, "0.100"},
        {"Invert Feed+Wet", "", T::OnOff, 0, 1, 0, 3, 0.0f, nullptr, "Off"},
        {"Stereo", "%", T::Integer, 0, 100, 5, 0, 2.0f, nullptr, "5"},
        {"ModRate", "Hz", T::Integer, 1, 5000, 400, 3, 4.0f, nullptr, "0.400"},
        {"Frequency", "Notes", T::Enumeration, -13, 26, 7, 5, 0.0f, nullptr, " 1/4 "},
        {"Time Depth", "", T::Integer, 0, 999, 250, 3, 3.0f, nullptr, "0.250"},
        {"Pan Depth", "", T::Integer, 0, 999, 0, 3, 4.0f, nullptr, "0.000"},
        {"Wet", "%", T::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"}},
       {{9, kLfoSync}, {1, "OffOn "}, {3, "OffOn "}, {6, "OffOn "}}},
  };
  return t;
}

// Every row as it is declared, the value right after declaration (the default, also for the
// ping-pong pans), the default's display text and every entry of the lists.
TEST(DelayEffectTables, ParametersIdsAndInputs) {
  for (const TableCase& c : tables()) {
    // Points into the list of kinds beyond the search loop, so delayEffectKinds() has to return a
    // lasting list and not a temporary.
    const fxtest::EffectKind* kind = nullptr;
    for (const auto& k : fxtest::delayEffectKinds())
      if (std::string(k.name) == c.kind) kind = &k;
    // Has to be an ASSERT: it leaves the test before a null kind is dereferenced by make().
    ASSERT_NE(kind, nullptr) << c.kind;
    auto fx = kind->make();
    SCOPED_TRACE(c.kind);
    fxtest::expectTable(*fx, c.id, c.rows.data(), int(c.rows.size()));
    EXPECT_EQ(fx->modInputCount(), c.inputs) << c.kind;
    EXPECT_EQ(fx->isTempoSynced(), c.tempoSynced) << c.kind;
    for (int i = 0; i < fx->modInputCount(); ++i) EXPECT_TRUE(fx->isModInputAdditive(i)) << c.kind << " " << i;
    // On/off rows are checked like the enumerations; their two texts are three characters wide, so
    // 0 and 1 give "Off" and "On ", joined to "OffOn ".
    for (auto [index, texts] : c.lists) {
      const Parameter_c* p = fx->getParameter(0, index);
      std::string all, entry;
      // Both ends are included, so a changed range fails here as well as in the row check: one
      // value more adds another entry's text to the end of the string.
      for (int32_t v = p->desc->min; v <= p->desc->max; ++v) {
        p->formatValue(v, entry);
        all += entry;
      }
      EXPECT_EQ(all, texts) << c.kind << " row " << index;
    }
  }
}

// Each link joins a time or rate (a) with its note value (b). The sync lists run roughly from long
// notes to short ones, so a rising sync value means a shorter time but a faster rate. That fits
// the flags: inverted for the rows in msec, not inverted for the ModRate rows in Hz.
TEST(DelayEffectTables, LinkedTimeAndSyncPairs) {
  const struct {
    const char* kind;
    std::vector<std::tuple<int, int, bool>> pairs;  // time, sync, inverted
  } cases[] = {
      {"DELAY (MOD)", {{1, 6, true}, {4, 8, false}}},
      {"DELAY PING PONG", {{1, 2, true}, {3, 4, true}, {6, 7, true}}},
      {"DELAY STEREO", {{2, 3, true}, {4, 5, true}}},
      {"FLANGER", {{8, 9, false}}},
  };
  for (const auto& c : cases) {
    for (const auto& k : fxtest::delayEffectKinds()) {
      if (std::string(k.name) != c.kind) continue;
      auto fx = k.make();
      // The position in pairs is also the link number given to getLink, so the order of the pairs
      // matters.
      for (int pair = 0; pair < int(c.pairs.size()); ++pair) {
        const ParameterLink& l = fx->getLink(pair);
        EXPECT_EQ(l.a, std::get<0>(c.pairs[size_t(pair)])) << c.kind << pair;
        EXPECT_EQ(l.b, std::get<1>(c.pairs[size_t(pair)])) << c.kind << pair;
        EXPECT_EQ(l.inverted, std::get<2>(c.pairs[size_t(pair)])) << c.kind << pair;
      }
    }
  }
}

// The one-knob cutoff control of the modulated delay: both cutoffs move, the knob reads off.
TEST(DelayEffectTables, ModulatedDelayFilKnob) {
  // Below zero the knob pulls CutLo down while CutHi stays at its minimum of 10; above zero it
  // raises CutHi while CutLo stays at its maximum of 20480. The two sides curve differently: -50
  // leaves CutLo at 11011, about half its range, but 50 brings CutHi to 696, only about a quarter
  // of 2750.
  const struct {
    int32_t fil;
    int32_t lo, hi;
  } cases[] = {{-100, 22, 10}, {0, 20480, 11}, {100, 20480, 2750}, {-50, 11011, 10}, {50, 20480, 696}};
  for (const auto& c : cases) {
    // A new effect for each position, so that no case starts from the cutoffs the one before it
    // left behind.
    EffectDriver d;
    d.make(std::make_unique<DelayMd6_c>());
    d.set(DelayMd6_c::kFil, c.fil);
    EXPECT_EQ(d.fx->getValue(0, DelayMd6_c::kCutLo), c.lo) << c.fil;
    EXPECT_EQ(d.fx->getValue(0, DelayMd6_c::kCutHi), c.hi) << c.fil;
    // The position is not kept: after moving the cutoffs the knob returns to kFilOff, whatever
    // value was set.
    EXPECT_EQ(d.fx->getValue(0, DelayMd6_c::kFil), DelayMd6_c::kFilOff) << c.fil;
  }
}

}  // namespace

}  // namespace delay_effects_table_test
