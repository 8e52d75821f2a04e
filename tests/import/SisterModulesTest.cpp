// The sister format's modules: their part ids, their tables row by row, and how a record of
// each kind reads into them (ranges clamp, unknown texts fall back, undeclared rows consume
// a word, short records keep the tail).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "import/AdvLFO_c.h"
#include "import/Chorus2_c.h"
#include "import/Delay2_c.h"
#include "import/DumelornGlo_c.h"
#include "import/Env5s_c.h"
#include "import/EnvADSFR_c.h"
#include "import/FilterCM_c.h"
#include "import/FilterMoog_c.h"
#include "import/FilterSV3_c.h"
#include "import/FilterSaturator_c.h"
#include "import/FilterXM_c.h"
#include "import/OscAnalog3_c.h"
#include "import/OscDigital3_c.h"
#include "import/OscNoiseWPB_c.h"
#include "import/Pan_c.h"
#include "import/WaveROM3C_c.h"
#include "tests/import/SisterRecord.h"

namespace sister_modules_test {

namespace {

// A module declared as the mapper declares it: an empty slot, one copy.
template <class M>
struct Declared {
  M part;
  // The constructor body runs after both members are initialised, so this pointer is already null
  // when declareParameters() gets its address. As a member it also stays at a valid address for as
  // long as the tests use the part.
  ParaSet_c* slot = nullptr;
  Declared() { part.declareParameters(&slot, 1); }
  ParaSet_c& set() { return *part.getParaSet(); }
  int32_t value(int i) { return part.getValue(0, i); }
  std::string text(int i) {
    std::string t;
    part.getString(0, i, t);
    return t;
  }
  // Feeds one whole record, header included, into copy 0 and passes on the reader's result, which
  // some tests compare with the record's size. Rows that a short record does not reach keep what
  // earlier reads left there, so a test that must start from the defaults needs a fresh Declared.
  int32_t read(const Bytes& b) { return set().readCopyChunk(b.data(), static_cast<int32_t>(b.size()), 0); }
};

// One expected parameter row. The index, not the name, identifies it: Delay2_c has two rows named
// "Fil " and two named "Frequency". Names are compared exactly, so trailing blanks count.
struct Row {
  int index;
  const char* name;
  ParamType type;
  int32_t min, max, def;
  int width;
  const char* unit;
  // Compared with plain equality, which works because the curves used here (0, 2 and 4) are exact
  // as floats.
  float curve;
};

// Checks a module's whole table in two passes: first each listed row against its descriptor and
// its fresh value, then every index that was not listed. Leaving a row out is therefore a
// statement too, namely that the module does not declare it. The rows may come in any order, but
// each index must lie below count, because it is used to index the table directly.
template <class M>
void expectTable(int32_t id, int count, const std::vector<Row>& rows) {
  Declared<M> m;
  EXPECT_EQ(m.part.getId(), id);
  // Has to be an ASSERT: with a shorter table the loops below would ask for descriptors past its
  // end. It leaves only this helper, so the calling test goes on with its next table.
  ASSERT_EQ(m.set().getCount(), count);
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    seen[static_cast<size_t>(r.index)] = true;
    const ParaDesc_c& d = *m.set().getDesc(r.index);
    EXPECT_STREQ(d.name, r.name);
    EXPECT_EQ(d.type, r.type);
    EXPECT_EQ(d.min, r.min);
    EXPECT_EQ(d.max, r.max);
    EXPECT_EQ(d.defaultValue, r.def);
    EXPECT_EQ(d.width, r.width);
    // A missing unit and an empty one count as the same, so rows can write "" for both and
    // EXPECT_STREQ never gets a null pointer.
    EXPECT_STREQ(d.unit != nullptr ? d.unit : "", r.unit);
    EXPECT_EQ(d.curve, r.curve);
    // Looks at the stored value as well as the descriptor: a module that has just been declared
    // must already hold its defaults, before any record is read.
    EXPECT_EQ(m.value(r.index), r.def);
  }
  // Every other row keeps the undeclared descriptor.
  for (int i = 0; i < count; ++i)
    if (!seen[static_cast<size_t>(i)]) {
      // If a module gains a parameter at an index that its list leaves out, this fails until the
      // row is added to the list.
      EXPECT_EQ(m.set().getDesc(i)->type, ParamType::Plain) << i;
      EXPECT_EQ(m.set().getDesc(i)->max, 0) << i;
    }
}

// Short names keep each table row on one line. Types that only the global record uses are written
// out there.
constexpr ParamType I = ParamType::Integer, E = ParamType::Enumeration, O = ParamType::OnOff;
// Shared by the tables whose version defaults to 200. WaveROM3C_c defaults to 300 and so spells
// out its own row.
const Row kVersion{0, "Version", I, 200, 9900, 200, 2, "", 0.0f};

}  // namespace

TEST(SisterTables, Modulators) {
  // Thirteen rows are expected but only twelve are listed: index 9 is missing, so it must be
  // undeclared. The two "Frequency" rows differ in kind, row 3 being a number in Hz and row 5 a
  // list of note values that starts at -13.
  expectTable<AdvLFO_c>(0x4D4C3031, 13,
                        {kVersion,
                         {1, "S0 On/Off", O, 0, 1, 1, 3, "", 0},
                         {2, "Waveform", E, 0, 5, 1, 6, "", 0},
                         {3, "Frequency", I, 1, 3200, 100, 2, "Hz", 4},
                         {4, "Sync", O, 0, 1, 1, 3, "", 0},
                         {5, "Frequency", E, -13, 26, 7, 5, "Notes", 0},
                         {6, "Delay", I, 0, 10000, 0, 3, "sec", 4},
                         {7, "Attack", I, 0, 10000, 0, 3, "sec", 4},
                         {8, "Decay", I, 0, 10001, 10001, 3, "sec", 4},
                         {10, "Symmetry", I, 4, 96, 50, 2, "%", 0},
                         {11, "Phase", I, 0, 99, 0, 2, "%", 0},
                         {12, "KeyTrack", I, -100, 100, 0, 0, "%", 0}});
  // All 19 rows are listed. Rows 4 and 17 are the ones whose range goes below zero by the same
  // amount as above it for a time or sync value, so a clamp has to work on both sides.
  expectTable<EnvADSFR_c>(0x4D453033, 19,
                          {kVersion,
                           {1, "A Time", I, 1, 10000, 1, 3, "sec", 4},
                           {2, "D Time", I, 1, 10000, 1, 3, "sec", 4},
                           {3, "S Level", I, 0, 1000, 1000, 3, "", 2},
                           {4, "F Time", I, -1000, 1000, 0, 2, "", 0},
                           {5, "R Time", I, 1, 10000, 1, 3, "sec", 4},
                           {6, "Pitch Scal", I, -100, 100, 0, 0, "%", 0},
                           {7, "Veloc.Scal", I, -100, 100, 0, 0, "%", 0},
                           {8, "Velocity Attack", O, 0, 1, 1, 3, "", 0},
                           {9, "Log Decay", O, 0, 1, 1, 3, "", 0},
                           {10, "A c", I, 15, 185, 71, 2, "", 0},
                           {11, "D c", I, 15, 185, 33, 2, "", 0},
                           {12, "F c", I, 15, 185, 90, 2, "", 0},
                           {13, "R c", I, 15, 185, 33, 2, "", 0},
                           {14, "Sync", O, 0, 1, 0, 3, "", 0},
                           {15, "ASync", I, 0, 9600, 100, 2, "16th", 0},
                           {16, "DSync", I, 0, 9600, 100, 2, "16th", 0},
                           {17, "FSync", I, -9600, 9600, 0, 2, "16th", 0},
                           {18, "RSync", I, 0, 9600, 100, 2, "16th", 0}});
  // Built in pieces and out of index order, which expectTable() allows. Row 0, rows 9 to 20, rows
  // 1, 2, 7 and 8, and rows 3 to 6 from the loop below make up all 21, so no row is left to be
  // undeclared.
  std::vector<Row> five{kVersion};
  five.insert(five.end(), {{9, "Rel.Time", I, 1, 10000, 1, 3, "sec", 4},
                           {10, "Rel.Level", I, 0, 100, 0, 0, "%", 0},
                           {11, "Pitch Scal", I, -100, 100, 0, 0, "%", 0},
                           {12, "Veloc.Scal", I, -100, 100, 0, 0, "%", 0},
                           {13, "", E, 0, 1, 0, 1, "", 0},
                           {14, "Loop", O, 0, 1, 0, 3, "", 0},
                           {15, "Sync", O, 0, 1, 0, 3, "", 0},
                           {16, "P0 Sync", I, 0, 9600, 100, 2, "16th", 0},
                           {17, "P1 Sync", I, 0, 9600, 100, 2, "16th", 0},
                           {18, "P2 Sync", I, 0, 9600, 100, 2, "16th", 0},
                           {19, "P3 Sync", I, 0, 9600, 100, 2, "16th", 0},
                           {20, "Rel.Sync", I, 0, 9600, 100, 2, "16th", 0},
                           {1, "P0 Time", I, 1, 10000, 1, 3, "sec", 4},
                           {2, "P0 Level", I, 0, 100, 100, 0, "%", 0},
                           {7, "P3 Time", I, 1, 10000, 1, 3, "sec", 4},
                           {8, "P3 Level", I, 0, 100, 100, 0, "%", 0}});
  // Entry 0 belongs to row 3, hence the i - 3 in the loop.
  const char* const pointNames[] = {"P1 Time", "P1 Level", "P2 Time", "P2 Level"};
  for (int i = 3; i <= 6; ++i) {
    // Times sit on odd rows and levels on even ones. Row 3 becomes "P1 Time" with 1 to 10000,
    // default 1, in sec with curve 4; row 4 becomes "P1 Level" with 0 to 100, default 100, in %
    // with curve 0.
    const bool level = i % 2 == 0;
    five.push_back({i, pointNames[i - 3], I, level ? 0 : 1, level ? 100 : 10000, level ? 100 : 1, level ? 0 : 3,
                    level ? "%" : "sec", level ? 0.0f : 4.0f});
  }
  expectTable<Env5s_c>(0x4D453037, 21, five);
}

TEST(SisterTables, Oscillators) {
  expectTable<OscDigital3_c>(0x474F4432, 9,
                             {kVersion,
                              {1, "S0 On/Off", O, 0, 1, 1, 3, "", 0},
                              {2, "Cent", I, -100, 100, 0, 0, "cent", 0},
                              {3, "Octave", I, -2, 7, 0, 0, "", 0},
                              {4, "Semitone", I, -11, 11, 0, 0, "", 0},
                              {5, "Track", O, 0, 1, 1, 3, "", 0},
                              {6, "FreeRun", O, 0, 1, 0, 3, "", 0},
                              {7, "PW", I, 1, 99, 50, 2, "", 0},
                              {8, "Phase", I, 0, 100, 0, 2, "", 0}});
  // Index 9 is left out and must be undeclared. Rows 10 and 11 are declared although their names
  // are empty, so an empty name does not mean an undeclared row.
  expectTable<OscAnalog3_c>(0x474F3032, 15,
                            {kVersion,
                             {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                             {2, "Waveform", I, 0, 100, 50, 2, "%", 0},
                             {3, "PulseWidth", I, 5, 100, 100, 2, "%", 0},
                             {4, "Unused Mode", E, 0, 2, 2, 1, "", 0},
                             {5, "Octave", I, -2, 7, 0, 0, "", 0},
                             {6, "Semitone", I, -11, 11, 0, 0, "", 0},
                             {7, "Track", O, 0, 1, 1, 3, "", 0},
                             {8, "Cent", I, -99, 99, 0, 0, "cent", 0},
                             {10, "", I, 50, 150, 100, 2, "%", 0},
                             {11, "", I, 1, 3, 2, 0, "%", 0},
                             {12, "Spread", I, 0, 5000, 0, 2, "cent", 4},
                             {13, "FreeRun", O, 0, 1, 0, 3, "", 0},
                             {14, "SubOsc Vol", I, 0, 100, 0, 2, "%", 0}});
  expectTable<OscNoiseWPB_c>(0x47434E31, 3,
                             {kVersion, {1, "OffOn", O, 0, 1, 1, 3, "", 0}, {2, "Mode", E, 0, 2, 0, 5, "", 0}});
}

TEST(SisterTables, EffectsAndFilters) {
  // Only five of the nine rows are declared: 3, 5, 7 and 8 must keep the undeclared descriptor.
  // The reading test for this module puts a word in each of them.
  expectTable<Chorus2_c>(partId("VCH1"), 9,
                         {kVersion,
                          {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                          {2, "Chorus Time", I, 1, 500, 200, 2, "ms", 4},
                          {4, "Chorus Speed", I, 20, 4000, 500, 3, "Hz", 4},
                          {6, "Chorus Wet", I, 0, 100, 60, 2, "%", 0}});
  // Both note rows have width 5 but different ranges: row 9 takes 3 to 17 and row 11 takes -13 to
  // 26, so a value that is valid in one may be clamped in the other.
  expectTable<Delay2_c>(partId("VD02"), 12,
                        {kVersion,
                         {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                         {2, "Time", I, 2, 6800, 1000, 1, "msec", 4},
                         {3, "Feed", I, 0, 99, 0, 2, "%", 0},
                         {4, "Fil ", I, -100, 100, 0, 2, "", 0},
                         {5, "Wet", I, 0, 100, 40, 2, "%", 0},
                         {6, "ModRate", I, 1, 1000, 50, 2, "Hz", 4},
                         {7, "ModDept", I, 0, 990, 0, 3, "", 4},
                         {8, "Sync", O, 0, 1, 0, 3, "", 0},
                         {9, "Frequency", E, 3, 17, 13, 5, "Notes", 0},
                         {10, "Fil ", I, -100, 100, 0, 2, "", 0},
                         {11, "Frequency", E, -13, 26, -13, 5, "Notes", 0}});
  expectTable<FilterCM_c>(partId("VCM0"), 5,
                          {kVersion,
                           {1, "Cutoff", I, 20, 20480, 20480, 0, "", 4},
                           {2, "Resonance", I, 0, 100, 0, 0, "", 0},
                           {3, "Cut KeyF", I, 0, 100, 0, 2, "", 0},
                           {4, "Stereo", I, 0, 100, 0, 2, "", 4}});
  // Row 7 is counted but not listed, so it must be undeclared. The type starts at -1, which means
  // that its value is not simply a position counted from zero.
  expectTable<FilterMoog_c>(partId("VF01"), 8,
                            {kVersion,
                             {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                             {2, "Type ", E, -1, 2, 1, 6, "", 0},
                             {3, "Cutoff", I, 40, 20000, 20000, 0, "Hz", 4},
                             {4, "Resonance", I, 0, 100, 0, 0, "%", 0},
                             {5, "RoutBal", I, -100, 100, 0, 2, "%", 0},
                             {6, "Cut KeyF", I, 0, 100, 0, 2, "%", 0}});
  expectTable<FilterSaturator_c>(partId("VSD1"), 4,
                                 {kVersion,
                                  {1, "S0 On/Off", O, 0, 1, 1, 3, "", 0},
                                  {2, "Intense", I, 0, 100, 0, 2, "%", 0},
                                  {3, "Type ", E, 0, 3, 0, 6, "", 0}});
  // Close to the FilterMoog_c table but not equal to it: the type runs from 1 to 9, the units are
  // empty, and there is no undeclared eighth row.
  expectTable<FilterSV3_c>(partId("VFS0"), 7,
                           {kVersion,
                            {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                            {2, "Type ", E, 1, 9, 1, 4, "", 0},
                            {3, "Cutoff", I, 40, 20000, 20000, 0, "", 4},
                            {4, "Resonance", I, 0, 100, 0, 0, "", 0},
                            {5, "RoutBal", I, -100, 100, 0, 2, "", 0},
                            {6, "Cut KeyF", I, 0, 100, 0, 2, "", 0}});
  expectTable<FilterXM_c>(partId("VXM0"), 7,
                          {kVersion,
                           {1, "OffOn", O, 0, 1, 1, 3, "", 0},
                           {2, "Type ", E, 1, 7, 1, 4, "", 0},
                           {3, "Cutoff", I, 25, 22000, 22000, 0, "", 4},
                           {4, "Resonance", I, 0, 100, 0, 0, "", 0},
                           {5, "Cut KeyF", I, 0, 100, 0, 2, "", 0},
                           {6, "Slope", I, 0, 100, 100, 2, "", 4}});
  expectTable<Pan_c>(partId("VP02"), 3,
                     {kVersion, {1, "S0 On/Off", O, 0, 1, 1, 3, "", 0}, {2, "Pan", I, -100, 100, 0, 2, "", 0}});
}

TEST(SisterTables, WaveSet) {
  // Wave 1 and Wave 2 have the same range but different defaults, 2 and 3. The reading test relies
  // on this to tell a fallback from a match.
  expectTable<WaveROM3C_c>(0x544D3031, 6,
                           {{0, "Version", I, 200, 9900, 300, 2, "", 0},
                            {1, "Wave 1", E, 0, 100, 2, 18, "", 0},
                            {2, "Range 1", E, -2, 2, 0, 3, "", 0},
                            {3, "Wave 2", E, 0, 100, 3, 18, "", 0},
                            {4, "Range 2", E, -2, 2, 0, 3, "", 0},
                            {5, "Balance", I, 0, 100, 50, 0, "0..100", 0}});
  // Codes and names are both padded with blanks to 18 characters, the width given in the table,
  // and the comparison includes the padding.
  EXPECT_STREQ(WaveROM3C_c::waveCode(0), "Classic  $Sine    ");
  EXPECT_STREQ(WaveROM3C_c::waveName(0), "Sine              ");
  // From here on the number in the text is the index less 25: index 26 gives 1, index 51 gives 26
  // and index 100 gives 75. The names of low numbers are spelled differently, "Veltraa1" at 26 but
  // "Veltra10" at 35, so a name cannot be worked out from its code by cutting off the front.
  EXPECT_STREQ(WaveROM3C_c::waveCode(26), "VeltraneA$Veltra01");
  EXPECT_STREQ(WaveROM3C_c::waveName(26), "Veltraa1          ");
  EXPECT_STREQ(WaveROM3C_c::waveCode(51), "VeltraneB$Veltra26");
  EXPECT_STREQ(WaveROM3C_c::waveName(35), "Veltra10          ");
  EXPECT_STREQ(WaveROM3C_c::waveCode(100), "VeltraneC$Veltra75");
  EXPECT_STREQ(WaveROM3C_c::waveName(100), "Veltra75          ");
  // Every code and every name selects its own wave.
  Declared<WaveROM3C_c> w;
  for (int i = 0; i < WaveROM3C_c::kWaves; ++i) {
    // Puts the code in Wave 1 and the name in Wave 2, so one record tests both spellings of the
    // same wave. The record stops after Wave 2, which leaves Range 2 and Balance as they were.
    w.read(SisterRecord(WaveROM3C_c::kPartId).value(300).text(WaveROM3C_c::waveCode(i)).text(" 0 ")
               .text(WaveROM3C_c::waveName(i)).bytes());
    EXPECT_EQ(w.value(WaveROM3C_c::Wave1), i);
    EXPECT_EQ(w.value(WaveROM3C_c::Wave2), i);
  }
}

TEST(SisterTables, GlobalRecord) {
  Declared<DumelornGlo_c> g;
  EXPECT_EQ(g.part.getId(), 0x53594732);
  // Stops the test if the count differs, since everything below indexes rows up to 169.
  ASSERT_EQ(g.set().getCount(), 170);
  // Covers a run of rows that share one descriptor, from first to last inclusive. It holds neither
  // unit nor curve, so those go unchecked for this table.
  struct Check {
    int first, last;
    const char* name;
    ParamType type;
    int32_t min, max, def;
    int width;
  };
  // A selection, not the full table. It picks rows where look-alikes differ: "Gen 0 Type" runs to
  // 3 but "Gen 1 Type" only to 2, "Gen 1 Route" ends at 3 where its neighbours end at 4, and "Var
  // 1 Route" starts at 1 while "Var 0 Route" starts at 0.
  const Check checks[] = {
      {0, 0, "Version", I, 200, 9900, 200, 2},
      {1, 1, "PrgName", ParamType::Text, 0, 0, 0, 0},
      {2, 2, "Main Vol.", ParamType::Level, -151, 30, -30, 0},
      {3, 3, "Scal.Centr", ParamType::Note, 24, 108, 60, 0},
      {4, 27, "Mod.Source", E, -1, 25, -1, 16},
      {28, 51, "Mod.Amount", I, -10000, 10000, 0, 4},
      {52, 75, "Mod.Dest.", E, -1, 46, -1, 16},
      {76, 76, "DMVol", O, 0, 1, 1, 3},
      {79, 80, "Unused", ParamType::Text, 0, 0, 0, 0},
      {85, 85, "Gen 0 Type", E, 0, 3, 1, 14},
      {87, 87, "Gen 0 Route", I, 0, 4, 0, 0},
      {88, 88, "Gen0 Vol.", ParamType::Level, -211, 0, -30, 0},
      {89, 89, "Gen 1 Type", E, 0, 2, 1, 14},
      {90, 90, "Gen 1 On", O, 0, 1, 0, 3},
      {91, 91, "Gen 1 Route", I, 0, 3, 0, 0},
      {95, 95, "Gen 2 Route", I, 0, 4, 0, 0},
      {100, 100, "Gen3 Vol.", ParamType::Level, -211, 0, -30, 0},
      {101, 101, "Var 0 Type", E, 0, 3, 1, 16},
      {103, 103, "Var 0 Route", I, 0, 5, 1, 0},
      {106, 106, "Var 1 Route", I, 1, 5, 1, 0},
      {107, 107, "Var01Bal", I, -100, 100, 0, 2},
      {113, 113, "Env Sel", E, 0, 7, 7, 2},
      {114, 114, "Mod Sel", E, 0, 5, 4, 1},
      {122, 122, "Env 7 Type", E, 0, 1, 0, 14},
      {125, 125, "Eff 1 Type", E, 0, 11, 1, 14},
      {127, 127, "Exactness", I, 90, 100, 100, 2},
      {132, 132, "Voices", E, 1, 13, 13, 4},
      {139, 139, "Spread", I, 0, 5001, 5001, 2},
      {142, 142, "Var01Bal", I, -100, 100, 0, 2},
      {143, 143, "Cutoff    F0", I, 40, 20000, 20000, 0},
      {152, 152, "LFO3 Perm Retrigger", O, 0, 1, 0, 3},
      {153, 153, "Fx 0 Route", I, 0, 2, 2, 0},
      {154, 154, "Fx 0 Route", E, 0, 1, 0, 4},
      {156, 156, "Fx 2 Route", E, 0, 1, 0, 4},
      {158, 158, "AnaSpe", I, 1, 10000, 204, 4},
      {163, 163, "Eff 3 Type", E, 0, 11, 1, 14},
      {165, 168, "Spread", I, 0, 5000, 0, 2},
      {169, 169, "MatrixSel", I, 0, 1, 0, 0},
  };
  for (const Check& c : checks)
    for (int i = c.first; i <= c.last; ++i) {
      SCOPED_TRACE(i);
      const ParaDesc_c& d = *g.set().getDesc(i);
      EXPECT_STREQ(d.name, c.name);
      EXPECT_EQ(d.type, c.type);
      EXPECT_EQ(d.min, c.min);
      EXPECT_EQ(d.max, c.max);
      EXPECT_EQ(d.defaultValue, c.def);
      EXPECT_EQ(d.width, c.width);
    }
  // Makes up for the selection above: all 170 rows have to be declared, even those whose details
  // are not checked.
  for (int i = 0; i < 170; ++i) EXPECT_NE(g.set().getDesc(i)->type, ParamType::Plain) << i;
  // Compares the whole flags value, so a further flag set on the row would fail as well.
  EXPECT_EQ(g.set().getDesc(2)->flags, ParaDesc_c::FlagMinusInfinity);
  EXPECT_EQ(g.set().getDesc(132)->flags, ParaDesc_c::FlagInfinity);
  // A record of every default reads back every default: the fixture's layout is the table's.
  std::vector<int32_t> fresh;
  // Taken before the read, because the read writes into the same parameter set.
  for (int i = 0; i < 170; ++i) fresh.push_back(g.value(i));
  const Bytes record = GlobalRecord().bytes();
  // The reader must use up the record exactly. If fixture and table disagreed on whether a row is
  // a text or a number, the fields after it would shift.
  EXPECT_EQ(g.read(record), static_cast<int32_t>(record.size()));
  for (int i = 0; i < 170; ++i) EXPECT_EQ(g.value(i), fresh[static_cast<size_t>(i)]) << i;
}

// ---- Reading records ---------------------------------------------------------------------------

TEST(SisterRecords, GlobalTextsSelectByEntryAndAlias) {
  // One stored text for one row, with the value it must select. The texts vary in leading and
  // trailing blanks and in upper and lower case, as in "       ANALOG " and "all ".
  struct Case {
    int index;
    const char* stored;
    int32_t value;
  };
  const Case cases[] = {
      {85, "      Mr.Noise", 2},     {85, "       ANALOG ", 0},   {85, " Audio Input  ", 3},
      {89, " Audio Input  ", 2},     // no such entry: the alias value 3, clamped
      {101, "      Murvex    ", 0}, {101, "      Kappa3    ", 1}, {104, " Scream         ", 2},
      {132, " 1  ", 1},              {132, "all ", 13},           {132, "  7 ", 7},
      {123, " StDelay      ", 7},    {123, "Nothing", 0},         {4, "Aftertouch(mono)", 3},
      {52, "Pulsewidth Osc 1", 2},   {115, "       5 Stage", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Declared inside the loop so that no case can pass on a value left by the one before it.
    Declared<DumelornGlo_c> g;
    g.read(GlobalRecord().set(c.index, c.stored).bytes());
    EXPECT_EQ(g.value(c.index), c.value);
  }
  // The stored text stays, so the import's tests see what the preset said.
  Declared<DumelornGlo_c> g;
  g.read(GlobalRecord().set(85, "      Mr.Noise").bytes());
  EXPECT_EQ(g.text(85), "      Mr.Noise");
  // "Var 1 Route" cannot be 0.
  g.read(GlobalRecord().set(106, 0).bytes());
  // The stored 0 is raised to 1, the lower end of this row's range.
  EXPECT_EQ(g.value(106), 1);
}

TEST(SisterRecords, ModulatorFixtures) {
  Declared<AdvLFO_c> lfo;
  // Checks the default together with its text form; value 7 in a range that starts at -13 shows as
  // " 1/4 ".
  EXPECT_EQ(lfo.value(5), 7);
  EXPECT_EQ(lfo.text(5), " 1/4 ");
  // A sample-and-hold LFO at 2 Hz, no sync; out-of-range values clamp, row 9 takes a word.
  const Bytes rec = SisterRecord(AdvLFO_c::kPartId, 1)
                        .value(100).value(1).text("Sam&Ho").value(200).value(0).text(" Off ")
                        .value(250).value(500).value(20000).value(77).value(0).value(150).value(-30)
                        .bytes();
  // The record is 80 bytes long: a 12-byte header, eleven number words (44 bytes), and two texts
  // that take 12 bytes each, a count word and 8 padded bytes.
  EXPECT_EQ(lfo.read(rec), static_cast<int32_t>(rec.size()));
  // Shows what changed: version 100 rises to 200, 20000 falls to 10001, symmetry 0 rises to 4 and
  // phase 150 falls to 99. The 77 meant for undeclared row 9 is dropped, yet its word is consumed,
  // or else the last three values would land one row off.
  const int32_t expected[] = {200, 1, 5, 200, 0, -13, 250, 500, 10001, 0, 4, 99, -30};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(lfo.value(i), expected[i]) << i;
  // Three fields only, read into the same module on purpose, so that row 3 can show the 200 left
  // by the long record instead of its default of 100.
  lfo.read(SisterRecord(AdvLFO_c::kPartId).value(200).value(1).text("Pulse ").bytes());
  EXPECT_EQ(lfo.value(2), 1);
  EXPECT_EQ(lfo.value(3), 200);  // past the record's end: kept
  lfo.read(SisterRecord(AdvLFO_c::kPartId).value(200).value(1).text("Sine").bytes());
  EXPECT_EQ(lfo.value(2), 0);

  Declared<Env5s_c> five;
  // Ends after row 14, so the sync times behind it are not reached. The text for row 13 comes just
  // before the last word.
  five.read(SisterRecord(Env5s_c::kPartId, 7).value(200).value(500).value(80).value(1).value(50).value(1).value(50)
                .value(1).value(50).value(20000).value(0).value(0).value(0).text("1").value(1).bytes());
  EXPECT_EQ(five.value(1), 500);
  EXPECT_EQ(five.value(9), 10000);
  EXPECT_EQ(five.value(13), 0);  // both entries read "1": 1 never survives
  // Also shows that the text before it was consumed in full, since otherwise this word would be
  // misread.
  EXPECT_EQ(five.value(14), 1);

  Declared<EnvADSFR_c> adsfr;
  EXPECT_EQ(adsfr.value(3), 1000);
  adsfr.read(SisterRecord(EnvADSFR_c::kPartId, 5).value(200).value(10).value(300).value(500).value(-2000)
                 .value(900).value(50).value(-50).value(0).value(1).value(10).value(185).value(90).value(33)
                 .value(1).value(400).value(200).value(-100).value(9999).bytes());
  // Clamped at both ends: -2000 becomes -1000, 10 becomes 15 and 9999 becomes 9600. The 185 in row
  // 11 sits right on its upper limit and stays.
  const int32_t env[] = {200, 10, 300, 500, -1000, 900, 50, -50, 0, 1, 15, 185, 90, 33, 1, 400, 200, -100, 9600};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(adsfr.value(i), env[i]) << i;
}

TEST(SisterRecords, OscillatorFixtures) {
  Declared<OscDigital3_c> digital;
  EXPECT_EQ(digital.value(7), 50);
  digital.read(SisterRecord(OscDigital3_c::kPartId, 2).value(200).value(1).value(150).value(1).value(-5).value(0)
                   .value(1).value(30).value(10).bytes());
  // Only the cent value changes, from 150 to 100.
  const int32_t d[] = {200, 1, 100, 1, -5, 0, 1, 30, 10};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(digital.value(i), d[i]) << i;
  // Never active: it has no sample rate and no input.
  digital.part.activate(UpdateReset);
  EXPECT_FALSE(digital.part.isActive());

  Declared<OscAnalog3_c> analog;
  EXPECT_EQ(analog.value(2), 50);
  analog.read(SisterRecord(OscAnalog3_c::kPartId).value(200).value(1).value(0).value(50).text("A").value(-1).value(7)
                  .value(0).value(150).value(1234).value(120).value(3).value(100).value(1).value(40).bytes());
  // The text "A" selects 1, which differs from the default of 2, so this is a real match. Cent 150
  // becomes 99, and the 1234 for undeclared row 9 reads as 0 while the 120 after it still reaches
  // row 10.
  const int32_t a[] = {200, 1, 0, 50, 1, -1, 7, 0, 99, 0, 120, 3, 100, 1, 40};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(analog.value(i), a[i]) << i;

  Declared<OscNoiseWPB_c> noise;
  EXPECT_FALSE(noise.part.isActive());
  noise.read(SisterRecord(OscNoiseWPB_c::kPartId).value(200).value(0).text("Pink ").bytes());
  EXPECT_EQ(noise.value(2), 1);
  noise.read(SisterRecord(OscNoiseWPB_c::kPartId).value(200).value(0).text("Blue ").bytes());
  // The earlier read left 1 here, so the 0 shows that this text went back to the default and did
  // not keep the old value.
  EXPECT_EQ(noise.value(2), 0);
}

TEST(SisterRecords, EffectAndFilterFixtures) {
  Declared<Chorus2_c> chorus;
  chorus.read(SisterRecord(Chorus2_c::kPartId, 1).value(200).value(1).value(300).value(11).value(900).value(12)
                  .value(70).value(13).value(14).bytes());
  // The words 11, 12, 13 and 14 were meant for the undeclared rows 3, 5, 7 and 8. All four read as
  // 0, and the declared rows between them still get their own values.
  const int32_t c[] = {200, 1, 300, 0, 900, 0, 70, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(chorus.value(i), c[i]) << i;

  Declared<Delay2_c> delay;
  delay.read(SisterRecord(Delay2_c::kPartId, 2).value(200).value(1).value(1).value(50).value(-20).value(30)
                 .value(100).value(500).value(1).text(" 1/2*").value(20).text(" 5/16").bytes());
  // A time of 1 rises to 2. The note texts select 13 and 19; 13 is also the default of row 9, but
  // 19 is far from row 11's default of -13.
  const int32_t dl[] = {200, 1, 2, 50, -20, 30, 100, 500, 1, 13, 20, 19};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(delay.value(i), dl[i]) << i;
  delay.read(SisterRecord(Delay2_c::kPartId).value(200).value(1).value(7000).bytes());
  EXPECT_EQ(delay.value(2), 6800);

  Declared<FilterMoog_c> moog;
  moog.read(SisterRecord(FilterMoog_c::kPartId).value(200).value(1).text("LP 12 ").value(800).value(40).value(0)
                .value(50).value(99).bytes());
  // A negative value reached through a text: the type list starts at -1.
  EXPECT_EQ(moog.value(2), -1);
  EXPECT_EQ(moog.value(3), 800);
  EXPECT_EQ(moog.value(7), 0);
  moog.read(SisterRecord(FilterMoog_c::kPartId).value(200).value(1).text("FLAT").bytes());
  // Follows a read that left -1, so the 1 is the row's default and neither the old value nor the
  // lower end of the range.
  EXPECT_EQ(moog.value(2), 1);

  Declared<FilterSV3_c> sv;
  sv.read(SisterRecord(FilterSV3_c::kPartId).value(200).value(1).text("FLAT").bytes());
  EXPECT_EQ(sv.value(2), 1);
  sv.read(SisterRecord(FilterSV3_c::kPartId).value(200).value(1).text("LP2+").value(10).bytes());
  // The last type, 9, reached by its text; in the same record a cutoff of 10 is raised to 40.
  EXPECT_EQ(sv.value(2), 9);
  EXPECT_EQ(sv.value(3), 40);

  Declared<FilterXM_c> xm;
  xm.read(SisterRecord(FilterXM_c::kPartId).value(200).value(1).text("BR12").value(22050).bytes());
  // The text falls to 1, which is both the default and the lowest type, and the cutoff of 22050
  // after it still lands in its own row and is cut to 22000.
  EXPECT_EQ(xm.value(2), 1);
  EXPECT_EQ(xm.value(3), 22000);

  Declared<FilterCM_c> comb;
  comb.read(SisterRecord(FilterCM_c::kPartId).value(200).value(10).value(60).value(50).value(30).bytes());
  EXPECT_EQ(comb.value(1), 20);
  EXPECT_EQ(comb.value(4), 30);

  Declared<FilterSaturator_c> sat;
  sat.read(SisterRecord(FilterSaturator_c::kPartId).value(200).value(1).value(70).text("Soft  ").bytes());
  // In this module the number comes before the text, so the record has to follow that order.
  EXPECT_EQ(sat.value(2), 70);
  EXPECT_EQ(sat.value(3), 1);

  Declared<Pan_c> pan;
  pan.read(SisterRecord(Pan_c::kPartId, 3).value(200).value(1).value(-150).bytes());
  EXPECT_EQ(pan.value(2), -100);
}

TEST(SisterRecords, WaveSetFixture) {
  Declared<WaveROM3C_c> w;
  // The defaults, checked first because the cases below depend on them: an unknown text returns a
  // row to its value here.
  const int32_t fresh[] = {300, 2, 0, 3, 0, 50};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w.value(i), fresh[i]) << i;
  struct Case {
    const char* wave;
    int32_t value;
    const char* range;
    int32_t rangeValue;
  };
  // The same wave is found by its padded code, its padded name and its bare name. "Pulse" names
  // none of them, so it gives 2 in Wave 1. Ranges accept two spellings, such as "-2 " and "32\""
  // for -2, and "xyz" falls back to 0.
  const Case cases[] = {
      {"Classic  $Sawtooth", 2, "+1 ", 1},   {"Sawtooth          ", 2, "16\"", -1}, {"Sawtooth", 2, "32\"", -2},
      {"Pulse", 2, "xyz", 0},                {"VeltraneA$Veltra01", 26, " 8\"", 0}, {"Veltraa9", 34, "-2 ", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    // Fills all six fields, so the module can be shared by the cases without anything carrying
    // over. Version 100 and balance 150 lie outside their ranges and must be clamped each time.
    w.read(SisterRecord(WaveROM3C_c::kPartId).value(100).text(c.wave).text(c.range).text("Pulse").text(c.range)
               .value(150).bytes());
    EXPECT_EQ(w.value(WaveROM3C_c::Version), 200);
    EXPECT_EQ(w.value(WaveROM3C_c::Wave1), c.value);
    EXPECT_EQ(w.value(WaveROM3C_c::Range1), c.rangeValue);
    // "Pulse" again, but here it gives 3, the default of Wave 2, where Wave 1 gave 2: the fallback
    // is the row's own default.
    EXPECT_EQ(w.value(WaveROM3C_c::Wave2), 3);
    EXPECT_EQ(w.value(WaveROM3C_c::Range2), c.rangeValue);
    EXPECT_EQ(w.value(WaveROM3C_c::Balance), 100);
  }
}

}  // namespace sister_modules_test
