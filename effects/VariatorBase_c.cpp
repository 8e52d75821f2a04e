/*
 * Gives the effects a block with no signal work, a dry pass-through and a sample count both buses
 * can take.
 */
#include "effects/VariatorBase_c.h"

#include <algorithm>

#include "voice/InBuffer2_c.h"

void VariatorBase_c::processBlock(int) {}

void VariatorBase_c::bypass(int n) {
  beginBlock();
  // When both are the same bus the signal is already there, and mixing would add it twice.
  if (inputA != nullptr && outputA != nullptr && inputA != outputA && inputA->content() != InBuffer2_c::Content::Empty)
    outputA->mixFrom(inputA, n, false, nullptr);
  endBlock();
}

int VariatorBase_c::boundedCount(int n, const InBuffer2_c* in, const InBuffer2_c* out) {
  int m = std::clamp(n, 0, kMaxBlock);
  if (in != nullptr) m = std::min(m, in->blockLength());
  if (out != nullptr) m = std::min(m, out->blockLength());
  return std::max(m, 0);
}
