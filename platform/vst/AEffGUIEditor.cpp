/*
 * Links the host's editor calls to a CFrame, and edits made in the window to the host. The
 * constructor registers the editor with its effect, and open only stores the parent window.
 * Nothing here creates the frame; while there is none, idle does nothing and keys are reported as
 * unhandled. Both close and the destructor forget the frame and clear the pointer, so it is
 * released once.
 */
#include "platform/vst/AEffGUIEditor.h"

#include "platform/gui/CFrame.h"
#include "platform/vst/AudioEffectX.h"

// Static, so a mode set through one editor applies to all of them.
VstInt32 AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
  if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
  if (frame) frame->forget();
  frame = nullptr;
  // An editor that goes first (one whose construction failed, too) leaves the effect without
  // an editor, never with a pointer to freed memory.
  if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
}

bool AEffGUIEditor::getRect(ERect** outRect) {
  if (!outRect) return false;
  *outRect = &rect;
  return true;
}

bool AEffGUIEditor::open(void* ptr) {
  systemWindow = ptr;
  return true;
}

void AEffGUIEditor::close() {
  if (frame) frame->forget();
  frame = nullptr;
  systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
  if (frame) frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) { return frame && frame->platformKeyDown(keyCode); }

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) { return frame && frame->platformKeyUp(keyCode); }

bool AEffGUIEditor::onWheel(float /*distance*/) { return false; }

bool AEffGUIEditor::setKnobMode(VstInt32 val) {
  knobMode = val;
  return true;
}

void AEffGUIEditor::beginEdit(VstInt32 index) {
  // The cast gives null for a missing effect or one that is no AudioEffectX, and the edit is then
  // not reported.
  if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
  if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit(index);
}

bool AEffGUIEditor::sizeWindow(int width, int height) {
  bool hostDid = false;
  if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) {
    char what[] = "sizeWindow";
    if (fx->canHostDo(what) > 0) hostDid = fx->sizeWindow(width, height);
  }
  // The rectangle and frame take the new size even if the host refuses; the result tells only what
  // the host did.
  rect.right = static_cast<VstInt16>(rect.left + width);
  rect.bottom = static_cast<VstInt16>(rect.top + height);
  if (frame) frame->setSize(width, height);
  return hostDid;
}
