/*
 * Suspends the calling thread for the given number of milliseconds.
 */
#include "platform/os/Sleep.h"

#include <windows.h>

namespace plat {

void sleepMs(uint32_t ms) { ::Sleep(static_cast<DWORD>(ms)); }

}  // namespace plat
