/*
 * Draws into a PixelSurface's memory by two routes: GDI+ handles lines, outlines, ellipses and
 * text through a bitmap wrapped around that memory, while rectangle fills and images are blended
 * by the surface itself. The clip is therefore kept twice, in the Graphics object and in the clip
 * field, and setClipRect must keep both equal. The surface is held by reference and must outlive
 * the context without being resized. GDI+ has to be running before any of its objects is made,
 * which the constructor sees to; fonts are created later, on the first text call.
 */
#include "platform/gui/win32/GdiplusDrawContext.h"

#include <algorithm>
#include <cmath>
#include <objidl.h>
#include <gdiplus.h>
#include <mutex>
#include <string>

#include "platform/gui/GuiResources.h"
#include "platform/os/Text.h"

using namespace Gdiplus;

namespace {

// GDI+ takes alpha first and expects straight, not premultiplied, colour values.
Color toColor(const CColor& c) { return Color(c.alpha, c.red, c.green, c.blue); }

// Gives an empty string when the conversion fails, which the callers treat like empty text: width
// 0 and nothing drawn. wchar_t is 16 bits on Windows, so the units copy over one to one and
// surrogate pairs stay whole.
std::wstring wide(std::string_view utf8) {
  std::u16string u;
  if (!plat::utf8ToUtf16(utf8, u)) return {};
  return std::wstring(u.begin(), u.end());
}

// The bundled face in a private collection (never installed for the process).
PrivateFontCollection* fonts() {
  static PrivateFontCollection* collection = nullptr;
  static std::once_flag once;
  // Must first run after GDI+ has started, since the collection made here is kept for the whole
  // process and never rebuilt. Without a bundled font it stays empty, and makeFont falls back to
  // Arial.
  std::call_once(once, [] {
    const GuiResources::Blob blob = GuiResources::font();
    collection = new PrivateFontCollection();
    if (blob) collection->AddMemoryFont(blob.data, static_cast<INT>(blob.size));
  });
  return collection;
}

std::unique_ptr<Font> makeFont(const CFontDesc& d) {
  PrivateFontCollection* pc = fonts();
  FontFamily family;
  INT found = 0;
  if (pc && pc->GetFamilyCount() > 0) pc->GetFamilies(1, &family, &found);
  // UnitPixel makes the size a pixel height whatever the display's DPI.
  if (found == 1) return std::make_unique<Font>(&family, static_cast<REAL>(d.getSize()), FontStyleRegular, UnitPixel);
  return std::make_unique<Font>(L"Arial", static_cast<REAL>(d.getSize()), FontStyleRegular, UnitPixel);
}

}  // namespace

bool GdiplusDrawContext::startGdiplus() {
  static bool ok = false;
  static std::once_flag once;
  // The outcome of the first attempt is kept: later calls return it without trying again. The
  // token is not stored, so GDI+ stays up until the process ends.
  std::call_once(once, [] {
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ok = GdiplusStartup(&token, &input, nullptr) == Ok;
  });
  return ok;
}

std::unique_ptr<CDrawContext> createDrawContext(PixelSurface& surface) {
  return std::make_unique<GdiplusDrawContext>(surface);
}

GdiplusDrawContext::GdiplusDrawContext(PixelSurface& px) : surface(px) {
  startGdiplus();
  // PARGB matches the surface's premultiplied pixels, so GDI+ and the surface's own blending can
  // take turns on the same memory without conversion.
  target = std::make_unique<Bitmap>(px.width(), px.height(), px.strideBytes(), PixelFormat32bppPARGB,
                                    reinterpret_cast<BYTE*>(px.data()));
  g = std::make_unique<Graphics>(target.get());
  // Pixel x then spans x to x + 1, as in cairo. The half-pixel shifts in the drawing methods count
  // on this.
  g->SetPixelOffsetMode(PixelOffsetModeHalf);
  g->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  clip = px.bounds();
}

GdiplusDrawContext::~GdiplusDrawContext() {
  gdiFont.reset();
  // The Graphics object draws into target, so it has to go first.
  g.reset();
  target.reset();
}

void GdiplusDrawContext::setClipRect(const CRect& r) {
  // Kept for drawRect and drawBitmap, whose direct writes bypass the GDI+ clip, and for
  // drawString, which restores the clip from it.
  clip = r;
  g->SetClip(Rect(r.left, r.top, r.width(), r.height()));
}

void GdiplusDrawContext::drawLine(const CPoint& a, const CPoint& b) {
  g->SetSmoothingMode(antialias ? SmoothingModeAntiAlias : SmoothingModeNone);
  Pen pen(toColor(frameColor), static_cast<REAL>(lineWidth));
  const REAL h = (lineWidth % 2) ? 0.5f : 0.0f;
  // With width 1, a horizontal line at y 10 is drawn at 10.5 and fills row 10 alone; an even width
  // is centred on the pixel boundary and needs no shift.
  g->DrawLine(&pen, a.x + origin.x + h, a.y + origin.y + h, b.x + origin.x + h, b.y + origin.y + h);
}

void GdiplusDrawContext::drawRect(const CRect& r0, CDrawStyle style) {
  const CRect r = r0.offset(origin.x, origin.y);
  // The fill comes before the frame, so that the outline ends up on top.
  if (style != kDrawStroked) surface.blendFill(r, fillColor, clip);
  if (style != kDrawFilled) {
    g->SetSmoothingMode(antialias ? SmoothingModeAntiAlias : SmoothingModeNone);
    Pen pen(toColor(frameColor), static_cast<REAL>(lineWidth));
    const REAL h = lineWidth / 2.0f;
    // The pen is centred on its path, so the path moves in by half its width on each side: a 10
    // pixel wide rectangle at 0 with width 2 is traced from 1 to 9 and stays within 0 to 10.
    g->DrawRectangle(&pen, r.left + h, r.top + h, r.width() - static_cast<REAL>(lineWidth),
                     r.height() - static_cast<REAL>(lineWidth));
  }
}

void GdiplusDrawContext::drawEllipse(const CRect& r0, CDrawStyle style) {
  const CRect r = r0.offset(origin.x, origin.y);
  g->SetSmoothingMode(antialias ? SmoothingModeAntiAlias : SmoothingModeNone);
  if (style != kDrawStroked) {
    SolidBrush brush(toColor(fillColor));
    g->FillEllipse(&brush, r.left, r.top, r.width(), r.height());
  }
  if (style != kDrawFilled) {
    Pen pen(toColor(frameColor), static_cast<REAL>(lineWidth));
    const REAL h = lineWidth / 2.0f;
    g->DrawEllipse(&pen, r.left + h, r.top + h, r.width() - static_cast<REAL>(lineWidth),
                   r.height() - static_cast<REAL>(lineWidth));
  }
}

Font& GdiplusDrawContext::currentFont() {
  // Remembers the description the font was made from and compares size and name with the current
  // one. The returned reference holds only until a call that finds a different font, which
  // replaces the object.
  if (!gdiFont || !gdiFontOf || gdiFontOf->getSize() != font->getSize() || gdiFontOf->getName() != font->getName()) {
    gdiFont = makeFont(*font);
    gdiFontOf = font;
  }
  return *gdiFont;
}

int GdiplusDrawContext::getStringWidth(std::string_view utf8) {
  const std::wstring w = wide(utf8);
  if (w.empty()) return 0;
  Font* f = &currentFont();
  RectF box;
  g->MeasureString(w.c_str(), static_cast<INT>(w.size()), f, PointF(0, 0), StringFormat::GenericTypographic(), &box);
  return static_cast<int>(box.Width + 0.5f);
}

namespace {

// The font's cell above and below the baseline, in pixels.
void cellOf(const Font& f, REAL& ascent, REAL& descent) {
  FontFamily family;
  ascent = f.GetSize() * 0.905f;  // the bundled face's proportions, should the family not answer
  descent = f.GetSize() * 0.212f;
  if (f.GetFamily(&family) != Ok) return;
  const REAL em = family.GetEmHeight(FontStyleRegular);
  if (em <= 0) return;
  // Design units are scaled to pixels: an ascent of 900 in an em of 1000 gives 18 at size 20. The
  // early returns above keep the estimates and avoid dividing by a zero em.
  ascent = f.GetSize() * family.GetCellAscent(FontStyleRegular) / em;
  descent = f.GetSize() * family.GetCellDescent(FontStyleRegular) / em;
}

}  // namespace

CFontMetrics GdiplusDrawContext::getFontMetrics() {
  Font* f = &currentFont();
  REAL ascent = 0, descent = 0;
  cellOf(*f, ascent, descent);
  // Rounded up so that whole pixels hold the cell: 10.86 and 2.54 become 11 and 3.
  return {static_cast<int>(std::ceil(ascent)), static_cast<int>(std::ceil(descent))};
}

void GdiplusDrawContext::drawString(std::string_view utf8, const CRect& r0, CHoriTxtAlign align) {
  const CRect r = r0.offset(origin.x, origin.y);
  const std::wstring w = wide(utf8);
  if (r.isEmpty() || w.empty()) return;
  Font* f = &currentFont();
  // Placed from a point, not laid out in the rectangle: a layout rectangle lower than the
  // font's line drops the line altogether. The baseline sits as on the other platform: the
  // cell centred in the rectangle; the clip cuts what sticks out.
  StringFormat format(StringFormat::GenericTypographic());
  // Keeps the text on one line, lets glyphs reach past the layout box and stops partly fitting
  // lines from being left out.
  format.SetFormatFlags((format.GetFormatFlags() | StringFormatFlagsNoWrap | StringFormatFlagsNoClip) &
                        ~StringFormatFlagsLineLimit);
  RectF box;
  g->MeasureString(w.c_str(), static_cast<INT>(w.size()), f, PointF(0, 0), &format, &box);
  REAL ascent = 0, descent = 0;
  cellOf(*f, ascent, descent);
  REAL x = static_cast<REAL>(r.left);
  if (align == kCenterText) x = r.left + (r.width() - box.Width) / 2.0f;
  if (align == kRightText) x = r.right - box.Width;
  const REAL baseline = r.top + (r.height() - (ascent + descent)) / 2.0f + ascent;
  SolidBrush brush(toColor(fontColor));
  g->SetClip(Rect(r.left, r.top, r.width(), r.height()), CombineModeIntersect);
  // DrawString takes the top of the cell, not the baseline, so the baseline is rounded first and
  // the ascent then subtracted. With top 0, height 20, ascent 10.86 and descent 2.54 the baseline
  // is 14.16, rounded to 14, and the text is placed at y 3.14.
  g->DrawString(w.c_str(), static_cast<INT>(w.size()), f,
                PointF(std::floor(x + 0.5f), std::floor(baseline + 0.5f) - ascent), &format, &brush);
  // Replaces the narrowed clip with the full one; otherwise later drawing would stay confined to
  // this text's rectangle.
  g->SetClip(Rect(clip.left, clip.top, clip.width(), clip.height()));
}

void GdiplusDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& dest0, const CPoint& offset) {
  // Held for the whole draw: the pixels outlive an unload from another editor's thread.
  const std::shared_ptr<const PixelSurface> pixels = bitmap.drawPixels();
  if (!pixels || pixels->empty()) return;
  const CRect dest = dest0.offset(origin.x, origin.y);
  // 1:1 from whole pixels: no scaling, no bleeding between a film strip's frames.
  surface.blendFrom(*pixels, CRect::ofSize(offset.x, offset.y, dest.width(), dest.height()), dest.left, dest.top, clip);
}
