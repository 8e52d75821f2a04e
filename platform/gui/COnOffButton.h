#pragma once
// A two-state button: the upper half of its bitmap when off, the lower half when on. A
// click toggles it.
#include "platform/gui/CControl.h"

class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, int tag, const CBitmapRef& bitmap);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  CBitmapRef bitmap;
};
