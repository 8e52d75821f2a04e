// Program and bank chunks as a host sees them: the exact container layout, round trips,
// restores, and what a malformed or unclaimed record does.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellHost.h"

namespace chunk_host_test {

using namespace fixture;

namespace {

int32_t word(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<int32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24));
}

void putWord(std::vector<uint8_t>& d, int32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

int32_t tag(const char* t) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 24) | (t[1] << 16) |
                              (t[2] << 8) | t[3]);
}

struct Header {
  int32_t tag, size, order;
};

std::vector<Header> headers(const std::vector<uint8_t>& d) {
  std::vector<Header> out;
  for (size_t at = 0; at + 12 <= d.size();) {
    Header h{word(d, at), word(d, at + 4), word(d, at + 8)};
    out.push_back(h);
    if (h.size < 12) break;
    at += static_cast<size_t>(h.size);
  }
  return out;
}

class Chunks : public ShellHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load());
    host.start(48000.0f, 64);
    command(kSetPacking, GetParam() ? 1.0f : 0.0f);
    command(kRecordMessages);
  }
  std::string lastMessage() {
    char text[512] = {};
    host.dispatch(effVendorSpecific, kProbe, kLastMessage, text);
    return text;
  }
};

TEST_P(Chunks, BankHoldsGlobalSetsTuningAndOneProgramWhoseSizesChainToTheEnd) {
  const std::vector<uint8_t> bank = host.getChunk(false);
  const std::vector<uint8_t> program = host.getChunk(true);
  ASSERT_FALSE(bank.empty());
  ASSERT_FALSE(program.empty());
  const std::vector<Header> h = headers(bank);
  ASSERT_EQ(h.size(), 4u);
  const int32_t expected[] = {tag("SYG0"), tag("SYG1"), tag("TUN0"), tag("PROG")};
  size_t total = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h[i].tag, expected[i]) << i;
    EXPECT_EQ(h[i].order, 0) << i;
    total += static_cast<size_t>(h[i].size);
  }
  EXPECT_EQ(total, bank.size());
  EXPECT_EQ(bank[bank.size() - static_cast<size_t>(h[3].size)], 'G');  // 'PROG' low byte first
  // The 'PROG' payload is the program chunk itself.
  ASSERT_EQ(static_cast<size_t>(h[3].size), program.size() + 12);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), bank.end() - static_cast<long>(program.size())));
  if (GetParam()) {
    // Packed: the unpacked length first, and it is the length of a clean record chain.
    const int32_t unpacked = program[0] | (program[1] << 8);
    EXPECT_GT(unpacked, 12);
    command(kSetPacking, 0.0f);
    EXPECT_EQ(static_cast<int32_t>(host.getChunk(true).size()), unpacked);
  } else {
    // Unpacked: the tiny part's chunk with its order word 1.
    EXPECT_EQ(word(program, 0), kTinyPartId);
    EXPECT_EQ(word(program, 4), static_cast<int32_t>(program.size()));
    EXPECT_EQ(word(program, 8), 1);
  }
}

TEST_P(Chunks, SetThenGetIsByteIdenticalAndAChangedValueComesBack) {
  for (bool isPreset : {true, false}) {
    command(kSetTinyValue, 4321.0f);
    const std::vector<uint8_t> saved = host.getChunk(isPreset);
    command(kSetTinyValue, 77.0f);
    EXPECT_EQ(probe(kTinyValue), 77);
    EXPECT_EQ(host.setChunk(saved, isPreset), static_cast<VstIntPtr>(saved.size())) << isPreset;
    EXPECT_EQ(probe(kTinyValue), 4321) << isPreset;
    EXPECT_EQ(host.getChunk(isPreset), saved) << isPreset;
  }
  EXPECT_EQ(probe(kMessageCount), 0);
}

TEST_P(Chunks, BankRecordNobodyClaimsShowsTheBoxAndChangesNothing) {
  command(kSetTinyValue, 1234.0f);
  std::vector<uint8_t> bank = host.getChunk(false);
  std::vector<uint8_t> stranger;
  putWord(stranger, tag("ABCD"));
  putWord(stranger, 16);
  putWord(stranger, 7);
  putWord(stranger, 0);
  bank.insert(bank.begin(), stranger.begin(), stranger.end());
  command(kSetTinyValue, 99.0f);
  EXPECT_EQ(host.setChunk(bank, false), 0);
  EXPECT_EQ(probe(kTinyValue), 99);
  EXPECT_EQ(probe(kMessageCount), 1);
  EXPECT_EQ(lastMessage(), "Bank Load Error|format mismatch ABCD Order 7 Size 16");
}

// A bank too short to hold one record: nothing is loaded, nothing changes, and no box.
TEST_P(Chunks, AnEmptyBankLoadsNothingAndAsksNothing) {
  command(kSetTinyValue, 1234.0f);
  for (const std::vector<uint8_t>& empty : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x47, 0x4F, 0x52, 0x50}}) {
    EXPECT_EQ(host.setChunk(empty, false), 0);
    EXPECT_EQ(probe(kTinyValue), 1234);
  }
  EXPECT_EQ(probe(kMessageCount), 0);
}

TEST_P(Chunks, ControllerAndMidiRecordsInABankAreSkippedSilently) {
  command(kSetTinyValue, 2222.0f);
  std::vector<uint8_t> bank = host.getChunk(false);
  std::vector<uint8_t> extra;
  for (const char* t : {"ECS1", "MID1"}) {
    putWord(extra, tag(t));
    putWord(extra, 20);
    putWord(extra, 3);
    putWord(extra, -1);
    putWord(extra, 5);
  }
  bank.insert(bank.begin(), extra.begin(), extra.end());
  command(kSetTinyValue, 5.0f);
  EXPECT_EQ(host.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
  EXPECT_EQ(probe(kTinyValue), 2222);
  EXPECT_EQ(probe(kMessageCount), 0);
}

TEST_P(Chunks, MalformedRecordSizesFailAndKeepTheSound) {
  command(kSetTinyValue, 3333.0f);
  const std::vector<uint8_t> bank = host.getChunk(false);
  const std::vector<uint8_t> program = host.getChunk(true);
  command(kSetTinyValue, 44.0f);
  // The size word of the first record: 0, below a header, one past the end, negative.
  for (int32_t size : {0, 8, static_cast<int32_t>(bank.size()) + 1, -12}) {
    std::vector<uint8_t> bad = bank;
    for (int i = 0; i < 4; ++i) bad[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
    EXPECT_EQ(host.setChunk(bad, false), 0) << size;
    EXPECT_EQ(probe(kTinyValue), 44) << size;
  }
  // A program cut short.
  std::vector<uint8_t> cut(program.begin(), program.end() - 5);
  EXPECT_EQ(host.setChunk(cut, true), 0);
  EXPECT_EQ(probe(kTinyValue), 44);
  EXPECT_EQ(host.setChunk(program, true), static_cast<VstIntPtr>(program.size()));
  EXPECT_EQ(probe(kTinyValue), 3333);
}

// A zero tail (a header of size 0 and nothing but zeros after it) ends the walk of a bank or
// a program, and a text count of 0 ends a part's chunk: what was read before stands.
TEST_P(Chunks, AZeroTailOrATextCountOfZeroEndsTheReadAndKeepsWhatCameBefore) {
  command(kSetTinyValue, 2345.0f);
  std::vector<uint8_t> bank = host.getChunk(false);
  command(kSetPacking, 0.0f);
  const std::vector<uint8_t> store = host.getChunk(true);  // the tiny part's chunk
  command(kSetPacking, GetParam() ? 1.0f : 0.0f);
  // As a host carries a program: with packing on, an unpacked store goes behind two zeros.
  auto carried = [](std::vector<uint8_t> s, bool packing) {
    if (packing) s.insert(s.begin(), {0, 0});
    return s;
  };
  const std::vector<uint8_t> tail(16, 0);
  bank.insert(bank.end(), tail.begin(), tail.end());
  command(kSetTinyValue, 50.0f);
  EXPECT_EQ(host.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
  EXPECT_EQ(probe(kTinyValue), 2345);

  std::vector<uint8_t> program = store;
  program.insert(program.end(), tail.begin(), tail.end());
  program = carried(program, GetParam());
  command(kSetTinyValue, 50.0f);
  EXPECT_EQ(host.setChunk(program, true), static_cast<VstIntPtr>(program.size()));
  EXPECT_EQ(probe(kTinyValue), 2345);

  // Word 6 is the count of the first text (after the header, "Version", "Cutoff", "Fine").
  std::vector<uint8_t> ended = store;
  for (int i = 0; i < 4; ++i) ended[24 + i] = 0;
  ended = carried(ended, GetParam());
  command(kSetTinyValue, 50.0f);
  EXPECT_EQ(host.setChunk(ended, true), static_cast<VstIntPtr>(ended.size()));
  EXPECT_EQ(probe(kTinyValue), 2345);
  EXPECT_EQ(probe(kMessageCount), 0);

  // Garbage after the last record stays refused.
  std::vector<uint8_t> garbage = bank;
  garbage.back() = 1;
  command(kSetTinyValue, 50.0f);
  EXPECT_EQ(host.setChunk(garbage, false), 0);
  EXPECT_EQ(probe(kTinyValue), 50);
}

TEST_P(Chunks, ProgramRecordNobodyClaimsIsReportedAtTheNextIdle) {
  command(kSetPacking, 0.0f);
  command(kSetTinyValue, 600.0f);
  std::vector<uint8_t> program = host.getChunk(true);
  std::vector<uint8_t> stranger;
  putWord(stranger, tag("QQQ1"));
  putWord(stranger, 12);
  putWord(stranger, 2);
  program.insert(program.end(), stranger.begin(), stranger.end());
  command(kSetTinyValue, 1.0f);
  EXPECT_EQ(host.setChunk(program, true), static_cast<VstIntPtr>(program.size()));
  EXPECT_EQ(probe(kTinyValue), 600);  // what came before the record is applied
  EXPECT_EQ(probe(kMessageCount), 0);
  host.dispatch(effIdle);
  EXPECT_EQ(probe(kMessageCount), 1);
  EXPECT_EQ(lastMessage(), "Tarnwel Load Error|format mismatch QQQ1 (QQQ1) Order 2");
}

INSTANTIATE_TEST_SUITE_P(Packing, Chunks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Packed" : "Plain"; });

}  // namespace

}  // namespace chunk_host_test
