#pragma once
// One voice of the product: its modulators and its harmonic generator, held as children in
// the order the part registry and the programs rely on. So far the voice only owns and wires
// them; it plays no sound yet (every render reports the voice ended), so a note frees its
// slot again at once.
#include <cstdint>

#include "oscillator/GenVeltrane_c.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/EnvLFOA_c.h"
#include "voice/LFO5_c.h"
#include "voice/RampGlide_c.h"
#include "voice/Tone_c.h"

class InBuffer2_c;
class LfoStartSource;
class Synth;
class WaveROMVeltrane_c;

class VeltraneTone_c : public Tone_c {
 public:
  static constexpr int kLfos = 5;
  static constexpr int kEnvelopes = 12;  // Amp 1-4, Cut 1-4, Mod 1-3, Main
  static constexpr int kStreams = 96;
  static constexpr int kEffectValues = 24;
  static constexpr int kWorkingFloats = 90;

  VeltraneTone_c();

  // What the plug-in hands every voice once: itself, the global sound part and the voice's
  // index, the four wave stores, the seven downsample buses, the instrument's cross-modulation
  // usage flags and where it takes its LFOs' random start values from.
  struct Wiring {
    Synth* synth = nullptr;
    Part_c* globals = nullptr;
    int32_t index = 0;
    WaveROMVeltrane_c* const* waveStores = nullptr;
    InBuffer2_c* const* downsampleBuses = nullptr;
    const uint8_t* usageFlags = nullptr;
    LfoStartSource* lfoStarts = nullptr;
  };
  void attachVoice(const Wiring& w);

  // The shared scratch records the voice writes while it renders (ten floats each).
  void setStreamRecord(int i, float* record) {
    if (i >= 0 && i < kStreams) streams_[i] = record;
  }
  void setEffectRecord(int i, float* record) {
    if (i >= 0 && i < kEffectValues) effects_[i] = record;
  }
  const float* streamRecord(int i) const { return i >= 0 && i < kStreams ? streams_[i] : nullptr; }
  float* effectRecord(int i) const { return i >= 0 && i < kEffectValues ? effects_[i] : nullptr; }

  bool renderBlock(int32_t n) override;

  LFO5_c lfo[kLfos];
  EnvLFOA_c fadeIn[kLfos];
  EnvAHDSFR_c envelope[kEnvelopes];
  RampGlide_c glide;
  GenVeltrane_c generator;

 private:
  const float* streams_[kStreams] = {};
  float* effects_[kEffectValues] = {};
  float workingA_[kWorkingFloats] = {};
  float workingB_[kWorkingFloats] = {};
};
