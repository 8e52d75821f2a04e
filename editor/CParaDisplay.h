#pragma once
// A text display of its entry: the synth's display text for the control's model value. A
// vertical drag moves the value by 0.004 a pixel (0.0004 with Shift).
#include "editor/CControlTw.h"

class Synth;

class CParaDisplay : public CControlTw {
 public:
  CParaDisplay(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth);

  void draw(CDrawContext* context) override;
  float valueFromDrag(const CPoint& where, bool fine) override;
  // The drag shared by the text displays.
  static float dragValue(float edit, int lastY, int y, bool fine);

 private:
  Synth* synth;
};
