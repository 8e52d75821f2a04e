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
  // The same bytes as the last packed store are not packed again: hosts ask for an unchanged
  // program again and again, and banks hold many equal programs.
  int32_t encode(const uint8_t* store, int32_t size, const uint8_t** out);

  // Unpacks a packed or raw-marked payload. On success *out points to the store bytes (into
  // the packer's buffer or into `data` itself) and the result is the store length; -1 for
  // data that is neither. A store written raw by older versions (no marker, a clean chain of
  // records that the unpacker refuses) is taken as it is.
  int32_t decode(const uint8_t* data, int32_t size, const uint8_t** out);

 private:
  // A copy of some bytes in a buffer that only grows.
  struct Copy {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t capacity = 0;
    int32_t size = 0;
    bool take(const uint8_t* data, int32_t n);
  };

  ChunkPacker packer_;
  // The last packed store and its packed form (valid while `packed_` is set). The packed form
  // is handed out from the packer's buffer and written there again at each hand-out, so a host
  // that wrote into what it was given still gets the program.
  Copy packedFrom_;
  Copy packedCopy_;
  uint8_t* packed_ = nullptr;
  std::unique_ptr<uint8_t[]> raw_;
  int32_t rawCapacity_ = 0;
};

// A store that owns a copy of the given bytes; empty when memory is short (a refused store
// counted as one) or size < 1.
std::unique_ptr<MemC_c> makeProgramStore(const uint8_t* data, int32_t size);
