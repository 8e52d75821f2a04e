#pragma once
// Draws one image of the editor's art catalogue at one size, as vectors, into a cairo
// context of exactly that image's pixel size.
#include <cairo.h>

#include <string>
#include <vector>

#include "editor/ArtCatalog.h"

class ArtPainter {
 public:
  // Faces for labels (bold) and texts (regular); owned by the caller.
  ArtPainter(cairo_font_face_t* bold, cairo_font_face_t* regular) : bold(bold), regular(regular) {}
  void paint(cairo_t* cr, const ArtImage& image, int guiSize);
  // Texts that did not fit their boxes even narrowed (image id, size and text), to report.
  const std::vector<std::string>& overflows() const { return overflows_; }

  // The smallest text of the art at M, in pixels; larger sizes scale it.
  static constexpr double kMinText = 9.0;
  // How far a text is narrowed at most to fit its box.
  static constexpr double kMinNarrowing = 0.8;

 private:
  void page(const ArtImage& im);
  // The level editor's bar picture.
  void levelBars(const ArtImage& im);
  void panelContent(int panelId);
  void knob(int frame, int frames, double size);
  void button(const ArtImage& im, int state, double w, double h);
  void selector(int state, double w, double h);
  void radio(const ArtImage& im, bool on, double w, double h);
  void lamp(bool lit, double w, double h);
  void padBack(int state, double w, double h);
  void rating(int stars, double w, double h);
  void scrollbar(double w, double h);

  // Text in a box of pixels of the current size: at least kMinText (scaled), narrowed to fit
  // the box's width when it is wider.
  void text(const char* s, double x, double y, double w, double h, double size, bool boldFace, int align,
            double r, double g, double b, double a = 1.0);
  void roundRect(double x, double y, double w, double h, double radius);
  // A design rectangle at the current size, snapped to whole pixels.
  void designRect(int x, int y, int w, int h, double& px, double& py, double& pw, double& ph) const;

  cairo_font_face_t* bold;
  cairo_font_face_t* regular;
  cairo_t* cr = nullptr;
  int size = 0;
  double k = 1.0;
  int imageId = 0;
  std::vector<std::string> overflows_;
};
