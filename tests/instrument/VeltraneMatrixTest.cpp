// The modulation matrix part: its parameter table, the source and destination vocabulary with
// the names older programs stored, the effect rows that follow the FX slots, the effect
// targets, the cross-modulation usage flags and the hand-over of the destination lists.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "instrument/VeltraneMatrix_c.h"

namespace veltrane_matrix_test {

namespace {

// Stands in for the product around the part: it answers the effect type of each slot from a table
// the tests can rewrite and records what the part reports back. Only the effect targets, their
// clearing and the usage flags are observed here; the remaining calls do nothing.
struct FakeHost : MatrixHost {
  int types[6] = {1, 3, 5, 7, 9, 11};  // the default program's slots
  struct Bound {
    int n, destination, type, slot, parameter;
  };
  std::vector<Bound> bound;
  int clears = 0;
  uint8_t usage[16] = {};
  int matrixEffectType(int slot) override { return types[slot]; }
  // Empties the record as well as counting, so bound holds just what was bound since the last
  // clear, while clears shows whether a change made the part start over.
  void clearEffectTargets() override {
    ++clears;
    bound.clear();
  }
  void setEffectTarget(int, int, int, int) override {}
  void bindEffectTarget(int n, int d, int type, int slot, int parameter) override {
    bound.push_back({n, d, type, slot, parameter});
  }
  uint8_t* crossModUsage() override { return usage; }
  void matrixFileOperation(Part_c*, int, int) override {}
  void refreshMatrixPage() override {}
  bool confirmMatrixInit() override { return false; }
};

// Gives each test a newly declared part with one program and its own host. The host is declared
// before the part and so is destroyed after it, which keeps the pointer given to setHost valid for
// the part's whole life.
class MatrixPart : public ::testing::Test {
 protected:
  void SetUp() override {
    m.declareParameters(&set, 1);
    m.setHost(&host);
  }
  Parameter_c& param(int i) { return *set->getParameter(0, i); }
  // A null text buffer reads as an empty string, because building a std::string from a null
  // pointer is undefined.
  std::string entry(int i) { return param(i).textBuffer() != nullptr ? param(i).textBuffer() : ""; }
  // Sets source, amount and destination first and tells the part once at the end, so the targets
  // and flags are worked out from a complete row. The destination goes in as text, as a stored
  // program has it, and is looked up in the list the descriptor holds at that moment.
  void setRow(int r, int source, int amount, const std::string& dest) {
    param(Matrix_c::kSourceParam + r).setValue(source);
    param(Matrix_c::kAmountParam + r).setValue(amount);
    param(Matrix_c::kDestParam + r).setEnumByText(dest.c_str());
    m.parameterChanged(0, Matrix_c::kDestParam + r);
  }
  int destValue(int r) { return param(Matrix_c::kDestParam + r).value; }
  FakeHost host;
  ParaSet_c* set = nullptr;
  VeltraneMatrix_c m;
};

// Pads a destination to the fixed 20 characters of a list entry: nine for the group, the dollar
// sign, ten for the name. The widths only pad and never cut, so a longer group or name would give
// a text that matches no entry.
std::string dest(const char* group, const char* name) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-9s$%-10s", group, name);
  return buf;
}

}  // namespace

TEST_F(MatrixPart, ParameterTable) {
  struct Expect {
    int index;
    const char* name;
    ParamType type;
    int min, max, def, width;
  };
  std::vector<Expect> table = {{0, "Version", ParamType::Integer, 200, 9900, 200, 2},
                               {1, "File IO", ParamType::Enumeration, 2, 5, 2, 5}};
  // Row r has its three parameters 24 apart: source 2 + r, amount 26 + r, destination 50 + r. The
  // last row, 23, ends at 73, which makes 74 parameters with the two in front.
  for (int r = 0; r < 24; ++r) {
    table.push_back({2 + r, "Mod Source", ParamType::Enumeration, -1, 37, -1, 15});
    table.push_back({26 + r, "Mod.Amount", ParamType::Integer, -10000, 10000, 0, 4});
    table.push_back({50 + r, "Mod Dest", ParamType::Enumeration, -1, 174, -1, 20});
  }
  ASSERT_EQ(set->getCount(), 74);
  EXPECT_EQ(m.getId(), 0x504D5830);
  for (const Expect& e : table) {
    SCOPED_TRACE(e.index);
    const ParaDesc_c* d = param(e.index).desc;
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, e.name);
    EXPECT_STREQ(d->unit, "");
    EXPECT_EQ(d->type, e.type);
    EXPECT_EQ(d->min, e.min);
    EXPECT_EQ(d->max, e.max);
    EXPECT_EQ(d->defaultValue, e.def);
    EXPECT_EQ(d->width, e.width);
    EXPECT_EQ(param(e.index).value, e.def);
  }
  // Entries follow each other without separators, five characters each: 20 characters for the four
  // values 2 to 5.
  EXPECT_STREQ(param(1).desc->entryTexts, "Copy PasteInit Clean");
  // An amount of 10000 therefore stands for 1.0, and 5000 for 0.5.
  EXPECT_NEAR(param(26).desc->scale, 0.0001f, 1e-9f);
  EXPECT_EQ(entry(2), "- - -          ");
  EXPECT_EQ(entry(50), "- - -               ");
}

TEST_F(MatrixPart, SourceListWithItsOlderNames) {
  const CodedEnuData_c& s = m.sourceList();
  // Values run from -1 to 37, so the list has 39 entries and value v stands at entry v + 1.
  ASSERT_EQ(s.getCount(), 39);
  EXPECT_EQ(std::strlen(s.getCodes()), 39u * 15u);
  EXPECT_EQ(std::string(s.getCodes(), 45), "- - -          Note           Velocity       ");
  struct Case {
    const char* text;
    int value;
  };
  // Current and older names must give the same value, such as 2 for both wheel names. "Amp 1
  // Envelope" and "Amp Envelope" differ by the digit alone, yet are 17 and 28.
  for (const Case& c : {Case{"Mod Wheel      ", 2}, Case{"Modulat Wheel  ", 2}, Case{"Pitch Wheel -  ", 8},
                        Case{"LFO 5          ", 16}, Case{"Amp 1 Envelope ", 17}, Case{"Osc 3 Envelope ", 19},
                        Case{"Fil 4 Envelope ", 24}, Case{"Mod 3 Envelope ", 27}, Case{"Amp Envelope   ", 28},
                        Case{"Main Envelope  ", 28}, Case{"Glide Curve    ", 29}, Case{"Constant       ", 33},
                        Case{"MIDI CC 19     ", 37}, Case{"unused         ", -1}, Case{"Nothing Here   ", -1}}) {
    SCOPED_TRACE(c.text);
    param(2).setEnumByText(c.text);
    EXPECT_EQ(param(2).value, c.value);
    EXPECT_EQ(entry(2), c.text);  // the stored text stays
  }
}

TEST_F(MatrixPart, FixedDestinationsAndTheirOlderNames) {
  // The 175 fixed destinations, 0 to 174, plus the "- - -" entry for -1.
  ASSERT_EQ(m.destinationRows(), 176);
  struct Case {
    std::string text;
    int value;
  };
  // Samples from the groups, often at their ends, where a wrong group size would show. The
  // envelopes fit five values each from 89 on: Cut 1 is the fifth, so its Hold, the second stage,
  // is 89 + 4 * 5 + 1 = 110.
  const std::vector<Case> codes = {
      {dest("Osc 1", "Pitch"), 0},          {dest("Osc 1", "Spread oo"), 6},     {dest("Osc 2", "Volume"), 20},
      {dest("Osc 4", "Gain"), 43},          {dest("Filter 1", "Frequency"), 44}, {dest("Filter 3", "XMod Amt 2"), 67},
      {dest("Filter 4", "Route Bal"), 79},  {dest("Main", "Pitch"), 80},         {dest("Main", "Route Bal"), 83},
      {dest("LFO Speed", "LFO 1"), 84},     {dest("LFO Speed", "LFO 5"), 88},    {dest("Amp 1 Env", "Attack"), 89},
      {dest("Cut 1 Env", "Hold"), 110},     {dest("Mod 3 Env", "Release"), 143}, {dest("Main Env", "Release"), 148},
      {dest("Glide", "Time"), 149},         {dest("Matrix", "Depth 1"), 150},    {dest("Matrix", "Depth 24"), 173},
      {dest("Arp", "Gate"), 174},           {dest("- - -", ""), -1}};
  for (const Case& c : codes) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(c.text.size(), 20u);
    // The empty destination is compared with a literal, since dest() would put a dollar sign into
    // it.
    EXPECT_EQ(VeltraneMatrix_c::destinationCode(c.value), c.value < 0 ? "- - -               " : c.text);
    param(50).setEnumByText(c.text.c_str());
    EXPECT_EQ(param(50).value, c.value);
  }
  const std::vector<Case> aliases = {{dest("Osc 2", "Amplitude"), 20},  {dest("Filter 3", "Amplitude"), 68},
                                     {dest("Main", "Amplitude"), 81},   {dest("Osc 1 Env", "Attack"), 89},
                                     {dest("Fil 2 Env", "Decay"), 116}, {dest("Amp Env", "Release"), 148},
                                     {"unused              ", -1}};
  for (const Case& c : aliases) {
    SCOPED_TRACE(c.text);
    param(50).setEnumByText(c.text.c_str());
    EXPECT_EQ(param(50).value, c.value);
  }
}

// A row's text is what lasts and its value is derived from it: each rebuild looks the text up
// again in the new list, so values may move or become -1 while the text stays.
TEST_F(MatrixPart, EffectRowsFollowTheSlotsAndRowsKeepTheirText) {
  m.rebuildDestinations();
  EXPECT_EQ(m.currentDestinationList(), 1);
  EXPECT_EQ(m.destinationRows(), 176 + 4 + 5 + 8 + 7 + 7 + 6);
  // 213 rows less one for "- - -" and one for counting from 0 give 211; the first effect row, 176,
  // has the value 175.
  EXPECT_EQ(param(50).desc->max, 211);
  EXPECT_EQ(std::string(m.currentDestinations().getCodes() + 176 * 20, 20), "Fx1 Cho 2$Wet       ");

  host.types[0] = 0;  // CHORUS 1
  m.rebuildDestinations();
  EXPECT_EQ(m.currentDestinationList(), 0);
  setRow(0, 1, 5000, "Fx1 Cho 1$Pan5      ");
  EXPECT_EQ(destValue(0), 175 + 4);
  // The older name of the slot's wet level finds the same value as the slot's own first row,
  // without being rewritten.
  setRow(1, 1, 5000, "Effects  $Fx 1 Wet  ");
  EXPECT_EQ(destValue(1), 175);
  EXPECT_EQ(entry(Matrix_c::kDestParam + 1), "Effects  $Fx 1 Wet  ");

  host.types[0] = 4;  // DELAY (MOD): no name of it occurs in the row's text
  m.rebuildDestinations();
  EXPECT_EQ(destValue(0), -1);
  EXPECT_EQ(entry(Matrix_c::kDestParam + 0), "Fx1 Cho 1$Pan5      ");
  host.types[0] = 0;
  m.rebuildDestinations();
  // Going back to the earlier type restores the selection, which works only because the text
  // outlived the -1.
  EXPECT_EQ(destValue(0), 179);

  for (int type : {4, 5}) {
    for (int& t : host.types) t = type;
    m.rebuildDestinations();
    EXPECT_EQ(m.destinationRows(), 176 + 48) << type;
  }
}

// Targets are numbered by distinct text in row order, so two rows on one effect parameter share a
// number.
TEST_F(MatrixPart, RowsShareEffectTargetsByText) {
  m.rebuildDestinations();
  setRow(0, 1, 5000, "Fx3 DelPP$Feedback  ");
  setRow(1, 2, 3000, "Fx3 DelPP$Feedback  ");
  setRow(2, 2, 3000, "Fx5 Flagr$Mod Rate  ");
  // One binding per row, although the three rows need only two targets.
  ASSERT_EQ(host.bound.size(), 3u);
  EXPECT_EQ(host.bound[0].n, 0);
  EXPECT_EQ(host.bound[1].n, 0);
  EXPECT_EQ(host.bound[2].n, 1);
  // Slots count from 0 here and from 1 in the text, so "Fx3" is slot 2, whose type in the host's
  // table is 5.
  EXPECT_EQ(host.bound[0].slot, 2);
  EXPECT_EQ(host.bound[0].type, 5);
  EXPECT_EQ(host.bound[0].parameter, 4);  // "Feedback" of DELAY PING PONG
  EXPECT_EQ(host.bound[2].parameter, 4);  // "Mod Rate" of FLANGER
  EXPECT_EQ(m.effectTarget(1).name, "Fx5 Flagr$Mod Rate  ");

  // An amount change binds nothing again.
  const int clears = host.clears;
  param(Matrix_c::kAmountParam).setValue(100);
  // Without this call an unchanged count could simply mean that the part was never told.
  m.parameterChanged(0, Matrix_c::kAmountParam);
  EXPECT_EQ(host.clears, clears);
}

TEST_F(MatrixPart, TwentyFourDistinctEffectTextsFillTheTargets) {
  // All six slots get the type, though the rows use three, so the "Fx6" text at the end names a
  // destination that exists.
  for (int& t : host.types) t = 4;  // eight names per slot
  m.rebuildDestinations();
  const char* names[8] = {"Wet", "Time", "Feedback", "Low Pass", "High Pass", "Mod Rate", "Mod Depth", "Stereo"};
  // Eight names on each of slots 1 to 3 give 24 different texts: row 0 is "Fx1" Wet, row 8 "Fx2"
  // Wet and row 23 "Fx3" Stereo.
  for (int r = 0; r < 24; ++r) {
    char text[32];
    std::snprintf(text, sizeof text, "Fx%d Delay$%-10s", r / 8 + 1, names[r % 8]);
    setRow(r, 1, 100, text);
  }
  EXPECT_EQ(host.bound.size(), 24u);
  for (int n = 0; n < 24; ++n) EXPECT_FALSE(m.effectTarget(n).name.empty());
  // The same texts plus one more: the 25th distinct text binds nothing.
  EXPECT_EQ(m.findEffectTarget("Fx6 Delay$Wet       "), -1);
}

TEST_F(MatrixPart, OnlyTheSixSlotsThatExistTakeATarget) {
  m.rebuildDestinations();
  // A stored text naming a seventh slot keeps its text and selects nothing.
  setRow(0, 1, 100, "Fx7 Cho 2$Wet       ");
  // The effect name itself is valid, so the slot digit alone must rule the text out. The host's
  // table has six entries, and asking it for slot 6, or for -1 from "Fx0", would read outside it.
  EXPECT_EQ(destValue(0), -1);
  EXPECT_TRUE(host.bound.empty());
  EXPECT_TRUE(m.effectTarget(0).name.empty());
  // A first slot is "Fx1", not "Fx0".
  setRow(0, 1, 100, "Fx0 Cho 2$Wet       ");
  EXPECT_TRUE(host.bound.empty());
}

TEST_F(MatrixPart, CrossModulationUsageFlags) {
  struct Case {
    std::string text;
    int flag;
  };
  // The flags lie in fours per oscillator and filter number: two for the oscillator, then two for
  // the filter. Filter 3 with amount 2 is 4 * 2 + 2 + 1 = 11.
  for (const Case& c : {Case{dest("Filter 3", "XMod Amt 2"), 11}, Case{dest("Filter 1", "XMod Amt 1"), 2},
                        Case{dest("Osc 2", "XMod Amt 1"), 4}, Case{dest("Osc 4", "XMod Amt 2"), 13}}) {
    SCOPED_TRACE(c.text);
    setRow(0, 1, 100, c.text);
    // All 16 flags are compared because each case overwrites the same row: the flag of the case
    // before must be gone.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(host.usage[i], i == c.flag ? 1 : 0) << i;
  }
  // A row without a source modulates nothing.
  setRow(0, -1, 100, dest("Filter 3", "XMod Amt 2"));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(host.usage[i], 0) << i;
}

// The list the descriptors left stays readable: a display may have fetched its texts just
// before the switch.
TEST_F(MatrixPart, AReplacedDestinationListStaysReadable) {
  m.rebuildDestinations();
  const char* before = param(50).desc->entryTexts;
  // A copy of the characters, because the check below has to compare the old memory with what it
  // held before the rebuilds.
  const std::string copy(before);
  // Twice, since the lists are numbered 0 and 1: after a single rebuild the old texts might
  // survive merely because the other list was written.
  m.rebuildDestinations();
  m.rebuildDestinations();
  EXPECT_NE(param(50).desc->entryTexts, before);
  EXPECT_EQ(std::string(before), copy);
  EXPECT_EQ(m.retiredLists(), 2);
}

}  // namespace veltrane_matrix_test
