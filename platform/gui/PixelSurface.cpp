#include "platform/gui/PixelSurface.h"

#include <cstring>

bool PixelSurface::setSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    width_ = height_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool PixelSurface::resize(int width, int height) {
  if (!setSize(width, height)) return false;
  pixels_.assign(static_cast<size_t>(width) * height, 0u);
  return true;
}

bool PixelSurface::resizeUninitialized(int width, int height) {
  if (!setSize(width, height)) return false;
  // Emptied first, so that growing copies nothing of what the block held.
  pixels_.clear();
  pixels_.resize(static_cast<size_t>(width) * height);
  return true;
}

uint32_t PixelSurface::premultiply(const CColor& c) {
  auto pm = [&](uint8_t v) { return static_cast<uint32_t>((v * c.alpha + 127) / 255); };
  return (static_cast<uint32_t>(c.alpha) << 24) | (pm(c.red) << 16) | (pm(c.green) << 8) | pm(c.blue);
}

CColor PixelSurface::colorAt(int x, int y) const {
  const uint32_t p = at(x, y);
  const uint32_t a = p >> 24;
  if (a == 0) return kTransparentCColor;
  auto un = [&](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(255u, (v * 255 + a / 2) / a)); };
  return {un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), static_cast<uint8_t>(a)};
}

void PixelSurface::fill(const CColor& c) {
  const uint32_t v = premultiply(c);
  for (auto& p : pixels_) p = v;
}

void PixelSurface::copyFrom(const PixelSurface& from, const CRect& src, int dx, int dy) {
  CRect s = src.intersect(from.bounds());
  // Shift the destination by what clipping took off the source's top left.
  dx += s.left - src.left;
  dy += s.top - src.top;
  CRect d = CRect::ofSize(dx, dy, s.width(), s.height()).intersect(bounds());
  if (d.isEmpty()) return;
  const int sx = s.left + (d.left - dx), sy = s.top + (d.top - dy);
  for (int y = 0; y < d.height(); ++y) {
    std::memcpy(data() + static_cast<size_t>(d.top + y) * width_ + d.left,
                from.data() + static_cast<size_t>(sy + y) * from.width_ + sx, static_cast<size_t>(d.width()) * 4);
  }
}
