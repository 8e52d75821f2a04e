#pragma once
// The packed form of a program store as hosts, banks and files carry it, and the one-slot
// store block. A store the packer's 16-bit length field cannot describe (65536 bytes or more),
// or one the packer could not take, travels raw behind a zero length word: "00 00" and then
// the store. The packer never writes a zero length for a real program (an empty store is
// never handed out), so the two forms cannot be mistaken for each other.
#include <cstdint>
#include <memory>

#include "framework/ChunkPacker.h"

class MemC_c;

class ProgramCodec {
 public:
  static constexpr int32_t kRawMarkerBytes = 2;

  // Packs `size` bytes of a store. On success *out points into this codec's buffer (valid
  // until the next encode) and the result is its length; 0 when no memory could be had.
  int32_t encode(const uint8_t* store, int32_t size, const uint8_t** out);

  // Unpacks a packed or raw-marked payload. On success *out points to the store bytes (into
  // the packer's buffer or into `data` itself) and the result is the store length; -1 for
  // data that is neither. A store written raw by older versions (no marker, a clean chain of
  // records that the unpacker refuses) is taken as it is.
  int32_t decode(const uint8_t* data, int32_t size, const uint8_t** out);

 private:
  ChunkPacker packer_;
  std::unique_ptr<uint8_t[]> raw_;
  int32_t rawCapacity_ = 0;
};

// A store that owns a copy of the given bytes; null when memory is short or size < 1.
MemC_c* makeProgramStore(const uint8_t* data, int32_t size);
