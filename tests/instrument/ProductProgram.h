#pragma once
// A program as the product itself makes it: a product made in the test, set up by the caller,
// hands out its program chunk, which a host then gives the built plug-in.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "instrument/Veltrane_c.h"
#include "tests/shell/QuietHost.h"

inline std::vector<uint8_t> programOf(const std::function<void(Veltrane_c&)>& configure) {
  auto maker = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
  maker->open();
  Synth::DispatchScope dispatch(*maker);
  configure(*maker);
  void* data = nullptr;
  const int32_t n = maker->getChunk(&data, true);
  const auto* b = static_cast<const uint8_t*>(data);
  return n > 0 && b != nullptr ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>{};
}
