// The generated images: every image the editor loads is built in at its three sizes, with
// the size and frame count the pages expect, and no id outside the named ones answers.
#include <gtest/gtest.h>

#include <set>

#include "editor/ArtCatalog.h"
#include "editor/PanelLayout.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/GuiResources.h"

namespace art_catalog_test {

namespace {

struct Expect {
  int id, width, height, frames;
};

// First-size sizes and frame counts that the pages fix.
const Expect kFixed[] = {
    {1, 1056, 680, 1},   {2, 1056, 680, 1},   {3, 1056, 680, 1},   {4, 1056, 680, 1},  {9, 1056, 680, 1},
    {14, 400, 32, 1},    {15, 58, 90, 1},     {18, 116, 20, 1},    {19, 518, 72, 1},   {21, 998, 214, 1},
    {24, 1056, 394, 1},  {25, 336, 192, 1},   {26, 336, 192, 1},   {28, 1056, 394, 1}, {29, 1056, 394, 1},
    {31, 274, 218, 1},   {32, 274, 218, 1},   {33, 274, 218, 1},   {34, 306, 144, 1},  {35, 274, 192, 1},
    {36, 274, 192, 1},   {39, 50, 58, 1},     {40, 44, 40, 1},     {41, 44, 50, 1},    {42, 130, 70, 1},
    {44, 114, 60, 1},    {50, 360, 150, 1},   {55, 360, 150, 1},   {61, 360, 150, 1},  {63, 360, 150, 1},
    {64, 360, 150, 1},   {91, 444, 174, 1},   {92, 64, 74, 1},     {93, 444, 174, 1},  {94, 306, 144, 1},
    {194, 180, 20, 1},   {16, 180, 64, 2},    {17, 220, 64, 2},    {49, 132, 96, 4},   {75, 384, 280, 1},
    {76, 256, 12, 1},    {113, 62, 28, 2},    {114, 62, 28, 2},    {115, 14, 40, 2},   {120, 72, 90, 3},
    {131, 22, 72, 4},    {132, 38, 72, 4},    {141, 50, 48, 2},    {142, 50, 48, 2},   {173, 28, 80, 2},
    {152, 20, 40, 2},    {160, 28, 80, 2},    {155, 18, 36, 2},    {156, 18, 36, 2},   {165, 36, 32, 2},
    {166, 24, 32, 2},    {169, 24, 32, 2},    {170, 40, 28, 2},    {181, 60, 96, 6},
    {98, 40, 4040, 101}, {99, 50, 5050, 101}, {103, 50, 5050, 101}, {106, 58, 5858, 101}, {107, 58, 5858, 101},
    {108, 50, 300, 6},   {125, 20, 1020, 51}, {126, 20, 1020, 51}, {127, 20, 520, 26}, {128, 14, 266, 19},
    {190, 16, 176, 11},  {153, 28, 60, 3},    {191, 40, 120, 3},   {150, 10, 20, 2},   {117, 36, 48, 3},
};

// Larger sizes fixed on their own: id, size, width, height.
const int kExceptions[][4] = {
    {77, 1, 12, 184},  {77, 2, 12, 184},  {91, 1, 666, 258}, {93, 1, 666, 258}, {93, 2, 888, 344},
    {109, 1, 24, 54},  {109, 2, 32, 72},  {166, 1, 32, 48},  {167, 1, 32, 48},  {168, 1, 32, 48},
    {169, 1, 32, 48},  {295, 1, 44, 22},
    {295, 2, 44, 22},  {296, 1, 99, 24},  {296, 2, 132, 32}, {298, 1, 45, 33},  {299, 2, 60, 44},
};

// Every id the pages load.
std::set<int> namedIds() {
  std::set<int> ids = {1, 2, 3, 4, 9, 14, 15, 16, 17, 18, 19, 21, 24, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36,
                       39, 40, 41, 42, 44, 49, 62, 63, 64, 70, 71, 75, 76, 77, 91, 92, 93, 94, 98, 105, 106,
                       107, 108, 109, 113, 114, 115, 120, 125, 126, 127, 128, 129, 131, 132, 133, 134, 137, 138,
                       139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
                       157, 158, 159, 160, 161, 163, 165, 173, 176, 177, 178, 179, 180, 181, 182, 183, 184, 190,
                       191, 192, 193, 194, 195, 291, 292};
  for (int id = 50; id <= 61; ++id) ids.insert(id);
  for (int id = 81; id <= 88; ++id) ids.insert(id);
  for (int id = 99; id <= 103; ++id) ids.insert(id);
  for (int id = 110; id <= 112; ++id) ids.insert(id);
  for (int id = 116; id <= 119; ++id) ids.insert(id);
  for (int id = 121; id <= 124; ++id) ids.insert(id);
  for (int id = 166; id <= 170; ++id) ids.insert(id);
  for (int id = 186; id <= 189; ++id) ids.insert(id);
  for (int id = 295; id <= 299; ++id) ids.insert(id);
  return ids;
}

TEST(ArtCatalog, HoldsExactlyTheNamedImages) {
  std::set<int> have;
  for (const ArtImage& im : artCatalog()) have.insert(im.id);
  EXPECT_EQ(have, namedIds());
}

TEST(ArtCatalog, FirstSizesAndFrameCountsAreThoseOfThePages) {
  for (const Expect& e : kFixed) {
    const ArtImage* im = findArt(e.id);
    ASSERT_NE(im, nullptr) << e.id;
    const ArtSize s = artSize(*im, kGuiSizeM);
    EXPECT_EQ(s.width, e.width) << e.id;
    EXPECT_EQ(s.height, e.height) << e.id;
    EXPECT_EQ(im->frames, e.frames) << e.id;
  }
}

// Every built-in image decodes at each size to the catalogue's size: L and XL are the first
// size times 3/2 and 2 unless fixed on their own, and the frames divide the height exactly.
TEST(ArtCatalog, EveryBuiltInImageHasItsSizeAndFrameCount) {
  int checked = 0;
  for (const ArtImage& im : artCatalog()) {
    for (int size = 0; size < 3; ++size) {
      const int id = im.id + kGuiSizeIdOffset * size;
      auto bmp = CBitmap::fromResource(id);
      ASSERT_TRUE(bmp) << id;
      const ArtSize s = artSize(im, size);
      int w = im.width * (size == 0 ? 2 : size == 1 ? 3 : 4) / 2;
      int h = im.frameHeight * (size == 0 ? 2 : size == 1 ? 3 : 4) / 2 * im.frames;
      for (const auto& x : kExceptions) {
        if (x[0] == im.id && x[1] == size) w = x[2], h = x[3];
      }
      EXPECT_EQ(bmp->getWidth(), w) << id;
      EXPECT_EQ(bmp->getHeight(), h) << id;
      EXPECT_EQ(s.width, w) << id;
      EXPECT_EQ(s.frameHeight * im.frames, bmp->getHeight()) << id;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3 * static_cast<int>(namedIds().size()));
  for (int id : {0, 5, 196, 290, 300, 301 + 195, 901}) EXPECT_FALSE(CBitmap::fromResource(id)) << id;
  EXPECT_TRUE(GuiResources::font());
}

// The layout's controls use images that exist and lie inside their panels.
TEST(PanelLayout, ControlsUseKnownImagesInsideTheirPanels) {
  ASSERT_GT(layoutControls().size(), 300u);
  for (const LayoutControl& c : layoutControls()) {
    const ArtImage* panel = findArt(c.panel);
    ASSERT_NE(panel, nullptr) << c.panel;
    if (c.image) {
      ASSERT_NE(findArt(c.image), nullptr) << c.image;
      EXPECT_GT(c.w, 0);
    }
    EXPECT_GE(c.x, 0) << c.panel << " " << c.label;
    EXPECT_GE(c.y, 0) << c.panel << " " << c.label;
    // The wet knob sits 2 pixels past its 64-pixel panel, as the pages place it.
    EXPECT_LE(c.x + c.w, panel->width + 2) << c.panel << " " << c.x;
    EXPECT_LE(c.y + c.h, panel->frameHeight) << c.panel << " " << c.y;
  }
}

// Nothing on a panel is an empty box or an orphan caption: every section holds something,
// no frame that a rule may hide carries a caption of the panel beneath it (the caption would
// stay when the frame goes), a quiet note lies under a frame, and a control inside a section
// keeps clear of its edges.
TEST(PanelLayout, NoEmptyBoxesOrphanCaptionsOrControlsOnSectionEdges) {
  auto inside = [](const LayoutSection& s, int x, int y, int w, int h, int margin) {
    return x >= s.x + margin && y >= s.y + margin && x + w <= s.x + s.w - margin && y + h <= s.y + s.h - margin;
  };
  for (const LayoutSection& s : layoutSections()) {
    int held = 0;
    for (const LayoutControl& c : layoutControls())
      if (c.panel == s.panel && inside(s, c.x, c.y, c.w, c.h, 0)) ++held;
    // A page's title bar holds its title; other sections without controls must show text
    // of the art below their title bar (a help text, the instrument's name).
    const ArtImage* panel = findArt(s.panel);
    ASSERT_NE(panel, nullptr);
    const bool titleBar = s.y == 0 && s.w == panel->width;
    if (held == 0 && !titleBar) {
      auto art = CBitmap::fromResource(s.panel);
      ASSERT_TRUE(art);
      for (int y = s.y + 16; y < s.y + s.h - 2; ++y)
        for (int x = s.x + 2; x < s.x + s.w - 2; ++x) {
          const CColor p = art->pixels().colorAt(x, y);
          held += (299 * p.red + 587 * p.green + 114 * p.blue) / 1000 > 95;
        }
    }
    EXPECT_TRUE(held > 0 || titleBar) << "section \"" << s.title << "\" of panel " << s.panel << " is empty";
  }
  for (const LayoutControl& c : layoutControls()) {
    if (c.kind == LayoutKind::Frame) {
      EXPECT_TRUE(!c.label || !*c.label) << "frame " << c.image << " on panel " << c.panel;
    }
    if (c.kind == LayoutKind::Note) {
      bool covered = false;
      for (const LayoutControl& f : layoutControls())
        covered = covered || (f.kind == LayoutKind::Frame && f.panel == c.panel && f.x == c.x && f.y == c.y);
      EXPECT_TRUE(covered) << c.label;
    }
    // A control that starts inside a titled section ends inside it, two pixels from its rim.
    for (const LayoutSection& s : layoutSections()) {
      if (s.panel != c.panel || !s.title || !*s.title || c.kind == LayoutKind::Frame) continue;
      if (c.x >= s.x && c.x < s.x + s.w && c.y >= s.y && c.y < s.y + s.h) {
        EXPECT_TRUE(inside(s, c.x, c.y, c.w, c.h, 2)) << "key " << c.key << " at " << c.x << ", " << c.y << " on panel "
                                                      << c.panel << " touches section \"" << s.title << "\"";
      }
    }
  }
}

// The smallest texts of the art (the choices of radio grids, the captions of the name
// fields) are at least 9 pixels at M, whose capitals stand 6 pixel rows and more, and they
// grow with the size.
TEST(ArtCatalog, SmallTextsOfTheArtReadAndScale) {
  struct Case {
    int id;
    CRect area;  // first-size area of frame 0 holding the text
  };
  // Key mode, LFO waves, A/B/both, the octaves; the bank and preset captions.
  const Case cases[] = {{163, CRect(0, 0, 78, 16)}, {122, CRect(0, 0, 72, 16)}, {176, CRect(0, 0, 72, 16)},
                        {178, CRect(0, 0, 88, 16)}, {16, CRect(0, 0, 60, 11)},  {17, CRect(0, 0, 60, 11)}};
  for (const Case& c : cases) {
    int atM = 0;
    for (int size = 0; size < 3; ++size) {
      auto bmp = CBitmap::fromResource(c.id + kGuiSizeIdOffset * size);
      ASSERT_TRUE(bmp) << c.id;
      const CRect a(scaleDesign(c.area.left, size), scaleDesign(c.area.top, size), scaleDesign(c.area.right, size),
                    scaleDesign(c.area.bottom, size));
      // Rows holding light text pixels (the labels' grey-green; rims and faces are darker).
      int rows = 0;
      for (int y = a.top; y < a.bottom; ++y) {
        bool text = false;
        for (int x = a.left; x < a.right && !text; ++x) {
          const CColor p = bmp->pixels().colorAt(x, y);
          text = (299 * p.red + 587 * p.green + 114 * p.blue) / 1000 > 95 && p.alpha > 200;
        }
        rows += text;
      }
      if (size == 0) {
        atM = rows;
        EXPECT_GE(rows, 6) << c.id;
      } else {
        EXPECT_GE(rows, atM * (size == 1 ? 3 : 4) / 2 - 1) << c.id << " at size " << size;
      }
    }
  }
}

// A knob strip's middle frame points straight up: the light pointer is above the centre.
TEST(ArtCatalog, KnobStripMiddleFramePointsUp) {
  auto strip = CBitmap::fromResource(100);
  ASSERT_TRUE(strip);
  auto bright = [&](int frame, int x, int y) {
    const CColor c = strip->pixels().colorAt(x, frame * 50 + y);
    return c.red > 180 && c.green > 180 && c.blue > 180;
  };
  EXPECT_TRUE(bright(50, 25, 12));
  EXPECT_FALSE(bright(0, 25, 12));
  EXPECT_FALSE(bright(100, 25, 12));
}

}  // namespace

}  // namespace art_catalog_test
