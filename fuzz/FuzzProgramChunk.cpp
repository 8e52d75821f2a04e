// Hands arbitrary bytes to the product's program chunk call, as they come and packed (so the
// records reach the parser and the migration), and checks that the sound it then holds still
// comes back whole through a second load.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInputs.h"
#include "FuzzProduct.h"
#include "shell/ProgramStore.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  Veltrane_c* const synth = &fuzzProduct();
  static ProgramCodec codec;
  Synth::DispatchScope scope(*synth);
  std::vector<uint8_t> input(data + 1, data + size);  // exact size, so over-reads are caught
  if ((data[0] & fuzzinput::kProgramPackFirst) != 0 && !input.empty()) {
    const uint8_t* packed = nullptr;
    const int32_t n = codec.encode(input.data(), static_cast<int32_t>(input.size()), &packed);
    if (n > 0) input.assign(packed, packed + n);
  }
  synth->setChunk(input.empty() ? nullptr : input.data(), static_cast<VstInt32>(input.size()), true);

  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, true);
  check(n > 0);
  std::vector<uint8_t> program(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  check(synth->setChunk(program.data(), n, true) == n);
  void* q = nullptr;
  const int32_t m = synth->getChunk(&q, true);
  check(m == n && std::vector<uint8_t>(static_cast<uint8_t*>(q), static_cast<uint8_t*>(q) + m) == program);
  return 0;
}
