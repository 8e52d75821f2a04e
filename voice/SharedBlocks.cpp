#include "voice/SharedBlocks.h"

// Constant-initialized: filled as the library loads, before any synth opens or any thread
// reads it (hosts open instances on several threads at once); nothing writes it afterwards.
#define VELTRANE_EIGHT_ONES 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f
alignas(16) float SharedOneBlock[64] = {VELTRANE_EIGHT_ONES, VELTRANE_EIGHT_ONES, VELTRANE_EIGHT_ONES,
                                        VELTRANE_EIGHT_ONES, VELTRANE_EIGHT_ONES, VELTRANE_EIGHT_ONES,
                                        VELTRANE_EIGHT_ONES, VELTRANE_EIGHT_ONES};
#undef VELTRANE_EIGHT_ONES
