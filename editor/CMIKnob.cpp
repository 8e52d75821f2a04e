/*
 * Picks and draws a strip frame for the model value and turns drag distance into a new edit value.
 */
#include "editor/CMIKnob.h"

#include <algorithm>

CMIKnob::CMIKnob(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& strip, int frames)
    : CControlTw(size, listener, tag), strip(strip), frames(frames < 1 ? 1 : frames) {
  kind = kKindKnob;
}

int CMIKnob::frameIndex() const {
  // The small addend keeps rounding from dropping a frame: 28.9995 still gives 29.
  const int k = static_cast<int>(static_cast<float>(frames - 1) * getModelValue(0) + 0.001f);
  return std::clamp(k, 0, frames - 1);
}

void CMIKnob::draw(CDrawContext* context) {
  markDrawn();
  if (strip) context->drawBitmap(*strip, size, CPoint(0, frameIndex() * size.height()));
}

float CMIKnob::valueFromDrag(const CPoint& where, bool fine) {
  int d = lastPoint.y - where.y;
  if (twoAxis) d += where.x - lastPoint.x;
  // At sensitivity 120, 24 pixels add 0.1, or 0.01 when fine.
  const float v = getEditValue(0) + static_cast<float>(d) / (sensitivity * (fine ? 10.0f : 1.0f)) * 0.5f;
  return std::clamp(v, 0.0f, 1.0f);
}
