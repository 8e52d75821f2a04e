/*
 * Two controls that pick one of several choices. The grid scales a cell index to 0..1 and turns
 * that value back into a cell when it draws. The list keeps its selection in binding 0 and one
 * on/off value per choice in the bindings after it; a press edits one binding, notifies and ends
 * the edit at once. Its texts come from one semicolon list and are looked up by row or by the
 * value of the row's parameter.
 */
#include "editor/CRadioButtonTw.h"

#include <algorithm>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "shell/Synth.h"

// ---- CRadioButtonTw -------------------------------------------------------------------------

CRadioButtonTw::CRadioButtonTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture,
                               int c, int r, bool onePerChoice, bool style)
    : CControlTw(size, listener, tag),
      picture(picture),
      columns(std::max(1, c)),
      rows(std::max(1, r < 0 ? -r : r)),
      onePerChoice(onePerChoice),
      rowMajor(!style) {
  kind = kKindRadio;
  // Whole-pixel cells may leave a remainder at the right or bottom edge; valueAtPoint clamps it
  // into the last cell.
  cellWidth = std::max(1, size.width() / columns);
  cellHeight = std::max(1, size.height() / rows);
}

int CRadioButtonTw::selectedCell() const {
  // The factor 0.99 keeps value 1 inside the grid: with 8 cells it gives 7.92, cell 7, and index
  // 3, stored as 3/7, gives 3.39, cell 3.
  return static_cast<int>(static_cast<float>(columns) * getModelValue() * static_cast<float>(rows) * 0.99f);
}

float CRadioButtonTw::valueAtPoint(const CPoint& p) {
  if (!size.contains(p)) return getModelValue();
  const int column = std::clamp((p.x - size.left - 1) / cellWidth, 0, columns - 1);
  const int row = std::clamp((p.y - size.top - 1) / cellHeight, 0, rows - 1);
  // draw must undo the same order: in a grid of 4 columns and 2 rows, column 1 of row 1 is index 5
  // row by row but 3 column by column.
  const int index = rowMajor ? column + row * columns : row + column * rows;
  const int last = columns * rows - 1;
  // A single cell has no range to divide by.
  return last < 1 ? 0.0f : std::clamp(static_cast<float>(index) / static_cast<float>(last), 0.0f, 1.0f);
}

void CRadioButtonTw::draw(CDrawContext* context) {
  markDrawn();
  if (!picture) return;
  const int c = selectedCell();
  if (onePerChoice) {
    context->drawBitmap(*picture, size, CPoint(0, c * size.height()));
    return;
  }
  context->drawBitmap(*picture, size, CPoint(0, 0));
  const int row = rowMajor ? c / columns : c % rows;
  const int column = rowMajor ? c % columns : c / rows;
  const CRect cell = CRect::ofSize(size.left + column * cellWidth, size.top + row * cellHeight, cellWidth, cellHeight);
  // The highlighted grid lies one control height below the plain one, so the cell is cut from the
  // same place there.
  context->drawBitmap(*picture, cell, CPoint(column * cellWidth, size.height() + row * cellHeight));
}

// ---- CRadioInfo2 ----------------------------------------------------------------------------

CRadioInfo2::CRadioInfo2(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture, int n,
                         const std::string& list, const CColor c[4])
    : CControlTw(size, listener, tag, std::max(1, n) + 1), picture(picture), choices(std::max(1, n)) {
  kind = kKindMulti;
  cellHeight = std::max(1, size.height() / choices);
  for (int i = 0; i < 4; ++i) colours[i] = c ? c[i] : kWhiteCColor;
  size_t start = 0;
  // With <= an empty list or a trailing semicolon still adds an empty text: "A;B;" gives three
  // entries.
  while (start <= list.size()) {
    const size_t semi = list.find(';', start);
    texts.push_back(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

void CRadioInfo2::setChoiceParameters(Synth* s, const std::vector<int>& entries) {
  synth = s;
  choiceEntries = entries;
  setDirty();
}

int CRadioInfo2::selectedChoice() const {
  // The added 0.001 guards against rounding down: four choices at value 2/3 give 3.001 * 0.6667,
  // just over 2.
  return static_cast<int>((static_cast<float>(choices - 1) + 0.001f) * getModelValue(0));
}

std::string CRadioInfo2::choiceText(int i) const {
  int index = i;
  if (synth && i >= 0 && static_cast<size_t>(i) < choiceEntries.size()) {
    const Parameter_c* p = synth->getMappedParameter(choiceEntries[static_cast<size_t>(i)]);
    // A row whose parameter is not found gets no text, while a row without an entry keeps its own
    // index.
    index = p ? p->value.load() : -1;
  }
  // A text list shorter than the indexes used shows nothing for the missing ones.
  return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : std::string();
}

float CRadioInfo2::valueAtPoint(const CPoint& p) {
  if (choices == 1) return 1.0f;
  const int index = (p.y - size.top - 1) / cellHeight;
  return std::clamp(static_cast<float>(index) / static_cast<float>(choices - 1), 0.0f, 1.0f);
}

void CRadioInfo2::draw(CDrawContext* context) {
  const int selected = selectedChoice();
  std::vector<float> toggles;
  for (int i = 0; i < choices; ++i) toggles.push_back(getModelValue(i + 1));
  markDrawn();
  // The text moves up by whatever scaling adds to 2 pixels; without a listener it stays put.
  const int shift = 2 - (listenerTw ? listenerTw->scalePixels(2) : 2);
  context->setFont(font);
  for (int i = 0; i < choices; ++i) {
    // Bit 0 is the toggle and bit 1 the selection, so a selected row that is switched on uses
    // picture frame and colour 3.
    const int state = (toggles[static_cast<size_t>(i)] > 0.5f ? 1 : 0) + (i == selected ? 2 : 0);
    const CRect cell = CRect::ofSize(size.left, size.top + i * cellHeight, size.width(), cellHeight);
    if (picture) context->drawBitmap(*picture, cell, CPoint(0, state * cellHeight));
    context->setFontColor(colours[state]);
    context->drawString(choiceText(i), cell.offset(0, shift), kCenterText);
  }
}

CMouseEventResult CRadioInfo2::onMouseDown(CPoint& where, int buttons) {
  if (!listenerTw) return kMouseEventNotHandled;
  listenerTw->onControlMouseDown(this, (buttons & kRButton) != 0);
  // All edit values start from the model, so the press changes just the one binding set below.
  for (ControlBinding& b : bindings) b.lastSent = b.editValue = b.modelValue;
  stepUp = stepDown = false;
  rightButton = (buttons & kRButton) != 0;
  frameBeginEdit();
  const float v = valueAtPoint(where);
  if (buttons & kLButton) {
    bindings[0].editValue = v;
    notifyListener();
  } else if (buttons & kRButton) {
    // Turns the scaled value back into a row: with 4 choices, row 2 gives 0.6667 * 4 * 0.9999 =
    // 2.67, row 2, and value 1 stays at row 3.
    const int d = std::clamp(static_cast<int>(v * static_cast<float>(choices) * 0.9999f), 0, choices - 1);
    ControlBinding& t = bindings[static_cast<size_t>(d + 1)];
    t.editValue = 1.0f - t.modelValue;
    notifyListener();
  }
  redrawIfDirty();
  frameEndEdit();
  listenerTw->onControlMouseUp(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
