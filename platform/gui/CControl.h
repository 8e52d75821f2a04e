#pragma once
// A view with a tag and a value 0..1 that reports changes to its listener. Every gesture
// (a drag, a click, one wheel step) is framed by beginEdit and endEdit, which the frame
// passes to the editor and so to the host.
#include "platform/gui/CView.h"

class CControl;

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  virtual int controlModifierClicked(CControl* /*control*/, int /*buttons*/) { return 0; }
  virtual void controlBeginEdit(CControl* /*control*/) {}
  virtual void controlEndEdit(CControl* /*control*/) {}
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int tag = -1);

  virtual void setValue(float v);
  float getValue() const { return value; }
  void setDefaultValue(float v) { defaultValue = v; }
  float getDefaultValue() const { return defaultValue; }
  void setTag(int t) { tag = t; }
  virtual int getTag() const { return tag; }
  void setListener(CControlListener* l) { listener = l; }
  CControlListener* getListener() const { return listener; }

  // Frame and listener notifications of a gesture; nested calls count.
  void beginEdit();
  void endEdit();
  bool isEditing() const { return editing > 0; }
  // Tells the listener that the value changed.
  void valueChanged();

 protected:
  float value = 0.0f;
  float defaultValue = 0.5f;
  int tag;
  CControlListener* listener;
  int editing = 0;
};
