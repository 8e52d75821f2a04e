/*
 * Gives zero-filled blocks straight from the system's pages; a release frees the whole block, so
 * freeLarge ignores the size.
 */
#include "platform/os/LargeMemory.h"

#include <windows.h>

namespace plat {

void* allocateLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeLarge(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace plat
