/*
 * Shows one half of a bitmap according to the value, and flips the value on a press as one
 * complete edit.
 */
#include "platform/gui/COnOffButton.h"

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int tag, const CBitmapRef& bitmap)
    : CControl(size, listener, tag), bitmap(bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
  // Without a bitmap nothing is drawn; a value of exactly 0.5 counts as off.
  if (bitmap) context->drawBitmap(*bitmap, size, CPoint(0, value > 0.5f ? bitmap->getHeight() / 2 : 0));
  setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, int buttons) {
  if (!(buttons & kButtonMask)) return kMouseEventNotHandled;
  beginEdit();
  setValue(value > 0.5f ? 0.0f : 1.0f);
  valueChanged();
  endEdit();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
