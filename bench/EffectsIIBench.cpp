// Real-time factors of the reverb, compressor, crusher and gator: each alone on a stereo
// signal at 44.1 kHz, in blocks of 64, with denormals flushed as the plug-in's audio thread
// runs; seconds of audio per second of this thread's CPU. Targets: the reverb 200x, the others 500x.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "effects/Compressor6_c.h"
#include "effects/Crush6_c.h"
#include "effects/Gator6_c.h"
#include "effects/Reverb6_c.h"
#include "platform/os/FloatEnv.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"

namespace {

// Measures each case in the table against a target speed and turns the outcome into the exit
// status. All cases hear the same generated noise: main builds the effect, connects its buses,
// enables it, applies the case's parameter values, then updates and resets it before the clock
// starts. The timed loop copies a block into the input bus, processes it and samples the output,
// so the bus handling is part of the figure.
constexpr float kRate = 44100.0f;
constexpr int kBlock = 64;
constexpr int kSeconds = 60;

struct Case {
  const char* name;
  // The lowest real-time factor that passes; a factor equal to it passes too.
  double target;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  std::function<void(VariatorInst_c&)> setUp;  // parameter values beyond the defaults
};

// Writes into the parameter set directly. No synth is attached to the effects here, and main calls
// update and reset once the set-up is done.
void set(VariatorInst_c& fx, int index, int32_t value) { fx.getParaSet()->setValue(0, index, value); }

// Parameter values are scaled integers: going by the labels, ratio 400 is 4:1, threshold -200 is
// -20 dB and divider 40 is step 4.0.
const Case kCases[] = {
    {"reverb (defaults)", 200.0, [] { return std::make_unique<Reverb6_c>(); }, [](VariatorInst_c&) {}},
    {"reverb (modulated, 6 diffusors)", 200.0, [] { return std::make_unique<Reverb6_c>(); },
     [](VariatorInst_c& fx) {
       set(fx, Reverb6_c::kModulation, 1);
       set(fx, Reverb6_c::kDiffusors, 6);
     }},
    {"compressor (4:1 at -20 dB)", 500.0, [] { return std::make_unique<Compressor6_c>(); },
     [](VariatorInst_c& fx) {
       set(fx, Compressor6_c::kRatio, 400);
       set(fx, Compressor6_c::kThreshold, -200);
     }},
    {"crusher (defaults: 4 bits, auto volume, slide)", 500.0, [] { return std::make_unique<Crush6_c>(); },
     [](VariatorInst_c&) {}},
    {"crusher (dither, step 4.0, post filter)", 500.0, [] { return std::make_unique<Crush6_c>(); },
     [](VariatorInst_c& fx) {
       set(fx, Crush6_c::kDither, 1);
       set(fx, Crush6_c::kAutoVolume, 0);
       set(fx, Crush6_c::kDividerMode, Crush6_c::kStep);
       set(fx, Crush6_c::kDivider, 40);
       set(fx, Crush6_c::kPostDivider, 1);
     }},
    {"gator (defaults)", 500.0, [] { return std::make_unique<Gator6_c>(); }, [](VariatorInst_c&) {}},
};

const char kUsage[] =
    "usage: bench_effects_ii\n"
    "The reverb, compressor, crusher and gator, each alone on a stereo signal at 44.1 kHz in\n"
    "blocks of 64: seconds of audio per second of CPU.\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 0, "bench_effects_ii", kUsage); status >= 0) return status;
  // Lives until main returns, so it covers every effect's set-up and timed loop.
  plat::DenormalScope denormals;
  // A minute of stereo noise through a resonant band, the same for every effect.
  const int frames = int(kRate) * kSeconds;
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  // The fixed seed gives the same noise on each run, which keeps figures and checksums comparable
  // between runs.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  float a = 0.0f, b = 0.0f;
  for (int i = 0; i < frames; ++i) {
    // A one-pole low-pass: each value keeps 0.97 of the last, which raises the noise's RMS from
    // about 0.29 to about 1.19. The factor 0.1 below brings it back to about 0.12.
    a = a * 0.97f + u(rng);
    b = b * 0.97f + u(rng);
    // The left level doubles every other half second: samples 0 to 22049 are taken at 1x, 22050 to
    // 44099 at 2x. A level-dependent effect such as the compressor thus gets a changing input.
    left[size_t(i)] = a * 0.1f * float(1 + (i / 22050) % 2);
    right[size_t(i)] = b * 0.1f;
  }
  std::printf("insert effects, each alone: %d s of stereo at %.0f Hz in blocks of %d\n", kSeconds, kRate, kBlock);
  bool allMet = true;
  double sink = 0.0;
  for (const Case& c : kCases) {
    InBuffer2_c in, out;
    in.configure("in", kBlock, 2, SharedZeroBlock, false, true);
    out.configure("out", kBlock, 2, SharedZeroBlock, false, true);
    auto fx = c.make();
    ParaSet_c* slot = nullptr;
    fx->declareParameters(&slot, 1);
    fx->setInputBus(&in);
    fx->setOutputBuses(&out, nullptr);
    fx->setSampleRate(kRate);
    fx->enable();
    c.setUp(*fx);
    fx->update(UpdateReset, 0, -1);
    fx->reset();
    const double t0 = cpuSeconds();
    for (int done = 0; done < frames; done += kBlock) {
      in.beginBlock(kBlock);
      out.beginBlock(kBlock);
      float *l = nullptr, *r = nullptr;
      // The samples are written straight into the bus's own buffers, so commitStereo has to follow
      // the writes and come before processBlock.
      in.stereoWritePointers(&l, &r);
      for (int i = 0; i < kBlock; ++i) {
        l[i] = left[size_t(done + i)];
        r[i] = right[size_t(done + i)];
      }
      in.commitStereo();
      fx->processBlock(kBlock);
      float *ol = nullptr, *orr = nullptr;
      if (out.stereoReadPointers(&ol, &orr)) sink += double(ol[kBlock - 1]) + double(orr[0]);
    }
    const double cpu = cpuSeconds() - t0;
    // A case that takes 0.25 s for its 60 s of audio scores 240x, which meets a target of 200 but
    // not one of 500.
    const double factor = kSeconds / cpu;
    const bool met = factor >= c.target;
    // One miss keeps this false to the end, yet the remaining cases still run and print their
    // figures.
    allMet = allMet && met;
    std::printf("  %-46s %8.0fx real time (target %.0fx) %s\n", c.name, factor, c.target, met ? "" : "BELOW TARGET");
  }
  std::printf("  (checksum %g)\n", sink);
  // Status 1 means a target was missed, distinct from the 2 that a usage error returns.
  return allMet ? 0 : 1;
}
