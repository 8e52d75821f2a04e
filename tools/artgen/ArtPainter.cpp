/*
 * Draws the images of an instrument's interface with cairo: page and panel backgrounds, knobs,
 * buttons, selectors and other controls, at three sizes. paint() is the entry. It stores the
 * context, image id, size and scale factor k in members that the other methods read, clears the
 * surface, then draws the frames one below the other, each clipped and moved to its own origin.
 * Backgrounds take their wells, fields and labels from the layout tables, while control images are
 * shaped from the frame number and pixel size. text() narrows what is too wide and records in
 * overflows_ what still does not fit.
 */
#include "ArtPainter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/PanelLayout.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
// Splits 0xRRGGBB into the 0 to 1 range cairo expects. For 0x80D4FD that gives 128/255, 212/255
// and 253/255, about 0.50, 0.83 and 0.99.
constexpr Rgb hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// The instrument's colours.
constexpr Rgb kText = hex(0xE8E7E2);
constexpr Rgb kShadow = hex(0x22272A);
constexpr Rgb kWave = hex(0x80D4FD);
constexpr Rgb kSelector = hex(0x7B8A83);
constexpr Rgb kSelectorBack = hex(0x004466);
constexpr Rgb kDim = hex(0x585C5D);
// Shades of the panel between them.
constexpr Rgb kPanelTop = hex(0x30373B);
constexpr Rgb kPanelBottom = hex(0x1E2326);
constexpr Rgb kField = hex(0x111517);
constexpr Rgb kBorder = hex(0x3D474B);

void set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Fills the current path (or, without one, the whole surface) with a vertical gradient.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, bool wholeSurface) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, g);
  // Painting the whole surface still respects the clip, so it stays within the current frame. The
  // fill keeps its path so that a caller can stroke the outline next; a caller that does not must
  // drop the path itself.
  if (wholeSurface) cairo_paint(cr);
  else cairo_fill_preserve(cr);
  // The context holds its own reference to the source, so the pattern can be released here.
  cairo_pattern_destroy(g);
}

// Cuts a label at each semicolon. The result has at least one entry, and empty parts are kept so
// that positions still match columns or states: "a;;b" gives "a", "" and "b". The text must not be
// null.
std::vector<std::string> split(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = s; *p; ++p) {
    if (*p == ';') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

// Adds a rounded rectangle to the path and leaves filling or stroking to the caller. The radius is
// held to half the shorter side, so the corners cannot overlap: a 20 by 8 box asked for radius 5
// gets 4.
void ArtPainter::roundRect(double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2.0);
  // Without a new sub-path, cairo would join the first arc by a line to any current point, such as
  // the one text() leaves behind.
  cairo_new_sub_path(cr);
  // The y axis points down, so the four quarter arcs run clockwise from the top right corner and
  // cairo draws the straight sides between them.
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Scales both edges and takes the size as their difference, instead of scaling the width by
// itself. A box at 10 with width 5 and its neighbour at 15 then share the same scaled edge, with
// no gap or overlap from rounding.
void ArtPainter::designRect(int x, int y, int w, int h, double& px, double& py, double& pw, double& ph) const {
  px = scaleDesign(x, size);
  py = scaleDesign(y, size);
  pw = scaleDesign(x + w, size) - px;
  ph = scaleDesign(y + h, size) - py;
}

// Draws one line of text, centred vertically in the box; align is 0 for left, 1 for centre and 2
// for right. Null or empty text draws nothing, and a font size below kMinText * k is raised to it.
void ArtPainter::text(const char* s, double x, double y, double w, double h, double fontSize, bool boldFace, int align,
                      double r, double g, double b, double a) {
  if (!s || !*s) return;
  fontSize = std::max(fontSize, kMinText * k);
  cairo_save(cr);
  cairo_set_font_face(cr, boldFace ? bold : regular);
  cairo_set_font_size(cr, fontSize);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  // Unrounded metrics keep the measured width proportional to the font size. The options have to
  // be set before the measuring below, or it would not match what is drawn.
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
  cairo_text_extents_t te;
  cairo_text_extents(cr, s, &te);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // A text wider than its box (less a pixel each side) is narrowed, not made smaller.
  const double room = w - 2.0;
  double narrow = 1.0;
  if (te.x_advance > room && te.x_advance > 0) {
    // With a box of 60 the room is 58, so a text 80 wide is narrowed to 0.725. kMinNarrowing
    // limits this. Only a text that hits the limit can still be too wide; it is then reported but
    // drawn all the same.
    narrow = std::max(kMinNarrowing, room / te.x_advance);
    if (te.x_advance * narrow > room + 0.5)
      overflows_.push_back("image " + std::to_string(imageId + kGuiSizeIdOffset * size) + ": \"" + s + "\" is " +
                           std::to_string(static_cast<int>(te.x_advance * narrow + 0.5)) + " pixels in a box of " +
                           std::to_string(static_cast<int>(w)));
  }
  const double width = te.x_advance * narrow;
  double tx = x;
  if (align == 1) tx = x + (w - width) / 2.0;
  if (align == 2) tx = x + w - width;
  // The baseline is placed so that ascent plus descent sit in the middle: a height of 20 with
  // ascent 12 and descent 4 puts it 14 below the top.
  const double ty = y + (h - (fe.ascent + fe.descent)) / 2.0 + fe.ascent;
  // Moving before scaling keeps the start where it was computed, as the narrowing then acts only
  // from there to the right. Whole pixels keep the letters sharp.
  cairo_translate(cr, std::round(tx), std::round(ty));
  cairo_scale(cr, narrow, 1.0);
  cairo_move_to(cr, 0, 0);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_show_text(cr, s);
  cairo_restore(cr);
}

// Sets the members the other methods depend on, so none of them may run before it. The surface
// must be tall enough for im.frames frames of the height artSize gives.
void ArtPainter::paint(cairo_t* context, const ArtImage& im, int guiSize) {
  cr = context;
  imageId = im.id;
  size = guiSize;
  k = guiSize == 0 ? 1.0 : guiSize == 1 ? 1.5 : 2.0;
  const ArtSize as = artSize(im, guiSize);
  const double w = as.width, fh = as.frameHeight;
  cairo_save(cr);
  // Makes the surface transparent, so that parts a control leaves unpainted show what lies behind.
  // The save and restore bring the normal operator back for the drawing that follows.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  for (int f = 0; f < im.frames; ++f) {
    cairo_save(cr);
    // The clip is set before the move, in surface coordinates. It stops a glow or wide stroke from
    // running into the next frame, and the restore at the end of the loop lifts it again.
    cairo_rectangle(cr, 0, f * fh, w, fh);
    cairo_clip(cr);
    cairo_translate(cr, 0, f * fh);
    switch (im.kind) {
      case ArtKind::Page:
      case ArtKind::Panel: page(im); break;
      // The knob gets a single size and so assumes a square frame as wide as the image.
      case ArtKind::Knob: knob(f, im.frames, w); break;
      case ArtKind::Selector: selector(f, w, fh); break;
      case ArtKind::Radio: radio(im, f == 1, w, fh); break;
      case ArtKind::Lamp: lamp(f == 1, w, fh); break;
      case ArtKind::PadBack: padBack(f, w, fh); break;
      case ArtKind::Rating: rating(f, w, fh); break;
      case ArtKind::Scrollbar: scrollbar(w, fh); break;
      case ArtKind::Spare:
        set(cr, kShadow);
        cairo_paint(cr);
        break;
      // Other kinds are drawn as buttons, with the frame number as the state.
      default: button(im, f, w, fh); break;
    }
    cairo_restore(cr);
  }
}

// ---- Backgrounds ----------------------------------------------------------------------------

void ArtPainter::levelBars(const ArtImage& im) {
  // Twelve columns of 32 design pixels: six empty bar backgrounds, then the same six filled
  // (each: plain and alternate class, unselected, selected wave, selected filter shape).
  const ArtSize as = artSize(im, size);
  // Rounding gives columns of 32, 48 and 64 pixels at the three sizes, so each one starts on a
  // whole pixel.
  const double column = std::round(32 * k), H = as.height;
  for (int c = 0; c < 12; ++c) {
    const int kind = c % 6;
    // Selected wins over alternate in the colour choices below, so kinds 2 to 5 share one look and
    // only kinds 0 and 1 differ by class.
    const bool filled = c >= 6, alternate = kind % 2 == 1, selected = kind >= 2;
    const double x = c * column;
    cairo_rectangle(cr, x, 0, column, H);
    if (!filled) {
      set(cr, selected ? hex(0x14262E) : (alternate ? hex(0x0E1214) : hex(0x0B0F11)));
      cairo_fill(cr);
      continue;
    }
    const Rgb top = selected ? hex(0xFFD27A) : (alternate ? hex(0x5FB8E6) : kWave);
    fillVertical(cr, 0, H, top, selected ? hex(0x8A5A1C) : hex(0x1D4F6B), false);
    // fillVertical keeps its path. Without this the next rectangle would be added to it and this
    // column would be filled again.
    cairo_new_path(cr);
  }
}

// Paints a background in layers: gradient, grain, the edge for a page, the sections and controls
// of the layout, then texts special to two images. Image 75 is a strip of level bars and takes
// none of these.
void ArtPainter::page(const ArtImage& im) {
  if (im.id == 75) {
    levelBars(im);
    return;
  }
  const ArtSize as = artSize(im, size);
  const double W = as.width, H = as.height;
  fillVertical(cr, 0, H, kPanelTop, kPanelBottom, true);
  // A fine horizontal grain, so that large areas do not look flat.
  cairo_set_line_width(cr, 1.0);
  // The half-pixel start lets a one-pixel line cover one row instead of half of two. The lines are
  // gathered into one path and stroked once, after the loop.
  for (double y = 0.5; y < H; y += 3.0 * k) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, W, y);
  }
  set(cr, hex(0xFFFFFF), 0.012);
  cairo_stroke(cr);
  if (im.kind == ArtKind::Page) {
    // The edge of a page is a bevel.
    cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
    set(cr, kShadow);
    cairo_stroke(cr);
  }
  panelContent(im.id);
  if (im.id == 19) {
    // The instrument's name on the name bar, under the preset display.
    double x, y, w, h;
    designRect(8, 44, 300, 24, x, y, w, h);
    text("V E L T R A N E", x, y, w, h, 17 * k, true, 0, kWave.r, kWave.g, kWave.b, 0.9);
    // This box overlaps the one above between 212 and 308, but the first text starts at the left
    // and this one ends at the right.
    designRect(212, 44, 300, 24, x, y, w, h);
    text("WAVE SYNTHESIZER", x, y, w, h, 9 * k, true, 2, kSelector.r, kSelector.g, kSelector.b);
  }
  if (im.id == 94) {
    static const char* lines[] = {"Click a step pad to edit its values:", "upper left  note offset",
                                  "upper right velocity (0 mutes)", "lower left  repeats",
                                  "lower right step value", "middle      step on / off"};
    // The bound has to match the number of lines in the array. They sit 16 design units apart,
    // from 30 down to 110.
    for (int i = 0; i < 6; ++i) {
      double x, y, w, h;
      designRect(16, 30 + 16 * i, 280, 14, x, y, w, h);
      text(lines[i], x, y, w, h, 10 * k, false, 0, kText.r, kText.g, kText.b, 0.85);
    }
  }
}

// Draws what the layout tables list for one panel. Sections come first because their wells would
// otherwise cover the controls lying on them.
void ArtPainter::panelContent(int panelId) {
  const ArtImage* panelImage = findArt(panelId);
  // Used only to keep labels inside the panel. For an unknown image the huge value switches that
  // limit off.
  const double panelHeight = panelImage ? artSize(*panelImage, size).height : 1e9;
  for (const LayoutSection& s : layoutSections()) {
    if (s.panel != panelId) continue;
    double x, y, w, h;
    designRect(s.x, s.y, s.w, s.h, x, y, w, h);
    const double r = 5 * k;
    // Inset well: dark fill, light lower edge, dark upper edge.
    roundRect(x + 0.5, y + 0.5, w - 1, h - 1, r);
    set(cr, kShadow, 0.55);
    cairo_fill_preserve(cr);
    set(cr, kBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    if (s.title && *s.title) {
      const double th = std::round(15 * k);
      cairo_save(cr);
      roundRect(x + 0.5, y + 0.5, w - 1, h - 1, r);
      // The title strip is a plain rectangle, so it is clipped to the well's shape to keep the
      // upper corners round. The clip also trims its lower line and the coloured bar at the left.
      cairo_clip(cr);
      cairo_rectangle(cr, x, y, w, th);
      set(cr, hex(0x2A3236));
      cairo_fill(cr);
      cairo_rectangle(cr, x, y + th - 1, w, 1);
      set(cr, kBorder);
      cairo_fill(cr);
      cairo_rectangle(cr, x + 1, y + 1, std::max(2.0, std::round(3 * k)), th - 2);
      set(cr, kWave);
      cairo_fill(cr);
      cairo_restore(cr);
      text(s.title, x + 8 * k, y, w - 12 * k, th, 10 * k, true, 0, kText.r, kText.g, kText.b);
    }
  }
  for (const LayoutControl& c : layoutControls()) {
    if (c.panel != panelId) continue;
    double x, y, w, h;
    // The shift is added in design units, before scaling, and may depend on the size being drawn.
    designRect(c.x, c.y + layoutShift(c, size), c.w, c.h, x, y, w, h);
    switch (c.kind) {
      case LayoutKind::LightField:
        roundRect(x + 0.5, y + 0.5, w - 1, h - 1, 2 * k);
        // Leaves the rounded path in place for the outline stroked just below.
        fillVertical(cr, y, y + h, hex(0xC9D3D7), hex(0xA9B5BA), false);
        set(cr, hex(0x6B777C));
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        break;
      case LayoutKind::Field: {
        if (c.labelPos == LabelPos::Inside) {  // a caption, no field
          text(c.label, x, y, w, h, kMinText * k, true, 0, kSelector.r, kSelector.g, kSelector.b);
          break;
        }
        roundRect(x + 0.5, y + 0.5, w - 1, h - 1, 2 * k);
        set(cr, kField);
        cairo_fill_preserve(cr);
        set(cr, kBorder);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        break;
      }
      case LayoutKind::Display: {
        if (c.labelPos == LabelPos::Inside) {  // the face of a command button without an image
          roundRect(x + 0.5, y + 0.5, w - 1, h - 1, 3 * k);
          fillVertical(cr, y, y + h, hex(0x424D52), hex(0x2B3338), false);
          set(cr, kBorder);
          cairo_set_line_width(cr, 1.0);
          cairo_stroke(cr);
          // The font is at most 0.6 of the height, so a low button gets smaller text: a face 12
          // high at k = 1 gives 7.2 instead of 10, unless text() raises it to its minimum.
          text(c.label, x, y, w, h, std::min(10.0 * k, h * 0.6), true, 1, kText.r, kText.g, kText.b);
          break;
        }
        cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
        set(cr, hex(0x0B0F11));
        cairo_fill_preserve(cr);
        set(cr, kBorder);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        // A faint grid, as on a scope.
        if (h > 30 * k) {
          // Lines at eighths of the width and quarters of the height; a display 160 wide has them
          // 20 apart. Low displays, up to 30 design units, are left without a grid.
          for (int i = 1; i < 8; ++i) {
            const double gx = std::round(x + w * i / 8.0) + 0.5;
            cairo_move_to(cr, gx, y + 1);
            cairo_line_to(cr, gx, y + h - 1);
          }
          for (int i = 1; i < 4; ++i) {
            const double gy = std::round(y + h * i / 4.0) + 0.5;
            cairo_move_to(cr, x + 1, gy);
            cairo_line_to(cr, x + w - 1, gy);
          }
          set(cr, kWave, 0.08);
          cairo_stroke(cr);
        }
        break;
      }
      case LayoutKind::Knob: {
        // A soft shadow under the knob.
        cairo_pattern_t* p = cairo_pattern_create_radial(x + w / 2, y + h / 2 + 2 * k, w * 0.2, x + w / 2,
                                                         y + h / 2 + 2 * k, w * 0.55);
        // The shadow fades to nothing at exactly the radius of the circle filled below, so no edge
        // shows. Its centre lies 2 * k below the knob's, which puts the light above.
        cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
        cairo_set_source(cr, p);
        cairo_arc(cr, x + w / 2, y + h / 2 + 2 * k, w * 0.55, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        break;
      }
      case LayoutKind::Note:
        text(c.label, x, y, w, h, kMinText * k, true, 1, kDim.r, kDim.g, kDim.b);
        break;
      case LayoutKind::Frame:
        // Nothing: the frame brings its own background, and where a rule hides it the panel
        // shows no empty box in its place.
        break;
      case LayoutKind::Button: break;
    }
    // Text placed inside, and notes without a label position, were dealt with above; this part
    // only draws labels beside a control.
    if (c.label && *c.label && c.labelPos != LabelPos::None) {
      const double lh = std::round(11 * k), fs = kMinText * k;
      // A label may be wider than its control: one 24 wide still gets a box of 64 at k = 1,
      // centred on it.
      const double lw = std::max(w, 64 * k);
      switch (c.labelPos) {
        case LabelPos::Foot:
        case LabelPos::Below: {
          // A label under a control at the panel's foot moves up into the control's foot.
          const double ly = std::min(c.labelPos == LabelPos::Foot ? y + h - std::round(3 * k) : y + h, panelHeight - lh);
          const auto parts = split(c.label);
          const ArtImage* grid = findArt(c.image);
          if (parts.size() > 1 && grid && grid->columns > 1) {  // one text under each column
            // Extra parts beyond the number of columns are dropped, and columns without a part
            // stay blank.
            for (size_t i = 0; i < parts.size() && i < static_cast<size_t>(grid->columns); ++i)
              text(parts[i].c_str(), x + w * i / grid->columns, ly, w / grid->columns, lh, fs, true, 1,
                   kSelector.r, kSelector.g, kSelector.b);
            break;
          }
          text(c.label, x + w / 2 - lw / 2, ly, lw, lh, fs, true, 1, kSelector.r, kSelector.g, kSelector.b);
          break;
        }
        case LabelPos::Above:
          text(c.label, x + w / 2 - lw / 2, y - lh, lw, lh, fs, true, 1, kSelector.r, kSelector.g, kSelector.b);
          break;
        case LabelPos::Right:
          text(c.label, x + w + 4 * k, y, 80 * k, h, fs, true, 0, kSelector.r, kSelector.g, kSelector.b);
          break;
        case LabelPos::Left:
          // The box starts 124 to the left and is 120 wide, so the right-aligned text ends 4 units
          // short of the control.
          text(c.label, x - 124 * k, y, 120 * k, h, fs, true, 2, kSelector.r, kSelector.g, kSelector.b);
          break;
        case LabelPos::None:
        case LabelPos::Inside: break;
      }
    }
  }
}

// ---- Controls -------------------------------------------------------------------------------

void ArtPainter::knob(int frame, int frames, double d) {
  // The position runs from 0 in the first frame to 1 in the last. A single frame would divide by
  // zero and so stands at 0.
  const double v = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  const double cx = d / 2, cy = d / 2;
  // Angles grow clockwise here, so the sweep starts at the lower left and covers 270 degrees. Half
  // way gives 1.5 pi, with the pointer straight up.
  const double a0 = 0.75 * kPi, sweep = 1.5 * kPi, a = a0 + v * sweep;
  const bool small = d < 24;
  const double ring = small ? d * 0.12 : d * 0.075;
  // Keeps the whole stroke inside the frame: for a size of 40 the ring is 3 wide and its middle at
  // 17.5, so it ends at 19, one pixel from the edge.
  const double rArc = d / 2 - ring / 2 - (small ? 0.5 : 1.0);
  // Flat ends let the lit arc stop at the exact angle of the value. The round ends set later are
  // for the pointer only.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(cr, ring);
  cairo_arc(cr, cx, cy, rArc, a0, a0 + sweep);
  set(cr, kShadow);
  cairo_stroke(cr);
  if (v > 0) {
    cairo_arc(cr, cx, cy, rArc, a0, a);
    set(cr, kWave);
    cairo_stroke(cr);
  }
  // The body: a lit dome with a rim.
  const double rb = small ? d * 0.33 : d * 0.34;
  // The inner circle sits up and to the left of the centre, which makes the body look lit from
  // there.
  cairo_pattern_t* body = cairo_pattern_create_radial(cx - rb * 0.35, cy - rb * 0.45, rb * 0.1, cx, cy, rb * 1.05);
  cairo_pattern_add_color_stop_rgb(body, 0, 0.42, 0.46, 0.48);
  cairo_pattern_add_color_stop_rgb(body, 0.6, 0.22, 0.25, 0.27);
  cairo_pattern_add_color_stop_rgb(body, 1, 0.13, 0.15, 0.16);
  cairo_arc(cr, cx, cy, rb, 0, 2 * kPi);
  cairo_set_source(cr, body);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  cairo_set_line_width(cr, std::max(1.0, d / 50));
  set(cr, hex(0x0A0C0D), 0.9);
  cairo_stroke(cr);
  // The pointer.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, small ? std::max(1.5, d * 0.1) : std::max(2.0, d * 0.055));
  // On a small knob the pointer starts at the centre, as a shorter one would hardly show.
  cairo_move_to(cr, cx + std::cos(a) * rb * (small ? 0.0 : 0.3), cy + std::sin(a) * rb * (small ? 0.0 : 0.3));
  cairo_line_to(cr, cx + std::cos(a) * rb * 0.95, cy + std::sin(a) * rb * 0.95);
  set(cr, kText);
  cairo_stroke(cr);
}

// State 0 is off, 1 is on, and 2 is a third state that also counts as on. The switch either draws
// a kind completely and returns, or paints a face and picks the label colour for the arrow, symbol
// or text drawn after it.
void ArtPainter::button(const ArtImage& im, int state, double w, double h) {
  const bool on = state >= 1;
  const bool third = state == 2;
  const double r = std::min(3.0 * k, h / 3);
  const double inset = 0.5;
  // Draws the face and its outline and uses up the path, so the label code starts with an empty
  // one.
  auto fillShape = [&](Rgb top, Rgb bottom, Rgb edge) {
    roundRect(inset, inset, w - 2 * inset, h - 2 * inset, r);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    set(cr, edge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  };
  Rgb label = kSelector;
  switch (im.kind) {
    case ArtKind::NameButton:
      // The outlined box can be narrower than the image: a field of 100 at k = 1.5 gives 150
      // pixels. A field of 0 uses the full width.
      roundRect(inset, inset, (im.field > 0 ? std::round(im.field * k) : w) - 1, h - 1, 3 * k);
      set(cr, hex(0x0D1113));
      cairo_fill_preserve(cr);
      set(cr, on ? kWave : kBorder);
      cairo_set_line_width(cr, on ? std::round(1.5 * k) : 1.0);
      cairo_stroke(cr);
      // The caption in the top left corner, clear of the name the button writes in its middle.
      text(im.label, 6 * k, 0, 60 * k, std::round(10 * k), kMinText * k, true, 0, kSelector.r, kSelector.g, kSelector.b);
      return;
    case ArtKind::Title: {
      const auto names = split(im.label);
      // A state without a name becomes empty text, which text() skips; the line below it is still
      // drawn.
      const std::string t = state < static_cast<int>(names.size()) ? names[static_cast<size_t>(state)] : "";
      text(t.c_str(), 0, 0, w, h, 15 * k, true, 1, kText.r, kText.g, kText.b);
      cairo_rectangle(cr, 0, h - std::max(1.0, std::round(2 * k)), w, std::max(1.0, std::round(2 * k)));
      set(cr, kWave);
      cairo_fill(cr);
      return;
    }
    case ArtKind::Touch3:
      // Here the three states have faces of their own, unlike the default case, where state 2 is
      // amber.
      if (state == 0) {
        fillShape(hex(0x2A3033), hex(0x22272A), kBorder);
        label = kDim;
      } else if (state == 1) {
        fillShape(hex(0x3C464B), hex(0x2B3236), hex(0x55626A));
        label = kText;
      } else {
        fillShape(hex(0x1A6A90), kSelectorBack, kWave);
        label = kText;
      }
      break;
    case ArtKind::GateCell: {
      const double m = std::round(1.5 * k);
      roundRect(m, m, w - 2 * m, h - 2 * m, 2 * k);
      const Rgb onCol = im.id == 155 ? kWave : hex(0x9AE6C2);
      set(cr, on ? onCol : hex(0x262C2F));
      cairo_fill_preserve(cr);
      set(cr, on ? onCol : kBorder);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      return;
    }
    case ArtKind::PadToggle: {
      // The radius is half of the shape's width, so a shape at least as tall as it is wide gets
      // fully round ends.
      roundRect(w * 0.2, h * 0.15, w * 0.6, h * 0.7, w * 0.3);
      set(cr, on ? kWave : hex(0x2A3033));
      cairo_fill_preserve(cr);
      set(cr, on ? kWave : kDim);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      return;
    }
    case ArtKind::TriggerPad:
      if (on) fillShape(hex(0x2A8AB8), kSelectorBack, kWave);
      else fillShape(hex(0x3C464B), hex(0x262C2F), hex(0x55626A));
      label = on ? kText : kSelector;
      break;
    case ArtKind::MenuButton:
      // The same width test chooses the text layout further down. The two must stay equal, or the
      // dark label would land on a dark face.
      if (w > 3 * h) {  // the tempo-sync menus write their text in the dark menu colour: a light face
        fillShape(hex(0xC9D3D7), hex(0xA9B5BA), on ? kWave : hex(0x6B777C));
        label = kShadow;
        break;
      }
      [[fallthrough]];
    default:
      if (third) {
        fillShape(hex(0x6A5520), hex(0x4A3A12), hex(0xE8C66A));
        label = kText;
      } else if (on) {
        fillShape(hex(0x0E5B82), kSelectorBack, kWave);
        label = kText;
      } else {
        fillShape(hex(0x394247), hex(0x262C2F), hex(0x4B565C));
      }
      break;
  }
  // Arrows for the step buttons, text for the rest.
  const std::string l = im.label ? im.label : "";
  const double fs = std::min(h * 0.62, 9.0 * k);
  // These four labels are signs for arrows, so a button cannot show them as letters. "x" is
  // treated in the same way below.
  if (l == "<" || l == ">" || l == "^" || l == "v") {
    const double s = std::min(w, h) * 0.22;
    const double cx = w / 2, cy = h / 2;
    if (l == "<") { cairo_move_to(cr, cx + s * 0.6, cy - s); cairo_line_to(cr, cx - s * 0.6, cy); cairo_line_to(cr, cx + s * 0.6, cy + s); }
    if (l == ">") { cairo_move_to(cr, cx - s * 0.6, cy - s); cairo_line_to(cr, cx + s * 0.6, cy); cairo_line_to(cr, cx - s * 0.6, cy + s); }
    if (l == "^") { cairo_move_to(cr, cx - s, cy + s * 0.6); cairo_line_to(cr, cx, cy - s * 0.6); cairo_line_to(cr, cx + s, cy + s * 0.6); }
    if (l == "v") { cairo_move_to(cr, cx - s, cy - s * 0.6); cairo_line_to(cr, cx, cy + s * 0.6); cairo_line_to(cr, cx + s, cy - s * 0.6); }
    cairo_close_path(cr);
    set(cr, label);
    cairo_fill(cr);
    return;
  }
  if (im.kind == ArtKind::MenuButton) {
    // A small down triangle marks a menu: at the right of a wide one, under the text of a tall one.
    const double s = std::min(w, h) * 0.16;
    const bool tall = h > w;
    // Sizes are taken from the shorter side, so the triangle stays in proportion. A menu button
    // neither tall nor wide also gets the triangle, then goes on to the centred text at the end.
    const double tx = tall ? w / 2 : w - s * 2.2, ty = tall ? h * 0.78 : h / 2;
    cairo_move_to(cr, tx - s, ty - s * 0.5);
    cairo_line_to(cr, tx + s, ty - s * 0.5);
    cairo_line_to(cr, tx, ty + s * 0.6);
    cairo_close_path(cr);
    set(cr, label);
    cairo_fill(cr);
    if (w > 3 * h) {
      // The text box ends 4 * s + 2 * k from the right edge, while the triangle reaches only 3.2 *
      // s from it, so they cannot touch.
      text(l.c_str(), 4 * k, 0, w - 4 * s - 6 * k, h, fs, true, 0, label.r, label.g, label.b);
      return;
    }
    if (tall) {
      text(l.c_str(), 0, 0, w, h * 0.6, std::min(fs, w * 0.32), true, 1, label.r, label.g, label.b);
      return;
    }
  }
  if (im.kind == ArtKind::FileButton) {
    // A folder.
    const double fw = std::min(w, h) * 0.5, fh2 = fw * 0.7;
    const double fx = (w - fw) / 2, fy = h * 0.18;
    // The outline starts at the lower left and steps down after half the width, which forms the
    // tab. The text gets the space left below the folder.
    cairo_move_to(cr, fx, fy + fh2);
    cairo_line_to(cr, fx, fy);
    cairo_line_to(cr, fx + fw * 0.4, fy);
    cairo_line_to(cr, fx + fw * 0.5, fy + fh2 * 0.18);
    cairo_line_to(cr, fx + fw, fy + fh2 * 0.18);
    cairo_line_to(cr, fx + fw, fy + fh2);
    cairo_close_path(cr);
    set(cr, label, 0.9);
    cairo_fill(cr);
    text(l.c_str(), 0, fy + fh2, w, h - fy - fh2, std::min(fs, w * 0.28), true, 1, label.r, label.g, label.b);
    return;
  }
  if (l == "x") {
    const double s = std::min(w, h) * 0.25;
    cairo_move_to(cr, w / 2 - s, h / 2 - s);
    cairo_line_to(cr, w / 2 + s, h / 2 + s);
    cairo_move_to(cr, w / 2 + s, h / 2 - s);
    cairo_line_to(cr, w / 2 - s, h / 2 + s);
    cairo_set_line_width(cr, std::max(1.0, k));
    set(cr, label);
    cairo_stroke(cr);
    return;
  }
  // Plus and minus are drawn large, like symbols. Other text is also limited by the width, and an
  // empty label leaves a plain face.
  text(l.c_str(), 0, 0, w, h, (l == "+" || l == "-") ? h * 0.7 : std::min(fs, w * 0.3), true, 1, label.r, label.g,
       label.b);
}

// The state packs two flags: bit 0 is used and bit 1 is chosen. Frame 3 is therefore both, and
// frame 2 chosen but not used.
void ArtPainter::selector(int state, double w, double h) {
  // The selector writes its text in grey (off), light (used), grey (chosen) and in the dark
  // selector-background blue (chosen and used): the chosen faces are lit behind that text.
  const bool used = state & 1, chosen = state & 2;
  roundRect(0.5, 0.5, w - 1, h - 1, 2 * k);
  set(cr, chosen ? (used ? kWave : hex(0x33434B)) : hex(0x262C2F));
  cairo_fill_preserve(cr);
  set(cr, chosen ? kWave : kBorder);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  if (used) {
    // The left edge lit: the centred text of the choice (as wide as the cell allows) stays
    // clear of it.
    cairo_rectangle(cr, 0, std::round(h * 0.2), std::max(1.0, std::round(k)), std::round(h * 0.6));
    set(cr, chosen ? kSelectorBack : kWave);
    cairo_fill(cr);
  }
}

// Draws a grid of cells in one state: frame 1 shows each cell lit, not a single choice. Names fill
// the grid row by row, and cells beyond the last name stay blank. Rows and columns must not be
// zero.
void ArtPainter::radio(const ArtImage& im, bool on, double w, double h) {
  const auto names = split(im.label);
  const double cw = w / im.columns, ch = h / im.rows;
  for (int r = 0; r < im.rows; ++r) {
    for (int c = 0; c < im.columns; ++c) {
      // Rounding the edges instead of the widths lets cells meet exactly: a width of 100 in three
      // columns gives edges at 0, 33, 67 and 100.
      const double x = std::round(c * cw), y = std::round(r * ch);
      const double x2 = std::round((c + 1) * cw), y2 = std::round((r + 1) * ch);
      roundRect(x + 1, y + 1, x2 - x - 2, y2 - y - 2, 2 * k);
      set(cr, on ? kSelectorBack : hex(0x262C2F));
      cairo_fill_preserve(cr);
      set(cr, on ? kWave : kBorder);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      const size_t i = static_cast<size_t>(r * im.columns + c);
      if (i < names.size()) {
        const Rgb t = on ? kText : kSelector;
        text(names[i].c_str(), x, y, x2 - x, y2 - y, kMinText * k, true, 1, t.r, t.g, t.b);
      }
    }
  }
}

void ArtPainter::lamp(bool lit, double w, double h) {
  const double r = std::min(w, h) * 0.28;
  const double cx = w / 2, cy = h / 2;
  if (lit) {
    // The glow reaches about 0.62 of the shorter side from the centre, past the frame's edge,
    // where the clip cuts it. Its last stop is fully transparent because cairo extends that colour
    // over the rest of the frame.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r * 2.2);
    cairo_pattern_add_color_stop_rgba(glow, 0, kWave.r, kWave.g, kWave.b, 0.6);
    cairo_pattern_add_color_stop_rgba(glow, 1, kWave.r, kWave.g, kWave.b, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  set(cr, lit ? hex(0xD8F2FF) : hex(0x1A2A33));
  cairo_fill_preserve(cr);
  set(cr, lit ? kWave : kDim);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

void ArtPainter::padBack(int state, double w, double h) {
  // The one-pixel outline runs from 1 to 2, which leaves a transparent pixel around the pad.
  roundRect(1.5, 1.5, w - 3, h - 3, 3 * k);
  const Rgb fill = state == 2 ? kSelectorBack : state == 1 ? hex(0x2B3438) : hex(0x1B2023);
  set(cr, fill);
  cairo_fill_preserve(cr);
  set(cr, state == 2 ? kWave : state == 1 ? hex(0x4B565C) : hex(0x2C3337));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // The two rows of the pad.
  cairo_move_to(cr, 4 * k, std::round(h / 2) + 0.5);
  // The added half pixel lets the dividing line fill one pixel row sharply.
  cairo_line_to(cr, w - 4 * k, std::round(h / 2) + 0.5);
  set(cr, kDim, 0.5);
  cairo_stroke(cr);
}

// The frame number is how many of the five stars are lit, from the left, so frame 0 shows them all
// dim.
void ArtPainter::rating(int stars, double w, double h) {
  const double step = w / 5, r = std::min(step, h) * 0.42;
  for (int i = 0; i < 5; ++i) {
    const double cx = step * (i + 0.5), cy = h / 2;
    for (int p = 0; p < 10; ++p) {
      // Ten corners, 36 degrees apart and starting at the top, alternate between the full radius
      // and 0.45 of it, which gives the five points.
      const double ang = -kPi / 2 + p * kPi / 5, rr = (p % 2) ? r * 0.45 : r;
      if (p == 0) cairo_move_to(cr, cx + std::cos(ang) * rr, cy + std::sin(ang) * rr);
      else cairo_line_to(cr, cx + std::cos(ang) * rr, cy + std::sin(ang) * rr);
    }
    cairo_close_path(cr);
    set(cr, i < stars ? hex(0xE8C66A) : kDim, i < stars ? 1.0 : 0.6);
    cairo_fill(cr);
  }
}

void ArtPainter::scrollbar(double w, double h) {
  // Half the height as radius makes the ends round; roundRect trims it to fit the box, which is
  // one pixel lower than the frame.
  roundRect(0.5, 0.5, w - 1, h - 1, h / 2);
  set(cr, kField);
  cairo_fill_preserve(cr);
  set(cr, kBorder);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}
