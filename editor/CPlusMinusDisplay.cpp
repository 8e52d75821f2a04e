/*
 * Combines a text field with two step buttons in one control. A press arms a flag; valueFromDrag
 * then either lights a button and sets its step flag while leaving the edit value alone, or falls
 * back to the shared vertical drag. A one-shot timer ends the light through notify.
 */
#include "editor/CPlusMinusDisplay.h"

#include <cstring>

#include "editor/CParaDisplay.h"

CPlusMinusDisplay::CPlusMinusDisplay(const CRect& size, CControlListenerTw* listener, int tag, const CRect& textRect,
                                     const CRect& plusRect, const CRect& minusRect, const CFontRef& f,
                                     const CColor& colour, const CBitmapRef& plus, const CBitmapRef& minus)
    : CControlTw(size, listener, tag),
      textArea(textRect),
      plusArea(plusRect),
      minusArea(minusRect),
      plusPicture(plus),
      minusPicture(minus) {
  kind = kKindPlusMinus;
  showsText = true;
  textColor = colour;
  font = f ? f : normalFont();
}

void CPlusMinusDisplay::moveTo(const CRect& r) {
  // Just the corner of r matters here: the control keeps its own size.
  const int dx = r.left - size.left, dy = r.top - size.top;
  textArea = textArea.offset(dx, dy);
  plusArea = plusArea.offset(dx, dy);
  minusArea = minusArea.offset(dx, dy);
  setViewSize(size.offset(dx, dy));
}

CMouseEventResult CPlusMinusDisplay::onMouseDown(CPoint& where, int buttons) {
  pressPending = true;
  return CControlTw::onMouseDown(where, buttons);
}

void CPlusMinusDisplay::light(int part) {
  if (part == 1) stepUp = true;
  else stepDown = true;
  // Replacing the timer restarts the flash, so a second press within 375 ms gets the full time.
  flashTimer = std::make_unique<CVTimer>(this, kFlashMs, false);
  flashTimer->start();
  pressed = part;
  setDirty();
}

float CPlusMinusDisplay::valueFromDrag(const CPoint& where, bool fine) {
  // Cleared on every call, so a step flag survives only from the call that lights a button.
  stepUp = stepDown = false;
  // Only x is compared, so a button reacts at any height, and plus wins where the two overlap.
  const bool inPlus = where.x >= plusArea.left && where.x < plusArea.right;
  const bool inMinus = !inPlus && where.x >= minusArea.left && where.x < minusArea.right;
  if (inPlus || inMinus) {
    // Only the press itself steps: holding does not repeat.
    if (pressPending) light(inPlus ? 1 : 2);
    pressPending = false;
    return getEditValue(0);
  }
  return CParaDisplay::dragValue(getEditValue(0), lastPoint.y, where.y, fine);
}

void CPlusMinusDisplay::draw(CDrawContext* context) {
  markDrawn();
  if (plusPicture) {
    // The picture stacks the normal look above the pressed one, each half its height.
    const int half = plusPicture->getHeight() / 2;
    context->drawBitmap(*plusPicture, plusArea, CPoint(0, pressed == 1 ? half : 0));
  }
  if (minusPicture) {
    const int half = minusPicture->getHeight() / 2;
    context->drawBitmap(*minusPicture, minusArea, CPoint(0, pressed == 2 ? half : 0));
  }
  if (textArea.width() > 0) {
    context->setFont(font);
    context->setFontColor(textColor);
    context->drawString(displayText, textArea, horizontalAlign());
  }
}

bool CPlusMinusDisplay::notify(CView* sender, const char* message) {
  if (message && std::strcmp(message, kMsgTimer) == 0 && flashTimer && !flashTimer->isRunning()) {
    flashTimer.reset();
    pressed = 0;
    setDirty();
    return true;
  }
  return CControlTw::notify(sender, message);
}
