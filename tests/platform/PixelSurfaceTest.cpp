// Drawing over what a surface holds: premultiplied source over destination, rounded per
// channel, only inside the clip; and the platform's draw context (cairo here, GDI+ on
// Windows) puts images and filled rectangles down the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/PixelSurface.h"

namespace pixel_surface_test {

namespace {

// One channel of source over destination, exactly: s + d * (255 - sa) / 255, rounded.
uint32_t overExact(uint32_t s, uint32_t d) {
  const double keep = (255 - (s >> 24)) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double c = ((s >> shift) & 255) + ((d >> shift) & 255) * keep;
    out |= static_cast<uint32_t>(c + 0.5) << shift;
  }
  return out;
}

int channelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return most;
}

// Source colours from clear to opaque, over destinations from clear to opaque.
const CColor kSources[] = {{200, 40, 90, 0}, {255, 255, 255, 1}, {250, 10, 10, 100}, {0, 128, 255, 128},
                           {13, 200, 77, 254}, {30, 160, 90, 255}};
const CColor kDestinations[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {90, 20, 240, 255}, {120, 60, 30, 64}};

TEST(PixelSurface, BlendsEverySourceOverEveryDestinationExactly) {
  for (const CColor& sc : kSources)
    for (const CColor& dc : kDestinations) {
      PixelSurface src(3, 2), dst(3, 2);
      src.fill(sc);
      dst.fill(dc);
      dst.blendFrom(src, src.bounds(), 0, 0, dst.bounds());
      const uint32_t s = PixelSurface::premultiply(sc), d = PixelSurface::premultiply(dc);
      EXPECT_EQ(dst.at(1, 1), overExact(s, d)) << std::hex << s << " over " << d;
      PixelSurface filled(3, 2);
      filled.fill(dc);
      filled.blendFill(CRect(0, 0, 3, 2), sc, filled.bounds());
      EXPECT_EQ(filled.at(2, 0), overExact(s, d)) << std::hex << s << " over " << d;
    }
}

TEST(PixelSurface, BlendsOnlyWhereSourceDestinationAndClipMeet) {
  PixelSurface src(10, 10), dst(20, 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.at(x, y) = 0xff000000u | static_cast<uint32_t>(y * 10 + x);
  const uint32_t under = PixelSurface::premultiply(CColor(1, 2, 3, 255));
  dst.fill(CColor(1, 2, 3, 255));
  // The source's rectangle sticks out of it on the left and top; the clip cuts the right.
  dst.blendFrom(src, CRect(-2, -3, 8, 7), 5, 5, CRect(0, 0, 12, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 7 && x < 12 && y >= 8 && y < 15;  // source (0..4, 0..6) at (7, 8)
      const uint32_t want = inside ? 0xff000000u | static_cast<uint32_t>((y - 8) * 10 + (x - 7)) : under;
      ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
    }
  dst.blendFill(CRect(-5, 18, 40, 40), CColor(9, 9, 9, 255), CRect(3, 0, 20, 19));
  EXPECT_EQ(dst.at(2, 18), under);
  EXPECT_EQ(dst.at(3, 18), PixelSurface::premultiply(CColor(9, 9, 9, 255)));
  EXPECT_EQ(dst.at(19, 18), PixelSurface::premultiply(CColor(9, 9, 9, 255)));
  EXPECT_EQ(dst.at(5, 19), under);
}

// Through the platform's own draw context: a frame of a film strip 1:1, clipped, and filled
// rectangles, each within one step of the exact blend.
TEST(PixelSurface, TheDrawContextPutsImagesAndFillsDownAsTheBlend) {
  PixelSurface strip(8, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) strip.at(x, y) = PixelSurface::premultiply(kSources[(x + y) % 6]);
  auto bitmap = std::make_shared<CBitmap>(PixelSurface(strip));
  for (const CColor& dc : kDestinations) {
    PixelSurface target(16, 16);
    target.fill(dc);
    {
      auto context = createDrawContext(target);
      context->setClipRect(CRect(0, 0, 16, 9));
      // The second frame (rows 6..11) at (4, 4): its last three rows fall outside the clip.
      context->drawBitmap(*bitmap, CRect::ofSize(4, 4, 8, 6), CPoint(0, 6));
      context->setClipRect(CRect(0, 10, 16, 16));
      context->setFillColor(kSources[3]);
      context->drawRect(CRect(2, 8, 14, 13), kDrawFilled);
    }
    const uint32_t d = PixelSurface::premultiply(dc);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t want = d;
        if (x >= 4 && x < 12 && y >= 4 && y < 9) want = overExact(strip.at(x - 4, y + 2), d);
        if (x >= 2 && x < 14 && y >= 10 && y < 13) want = overExact(PixelSurface::premultiply(kSources[3]), d);
        ASSERT_LE(channelDistance(target.at(x, y), want), 1) << x << "," << y << std::hex << " " << target.at(x, y)
                                                             << " want " << want;
      }
  }
}

}  // namespace

}  // namespace pixel_surface_test
