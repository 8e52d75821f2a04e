#pragma once
// The film-strip knob: frame k of a vertical strip shows value k / (frames - 1) (rounded
// down). A drag moves from the last drag point: `sensitivity` pixels for half the range, ten
// times finer with Shift; in two-axis mode rightward movement counts as well.
#include "editor/CControlTw.h"

class CMIKnob : public CControlTw {
 public:
  static constexpr float kDefaultSensitivity = 120.0f;

  CMIKnob(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& strip, int frames);

  void setSensitivity(float pixels) { sensitivity = pixels > 0.0f ? pixels : kDefaultSensitivity; }
  void setTwoAxisDrag(bool on) { twoAxis = on; }
  int getFrames() const { return frames; }
  // The strip frame the model value shows.
  int frameIndex() const;

  void draw(CDrawContext* context) override;
  float valueFromDrag(const CPoint& where, bool fine) override;

 private:
  bool twoAxis = false;
  float sensitivity = kDefaultSensitivity;
  CBitmapRef strip;
  int frames;
};
