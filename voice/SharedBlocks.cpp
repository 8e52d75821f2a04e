#include "voice/SharedBlocks.h"

#include <mutex>

alignas(16) float SharedOneBlock[64] = {};

void fillSharedBlocks() {
  // Every synth fills them as it opens, and hosts open instances on several threads at once:
  // the first fills them, the others find them filled (nothing writes them afterwards).
  static std::once_flag filled;
  std::call_once(filled, [] {
    for (int i = 0; i < 64; ++i) {
      SharedOneBlock[i] = 1.0f;
      SharedZeroBlock[i] = 0.0f;
    }
  });
}
