#pragma once
#include <cstdint>

#include "voice/Envelope_c.h"

// Attack, hold, decay, a sustain stage that holds, rises or falls ("F"), and release; each
// timed in seconds or sixteenth notes, with curved A, D, F and R stages, key and velocity
// time scaling, time and sustain modulation, and an option to ignore note off.
class EnvAHDSFR_c : public Envelope_c {
public:
  enum Param : int {
    kVersion = 0, kATime, kHTime, kDTime, kSLevel, kFTime, kRTime, kPitScale, kVelScale,
    kACurve, kDCurve, kFCurve, kRCurve, kSync, kASync, kHSync, kDSync, kFSync, kRSync, kIgnoreNoteOff,
    kParamCount
  };
  enum Stage : int32_t { kAttack = 0, kHold = 1, kDecay = 2, kSustain = 3, kRelease = 4, kDone = 5 };
  // Modulation inputs: 0 attack time, 1 hold time, 2 decay time, 3 sustain level, 4 release time.
  static constexpr int32_t kEndlessReleaseMax = 15000;  // "R Time" stored maximum
  static constexpr double kEndlessReleaseSeconds = 10800.0;

  EnvAHDSFR_c() = default;

  int32_t getId() const override;  // 'ME05'
  void declareParameters(ParaSet_c** slot, int copies) override;
  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void noteOff(int copy, Note_c note) override;
  void update(int reason, int copy, int index) override;
  void nextSegment() override;
  // time *= 64^(modulation input i), limited to 0..300 s; the amount is not used.
  void scaleTime(float* time, int32_t input, float amount = 0.0f) override;

  // Enters stage 0..4, passing stages of zero length in the same call.
  void enterStage(int32_t s);

  // Set by the owner before the parameters are declared: "R Time" at its maximum is endless.
  void setEndlessRelease(bool on) { endlessRelease = on; }
  bool isNoteOffAccepted() const { return noteOffAccepted; }
  float sustainLevel();
  float getKeyScale() const { return keyScale; }
  float getVelocityScale() const { return velocityScale; }

  // Target level and length in modulator samples of a stage (used by the stage machine).
  float stageTargetOf(int32_t s);
  int32_t stageLength(int32_t s);

private:
  float fallValue() const;
  float curveOf(int32_t s) const;
  void finish();
  // A stored time in samples through key/velocity `scale` and scaleTime's law.
  double modulatedSamples(const Parameter_c& p, double rate, double scale, int32_t input) const;

  bool noteOffAccepted = true;
  bool endlessRelease = false;
  bool releaseFromFull = false;
  float sustainCache = 0.0f;
  float keyScale = 1.0f;
  float velocityScale = 1.0f;
};
