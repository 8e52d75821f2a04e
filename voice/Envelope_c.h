#pragma once
#include <cstdint>

#include "voice/Modulator_c.h"

// One straight piece of a curved stage.
struct EnvelopeSegment {
  float level = 0.0f;      // level reached at the end of the segment
  float increment = 0.0f;  // per modulator sample
  int32_t count = 0;       // modulator samples
};

// The segment engine shared by the envelopes and the glide: a curved stage is cut into at
// most 32 straight segments, one per 12.5 ms, so the owner follows the curve by adding.
// Also the time and level modulation read from the part's modulation inputs.
class Envelope_c : public Modulator_c {
public:
  static constexpr int kMaxSegments = 32;

  // Time *= about 16^-x / 16^x with x = amount * modulation input i, clamped to -1..1.
  virtual void scaleTimeInverse(float* time, int32_t input, float amount);
  virtual void scaleTime(float* time, int32_t input, float amount);
  // clamp(level + modulation input i, 0, 1).
  virtual float offsetLevel(float level, int32_t input);
  // Enters the prepared stage (which starts at `start`) where it passes `level`.
  virtual void jumpToLevel(float start, float level);

  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;

  // Prepares the stage from the current output value to `target` over `samples` with
  // `curve` (0.10..1.90, 1 straight) and returns the first segment. Writes nothing when the
  // rate has no 12.5 ms step.
  void splitCurvedSegment(float target, int32_t samples, float curve, float* increment, int32_t* count);

  int32_t getSegmentIndex() const { return segmentIndex; }
  int32_t getSegmentCount() const { return segmentCount; }
  const EnvelopeSegment& getSegment(int i) const { return segments[i < 0 ? 0 : (i >= kMaxSegments ? kMaxSegments - 1 : i)]; }

  // The cubic stand-in for 16^x used by the time modulation (x in -1..1).
  static double power16(double x);

protected:
  // Moves to the next prepared segment and writes it; false when the stage is used up.
  bool advanceSegment();

  EnvelopeSegment segments[kMaxSegments];
  int32_t segmentIndex = 0;
  int32_t segmentCount = 0;
};
