#pragma once
// A text label showing the display text of its entry, one pixel lower than its rectangle.
// A click toggles its value and can post a command to the synth's idle ring.
#include "editor/CControlTw.h"

class Synth;

class CLabelTw : public CControlTw {
 public:
  CLabelTw(const CRect& size, CControlListenerTw* listener, int tag, const CFontRef& font, const CColor& colour,
           int align);

  void setClickCommand(Synth* synth, int code, int a, int b);
  // A text wider than the label is drawn smaller, down to `smallest` pixels, and on two lines
  // (broken at a space) when one line is not enough: the whole text is seen. 0: it is cut.
  void setFitsText(int smallest) { fitSmallest = smallest; }
  void setTextColor(const CColor& c) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  void drawFitted(CDrawContext* context, const CRect& r);

  CColor colour0;
  int fitSmallest = 0;
  Synth* synth = nullptr;
  int code = -1;
  int argA = 0;
  int argB = 0;
};
