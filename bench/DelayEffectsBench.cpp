// Cost of each delay-based insert effect alone on a stereo signal at 44.1 kHz, in blocks of
// 64 samples as an FX slot runs it: the real-time factor per instance (the instrument runs up
// to six effects in series).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchArgs.h"
#include "effects/Chorus6_c.h"
#include "effects/DelayMd6_c.h"
#include "effects/DelayPP6_c.h"
#include "effects/DelaySt6_c.h"
#include "effects/Flanger6_c.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"
#include "voice/NoteLengthTable.h"

namespace {

// Runs each effect in the table between an input and an output bus, feeds it one precomputed
// stereo loop, and prints the shortest of five elapsed times as a cost and a real-time factor.
// This class gives the effects the synth services they attach to, passing parameter updates
// straight to the part. For each entry, main attaches the effect, declares its parameters,
// connects buses and rate, enables it, and only then applies the entry's settings.
class BenchSynth : public SynthServices {
public:
  void updateInstanceOfPart(int copy, Part_c* part, int index) override { part->update(1, copy, index); }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  // The leading :: picks the free function; without it the name would find this method, which
  // would call itself without end.
  double noteLengthSeconds(int index) override { return ::noteLengthSeconds(index); }
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  std::vector<std::pair<int, int32_t>> settings;  // besides the defaults
};

const char kUsage[] =
    "usage: bench_delay_effects\n"
    "Each delay-based insert effect alone on a stereo signal at 44.1 kHz in blocks of 64: the\n"
    "real-time factor per instance.\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 0, "bench_delay_effects", kUsage); status >= 0) return status;
  const float rate = 44100.0f;
  const int seconds = 10;
  const int kRuns = 5;
  const Kind kinds[] = {
      {"CHORUS 1", [] { return std::make_unique<Chorus6_c>(false); }, {}},
      {"CHORUS 2", [] { return std::make_unique<Chorus6_c>(true); }, {}},
      {"DELAY (MOD)", [] { return std::make_unique<DelayMd6_c>(); }, {{DelayMd6_c::kModDepth, 300}}},
      {"DELAY PING PONG", [] { return std::make_unique<DelayPP6_c>(); }, {}},
      {"DELAY STEREO", [] { return std::make_unique<DelaySt6_c>(); }, {}},
      {"DELAY STEREO (filters in feedback)", [] { return std::make_unique<DelaySt6_c>(); },
       {{DelaySt6_c::kFiltersInFeedback, 1}}},
      {"FLANGER", [] { return std::make_unique<Flanger6_c>(); }, {{Flanger6_c::kPanDepth, 500}}},
  };
  // A stereo signal: two detuned saws with some noise.
  std::vector<float> left(64 * 1024), right(64 * 1024);
  uint32_t seed = 1;
  for (size_t i = 0; i < left.size(); ++i) {
    // Unsigned arithmetic wraps, so the sequence repeats exactly from run to run. Read as signed
    // and scaled by about 1/2^31 it spans -1 to 1, and 0.1 then makes it quiet noise.
    seed = seed * 1664525u + 1013904223u;
    const float n = float(int32_t(seed)) * 4.6566e-10f * 0.1f;
    left[i] = std::fmod(float(i) * 0.0101f, 1.0f) - 0.5f + n;
    right[i] = std::fmod(float(i) * 0.0097f, 1.0f) - 0.5f - n;
  }
  std::printf("delay-based insert effects, one instance each, stereo, %.0f Hz, blocks of 64, best of %d x %d s\n",
              double(rate), kRuns, seconds);
  double sink = 0.0;
  for (const Kind& k : kinds) {
    BenchSynth synth;
    InBuffer2_c in, out;
    in.configure("in", 64, 2, SharedZeroBlock, false, true);
    out.configure("out", 64, 2, SharedZeroBlock, false, true);
    // Made after the synth and the buses, so it is destroyed before them and the pointers it is
    // handed outlast it.
    auto fx = k.make();
    fx->attach(&synth, nullptr);
    ParaSet_c* slot = nullptr;
    fx->declareParameters(&slot, 1);
    fx->setInputBus(&in);
    fx->setOutputBuses(&out, nullptr);
    fx->setSampleRate(rate);
    fx->enable();
    for (auto [i, v] : k.settings) fx->setValue(0, i, v);
    // 441000 frames / 64 gives 6890 whole blocks; the last 40 frames are dropped.
    const long blocks = long(rate) * seconds / 64;
    // The best of several runs: other work on the machine only ever adds time.
    double cpu = 1e9;
    // The effect is not reset between runs, so each later run starts from the state the one before
    // left.
    for (int run = 0; run < kRuns; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      for (long b = 0; b < blocks; ++b) {
        // The loop holds 1024 blocks: block 1023 starts at 65472 and ends exactly at the buffers'
        // end, and block 1024 starts again at 0.
        const size_t at = size_t(b % 1024) * 64;
        in.beginBlock(64);
        out.beginBlock(64);
        in.addStereo(left.data() + at, right.data() + at, 64);
        fx->processBlock(64);
        float *l = nullptr, *r = nullptr;
        // The sum is printed at the end, so the rendered audio counts as used and the work cannot
        // be optimised away.
        if (out.stereoReadPointers(&l, &r)) sink += double(l[63]) + double(r[0]);
      }
      const auto t1 = std::chrono::steady_clock::now();
      cpu = std::min(cpu, std::chrono::duration<double>(t1 - t0).count());
    }
    // With a best time of 0.02 s for the 10 s of audio, this prints 2000 us and 500x.
    std::printf("  %-36s %8.1f us per second of audio, real-time factor %6.0fx\n", k.name, cpu * 1e6 / seconds,
                double(seconds) / cpu);
  }
  std::printf("  (checksum %g)\n", sink);
  return 0;
}
