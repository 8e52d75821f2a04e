#pragma once

#include "voice/InBuffer2_c.h"

// Process-wide block of 64 ones, the neutral modulation input (beside the buses' shared zero
// block, the source of output clearing); both hold their values from the library's load on.
alignas(16) extern float SharedOneBlock[64];
