#pragma once
#include <cstdint>

namespace plat::detail {
// The system's monotonic millisecond count (any origin, wraps at 2^32): implemented per platform.
uint32_t rawMonotonicMs();
}  // namespace plat::detail
