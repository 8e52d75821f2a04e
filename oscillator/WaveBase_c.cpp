/*
 * Passes the sample operations on to the shared sampleops functions, and ties a reference to the
 * sine bank to the lifetime of each WaveROM4_c.
 */
#include "oscillator/WaveBase_c.h"

#include "framework/AllocationShortage.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/SampleOps.h"

void WaveBase_c::removeDcOffset(float* v, int count, double sum) { sampleops::removeDcOffset(v, count, sum); }
void WaveBase_c::removeDcOffsetAuto(float* v, int count) { sampleops::removeDcOffsetAuto(v, count); }
float WaveBase_c::integrateSamples(float* v, int count) { return sampleops::integrateSamples(v, count); }
void WaveBase_c::differentiateSamples(float* v, int count) { sampleops::differentiateSamples(v, count); }
void WaveBase_c::normalizeStereo(float* l, float* r, int count) { sampleops::normalizeStereo(l, r, count); }
float WaveBase_c::normalizeMono(float* v, int count) { return sampleops::normalizeMono(v, count); }

WaveROM4_c::WaveROM4_c() : holdsBank_(HarmonicSineBank::acquire()) {
  // A reference can be held although the bank failed to build, so both conditions are tested.
  if (!holdsBank_ || !HarmonicSineBank::present()) AllocationShortage::note();
}
WaveROM4_c::~WaveROM4_c() {
  // Releasing without a reference would drop one that belongs to another part.
  if (holdsBank_) HarmonicSineBank::release();
}
