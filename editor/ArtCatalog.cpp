/*
 * Holds a fixed table of editor images and answers lookups by id and size. The table is filled by
 * hand in page order, sorted by id once, and then kept unchanged for the life of the process.
 * Lookups search that sorted table, and the size functions work from an entry's first-size
 * numbers, so only first-size ids appear here. The highest id is 299, which keeps the ids of the
 * larger sizes, 300 and 600 further on, from overlapping it or each other.
 */
#include "editor/ArtCatalog.h"

#include <algorithm>

namespace {

// Entries may be added in any order because the sort at the end orders them, but each id must
// appear once: findArt returns a single entry per id.
std::vector<ArtImage> build() {
  std::vector<ArtImage> v;
  auto add = [&](int id, int w, int fh, int frames, ArtKind kind, const char* label, int cols = 1, int rows = 1) {
    // The list stops at rows, so field keeps its default of 0. The label is stored as a bare
    // pointer, which is why string literals are passed: they outlive the table.
    v.push_back({id, w, fh, frames, kind, label, cols, rows});
  };
  using K = ArtKind;
  // Pages.
  add(1, 1056, 680, 1, K::Page, "Main");
  add(2, 1056, 680, 1, K::Page, "Setup");
  add(3, 1056, 680, 1, K::Page, "Browser");
  add(4, 1056, 680, 1, K::Page, "Controllers");
  add(9, 1056, 680, 1, K::Page, "Sound Id");
  // Panels of the sub-frames.
  add(14, 400, 32, 1, K::Panel, "Display");
  add(15, 58, 90, 1, K::Panel, "Tune");
  add(18, 116, 20, 1, K::Panel, "Load To");
  add(19, 518, 72, 1, K::Panel, "Name Bar");
  add(21, 998, 214, 1, K::Panel, "Osc Filter");
  add(24, 1056, 394, 1, K::Panel, "Modulation");
  add(25, 336, 192, 1, K::Panel, "Matrix 1-12");
  add(26, 336, 192, 1, K::Panel, "Matrix 13-24");
  add(28, 1056, 394, 1, K::Panel, "Wave Editor");
  add(29, 1056, 394, 1, K::Panel, "Filter Editor");
  add(31, 274, 218, 1, K::Panel, "Envelope");
  add(32, 274, 218, 1, K::Panel, "Glide");
  add(33, 274, 218, 1, K::Panel, "LFO");
  add(34, 306, 144, 1, K::Panel, "Arp Steps");
  add(35, 274, 192, 1, K::Panel, "Env Free");
  add(36, 274, 192, 1, K::Panel, "Env Sync");
  add(39, 50, 58, 1, K::Panel, "Bend");
  add(40, 44, 40, 1, K::Panel, "Phase");
  add(41, 44, 50, 1, K::Panel, "LFO Phase");
  add(42, 130, 70, 1, K::Panel, "Pattern");
  add(44, 114, 60, 1, K::Panel, "Delay Attack");
  const char* fx[] = {"Delay", "Stereo Delay", "Ping-Pong", "Chorus 1", "Chorus 2", "Flanger", "Phaser",
                      "Reverb", "Crusher", "Filter", "Wah-Wah", "Gator", "Compressor", "Param EQ"};
  const int fxIds[] = {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 64};
  // Ids and names are paired by position, so both arrays need 14 entries in the same order. The
  // ids skip 62, which is a spare further down: index 11 is 61 "Gator" and index 12 is 63
  // "Compressor".
  for (int i = 0; i < 14; ++i) add(fxIds[i], 360, 150, 1, K::Panel, fx[i]);
  add(91, 444, 174, 1, K::Panel, "Effect Slot");
  add(92, 64, 74, 1, K::Panel, "Wet");
  add(93, 444, 174, 1, K::Panel, "Master EQ");
  add(94, 306, 144, 1, K::Panel, "Arp Info");
  add(194, 180, 20, 1, K::Panel, "Rating Filter");
  add(75, 384, 280, 1, K::Panel, "Levels");
  // Name fields and titles.
  add(16, 180, 32, 2, K::NameButton, "Bank");
  // add has no parameter for field, so it is set on the entry just appended. This line must
  // directly follow the add of id 16, before another add changes what back() refers to.
  v.back().field = 160;  // the preset's field, at x 160, covers the last 20 pixels
  add(17, 220, 32, 2, K::NameButton, "Preset");
  // One label per frame, separated by semicolons: four names for four frames.
  add(49, 132, 24, 4, K::Title, "Banks;Presets;Waves;Filters");
  // Knob strips.
  add(98, 40, 40, 101, K::Knob, "");
  for (int id : {99, 100, 101, 102, 103}) add(id, 50, 50, 101, K::Knob, "");
  add(106, 58, 58, 101, K::Knob, "");
  add(107, 58, 58, 101, K::Knob, "");
  add(108, 50, 50, 6, K::Knob, "");
  add(125, 20, 20, 51, K::Knob, "");
  add(126, 20, 20, 51, K::Knob, "");
  add(127, 20, 20, 26, K::Knob, "");
  add(128, 14, 14, 19, K::Knob, "");
  add(190, 16, 16, 11, K::Knob, "");
  // Buttons (two states unless said).
  struct B {
    int id;
    const char* label;
  };
  for (B b : {B{70, "ON"}, B{71, "AUTO"}, B{105, "ON"}, B{110, "TRACK"}, B{111, "FREE"}, B{112, "SYNC"},
              B{116, "AHD"}, B{118, "T/R"}, B{119, "INV"}, B{129, "TOOL"}, B{133, "USE"}, B{145, "START"},
              B{148, "LINK"}, B{149, "FB"}, B{151, "POST"}, B{157, "RETRIG"}, B{158, "TRANSP"}, B{159, "GATE"},
              B{161, "HELP"}, B{182, "17-32"}, B{186, "NOTE"}, B{187, "VEL"}, B{188, "ALT"}, B{189, "RND"},
              B{193, "ON"}, B{291, "ON"}}) {
    add(b.id, 36, 16, 2, K::Button, b.label);
  }
  add(117, 36, 16, 3, K::Button, "FREE");  // off, on, reset
  const char* gen[] = {"G1", "G2", "G3", "G4", "F1", "F2", "F3", "F4"};
  // Ids run on from 81, so G1 to G4 are 81 to 84 and F1 to F4 are 85 to 88.
  for (int i = 0; i < 8; ++i) add(81 + i, 24, 16, 2, K::Button, gen[i]);
  add(137, 28, 26, 2, K::Button, "+");
  add(138, 30, 26, 2, K::Button, "-");
  add(140, 44, 20, 2, K::Button, "SETUP");
  add(292, 44, 20, 2, K::Button, "CLOSE");
  // Bitmap menus, tempo-sync menus, file buttons.
  add(113, 62, 14, 2, K::MenuButton, "");
  add(114, 62, 14, 2, K::MenuButton, "");
  add(152, 20, 20, 2, K::MenuButton, "M");
  add(160, 28, 40, 2, K::MenuButton, "ECS");
  add(141, 50, 24, 2, K::FileButton, "PATH");
  add(142, 50, 24, 2, K::FileButton, "LOAD");
  add(173, 28, 40, 2, K::FileButton, "SAVE");
  // Step pads, gate cells, test pad, lamps, ratings, scroll bar.
  add(115, 14, 20, 2, K::PadToggle, "");
  add(120, 72, 30, 3, K::PadBack, "");
  add(155, 18, 18, 2, K::GateCell, "A");
  add(156, 18, 18, 2, K::GateCell, "B");
  add(165, 36, 16, 2, K::TriggerPad, "TEST");
  for (int id : {166, 167, 168, 169}) add(id, 24, 16, 2, K::Lamp, "");
  add(170, 40, 14, 2, K::Lamp, "");
  add(181, 60, 16, 6, K::Rating, "");
  add(76, 256, 12, 1, K::Scrollbar, "");
  // Radio grids: the whole grid off, then on.
  add(121, 72, 16, 2, K::Radio, "", 3, 1);  // shared: the panels write the choices
  // A radio label lists its choices separated by semicolons, one per cell: nine for 3 x 3. Width
  // and height cover the whole grid, so a cell here is 72 / 3 = 24 by 48 / 3 = 16 pixels.
  add(122, 72, 48, 2, K::Radio, "SIN;TRI;SAW;SQR;RMP;S&H;NSE;SMP;USR", 3, 3);
  add(123, 48, 32, 2, K::Radio, "LP;HP;BP;BR", 2, 2);
  add(124, 48, 32, 2, K::Radio, "LP;HP;BP;OFF", 2, 2);
  add(163, 78, 16, 2, K::Radio, "POLY;MONO;CHRD", 3, 1);  // up to the precision knob
  add(176, 72, 16, 2, K::Radio, "A;B;BOTH", 3, 1);
  add(177, 48, 16, 2, K::Radio, "A;B", 2, 1);
  add(178, 88, 16, 2, K::Radio, "1;2;3;4", 4, 1);  // inside its section
  // Choice selectors: one row, four states.
  add(131, 22, 18, 4, K::Selector, "");
  add(132, 38, 18, 4, K::Selector, "");
  // Command buttons.
  add(143, 28, 40, 2, K::Touch, "UNDO");
  add(144, 28, 40, 2, K::Touch, "REDO");
  add(146, 28, 20, 2, K::Touch, "WAVE");
  add(147, 28, 20, 2, K::Touch, "FILE");
  add(150, 10, 10, 2, K::Touch, "x");
  add(192, 34, 40, 2, K::Touch, "BACK");
  add(195, 30, 40, 2, K::Touch, "OK");
  add(153, 28, 20, 3, K::Touch3, "<");
  add(154, 28, 20, 3, K::Touch3, ">");
  add(179, 20, 20, 3, K::Touch3, "<");
  add(180, 20, 20, 3, K::Touch3, ">");
  add(183, 16, 96, 3, K::Touch3, "v");
  add(184, 16, 96, 3, K::Touch3, "^");
  add(191, 40, 40, 3, K::Touch3, "OK");
  // Loaded, shown by nothing.
  add(62, 360, 150, 1, K::Spare, "");
  add(77, 8, 122, 1, K::Spare, "");
  add(109, 16, 36, 1, K::Spare, "");
  add(134, 36, 32, 1, K::Spare, "");
  add(139, 36, 32, 1, K::Spare, "");
  add(295, 44, 22, 1, K::Spare, "");
  add(296, 66, 16, 1, K::Spare, "");
  add(297, 36, 32, 1, K::Spare, "");
  add(298, 30, 22, 1, K::Spare, "");
  add(299, 30, 22, 1, K::Spare, "");
  // findArt's binary search depends on this ascending order.
  std::sort(v.begin(), v.end(), [](const ArtImage& a, const ArtImage& b) { return a.id < b.id; });
  return v;
}

}  // namespace

const std::vector<ArtImage>& artCatalog() {
  // Built on the first call and never modified afterwards, so the pointers findArt hands out stay
  // valid.
  static const std::vector<ArtImage> table = build();
  return table;
}

const ArtImage* findArt(int id) {
  const auto& t = artCatalog();
  auto it = std::lower_bound(t.begin(), t.end(), id, [](const ArtImage& a, int v) { return a.id < v; });
  // lower_bound gives the first id not below the one asked for, so the match must be checked: 5
  // lands on entry 9 and yields null, and 300 runs off the end.
  return it != t.end() && it->id == id ? &*it : nullptr;
}

int scaleDesign(int p, int guiSize) {
  const int s = std::clamp(guiSize, 0, 2);
  static const int num[] = {1, 3, 2}, den[] = {1, 2, 1};
  // Multiplying before dividing keeps the half step: 3 at L is 9 / 2 = 4, whereas dividing first
  // would give 3.
  return p * num[s] / den[s];
}

ArtSize artSize(const ArtImage& im, int guiSize) {
  const int s = std::clamp(guiSize, 0, 2);
  // One frame is scaled first and then multiplied by the count, so the image is always a whole
  // number of frames high. Id 99 at L is 75 wide, with 101 frames of 75 making 7575.
  ArtSize out{scaleDesign(im.width, s), scaleDesign(im.frameHeight, s) * im.frames, scaleDesign(im.frameHeight, s)};
  // Images whose larger sizes were fixed on their own rather than scaled.
  struct Fixed {
    // w and h are the pixels of the whole image, all frames included.
    int id, size, w, h;
  };
  static const Fixed fixed[] = {
      {77, 1, 12, 184}, {77, 2, 12, 184}, {91, 1, 666, 258}, {93, 1, 666, 258}, {93, 2, 888, 344},
      {109, 1, 24, 54}, {109, 2, 32, 72}, {166, 1, 32, 48}, {167, 1, 32, 48}, {168, 1, 32, 48},
      {169, 1, 32, 48}, {295, 1, 44, 22}, {295, 2, 44, 22}, {296, 1, 99, 24}, {296, 2, 132, 32},
      {298, 1, 45, 33}, {298, 2, 60, 44}, {299, 1, 45, 33}, {299, 2, 60, 44},
  };
  for (const Fixed& f : fixed) {
    // The frame height is derived from the fixed total. Id 166 at L is 32 x 48 with two frames, so
    // 24 each; plain scaling would have made it 36 wide.
    if (f.id == im.id && f.size == s) out = {f.w, f.h, f.h / im.frames};
  }
  return out;
}
