#pragma once
// The base of the editor's own controls: a table of bindings (one control can show and edit
// several map entries), the shared mouse conventions (Ctrl-click = default, Alt-click = one
// step with auto-repeat, Shift = fine drag, optional double and right click, hover reports)
// and the listener interface the controls report to. Values are always 0..1.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CControl.h"
#include "platform/gui/CVTimer.h"

class CControlTw;

// One entry of a control's binding table. Values are in control space (inverted controls
// hold 1 - the parameter value); the default is in parameter space.
struct ControlBinding {
  int32_t tag = -1;
  float editValue = 0.0f;
  float lastSent = 0.0f;
  float modelValue = 0.0f;
  float drawnValue = 0.0f;
  float defaultValue = 0.5f;
  bool hasChange() const { return editValue != lastSent; }
  bool needsRedraw() const { return drawnValue != modelValue; }
};

class CControlListenerTw : public CControlListener {
 public:
  // An answer of the value-entry dialog: ok false when it was cancelled or refused.
  using ValueAnswer = std::function<void(bool ok, float value)>;

  virtual void onControlMouseDown(CControlTw* /*control*/, bool /*rightButton*/) {}
  virtual void onControlMouseUp(CControlTw* /*control*/) {}
  // A menu was pressed (menus are no CControlTw; the pop-up brackets the choice itself).
  virtual void onMenuMouseDown(CControl* /*menu*/, bool /*rightButton*/) {}
  virtual void onControlHover(CControlTw* /*control*/, const CPoint& /*where*/) {}
  // Design pixels to window pixels; the editor window scales by its size.
  virtual int scalePixels(int pixels) { return pixels; }
  // Opens the value-entry dialog; false when this listener has none (the answer never comes).
  virtual bool askValue(float /*value*/, bool /*semitoneMode*/, ValueAnswer /*done*/) { return false; }
};

class CControlTw : public CControl {
 public:
  // Kind codes of the control types; the control itself only tests plain and test pad.
  enum Kind : int32_t {
    kKindPlain = 0,
    kKindKnob = 2,
    kKindLevelEditor = 4,
    kKindMultiState = 5,
    kKindOnOffBar = 6,
    kKindRadio = 7,
    kKindNumber = 11,
    kKindPlusMinus = 12,
    kKindModDepth = 13,
    kKindTestPad = 15,
    kKindMulti = 18,
    kKindValueDisplay = 19,
  };
  static constexpr uint32_t kStepRepeatMs = 200;

  CControlTw(const CRect& size, CControlListenerTw* listener, int tag);
  CControlTw(const CRect& size, CControlListenerTw* listener, int tag, int bindings);
  ~CControlTw() override;

  // ---- Toolkit operations ----
  void setValue(float v) override;
  int getTag() const override { return bindingTag(0); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, int buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;
  bool notify(CView* sender, const char* message) override;

  // ---- Bindings ----
  virtual void setEditValueForTag(int tag, float value);
  virtual void setBindingTag(int tag, int index);
  virtual int getBindingTag(int index) const { return bindingTag(index); }
  virtual void setBindingDefault(float value, int index);
  virtual float getEditValue(int index) const;
  virtual void setValueForTag(int tag, float value);
  // The first binding whose edit value changed since it was last sent: its tag and value in
  // parameter space; false when none changed.
  virtual bool takeChangedValue(int& tag, float& value);
  virtual void setFont(const CFontRef& font);
  virtual void setTextAlign(int align);
  virtual void setDoubleClickEnabled(bool on) { doubleClickEnabled = on; }
  virtual void setValueAndNotify(int buttons, float value);
  virtual void onDoubleClick() {}
  virtual void onRightClick() {}
  // Ends a mouse action in progress as a release at (0, 0) without buttons.
  virtual void cancelTracking();
  virtual void setRightClickEnabled(bool on) { rightClickEnabled = on; }
  // The new value of binding 0 for a drag to the point (control space).
  virtual float valueFromDrag(const CPoint& where, bool fine) { (void)fine; return valueAtPoint(where); }
  virtual float valueAtPoint(const CPoint&) { return 0.0f; }
  // Click handling of custom-mouse controls: whether the (text) value changed.
  virtual bool onStringDrag(const CPoint&, int) { return false; }
  virtual const std::string& getText() const { return textValue; }
  virtual void setDisplayText(int tag, const std::string& text);
  virtual void setFirstTag(int tag) { setBindingTag(tag, 0); }
  virtual bool isTracking() const { return tracking; }
  virtual void setKind(int k) { kind = k; }
  virtual void setTextColor(const CColor& c);
  virtual void onHover(const CPoint& where);

  int getKind() const { return kind; }
  int getBindingCount() const { return static_cast<int>(bindings.size()); }
  const ControlBinding& binding(int index) const { return bindings[clampIndex(index)]; }
  float getModelValue(int index = 0) const { return bindings.empty() ? 0.0f : binding(index).modelValue; }
  bool isStepUp() const { return stepUp; }
  bool isStepDown() const { return stepDown; }
  bool isRightButton() const { return rightButton; }
  bool isCustomMouse() const { return customMouse; }
  bool isInverted() const { return inverted; }
  void setInverted(bool on) { inverted = on; }
  void setHoverEnabled(bool on) { hoverEnabled = on; }
  bool isMouseInside() const { return mouseInside; }
  const std::string& getDisplayText() const { return displayText; }
  const CFontRef& getFont() const { return font; }
  int getTextAlign() const { return textAlign; }
  const CColor& getTextColor() const { return textColor; }
  CControlListenerTw* getListenerTw() const { return listenerTw; }
  float getValueAtMouseDown() const { return valueAtMouseDown; }
  bool isDoubleClickPending() const { return doubleClickTimer && doubleClickTimer->isRunning(); }
  bool isStepRepeating() const { return stepTimer && stepTimer->isRunning(); }

 protected:
  int clampIndex(int index) const {
    const int n = getBindingCount();
    return index < 0 ? 0 : (index >= n ? n - 1 : index);
  }
  int bindingTag(int index) const { return bindings.empty() ? 0 : binding(index).tag; }
  ControlBinding* first() { return bindings.empty() ? nullptr : &bindings[0]; }
  // Model values become drawn values and the dirty mark goes: every drawing control does it.
  void markDrawn();
  void redrawIfDirty();
  void notifyListener();
  // The gesture's begin and end on the frame (which tells the host for host parameters).
  void frameBeginEdit();
  void frameEndEdit();
  // The end of a press whose result is done.
  CMouseEventResult finishPress();
  CHoriTxtAlign horizontalAlign() const;

  bool stepDown = false;
  bool stepUp = false;
  bool mouseInside = false;
  bool customMouse = false;
  bool customDrag = false;
  bool showsText = false;
  bool drawable = true;
  bool inverted = false;
  bool rightButton = false;
  bool doubleClickEnabled = false;
  float valueAtMouseDown = -9.9f;
  std::string textValue;
  std::string displayText;
  CColor textColor{255, 0, 0, 255};
  CFontRef font;
  int textAlign = 1;
  CControlListenerTw* listenerTw;
  bool hoverEnabled = true;
  bool rightClickEnabled = false;
  CPoint mouseDownPoint;
  CPoint lastPoint;
  std::unique_ptr<CVTimer> stepTimer;
  std::unique_ptr<CVTimer> doubleClickTimer;
  CPoint heldPoint;
  int heldButtons = 0;
  std::vector<ControlBinding> bindings;
  int32_t kind = kKindPlain;
  bool tracking = false;

 private:
  void init(int count);
  CMouseEventResult moveStep(const CPoint& where, int buttons);
};
