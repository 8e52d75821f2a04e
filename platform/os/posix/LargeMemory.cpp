/*
 * Maps anonymous memory that starts on a 2 MiB boundary, trimming the surplus at both ends so that
 * freeLarge can unmap one plain range.
 */
#include "platform/os/LargeMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {

namespace {
constexpr size_t kHuge = size_t(2) << 20;
}

void* allocateLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  // Map a huge page more than asked, keep the part that starts on a huge-page boundary.
  const size_t mapped = bytes + kHuge;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped, used = aligned + bytes;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounded up because munmap needs a page-aligned start: with 4096-byte pages, a 5000-byte block
  // keeps 8192.
  const uintptr_t tail = (used + page - 1) & ~(page - 1);
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

// bytes must be the size given to allocateLarge; munmap rounds it up to whole pages, matching what
// was kept.
void freeLarge(void* block, size_t bytes) {
  if (block != nullptr && bytes > 0) munmap(block, bytes);
}

}  // namespace plat
