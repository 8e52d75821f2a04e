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

namespace {

// Premultiplied source over destination, each channel rounded: s + d * (255 - sa) / 255.
inline uint32_t over(uint32_t s, uint32_t d) {
  const uint32_t keep = 255 - (s >> 24);
  // Most of an image is opaque or clear.
  if (keep == 0) return s;
  if (keep == 255) return d;
  // Two channels at a time, each 16 bits wide; (t + t / 256) / 256 is t / 255 rounded.
  auto mul = [keep](uint32_t pair) {
    const uint32_t t = pair * keep + 0x00800080u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  };
  const uint32_t rb = mul(d & 0x00ff00ffu);
  const uint32_t ag = mul((d >> 8) & 0x00ff00ffu);
  return s + (rb | (ag << 8));
}

// The part of the source rectangle src of `from` that lands inside `limit` of this surface when
// its top left goes to (dx, dy): the destination rectangle and the source's top left.
bool placeCopy(const PixelSurface& from, const CRect& src, int dx, int dy, const CRect& limit, CRect& d,
                      int& sx, int& sy) {
  const CRect s = src.intersect(from.bounds());
  // Shift the destination by what clipping took off the source's top left.
  dx += s.left - src.left;
  dy += s.top - src.top;
  d = CRect::ofSize(dx, dy, s.width(), s.height()).intersect(limit);
  if (d.isEmpty()) return false;
  sx = s.left + (d.left - dx);
  sy = s.top + (d.top - dy);
  return true;
}

}  // namespace

void PixelSurface::copyFrom(const PixelSurface& from, const CRect& src, int dx, int dy) {
  CRect d;
  int sx = 0, sy = 0;
  if (!placeCopy(from, src, dx, dy, bounds(), d, sx, sy)) return;
  for (int y = 0; y < d.height(); ++y) {
    std::memcpy(data() + static_cast<size_t>(d.top + y) * width_ + d.left,
                from.data() + static_cast<size_t>(sy + y) * from.width_ + sx, static_cast<size_t>(d.width()) * 4);
  }
}

void PixelSurface::blendFrom(const PixelSurface& from, const CRect& src, int dx, int dy, const CRect& clip) {
  CRect d;
  int sx = 0, sy = 0;
  if (!placeCopy(from, src, dx, dy, bounds().intersect(clip), d, sx, sy)) return;
  for (int y = 0; y < d.height(); ++y) {
    uint32_t* out = data() + static_cast<size_t>(d.top + y) * width_ + d.left;
    const uint32_t* in = from.data() + static_cast<size_t>(sy + y) * from.width_ + sx;
    for (int x = 0; x < d.width(); ++x) out[x] = over(in[x], out[x]);
  }
}

void PixelSurface::blendFill(const CRect& r, const CColor& c, const CRect& clip) {
  const CRect d = r.intersect(bounds()).intersect(clip);
  if (d.isEmpty() || c.alpha == 0) return;
  const uint32_t v = premultiply(c);
  for (int y = d.top; y < d.bottom; ++y) {
    uint32_t* out = data() + static_cast<size_t>(y) * width_;
    for (int x = d.left; x < d.right; ++x) out[x] = over(v, out[x]);
  }
}
