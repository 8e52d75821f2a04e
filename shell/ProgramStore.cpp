/*
 * Turns program stores into the payload form and back, and builds store blocks. The encoder tries
 * its remembered result first, then the packer, then a raw copy behind a zero length word; the
 * decoder tells the forms apart by the first two bytes. Both directions share one packer and its
 * buffer, so use or copy the bytes handed out before calling the codec again.
 */
#include "shell/ProgramStore.h"

#include <cstring>
#include <new>

#include "framework/AllocationShortage.h"
#include "framework/MemC_c.h"
#include "shell/BankChunk.h"

bool ProgramCodec::Copy::take(const uint8_t* data, int32_t n) {
  // Size 0 marks a failed copy: encode takes only stores of 1 byte or more, so its comparison
  // cannot match one.
  size = 0;
  if (capacity < n) {
    bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
    capacity = bytes ? n : 0;
    if (!bytes) return false;
  }
  std::memcpy(bytes.get(), data, static_cast<size_t>(n));
  size = n;
  return true;
}

int32_t ProgramCodec::encode(const uint8_t* store, int32_t size, const uint8_t** out) {
  *out = nullptr;
  if (store == nullptr || size < 1) return 0;
  if (size <= ChunkPacker::kMaxUnpacked) {
    if (packed_ != nullptr && packedFrom_.size == size &&
        std::memcmp(packedFrom_.bytes.get(), store, static_cast<size_t>(size)) == 0) {
      std::memcpy(packed_, packedCopy_.bytes.get(), static_cast<size_t>(packedCopy_.size));
      *out = packed_;
      return packedCopy_.size;
    }
    // The store is kept before packing: it may be the packer's previous result.
    packed_ = nullptr;
    const bool kept = packedFrom_.take(store, size);
    uint8_t* p = const_cast<uint8_t*>(store);
    int32_t n = size;
    packer_.pack(&p, &n);
    if (p != nullptr && n > kRawMarkerBytes) {
      // The result is remembered only when both copies are held; otherwise it is still handed out
      // and the next call packs again.
      if (kept && packedCopy_.take(p, n)) packed_ = p;
      *out = p;
      return n;
    }
  }
  // Too large for the length field, or the packer had no memory: raw behind the marker.
  const int64_t need = static_cast<int64_t>(size) + kRawMarkerBytes;
  // The sum is made in 64 bits: a store of 2147483646 bytes plus the marker would pass the int32_t
  // range, so it is refused.
  if (need > INT32_MAX) return 0;
  if (rawCapacity_ < need) {
    raw_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
    rawCapacity_ = raw_ ? static_cast<int32_t>(need) : 0;
    if (!raw_) return 0;
  }
  raw_[0] = 0;
  raw_[1] = 0;
  std::memcpy(raw_.get() + kRawMarkerBytes, store, static_cast<size_t>(size));
  *out = raw_.get();
  return static_cast<int32_t>(need);
}

int32_t ProgramCodec::decode(const uint8_t* data, int32_t size, const uint8_t** out) {
  *out = nullptr;
  if (data == nullptr || size < kRawMarkerBytes) return -1;
  if (data[0] == 0 && data[1] == 0) {
    *out = data + kRawMarkerBytes;
    return size - kRawMarkerBytes;
  }
  // Low byte first: the bytes 0x34 0x12 state 0x1234, or 4660.
  const int32_t stated = data[0] | (data[1] << 8);
  uint8_t* p = const_cast<uint8_t*>(data);
  int32_t n = size;
  if (packer_.unpack(&p, &n)) {
    // The last token may run past the stated length: the store is the stated bytes.
    *out = p;
    return n < stated ? n : stated;
  }
  if (size > ChunkPacker::kMaxUnpacked && chunk::isWellFormed(data, size)) {
    *out = data;
    return size;
  }
  return -1;
}

std::unique_ptr<MemC_c> makeProgramStore(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 1) return nullptr;
  std::unique_ptr<MemC_c> m = makeOwned<MemC_c>(size);
  if (m == nullptr || m->data() == nullptr || !m->copyIn(data, size)) return nullptr;
  return m;
}
