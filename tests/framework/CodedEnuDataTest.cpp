/*
 * Checks a builder that turns a table of codes and display texts into the form an enumeration
 * parameter takes: one string of fixed-width codes laid end to end, and one such string for each
 * text column. build() sets the width and the number of spare rows, append() fills those rows, and
 * clear() empties the object again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamFixtures.h"
#include "framework/CodedEnuData_c.h"

namespace coded_enu_data_test {

namespace {

// A row is a code, its column texts and a nullptr; a nullptr where a code is expected ends the
// table.
const char* const kSources[] = {
    "OSC 1", "Osc 1", nullptr, "OSC 2", "Osc 2", nullptr, "OSC 3", "Osc 3", nullptr, "OSC 4", "Osc 4", nullptr,
    "FIL 1", "Fil 1", nullptr, "FIL 2", "Fil 2", nullptr, "FIL 3", "Fil 3", nullptr, "FIL 4", "Fil 4", nullptr,
    nullptr};

TEST(CodedEnuData, BuildsCodesAndColumnsAndFeedsAnEnumeration) {
  CodedEnuData_c e;
  e.build(kSources, 0);
  EXPECT_EQ(e.getWidth(), 5);
  EXPECT_EQ(e.getCount(), 8);
  EXPECT_EQ(e.getColumnCount(), 1);
  EXPECT_STREQ(e.getCodes(), "OSC 1OSC 2OSC 3OSC 4FIL 1FIL 2FIL 3FIL 4");
  ASSERT_NE(e.getColumns(), nullptr);
  EXPECT_STREQ(e.getColumns()[0], "Osc 1Osc 2Osc 3Osc 4Fil 1Fil 2Fil 3Fil 4");
  EXPECT_EQ(e.getColumns()[1], nullptr);

  // Both directions through the parameter: index 2 shows the third row's code, and the column text
  // Fil 2, in the sixth row, selects index 5.
  LoneParam lp;
  declareEnum(lp.p, ParamType::Enumeration, e.getCodes(), e.getWidth(), 0, 7, 0, e.getColumns());
  lp.p.setValue(2);
  EXPECT_EQ(lp.show(2), "OSC 3");
  lp.p.setEnumByText("Fil 2");
  EXPECT_EQ(lp.p.value, 5);
}

TEST(CodedEnuData, NoColumnsGivesNullColumnArray) {
  const char* const table[] = {"AB", nullptr, "CD", nullptr, nullptr};
  CodedEnuData_c e;
  e.build(table, 0);
  EXPECT_EQ(e.getCount(), 2);
  EXPECT_STREQ(e.getCodes(), "ABCD");
  EXPECT_EQ(e.getColumns(), nullptr);
}

TEST(CodedEnuData, UsesAtMost256RowsAndTenColumns) {
  std::vector<std::string> texts;
  texts.reserve(300);
  for (int r = 0; r < 300; ++r) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", r);
    texts.emplace_back(b);
  }
  std::vector<const char*> table;
  for (int r = 0; r < 300; ++r) {
    table.push_back(texts[r].c_str());
    table.push_back(nullptr);
  }
  table.push_back(nullptr);
  CodedEnuData_c e;
  e.build(table.data(), 0);
  EXPECT_EQ(e.getCount(), 256);
  EXPECT_EQ(std::string(e.getCodes()).size(), 256u * 3);

  // One code and eleven column texts, b to l; the eleventh is not counted.
  std::vector<const char*> wide = {"A", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", nullptr, nullptr};
  CodedEnuData_c w;
  EXPECT_EQ(w.countColumns(wide.data()), 10);
}

TEST(CodedEnuData, AppendFillsSpareRowsOnly) {
  CodedEnuData_c e;
  e.build(kSources, 2);
  e.append("NOI 1", "Noi 1");
  e.append("NOI 2", nullptr);  // the code goes into the column too
  e.append("NOI 3", "Noi 3");  // full
  e.append("NO4", "No4");      // wrong width
  EXPECT_EQ(e.getCount(), 10);
  EXPECT_STREQ(e.getCodes(), "OSC 1OSC 2OSC 3OSC 4FIL 1FIL 2FIL 3FIL 4NOI 1NOI 2");
  EXPECT_STREQ(e.getColumns()[0], "Osc 1Osc 2Osc 3Osc 4Fil 1Fil 2Fil 3Fil 4Noi 1NOI 2");

  // This object still has its spare row, so only the width of the code can cause the refusal.
  CodedEnuData_c short1;
  short1.build(kSources, 1);
  short1.append("NOI", "Noi 1");  // one character too short: ignored
  EXPECT_EQ(short1.getCount(), 8);
}

TEST(CodedEnuData, EmptyOrMissingTableLeavesItEmpty) {
  CodedEnuData_c e;
  e.build(nullptr, 0);
  EXPECT_EQ(e.getCodes(), nullptr);
  const char* const empty[] = {"", nullptr, nullptr};
  e.build(empty, 0);
  EXPECT_EQ(e.getCodes(), nullptr);
  // A negative number of spare rows leaves the object empty although the table is valid. append()
  // then has no row to fill and changes nothing.
  e.build(kSources, -1);
  EXPECT_EQ(e.getCodes(), nullptr);
  e.append("OSC 9", nullptr);
  EXPECT_EQ(e.getCount(), 0);
  e.build(kSources, 0);
  e.clear();
  EXPECT_EQ(e.getCodes(), nullptr);
  EXPECT_EQ(e.getCount(), 0);
  EXPECT_EQ(e.getColumns(), nullptr);
}

}  // namespace

}  // namespace coded_enu_data_test
