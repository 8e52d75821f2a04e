/*
 * Checks how the modulation matrix decides which of its rows have an effect and which ones
 * clearing may reset. A row joins a source, an amount and a destination, and destinations 150 to
 * 173 stand for the amounts of rows 0 to 23, so rows can form chains and loops. The fixture tests
 * write rows through setValue and read the answers straight afterwards, so the row flags have to
 * follow each change without a separate update call.
 */
#include <gtest/gtest.h>

#include "SeqTestSupport.h"
#include "voice/Matrix_c.h"
#include "voice/Modulator_c.h"

namespace matrix_test {

namespace {

// The row layout of the instrument's matrix, declared as plain integers.
class TestMatrix : public Matrix_c {
public:
  void declareParameters(ParaSet_c** slot, int copies) override {
    // 74 is the version, the file entry and three columns of 24 rows.
    createParaSet(slot, copies, 74);
    if (paraSet == nullptr || paraSet->isInitialised()) return;
    Parameter_c* p = paraSet->getCopy(0);
    Modulator_c::declareVersion(p[0]);
    Modulator_c::declareNumber(p[1], "File IO", "", 2, 5, 2, 0, 0.0f);
    for (int r = 0; r < kRows; ++r) {
      Modulator_c::declareNumber(p[kSourceParam + r], "Mod Source", "", -1, 37, -1, 0, 0.0f);
      // Amounts count in ten-thousandths, so 5000 is 0.5. In the source and destination columns -1
      // means none, while 0 is a real entry.
      Modulator_c::declareNumber(p[kAmountParam + r], "Mod.Amount", "", -10000, 10000, 0, 4, 0.0f);
      Modulator_c::declareNumber(p[kDestParam + r], "Mod Dest", "", -1, 174, -1, 0, 0.0f);
    }
    // Only copy 0 is described above, so the other copies are set up last, once its descriptions
    // are complete.
    paraSet->initCopies();
  }
};

struct Row {
  int row, source, amount, dest;
};

class MatrixFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m.declareParameters(&set, 2);
    m.attach(&synth, nullptr);
  }

  void put(const std::vector<Row>& rows, int copy = 0) {
    for (const Row& r : rows) {
      m.setValue(copy, Matrix_c::kSourceParam + r.row, r.source);
      m.setValue(copy, Matrix_c::kAmountParam + r.row, r.amount);
      m.setValue(copy, Matrix_c::kDestParam + r.row, r.dest);
    }
  }
  Row rowOf(int r, int copy = 0) {
    return {r, m.getValue(copy, Matrix_c::kSourceParam + r), m.getValue(copy, Matrix_c::kAmountParam + r),
            m.getValue(copy, Matrix_c::kDestParam + r)};
  }
  // Members are destroyed in reverse order, so the matrix goes first, while the synth it is
  // attached to and the slot it was declared with still exist.
  HubSynth synth;
  ParaSet_c* set = nullptr;
  TestMatrix m;
};

TEST_F(MatrixFixture, IdentityAndWindow) {
  EXPECT_EQ(m.getId(), 0x504D5830);  // 'PMX0'
  EXPECT_STREQ(m.matrixName(), "Modulation_Matrix");
  EXPECT_EQ(m.windowFirst(), 150);
  EXPECT_EQ(m.windowSize(), 24);
  EXPECT_EQ(m.currentDestinationList(), 0);
  for (int r = 0; r < 24; ++r) {
    EXPECT_FALSE(m.isRowActive(r));
    EXPECT_FALSE(m.isRowValid(r));
  }
}

// The depth counts the steps already taken and has to stay below 24. Destination 151 needs two
// more steps to reach 10: from depth 21 it arrives at 23 and counts, from 22 it would arrive at 24
// and does not. Numbers outside the window count as real destinations unless negative, even 500.
// Amounts play no part here.
TEST_F(MatrixFixture, DestinationInEffect) {
  put({{0, 1, 5000, 10}, {1, 1, 5000, 150}, {2, 1, 0, -1}, {3, 1, 100, 152}});
  struct Case {
    int dest, depth;
    bool expected;
  };
  const Case cases[] = {
      {-1, 0, false}, {0, 0, true},    {149, 0, true},  {174, 0, true},  {500, 0, true},
      {10, 23, true}, {10, 24, false}, {150, 0, true},  {151, 0, true},  // 151 -> row 1 -> 150 -> row 0 -> 10
      {151, 22, false},                                                  // the chain needs two more steps
      {151, 21, true}, {152, 0, false},                                  // row 2 goes nowhere
      {153, 0, false},                                                   // row 3 -> row 2 -> nowhere
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.isDestinationActive(c.dest, c.depth), c.expected) << c.dest << " at depth " << c.depth;
}

// Destination 153 is the amount of row 3. That row's own amount is 0, but row 7 can raise it, so
// row 3 counts as active and compacting has to keep it.
TEST_F(MatrixFixture, RowSevenModulatesRowThree) {
  put({{3, 5, 0, 20}, {7, 2, 5000, 153}});
  EXPECT_TRUE(m.isRowAmountModulated(3));
  EXPECT_TRUE(m.isRowActive(3));
  EXPECT_TRUE(m.isRowValid(3));
  EXPECT_TRUE(m.isRowActive(7));
  EXPECT_FALSE(m.isRowAmountModulated(7));
  m.compactRows(0);
  const Row r3 = rowOf(3), r7 = rowOf(7);
  EXPECT_EQ(r3.source, 5);
  EXPECT_EQ(r3.amount, 0);
  EXPECT_EQ(r3.dest, 20);
  EXPECT_EQ(r7.source, 2);
  EXPECT_EQ(r7.amount, 5000);
  EXPECT_EQ(r7.dest, 153);
  EXPECT_TRUE(m.isRowActive(3));
}

TEST_F(MatrixFixture, FlagsFollowFixedPointThroughChains) {
  // Row 0 (amount 0.5) modulates row 1's amount, row 1 (amount 0) modulates row 2's,
  // row 2 (amount 0) drives destination 30: the mark passes along the whole chain.
  put({{2, 1, 0, 30}, {1, 1, 0, 152}, {0, 1, 5000, 151}});
  // Row 2 is reached only through row 1, whose own amount is 0. Looking for a modulator with a
  // non-zero amount would miss it, so the mark has to be carried on from row to row.
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(m.isRowActive(r)) << r;
    EXPECT_TRUE(m.isRowValid(r)) << r;
  }
  EXPECT_FALSE(m.isRowAmountModulated(0));
  EXPECT_TRUE(m.isRowAmountModulated(1));
  EXPECT_TRUE(m.isRowAmountModulated(2));
  // Taking away the source at the head breaks the chain's marks but not its validity.
  m.setValue(0, Matrix_c::kSourceParam + 0, -1);
  EXPECT_FALSE(m.isRowActive(0));
  EXPECT_FALSE(m.isRowAmountModulated(1));
  EXPECT_FALSE(m.isRowActive(1));
  // Validity follows destinations alone: row 1 still leads through row 2 to destination 30,
  // although nothing drives it any more.
  EXPECT_TRUE(m.isRowValid(1));
  EXPECT_FALSE(m.isRowActive(2));
}

TEST_F(MatrixFixture, IdleLoopIsInactiveAndCleared) {
  put({{1, 4, 0, 152}, {2, 6, 0, 151}, {5, 1, 3000, 40}});
  // Each row modulates the other, but both amounts are 0 and nothing outside the loop feeds it, so
  // neither row can give the other its first mark.
  EXPECT_FALSE(m.isRowAmountModulated(1));
  EXPECT_FALSE(m.isRowAmountModulated(2));
  EXPECT_FALSE(m.isRowActive(1));
  EXPECT_FALSE(m.isRowActive(2));
  EXPECT_FALSE(m.isRowValid(1));  // the loop never reaches a real destination
  EXPECT_TRUE(m.isRowActive(5));
  m.compactRows(0);
  for (int r : {1, 2}) {
    const Row x = rowOf(r);
    EXPECT_EQ(x.source, -1) << r;
    EXPECT_EQ(x.amount, 0) << r;
    EXPECT_EQ(x.dest, -1) << r;
  }
  const Row r5 = rowOf(5);
  EXPECT_EQ(r5.source, 1);
  EXPECT_EQ(r5.amount, 3000);
  EXPECT_EQ(r5.dest, 40);
}


TEST_F(MatrixFixture, ChainEndingNowhereIsInactive) {
  // All three rows have a source and an amount, yet the chain 151, 152 ends at -1, which leaves
  // every row on it without effect.
  put({{0, 1, 5000, 151}, {1, 2, 5000, 152}, {2, 3, 5000, -1}});
  for (int r = 0; r < 3; ++r) {
    EXPECT_FALSE(m.isRowActive(r)) << r;
    EXPECT_FALSE(m.isRowValid(r)) << r;
  }
}

TEST_F(MatrixFixture, LoopWithAmountIsMarkedButGoesNowhere) {
  put({{1, 4, 2000, 152}, {2, 6, 0, 151}});
  // The amount of row 1 marks row 2, and the marked row 2 marks row 1 in turn. Being marked is not
  // enough to be active, since the destinations circle without leaving the window.
  EXPECT_TRUE(m.isRowAmountModulated(1));
  EXPECT_TRUE(m.isRowAmountModulated(2));
  EXPECT_FALSE(m.isRowActive(1));
  EXPECT_FALSE(m.isRowActive(2));
}

TEST_F(MatrixFixture, RowIndexIsLimited) {
  put({{0, 1, 100, 5}});
  // An index below 0 reads row 0 and one above 23 reads row 23. Row 23 is still empty at the first
  // check of 30, which shows that 30 does not fall back to row 0.
  EXPECT_TRUE(m.isRowActive(-5));
  EXPECT_TRUE(m.isRowValid(-5));
  EXPECT_FALSE(m.isRowActive(30));
  put({{23, 1, 100, 5}});
  EXPECT_TRUE(m.isRowActive(30));
  EXPECT_TRUE(m.isRowValid(99));
}

// A keep flag only rescues a row whose amount is 0; row 3 is cleared despite its flag because its
// destination is -1. Row 5 survives without one, as source 0, destination 0 and a negative amount
// all count as set.
TEST_F(MatrixFixture, ClearEmptyRowsTable) {
  // Which rows clearing resets, with and without a keep flag.
  struct Case {
    Row row;
    bool keep;
    bool cleared;
  };
  const Case cases[] = {
      {{0, -1, 100, 5}, false, true},  {{1, 2, 0, 5}, false, true},  {{2, 2, 0, 5}, true, false},
      {{3, 2, 100, -1}, true, true},   {{4, 2, 100, 5}, false, false}, {{5, 0, -3, 0}, false, false},
  };
  bool keep[24] = {};
  for (const Case& c : cases) {
    put({c.row});
    keep[c.row.row] = c.keep;
  }
  m.clearEmptyRows(0, 0, 24, keep);
  for (const Case& c : cases) {
    const Row x = rowOf(c.row.row);
    if (c.cleared) {
      EXPECT_EQ(x.source, -1) << c.row.row;
      EXPECT_EQ(x.amount, 0) << c.row.row;
      EXPECT_EQ(x.dest, -1) << c.row.row;
    } else {
      EXPECT_EQ(x.source, c.row.source) << c.row.row;
      EXPECT_EQ(x.amount, c.row.amount) << c.row.row;
      EXPECT_EQ(x.dest, c.row.dest) << c.row.row;
    }
  }
}

TEST_F(MatrixFixture, ClearRangeAndCopyAreRespected) {
  put({{0, -1, 100, 5}, {6, -1, 100, 5}});
  put({{0, -1, 100, 5}}, 1);
  m.clearEmptyRows(0, 1, 6, nullptr);  // rows 1..5 only
  EXPECT_EQ(rowOf(0).amount, 100);
  EXPECT_EQ(rowOf(6).amount, 100);
  // Limits outside the matrix are cut to its rows, so -4 to 99 covers all 24.
  m.clearEmptyRows(0, -4, 99, nullptr);
  EXPECT_EQ(rowOf(0).amount, 0);
  EXPECT_EQ(rowOf(6).amount, 0);
  EXPECT_EQ(rowOf(0, 1).amount, 100);  // the other copy is untouched
}

TEST_F(MatrixFixture, CompactKeepsRowPositions) {
  put({{0, 1, 0, 5}, {4, 2, 700, 9}, {9, 3, -700, 11}, {15, -1, 100, 3}, {23, 4, 1, 160}});
  m.compactRows(0);
  EXPECT_EQ(rowOf(0).source, -1);
  EXPECT_EQ(rowOf(4).amount, 700);
  EXPECT_EQ(rowOf(9).amount, -700);
  EXPECT_EQ(rowOf(15).source, -1);
  EXPECT_EQ(rowOf(15).amount, 0);
  // Destination 160 is the amount of row 10, which is empty, so row 23 leads nowhere. Compacting
  // keeps it all the same, because its three fields are set.
  EXPECT_EQ(rowOf(23).dest, 160);
}

TEST(MatrixBare, WithoutParametersNothingIsInEffect) {
  TestMatrix m;
  // With a parameter set, 5 would be a real destination; without one the answer is false, and the
  // calls below have to return without reading any rows.
  EXPECT_FALSE(m.isDestinationActive(5, 0));
  m.updateRowFlags();
  m.compactRows(0);
  m.clearEmptyRows(0, 0, 24, nullptr);
  EXPECT_FALSE(m.isRowActive(0));
}

}  // namespace

}  // namespace matrix_test
