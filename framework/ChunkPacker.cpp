#include "framework/ChunkPacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kZeroRun = 0x80;
constexpr uint8_t kOneRun = 0xA0;
constexpr uint8_t kByteRun = 0xC0;
constexpr uint8_t kPatternRun = 0xE0;

// Bytes that emitToken writes for the token.
int32_t tokenSize(const ChunkPacker::Token& token, const uint8_t* in) {
  if (token.period == 0) return 1 + token.count;
  if (token.period == 1) return (in[0] == 0 || in[0] == 1) ? 1 : 2;
  return 2 + token.period;
}

// Bytes of input the token stands for.
int32_t tokenSpan(const ChunkPacker::Token& token) {
  return token.period == 0 ? token.count : (token.count + 1) * token.period;
}

// The number of leading bytes at a and b that are equal, at most `limit`; compared a word at
// a time, since a long run is compared at every period.
int32_t matchLength(const uint8_t* a, const uint8_t* b, int32_t limit) {
  int32_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int32_t ChunkPacker::bestPeriod(const uint8_t* in, int32_t n, int32_t& repeats) {
  // sqrt(p) * R rewards longer patterns; the 1.99 floor means a single byte needs two
  // repetitions, periods 2 and 3 two, longer periods one. Ties keep the shorter period.
  float best = 1.99f;
  int32_t kept = 0;
  repeats = 0;
  // R repeats of the first p bytes are R * p bytes equal to the bytes p further on; a repeat
  // needs 2p <= n. Within a run of equal bytes (chunks are full of zeros) that length follows
  // from the run's length; beyond it only a period p with in[p] == in[0] can repeat, and those
  // are found with a search. The periods still come in rising order, so ties keep the
  // shorter one.
  const int32_t lastPeriod = std::min(kMaxPeriod, n / 2);
  const int32_t run = 1 + matchLength(in, in + 1, std::min(n - 1, (kMaxRepeats + 1) * kMaxPeriod));
  for (int32_t p = 1; p <= lastPeriod; ++p) {
    if (p >= run) {
      const void* hit = std::memchr(in + p, in[0], static_cast<size_t>(lastPeriod + 1 - p));
      if (hit == nullptr) break;
      p = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - in);
    }
    // A period whose every possible repeat could not beat the best score is not counted (the
    // same product in the same precision as the score, so the choice is unchanged).
    const int32_t most = std::min(kMaxRepeats, n / p - 1);
    if (std::sqrt(static_cast<float>(p)) * static_cast<float>(most) <= best) continue;
    const int32_t equal = p < run ? std::min(run - p, most * p) : matchLength(in, in + p, most * p);
    const int32_t r = equal / p;
    if (r == 0) continue;
    const float score = std::sqrt(static_cast<float>(p)) * static_cast<float>(r);
    if (score > best) {
      best = score;
      kept = p;
      repeats = r;
    }
  }
  return kept;
}

bool ChunkPacker::anyPeriod(const uint8_t* in, int32_t n) {
  // A period scores above bestPeriod's floor of 1.99 with two repeats when it is 1, 2 or 3
  // bytes long and with one when longer (sqrt(4) * 1 = 2): a period counts when the bytes
  // after its first occurrence repeat it that often, within the repeats the input allows.
  // Only periods whose first repeat starts with in[0] can count.
  const int32_t lastPeriod = std::min(kMaxPeriod, n / 2);
  for (int32_t p = 1; p <= lastPeriod; ++p) {
    const void* hit = std::memchr(in + p, in[0], static_cast<size_t>(lastPeriod + 1 - p));
    if (hit == nullptr) return false;
    p = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - in);
    const int32_t need = p < 4 ? 2 : 1;
    if (std::min(kMaxRepeats, n / p - 1) < need) continue;
    if (std::memcmp(in, in + p, static_cast<size_t>(need * p)) == 0) return true;
  }
  return false;
}

ChunkPacker::Token ChunkPacker::chooseToken(const uint8_t* in, int32_t n) {
  int32_t repeats = 0;
  if (const int32_t period = bestPeriod(in, n, repeats)) return Token{period, repeats};
  // A literal run lasts until a repeat could start, 128 bytes, or the end of the input.
  const int32_t limit = std::min(kMaxLiteral, n);
  int32_t k = 1;
  while (k < limit && !anyPeriod(in + k, n - k)) ++k;
  return Token{0, k};
}

int32_t ChunkPacker::emitToken(const Token& token, const uint8_t* in, uint8_t* out) {
  int32_t written = 0;
  if (token.period == 0) {
    out[written++] = static_cast<uint8_t>(token.count - 1);
    std::memcpy(out + written, in, static_cast<size_t>(token.count));
    written += token.count;
  } else if (token.period == 1) {
    const uint8_t b = in[0];
    const uint8_t r = static_cast<uint8_t>(token.count - 1);
    if (b == 0) {
      out[written++] = static_cast<uint8_t>(kZeroRun + r);
    } else if (b == 1) {
      out[written++] = static_cast<uint8_t>(kOneRun + r);
    } else {
      out[written++] = static_cast<uint8_t>(kByteRun + r);
      out[written++] = b;
    }
  } else {
    out[written++] = static_cast<uint8_t>(kPatternRun + token.count - 1);
    out[written++] = static_cast<uint8_t>(token.period);
    std::memcpy(out + written, in, static_cast<size_t>(token.period));
    written += token.period;
  }
  inputPos_ += tokenSpan(token);
  return written;
}

void ChunkPacker::pack(uint8_t** data, int32_t* length) {
  if (data == nullptr || length == nullptr || *data == nullptr) return;
  const int32_t total = *length;
  if (total < 0 || total > kMaxUnpacked) return;

  // The new buffer is filled before the old one goes, so packing a previous result works.
  const int32_t capacity = packedCapacity(total);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
  if (!buffer) {
    packBuffer_.reset();
    outputLen_ = 0;
    *data = nullptr;
    *length = 0;
    return;
  }
  const uint8_t* in = *data;
  buffer[0] = static_cast<uint8_t>(total & 0xFF);
  buffer[1] = static_cast<uint8_t>(total >> 8);
  int32_t out = 2;
  inputPos_ = 0;
  while (inputPos_ < total) {
    const Token token = chooseToken(in + inputPos_, total - inputPos_);
    if (out + tokenSize(token, in + inputPos_) > capacity) {
      // Cannot happen: no token is longer than its bytes except a literal's one count byte
      // per run. Refuse rather than write past the buffer.
      packBuffer_.reset();
      outputLen_ = 0;
      *data = nullptr;
      *length = 0;
      return;
    }
    out += emitToken(token, in + inputPos_, buffer.get() + out);
  }
  packBuffer_ = std::move(buffer);
  outputLen_ = out;
  *data = packBuffer_.get();
  *length = out;
}

bool ChunkPacker::unpack(uint8_t** data, int32_t* length) {
  if (data == nullptr || length == nullptr || *data == nullptr) return false;
  const int32_t n = *length;
  if (n < 2) return false;
  const uint8_t* in = *data;
  const int32_t total = in[0] | (in[1] << 8);

  // The slack takes a last token that runs past L; no write ever goes beyond capacity.
  const int32_t capacity = total + kUnpackSlack;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
  if (!buffer) return false;
  uint8_t* outBuf = buffer.get();

  int32_t pos = 2;
  int32_t out = 0;
  while (pos < n) {
    const uint8_t t = in[pos++];
    if (t < kZeroRun) {
      const int32_t count = t + 1;
      if (n - pos < count || capacity - out < count) return false;
      std::memcpy(outBuf + out, in + pos, static_cast<size_t>(count));
      pos += count;
      out += count;
    } else if (t < kPatternRun) {
      const int32_t count = (t & 31) + 2;
      uint8_t b = 0;
      if (t >= kByteRun) {
        if (pos >= n) return false;
        b = in[pos++];
      } else if (t >= kOneRun) {
        b = 1;
      }
      if (capacity - out < count) return false;
      std::memset(outBuf + out, b, static_cast<size_t>(count));
      out += count;
    } else {
      const int32_t copies = (t & 31) + 2;
      if (pos >= n) return false;
      const int32_t m = in[pos++];
      if (n - pos < m) return false;
      const uint8_t* pattern = in + pos;
      pos += m;
      for (int32_t c = 0; c < copies; ++c) {
        if (capacity - out < m) return false;
        std::memcpy(outBuf + out, pattern, static_cast<size_t>(m));
        out += m;
        if (c < copies - 1 && out >= total) return false;
      }
    }
    if (pos < n && out >= total) return false;
  }
  // Packed data that ends before L bytes were produced is cut short: refuse it rather than
  // hand out a truncated program.
  if (out < total) return false;

  unpackBuffer_ = std::move(buffer);
  inputPos_ = pos;
  outputLen_ = out;
  *data = unpackBuffer_.get();
  *length = out;
  return true;
}
