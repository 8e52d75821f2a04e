#include "voice/SharedBlocks.h"

alignas(16) float SharedOneBlock[64] = {};

void fillSharedBlocks() {
  for (int i = 0; i < 64; ++i) {
    SharedOneBlock[i] = 1.0f;
    SharedZeroBlock[i] = 0.0f;
  }
}
