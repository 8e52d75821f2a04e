#pragma once

#include "voice/InBuffer2_c.h"

// Process-wide block of 64 ones, the neutral modulation input; filled, together with the
// buses' shared zero block (the source of output clearing), when a synth opens.
alignas(16) extern float SharedOneBlock[64];

void fillSharedBlocks();
