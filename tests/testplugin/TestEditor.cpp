/*
 * Turns editor calls from the host into counter values on the synth, where tests can read them
 * through vendorSpecific. Idles and key releases add up, while a key press overwrites the
 * character, virtual key and modifier of the one before.
 */
#include "TestEditor.h"

#include "TestSynth.h"

using namespace testplugin;

TestEditor::TestEditor(TestSynth* synth) : AEffGUIEditor(synth), synth(synth) {
  rect.top = 0;
  rect.left = 0;
  rect.bottom = kEditorHeight;
  rect.right = kEditorWidth;
}

bool TestEditor::open(void* ptr) {
  AEffGUIEditor::open(ptr);
  return true;
}

void TestEditor::idle() { synth->bump(kEditorIdles); }

bool TestEditor::onKeyDown(VstKeyCode& key) {
  synth->count(kLastKeyChar, key.character);
  synth->count(kLastKeyVirt, key.virt);
  synth->count(kLastKeyModifier, key.modifier);
  // Only letters are "consumed", so the host sees both answers.
  return (key.character >= 'a' && key.character <= 'z');
}

bool TestEditor::onKeyUp(VstKeyCode& /*key*/) {
  synth->bump(kKeyUps);
  return false;
}
