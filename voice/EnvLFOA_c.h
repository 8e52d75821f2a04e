#pragma once
#include <cstdint>

#include "voice/Envelope_c.h"

// The fade-in of a breakpoint LFO: a straight rise from 0 to 1.0 over "Attack" seconds,
// started when the LFO's delay ends, then 1.0 for ever.
class EnvLFOA_c : public Envelope_c {
public:
  enum Param : int { kVersion = 0, kAttack, kParamCount };
  enum Stage : int32_t { kRising = 0, kHolding = 2 };

  int32_t getId() const override;  // 'MELA'
  void declareParameters(ParaSet_c** slot, int copies) override;
  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void nextSegment() override;

  // Starts the rise from the current value (at once to 1.0 for an attack shorter than a sample).
  void startAttack();
  // Goes to the end state: 1.0 for ever.
  void jumpToEnd();
};
