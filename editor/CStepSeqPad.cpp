/*
 * Shows and edits one step of a pattern held as a seven-byte text. A press picks a zone, and the
 * zone number doubles as the index of the byte it edits; drags, wheel turns and Ctrl-clicks all
 * end in setByte, which clamps the value, stores the text and tells the listener. Text from
 * outside enters through setDisplayText, which redraws without reporting back. Until a text of the
 * right length is there, nothing is drawn and no edit is reported.
 */
#include "editor/CStepSeqPad.h"

#include <algorithm>
#include <cstdio>

#include "platform/gui/CDrawContext.h"

// The limits are plain values, before the + 1 of storage. The default case serves the flag in byte
// 6.
CStepSeqPad::ByteRange CStepSeqPad::rangeOf(int index) {
  switch (index) {
    case 2: return {12, 108, 60};
    case 3: return {0, 128, 100};
    case 4: return {0, 100, 50};
    case 5: return {0, 16, 0};
    default: return {0, 1, 0};
  }
}

CStepSeqPad::CStepSeqPad(const CRect& size, CControlListenerTw* listener, int tag, int step, const CBitmapRef& bg,
                         const CBitmapRef& tg, const CColor c[3])
    : CControlTw(size, listener, tag), step(step), background(bg), toggle(tg) {
  customMouse = true;
  customDrag = true;
  showsText = true;
  for (int i = 0; i < 3; ++i) colours[i] = c ? c[i] : kWhiteCColor;
  // With a picture or the colours missing the control stays blank, though it still takes the
  // mouse.
  drawable = background && toggle && c;
  const int tw = toggle ? toggle->getWidth() : 0;
  // The toggle picture holds two frames, one above the other.
  const int th = toggle ? toggle->getHeight() / 2 : 0;
  rowHeight = (size.height() - 2) / 2;
  // The toggle takes its width first and the rest is split 40 to 60: with a width of 50 and a
  // toggle of 10, the left gets 16 and the right 24.
  leftWidth = (size.width() - tw) * 40 / 100;
  rightWidth = size.width() - tw - leftWidth;
  const int top = size.top + (size.height() - th) / 2;
  toggleRect = CRect(size.left + leftWidth, top, size.left + leftWidth + tw, top + th);
}

int CStepSeqPad::zoneAt(const CPoint& p) const {
  const bool upper = p.y < size.top + 1 + rowHeight;
  if (p.x >= toggleRect.left && p.x < toggleRect.right) return 6;
  if (p.x < toggleRect.left) return upper ? 2 : 5;
  return upper ? 3 : 4;
}

int CStepSeqPad::byteValue(int index) const {
  if (displayText.size() != kBytes || index < 0 || index >= kBytes) return 0;
  // The unsigned cast matters where char is signed: a tie (128) is stored as 129, which would
  // otherwise read as negative.
  return static_cast<unsigned char>(displayText[static_cast<size_t>(index)]) - 1;
}

void CStepSeqPad::setByte(int index, int v) {
  // Bytes 0 and 1 can't be changed from here, as a lower index moves up to 2.
  index = std::clamp(index, 2, 6);
  textValue = displayText;
  if (textValue.size() != kBytes) return;
  const ByteRange r = rangeOf(index);
  textValue[static_cast<size_t>(index)] = static_cast<char>(std::clamp(v, r.low, r.high) + 1);
  displayText = textValue;
  setDirty();
  notifyListener();
}

void CStepSeqPad::setDisplayText(int t, const std::string& text) {
  if (t != getTag() || text.size() != kBytes || text == displayText) return;
  displayText = text;
  setDirty();
}

std::string CStepSeqPad::noteText(int v) {
  char t[16];
  if (v == 60) return "-";
  std::snprintf(t, sizeof t, v > 60 ? "+%d" : "%d", v - 60);
  return t;
}

std::string CStepSeqPad::velocityText(int v) {
  if (v == 0) return "Off";
  if (v == 128) return "Tie";
  char t[16];
  std::snprintf(t, sizeof t, "%03d", v);
  return t;
}

std::string CStepSeqPad::repeatText(int v) { return v == 0 ? "-" : std::to_string(v); }

CMouseEventResult CStepSeqPad::onMouseDown(CPoint& where, int buttons) {
  if (!listenerTw) return kMouseEventNotHandled;
  listenerTw->onControlMouseDown(this, (buttons & kRButton) != 0);
  for (ControlBinding& b : bindings) b.lastSent = b.modelValue;
  tracking = true;
  zone = zoneAt(where);
  valueAtPress = byteValue(zone);
  // Drag distances count from the middle of the pressed row, not from the press point.
  referenceLine = size.top + rowHeight / 2 + (where.y >= size.top + 1 + rowHeight ? rowHeight : 0);
  if ((buttons & kControl) || zone == 6) {
    if (buttons & kControl) setByte(zone, rangeOf(zone).defaultValue);
    else setByte(6, valueAtPress == 0 ? 1 : 0);
    redrawIfDirty();
    // The result returned below asks for no mouse-up, so the press is closed here.
    tracking = false;
    listenerTw->onControlMouseUp(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // The press already counts as a move: 6 pixels above the middle line, a velocity of 100 becomes
  // 102 at once.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CStepSeqPad::onMouseMoved(CPoint& where, int buttons) {
  if (!tracking || !(buttons & kLButton)) return kMouseEventHandled;
  const int perStep = zone == 5 ? 6 : 3;
  // Starting from the value at the press keeps repeated moves from adding up. The division drops
  // the remainder, so the value holds within 2 pixels of the line, or 5 for the repeat count.
  const int v = (referenceLine - where.y) / perStep + valueAtPress;
  if (v != byteValue(zone)) setByte(zone, v);
  redrawIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult CStepSeqPad::onMouseUp(CPoint&, int) {
  if (!tracking) return kMouseEventNotHandled;
  tracking = false;
  if (listenerTw) listenerTw->onControlMouseUp(this);
  return kMouseEventHandled;
}

bool CStepSeqPad::onWheel(const CPoint& where, float distance, int) {
  if (!getMouseEnabled()) return false;
  const int z = zoneAt(where);
  // Through the clamp in setByte, a turn up sets the toggle to 1 and a turn down sets it to 0.
  setByte(z, byteValue(z) + (distance > 0 ? 1 : -1));
  redrawIfDirty();
  return true;
}

void CStepSeqPad::draw(CDrawContext* context) {
  markDrawn();
  if (!drawable || displayText.size() != kBytes) return;
  const int velocity = byteValue(3);
  const bool inside = step < byteValue(1);
  const bool muted = velocity == 0 || velocity == 128;
  // A match with byte 0 wins over the inside test. Byte 1 is a count: at 8, steps 0 to 7 are
  // inside.
  const int bgFrame = byteValue(0) == step ? 2 : (inside ? 1 : 0);
  context->drawBitmap(*background, size, CPoint(0, bgFrame * size.height()));
  const int shift = (listenerTw ? listenerTw->scalePixels(4) : 4) - 4;
  const CRect upperLeft = CRect::ofSize(size.left, size.top + 1 + shift, leftWidth, rowHeight);
  const CRect lowerLeft = upperLeft.offset(0, rowHeight);
  const CRect upperRight = CRect::ofSize(toggleRect.right, size.top + 1 + shift, rightWidth, rowHeight);
  const CRect lowerRight = upperRight.offset(0, rowHeight);
  context->setFont(font);
  context->setFontColor(inside && !muted ? colours[1] : colours[2]);
  context->drawString(noteText(byteValue(2)), upperLeft, kCenterText);
  context->drawString(repeatText(byteValue(5)), lowerLeft, kCenterText);
  char stepValue[16];
  std::snprintf(stepValue, sizeof stepValue, "%03d", byteValue(4));
  context->drawString(stepValue, lowerRight, kCenterText);
  context->setFontColor(inside ? colours[0] : colours[2]);
  context->drawString(velocityText(velocity), upperRight, kCenterText);
  // A muted or outside step shows the toggle as off, while byte 6 keeps its value.
  const int f = inside && !muted ? byteValue(6) : 0;
  context->drawBitmap(*toggle, toggleRect, CPoint(0, f * toggleRect.height()));
}
