/*
 * Counts the processors this process may run on from its affinity mask, or else takes the system's
 * count, never returning below 1.
 */
#include "platform/os/Processors.h"

#include <windows.h>

namespace plat {

int usableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int n = 0;
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, so n ends at 3.
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace plat
