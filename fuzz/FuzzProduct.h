#pragma once
// The product as the harnesses that feed it hold it: made once per process with a host that
// answers nothing but its version, opened, its message boxes answered at once, and its wave
// stores disabled (their records are still read; only their frames are not rebuilt at every
// load, which would take nearly all of each run). It lives across runs.
#include <cstdlib>
#include <memory>
#include <vector>

#include "instrument/Veltrane_c.h"
#include "platform/os/Dialogs.h"
#include "tests/shell/QuietHost.h"

// The product lives across runs; scanning its whole object graph for leaks after runs would
// take most of the time. The shell's harnesses look for leaks in the chunk code itself.
// (Each harness is one source file, so this definition is made once per executable.)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// With that, libFuzzer's own leak pass can find nothing, but it still runs every input that
// ends with more allocations than frees (the product keeps and replaces buffers across runs) a
// second time before it asks: turned off as well, ahead of the command line's flags.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char noLeakPass[] = "-detect_leaks=0";
  if (*argc < 1) return 0;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, noLeakPass);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

inline Veltrane_c& fuzzProduct() {
  static const std::unique_ptr<Veltrane_c> product = [] {
    plat::setMessageBoxResponder([](const plat::MessageBoxRequest&) { return plat::kAnswerOk; });
    auto s = std::make_unique<Veltrane_c>(&quietHost);
    s->open();
    if (!s->isOpened()) std::abort();
    for (int i = 0; i < Veltrane_c::kWaveStores; ++i) s->waveStore(i)->disable();
    return s;
  }();
  return *product;
}
