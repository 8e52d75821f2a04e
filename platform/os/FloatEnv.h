#pragma once
#include <cstdint>

namespace plat {

// Sets flush-to-zero and denormals-are-zero (with underflow masked) for the current thread
// and restores the caller's floating-point control state when it goes out of scope.
class DenormalScope {
public:
  DenormalScope();
  ~DenormalScope();
  DenormalScope(const DenormalScope&) = delete;
  DenormalScope& operator=(const DenormalScope&) = delete;

private:
  uint32_t saved_;
};

}  // namespace plat
