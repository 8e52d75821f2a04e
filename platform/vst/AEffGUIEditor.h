#pragma once
// The editor base a windowed editor derives from: it registers itself with its effect, keeps
// the window rectangle, owns the toolkit's frame, passes the host's idle and key calls to it
// and the frame's edits on to the effect.
#include "platform/vst/AEffEditor.h"

class AudioEffectX;
class CFrame;

class AEffGUIEditor : public AEffEditor {
 public:
  // Sets this editor on the effect, which raises the record's has-editor flag and takes ownership.
  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override;

  bool getRect(ERect** rect) override;
  bool open(void* ptr) override;
  // Releases the frame (and its window) before the host destroys the parent window.
  void close() override;
  // Runs the frame: timers, repaints, and the window's pending input.
  void idle() override;
  bool onKeyDown(VstKeyCode& keyCode) override;
  bool onKeyUp(VstKeyCode& keyCode) override;
  bool onWheel(float distance) override;
  bool setKnobMode(VstInt32 val) override;

  // Edits made in the window reach the host through the effect.
  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual void beginEdit(VstInt32 index);
  virtual void endEdit(VstInt32 index);
  // Asks the host to resize its window (when it can) and resizes the frame and the rectangle.
  virtual bool sizeWindow(int width, int height);

  CFrame* getFrame() const { return frame; }
  static VstInt32 getKnobMode() { return knobMode; }

 protected:
  ERect rect{0, 0, 0, 0};
  CFrame* frame = nullptr;
  static VstInt32 knobMode;
};
