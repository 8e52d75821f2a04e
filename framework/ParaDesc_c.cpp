/*
 * Turns decimals into power-of-ten factors: width 2 gives divisor 100, scale 0.01.
 */
#include "framework/ParaDesc_c.h"

void ParaDesc_c::applyDecimals() {
  if (width < 0) width = 0;
  if (width > 8) width = 8;
  float x = 1.0f;
  for (int i = 0; i < width; ++i) x *= 10.0f;
  scale = 1.0f / x;
  divisor = static_cast<int32_t>(x + 0.5f);
}
