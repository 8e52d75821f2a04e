#pragma once
// An image held as premultiplied pixels; shared by the controls that show it. A bitmap of a
// built-in image knows its size from the PNG header at once and decodes its pixels when
// first drawn (or asked for), so an editor that is never shown costs no decoding; it can
// let go of them again (unload) and decodes them anew when next needed. Any thread may draw
// it: each draw holds the pixels it draws from.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gui/CRect.h"
#include "platform/gui/PixelSurface.h"
#include "platform/os/Mutex.h"

class CBitmap {
 public:
  CBitmap(int width, int height);
  explicit CBitmap(PixelSurface&& pixels);
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Null for data that does not decode.
  static std::shared_ptr<CBitmap> fromPng(const uint8_t* data, size_t size);
  // PNG data that outlives the bitmap (built into the binary), decoded at first use; null
  // when the header is no PNG's.
  static std::shared_ptr<CBitmap> fromLastingPng(const uint8_t* data, size_t size);
  // The built-in PNG resource of that id, or null; decoded at first use.
  static std::shared_ptr<CBitmap> fromResource(int id);

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Whether there are pixels to draw (decodes them first when needed).
  bool isLoaded() const { return drawPixels() != nullptr; }
  // The pixels, decoded first when needed: for drawing, they stay valid while the answer is
  // held, even across an unload; null when the image does not decode (or, this time, when
  // its lock could not be had).
  std::shared_ptr<const PixelSurface> drawPixels() const;
  // The pixels as a reference (empty when the image does not decode); valid until unload.
  const PixelSurface& pixels() const;
  PixelSurface& pixels();
  // Whether the pixels are decoded now (never decodes).
  bool isDecoded() const;
  // A resource image lets go of its decoded pixels; one made from pixels keeps them.
  void unload();

  // Pixel sets of the process decoded from lasting PNG data and alive now (kept by a bitmap
  // or a draw), and their bytes.
  static int decodedImages();
  static int64_t decodedBytes();

 private:
  CBitmap(int width, int height, const uint8_t* source, size_t sourceSize);
  std::shared_ptr<PixelSurface> decodeSource() const;

  int width_ = 0;
  int height_ = 0;
  // The PNG bytes of a resource image (built into the binary, never freed), else null.
  const uint8_t* source_ = nullptr;
  size_t sourceSize_ = 0;
  // Guards pixels_ (decoding included) of an image decoded from its source; one made from
  // pixels keeps them for good and needs no lock. Without the lock (held past its bounded wait
  // by a hung thread) a draw draws nothing and an unload keeps the pixels until the next one.
  mutable plat::Mutex lock_;
  mutable std::shared_ptr<PixelSurface> pixels_;
  mutable bool tried_ = false;  // a decode was tried since the last unload
  PixelSurface noPixels_;       // what pixels() answers for an image that does not decode
};

using CBitmapRef = std::shared_ptr<CBitmap>;
