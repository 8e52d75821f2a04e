/*
 * Blocks the calling thread for the given milliseconds; a signal only interrupts the sleep, which
 * resumes with the time left.
 */
#include "platform/os/Sleep.h"

#include <cerrno>
#include <time.h>

namespace plat {

void sleepMs(uint32_t ms) {
  timespec request{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace plat
