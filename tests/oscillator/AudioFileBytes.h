#pragma once
// Builders of audio-file bytes for the loader tests and the fuzz seeds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiobytes {

using Bytes = std::vector<uint8_t>;

// n bytes of v; bytes beyond the eighth are zero (a field wider than v).
inline uint8_t byteOf(uint64_t v, int i) { return i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0; }
inline void le(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(byteOf(v, i));
}
inline void be(Bytes& b, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(byteOf(v, i));
}
inline void tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A RIFF chunk: id, little-endian size (or the given one), body, pad byte for odd sizes.
inline Bytes chunkLE(const char* id, const Bytes& body, int64_t sizeField = -1) {
  Bytes b;
  tag(b, id);
  le(b, sizeField >= 0 ? static_cast<uint64_t>(sizeField) : body.size(), 4);
  append(b, body);
  if (body.size() % 2) b.push_back(0);
  return b;
}

inline Bytes fmtBody(int formatTag, int channels, int rate, int bits) {
  Bytes b;
  le(b, formatTag, 2);
  le(b, channels, 2);
  le(b, rate, 4);
  le(b, rate * channels * bits / 8, 4);
  le(b, channels * bits / 8, 2);
  le(b, bits, 2);
  return b;
}

// A whole WAV around the given chunks.
inline Bytes wav(const std::vector<Bytes>& chunks) {
  Bytes body;
  tag(body, "WAVE");
  for (const Bytes& c : chunks) append(body, c);
  Bytes b;
  tag(b, "RIFF");
  le(b, body.size(), 4);
  append(b, body);
  return b;
}

// Interleaved little-endian integer samples of k bytes.
inline Bytes samplesLE(const std::vector<int64_t>& v, int k) {
  Bytes b;
  for (int64_t s : v) le(b, static_cast<uint64_t>(s), k);
  return b;
}

inline Bytes simpleWav(int channels, int bits, const Bytes& data, int formatTag = 1, int rate = 44100) {
  return wav({chunkLE("fmt ", fmtBody(formatTag, channels, rate, bits)), chunkLE("data", data)});
}

// An AIFF chunk (big-endian size, pad byte for odd sizes).
inline Bytes chunkBE(const char* id, const Bytes& body, int64_t sizeField = -1) {
  Bytes b;
  tag(b, id);
  be(b, sizeField >= 0 ? static_cast<uint64_t>(sizeField) : body.size(), 4);
  append(b, body);
  if (body.size() % 2) b.push_back(0);
  return b;
}

// The 80-bit extended sample rate: exponent and the upper 64 mantissa bits.
inline void rate80(Bytes& b, uint32_t rate) {
  int e = 0;
  while ((rate >> (e + 1)) != 0) ++e;
  be(b, 16383 + e, 2);
  be(b, static_cast<uint64_t>(rate) << (63 - e), 8);
}

inline Bytes commBody(int channels, uint32_t frames, int bits, uint32_t rate, const char* compression = nullptr) {
  Bytes b;
  be(b, channels, 2);
  be(b, frames, 4);
  be(b, bits, 2);
  rate80(b, rate);
  if (compression) {
    tag(b, compression);
    b.push_back(0);  // empty Pascal name, padded
    b.push_back(0);
  }
  return b;
}

inline Bytes ssndBody(const Bytes& data, uint32_t offset = 0) {
  Bytes b;
  be(b, offset, 4);
  be(b, 0, 4);
  for (uint32_t i = 0; i < offset; ++i) b.push_back(0xEE);
  append(b, data);
  return b;
}

inline Bytes aiff(const std::vector<Bytes>& chunks, const char* form = "AIFF") {
  Bytes body;
  tag(body, form);
  for (const Bytes& c : chunks) append(body, c);
  Bytes b;
  tag(b, "FORM");
  be(b, body.size(), 4);
  append(b, body);
  return b;
}

// Raw float file: 40-byte header with base-100 digits, then planar floats.
inline Bytes rawFloat(int channels, int rate, const std::vector<float>& planar) {
  Bytes b(40, 0);
  const uint32_t n = static_cast<uint32_t>(planar.size() * 4);
  b[8] = static_cast<uint8_t>(n / 1000000 % 100);
  b[9] = static_cast<uint8_t>(n / 10000 % 100);
  b[10] = static_cast<uint8_t>(n / 100 % 100);
  b[11] = static_cast<uint8_t>(n % 100);
  b[12] = static_cast<uint8_t>(channels);
  b[13] = static_cast<uint8_t>(rate / 10000 % 100);
  b[14] = static_cast<uint8_t>(rate / 100 % 100);
  b[15] = static_cast<uint8_t>(rate % 100);
  for (float f : planar) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    le(b, u, 4);
  }
  return b;
}

}  // namespace audiobytes
