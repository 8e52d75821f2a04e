// The art generator: draws every image of the editor's catalogue at the three sizes, writes
// them as PNG files and writes the sources that build them into the binaries: an assembly
// file and a lookup table for Linux, a resource script (PNG resources by id) for Windows.
//   artgen <output folder> <regular font .ttf> <bold font .ttf>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ArtPainter.h"
#include "editor/ArtCatalog.h"
#include "editor/PanelLayout.h"
#include "platform/gui/PngCodec.h"

namespace fs = std::filesystem;

namespace {

// Opens the first face of the font file and returns null if FreeType can't read it. The cairo face
// keeps using the FT_Face, so that one must stay open for as long as the cairo face is drawn with;
// it isn't closed here for that reason.
cairo_font_face_t* loadFace(FT_Library lib, const char* path) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path, 0, &face) != 0) return nullptr;
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

// A look at the whole instrument for the developer: the main page with the sub-frames it
// shows by default and every control at some value, as the editor would put them together.
void compose(PixelSurface& out, const std::map<int, PixelSurface>& images, int panel, int ox, int oy, int size,
             unsigned& seed) {
  // A panel without an image ends the call with nothing drawn, its controls included.
  auto it = images.find(panel);
  if (it == images.end()) return;
  auto blit = [&](const PixelSurface& src, const CRect& from, int x, int y) {
    for (int j = 0; j < from.height(); ++j)
      for (int i = 0; i < from.width(); ++i) {
        // Clips to the target only; the rectangle read from the source must lie inside it.
        const int dx = x + i, dy = y + j;
        if (dx < 0 || dy < 0 || dx >= out.width() || dy >= out.height()) continue;
        const uint32_t s = src.at(from.left + i, from.top + j), d = out.at(dx, dy);
        const uint32_t a = s >> 24;
        uint32_t r = 0;
        // Source-over on premultiplied pixels, as cairo's ARGB32 stores them, so alpha is blended
        // by the same formula as the colours. With a = 128, sc = 64 and dc = 200 the result is 64
        // + 200 * 127 / 255 = 163. The cap at 255 keeps a channel from spilling into its
        // neighbour.
        for (int sh = 0; sh < 32; sh += 8) {
          const uint32_t sc = (s >> sh) & 255, dc = (d >> sh) & 255;
          r |= std::min<uint32_t>(255, sc + dc * (255 - a) / 255) << sh;
        }
        out.at(dx, dy) = r;
      }
  };
  // The panel's own picture goes first, since the controls are blended over it.
  blit(it->second, it->second.bounds(), ox, oy);
  for (const LayoutControl& c : layoutControls()) {
    if (c.panel != panel || !c.image) continue;
    const int x = ox + scaleDesign(c.x, size), y = oy + scaleDesign(c.y, size);
    // A frame's image is the id of another panel, drawn by recursion with the frame's corner as
    // its origin. Frames must not lead back to a panel being drawn, or this never ends.
    if (c.kind == LayoutKind::Frame) {
      compose(out, images, c.image, x, y, size, seed);
      continue;
    }
    const ArtImage* im = findArt(c.image);
    auto img = images.find(c.image);
    if (!im || img == images.end()) continue;
    // The unsigned product wraps by design. The seed is passed by reference, so nested panels
    // continue the same sequence; the low 8 bits are dropped below because they repeat soonest.
    seed = seed * 1103515245u + 12345u;
    // A knob gets one of its frames; other controls show frame 1 when the number divides by 5,
    // else frame 0. Seed 7 first gives 13397077, which leaves 2, so frame 0. The min keeps
    // single-frame images at 0.
    const int frame = im->kind == ArtKind::Knob ? static_cast<int>((seed >> 8) % static_cast<unsigned>(im->frames))
                                                : static_cast<int>((seed >> 8) % 5 == 0 ? std::min(1, im->frames - 1) : 0);
    const ArtSize as = artSize(*im, size);
    // Frames are stacked downwards in one image: with a frame height of 40, frame 3 starts at row
    // 120.
    blit(img->second, CRect::ofSize(0, frame * as.frameHeight, as.width, as.frameHeight), x, y);
  }
}

// The id includes the size's offset, and bytes is the length of the encoded PNG, which the C++
// table needs.
struct Written {
  int id;
  std::string path;
  size_t bytes;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: artgen <output folder> <regular.ttf> <bold.ttf>\n");
    return 2;
  }
  // Absolute paths, because they are written into the generated sources, which may be built from
  // another folder.
  const fs::path out = fs::absolute(argv[1]);
  const std::string regularPath = fs::absolute(argv[2]).generic_string();
  fs::create_directories(out / "png");
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  cairo_font_face_t* regular = loadFace(lib, argv[2]);
  cairo_font_face_t* bold = loadFace(lib, argv[3]);
  if (!regular || !bold) {
    std::fprintf(stderr, "artgen: cannot read the fonts %s and %s\n", argv[2], argv[3]);
    return 1;
  }
  ArtPainter painter(bold, regular);
  std::vector<Written> written;
  // One painter serves the three sizes, so its overflows add up until the check after the loop.
  for (int size = 0; size < 3; ++size) {
    std::map<int, PixelSurface> images;
    for (const ArtImage& im : artCatalog()) {
      const ArtSize as = artSize(im, size);
      PixelSurface px(as.width, as.height);
      if (px.empty()) {
        std::fprintf(stderr, "artgen: image %d has no size\n", im.id);
        return 1;
      }
      // Cairo draws straight into px's memory, so px must outlive the surface and can be moved
      // only after the surface is destroyed.
      cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                               CAIRO_FORMAT_ARGB32, px.width(), px.height(),
                                                               px.strideBytes());
      cairo_t* cr = cairo_create(s);
      painter.paint(cr, im, size);
      cairo_destroy(cr);
      // Pending drawing must reach the pixels before they are encoded.
      cairo_surface_flush(s);
      cairo_surface_destroy(s);
      // Size 0 keeps the catalogue id; the offset must exceed the span of catalogue ids for the
      // sizes not to collide.
      const int id = im.id + kGuiSizeIdOffset * size;
      const fs::path file = out / "png" / (std::to_string(id) + ".png");
      std::vector<uint8_t> bytes;
      if (!PngCodec::encode(px, bytes)) return 1;
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
      written.push_back({id, file.generic_string(), bytes.size()});
      // Keyed by the catalogue id without the offset, as compose looks images up that way.
      images.emplace(im.id, std::move(px));
    }
    PixelSurface preview(scaleDesign(1056, size), scaleDesign(680, size));
    // The same start for each size, so the three previews show the same control values.
    unsigned seed = 7;
    compose(preview, images, 1, 0, 0, size, seed);
    PngCodec::writeFile(preview, (out / ("preview-" + std::to_string(size) + ".png")).string());
  }
  // Checked after all sizes so that one run reports them together. The PNGs are on disk by then,
  // but none of the generated sources.
  if (!painter.overflows().empty()) {
    // A text cut by its box is a fault of the layout: the build stops and says which.
    for (const std::string& o : painter.overflows()) std::fprintf(stderr, "artgen: text too wide: %s\n", o.c_str());
    return 1;
  }
  // Images were gathered size by size; sorting puts the generated entries in ascending id order.
  std::sort(written.begin(), written.end(), [](const Written& a, const Written& b) { return a.id < b.id; });
  const size_t fontBytes = fs::file_size(argv[2]);

  // Linux: the bytes through the assembler, the table in C++.
  std::ofstream as(out / "VeltraneArt.S");
  as << "/* Generated by artgen: the editor's images and font. */\n\t.section .rodata\n";
  // Global and hidden together let the C++ table link to the symbol without the finished binary
  // exporting it.
  auto blob = [&](const std::string& sym, const std::string& path) {
    as << "\t.balign 16\n\t.hidden " << sym << "\n\t.globl " << sym << "\n" << sym << ":\n\t.incbin \"" << path << "\"\n";
  };
  blob("veltrane_art_font", regularPath);
  for (const Written& w : written) blob("veltrane_art_" + std::to_string(w.id), w.path);
  as << "\t.section .note.GNU-stack,\"\",@progbits\n";

  std::ofstream cpp(out / "VeltraneArt.cpp");
  cpp << "// Generated by artgen: the table of the editor's built-in images (id 0 is the font).\n"
      << "#include <cstddef>\n#include <cstdint>\n\n#include \"platform/gui/GuiResources.h\"\n\n"
      << "extern \"C\" const uint8_t veltrane_art_font[];\n";
  // C linkage keeps the names unmangled, so they match the assembler's labels.
  for (const Written& w : written) cpp << "extern \"C\" const uint8_t veltrane_art_" << w.id << "[];\n";
  cpp << "\nstatic const GuiResourceEntry kTable[] = {\n  {0, veltrane_art_font, " << fontBytes << "},\n";
  // The length is written as a number because the extern arrays carry none.
  for (const Written& w : written) cpp << "  {" << w.id << ", veltrane_art_" << w.id << ", " << w.bytes << "},\n";
  cpp << "};\n\nextern \"C\" const GuiResourceEntry* veltraneArtTable(size_t* count) {\n"
      << "  *count = sizeof kTable / sizeof kTable[0];\n  return kTable;\n}\n";

  // Windows: PNG resources by id and the font as raw data.
  std::ofstream rc(out / "VeltraneArt.rc");
  rc << "// Generated by artgen: the editor's images as PNG resources by id, and its font.\n";
  rc << "VELTRANE_FONT RCDATA \"" << regularPath << "\"\n";
  for (const Written& w : written) rc << w.id << " PNG \"" << w.path << "\"\n";
  std::printf("artgen: %zu images in %s\n", written.size(), out.generic_string().c_str());
  return 0;
}
