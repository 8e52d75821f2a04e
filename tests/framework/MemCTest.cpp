/*
 * Checks a byte block that owns its memory or borrows the caller's. The fixture gives each copyIn
 * test a 10-byte block filled with 0x55 and a source that starts at 0xA0, so copied, zeroed and
 * untouched bytes can be told apart. The last test covers construction and what happens to
 * borrowed memory.
 */
#include "framework/MemC_c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mem_c_test {

namespace {

std::vector<uint8_t> contents(const MemC_c& m) { return std::vector<uint8_t>(m.data(), m.data() + m.size()); }

class MemCCopyIn : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 32; ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
    std::memset(block.data(), 0x55, static_cast<size_t>(block.size()));
  }
  uint8_t source[32];
  MemC_c block{10};
};

TEST_F(MemCCopyIn, LongerSourceCopiesTheBlockSize) {
  // Asks for 20 bytes; the block's size of 10 limits the copy.
  ASSERT_TRUE(block.copyIn(source, block.size() + 10));
  EXPECT_EQ(contents(block), std::vector<uint8_t>(source, source + 10));
  // Index 10 is one past size(), readable because an owned block has a spare byte there.
  EXPECT_EQ(block.data()[10], 0) << "the spare byte after the block is untouched";
}

TEST_F(MemCCopyIn, NegativeLengthZeroFills) {
  // A negative length counts as nothing to copy, yet the call succeeds and still clears the 0x55
  // fill.
  ASSERT_TRUE(block.copyIn(source, -3));
  EXPECT_EQ(contents(block), std::vector<uint8_t>(10, 0));
}

TEST_F(MemCCopyIn, ShortSourceLeavesTheRestZero) {
  ASSERT_TRUE(block.copyIn(source, 2));
  const std::vector<uint8_t> expected = {0xA0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(contents(block), expected);
}

TEST_F(MemCCopyIn, NullSourceChangesNothing) {
  EXPECT_FALSE(block.copyIn(nullptr, 4));
  EXPECT_EQ(contents(block), std::vector<uint8_t>(10, 0x55));
}

TEST(MemC, OwnedAndBorrowedBlocks) {
  MemC_c owned(16);
  EXPECT_TRUE(owned.isOwned());
  EXPECT_EQ(owned.size(), 16);
  ASSERT_NE(owned.data(), nullptr);
  EXPECT_EQ(contents(owned), std::vector<uint8_t>(16, 0));

  MemC_c empty(0);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_NE(empty.data(), nullptr);
  MemC_c negative(-5);
  EXPECT_EQ(negative.size(), 0);

  std::vector<uint8_t> mine(8, 9);
  {
    MemC_c borrowed(mine.data(), 8);
    EXPECT_FALSE(borrowed.isOwned());
    EXPECT_EQ(borrowed.data(), mine.data());
    const uint8_t four[4] = {1, 2, 3, 4};
    ASSERT_TRUE(borrowed.copyIn(four, 4));
  }
  // The borrowed memory outlives the block and holds what was copied in.
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(mine, expected);

  // Without memory the given length of 20 is dropped, so no later copy can trust it.
  MemC_c nothing(nullptr, 20);
  EXPECT_EQ(nothing.size(), 0);
  const uint8_t one = 1;
  EXPECT_FALSE(nothing.copyIn(&one, 1));
}

}  // namespace

}  // namespace mem_c_test
