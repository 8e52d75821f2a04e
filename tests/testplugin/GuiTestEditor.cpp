/*
 * Shows two of the synth's parameters as controls and sends their changes back as automation. The
 * constructor sizes rect, open creates the frame and its child window from it, and build fills the
 * frame with views that start at the synth's current values. A size key goes through setGuiSize,
 * which resizes the window and runs build again, so guiSize decides both the layout and the set of
 * images.
 */
#include "GuiTestEditor.h"

#include "TestSynth.h"
#include "editor/ArtCatalog.h"
#include "platform/gui/CAnimKnob.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextLabel.h"

using namespace testplugin;

GuiTestEditor::GuiTestEditor(TestSynth* synth) : AEffGUIEditor(synth), synth(synth) {
  rect.right = static_cast<VstInt16>(scaleDesign(1056, guiSize));
  rect.bottom = static_cast<VstInt16>(scaleDesign(680, guiSize));
}

bool GuiTestEditor::open(void* ptr) {
  AEffGUIEditor::open(ptr);
  parent = ptr;
  frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), this);
  frame->setPlatformWindow(createChildWindow(ptr, rect.right, rect.bottom));
  // build needs the frame made above, so it runs last; if either step fails, close runs before the
  // host is told that opening failed.
  if (!frame->getPlatformWindow() || !build()) {
    close();
    return false;
  }
  return true;
}

void GuiTestEditor::close() {
  AEffGUIEditor::close();
  parent = nullptr;
}

bool GuiTestEditor::build() {
  const int offset = kGuiSizeIdOffset * guiSize;
  auto background = CBitmap::fromResource(1 + offset);
  auto strip = CBitmap::fromResource(106 + offset);
  auto button = CBitmap::fromResource(140 + offset);
  // Checked before removeAll, so missing images leave the views already in the frame untouched.
  if (!background || !strip || !button) return false;
  frame->removeAll();
  frame->setBackground(background);
  // The strip stacks 101 pictures of the knob, so a strip 6060 pixels high gives a view 60 high.
  const int fh = strip->getHeight() / 101;
  auto* knob = new CAnimKnob(CRect::ofSize(scaleDesign(992, guiSize), scaleDesign(614, guiSize), strip->getWidth(), fh),
                             this, kGain, 101, strip);
  knob->setValue(synth->getParameter(kGain));
  frame->addView(knob);
  auto* onOff = new COnOffButton(CRect::ofSize(scaleDesign(870, guiSize), scaleDesign(618, guiSize), button->getWidth(),
                                               button->getHeight() / 2),
                                 this, kRelease, button);
  onOff->setValue(synth->getParameter(kRelease));
  frame->addView(onOff);
  auto* title = new CTextLabel(CRect::ofSize(scaleDesign(80, guiSize), scaleDesign(40, guiSize), scaleDesign(500, guiSize),
                                             scaleDesign(40, guiSize)),
                               "Veltrane test editor", makeFont("Arial", scaleDesign(28, guiSize)));
  title->setFontColor(CColor(0xE8, 0xE7, 0xE2));
  title->setHoriAlign(kLeftText);
  frame->addView(title);
  return true;
}

void GuiTestEditor::setGuiSize(int size) {
  if (size == guiSize || !frame) return;
  // Set before build, which reads guiSize for the image ids and every position.
  guiSize = size;
  sizeWindow(scaleDesign(1056, size), scaleDesign(680, size));
  build();
}

bool GuiTestEditor::onKeyDown(VstKeyCode& key) {
  switch (key.character) {
    case 'm': setGuiSize(kGuiSizeM); return true;
    case 'l': setGuiSize(kGuiSizeL); return true;
    case 'x': setGuiSize(kGuiSizeXL); return true;
    default: return AEffGUIEditor::onKeyDown(key);
  }
}

void GuiTestEditor::valueChanged(CControl* control) {
  // Each control's tag is its parameter index, given in build, so it can be passed on unchanged.
  synth->setParameterAutomated(control->getTag(), control->getValue());
}

void GuiTestEditor::setParameter(VstInt32, float) {}
