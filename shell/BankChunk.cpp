/*
 * Reads chunk data record by record without copying it. next checks and decodes the header at the
 * current position but does not step past the record, so an advance must follow before the next
 * one can be read. A malformed header stops the walk for good.
 */
#include "shell/BankChunk.h"

#include "framework/ParaSet_c.h"

namespace chunk {

void tagText(int32_t tag, char out[5]) {
  const auto u = static_cast<uint32_t>(tag);
  for (int i = 0; i < 4; ++i) {
    // The shifts are 24, 16, 8 and 0, so 0x50524F47 reads PROG.
    const auto c = static_cast<unsigned char>(u >> (24 - 8 * i));
    out[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  out[4] = '\0';
}

namespace {

bool isZeroTail(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

bool RecordWalker::next(Record& r) {
  current_ = 0;
  if (malformed_ || size_ - pos_ < kHeaderBytes) return false;
  const uint8_t* p = data_ + pos_;
  r.tag = readWord(p);
  int32_t size = readWord(p + 4);
  int32_t order = readWord(p + 8);
  if (size == 0 && isZeroTail(p, size_ - pos_)) {
    // The unfilled end of a block whose last chunk did not fit: the records before it stand.
    pos_ = size_;
    return false;
  }
  if (order < 0) {
    // The complement recovers the order: -1 gives 0, -6 gives 5.
    order = ~order;
    size = unscrambleChunkSize(size);
  }
  if (size < kHeaderBytes || size > size_ - pos_) {
    malformed_ = true;
    return false;
  }
  r.size = size;
  r.order = order;
  r.offset = pos_;
  r.data = p;
  current_ = size;
  return true;
}

void RecordWalker::advance(int32_t used) {
  int64_t step = current_ > used ? current_ : used;
  if (step < kHeaderBytes) step = kHeaderBytes;
  // A step of 13 becomes 16; the 64-bit type keeps the sums from overflowing.
  step = (step + 3) & ~int64_t{3};
  const int64_t next = static_cast<int64_t>(pos_) + step;
  pos_ = next > size_ ? size_ : static_cast<int32_t>(next);
  current_ = 0;
}

bool isWellFormed(const uint8_t* data, int32_t size) {
  RecordWalker walk(data, size);
  Record r;
  while (walk.next(r)) walk.advance();
  return !walk.malformed();
}

}  // namespace chunk
