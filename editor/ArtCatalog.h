#pragma once
// Every image of the editor: its PNG resource id at the first size, its first-size frame
// size and frame count, what kind of picture it is and its short label. The art generator
// draws from this table and the bitmap loaders size their controls from it. Larger sizes
// are the first size times 3/2 (L, id + 300) or 2 (XL, id + 600) in whole pixels, with a few
// fixed exceptions (artSize).
#include <vector>

enum class ArtKind {
  Page,        // a page background, 1056 x 680 at M
  Panel,       // the background of a sub-frame
  Knob,        // film strip of a knob, square frames
  Button,      // multi-state button: frame i is state i
  NameButton,  // bank / preset name field, off and on
  Title,       // browser title, one frame per browser
  Selector,    // one row of a choice selector: off, used, chosen, chosen and used
  Radio,       // radio grid: the whole grid off, then the whole grid on
  Touch,       // command button: normal, pressed
  Touch3,      // command button: disabled, enabled, flashing
  Lamp,        // off, lit
  PadBack,     // step pad: outside the pattern, inside, playing
  PadToggle,   // step pad toggle: off, on
  GateCell,    // gate pattern cell: off, on
  Rating,      // 0 to 5 stars
  Scrollbar,   // level-editor scroll bar
  MenuButton,  // bitmap menu: normal, pressed
  FileButton,  // file-dialog button: normal, pressed
  TriggerPad,  // test-note pad: up, down
  Spare,       // loaded but shown by no control
};

struct ArtImage {
  int id;           // first-size resource id
  int width;        // first-size width
  int frameHeight;  // first-size height of one frame
  int frames;
  ArtKind kind;
  const char* label;
  int columns = 1;  // radio grids
  int rows = 1;
  // Name buttons: the width of the field drawn, when the button reaches under its neighbour's
  // field (0: the whole width).
  int field = 0;
};

struct ArtSize {
  int width;
  int height;       // of the whole image
  int frameHeight;
};

enum GuiSizeIndex { kGuiSizeM = 0, kGuiSizeL = 1, kGuiSizeXL = 2 };
constexpr int kGuiSizeIdOffset = 300;

const std::vector<ArtImage>& artCatalog();
// Null for an id that is no image.
const ArtImage* findArt(int firstSizeId);
// A design coordinate at a size: p x 1, 3/2 or 2, truncated toward zero (size clamped to 0..2).
int scaleDesign(int p, int guiSize);
// The pixel size of an image at a size, exceptions included.
ArtSize artSize(const ArtImage& image, int guiSize);
