#pragma once
#include <cstdint>

#include "voice/Envelope_c.h"

class NoteFreqTable_c;

// Portamento of a voice: at note start a pitch offset (the interval from the previous key,
// or a fixed bend) in units of 48 semitones, scaled by the tuning's semitone factor and
// limited to +-1.25, ramped to 0 over a time, a synced length or a time per semitone,
// straight or curved. A second increment (the glide progress, 1 -> 0) follows the same shape.
class RampGlide_c : public Envelope_c {
public:
  enum Param : int { kVersion = 0, kGlideMode, kBend, kTime, kConst, kTimeSync, kCurve, kParamCount };
  enum Mode : int32_t { kOff = 0, kHeld, kOn, kBendMode };
  enum Const : int32_t { kConstTime = 0, kConstRate };
  static constexpr float kSemitoneUnit = 0.020833332f;  // 1/48
  static constexpr float kMaxOffset = 1.25f;

  int32_t getId() const override;  // 'MRG0'
  void declareParameters(ParaSet_c** slot, int copies) override;
  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void nextSegment() override;
  void jumpToLevel(float start, float level) override;

  // Before note on: the key of the last voice of the channel (or the new key) and whether
  // the new note is legato.
  virtual void setGlideStart(int32_t previousKey, bool legato);
  // After note on: starts the ramp to 0.
  virtual void startRamp();

  // Owner bindings: the tuning table whose semitone factor scales the offset (also set by
  // Part_c::attach; the glide does nothing without one) and the voice's progress increment.
  void bindVoice(NoteFreqTable_c* tuningTable, float* progressIncrement) {
    if (tuningTable != nullptr) tuning = tuningTable;
    progress = progressIncrement;
  }

  bool isGliding() const { return activeGlide; }
  float getGlideTime() const { return glideTime; }
  float getProgressRatio() const { return progressRatio; }

private:
  void writeProgress(float x) { if (progress != nullptr) *progress = x; }

  int32_t previousKey = -1;
  bool legatoStart = false;
  bool activeGlide = false;
  float glideTime = 0.0f;
  float progressRatio = 1.0f;
  float* progress = nullptr;
};
