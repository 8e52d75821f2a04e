#pragma once
// PNG through libpng, on every platform: decodes into premultiplied pixels and encodes them
// back (straight alpha, no alpha channel for an opaque image, unfiltered rows; no gamma,
// colour-profile or physical-size chunks).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/PixelSurface.h"

namespace PngCodec {

// The size the header gives, without decoding: false when the data does not start as a PNG
// of a size within PixelSurface::kMaxSide.
bool readSize(const uint8_t* data, size_t size, int& width, int& height);
// False for anything that is not a complete, readable PNG within PixelSurface::kMaxSide.
bool decode(const uint8_t* data, size_t size, PixelSurface& out);
bool encode(const PixelSurface& in, std::vector<uint8_t>& out);
bool writeFile(const PixelSurface& in, const std::string& path);
bool readFile(const std::string& path, PixelSurface& out);

}  // namespace PngCodec
