#pragma once
// A decoded image held as premultiplied pixels; shared by the controls that show it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gui/CRect.h"
#include "platform/gui/PixelSurface.h"

class CBitmap {
 public:
  CBitmap(int width, int height) : pixels_(width, height) {}
  explicit CBitmap(PixelSurface&& pixels) : pixels_(std::move(pixels)) {}

  // Null for data that does not decode.
  static std::shared_ptr<CBitmap> fromPng(const uint8_t* data, size_t size);
  // The built-in PNG resource of that id, or null.
  static std::shared_ptr<CBitmap> fromResource(int id);

  int getWidth() const { return pixels_.width(); }
  int getHeight() const { return pixels_.height(); }
  bool isLoaded() const { return !pixels_.empty(); }
  const PixelSurface& pixels() const { return pixels_; }
  PixelSurface& pixels() { return pixels_; }

 private:
  PixelSurface pixels_;
};

using CBitmapRef = std::shared_ptr<CBitmap>;
