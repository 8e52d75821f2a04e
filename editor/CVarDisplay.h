#pragma once
// A number display of its entry: the display text the synth sent when there is one, else the
// value formatted from the parameter's range and decimals (levels in 0.2 dB steps as whole dB,
// "-oo" at the minimum). Dragged like the value display.
#include "editor/CControlTw.h"

class Synth;

class CVarDisplay : public CControlTw {
 public:
  CVarDisplay(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth);

  // The text drawn for a model value.
  std::string textFor(float v) const;
  void draw(CDrawContext* context) override;
  float valueFromDrag(const CPoint& where, bool fine) override;

 private:
  int32_t parameterType = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int16_t decimals = 0;
};
