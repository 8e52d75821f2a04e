#pragma once
// The product as the harnesses that feed it hold it: made once per process with a host that
// answers nothing but its version, opened, its message boxes answered at once, and its wave
// stores disabled (their records are still read; only their frames are not rebuilt at every
// load, which would take nearly all of each run). It lives across runs.
#include <cstdlib>
#include <memory>

#include "instrument/Veltrane_c.h"
#include "platform/os/Dialogs.h"
#include "tests/shell/QuietHost.h"

// The product lives across runs; scanning its whole object graph for leaks after runs would
// take most of the time. The shell's harnesses look for leaks in the chunk code itself.
// (Each harness is one source file, so this definition is made once per executable.)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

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
