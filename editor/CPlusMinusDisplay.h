#pragma once
// A value text between a plus and a minus button: a click on either is exactly one step up or
// down (the button lights for 375 ms), a drag elsewhere moves the value like a value display.
#include "editor/CControlTw.h"

class CPlusMinusDisplay : public CControlTw {
 public:
  static constexpr uint32_t kFlashMs = 375;

  CPlusMinusDisplay(const CRect& size, CControlListenerTw* listener, int tag, const CRect& textRect,
                    const CRect& plusRect, const CRect& minusRect, const CFontRef& font, const CColor& colour,
                    const CBitmapRef& plus, const CBitmapRef& minus);

  // Moves the control and its three inner rectangles by the same offset.
  void moveTo(const CRect& r);
  int pressedPart() const { return pressed; }
  const CRect& textRect() const { return textArea; }

  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  void draw(CDrawContext* context) override;
  bool notify(CView* sender, const char* message) override;
  float valueFromDrag(const CPoint& where, bool fine) override;

 private:
  void light(int part);
  CRect textArea, plusArea, minusArea;
  int pressed = 0;
  bool pressPending = false;
  std::unique_ptr<CVTimer> flashTimer;
  CBitmapRef plusPicture, minusPicture;
};
