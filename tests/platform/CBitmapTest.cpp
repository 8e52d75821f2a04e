// A bitmap of built-in PNG data: its size at once, its pixels only when drawn, let go and
// decoded again on demand, never drawn half made from data that does not decode, and safe
// to draw from several threads while another one lets its pixels go.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/GuiResources.h"
#include "platform/gui/PngCodec.h"

namespace c_bitmap_test {

namespace {

bool samePixels(const PixelSurface& a, const PixelSurface& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), static_cast<size_t>(a.width()) * a.height() * 4) == 0;
}

// A 40 x 30 image with a partly transparent corner.
std::vector<uint8_t> samplePng() {
  PixelSurface px(40, 30);
  px.fill(CColor(30, 160, 90, 255));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) px.at(x, y) = PixelSurface::premultiply(CColor(250, 10, 10, 100));
  std::vector<uint8_t> bytes;
  PngCodec::encode(px, bytes);
  return bytes;
}

TEST(CBitmap, APngBitmapKnowsItsSizeAndDecodesWhenDrawn) {
  const std::vector<uint8_t> png = samplePng();
  PixelSurface expected;
  ASSERT_TRUE(PngCodec::decode(png.data(), png.size(), expected));
  const int images = CBitmap::decodedImages();
  const int64_t bytes = CBitmap::decodedBytes();

  CBitmapRef b = CBitmap::fromLastingPng(png.data(), png.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getWidth(), 40);
  EXPECT_EQ(b->getHeight(), 30);
  EXPECT_FALSE(b->isDecoded());
  EXPECT_EQ(CBitmap::decodedImages(), images);

  // Drawn into a surface: decoded now, once.
  PixelSurface target(40, 30);
  createDrawContext(target)->drawBitmap(*b, CRect(0, 0, 40, 30));
  EXPECT_TRUE(b->isDecoded());
  EXPECT_EQ(CBitmap::decodedImages(), images + 1);
  EXPECT_EQ(CBitmap::decodedBytes(), bytes + 40 * 30 * 4);
  EXPECT_EQ(target.at(20, 20), expected.at(20, 20));
  EXPECT_TRUE(samePixels(b->pixels(), expected));

  // Let go: the pixels a draw still holds stay whole; the bitmap decodes again when asked.
  const std::shared_ptr<const PixelSurface> held = b->drawPixels();
  b->unload();
  EXPECT_FALSE(b->isDecoded());
  EXPECT_EQ(CBitmap::decodedImages(), images + 1);  // the held pixels
  EXPECT_TRUE(samePixels(*held, expected));
  EXPECT_TRUE(samePixels(b->pixels(), expected));
  EXPECT_EQ(CBitmap::decodedImages(), images + 2);
  b.reset();
  EXPECT_EQ(CBitmap::decodedImages(), images + 1);  // still the held pixels
}

TEST(CBitmap, DataThatDoesNotDecodeDrawsNothingAndIsNotTriedAtEveryDraw) {
  std::vector<uint8_t> png = samplePng();
  png.resize(png.size() - 30);  // the image data cut short; the header is whole
  CBitmapRef b = CBitmap::fromLastingPng(png.data(), png.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getWidth(), 40);
  PixelSurface target(40, 30);
  target.fill(CColor(1, 2, 3, 255));
  const uint32_t before = target.at(5, 5);
  createDrawContext(target)->drawBitmap(*b, CRect(0, 0, 40, 30));
  EXPECT_EQ(target.at(5, 5), before);
  EXPECT_EQ(target.at(30, 25), before);
  EXPECT_FALSE(b->isLoaded());
  EXPECT_TRUE(b->pixels().empty());
  EXPECT_FALSE(b->isDecoded());
  // Not a PNG at all: no bitmap.
  png[1] = 'X';
  EXPECT_FALSE(CBitmap::fromLastingPng(png.data(), png.size()));
}

TEST(CBitmap, ABitmapMadeFromPixelsKeepsThemThroughAnUnload) {
  auto b = std::make_shared<CBitmap>(4, 3);
  b->pixels().at(1, 1) = 0xff102030u;
  b->unload();
  EXPECT_TRUE(b->isDecoded());
  EXPECT_EQ(b->pixels().at(1, 1), 0xff102030u);
}

// Threads draw one built-in image while another lets its pixels go again and again: every
// draw shows the image whole (the pixels it holds outlive the unload).
TEST(CBitmapRace, DrawsWhileAnotherThreadLetsThePixelsGo) {
  const GuiResources::Blob blob = GuiResources::png(1);
  ASSERT_TRUE(blob);
  CBitmapRef b = CBitmap::fromResource(1);
  ASSERT_TRUE(b);
  PixelSurface expected;
  ASSERT_TRUE(PngCodec::decode(blob.data, blob.size, expected));
  const CRect part(100, 100, 164, 132);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> drawers;
  for (int t = 0; t < 3; ++t)
    drawers.emplace_back([&] {
      PixelSurface target(64, 32);
      auto dc = createDrawContext(target);
      for (int i = 0; i < 40; ++i) {
        dc->drawBitmap(*b, CRect(0, 0, 64, 32), CPoint(part.left, part.top));
        for (int y = 0; y < 32; y += 7)
          for (int x = 0; x < 64; x += 9)
            if (target.at(x, y) != expected.at(part.left + x, part.top + y)) wrong.fetch_add(1);
      }
    });
  std::thread unloader([&] {
    while (!stop.load()) {
      b->unload();
      std::this_thread::yield();
    }
  });
  for (std::thread& t : drawers) t.join();
  stop.store(true);
  unloader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

}  // namespace c_bitmap_test
