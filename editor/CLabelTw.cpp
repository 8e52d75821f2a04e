#include "editor/CLabelTw.h"

#include "shell/Synth.h"

CLabelTw::CLabelTw(const CRect& size, CControlListenerTw* listener, int tag, const CFontRef& f, const CColor& colour,
                   int align)
    : CControlTw(size, listener, tag), colour0(colour) {
  showsText = true;
  textColor = colour;
  font = f ? f : normalFont();
  textAlign = align;
}

void CLabelTw::setClickCommand(Synth* s, int c, int a, int b) {
  synth = s;
  code = c;
  argA = a;
  argB = b;
}

void CLabelTw::setTextColor(const CColor& c) {
  CControlTw::setTextColor(c);
  colour0 = c;
}

void CLabelTw::draw(CDrawContext* context) {
  markDrawn();
  context->setFont(font);
  context->setFontColor(colour0);
  context->drawString(displayText, size.offset(0, 1), horizontalAlign());
}

CMouseEventResult CLabelTw::onMouseDown(CPoint&, int) {
  if (!getMouseEnabled()) return kMouseEventNotHandled;
  if (listenerTw) listenerTw->onControlMouseDown(this, false);
  if (code >= 0 && synth) synth->postIdleCommand(code, argA, argB);
  // The label toggles, and its listener hears of it.
  if (ControlBinding* b = first()) b->editValue = 1.0f - b->editValue;
  notifyListener();
  redrawIfDirty();
  if (listenerTw) listenerTw->onControlMouseUp(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
