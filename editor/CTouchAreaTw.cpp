/*
 * Two picture buttons that post a command to the synth. A press just sets flags, marks the control
 * dirty and starts a timer; the next draw posts the command and clears its flag, so several
 * presses before one draw post a single command. The timer message later ends the pressed look.
 * The first button reacts to each press, the second only while its model value is above 0.5.
 */
#include "editor/CTouchAreaTw.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

// ---- CTouchAreaTw ---------------------------------------------------------------------------

CTouchAreaTw::CTouchAreaTw(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth,
                           const CBitmapRef& picture, const TouchCommand& command)
    : CControlTw(size, listener, tag), synth(synth), picture(picture), command(command) {
  textAlign = 0;
}

CMouseEventResult CTouchAreaTw::onMouseDown(CPoint&, int) {
  pending = true;
  pressedLook = true;
  setDirty();
  // A new press replaces a running timer, so the pressed look is timed from the latest press.
  timer = std::make_unique<CVTimer>(this, kPressedMs, false);
  timer->start();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTouchAreaTw::draw(CDrawContext* context) {
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, pressedLook ? size.height() : 0));
  if (showDisplayText) {
    context->setFont(font);
    context->setFontColor(textColor);
    context->drawString(displayText, size, kLeftText);
  }
  // The command goes out once per press, with the drawing of the press.
  if (pending && synth) synth->postIdleCommand(command.code, command.a, command.b);
  // Without this, the redraw that ends the pressed look would post the command again.
  pending = false;
}

bool CTouchAreaTw::onWheel(const CPoint&, float, int) { return false; }

bool CTouchAreaTw::notify(CView* sender, const char* message) {
  if (!message || std::strcmp(message, kMsgTimer) != 0 || !timer) return CControlTw::notify(sender, message);
  timer.reset();
  pressedLook = false;
  setDirty();
  return true;
}

// ---- CTouchOnOff ----------------------------------------------------------------------------

CTouchOnOff::CTouchOnOff(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth,
                         const CBitmapRef& picture, const TouchCommand& command)
    : CControlTw(size, listener, tag), synth(synth), picture(picture), command(command) {}

int CTouchOnOff::frameIndex() const {
  // If the value drops during a flash, the off frame shows at the next draw.
  if (getModelValue() > 0.5f) return flashing ? 2 : 1;
  return 0;
}

CMouseEventResult CTouchOnOff::onMouseDown(CPoint&, int) {
  if (getModelValue() > 0.5f) {
    // The flags end separately: pressed at the next draw, flashing when the timer fires. The model
    // value stays as it is.
    pressed = flashing = true;
    setDirty();
    timer = std::make_unique<CVTimer>(this, kFlashMs, false);
    timer->start();
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTouchOnOff::draw(CDrawContext* context) {
  const int f = frameIndex();
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, f * size.height()));
  if (pressed && synth) synth->postIdleCommand(command.code, command.a, command.b);
  pressed = false;
}

bool CTouchOnOff::notify(CView* sender, const char* message) {
  if (!message || std::strcmp(message, kMsgTimer) != 0 || !timer) return CControlTw::notify(sender, message);
  timer.reset();
  flashing = false;
  setDirty();
  return true;
}
