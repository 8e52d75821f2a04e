#pragma once
// A block of 32-bit pixels, premultiplied alpha, one uint32_t per pixel as 0xAARRGGBB in
// native byte order. That is cairo's ARGB32 and GDI+'s PARGB layout alike, so the same
// memory backs a bitmap, the window's back buffer and a draw context on either platform.
#include <cstdint>
#include <new>
#include <utility>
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
  // The same without clearing, for a writer of every pixel (a decoder): the pixels are
  // whatever the memory held, and no pass goes over them before the writer's.
  bool resizeUninitialized(int width, int height);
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
  // The same drawn over what is there (premultiplied source over), only inside clip.
  void blendFrom(const PixelSurface& from, const CRect& src, int dx, int dy, const CRect& clip);
  // A colour drawn over the rectangle r, only inside clip.
  void blendFill(const CRect& r, const CColor& c, const CRect& clip);

  static uint32_t premultiply(const CColor& c);

 private:
  // Makes vector growth leave new pixels unwritten; assign and fill still write.
  template <class T>
  struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  bool setSize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t, UninitializedAllocator<uint32_t>> pixels_;
};
