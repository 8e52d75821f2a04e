// The factories of SynthEditor_c: every control the page builder places is made, sized from
// its bitmap, entered in the control table and bound here.
#include <algorithm>

#include "editor/CFileDialog4Tw.h"
#include "editor/CFileTable_c.h"
#include "editor/CLabelTw.h"
#include "editor/CMenuBase.h"
#include "editor/COnOffBar.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CPlusMinusDisplay.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CTouchAreaTw.h"
#include "editor/CTriggerPad.h"
#include "editor/CVarDisplay.h"
#include "editor/SynthEditor_c.h"
#include "framework/FileDialog_c.h"
#include "instrument/GuiTags.h"
#include "platform/gui/CViewContainer.h"
#include "shell/Synth.h"

namespace {
// Ids are forced into range rather than refused, because the results index table_ directly: with
// high 99, an id of -5 becomes 0 and one of 250 becomes 99.
int clampId(int id, int high) { return std::clamp(id, 0, high); }
// The factories that take their size from a bitmap ask this before they read its width or height,
// so neither a null reference nor an image without pixels ends up as a control of no size.
bool usable(const CBitmapRef& b) { return b && b->getWidth() > 0 && b->getHeight() > 0; }
}  // namespace

// ---- Binding --------------------------------------------------------------------------------

void SynthEditor_c::bindControlMulti(CControlTw* control, const int* ids, int count, CViewContainer* parent) {
  // One control serves several entries here. Binding i of the control carries ids[i], and the
  // table entry of each id points back to the same control, so it can be found from whichever id
  // is looked up. Without a synth nothing is bound or added, since the defaults come from its
  // parameters.
  if (!synth_ || !control || !parent) return;
  // An empty list has no first id to read: the control joins the parent unbound.
  if (!ids || count < 1) {
    parent->addView(control);
    return;
  }
  const int n = count;
  for (int i = 0; i < n; ++i) {
    // The clamp comes before the id is used as an index, so an id outside the range shares the
    // entry at the nearer end.
    const int id = clampId(ids[i], kEntriesInUse - 1);
    table_[static_cast<size_t>(id)].mainControl = control;
    control->setBindingTag(id, i);
    const Parameter_c* p = synth_->getMappedParameter(id);
    // An id without a parameter gets 0 as its default.
    control->setBindingDefault(p ? p->defaultNormalized() : 0.0f, i);
  }
  // Only the first id drives the update, and it runs before the view joins the parent. For a first
  // id below kEntriesInUse the loop has just stored the control in that entry, so the view added
  // is the one passed in.
  const int first = clampId(ids[0], kTableSize - 1);
  updateControl(first, false);
  if (CControlTw* c = table_[static_cast<size_t>(first)].mainControl) parent->addView(c);
}

// Binding 0 carries the selection and bindings 1 to n the toggles, one step behind the list: with
// a count of 3 the loop makes bindings 0 to 3, and binding 2 takes toggleIds[1]. The selection and
// toggle entries point to the same control.
void SynthEditor_c::bindRadioGroup(CControlTw* control, int selectionId, const int* toggleIds, int count,
                                   CViewContainer* parent) {
  if (!synth_ || !control || !parent) return;
  // At least one binding follows the selection even when count is 0 or negative; binding 1 then
  // falls back to the selection id.
  const int n = std::max(count, 1);
  for (int i = 0; i <= n; ++i) {
    // Without a toggle for it (a short or empty list) a binding carries the selection.
    const int raw = i == 0 || !toggleIds || i > count ? clampId(selectionId, kTableSize - 1) : toggleIds[i - 1];
    // The tests in the condition above run left to right, so toggleIds is read only when it exists
    // and i - 1 lies inside its count. Its ids are clamped here, before they index the table.
    const int id = clampId(raw, kEntriesInUse - 1);
    table_[static_cast<size_t>(id)].mainControl = control;
    control->setBindingTag(i == 0 ? clampId(selectionId, kTableSize - 1) : id, i);
    const Parameter_c* p = synth_->getMappedParameter(id);
    control->setBindingDefault(p ? p->defaultNormalized() : 0.0f, i);
  }
  updateControl(clampId(selectionId, kTableSize - 1), false);
  parent->addView(control);
}

// Menus go into the entry's second place, so a main control bound to the same id stays where it
// is. The menu factories check parent and synth_ before they create a menu, because an early
// return here leaves it with neither a table entry nor a parent.
void SynthEditor_c::bindMenu(CMenuWithSub* menu, int id, CViewContainer* parent) {
  if (!synth_ || !menu || !parent) return;
  // Clamped once at the top, so that the table entry, the default and the update all refer to the
  // same id.
  id = clampEntry(id);
  ControlTableEntry& e = table_[static_cast<size_t>(id)];
  e.secondControl = menu;
  e.kind = kMenuKind;
  const Parameter_c* p = synth_->getMappedParameter(id);
  menu->setDefaultValue(p ? p->defaultNormalized() : 0.0f);
  // The opened list reads at every size in one text size, whatever the closed menu shows
  // (a picture menu's font fills its picture).
  menu->setPopupFont(fontForSize(scalePixels(kPopupTextPixels)));
  menu->setRowsPerBlock(kMenuRowsPerBlock);
  // The entry must already hold the menu and its kind at this point, as the update is given only
  // the id.
  updateControl(id, false);
  parent->addView(menu);
}

// ---- Displays and labels --------------------------------------------------------------------

CVarDisplay* SynthEditor_c::addVarDisplay(CViewContainer* parent, int id, int x, int y, int w, int h,
                                          const CColor& colour) {
  if (!parent || w <= 0 || h <= 0) return nullptr;
  // Position and size are scaled separately, so the width in pixels depends on w alone and
  // displays of equal w come out equally wide wherever they stand.
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + scalePixels(w), scalePixels(y) + scalePixels(h));
  auto* d = new CVarDisplay(r, this, id, synth_);
  // The font follows the scaled height of the box, so text and box grow together from size to
  // size.
  d->setFont(fontForSize(scalePixels(h)));
  d->setTextColor(colour);
  d->setTextAlign(1);
  bindControl(d, id, parent, CControlTw::kKindNumber);
  return d;
}

// The four rectangles are used as they come, without scalePixels, so the caller must pass them
// already scaled. The font is taken from the height of the text part, not of the whole control.
CPlusMinusDisplay* SynthEditor_c::addPlusMinusDisplay(CViewContainer* parent, int id, const CRect& whole,
                                                      const CRect& text, const CRect& plus, const CRect& minus,
                                                      const CColor& colour, const CBitmapRef& plusBitmap,
                                                      const CBitmapRef& minusBitmap) {
  if (!parent || whole.isEmpty()) return nullptr;
  auto* d = new CPlusMinusDisplay(whole, this, id, text, plus, minus, fontForSize(text.height()), colour, plusBitmap,
                                  minusBitmap);
  bindControl(d, id, parent, CControlTw::kKindPlusMinus);
  return d;
}

// A read-only text for a parameter's value. It is filled once here through the synth's display
// text, and stays at "-" when there is no synth.
CLabelTw* SynthEditor_c::addParameterLabel(CViewContainer* parent, int id, int x, int y, int w, int h,
                                           const CColor& colour) {
  if (!parent || w <= 0 || h <= 0) return nullptr;
  // The far edges are scaled as sums, unlike in addVarDisplay: a label that starts at x + w begins
  // exactly where this one ends, with no gap or overlap from rounding.
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x + w), scalePixels(y + h));
  auto* l = new CLabelTw(r, this, id, fontForSize(scalePixels(h)), colour, 1);
  std::string text = "-";
  if (synth_) synth_->getMappedDisplay(clampEntry(id), text);
  l->setDisplayText(id, text);
  // The label only shows a value, so it takes no mouse input.
  l->setMouseEnabled(false);
  bindControl(l, id, parent, 0);
  return l;
}

// Unlike addParameterLabel this sets no text, so the caller does that on the returned label. The
// option is held to 0 to 2: a 5 becomes 2.
CLabelTw* SynthEditor_c::addLabel(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour,
                                  int option) {
  if (!parent || h < 1) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x + w), scalePixels(y + h));
  auto* l = new CLabelTw(r, this, id, fontForSize(scalePixels(h)), colour, std::clamp(option, 0, 2));
  bindControl(l, id, parent, 0);
  return l;
}

// ---- Buttons and grids ----------------------------------------------------------------------

COnOffBar* SynthEditor_c::addOnOffBar(CViewContainer* parent, int id, int y, const CBitmapRef& cell,
                                      const CBitmapRef& second) {
  // The bar is sized from one cell image: sixteen cell widths plus 30 pixels, and half the image
  // height because the cell holds two frames one above the other. A cell 20 wide and 40 high gives
  // a bar of 350 by 20. Without a second image the first one serves for both.
  if (!parent || !usable(cell)) return nullptr;
  const int bw = cell->getWidth(), bh = cell->getHeight();
  const CRect r(scalePixels(24), scalePixels(y), scalePixels(24) + 16 * bw + 30, scalePixels(y) + bh / 2);
  auto* bar = new COnOffBar(r, this, id, cell, second ? second : cell, bw);
  bindControl(bar, id, parent, 0);
  return bar;
}

// The sign of rows selects how the bitmap is divided. Negative rows mean one frame per cell of the
// grid, positive rows mean two frames in all; the control is one frame high.
CRadioButtonTw* SynthEditor_c::addRadioButtons(CViewContainer* parent, int id, int x, int y, int columns, int rows,
                                               const CBitmapRef& bitmap, bool style) {
  if (!parent || rows == 0 || columns < 1 || !usable(bitmap)) return nullptr;
  // With 4 columns and rows of -2 there are 8 frames, so a bitmap 800 high gives a control 100
  // high; with rows of 2 it would be 400. The columns check above keeps k from reaching 0 before
  // the division.
  const int k = rows < 0 ? columns * -rows : 2;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / k);
  auto* g = new CRadioButtonTw(r, this, id, bitmap, columns, rows, rows < 0, style);
  bindControl(g, id, parent, CControlTw::kKindRadio);
  return g;
}

// The number of frames comes from the parameter's range, so the bitmap must hold one frame for
// each value.
COnOffButtonTw* SynthEditor_c::addOnOffButton(CViewContainer* parent, int id, int x, int y, const CBitmapRef& bitmap) {
  if (!parent || !usable(bitmap)) return nullptr;
  const Parameter_c* p = synth_ ? synth_->getMappedParameter(clampEntry(id)) : nullptr;
  // A range of 0 to 3 gives 4 frames, and a bitmap 80 high then gives a button 20 high. The lower
  // bound of 1 keeps the division valid for a reversed range, and a missing parameter counts as
  // one frame.
  const int n = p && p->desc ? std::max(1, p->desc->max - p->desc->min + 1) : 1;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / n);
  auto* b = new COnOffButtonTw(r, this, id, bitmap, n);
  bindControl(b, id, parent, CControlTw::kKindMultiState);
  return b;
}

// The button sits at the top edge of its parent, hence no y. The preset display entry is taken
// only while it is free, so a later file button leaves it with the control already there.
COnOffButtonFile* SynthEditor_c::addFileButton(CViewContainer* parent, int id, int x, const CBitmapRef& bitmap,
                                               int variant) {
  if (!parent || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(x), scalePixels(0), scalePixels(x) + bitmap->getWidth(),
                scalePixels(0) + bitmap->getHeight() / 2);
  auto* b = new COnOffButtonFile(r, this, id, bitmap, synth_, variant == 1);
  b->setFont(fontForSize(scalePixels(25)));
  b->setTextColor(textColor_);
  bindControl(b, id, parent, CControlTw::kKindMultiState);
  // The name shown follows the file entry too.
  if (!table_[static_cast<size_t>(tags::kPresetDisplay)].mainControl) table_[static_cast<size_t>(tags::kPresetDisplay)].mainControl = b;
  return b;
}

// The bitmap holds two frames one above the other, and the lamp is as high as one of them.
COnLightTw* SynthEditor_c::addLamp(CViewContainer* parent, int id, int x, int y, const CBitmapRef& bitmap) {
  if (!parent || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / 2);
  auto* l = new COnLightTw(r, this, id, bitmap);
  bindControl(l, id, parent, CControlTw::kKindMultiState);
  return l;
}

// ---- Menus ----------------------------------------------------------------------------------

CMenuWithSub* SynthEditor_c::addMenu(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour,
                                     int align, bool style, int option) {
  // Only x and y are scaled here; w and h, and the font size derived from h, are already in pixels
  // of the current size. Passing design sizes would give a menu of the wrong size at the other
  // scales.
  if (!parent || !synth_ || w <= 0 || h <= 0) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + w, scalePixels(y) + h);
  auto* m = new CMenuWithSub(r, this, clampEntry(id), synth_, colour, true, style ? CMenuBase::kNoFrameStyle : 0);
  m->setFont(fontForSize(h));
  m->setTextAlign(align);
  // Any option other than 0 turns this on.
  m->setChoiceDoneWanted(option != 0);
  bindMenu(m, id, parent);
  return m;
}

// The closed menu is one of two stacked frames of its bitmap, and its font is set to that frame
// height. The caller therefore gives no size.
CMenuECS* SynthEditor_c::addEcsMenu(CViewContainer* parent, int id, int x, int y, const CColor& colour,
                                    const CBitmapRef& bitmap) {
  if (!parent || !synth_ || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / 2);
  auto* m = new CMenuECS(r, this, clampEntry(id), synth_, colour, bitmap);
  m->setFont(fontForSize(bitmap->getHeight() / 2));
  bindMenu(m, id, parent);
  return m;
}

// Laid out like the ECS menu. Only id is bound to the table; secondId is clamped and handed to the
// menu, and gets no entry here.
CMenuFreq* SynthEditor_c::addFreqMenu(CViewContainer* parent, int id, int x, int y, const CColor& colour,
                                      const CBitmapRef& bitmap, int secondId) {
  if (!parent || !synth_ || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / 2);
  auto* m = new CMenuFreq(r, this, clampEntry(id), synth_, colour, bitmap, clampId(secondId, kTableSize - 1));
  m->setFont(fontForSize(bitmap->getHeight() / 2));
  bindMenu(m, id, parent);
  return m;
}

// ---- Command controls -----------------------------------------------------------------------

CFileTable_c* SynthEditor_c::addFileTableAt(CViewContainer* parent, int id, const CRect& r, FileList_c* list,
                                            const CBitmapRef& ratings, bool doubleClick) {
  // The rectangle comes already scaled, and the font size is the height of one of its kRows rows.
  if (!parent || !synth_ || r.width() <= 0 || r.height() <= 0) return nullptr;
  // The table's values count from the entry's minimum: the preset tables' entry ("Program on
  // GUI") runs from -1 (the sound is in no list), so file k there is one step above the bottom.
  const Parameter_c* p = synth_->getMappedParameter(id);
  // A minimum of -1 gives an offset of 1, so file 0 belongs to step 1; a minimum of 0 or more
  // gives no offset.
  const int offset = p && p->desc && p->desc->min < 0 ? -p->desc->min : 0;
  const CColor t = getTextColor();
  // Seven tenths of the text colour: a component of 200 becomes 140. The multiplication has to
  // come first, as 7 / 10 alone is 0 in integers.
  const CColor dim(static_cast<uint8_t>(t.red * 7 / 10), static_cast<uint8_t>(t.green * 7 / 10),
                   static_cast<uint8_t>(t.blue * 7 / 10), 0xFF);
  auto* table = new CFileTable_c(r, this, id, synth_, list, fontForSize(r.height() / CFileTable_c::kRows), dim, t,
                                 offset);
  if (ratings) table->setRatingBitmap(ratings);
  table->setDoubleClickEnabled(doubleClick);
  bindControl(table, id, parent, 0);
  return table;
}

// The size comes from w and h, not from the bitmap, so an area without an image is accepted. The
// command and its two arguments travel with the control as one TouchCommand.
CTouchAreaTw* SynthEditor_c::addTouchArea(CViewContainer* parent, int id, int command, int a, int b, int x, int y,
                                          int w, int h, const CBitmapRef& bitmap) {
  if (!parent || w <= 0 || h <= 0) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + scalePixels(w), scalePixels(y) + scalePixels(h));
  auto* t = new CTouchAreaTw(r, this, clampEntry(id), synth_, bitmap, TouchCommand{command, a, b});
  bindControl(t, id, parent, 0);
  return t;
}

// Here the bitmap does set the size, and it holds three frames: an image 90 high gives a control
// 30 high.
CTouchOnOff* SynthEditor_c::addTouchOnOff(CViewContainer* parent, int id, int command, int a, int b, int x, int y,
                                          const CBitmapRef& bitmap) {
  if (!parent || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + bitmap->getWidth(),
                scalePixels(y) + bitmap->getHeight() / 3);
  auto* t = new CTouchOnOff(r, this, id, synth_, bitmap, TouchCommand{command, a, b});
  bindControl(t, id, parent, 0);
  return t;
}

// The id passed in is ignored: the pad is bound to the instrument row and has a fixed place in
// design pixels.
CTriggerPad* SynthEditor_c::addTriggerPad(CViewContainer* parent, int, const CBitmapRef& bitmap) {
  if (!parent || !usable(bitmap)) return nullptr;
  const CRect r(scalePixels(142), scalePixels(644), scalePixels(142) + bitmap->getWidth(),
                scalePixels(644) + bitmap->getHeight() / 2);
  auto* t = new CTriggerPad(r, this, synth_, bitmap);
  bindControl(t, tags::kInstrumentRow, parent, 0);
  return t;
}

// The control holds its own dialog, which is set up completely before the control is bound. As in
// addMenu, x and y are scaled while w and h are pixels already.
CFileDialog4Tw* SynthEditor_c::addFileDialogButton(CViewContainer* parent, int id, const char* title,
                                                   const char* filterName, const ExtensionList& patterns,
                                                   const char* registryName, const PathName_c* initialFile, int mode,
                                                   const CBitmapRef& bitmap, int x, int y, int w, int h) {
  if (!parent || w <= 0 || h <= 0) return nullptr;
  const CRect r(scalePixels(x), scalePixels(y), scalePixels(x) + w, scalePixels(y) + h);
  auto* f = new CFileDialog4Tw(r, this, id, synth_, bitmap);
  FileDialog_c& d = f->dialog();
  // A null title, filter name, registry name or initial file leaves the dialog's own setting in
  // place; the extensions are set in every case.
  if (title) d.title = title;
  if (filterName) d.filterName = filterName;
  d.setExtensions(patterns);
  if (registryName) d.setRegistryName(registryName);
  if (initialFile) d.setInitialFile(*initialFile);
  // Only a mode of 1 saves; any other value opens.
  d.mode = mode == 1 ? FileDialog_c::Save : FileDialog_c::Open;
  bindControl(f, id, parent, 0);
  return f;
}
