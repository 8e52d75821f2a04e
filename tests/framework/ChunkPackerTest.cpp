/*
 * Checks a byte-run packer from both ends: exact packed bytes for small inputs, round trips for
 * many shapes, the token chosen at each position, and refusal of malformed data. Several tests go
 * through packed() and unpacked(), which wrap the pointer interface: a call takes the addresses of
 * a pointer and a length and, on success, redirects them to a buffer the packer holds. That buffer
 * lasts only until a later result replaces it, so the helpers copy it out at once. plainToken() is
 * a slow second implementation that the real token search is measured against.
 */
#include "framework/ChunkPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace chunk_packer_test {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Packs through the pointer interface; the result is copied out of the packer.
Bytes packed(ChunkPacker& packer, const Bytes& in) {
  // An empty vector's data() may be null, and pack() leaves a null data pointer as it is. Empty
  // input therefore gets the address of a real byte, so that the packer sees length 0 and writes
  // its two-byte header.
  static uint8_t dummy = 0;
  uint8_t* data = in.empty() ? &dummy : const_cast<uint8_t*>(in.data());
  int32_t length = static_cast<int32_t>(in.size());
  packer.pack(&data, &length);
  EXPECT_NE(data, nullptr);
  // EXPECT_NE only records the failure; without this return the copy below would start from a null
  // pointer.
  if (data == nullptr) return {};
  return Bytes(data, data + length);
}

// Unpacks; false when refused (then pointer and length must be unchanged).
bool unpacked(ChunkPacker& packer, const Bytes& in, Bytes& out) {
  uint8_t* const original = const_cast<uint8_t*>(in.data());
  uint8_t* data = original;
  int32_t length = static_cast<int32_t>(in.size());
  if (!packer.unpack(&data, &length)) {
    EXPECT_EQ(data, original);
    EXPECT_EQ(length, static_cast<int32_t>(in.size()));
    return false;
  }
  out.assign(data, data + length);
  return true;
}

// Takes the top byte of each 32-bit draw. The C++ standard fixes the mt19937 sequence for a given
// seed, so a failing input comes back the same on every run.
Bytes randomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() >> 24);
  return b;
}

// expected holds the whole packed chunk, header included. name becomes part of the test's name,
// where GoogleTest wants unique alphanumeric text.
struct PackCase {
  const char* name;
  Bytes input;
  Bytes expected;
};

class PackVectors : public ::testing::TestWithParam<PackCase> {};

// The bytes just packed, not c.expected, are unpacked. An encoding that differs but still
// round-trips fails at the first check alone, which tells a change of format from a loss of data.
TEST_P(PackVectors, PacksExactlyAndUnpacksBack) {
  const PackCase& c = GetParam();
  ChunkPacker packer;
  const Bytes p = packed(packer, c.input);
  EXPECT_EQ(p, c.expected);
  Bytes back;
  ASSERT_TRUE(unpacked(packer, p, back));
  EXPECT_EQ(back, c.input);
}

// Packed data starts with the unpacked length, low byte first, then tokens. A token below 0x80 is
// a literal of token + 1 bytes. From 0x80 up, the low five bits plus 2 give the number of copies
// and the upper bits the class: 0x80 zeros, 0xA0 ones, 0xC0 a byte that follows, 0xE0 a pattern
// whose length and bytes follow. Forty zeros become 28 00, then 9F (31 + 2 = 33 zeros) and 85 (5 +
// 2 = 7). E1 03 ABC is 1 + 2 = 3 copies of three bytes.
INSTANTIATE_TEST_SUITE_P(
    ChunkPacker, PackVectors,
    ::testing::Values(
        PackCase{"FortyZeros", Bytes(40, 0), {0x28, 0x00, 0x9F, 0x85}},
        PackCase{"PeriodThree", bytesOf("ABCABCABC"), {0x09, 0x00, 0xE1, 0x03, 0x41, 0x42, 0x43}},
        PackCase{"LiteralToEnd", bytesOf("ABCDE"), {0x05, 0x00, 0x04, 0x41, 0x42, 0x43, 0x44, 0x45}},
        PackCase{"OnesThenLiteral", concat(Bytes(5, 1), bytesOf("xyz")),
                 {0x08, 0x00, 0xA3, 0x02, 0x78, 0x79, 0x7A}},
        PackCase{"PeriodTwoOnceStaysLiteral", bytesOf("abab"), {0x04, 0x00, 0x03, 0x61, 0x62, 0x61, 0x62}},
        PackCase{"PeriodFourOnce", bytesOf("abcdabcd"), {0x08, 0x00, 0xE0, 0x04, 0x61, 0x62, 0x63, 0x64}},
        PackCase{"Empty", Bytes{}, {0x00, 0x00}},
        // A byte other than 0 and 1 takes the byte-run class with the byte after the token.
        PackCase{"ByteRun", Bytes(3, 0x55), {0x03, 0x00, 0xC1, 0x55}},
        // Two equal bytes are no run; three are.
        PackCase{"TwoZerosLiteral", Bytes(2, 0), {0x02, 0x00, 0x01, 0x00, 0x00}},
        PackCase{"LiteralStopsWhereRunStarts", concat(bytesOf("q"), Bytes(3, 0)), {0x04, 0x00, 0x00, 0x71, 0x81}}),
    [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

TEST(ChunkPacker, LiteralRunsAreCutAt128Bytes) {
  // 300 bytes without any repeat: 128 + 128 + 44.
  Bytes in(300);
  // Bytes up to 32 places apart differ by at most 7 * 32 + 1 = 225 and at least 7, which never
  // wraps to 0 in a byte, so no period can match and interrupt the literals.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  ChunkPacker packer;
  const Bytes p = packed(packer, in);
  ASSERT_EQ(p.size(), 2u + 300u + 3u);
  // 0x7F is 127, a literal of 128 bytes. With its data such a token takes 129 bytes, so tokens sit
  // at 2, 131 and 260, and the last one, 43, covers the remaining 44 bytes.
  EXPECT_EQ(p[2], 0x7F);
  EXPECT_EQ(p[2 + 129], 0x7F);
  EXPECT_EQ(p[2 + 258], 43);
}

TEST(ChunkPacker, RandomDataTakesTheWorstCaseSizeAndRoundTrips) {
  std::mt19937 rng(1234);
  const Bytes in = randomBytes(rng, 20000);
  ChunkPacker packer;
  const Bytes p = packed(packer, in);
  // 20000 / 128 = 156.25, so 157 literal tokens of one byte each come on top of the data and the
  // header. The sum holds only while the seed yields no repeat worth a token.
  EXPECT_EQ(p.size(), 2u + 20000u + 157u);
  Bytes back;
  ASSERT_TRUE(unpacked(packer, p, back));
  EXPECT_EQ(back, in);
}

TEST(ChunkPacker, RoundTripsManyShapesAndSizes) {
  std::mt19937 rng(99);
  // The sizes lie around the limits: 32 for a period, 33 for the copies in one token, 128 for a
  // literal, and 65535, the most a two-byte length can hold.
  const size_t sizes[] = {1, 2, 3, 4, 31, 32, 33, 34, 127, 128, 129, 1000, 4096, 65535};
  for (size_t n : sizes) {
    std::vector<Bytes> inputs;
    inputs.push_back(randomBytes(rng, n));
    inputs.push_back(Bytes(n, 0));
    inputs.push_back(Bytes(n, 1));
    inputs.push_back(Bytes(n, 0xFE));
    Bytes words(n);  // a chunk-like stream of small little-endian words
    for (size_t i = 0; i < n; ++i) words[i] = (i % 4 == 0) ? static_cast<uint8_t>(rng() % 3) : 0;
    inputs.push_back(words);
    Bytes sparse(n);  // runs of every length, patterns of every period
    for (size_t i = 0; i < n;) {
      const size_t period = 1 + rng() % 40, reps = 1 + rng() % 40;
      Bytes pat = randomBytes(rng, period);
      // About a third of the patterns are filled with a single value, 0, 1 or 2, so zero, one and
      // general byte runs turn up between the longer patterns.
      if (rng() % 3 == 0) std::fill(pat.begin(), pat.end(), static_cast<uint8_t>(rng() % 3));
      for (size_t r = 0; r < reps; ++r)
        for (size_t k = 0; k < period && i < n; ++k) sparse[i++] = pat[k];
    }
    inputs.push_back(sparse);

    for (const Bytes& in : inputs) {
      ChunkPacker packer;
      const Bytes p = packed(packer, in);
      ASSERT_LE(p.size(), static_cast<size_t>(ChunkPacker::packedCapacity(static_cast<int32_t>(n))));
      Bytes back;
      ASSERT_TRUE(unpacked(packer, p, back)) << "size " << n;
      ASSERT_EQ(back, in) << "size " << n;
    }
  }
}

TEST(ChunkPacker, HighlyRepetitiveDataShrinks) {
  ChunkPacker packer;
  // The score grows with the period, so a long stretch of zeros goes out as period 32, not 1: a
  // token covers 33 * 32 = 1056 bytes and takes 2 + 32 = 34. Here 62 of them take 2108 bytes and
  // leave 63 zeros to pack.
  EXPECT_LT(packed(packer, Bytes(65535, 0)).size(), 4000u);
  Bytes words(4000);
  for (size_t i = 0; i < words.size(); i += 4) words[i] = 200;
  EXPECT_LT(packed(packer, words).size(), 200u);
}

// The token choice written the plain way: every period 1..32 counted repeat by repeat, the
// score sqrt(p) * R against the 1.99 floor, ties to the shorter period, literal runs up to
// the next place a repeat could start.
int32_t plainBestPeriod(const uint8_t* in, int32_t n, int32_t& repeats) {
  // With the floor just under 2, a score of 2 passes: three equal bytes (period 1, R = 2) and
  // abcdabcd (period 4, R = 1) both qualify, while abab scores 1.41 and stays literal.
  float best = 1.99f;
  int32_t kept = 0;
  repeats = 0;
  for (int32_t p = 1; p <= std::min(ChunkPacker::kMaxPeriod, n); ++p) {
    int32_t r = 0;
    // r counts the copies after the first, so r + 2 copies must fit in n before the next is
    // compared; testing this ahead of memcmp keeps the read inside the input. For aaab, period 1
    // matches twice, fails on b and ends with r = 2.
    while (r < ChunkPacker::kMaxRepeats && (r + 2) * p <= n &&
           std::memcmp(in, in + (r + 1) * p, static_cast<size_t>(p)) == 0)
      ++r;
    const float score = std::sqrt(static_cast<float>(p)) * static_cast<float>(r);
    // Strictly greater, with periods rising, settles ties. In aaabaaab period 1 scores 1 * 2 and
    // period 4 scores 2 * 1, so period 1 is kept.
    if (r > 0 && score > best) {
      best = score;
      kept = p;
      repeats = r;
    }
  }
  return kept;
}

// A period of 0 marks a literal, and count is then its bytes; otherwise count is the number of
// repeats, one less than the copies. n must be at least 1, since a literal takes its first byte
// without looking.
ChunkPacker::Token plainToken(const uint8_t* in, int32_t n) {
  int32_t repeats = 0;
  if (const int32_t period = plainBestPeriod(in, n, repeats)) return {period, repeats};
  // Position 0 is already known to start no repeat. For q followed by three zeros the loop stops
  // at k = 1, because the zeros deserve a token of their own. repeats is only scratch space here.
  int32_t k = 1;
  while (k < std::min(ChunkPacker::kMaxLiteral, n) && plainBestPeriod(in + k, n - k, repeats) == 0) ++k;
  return {0, k};
}

// Packed chunks are compared byte for byte with what earlier versions wrote, so the packer's
// choice at every position must be the plain one, on every shape of data.
TEST(ChunkPacker, ChoosesTheSameTokenAsThePlainSearchEverywhere) {
  std::mt19937 rng(2024);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 5; ++i) {
    inputs.push_back(randomBytes(rng, 2000));
    Bytes few(3000);  // a small alphabet: many partial repeats and ties between periods
    // The alphabet grows from 2 values to 6 over the five rounds.
    for (auto& b : few) b = static_cast<uint8_t>(rng() % (2 + i));
    inputs.push_back(few);
    Bytes words(2000);  // a chunk-like stream of small little-endian words
    for (size_t k = 0; k < words.size(); ++k) words[k] = (k % 4 == 0) ? static_cast<uint8_t>(rng() % 3) : 0;
    inputs.push_back(words);
    Bytes patterns;  // periods 1..40 repeated 1..40 times, some broken in the last copy
    while (patterns.size() < 4000) {
      Bytes pat = randomBytes(rng, 1 + rng() % 40);
      if (rng() % 3 == 0) std::fill(pat.begin(), pat.end(), static_cast<uint8_t>(rng() % 3));
      const size_t reps = 1 + rng() % 40;
      for (size_t r = 0; r < reps; ++r) patterns.insert(patterns.end(), pat.begin(), pat.end());
      if (rng() % 2 == 0) patterns.back() ^= 1;
    }
    inputs.push_back(patterns);
  }
  inputs.push_back(Bytes(5000, 0));
  for (const Bytes& in : inputs) {
    const int32_t n = static_cast<int32_t>(in.size());
    // Starts at every offset, not only where a packed stream would have a token boundary, so the
    // search also meets the middle of runs and tails too short for another copy.
    for (int32_t at = 0; at < n; ++at) {
      const ChunkPacker::Token fast = ChunkPacker::chooseToken(in.data() + at, n - at);
      const ChunkPacker::Token plain = plainToken(in.data() + at, n - at);
      ASSERT_EQ(fast.period, plain.period) << "at " << at << " of " << n;
      ASSERT_EQ(fast.count, plain.count) << "at " << at << " of " << n;
    }
  }
}

TEST(ChunkPacker, PackLeavesUnpackableInputAlone) {
  ChunkPacker packer;
  // 65536 is one more than the 16-bit length can express. The refusal shows in the pointer and
  // length staying as they were.
  Bytes big(65536, 7);
  uint8_t* data = big.data();
  int32_t length = 65536;
  packer.pack(&data, &length);
  EXPECT_EQ(data, big.data());
  EXPECT_EQ(length, 65536);

  // data still points at 65536 real bytes, so only the negative length can cause this refusal.
  length = -1;
  packer.pack(&data, &length);
  EXPECT_EQ(data, big.data());
  EXPECT_EQ(length, -1);

  uint8_t* none = nullptr;
  length = 10;
  packer.pack(&none, &length);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(length, 10);
  packer.pack(nullptr, &length);
  packer.pack(&data, nullptr);
  EXPECT_EQ(length, 10);
}

TEST(ChunkPacker, ResultsCanBeFedBackIntoTheSamePacker) {
  // Packing the previous pack result (and unpacking the previous unpack result) must read
  // the old buffer before it is replaced.
  ChunkPacker packer;
  const Bytes in = bytesOf("ABCABCABCABCxxxxxxxxxxxxhello");
  uint8_t* data = const_cast<uint8_t*>(in.data());
  int32_t length = static_cast<int32_t>(in.size());
  packer.pack(&data, &length);
  // Copied now because the next pack() replaces the buffer data points into; the first unpack
  // below has to give these bytes back.
  const Bytes once(data, data + length);
  packer.pack(&data, &length);
  const Bytes twice(data, data + length);
  ASSERT_TRUE(packer.unpack(&data, &length));
  EXPECT_EQ(Bytes(data, data + length), once);
  ASSERT_TRUE(packer.unpack(&data, &length));
  EXPECT_EQ(Bytes(data, data + length), in);
}

// The header states 3 bytes but the literal carries 5, and all 5 come out: a literal that begins
// before the stated length may end beyond it. A caller must therefore go by the returned length,
// not the header.
TEST(ChunkPacker, LastTokenMayRunPastTheStatedLength) {
  ChunkPacker packer;
  Bytes back;
  ASSERT_TRUE(unpacked(packer, {0x03, 0x00, 0x04, 0x41, 0x42, 0x43, 0x44, 0x45}, back));
  EXPECT_EQ(back, bytesOf("ABCDE"));
}

struct BadCase {
  const char* name;
  Bytes packed;
};

class MalformedPacked : public ::testing::TestWithParam<BadCase> {};

// The checks that pointer and length stay unchanged are made inside unpacked().
TEST_P(MalformedPacked, IsRefusedWithoutTouchingTheCaller) {
  ChunkPacker packer;
  Bytes out;
  EXPECT_FALSE(unpacked(packer, GetParam().packed, out));
}

// Input may not remain once the stated length is reached: C1 07 fills all 3 bytes, so the 00 after
// it is an error. Nor may it run out early: 9F yields 33 of the 40 bytes that 28 00 asks for. A
// token must also bring its own operands, such as the byte of C1 or the length and pattern of E0.
INSTANTIATE_TEST_SUITE_P(
    ChunkPacker, MalformedPacked,
    ::testing::Values(BadCase{"NoHeader", {}}, BadCase{"HalfHeader", {0x05}},
                      BadCase{"DataAfterLengthReached", {0x03, 0x00, 0xC1, 0x07, 0x00}},
                      BadCase{"LiteralPastEnd", {0x05, 0x00, 0x04, 0x41, 0x42}},
                      BadCase{"ByteRunWithoutByte", {0x03, 0x00, 0xC1}},
                      BadCase{"PatternWithoutLength", {0x08, 0x00, 0xE0}},
                      BadCase{"PatternPastEnd", {0x08, 0x00, 0xE0, 0x04, 0x61, 0x62}},
                      // Copies after the output reached L: 3 bytes wanted, pattern of 4 twice.
                      BadCase{"PatternCopiesPastLength", {0x03, 0x00, 0xE0, 0x04, 0x61, 0x62, 0x63, 0x64}},
                      BadCase{"EmptyLengthWithPattern", {0x00, 0x00, 0xE0, 0x01, 0x61}},
                      // Ends before L bytes were produced.
                      BadCase{"Truncated", {0x28, 0x00, 0x9F}}, BadCase{"NoTokens", {0x28, 0x00}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A caller may still hold a pointer into the last good result, so a refusal must not disturb that
// buffer. The surplus byte in bad comes after a complete token, so the error is not visible from
// the header or the first token.
TEST(ChunkPacker, RefusedUnpackKeepsThePreviousResult) {
  ChunkPacker packer;
  const Bytes good = {0x09, 0x00, 0xE1, 0x03, 0x41, 0x42, 0x43};
  uint8_t* data = const_cast<uint8_t*>(good.data());
  int32_t length = static_cast<int32_t>(good.size());
  ASSERT_TRUE(packer.unpack(&data, &length));
  uint8_t* const result = data;
  const Bytes bad = {0x03, 0x00, 0xC1, 0x07, 0x00};
  uint8_t* badData = const_cast<uint8_t*>(bad.data());
  int32_t badLength = static_cast<int32_t>(bad.size());
  EXPECT_FALSE(packer.unpack(&badData, &badLength));
  EXPECT_EQ(Bytes(result, result + length), bytesOf("ABCABCABC"));
}

// Bounded random-input pass: arbitrary bytes, random mutations of valid packed data and
// truncations never crash, and whatever is accepted has a sane length.
TEST(ChunkPacker, RandomInputIsHandledSafely) {
  // One packer serves all iterations, so whatever earlier calls left in it is in play too.
  std::mt19937 rng(4242);
  ChunkPacker packer;
  for (int iter = 0; iter < 3000; ++iter) {
    Bytes in;
    // Three kinds take turns: raw random bytes, packed data with one to four bytes overwritten,
    // and the same data then cut short. The last two place the damage inside otherwise valid
    // streams.
    if (iter % 3 == 0) {
      in = randomBytes(rng, rng() % 300);
    } else {
      Bytes src = randomBytes(rng, rng() % 400);
      // About half the bytes become 0 or 1, which gives the packer runs as well as literals to
      // write.
      for (auto& b : src)
        if (rng() % 2) b = static_cast<uint8_t>(rng() % 2);
      in = packed(packer, src);
      const int mutations = 1 + static_cast<int>(rng() % 4);
      for (int m = 0; m < mutations && !in.empty(); ++m) in[rng() % in.size()] = static_cast<uint8_t>(rng());
      // The remainder is below the current size, so at least one byte is cut; the emptiness test
      // prevents a modulo by zero.
      if (iter % 3 == 2 && !in.empty()) in.resize(rng() % in.size());
    }
    Bytes out;
    if (unpacked(packer, in, out)) {
      ASSERT_GE(in.size(), 2u);
      // Rebuilds the stated length from the header. Accepted output must reach it and may pass it
      // by less than kUnpackSlack, because a last literal can run over.
      const size_t stated = in[0] | (in[1] << 8);
      ASSERT_GE(out.size(), stated);
      ASSERT_LT(out.size(), stated + ChunkPacker::kUnpackSlack);
    }
  }
}

}  // namespace

}  // namespace chunk_packer_test
