// Cost of the phaser, effect filter, wah-wah and parametric equaliser, each alone on a stereo
// signal at 44.1 kHz in blocks of 64, at its defaults and at its heaviest setting: seconds of
// audio per second of CPU.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BenchArgs.h"
#include "effects/EQ6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Phaser6_c.h"
#include "effects/WahWah6_c.h"
#include "framework/SynthServices.h"
#include "platform/os/FloatEnv.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"

namespace {

// Times each table entry over a chosen length of audio and prints one real-time factor per line.
// The function realTimeFactor does the whole job for one entry: it builds a fresh synth, buses and
// effect, applies the entry's values after enabling, generates the input, and renders it in a loop
// against the steady clock. Nothing is carried from one entry to the next. The class here supplies
// the synth services the effects attach to and ignores notifications.
class QuietSynth : public SynthServices {
public:
  void updateInstanceOfPart(int copy, Part_c* part, int index) override { part->update(1, copy, index); }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  // Every note length is half a second, so tempo-related timing does not depend on an instrument.
  double noteLengthSeconds(int) override { return 0.5; }
};

struct Setting {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  // Pairs of parameter index and value, set in this order; an empty list leaves the defaults.
  std::vector<std::pair<int, int32_t>> values;
};

double realTimeFactor(const Setting& s, double seconds) {
  constexpr float kRate = 44100.0f;
  QuietSynth synth;
  InBuffer2_c in, out;
  in.configure("in", 64, 2, SharedZeroBlock, false, true);
  out.configure("out", 64, 2, SharedZeroBlock, false, true);
  // Declared after the synth and buses it is given pointers to, so it is destroyed first.
  auto e = s.make();
  e->attach(&synth, nullptr);
  ParaSet_c* slot = nullptr;
  e->declareParameters(&slot, 1);
  e->setInputBus(&in);
  e->setOutputBuses(&out, nullptr);
  e->setSampleRate(kRate);
  e->enable();
  for (auto [i, v] : s.values) e->setValue(0, i, v);
  // A second of noise and a chord, looped.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  // 44160 is 690 blocks of 64, the first whole number of blocks to reach a full second at 44.1
  // kHz.
  std::vector<float> l(44160), r(44160);
  for (size_t i = 0; i < l.size(); ++i) {
    const double t = double(i) / kRate;
    // The channels carry different tones, 220 Hz on the left and 330 Hz on the right, each with
    // its own noise.
    l[i] = d(rng) + 0.3f * float(std::sin(2 * 3.14159265 * 220 * t));
    r[i] = d(rng) + 0.3f * float(std::sin(2 * 3.14159265 * 330 * t));
  }
  // Starts after the input is generated and lasts until the function returns, so the whole timed
  // loop runs under it.
  plat::DenormalScope denormals;
  const long blocks = long(seconds * kRate / 64.0);
  double sink = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (long b = 0; b < blocks; ++b) {
    // Wraps after block 689, which starts at 44096 and ends exactly at the end of the loop.
    const size_t at = size_t(b % 690) * 64;
    in.beginBlock(64);
    out.beginBlock(64);
    float *il = nullptr, *ir = nullptr;
    in.stereoWritePointers(&il, &ir);
    for (int i = 0; i < 64; ++i) il[i] = l[at + size_t(i)], ir[i] = r[at + size_t(i)];
    in.commitStereo();
    e->processBlock(64);
    float *ol = nullptr, *orr = nullptr;
    if (out.stereoReadPointers(&ol, &orr)) sink += ol[7] + orr[31];
  }
  const double cpu = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The comparison makes the sum a used result, so the compiler has to keep the rendering; the odd
  // constant makes a stray blank line very unlikely.
  if (sink == 12345.678) std::puts("");
  // Counts the audio really rendered, not the seconds asked for: 60 s becomes 41343 whole blocks,
  // or about 59.999 s.
  return double(blocks) * 64.0 / kRate / cpu;
}

const char kUsage[] =
    "usage: bench_insert_effects_3 [SECONDS]\n"
    "The phaser, effect filter, wah-wah and parametric equaliser, each alone on a stereo signal\n"
    "at 44.1 kHz in blocks of 64, at its defaults and heaviest: seconds of audio per second of\n"
    "CPU, over SECONDS of audio (default 60).\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 1, "bench_insert_effects_3", kUsage); status >= 0) return status;
  // At most one argument gets this far. Text that atof cannot read as a number counts as 0
  // seconds, for which no block is rendered.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  // Going by the label, a gain of 90 stands for +9 dB, so gains are in tenths of a decibel.
  const Setting settings[] = {
      {"phaser (defaults, 5 stages)", [] { return std::make_unique<Phaser6_c>(); }, {}},
      {"phaser (24 stages, fastest sweep)", [] { return std::make_unique<Phaser6_c>(); },
       {{Phaser6_c::kStages, 24}, {Phaser6_c::kSpeed, 10000}}},
      {"effect filter (defaults)", [] { return std::make_unique<GloFil6_c>(); }, {}},
      {"effect filter (band-pass, full resonance, fastest sweep)", [] { return std::make_unique<GloFil6_c>(); },
       {{GloFil6_c::kType, 2}, {GloFil6_c::kResonance, 100}, {GloFil6_c::kModSpeed, 32000}}},
      {"wah-wah (defaults)", [] { return std::make_unique<WahWah6_c>(); }, {}},
      {"parametric equaliser (defaults, both bands flat)", [] { return std::make_unique<EQ6_c>(); }, {}},
      {"parametric equaliser (both bands +9 dB)", [] { return std::make_unique<EQ6_c>(); },
       {{EQ6_c::kGain1, 90}, {EQ6_c::kGain2, 90}}},
  };
  std::printf("%-58s %s\n", "effect at 44.1 kHz, stereo, blocks of 64", "x real time");
  for (const Setting& s : settings) std::printf("%-58s %8.0f\n", s.name, realTimeFactor(s, seconds));
  return 0;
}
