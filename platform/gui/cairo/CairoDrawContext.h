#pragma once
// The Linux back end of the draw context: cairo over an image surface that wraps a
// PixelSurface's memory. Text uses the bundled sans face through FreeType with fixed options
// (grey antialiasing, slight hinting, no hinted metrics), so desktop settings never apply.
#include <cairo.h>

#include "platform/gui/CDrawContext.h"

class CairoDrawContext : public CDrawContext {
 public:
  explicit CairoDrawContext(PixelSurface& surface);
  ~CairoDrawContext() override;

  void setClipRect(const CRect& r) override;
  void drawLine(const CPoint& from, const CPoint& to) override;
  void drawRect(const CRect& r, CDrawStyle style) override;
  void drawEllipse(const CRect& r, CDrawStyle style) override;
  void drawString(std::string_view utf8, const CRect& r, CHoriTxtAlign align) override;
  int getStringWidth(std::string_view utf8) override;
  CFontMetrics getFontMetrics() override;
  void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset) override;

  cairo_t* native() const { return cr; }
  // Sets the bundled face (or a fallback) at the font's pixel size on any cairo context.
  static void applyFont(cairo_t* cr, const CFontDesc& font);

 private:
  void setColor(const CColor& c);
  void applyStrokeState();
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};
