#pragma once
// A knob drawn from a vertical film strip of equal frames. Dragging up raises the value
// (200 pixels for the whole range, ten times finer with Shift), Ctrl-click sets the default,
// one wheel step moves by 1/100.
#include "platform/gui/CControl.h"

class CAnimKnob : public CControl {
 public:
  static constexpr int kDragRange = 200;

  CAnimKnob(const CRect& size, CControlListener* listener, int tag, int frames, const CBitmapRef& strip);

  // The frame for the current value: value x (frames - 1), rounded to the nearest frame.
  int frameIndex() const;
  int getFrames() const { return frames; }
  int getFrameHeight() const { return frameHeight; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;

 private:
  CBitmapRef strip;
  int frames;
  int frameHeight;
  CPoint anchor;
  float anchorValue = 0.0f;
};
