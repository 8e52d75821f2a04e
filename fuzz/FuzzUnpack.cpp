// Unpacks arbitrary bytes, then packs the input and checks that unpacking gives it back.
#include "framework/ChunkPacker.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ChunkPacker packer;

  // Arbitrary packed data: refused untouched, or accepted with a length near the stated one.
  {
    std::vector<uint8_t> copy(data, data + size);  // exact size, so over-reads are caught
    uint8_t* const original = copy.data();
    uint8_t* p = original;
    int32_t length = static_cast<int32_t>(size);
    if (packer.unpack(&p, &length)) {
      const int32_t stated = copy[0] | (copy[1] << 8);
      check(length >= stated && length < stated + ChunkPacker::kUnpackSlack);
      volatile uint8_t sink = 0;
      for (int32_t i = 0; i < length; ++i) sink = sink ^ p[i];
    } else {
      check(p == original && length == static_cast<int32_t>(size));
    }
  }

  // Round trip of the input itself (cut to the largest packable length).
  {
    const size_t n = size < 65535 ? size : 65535;
    std::vector<uint8_t> in(data, data + n);
    uint8_t one = 0;
    uint8_t* p = n ? in.data() : &one;
    int32_t length = static_cast<int32_t>(n);
    packer.pack(&p, &length);
    check(p != nullptr);
    check(length <= ChunkPacker::packedCapacity(static_cast<int32_t>(n)));
    std::vector<uint8_t> packed(p, p + length);
    p = packed.data();
    check(packer.unpack(&p, &length));
    check(length == static_cast<int32_t>(n) && (n == 0 || std::memcmp(p, in.data(), n) == 0));
  }
  return 0;
}
