/*
 * Turns drags and wheel steps into value changes and shows the value as one frame of a strip. A
 * press opens an edit and stores an anchor, moves compute the value from that anchor, and the
 * release closes the edit.
 */
#include "platform/gui/CAnimKnob.h"

#include <algorithm>
#include <cmath>

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int tag, int frames, const CBitmapRef& strip)
    : CControl(size, listener, tag), strip(strip), frames(std::max(1, frames)) {
  // this->frames is the member, already raised to at least 1; the bare name is the raw parameter,
  // which could be 0 and divide by zero.
  frameHeight = strip ? strip->getHeight() / this->frames : 0;
}

int CAnimKnob::frameIndex() const {
  // In integers of 1/65536 so that 0.5 of 101 frames lands on frame 50 exactly.
  const long long fixed = std::llround(static_cast<double>(value) * 65536.0);
  // Adding 32768 rounds to nearest: 0.5 with 101 frames gives (32768 x 100 + 32768) / 65536 =
  // 50.5, cut to 50.
  const long long idx = (fixed * (frames - 1) + 32768) / 65536;
  return static_cast<int>(std::clamp<long long>(idx, 0, frames - 1));
}

void CAnimKnob::draw(CDrawContext* context) {
  if (strip) context->drawBitmap(*strip, size, CPoint(0, frameIndex() * frameHeight));
  setDirty(false);
}

CMouseEventResult CAnimKnob::onMouseDown(CPoint& where, int buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  beginEdit();
  if (buttons & kControl) {
    setValue(defaultValue);
    valueChanged();
    // The edit ends here because the answer below asks for no mouse-up.
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  anchor = where;
  anchorValue = value;
  return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(CPoint& where, int buttons) {
  if (!isEditing() || !(buttons & kLButton)) return kMouseEventNotHandled;
  const float range = (buttons & kShift) ? kDragRange * 10.0f : static_cast<float>(kDragRange);
  // From 0.5, 50 pixels up give 0.5 + 50 / 200 = 0.75, or 0.525 with Shift.
  const float v = std::clamp(anchorValue + static_cast<float>(anchor.y - where.y) / range, 0.0f, 1.0f);
  if (v != value) {
    setValue(v);
    valueChanged();
  }
  return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(CPoint&, int) {
  if (!isEditing()) return kMouseEventNotHandled;
  endEdit();
  return kMouseEventHandled;
}

bool CAnimKnob::onWheel(const CPoint&, float distance, int) {
  if (!getMouseEnabled()) return false;
  beginEdit();
  setValue(value + (distance > 0 ? 0.01f : distance < 0 ? -0.01f : 0.0f));
  valueChanged();
  endEdit();
  return true;
}
