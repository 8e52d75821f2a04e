#pragma once
// A bipolar modulation amount (value 0.5 is none) shown as semitones and hundredths
// ("12:00", "-3:25") with a semitone range, or as a plain amount ("0.2500") without. A drag
// is measured from the control's middle and accelerates with distance; Ctrl-click and double
// click toggle between the amount and its default (or none), remembering the other; a right
// click asks for a typed amount.
#include "editor/CControlTw.h"

class Synth;

class CModDepthDisp : public CControlTw {
 public:
  CModDepthDisp(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth);

  void setSemitoneRange(int k) { semitoneRange = k < 0 ? 0 : k; }
  int getSemitoneRange() const { return semitoneRange; }
  float getRememberedAmount() const { return remembered; }
  // The text for a model value.
  std::string textFor(float v) const;
  // A typed amount (-1..1 after scaling) as the edit value; what the dialog's answer does.
  void applyTypedAmount(float amount);

  void draw(CDrawContext* context) override;
  void setValue(float v) override;
  void setValueAndNotify(int buttons, float value) override;
  void onDoubleClick() override;
  void onRightClick() override;
  float valueFromDrag(const CPoint& where, bool fine) override;

 private:
  int semitoneRange = 0;
  float remembered = -1.0f;
};
