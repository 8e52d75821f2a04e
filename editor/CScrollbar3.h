#pragma once
// A scroll bar: binding 0 is the position 0..1, binding 1 the visible fraction that sizes the
// thumb (at least 16 pixels). A press on the track centres the thumb on the pointer.
#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class CScrollbar3 : public CControlTw {
 public:
  static constexpr int kMinThumb = 16;
  CScrollbar3(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& thumb);

  int length() const { return horizontal ? size.width() : size.height(); }
  int thumbLength() const;
  CRect thumbRect() const;
  float valueAtPoint(const CPoint& where) override;
  void draw(CDrawContext* context) override;

 private:
  CBitmapRef thumb;
  bool horizontal;
};
