// Damaged banks through the binary interface: a bank cut short, or one whose program record
// cannot be used, is refused and leaves the sound and every saved byte exactly as they were,
// like every other damaged bank; a whole bank, with bytes after it or not, still loads.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/BankChunk.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"
#include "voice/NoteFreqTable_c.h"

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

// The tuning a bank carries is a table of float words. One that no tuning could have made (a
// note at NaN, infinity, 0 Hz or below) silenced the notes on either side of it, without a
// word: the bank loads with equal temperament instead, as one whose lowest note is damaged
// did already. A table that any TUN file could give comes back as it was saved.
TEST(DamagedBank, ATuningTableNoTuningCouldMakeGivesEqualTemperament) {
  TestHost host;
  ASSERT_TRUE(host.load(VELTRANE_PLUGIN_PATH)) << host.error();
  host.start(44100.0f, 256);
  const std::vector<uint8_t> plain = host.getChunk(false);
  // The table's words in the tuning record: found by note 60 of the default table.
  int32_t table[tuning::kTableSize];
  tuning::buildDefault(table, false);
  size_t note0 = 0;
  for (const Boundary& b : recordEnds(plain))
    if (b.tag == chunk::kTUN0)
      for (size_t at = b.end - 4; note0 == 0 && at >= 4 * 60 + 4; at -= 4)
        if (chunk::readWord(plain.data() + at) == table[60] && chunk::readWord(plain.data() + at - 4) == table[59])
          note0 = at - 4 * 60;
  ASSERT_GT(note0, 0u);
  ASSERT_EQ(chunk::readWord(plain.data() + note0), table[0]);

  auto audible = [&host](int note) {
    const Channels out = host.render({noteOn(0, note, 100)}, 4096);
    host.render({noteOff(0, note)}, 44100);
    float peak = 0.0f;
    for (const auto& channel : out)
      for (float v : channel) peak = std::max(peak, std::fabs(v));
    return peak;
  };
  struct Case {
    const char* what;
    uint32_t word;  // note 61's
  };
  const Case cases[] = {{"NaN", 0x7FC00000u}, {"+infinity", 0x7F800000u}, {"-infinity", 0xFF800000u},
                        {"0 Hz", 0u},          {"-277 Hz", 0xC38A9E00u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bank = plain;
    chunk::writeWord(bank.data() + note0 + 4 * 61, static_cast<int32_t>(c.word));
    ASSERT_EQ(host.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    EXPECT_EQ(host.getChunk(false), plain);
    for (int note : {60, 61, 62}) EXPECT_GT(audible(note), 0.05f) << note;
  }

  // A quarter tone up throughout: a table a TUN file could hold, kept word for word.
  std::vector<uint8_t> raised = plain;
  for (int n = 0; n < 128; ++n)
    tuning::setEntry(table, n, static_cast<float>(tuning::kNote0Hz * std::exp2((n + 0.5) / 12.0)));
  for (int n = 0; n < 128; ++n) chunk::writeWord(raised.data() + note0 + 4 * n, table[n]);
  ASSERT_EQ(host.setChunk(raised, false), static_cast<VstIntPtr>(raised.size()));
  EXPECT_EQ(host.getChunk(false), raised);
  EXPECT_GT(audible(61), 0.05f);
}

}  // namespace damaged_bank_test
