#pragma once
// The one drawing interface of the toolkit. Views and controls draw only through it; each
// platform has one back end (cairo on Linux, GDI+ on Windows) that draws into a PixelSurface.
// Coordinates are whole pixels relative to the current origin; a line of odd width is centred
// on pixel centres, so a 1-pixel line covers exactly one row or column.
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CRect.h"

enum CDrawStyle { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// The vertical extent of a font's glyph cell in whole pixels (rounded up): a line of text
// needs ascent + descent pixels.
struct CFontMetrics {
  int ascent = 0;
  int descent = 0;
  int height() const { return ascent + descent; }
};

class CDrawContext {
 public:
  virtual ~CDrawContext() = default;

  void setFrameColor(const CColor& c) { frameColor = c; }
  void setFillColor(const CColor& c) { fillColor = c; }
  void setFontColor(const CColor& c) { fontColor = c; }
  void setLineWidth(int w) { lineWidth = w < 1 ? 1 : w; }
  void setAntialias(bool on) { antialias = on; }
  void setFont(const CFontRef& f) { font = f ? f : normalFont(); }
  const CColor& getFrameColor() const { return frameColor; }
  const CColor& getFillColor() const { return fillColor; }
  const CColor& getFontColor() const { return fontColor; }
  int getLineWidth() const { return lineWidth; }
  bool getAntialias() const { return antialias; }
  const CFontRef& getFont() const { return font; }

  // The origin moves every later drawing (containers draw their children through it).
  void setOrigin(const CPoint& p) { origin = p; }
  const CPoint& getOrigin() const { return origin; }
  // The clip rectangle is in the context's absolute pixels (not moved by the origin).
  virtual void setClipRect(const CRect& r) = 0;
  const CRect& getClipRect() const { return clip; }

  virtual void drawLine(const CPoint& from, const CPoint& to) = 0;
  virtual void drawRect(const CRect& r, CDrawStyle style = kDrawStroked) = 0;
  virtual void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked) = 0;
  // UTF-8 text, vertically centred on its baseline in r, clipped to r.
  virtual void drawString(std::string_view utf8, const CRect& r, CHoriTxtAlign align = kCenterText) = 0;
  virtual int getStringWidth(std::string_view utf8) = 0;
  // The current font's cell, as drawString places it.
  virtual CFontMetrics getFontMetrics() = 0;
  // Copies the part of the bitmap that starts at offset 1:1 into dest (film-strip frames).
  virtual void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset = {}) = 0;

 protected:
  CColor frameColor = kBlackCColor;
  CColor fillColor = kWhiteCColor;
  CColor fontColor = kWhiteCColor;
  int lineWidth = 1;
  bool antialias = true;
  CFontRef font = normalFont();
  CPoint origin;
  CRect clip;
};

// The text as it fits `width` pixels in the context's current font: whole when it fits,
// otherwise cut at a character and ended with an ellipsis; empty when not even that fits.
std::string fitText(CDrawContext& context, std::string_view utf8, int width);

// The platform's back end over a surface; the clip starts as the whole surface.
std::unique_ptr<CDrawContext> createDrawContext(PixelSurface& surface);
