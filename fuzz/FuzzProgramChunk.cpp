// Hands arbitrary bytes to the product's program chunk call, as they come and packed (so the
// records reach the parser and the migration), and checks that the sound it then holds still
// comes back whole through a second load.
#include <cstdint>
#include <memory>
#include <vector>

#include "instrument/Veltrane_c.h"
#include "platform/os/Dialogs.h"
#include "shell/ProgramStore.h"
#include "tests/shell/QuietHost.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

// The product lives across runs; scanning its whole object graph for leaks after runs would
// take most of the time. The shell's harnesses look for leaks in the chunk code itself.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static bool quiet = [] {
    plat::setMessageBoxResponder([](const plat::MessageBoxRequest&) { return plat::kAnswerOk; });
    return true;
  }();
  (void)quiet;
  static std::unique_ptr<Veltrane_c> synth = [] {
    auto s = std::make_unique<Veltrane_c>(&quietHost);
    s->open();
    check(s->isOpened());
    // Their records are still read; only the frames are not rebuilt at every load, which
    // would take nearly all of each run.
    for (int i = 0; i < Veltrane_c::kWaveStores; ++i) s->waveStore(i)->disable();
    return s;
  }();
  static ProgramCodec codec;
  Synth::DispatchScope scope(*synth);
  std::vector<uint8_t> input(data + 1, data + size);  // exact size, so over-reads are caught
  if ((data[0] & 1) != 0 && !input.empty()) {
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
