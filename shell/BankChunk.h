#pragma once
// The container formats of program and bank chunks: little-endian words, four-character tags
// whose numeric value spells the tag from the most significant byte, and records that begin
// with (tag, size including the 12 header bytes, order). A negative order marks a scrambled
// header: the order is its complement and the size word is scrambled.
#include <cstdint>
#include <cstring>

namespace chunk {

constexpr int32_t tag(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32_t kSYG0 = tag('S', 'Y', 'G', '0');
constexpr int32_t kSYG1 = tag('S', 'Y', 'G', '1');
constexpr int32_t kTUN0 = tag('T', 'U', 'N', '0');
constexpr int32_t kPROG = tag('P', 'R', 'O', 'G');
constexpr int32_t kFXPG = tag('F', 'X', 'P', 'G');
constexpr int32_t kECS1 = tag('E', 'C', 'S', '1');
constexpr int32_t kMID1 = tag('M', 'I', 'D', '1');
constexpr int32_t kHeaderBytes = 12;
constexpr int32_t kBankBufferBytes = 4000000;

inline int32_t readWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline void writeWord(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// The tag as its four characters, most significant byte first (non-printing bytes as '?').
void tagText(int32_t tag, char out[5]);

// One record of a walk: the header as decoded and where the record lies.
struct Record {
  int32_t tag = 0;
  int32_t size = 0;   // whole record, header included
  int32_t order = 0;
  int32_t offset = 0; // bytes from the start of the data
  const uint8_t* data = nullptr;
};

// Walks the records of a chunk. Every record must be at least a header long and lie wholly
// inside the data; the walk always moves forward. Fewer than 12 bytes left end the walk
// without fault (a packed program payload need not fill its last word), and so does a zero
// tail: a header of size 0 with nothing but zero bytes from there to the end, which a writer
// leaves when its block was sized for more than it could write. Anything else after the last
// record is malformed.
class RecordWalker {
 public:
  RecordWalker(const uint8_t* data, int32_t size) : data_(data), size_(data != nullptr && size > 0 ? size : 0) {}

  // The next record; false at the end or at a malformed header (then malformed() is true).
  bool next(Record& r);
  // Moves on past the current record by at least its size; `used` bytes when larger (a
  // handler that consumed more). Steps are rounded up to whole words so that records after
  // an odd-sized payload stay aligned. Past the end the walk simply ends.
  void advance(int32_t used = 0);
  bool malformed() const { return malformed_; }
  int32_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  int32_t size_;
  int32_t pos_ = 0;
  int32_t current_ = 0;  // size of the record last returned
  bool malformed_ = false;
};

// True when the data is a clean chain of records (trailing bytes shorter than a header are
// allowed). Nothing else is looked at.
bool isWellFormed(const uint8_t* data, int32_t size);

}  // namespace chunk
