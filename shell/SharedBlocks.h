#pragma once

// Process-wide blocks of 64 samples filled when a synth opens: ones are the neutral
// modulation input, zeros the source of output clearing. Never written elsewhere.
alignas(16) extern float SharedOneBlock[64];
alignas(16) extern float SharedSilenceBlock[64];

void fillSharedBlocks();
