/*
 * Manages the zeroable sample rings behind the delay effects, singly or as all-or-nothing groups,
 * and supplies their sizes, sync texts and tempo-to-rate conversion. A caller rounds its wanted
 * length with ringSizeFor before allocating, because allocate refuses other sizes.
 */
#include "effects/DelayLine_c.h"

#include <cmath>
#include <cstring>

#include "voice/NoteLengthTable.h"

bool DelayLine_c::allocate(int32_t n) {
  release();
  // Masking replaces modulo only for powers of two: 8 & 7 is 0 and passes, 12 & 11 is 8 and fails.
  if (n <= 0 || (n & (n - 1)) != 0) return false;
  ring = allocFloatBuffer(n);
  if (ring == nullptr) return false;
  size = n;
  mask = static_cast<uint32_t>(n - 1);
  return true;
}

void DelayLine_c::release() {
  float* r = ring;
  ring = nullptr;
  size = 0;
  mask = 0;
  if (r != nullptr) freeFloatBuffer(r);
}

void DelayLine_c::clear() {
  if (ring != nullptr) std::memset(ring, 0, sizeof(float) * static_cast<size_t>(size));
}

bool allocateRings(int32_t n, std::initializer_list<DelayLine_c*> lines) {
  for (DelayLine_c* l : lines)
    if (!l->allocate(n)) {
      releaseRings(lines);
      return false;
    }
  return true;
}

void releaseRings(std::initializer_list<DelayLine_c*> lines) {
  for (DelayLine_c* l : lines) l->release();
}

void clearRings(std::initializer_list<DelayLine_c*> lines) {
  for (DelayLine_c* l : lines) l->clear();
}

int32_t ringSizeFor(double n) {
  int32_t s = 1;
  while (s < (1 << 30) && static_cast<double>(s) < n) s <<= 1;
  return s;
}

const char kEffectOffOn[] = "OffOn ";
// Entries are five characters wide with no separators, so the padding counts: value 13 is entry 10
// from 3, "1/16 ".
const char kDelaySyncTexts[] =
    " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 ";
const char kLfoSyncTexts[] =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T "
    "1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

double noteRateAtTempo(SynthServices* synth, int32_t lengthIndex) {
  const double seconds = synth != nullptr ? synth->noteLengthSeconds(lengthIndex) : noteLengthSeconds(lengthIndex);
  // Half a second gives 2 Hz; zero, negative or NaN lengths give 0.
  const double rate = seconds > 0.0 ? 1.0 / seconds : 0.0;
  return std::isfinite(rate) ? rate : 0.0;
}
