#include "platform/gui/CBitmap.h"

#include "platform/gui/GuiResources.h"
#include "platform/gui/PngCodec.h"

std::shared_ptr<CBitmap> CBitmap::fromPng(const uint8_t* data, size_t size) {
  PixelSurface px;
  if (!PngCodec::decode(data, size, px)) return nullptr;
  return std::make_shared<CBitmap>(std::move(px));
}

std::shared_ptr<CBitmap> CBitmap::fromResource(int id) {
  const GuiResources::Blob blob = GuiResources::png(id);
  return blob ? fromPng(blob.data, blob.size) : nullptr;
}
