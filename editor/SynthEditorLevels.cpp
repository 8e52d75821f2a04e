// The editor's side of the two level editors: the readout's bar under the pointer and the
// settings the synth hands over from the editor state (selection tool, drawing curve, mask,
// zoom and scroll).
#include <cmath>

#include "editor/CSliderN5.h"
#include "editor/SynthEditor_c.h"
#include "instrument/GuiTags.h"


CSliderN5* SynthEditor_c::levelEditor(int entry) const {
  // The table holds controls only while the window's frames exist (also while they are built).
  if (!onGuiThread()) return nullptr;
  return dynamic_cast<CSliderN5*>(controlEntry(entry).mainControl);
}

int SynthEditor_c::levelBarAt(int entry, int x, int) {
  const CSliderN5* slider = levelEditor(entry);
  return slider ? slider->readoutBar(x) : -1;
}

void SynthEditor_c::setEditTool(bool on) {
  for (int entry : {tags::kWaveLevelEditor, tags::kFilterLevelEditor}) {
    CSliderN5* slider = levelEditor(entry);
    if (!slider || slider->isInert()) continue;
    slider->setSelectionOn(on);
    if (on) slider->setSelection(slider->firstVisible(), slider->lastVisible(), false, true);
    slider->setDirty();
  }
}

void SynthEditor_c::setEditingCurve(float curve) {
  for (int entry : {tags::kWaveLevelEditor, tags::kFilterLevelEditor})
    if (CSliderN5* slider = levelEditor(entry)) slider->setCurve(curve, std::pow(4.0f, 1.0f - curve));
}

void SynthEditor_c::setLevelEditMask(int entry, int tool, uint32_t bits, int period) {
  if (CSliderN5* slider = levelEditor(entry)) {
    slider->setTool(tool);
    slider->setPattern(bits, period);
  }
}

void SynthEditor_c::setLevelEditorView(int entry, float zoom, float position) {
  CSliderN5* slider = levelEditor(entry);
  // A scroll drag on the control moves the window itself; the position it reports comes back
  // rounded to a hundredth and would pull the window back by a bar.
  if (slider && !slider->isScrolling()) slider->setZoomScroll(zoom, position);
}
