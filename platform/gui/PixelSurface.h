#pragma once
// A block of 32-bit pixels, premultiplied alpha, one uint32_t per pixel as 0xAARRGGBB in
// native byte order. That is cairo's ARGB32 and GDI+'s PARGB layout alike, so the same
// memory backs a bitmap, the window's back buffer and a draw context on either platform.
#include <cstdint>
#include <vector>

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"

class PixelSurface {
 public:
  // The largest side accepted from outside data and by the back buffer.
  static constexpr int kMaxSide = 16384;

  PixelSurface() = default;
  PixelSurface(int width, int height) { resize(width, height); }

  // Clears to transparent black; false (and empty) for sizes outside 1..kMaxSide.
  bool resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int strideBytes() const { return width_ * 4; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  CRect bounds() const { return {0, 0, width_, height_}; }

  uint32_t* data() { return pixels_.data(); }
  const uint32_t* data() const { return pixels_.data(); }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // The pixel with alpha taken out again (what a viewer shows).
  CColor colorAt(int x, int y) const;
  void fill(const CColor& c);
  // Copies the rectangle src of from, so that its top left lands at (dx, dy); clipped to both.
  void copyFrom(const PixelSurface& from, const CRect& src, int dx, int dy);

  static uint32_t premultiply(const CColor& c);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};
