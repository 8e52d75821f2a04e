#pragma once
// Where every control of the editor sits: one table in design pixels of the first size,
// relative to the panel (page or sub-frame background) that holds it, with the control's
// size and short label. The art generator prints the section frames, the fields under text
// controls and the labels onto the backgrounds from it; the page builders place the controls
// from it, so picture and controls cannot drift apart.
#include <vector>

enum class LayoutKind {
  Knob,      // film-strip knob (image = strip)
  Button,    // bitmap button, lamp, pad, selector, radio grid (image = its bitmap)
  Field,     // a text control without bitmap (menu, number or value display, label)
  LightField,  // the same for text in the dark menu colour, on a light field
  Display,   // a curve display or table area
  Frame,     // a sub-frame that the editor shows there (image = its background)
  Note,      // a quiet text of the panel (label), under a frame that may hide
};

// Inside: the text is the face of a command button that has no image of its own.
// Below with ';' between texts under a radio grid: one text under each column.
// Foot: under a knob, moved up into its open foot, so that a value shown above the knob of the
// next row stays clear of it.
enum class LabelPos { None, Below, Above, Right, Left, Inside, Foot };

struct LayoutControl {
  int panel;  // background image id of the page or sub-frame
  LayoutKind kind;
  int x, y;
  int w, h;   // design size; for controls with an image, the image's frame size
  int image;  // first-size image id, 0 for none
  const char* label;
  LabelPos labelPos;
  // What the page builder places there: the GUI id the control binds in the panel's first
  // instance (oscillator 0, envelope 0, LFO 0, matrix row of the half), or for the effect
  // panels the entry's offset inside the FX slot; -1 for art without a control.
  int key = -1;
};

// The key of the "Wet" knob on the wet panel, which every effect type shows.
constexpr int kWetKnobKey = 0;

struct LayoutSection {
  int panel;
  int x, y, w, h;
  const char* title;
};

const std::vector<LayoutControl>& layoutControls();
const std::vector<LayoutSection>& layoutSections();
// The control of a panel with that key; null when the layout has none.
const LayoutControl* findLayout(int panel, int key);
// Where the art prints a control's label, in design pixels of the first size relative to the
// panel (the box the text is centred or aligned in); empty without a label or for one inside.
struct LayoutBox {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool overlaps(const LayoutBox& o) const {
    return !empty() && !o.empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};
LayoutBox labelBox(const LayoutControl& c);
// Design pixels a control of a panel sits lower at a size than the table says: the matrix
// rows at L, clear of the panel's header. The art paints the fields there too.
int layoutShift(const LayoutControl& c, int guiSize);
