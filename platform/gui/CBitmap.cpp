/*
 * Holds an image's pixels, either given at construction or decoded from lasting PNG bytes at first
 * use. source_ tells the two apart: when it is null, pixels_ keeps the same surface and is read
 * without the lock; otherwise drawPixels, isDecoded and unload touch pixels_ only under lock_.
 * Process-wide counters follow the decoded sets until their last owner lets go.
 */
#include "platform/gui/CBitmap.h"

#include <atomic>

#include "platform/gui/GuiResources.h"
#include "platform/gui/PngCodec.h"

namespace {

// Atomic, because decodes and releases of different bitmaps share no lock.
std::atomic<int> gDecodedImages{0};
std::atomic<int64_t> gDecodedBytes{0};

int64_t byteSize(const PixelSurface& p) { return static_cast<int64_t>(p.strideBytes()) * p.height(); }

}  // namespace

CBitmap::CBitmap(int width, int height) : pixels_(std::make_shared<PixelSurface>(width, height)) {
  width_ = pixels_->width();
  height_ = pixels_->height();
}

CBitmap::CBitmap(PixelSurface&& pixels) : pixels_(std::make_shared<PixelSurface>(std::move(pixels))) {
  width_ = pixels_->width();
  height_ = pixels_->height();
}

CBitmap::CBitmap(int width, int height, const uint8_t* source, size_t sourceSize)
    : width_(width), height_(height), source_(source), sourceSize_(sourceSize) {}

CBitmap::~CBitmap() = default;

std::shared_ptr<CBitmap> CBitmap::fromPng(const uint8_t* data, size_t size) {
  PixelSurface px;
  if (!PngCodec::decode(data, size, px)) return nullptr;
  return std::make_shared<CBitmap>(std::move(px));
}

std::shared_ptr<CBitmap> CBitmap::fromLastingPng(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  if (!PngCodec::readSize(data, size, w, h)) return nullptr;
  // The constructor for lasting data is private, so make_shared cannot reach it. Only the pointer
  // is kept, hence the need for data that outlives the bitmap.
  return std::shared_ptr<CBitmap>(new CBitmap(w, h, data, size));
}

std::shared_ptr<CBitmap> CBitmap::fromResource(int id) {
  const GuiResources::Blob blob = GuiResources::png(id);
  return blob ? fromLastingPng(blob.data, blob.size) : nullptr;
}

std::shared_ptr<PixelSurface> CBitmap::decodeSource() const {
  auto px = std::make_unique<PixelSurface>();
  // Data whose pixels do not match its header draws nothing rather than something else.
  if (!PngCodec::decode(source_, sourceSize_, *px) || px->width() != width_ || px->height() != height_) return nullptr;
  gDecodedImages.fetch_add(1);
  gDecodedBytes.fetch_add(byteSize(*px));
  // The deleter takes back what was counted above. It measures the surface again, so its size must
  // not change in between or the byte count drifts.
  return std::shared_ptr<PixelSurface>(px.release(), [](PixelSurface* p) {
    gDecodedImages.fetch_sub(1);
    gDecodedBytes.fetch_sub(byteSize(*p));
    delete p;
  });
}

std::shared_ptr<const PixelSurface> CBitmap::drawPixels() const {
  if (!source_) return pixels_;
  plat::MutexHold hold(lock_);
  if (!hold.held()) return nullptr;
  // Data that does not decode is not tried again at every draw.
  if (!pixels_ && source_ && !tried_) {
    pixels_ = decodeSource();
    tried_ = true;
  }
  return pixels_;
}

const PixelSurface& CBitmap::pixels() const {
  // This owner ends with the call; the reference stays valid through the bitmap's own pixels_.
  const auto px = drawPixels();
  return px ? *px : noPixels_;
}

PixelSurface& CBitmap::pixels() {
  const auto px = drawPixels();
  return px ? const_cast<PixelSurface&>(*px) : noPixels_;
}

bool CBitmap::isDecoded() const {
  if (!source_) return pixels_ != nullptr;
  plat::MutexHold hold(lock_);
  return hold.held() && pixels_ != nullptr;
}

void CBitmap::unload() {
  if (!source_) return;
  std::shared_ptr<PixelSurface> old;
  {
    plat::MutexHold hold(lock_);
    if (!hold.held()) return;
    old.swap(pixels_);
    // Clearing this lets the next draw decode again, even after an earlier failure.
    tried_ = false;
  }
  // Freed outside the lock; a draw still holding them keeps them until it ends.
}

int CBitmap::decodedImages() { return gDecodedImages.load(); }
int64_t CBitmap::decodedBytes() { return gDecodedBytes.load(); }
