// Damaged banks through the binary interface: a bank cut short, or one whose program record
// cannot be used, is refused and leaves the sound and every saved byte exactly as they were,
// like every other damaged bank; a whole bank, with bytes after it or not, still loads.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/BankChunk.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

namespace damaged_bank_test {

using namespace vhost;

namespace {

struct Boundary {
  int32_t tag;
  size_t end;  // offset just after the record
};

// Where each record of a bank ends.
std::vector<Boundary> recordEnds(const std::vector<uint8_t>& bank) {
  std::vector<Boundary> out;
  chunk::RecordWalker walk(bank.data(), static_cast<int32_t>(bank.size()));
  chunk::Record r;
  while (walk.next(r)) {
    out.push_back({r.tag, static_cast<size_t>(r.offset + r.size)});
    walk.advance();
  }
  return out;
}

std::vector<uint8_t> cut(const std::vector<uint8_t>& bank, size_t n) {
  return std::vector<uint8_t>(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

TEST(DamagedBank, ABankWithoutAUsableProgramIsRefusedAndChangesNothing) {
  std::string error;
  const std::vector<uint8_t> heavy = vprog::heaviestProgram(&error);
  ASSERT_FALSE(heavy.empty()) << error;
  TestHost host;
  ASSERT_TRUE(host.load(VELTRANE_PLUGIN_PATH)) << host.error();
  host.start(44100.0f, 256);
  const std::vector<uint8_t> plain = host.getChunk(false);  // the default sound's bank
  // The instance holds another sound, which every refused load must leave alone.
  ASSERT_GT(host.setChunk(heavy, true), 0);
  // A refused bank is told (in the name bar where no box can be shown), and what the instance
  // saves stays byte for byte as it was.
  const std::vector<uint8_t> before = host.getChunk(false);
  ASSERT_NE(before, plain);

  const std::vector<Boundary> ends = recordEnds(plain);
  ASSERT_EQ(ends.size(), 4u);
  ASSERT_EQ(ends[0].tag, chunk::kSYG0);
  ASSERT_EQ(ends[1].tag, chunk::kSYG1);
  ASSERT_EQ(ends[2].tag, chunk::kTUN0);
  ASSERT_EQ(ends[3].tag, chunk::kPROG);
  const size_t prog = ends[2].end;  // where the program record begins

  struct Case {
    std::string what;
    std::vector<uint8_t> bank;
  };
  std::vector<Case> cases;
  // Cut right after each record before the program, and up to 11 bytes into what follows.
  for (int r = 0; r < 3; ++r)
    for (size_t extra = 0; extra < 12; ++extra)
      cases.push_back({"cut after " + std::to_string(r) + " + " + std::to_string(extra), cut(plain, ends[r].end + extra)});
  // Program headers that cannot be used.
  auto withProgramWord = [&](int word, int32_t value) {
    std::vector<uint8_t> b = plain;
    chunk::writeWord(b.data() + prog + 4 * word, value);
    return b;
  };
  cases.push_back({"program for slot 1", withProgramWord(2, 1)});
  cases.push_back({"program for slot 7", withProgramWord(2, 7)});
  cases.push_back({"program size 0", withProgramWord(1, 0)});
  cases.push_back({"program size 11", withProgramWord(1, 11)});
  cases.push_back({"program size past the end", withProgramWord(1, static_cast<int32_t>(plain.size() - prog + 4))});
  cases.push_back({"program tag unknown", withProgramWord(0, chunk::tag('P', 'R', 'O', 'H'))});
  {
    std::vector<uint8_t> b = cut(plain, ends[3].end);
    chunk::writeWord(b.data() + prog + 4, 12);  // an empty record, then its payload as records
    cases.push_back({"program size 12 over its payload", b});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host.setChunk(c.bank, false), 0);
    EXPECT_EQ(host.getChunk(false), before);
  }

  // Whole banks still load: as written, and with a few stray bytes after the last record.
  std::vector<uint8_t> trailing = plain;
  trailing.insert(trailing.end(), {1, 2, 3});
  const std::vector<uint8_t>* whole[] = {&trailing, &plain};
  for (const std::vector<uint8_t>* b : whole) {
    EXPECT_EQ(host.setChunk(*b, false), static_cast<VstIntPtr>(b->size()));
    EXPECT_EQ(host.getChunk(false), plain);
  }
}

}  // namespace damaged_bank_test
