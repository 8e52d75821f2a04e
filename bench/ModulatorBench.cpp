// Cost of one voice's full modulator set (12 envelopes, 5 LFOs with their fade-ins and the
// glide) per second of audio, integrated the way a voice does: per modulator sample add
// the increment, count down, and fetch the next segment when the count runs out.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchArgs.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/EnvLFOA_c.h"
#include "voice/LFO5_c.h"
#include "voice/NoteFreqTable_c.h"
#include "voice/NoteLengthTable.h"
#include "voice/RampGlide_c.h"

namespace {

struct Slot {
  Modulator_c* mod;
  ModulatorOutput out;
};

struct Voice {
  ParaSet_c* envSet = nullptr;
  ParaSet_c* lfoSet = nullptr;
  ParaSet_c* fadeSet = nullptr;
  ParaSet_c* glideSet = nullptr;
  EnvAHDSFR_c env[12];
  LFO5_c lfo[5];
  EnvLFOA_c fade[5];
  RampGlide_c glide;
  ParaSet_c* tuningSet = nullptr;
  NoteFreqTable_c tuning;
  float progress = 0.0f;
  std::vector<Slot> slots;

  explicit Voice(float ownerRate) {
    for (auto& e : env) e.declareParameters(&envSet, 12);
    for (auto& l : lfo) l.declareParameters(&lfoSet, 5);
    for (auto& f : fade) f.declareParameters(&fadeSet, 5);
    glide.declareParameters(&glideSet, 1);
    // Each envelope plays its own copy: curved stages, a sustain, some with a falling F.
    for (int i = 0; i < 12; ++i) {
      envSet->setValue(i, EnvAHDSFR_c::kATime, 5 + 20 * i);
      envSet->setValue(i, EnvAHDSFR_c::kHTime, i % 3 == 0 ? 10 : 0);
      envSet->setValue(i, EnvAHDSFR_c::kDTime, 150 + 30 * i);
      envSet->setValue(i, EnvAHDSFR_c::kSLevel, 600);
      envSet->setValue(i, EnvAHDSFR_c::kFTime, i % 4 == 1 ? -700 : 0);
      envSet->setValue(i, EnvAHDSFR_c::kRTime, 200 + 25 * i);
      envSet->setValue(i, EnvAHDSFR_c::kACurve, 60);
      envSet->setValue(i, EnvAHDSFR_c::kDCurve, 150);
      envSet->setValue(i, EnvAHDSFR_c::kRCurve, 140);
    }
    const int waves[5] = {LFO5_c::kSine, LFO5_c::kTriangle, LFO5_c::kSawtooth, LFO5_c::kImpuls, LFO5_c::kSampleHold};
    for (int i = 0; i < 5; ++i) {
      lfoSet->setValue(i, LFO5_c::kWaveform, waves[i]);
      lfoSet->setValue(i, LFO5_c::kFrequency, 150 + 220 * i);  // 1.5 .. 10.3 Hz
      lfoSet->setValue(i, LFO5_c::kSmooth, 4);
    }
    glideSet->setValue(0, RampGlide_c::kGlideMode, RampGlide_c::kOn);
    glideSet->setValue(0, RampGlide_c::kTime, 120);
    glideSet->setValue(0, RampGlide_c::kCurve, 60);
    for (auto& e : env) add(e, ownerRate);
    for (int i = 0; i < 5; ++i) {
      add(lfo[i], ownerRate);
      add(fade[i], ownerRate);
    }
    add(glide, ownerRate);
    int k = 0;
    for (auto& e : env) e.bindOutputs(slots[static_cast<size_t>(k++)].out);
    for (int i = 0; i < 5; ++i) {
      lfo[i].bindOutputs(slots[static_cast<size_t>(k++)].out);
      fade[i].bindOutputs(slots[static_cast<size_t>(k++)].out);
      lfo[i].bindFadeIn(&fade[i]);
      lfo[i].setInstanceIndex(5);
    }
    glide.bindOutputs(slots[static_cast<size_t>(k++)].out);
    tuning.declareGlobalParameters(&tuningSet);
    glide.bindVoice(&tuning, &progress);
  }
  void add(Modulator_c& m, float ownerRate) {
    m.setSampleRate(ownerRate);
    slots.push_back(Slot{&m, {}});
  }
  void noteOn(int key, int previous) {
    for (int i = 0; i < 12; ++i) {
      env[i].noteOn(i, Note_c(key, 100), false, false);
      env[i].enterStage(0);
    }
    for (int i = 0; i < 5; ++i) {
      fade[i].noteOn(i, Note_c(key, 100), false, false);
      lfo[i].noteOn(i, Note_c(key, 100), false, false);
    }
    glide.setGlideStart(previous, false);
    glide.noteOn(0, Note_c(key, 100), false, false);
    glide.startRamp();
  }
  void noteOff(int key) {
    for (int i = 0; i < 12; ++i) env[i].noteOff(i, Note_c(key, 0));
  }
  // n modulator samples, one at a time as the voice's control step does; each value goes
  // to the voice's control stream.
  float run(int n) {
    for (int s = 0; s < n; ++s) {
      float* stream = streams[s];
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        slot.out.value += slot.out.increment;
        if (--slot.out.count < 1) slot.mod->nextSegment();
        stream[i] = slot.out.value;
      }
    }
    float sum = 0.0f;
    for (size_t i = 0; i < slots.size(); ++i) sum += streams[n - 1][i];
    return sum;
  }
  float streams[8][32] = {};
};

const char kUsage[] =
    "usage: bench_modulators\n"
    "Cost of one voice's full modulator set per second of audio.\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 0, "bench_modulators", kUsage); status >= 0) return status;
  const float hostRate = 44100.0f;
  const float ownerRate = 2.0f * hostRate;  // voices render at twice the host rate
  const int modRate = static_cast<int>(ownerRate / 8.0f);
  const int seconds = 60;
  // Best of five runs: the machine is shared, so the fastest run is the least disturbed.
  double best = 1e30;
  float sink = 0.0f;
  for (int rep = 0; rep < 5; ++rep) {
    auto voice = std::make_unique<Voice>(ownerRate);
    const int block = 8;  // modulator samples per 64-sample host block
    int key = 60, previous = 48;
    const auto t0 = std::chrono::steady_clock::now();
    for (int sec = 0; sec < seconds; ++sec) {
      // Two notes per second: 0.35 s held, 0.15 s released.
      for (int half = 0; half < 2; ++half) {
        voice->noteOn(key, previous);
        previous = key;
        key = 48 + (key * 7 + 5) % 24;
        const int held = static_cast<int>(modRate * 0.35);
        const int total = modRate / 2;
        for (int done = 0; done < total; done += block) {
          const int n = total - done < block ? total - done : block;
          if (done <= held && done + n > held) voice->noteOff(previous);
          for (int i = 0; i < 5; ++i) voice->lfo[i].setRateModulation(0.25f * static_cast<float>((done / 512) % 3));
          sink += voice->run(n);
        }
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu = std::chrono::duration<double>(t1 - t0).count();
    if (cpu < best) best = cpu;
  }
  const double cpu = best;
  const double perSecond = cpu / seconds;
  std::printf("modulator set of one voice: 12 envelopes + 5 LFOs + 5 fade-ins + glide at %d Hz (owner %.0f Hz)\n",
              modRate, static_cast<double>(ownerRate));
  std::printf("  %.1f us per second of audio, real-time factor %.0fx (32 voices: %.2f %% of one core)\n",
              perSecond * 1e6, 1.0 / perSecond, perSecond * 32.0 * 100.0);
  std::printf("  (checksum %g)\n", static_cast<double>(sink));
  return 0;
}
