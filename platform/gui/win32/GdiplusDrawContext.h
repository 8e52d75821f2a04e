#pragma once
// The Windows back end of the draw context: GDI+ over a PARGB bitmap that wraps a
// PixelSurface's memory. Images 1:1 and filled rectangles go straight into that memory (Wine's
// GDI+ draws into a bitmap one pixel call at a time: a whole window took a tenth of a second). Text uses the bundled font from a private collection, measured and
// drawn with the typographic format (no padding) and grey antialiasing.
#include <windows.h>

#include <memory>

#include "platform/gui/CDrawContext.h"

namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
}  // namespace Gdiplus

class GdiplusDrawContext : public CDrawContext {
 public:
  explicit GdiplusDrawContext(PixelSurface& surface);
  ~GdiplusDrawContext() override;

  void setClipRect(const CRect& r) override;
  void drawLine(const CPoint& from, const CPoint& to) override;
  void drawRect(const CRect& r, CDrawStyle style) override;
  void drawEllipse(const CRect& r, CDrawStyle style) override;
  void drawString(std::string_view utf8, const CRect& r, CHoriTxtAlign align) override;
  int getStringWidth(std::string_view utf8) override;
  CFontMetrics getFontMetrics() override;
  void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset) override;

  // Starts GDI+ for the process on first use (never from DllMain).
  static bool startGdiplus();

 private:
  // The GDI+ font of the current font description, made again only when that changes
  // (a menu measures and draws hundreds of texts in one font).
  Gdiplus::Font& currentFont();

  PixelSurface& surface;
  std::unique_ptr<Gdiplus::Bitmap> target;
  std::unique_ptr<Gdiplus::Graphics> g;
  std::unique_ptr<Gdiplus::Font> gdiFont;
  CFontRef gdiFontOf;
};
