#pragma once
// The product's instrument (instrument slot 0): the voices render at twice the host rate into
// seven downsample buses; seven downsamplers bring them back to the host rate into the effect
// buses; six FX slots, the master equaliser and the limiter with the master gain follow. The
// whole chain rests once no voice sounds and the limiter has heard 3 s of silence.
#include <atomic>
#include <cstdint>

#include "effects/Chorus6_c.h"
#include "effects/Compressor6_c.h"
#include "effects/Crush6_c.h"
#include "effects/DelayMd6_c.h"
#include "effects/DelayPP6_c.h"
#include "effects/DelaySt6_c.h"
#include "effects/Downsample_c.h"
#include "effects/EQ4_c.h"
#include "effects/EQ6_c.h"
#include "effects/Gator6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Flanger6_c.h"
#include "effects/Limiter_c.h"
#include "effects/Phaser6_c.h"
#include "effects/Reverb6_c.h"
#include "effects/WahWah6_c.h"
#include "voice/InstrumentWithSeq2_c.h"
#include "voice/LFO5_c.h"

class Veltrane_c;
class VeltraneGlo_c;
class InBuffer2_c;

class VeltraneInst_c : public InstrumentWithSeq2_c, public LfoStartSource {
 public:
  static constexpr int kDownsamplers = 7;
  static constexpr int kFxSlots = 6;
  static constexpr int kEffectTypes = 14;
  // Effect types ("Fx Type" order) whose instances are written.
  static constexpr int kTypeCompressor = 2;
  static constexpr int kTypeCrusher = 3;
  static constexpr int kTypeParametricEq = 7;
  static constexpr int kTypeFilter = 8;
  static constexpr int kTypeGator = 10;
  static constexpr int kTypePhaser = 11;
  static constexpr int kTypeReverb = 12;
  static constexpr int kTypeWahWah = 13;
  static constexpr int kLfos = 5;
  static constexpr int kUsageFlags = 16;
  static constexpr int kVoices = 32;
  static constexpr float kIdleAfterSeconds = 3.0f;
  static constexpr int kChildren = kDownsamplers + kFxSlots * kEffectTypes + 2;  // 93
  // Part ids of the effect types 0..13 ("Fx Type" order).
  static const int32_t kEffectIds[kEffectTypes];

  VeltraneInst_c();
  ~VeltraneInst_c() override = default;

  void attachGlobals(Veltrane_c* plugin, VeltraneGlo_c* globals);

  // InstrumentWithSeq2_c / Instrument_c.
  bool syncToSongPosition() override;
  void runEffectChain(int n) override;
  InBuffer2_c* outputBus(int index) override;
  void renderSubBlock(int n) override;
  // Switched off for a load: besides the voices and the performance, the chain after them
  // starts again (no tail, no filter or limiter state, no smoothed gain of the sound before).
  void finishSwitchOff() override;
  float macroValue() override { return macro_; }
  using InstrumentWithSeq2_c::setLiveController;
  void setLiveController(int i, float v, bool apply) override;

  // LfoStartSource: the random start pair of LFO n for a starting voice.
  void getLfoStartValues(int32_t n, bool force, float& a, float& b) override;
  // Forgets the pair LFO n handed out last: the next start draws a new one.
  void clearLfoStartValues(int n);
  // Every pair back to a new instance's (zero, kept), as a load starts the sound afresh.
  void forgetLfoStartValues();

  // The instance of effect type 0..13 for FX slot 0..5 (both clamped).
  VariatorInst_c* effectInstance(int type, int slot);
  // The effect FX slot s runs (null: none chosen yet).
  VariatorInst_c* currentEffect(int slot) const;
  void setCurrentEffect(int slot, VariatorInst_c* effect);

  Downsample_c downsampler[kDownsamplers];
  EQ4R_c masterEq;
  LimiterR_c limiter;

  const uint8_t* usageFlags() const { return usage_; }
  uint8_t* usageFlags() { return usage_; }
  bool effectsRunning() const { return effectsRunning_; }
  void setMacroValue(float v) { macro_ = v; }
  Veltrane_c* plugin() const { return plugin_; }

 private:
  // The bank, by effect type and slot, over the six instances of each type.
  VariatorInst_c* bank_[kEffectTypes][kFxSlots] = {};
  Chorus6_c chorus1_[kFxSlots];
  Chorus6_c chorus2_[kFxSlots];
  DelayMd6_c delayMod_[kFxSlots];
  DelayPP6_c delayPingPong_[kFxSlots];
  DelaySt6_c delayStereo_[kFxSlots];
  Flanger6_c flanger_[kFxSlots];
  EQ6_c parametricEqs_[kFxSlots];
  GloFil6_c filters_[kFxSlots];
  Phaser6_c phasers_[kFxSlots];
  WahWah6_c wahWahs_[kFxSlots];
  Compressor6_c compressors_[kFxSlots];
  Crush6_c crushers_[kFxSlots];
  Gator6_c gators_[kFxSlots];
  Reverb6_c reverbs_[kFxSlots];
  Veltrane_c* plugin_ = nullptr;
  const Parameter_c* globals_ = nullptr;  // copy 0 of the global sound part
  // Written by the parameter reactions, read by the effect chain on the audio thread.
  std::atomic<VariatorInst_c*> current_[kFxSlots] = {};
  float lfoStart_[kLfos][2] = {};
  uint32_t lfoStamp_[kLfos] = {};
  bool lfoKept_[kLfos] = {true, true, true, true, true};  // a pair is kept from construction on
  uint8_t usage_[kUsageFlags];
  float macro_ = 0.0f;
  bool effectsRunning_ = false;

  // An empty slot passes its bus on unchanged to the bus its route names.
  void bypassEmptySlot(int slot, int n);
};
