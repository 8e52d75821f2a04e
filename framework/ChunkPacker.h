#pragma once
#include <cstdint>
#include <memory>

// Byte-oriented run-length packer for program chunks. Parameter-set chunks are full of
// small integers, zero bytes and repeated words, which this format shortens.
//
// Packed form: 2-byte little-endian unpacked length L (0..65535), then tokens:
//   0x00-0x7F  literal run: t+1 bytes follow and are copied
//   0x80-0x9F  (t&31)+2 bytes of 0x00
//   0xA0-0xBF  (t&31)+2 bytes of 0x01
//   0xC0-0xDF  one byte b follows: (t&31)+2 bytes of b
//   0xE0-0xFF  a byte m and m pattern bytes follow: the pattern written (t&31)+2 times
//
// The packer owns its two result buffers; a result stays valid until the next call of the
// same kind (or the packer's destruction).
class ChunkPacker {
public:
  static constexpr int32_t kMaxUnpacked = 65535;
  static constexpr int32_t kMaxPeriod = 32;
  static constexpr int32_t kMaxRepeats = 32;
  static constexpr int32_t kMaxLiteral = 128;
  static constexpr int32_t kUnpackSlack = 513;  // room for a last token that overshoots L

  // One packing step: a literal run of `count` bytes (period 0), or a repeat of the first
  // `period` bytes `count` more times.
  struct Token {
    int32_t period = 0;
    int32_t count = 0;
  };

  ChunkPacker() = default;
  ~ChunkPacker() = default;
  ChunkPacker(const ChunkPacker&) = delete;
  ChunkPacker& operator=(const ChunkPacker&) = delete;

  // Replaces *data/*length by the packed form held in this packer. Leaves both untouched
  // when a pointer is null or the length is outside 0..65535; sets them to null/0 when the
  // buffer can't be allocated.
  void pack(uint8_t** data, int32_t* length);

  // Replaces *data/*length by the unpacked form held in this packer and returns true, or
  // returns false and leaves both untouched when the packed data is malformed.
  bool unpack(uint8_t** data, int32_t* length);

  // The token that packs the bytes at `in` (n > 0 bytes remaining).
  static Token chooseToken(const uint8_t* in, int32_t n);
  // Writes the token for the bytes at `in` to `out` (room checked by the caller's worst-case
  // buffer size); returns the bytes written. Advances the input position.
  int32_t emitToken(const Token& token, const uint8_t* in, uint8_t* out);

  // Worst-case packed size of L bytes.
  static int32_t packedCapacity(int32_t length) { return 2 + length + (length + kMaxLiteral - 1) / kMaxLiteral; }

private:
  // Period kept at `in` by the scoring rule, 0 when none; `repeats` gets its repeat count.
  static int32_t bestPeriod(const uint8_t* in, int32_t n, int32_t& repeats);
  // Whether bestPeriod finds any period at `in`: what a literal run asks at each of its
  // bytes, answered without scoring.
  static bool anyPeriod(const uint8_t* in, int32_t n);

  int32_t inputPos_ = 0;
  int32_t outputLen_ = 0;
  std::unique_ptr<uint8_t[]> packBuffer_;
  std::unique_ptr<uint8_t[]> unpackBuffer_;
};
