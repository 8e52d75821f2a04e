/*
 * Draws and edits a row of sixteen cells held as text. A press copies the shown text into a
 * working buffer and picks set or clear from the pressed cell; moves then paint that state until
 * release. Changes go through sendCell, which keeps buffer, sent text and shown text equal before
 * it notifies the listener.
 */
#include "editor/COnOffBar.h"

#include <algorithm>

#include "platform/gui/CDrawContext.h"

COnOffBar::COnOffBar(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& a, const CBitmapRef& b,
                     int width)
    : CControlTw(size, listener, tag), pictureA(a), pictureB(b), cellWidth(width < 1 ? 1 : width) {
  kind = kKindOnOffBar;
  customMouse = true;
  showsText = true;
}

int COnOffBar::cellAt(const CPoint& where) const {
  // The gap after a cell counts as part of it, and points outside the row go to an end cell: with
  // cells 10 wide, an offset of 25 gives 25 / 12, cell 2.
  return std::clamp((where.x - size.left) / (cellWidth + kGap), 0, kCells - 1);
}

void COnOffBar::draw(CDrawContext* context) {
  markDrawn();
  // Text of any other length draws nothing, which also keeps the indexing below in range.
  if (displayText.size() != kCells) return;
  for (int i = 0; i < kCells; ++i) {
    const CBitmapRef& p = (i >= 4 && i <= 7) || i >= 12 ? pictureB : pictureA;
    if (!p) continue;
    const int frameIndex = displayText[static_cast<size_t>(i)] >= '1' ? 1 : 0;
    const CRect cell(size.left + i * (cellWidth + kGap), size.top, size.left + i * (cellWidth + kGap) + cellWidth,
                     size.bottom);
    context->drawBitmap(*p, cell, CPoint(0, frameIndex * size.height()));
  }
}

void COnOffBar::sendCell(int cell, char c) {
  if (buffer[static_cast<size_t>(cell)] == c && textValue == buffer) return;
  buffer[static_cast<size_t>(cell)] = c;
  textValue = buffer;
  displayText = buffer;  // shown at once; the synth's answer confirms it
  setDirty();
  notifyListener();
}

CMouseEventResult COnOffBar::onMouseDown(CPoint& where, int buttons) {
  if (!listenerTw) return kMouseEventNotHandled;
  for (ControlBinding& b : bindings) b.lastSent = b.modelValue;
  stepUp = stepDown = false;
  listenerTw->onControlMouseDown(this, (buttons & kRButton) != 0);
  frameBeginEdit();
  tracking = true;
  buffer = displayText.substr(0, kCells);
  // Short text is padded with '0' so that every cell can be indexed.
  buffer.resize(kCells, '0');
  const int cell = cellAt(where);
  const bool wasOff = buffer[static_cast<size_t>(cell)] == '0';
  paint = wasOff ? kPaintSet : kPaintClear;
  buffer[static_cast<size_t>(cell)] = wasOff ? '0' : '1';  // sendCell flips it below
  textValue.clear();
  sendCell(cell, wasOff ? '1' : '0');
  redrawIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult COnOffBar::onMouseMoved(CPoint& where, int buttons) {
  if (!tracking || paint == kPaintNone || !(buttons & kButtonMask)) return kMouseEventHandled;
  const char c = paint == kPaintSet ? '1' : '0';
  const int cell = cellAt(where);
  // A cell that already has the painted state is not sent again while the pointer moves inside it.
  if (buffer[static_cast<size_t>(cell)] != c) sendCell(cell, c);
  redrawIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult COnOffBar::onMouseUp(CPoint&, int) {
  if (!tracking) return kMouseEventNotHandled;
  frameEndEdit();
  paint = kPaintNone;
  tracking = false;
  if (listenerTw) listenerTw->onControlMouseUp(this);
  return kMouseEventHandled;
}
