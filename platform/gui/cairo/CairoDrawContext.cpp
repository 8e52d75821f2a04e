/*
 * Paints lines, shapes, text and bitmaps through cairo directly into the memory of a PixelSurface.
 * That memory is borrowed, so the surface must outlive the context and keep its size meanwhile.
 * Drawing calls shift their coordinates by origin, set the cairo state they depend on from the
 * inherited colours, line width and font, then paint; setClipRect takes its rectangle without that
 * shift. Text measuring and drawing share applyFont, so both see the same face and options, and
 * the face itself is built once and shared by the contexts of the process.
 */
#include "platform/gui/cairo/CairoDrawContext.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

#include "platform/gui/GuiResources.h"

namespace {

// One FreeType face of the bundled font for the process; null when the binary has none.
cairo_font_face_t* bundledFace() {
  static cairo_font_face_t* face = nullptr;
  static std::once_flag once;
  // Runs once even when several threads ask first together. A step that fails leaves face null for
  // good, with no second attempt, and applyFont then selects a font by name.
  std::call_once(once, [] {
    const GuiResources::Blob blob = GuiResources::font();
    if (!blob) return;
    static FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    FT_Face ft = nullptr;
    // FreeType reads the font from blob.data in place instead of copying it, so those bytes must
    // stay valid as long as the face is used; the library is static for the same reason.
    if (FT_New_Memory_Face(library, blob.data, static_cast<FT_Long>(blob.size), 0, &ft) != 0) return;
    face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  });
  return face;
}

}  // namespace

std::unique_ptr<CDrawContext> createDrawContext(PixelSurface& surface) {
  return std::make_unique<CairoDrawContext>(surface);
}

CairoDrawContext::CairoDrawContext(PixelSurface& px) {
  surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_ARGB32,
                                                px.width(), px.height(), px.strideBytes());
  cr = cairo_create(surface);
  clip = px.bounds();
}

CairoDrawContext::~CairoDrawContext() {
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

void CairoDrawContext::setClipRect(const CRect& r) {
  clip = r;
  // cairo_clip can only shrink the current clip, so without the reset a new rectangle would be
  // intersected with the previous one.
  cairo_reset_clip(cr);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_clip(cr);
}

void CairoDrawContext::setColor(const CColor& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CairoDrawContext::applyStrokeState() {
  cairo_set_line_width(cr, lineWidth);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
}

void CairoDrawContext::drawLine(const CPoint& a, const CPoint& b) {
  applyStrokeState();
  // Odd widths sit on pixel centres so that a straight line covers whole pixels.
  const double h = (lineWidth % 2) ? 0.5 : 0.0;
  // With width 1, a line from (2, 10) to (5, 10) runs from x 2.5 to 5.5 at y 10.5; the square caps
  // add half a pixel at each end, so it fills pixels 2 to 5 of row 10, end point included.
  cairo_move_to(cr, a.x + origin.x + h, a.y + origin.y + h);
  cairo_line_to(cr, b.x + origin.x + h, b.y + origin.y + h);
  setColor(frameColor);
  cairo_stroke(cr);
}

void CairoDrawContext::drawRect(const CRect& r0, CDrawStyle style) {
  const CRect r = r0.offset(origin.x, origin.y);
  applyStrokeState();
  if (style != kDrawStroked) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    setColor(fillColor);
    cairo_fill(cr);
    // The fill switched antialiasing off, so the stroke settings are put back before the frame is
    // drawn.
    applyStrokeState();
  }
  if (style != kDrawFilled) {
    // The stroke lies inside the rectangle.
    const double h = lineWidth / 2.0;
    // The path runs half a line width inside the edge: for a 10 pixel wide rectangle at 0 and
    // width 2 it goes from 1 to 9, and the stroke covers 0 to 2 and 8 to 10.
    cairo_rectangle(cr, r.left + h, r.top + h, r.width() - lineWidth, r.height() - lineWidth);
    setColor(frameColor);
    cairo_stroke(cr);
  }
}

void CairoDrawContext::drawEllipse(const CRect& r0, CDrawStyle style) {
  const CRect r = r0.offset(origin.x, origin.y);
  if (r.isEmpty()) return;
  applyStrokeState();
  // Builds a unit circle under a scaled matrix. cairo_restore brings the matrix back but keeps the
  // path, so the later stroke uses an unscaled pen of even thickness. An inset of half the line
  // width keeps the stroke inside the rectangle.
  auto path = [&](double inset) {
    cairo_save(cr);
    cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    cairo_scale(cr, r.width() / 2.0 - inset, r.height() / 2.0 - inset);
    cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
    cairo_restore(cr);
  };
  if (style != kDrawStroked) {
    path(0);
    setColor(fillColor);
    cairo_fill(cr);
  }
  if (style != kDrawFilled) {
    path(lineWidth / 2.0);
    setColor(frameColor);
    cairo_stroke(cr);
  }
}

void CairoDrawContext::applyFont(cairo_t* cr, const CFontDesc& f) {
  if (cairo_font_face_t* face = bundledFace()) {
    cairo_set_font_face(cr, face);
  } else {
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           f.isBold() ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr, f.getSize());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

int CairoDrawContext::getStringWidth(std::string_view utf8) {
  applyFont(cr, *font);
  // cairo wants a terminated string, which a string_view does not promise, hence the copy.
  const std::string s(utf8);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, s.c_str(), &ext);
  // The advance is where the next text would start, not the extent of the ink; with metrics
  // hinting off it can be fractional, so 41.6 gives 42.
  return static_cast<int>(ext.x_advance + 0.5);
}

void CairoDrawContext::drawString(std::string_view utf8, const CRect& r0, CHoriTxtAlign align) {
  const CRect r = r0.offset(origin.x, origin.y);
  if (r.isEmpty() || utf8.empty()) return;
  applyFont(cr, *font);
  const std::string s(utf8);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, s.c_str(), &ext);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double x = r.left;
  if (align == kCenterText) x = r.left + (r.width() - ext.x_advance) / 2.0;
  if (align == kRightText) x = r.right - ext.x_advance;
  // The baseline puts the ascent-plus-descent cell in the middle of the rectangle.
  const double y = r.top + (r.height() - (fe.ascent + fe.descent)) / 2.0 + fe.ascent;
  // The clip to the text's rectangle is temporary; the restore brings back the one from
  // setClipRect.
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_clip(cr);
  // Start and baseline snap to whole pixels. With top 0, height 20, ascent 11 and descent 3 the
  // baseline is (20 - 14) / 2 + 11 = 14.
  cairo_move_to(cr, static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
  setColor(fontColor);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

void CairoDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& dest0, const CPoint& offset) {
  // Held for the whole draw: the pixels outlive an unload from another editor's thread.
  const std::shared_ptr<const PixelSurface> pixels = bitmap.drawPixels();
  if (!pixels || pixels->empty()) return;
  const CRect dest = dest0.offset(origin.x, origin.y);
  const PixelSurface& px = *pixels;
  cairo_surface_t* img = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(px.data())), CAIRO_FORMAT_ARGB32, px.width(), px.height(),
      px.strideBytes());
  cairo_save(cr);
  // The image's origin is moved so that offset lands on the top left of dest: with dest at (100,
  // 50) and offset (0, 80) the image starts at (100, -30), and its row 80 appears at y 50.
  cairo_set_source_surface(cr, img, dest.left - offset.x, dest.top - offset.y);
  // 1:1 from whole pixels: no filtering, no bleeding of neighbouring film-strip frames.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
  const CRect visible = dest.intersect(CRect::ofSize(dest.left - offset.x, dest.top - offset.y, px.width(), px.height()));
  cairo_rectangle(cr, visible.left, visible.top, visible.width(), visible.height());
  cairo_fill(cr);
  // Restoring drops the context's reference to img, so the destroy below frees the wrapper while
  // the pixels it points to are still held.
  cairo_restore(cr);
  cairo_surface_destroy(img);
}
