#pragma once
// Window-less editor of the test plug-in: it answers the editor opcodes and counts them.
#include "platform/vst/AEffGUIEditor.h"

class TestSynth;

class TestEditor : public AEffGUIEditor {
 public:
  explicit TestEditor(TestSynth* synth);

  bool open(void* ptr) override;
  void idle() override;
  bool onKeyDown(VstKeyCode& key) override;
  bool onKeyUp(VstKeyCode& key) override;

 private:
  TestSynth* synth;
};
