/*
 * Places a thumb along the control's longer side from a position and a visible fraction, and
 * converts a pointer position back into a scroll position.
 */
#include "editor/CScrollbar3.h"

#include <algorithm>

#include "platform/gui/CDrawContext.h"

CScrollbar3::CScrollbar3(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& thumb)
    : CControlTw(size, listener, tag, 2), thumb(thumb), horizontal(size.width() > size.height()) {}

int CScrollbar3::thumbLength() const {
  const int l = length();
  // The track caps the minimum, so a bar shorter than 16 pixels is filled by its thumb.
  return std::min(l, std::max(kMinThumb, static_cast<int>(getModelValue(1) * static_cast<float>(l))));
}

CRect CScrollbar3::thumbRect() const {
  const int t = thumbLength();
  const int free = length() - t;
  const int at = static_cast<int>(getModelValue(0) * static_cast<float>(free) + 0.499f);
  return horizontal ? CRect(size.left + at, size.top, size.left + at + t, size.bottom)
                    : CRect(size.left, size.top + at, size.right, size.top + at + t);
}

float CScrollbar3::valueAtPoint(const CPoint& where) {
  stepUp = stepDown = false;
  const int t = thumbLength();
  const int free = length() - t;
  if (free <= 0) return 0.0f;
  const int p = horizontal ? where.x : where.y;
  const int s = horizontal ? size.left : size.top;
  // Past the far end the thumb keeps its place. A 100-pixel bar with a 20-pixel thumb, pressed at
  // 50, gives 40 of 80 free pixels, or 0.5.
  int at = p < s + length() ? p - t / 2 - s : static_cast<int>(getModelValue(0) * static_cast<float>(free) + 0.499f);
  at = std::clamp(at, 0, free);
  return static_cast<float>(at) / static_cast<float>(free);
}

void CScrollbar3::draw(CDrawContext* context) {
  markDrawn();
  if (thumb) context->drawBitmap(*thumb, thumbRect(), CPoint(0, 0));
}
