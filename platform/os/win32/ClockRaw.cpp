/*
 * Reads the system's millisecond tick, which wraps after about 49.7 days.
 */
#include "platform/os/ClockRaw.h"

#include <windows.h>
#include <mmsystem.h>

namespace plat::detail {

uint32_t rawMonotonicMs() { return static_cast<uint32_t>(timeGetTime()); }

}  // namespace plat::detail
