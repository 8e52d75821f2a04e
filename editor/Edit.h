#pragma once
// Binds one map entry to a knob and the label under it: the binder is the knob's listener, so
// a turn goes straight to the synth, and the editor's update pass refreshes both through it.
#include "editor/CControlTw.h"

class CLabelTw;
class CMIKnob;
class CViewContainer;
class Synth;

class Edit : public CControlListenerTw {
 public:
  Edit() = default;
  Edit(Synth* synth, int index) : index(index), synth(synth) {}

  void bind(Synth* s, int i) {
    synth = s;
    index = i;
  }
  int getIndex() const { return index; }
  CMIKnob* getKnob() const { return knob; }
  CLabelTw* getLabel() const { return label; }
  // The frame owns the views; the binder forgets them when the window closes.
  void forgetViews() {
    knob = nullptr;
    label = nullptr;
  }

  // A centred label of the entry's display text, insensitive to the mouse, added to the frame.
  void createLabel(CViewContainer* frame, int x, int y, int width, int height, const CColor& colour);
  // The knob takes the entry's default and current value and is added to the frame.
  void attachKnob(CViewContainer* frame, CMIKnob* knob);
  // Knob and label show a value of the entry and its display text.
  void refresh(float value);
  void sendValue(float value);

  void valueChanged(CControl* control) override;
  void onControlMouseDown(CControlTw* control, bool rightButton) override;
  void onControlMouseUp(CControlTw* control) override;

 private:
  int index = -1;
  CMIKnob* knob = nullptr;
  CLabelTw* label = nullptr;
  Synth* synth = nullptr;
};
