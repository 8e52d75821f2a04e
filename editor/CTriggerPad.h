#pragma once
// The test-note pad: a press plays note 60, louder towards the right edge (velocity 1 at the
// left edge, 127 at the right), and the release ends it.
#include "editor/CControlTw.h"
#include "instrument/GuiTags.h"
#include "platform/gui/CBitmap.h"

class Synth;

class CTriggerPad : public CControlTw {
 public:
  static constexpr int kNote = 60;
  CTriggerPad(const CRect& size, CControlListenerTw* listener, Synth* synth, const CBitmapRef& picture);

  // The velocity a press at x gives.
  int velocityAt(int x) const;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;

 private:
  void send(int velocity);
  Synth* synth;
  CBitmapRef picture;
  bool held = false;
};
