#pragma once
#include <cstddef>

namespace plat {
// Blocks of megabytes straight from the system: page-aligned, every byte 0 until written,
// and given back to the system when freed (so the process shrinks again). Where the system
// offers huge pages for such blocks (Linux), their first touch costs one fault per 2 MB
// instead of one per 4 KB. Null when the system has no room; never for the audio thread.
void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);
}  // namespace plat
