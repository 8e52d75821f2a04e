// The whole Veltrane plug-in through the binary interface, no notes, default program, 44.1 kHz,
// 256-sample blocks: the real-time factor (seconds of audio per second of processor time)
// during the first 3 s, while the effect chain still runs, and after it has come to rest.
#include <cstdio>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

const char kUsage[] =
    "usage: bench_plugin_idle [PLUGIN]\n"
    "The plug-in (default: this build's) with no notes, default program, 44.1 kHz, 256-sample\n"
    "blocks: the real-time factor while the effect chain runs and after it has come to rest.\n"
    "  -h, --help   this text\n";

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

double factor(TestHost& host, double seconds) {
  const int blocks = static_cast<int>(seconds * kRate / kBlock);
  return realTimeFactor(blocks, kBlock, kRate, [&] { host.processBlock({}, kBlock); });
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 1, "bench_plugin_idle", kUsage); status >= 0) return status;
  const char* path = argc > 1 ? argv[1] : VELTRANE_PLUGIN_PATH;
  TestHost host;
  if (!host.load(path)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, host.error().c_str());
    return 1;
  }
  host.recordCalls(false);  // a real host keeps no record of the calls (nor grows one)
  host.start(kRate, kBlock);
  const double running = factor(host, 3.0);
  factor(host, 0.5);  // past the 3 s of silence the limiter waits for
  const double resting = factor(host, 600.0);
  std::printf("Veltrane, no notes, 44.1 kHz, %d-sample blocks\n", kBlock);
  std::printf("  first 3 s (chain running): %.0fx real time\n", running);
  std::printf("  after the chain rests:     %.0fx real time (aim: 2000x)\n", resting);
  return 0;
}
