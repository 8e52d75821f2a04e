/*
 * Fades from 0 to 1.0 in one straight segment: noteOn parks the output at 0 with an endless count,
 * startAttack begins the ramp, and its end, or an attack too short to ramp, leads to the fixed
 * state of jumpToEnd.
 */
#include "voice/EnvLFOA_c.h"

#include <cmath>

int32_t EnvLFOA_c::getId() const { return partId("MELA"); }

void EnvLFOA_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  declareVersion(p[kVersion]);
  declareNumber(p[kAttack], "Attack", "sec", 0, 8000, 0, 3, 4.0f);
  paraSet->initCopies();
}

void EnvLFOA_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Envelope_c::noteOn(copy, n, retrigger, legato);
  if (params() == nullptr || !bound || retrigger) return;
  stage = kRising;
  writeAll(0.0f, 0.0f, kEndlessCount);
  finished = false;
}

void EnvLFOA_c::startAttack() {
  const Parameter_c* p = params();
  if (p == nullptr || !bound || finished) return;
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  const int32_t n = samplesToCount(std::trunc(timeSamples(p[kAttack], rate)));
  if (n >= 1) {
    stage = kRising;
    writeSegment((1.0f - *outValue) / static_cast<float>(n), n);
  } else {
    jumpToEnd();
  }
}

void EnvLFOA_c::jumpToEnd() {
  stage = kHolding;
  writeAll(1.0f, 0.0f, kEndlessCount);
  finished = true;
}

void EnvLFOA_c::nextSegment() {
  if (!bound) return;
  // The ramp has no second segment, so its end is the end of the fade; writing 1.0 outright also
  // drops the rounding error of the summed increments.
  jumpToEnd();
}
