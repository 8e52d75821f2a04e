// The toolkit decodes PNG data from resources and files: any bytes must decode to a surface
// of the size the header promises, or be refused with an empty surface.
#include <cstddef>
#include <cstdint>

#include "platform/gui/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelSurface px;
  if (PngCodec::decode(data, size, px)) {
    if (px.empty() || px.width() > PixelSurface::kMaxSide || px.height() > PixelSurface::kMaxSide) __builtin_trap();
    // Premultiplied: no colour byte above its alpha.
    for (int y = 0; y < px.height(); ++y)
      for (int x = 0; x < px.width(); ++x) {
        const uint32_t p = px.at(x, y), a = p >> 24;
        if (((p >> 16) & 255) > a || ((p >> 8) & 255) > a || (p & 255) > a) __builtin_trap();
      }
  } else if (!px.empty()) {
    __builtin_trap();
  }
  return 0;
}
