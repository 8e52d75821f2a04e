/*
 * Counts the processors the calling thread may run on, falling back to those online, and never
 * returns below 1.
 */
#include "platform/os/Processors.h"

#include <sched.h>
#include <unistd.h>

namespace plat {

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace plat
