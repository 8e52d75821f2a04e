// Hands arbitrary bytes to the product's program chunk call, as they come and packed (so the
// records reach the parser and the migration), and checks on a share of the inputs that the
// sound it then holds still comes back whole through a second load.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzInputs.h"
#include "FuzzProduct.h"
#include "shell/ProgramStore.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The packed form of plain records, made cheaply: literal runs only, which the unpacker reads
// like any packed chunk (the packer's search for repeats would take much of a run; the
// product's own chunks, read back below, carry every kind of token). A store too long for the
// length field goes raw behind the zero marker, as the product sends it.
std::vector<uint8_t> packedPlainly(const std::vector<uint8_t>& store) {
  const size_t n = store.size();
  std::vector<uint8_t> out;
  if (n > static_cast<size_t>(ChunkPacker::kMaxUnpacked)) {
    out.assign(ProgramCodec::kRawMarkerBytes, 0);
    out.insert(out.end(), store.begin(), store.end());
    return out;
  }
  out.reserve(static_cast<size_t>(ChunkPacker::packedCapacity(static_cast<int32_t>(n))));
  out.push_back(static_cast<uint8_t>(n & 0xFF));
  out.push_back(static_cast<uint8_t>(n >> 8));
  for (size_t at = 0; at < n; at += ChunkPacker::kMaxLiteral) {
    const size_t run = std::min(n - at, static_cast<size_t>(ChunkPacker::kMaxLiteral));
    out.push_back(static_cast<uint8_t>(run - 1));
    out.insert(out.end(), store.begin() + static_cast<long>(at), store.begin() + static_cast<long>(at + run));
  }
  return out;
}

// Whether this input also gets the round trip: one input in kRoundTripShare, picked by a hash
// of all its bytes (so a mutation anywhere can change it, and an input always gets the same
// answer). The round trip is two more program calls and a second load; on every input it
// would take most of each run, and the parser is reached by the first load alone.
constexpr size_t kRoundTripShare = 8;

bool roundTripFor(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return std::hash<std::string_view>{}(bytes) % kRoundTripShare == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  Veltrane_c* const synth = &fuzzProduct();
  Synth::DispatchScope scope(*synth);
  std::vector<uint8_t> input(data + 1, data + size);  // exact size, so over-reads are caught
  if ((data[0] & fuzzinput::kProgramPackFirst) != 0 && !input.empty()) {
    const std::vector<uint8_t> packed = packedPlainly(input);
    input = std::vector<uint8_t>(packed.begin(), packed.end());  // exact size again
  }
  synth->setChunk(input.empty() ? nullptr : input.data(), static_cast<VstInt32>(input.size()), true);
  if (!roundTripFor(data, size)) return 0;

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
