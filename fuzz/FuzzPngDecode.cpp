// The toolkit decodes PNG data from resources and files: any bytes must decode to a surface
// of the size the header promises (the size read from the header alone), or be refused with
// an empty surface.
#include <cstddef>
#include <cstdint>

#include "platform/gui/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelSurface px;
  int w = 0, h = 0;
  const bool sized = PngCodec::readSize(data, size, w, h);
  if (sized && (w < 1 || h < 1 || w > PixelSurface::kMaxSide || h > PixelSurface::kMaxSide)) __builtin_trap();
  if (PngCodec::decode(data, size, px)) {
    if (px.empty() || px.width() > PixelSurface::kMaxSide || px.height() > PixelSurface::kMaxSide) __builtin_trap();
    if (!sized || px.width() != w || px.height() != h) __builtin_trap();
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
