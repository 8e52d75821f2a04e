#pragma once
// For tests that run out of memory on purpose, inside an EXPECT_EXIT child: limits the
// process's address space to what it uses now plus `extra` bytes. Returns 0, or a non-zero
// code for the child to exit with when the limit could not be set.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

inline int limitAddressSpaceToUsePlus(size_t extra) {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) return 2;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
  const rlimit lim{limit, limit};
  return setrlimit(RLIMIT_AS, &lim) == 0 ? 0 : 3;
}
#endif
