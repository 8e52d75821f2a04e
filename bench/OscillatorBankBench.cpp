// Real-time factor of one oscillator bank (one voice): seconds of audio rendered per second
// of CPU at 44.1 kHz host rate (the bank renders 88.2 kHz), in blocks of 64 host samples.
// VELTRANE_ISA=sse2 (or avx2) measures the narrower forms on a processor that has wider ones.
// VELTRANE_BENCH_REFERENCE=1 measures the plain per-sample path instead (for comparison).
// The cross-modulation cases follow the setting they add to, so the two can be compared.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "framework/InstructionSets.h"
#include "framework/ParaSet_c.h"
#include "framework/SynthServices.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "voice/InBuffer2_c.h"
#include "voice/NoteFreqTable_c.h"

namespace {

using G = GenVeltrane_c;

struct NullServices : SynthServices {
  void updateInstanceOfPart(int, Part_c*, int) override {}
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  double noteLengthSeconds(int) override { return 0.0; }
};

struct Setting {
  const char* name;
  int oscillators;
  int voicesMode;  // "Osc Voices/Mode" value; 0 = one layer
  int lpType;      // -1 = low-pass off
  int resonance;   // percent
  bool filterOn = true;
  // Cross-modulation amount of every slot used, in parameter steps (1 = 0.1 %); 0 = none.
  int xmodAmount = 0;
  bool everySlot = false;  // all four slots of every oscillator (else only "Osc XMod 1")
  // The heaviest program's routes instead: OSC 1 into every oscillator's AM and filter FM,
  // itself included (a loop through one unfiltered sample; the rest follows it).
  bool fromFirst = false;
};

constexpr float kRate = 44100.0f;
constexpr int kStride = 8;

double run(const Setting& s, WaveROMVeltrane_c* const* stores, double audioSeconds) {
  NullServices services;
  NoteFreqTable_c tuning;
  ParaSet_c* tuningSet = nullptr;
  tuning.declareGlobalParameters(&tuningSet);
  auto bank = std::make_unique<G>();
  ParaSet_c* set = nullptr;
  bank->declareParameters(&set, 1);
  InBuffer2_c buses[7];
  InBuffer2_c* table[7];
  for (int b = 0; b < 7; ++b) {
    buses[b].configure("bus", 128, 2, SharedZeroBlock, false, false);
    table[b] = &buses[b];
  }
  uint8_t flags[16];
  for (uint8_t& f : flags) f = 1;
  static float streams[G::kStreams * kStride];
  bank->attach(&services, &tuning);
  if (std::getenv("VELTRANE_BENCH_REFERENCE") != nullptr) bank->setReferenceRender(true);
  static float velocity = 0.8f;
  bank->bindVoice(nullptr, stores, streams, kStride, table, flags, &velocity);
  bank->setSampleRate(kRate);
  bank->setFmHighPassMode(2);
  for (int k = 0; k < 4; ++k) {
    set->setValue(0, G::POn + k, k < s.oscillators ? 1 : 0);
    set->setValue(0, G::PSemitone + k, 3 * k);
    set->setValue(0, G::PRoute1 + k, k);
    set->setValue(0, G::PRoute2 + k, 6);
    if (s.voicesMode > 0) {
      set->setValue(0, G::PSpread + k, 1500);
      set->setValue(0, G::PVoices + k, s.voicesMode);
    }
    set->setValue(0, G::PLpOffset + k, s.lpType < 0 ? 61 : 6);
    set->setValue(0, G::PLpType + k, s.lpType < 0 ? 0 : s.lpType);
    set->setValue(0, G::PFilResonance + k, s.resonance);
    set->setValue(0, G::PFilOn + k, s.filterOn ? 1 : 0);
    if (s.fromFirst) {
      set->setValue(0, G::PXMod1Src + k, 0);
      set->setValue(0, G::PXMod1Amt + k, 300);
      set->setValue(0, G::PFilXMod1Src + k, 0);
      set->setValue(0, G::PFilXMod1Amt + k, 200);
    } else if (s.xmodAmount > 0) {
      set->setValue(0, G::PXMod1Src + k, (k + 1) % 4);
      set->setValue(0, G::PXMod1Amt + k, s.xmodAmount);
      if (s.everySlot) {
        set->setValue(0, G::PXMod1Type + k, k % 3);  // AM, FM, PM, AM
        set->setValue(0, G::PXMod2Src + k, 4 + (k + 3) % 4);
        set->setValue(0, G::PXMod2Amt + k, s.xmodAmount);
        set->setValue(0, G::PFilXMod1Src + k, (k + 2) % 4);
        set->setValue(0, G::PFilXMod1Amt + k, s.xmodAmount);
        set->setValue(0, G::PFilXMod2Src + k, k);
        set->setValue(0, G::PFilXMod2Amt + k, s.xmodAmount);
      }
    }
  }
  bank->update(UpdateCopyReplaced, 0, -1);
  Note_c note;
  note.set(57, 100);
  bank->startNote(0, note, false);
  for (int st = 0; st < G::kStreams; ++st) {
    const int k = st / 19, r = st % 19;
    float v = bank->getOutputValue(4 * r + k);
    if (st == G::kGlobalStream || r == G::RowFilterAmp) v = 1.0f;
    if (r == G::RowResonance && st != G::kGlobalStream) v = 0.01f * s.resonance;
    if (r == G::RowCutoff && st != G::kGlobalStream) v = 0.45f;
    for (int j = 0; j < kStride; ++j) streams[st * kStride + j] = v;
  }
  const int blocks = static_cast<int>(audioSeconds * kRate / 64.0);
  float sink = 0.0f;
  const double t0 = cpuSeconds();
  for (int b = 0; b < blocks; ++b) {
    for (auto& bus : buses) bus.beginBlock(128);
    bank->render(64);
    float *l, *r;
    if (buses[0].stereoReadPointers(&l, &r)) sink += l[b & 127];
  }
  const double cpu = cpuSeconds() - t0;
  if (sink == 12345.0f) std::printf(" ");
  return blocks * 64.0 / kRate / cpu;
}

const char kUsage[] =
    "usage: bench_oscillator_bank [CASE [SECONDS]]\n"
    "Real-time factor of one oscillator bank (one voice) at 44.1 kHz in blocks of 64, per setting;\n"
    "CASE measures one setting only (its number in the table), SECONDS of audio in one run\n"
    "(default: the best of 5 runs of 4 s), e.g. for profiling.\n"
    "  -h, --help   this text\n"
    "env: VELTRANE_ISA=sse2|avx2 the narrower forms; VELTRANE_BENCH_REFERENCE=1 the per-sample path\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 2, "bench_oscillator_bank", kUsage); status >= 0) return status;
  // Optional: one setting and the seconds of audio per run (for profiling under callgrind).
  const int only = argc > 1 ? std::atoi(argv[1]) : -1;
  // Best of several short runs: on a shared machine the best run is the one least disturbed.
  // On a virtual machine the figure also depends on the processor the run lands on (a
  // busy sibling thread costs a third): pin it with taskset to compare figures.
  const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
  const int reps = argc > 2 ? 1 : 5;
  static std::unique_ptr<WaveROMVeltrane_c> owned[4];
  ParaSet_c* sets[4] = {};
  WaveROMVeltrane_c* stores[4];
  static int editorState;
  for (int k = 0; k < 4; ++k) {
    owned[k] = std::make_unique<WaveROMVeltrane_c>();
    owned[k]->declareParameters(&sets[k], 1);
    owned[k]->bind(k, nullptr, reinterpret_cast<VeltraneTmp_c*>(&editorState));
    owned[k]->loadStockWave(0, 2);  // saw and square: many harmonics
    owned[k]->loadStockWave(1, 3);
    owned[k]->setFilterPreset(2);
    owned[k]->rebuildAll();
    stores[k] = owned[k].get();
  }
  const Setting settings[] = {
      {"1 osc, 1 layer, low-pass off", 1, 0, -1, 0},
      {"1 osc, 1 layer, filter stage bypassed", 1, 0, -1, 0, false},
      {"2 osc, 3 layers, 2 LP stages + resonance", 2, 3, 1, 50},
      {"4 osc, 6 layers, 4 LP stages + resonance", 4, 7, 3, 50},
      // Cross-modulation: each case after the same setting without it.
      {"4 osc, 1 layer, low-pass off", 4, 0, -1, 0},
      {"  + one XMod amount of 0.1 %", 4, 0, -1, 0, true, 1},
      {"  + every XMod slot at 20 %", 4, 0, -1, 0, true, 200, true},
      {"4 osc, 6 layers, 4 LP + res, + one XMod 0.1 %", 4, 7, 3, 50, true, 1},
      {"4 osc, 6 layers, 4 LP + res, + every slot 20 %", 4, 7, 3, 50, true, 200, true},
      {"4 osc, 6 layers, 4 LP + res, + OSC 1 AM, fil FM", 4, 7, 3, 50, true, 0, false, true},
  };
  if (const char* value = isa::unknownRequest()) {
    std::fprintf(stderr, "VELTRANE_ISA=%s names no instruction set (sse2, avx2, avx512)\n", value);
    return 1;
  }
  std::printf("oscillator bank, one voice, 44.1 kHz host rate (88.2 kHz rendered), the kernels in %s\n",
              isa::name(isa::widest()));
  const int count = static_cast<int>(sizeof settings / sizeof settings[0]);
  for (int i = 0; i < count; ++i) {
    const Setting& s = settings[i];
    if (only >= 0 && only != i) continue;
    double best = 0.0;
    for (int rep = 0; rep < reps; ++rep) best = std::max(best, run(s, stores, seconds));
    // CPU time of one 64-sample host block.
    const double blockMicros = 64.0 / kRate / best * 1.0e6;
    std::printf("  %-48s %7.0fx real time  %6.1f us per 64-sample block  (32 voices: %5.1f %% of a core)\n", s.name,
                best, blockMicros, 3200.0 / best);
  }
  return 0;
}
