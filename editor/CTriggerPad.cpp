/*
 * Plays and ends a test note from mouse gestures on a pad. A press turns the horizontal position
 * into a velocity and sends the note to the synth as a command; the release sends the same note
 * with velocity 0. The held flag links the two, so a release without a press sends nothing.
 */
#include "editor/CTriggerPad.h"

#include <algorithm>

#include "framework/CommandCodes.h"
#include "framework/Note_c.h"
#include "instrument/GuiTags.h"
#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

CTriggerPad::CTriggerPad(const CRect& size, CControlListenerTw* listener, Synth* synth, const CBitmapRef& picture)
    : CControlTw(size, listener, tags::kInstrumentRow), synth(synth), picture(picture) {
  kind = kKindTestPad;
}

int CTriggerPad::velocityAt(int x) const {
  const int span = size.width() - 2;
  const int d = x - size.left;
  // A pad of two pixels or less has no span to divide by: it plays at full velocity.
  if (span <= 0 || d > span) return 127;
  // With a width of 42 the span is 40, so x = left + 20 gives 20 * 127 / 40 = 63. The lower bound
  // of 1 matters at the left edge, since velocity 0 is what the release sends.
  return std::clamp(d * 127 / span, 1, 127);
}

void CTriggerPad::send(int velocity) {
  Note_c note(kNote, velocity);
  synth->handleCommand(cmd::kPlayGuiNote, getTag(), 0, &note);
}

CMouseEventResult CTriggerPad::onMouseDown(CPoint& where, int) {
  if (!synth) return kMouseEventHandled;
  held = true;
  tracking = true;  // a host that cancels the gesture still ends the note
  send(velocityAt(where.x));
  redrawIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult CTriggerPad::onMouseUp(CPoint&, int) {
  tracking = false;
  if (!synth || !held) return kMouseEventHandled;
  held = false;
  send(0);
  return kMouseEventHandled;
}

CMouseEventResult CTriggerPad::onMouseMoved(CPoint&, int) { return kMouseEventHandled; }

void CTriggerPad::draw(CDrawContext* context) {
  const bool on = getModelValue() > 0.0001f;
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, on ? size.height() : 0));
}
