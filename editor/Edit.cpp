/*
 * Connects one synth entry with its knob and label in both directions. refresh() fetches the
 * display text and pushes value and text into the views; a control event runs through
 * valueChanged() to sendValue(), which writes to the synth. Without a synth nothing is read or
 * sent, and a view that does not exist is skipped.
 */
#include "editor/Edit.h"

#include <string>

#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "platform/gui/CViewContainer.h"
#include "shell/Synth.h"

void Edit::createLabel(CViewContainer* frame, int x, int y, int width, int height, const CColor& colour) {
  if (!synth || !frame) return;
  // x and y are the centre. Halves are whole pixels, so an odd width of 45 gives a box 44 wide.
  const CRect r(x - width / 2, y - height / 2, x + width / 2, y + height / 2);
  label = new CLabelTw(r, this, 0, normalFont(), colour, 1);
  std::string text = "- - -";
  {
    Synth::HostCallScope gui(*synth);
    synth->getMappedDisplay(index, text);
  }
  label->setDisplayText(0, text);
  label->setMouseEnabled(false);
  frame->addView(label);
}

void Edit::attachKnob(CViewContainer* frame, CMIKnob* k) {
  if (!frame || !k || !synth) return;
  // Stored before refresh() runs, which otherwise would not reach the new knob.
  knob = k;
  const Parameter_c* p = synth->getMappedParameter(index);
  knob->setBindingDefault(p ? p->defaultNormalized() : 0.0f, 0);
  refresh(synth->getMappedValue(index));
  frame->addView(knob);
}

void Edit::refresh(float value) {
  if (!synth) return;
  std::string text = "- - -";
  {
    Synth::HostCallScope gui(*synth);
    synth->getMappedDisplay(index, text);
  }
  if (label) {
    label->setDisplayText(0, text);
    label->setDirty();
  }
  if (knob) {
    knob->setValue(index < 0 ? 0.0f : value);
    knob->setDisplayText(index, text);
    knob->setDirty();
  }
}

void Edit::sendValue(float value) {
  if (!synth) return;
  Synth::HostCallScope gui(*synth);
  // A pending step changes the entry's modulation by one and ignores value; otherwise value is set
  // as the parameter.
  if (knob && knob->isStepUp())
    synth->addModulationToParameter(index, 1);
  else if (knob && knob->isStepDown())
    synth->addModulationToParameter(index, -1);
  else
    synth->setParameterAutomated(index, value);
}

void Edit::valueChanged(CControl* control) {
  auto* c = dynamic_cast<CControlTw*>(control);
  int tag = -1;
  float value = 0.0f;
  const bool changed = c && c->takeChangedValue(tag, value);
  // With only a step pending, value may still be 0 here, which is harmless because sendValue()
  // does not use it then.
  if (changed || (knob && (knob->isStepUp() || knob->isStepDown()))) sendValue(value);
  if (label) label->setDirty();
  if (knob) knob->setDirty();
}

void Edit::onControlMouseDown(CControlTw*, bool) {
  if (synth) synth->parameterTouched(index);
}

void Edit::onControlMouseUp(CControlTw*) {
  if (synth) synth->parameterReleased(index);
}
