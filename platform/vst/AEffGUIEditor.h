#pragma once
// The editor base a windowed editor derives from: it registers itself with its effect, keeps
// the window rectangle, and passes edits on to the effect. The drawing toolkit that fills the
// frame is a separate layer; here the frame is only a handle the toolkit owns.
#include "platform/vst/AEffEditor.h"

class AudioEffectX;
class CFrame;

class AEffGUIEditor : public AEffEditor {
 public:
  // Sets this editor on the effect, which raises the record's has-editor flag and takes ownership.
  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override = default;

  bool getRect(ERect** rect) override;
  bool open(void* ptr) override;
  void close() override;
  void idle() override;
  bool onWheel(float distance) override;
  bool setKnobMode(VstInt32 val) override;

  // Edits made in the window reach the host through the effect.
  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual void beginEdit(VstInt32 index);
  virtual void endEdit(VstInt32 index);

  CFrame* getFrame() const { return frame; }
  static VstInt32 getKnobMode() { return knobMode; }

 protected:
  ERect rect{0, 0, 0, 0};
  CFrame* frame = nullptr;
  static VstInt32 knobMode;
};
