#pragma once
// The windowed editor of the GUI test plug-in: a frame in the host's window with the
// generated main-page background, the volume knob (bound to "Gain") and the setup button
// (bound to "Release"). Keys m, l and x switch to the sizes M, L and XL through the host.
#include "platform/gui/CControl.h"
#include "platform/vst/AEffGUIEditor.h"

class TestSynth;

class GuiTestEditor : public AEffGUIEditor, public CControlListener {
 public:
  explicit GuiTestEditor(TestSynth* synth);

  bool open(void* ptr) override;
  void close() override;
  bool onKeyDown(VstKeyCode& key) override;
  void valueChanged(CControl* control) override;
  void setParameter(VstInt32 index, float value) override;

 private:
  // Fills the frame for the current size; false when the images are missing.
  bool build();
  void setGuiSize(int size);

  TestSynth* synth;
  int guiSize = 0;
  void* parent = nullptr;
};
