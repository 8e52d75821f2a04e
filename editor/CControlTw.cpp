/*
 * Turns mouse, wheel and timer events into edits of binding 0 or step flags, and takes new values
 * back for display. Outside values arrive through setValue and setValueForTag as model values;
 * edits go into the edit value, and notifyListener tells the listener, which can collect them with
 * takeChangedValue. A press opens an edit on the frame in onMouseDown and is closed by onMouseUp
 * or, when it is done at once, by finishPress; the tracking flag marks the time between.
 * Custom-mouse controls leave out the frame's begin and end for a press.
 */
#include "editor/CControlTw.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/CFrame.h"

namespace {
// NaN is the only value unequal to itself; std::clamp would let it through, so it becomes 0 here.
float unit(float v) { return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

CControlTw::CControlTw(const CRect& size, CControlListenerTw* listener, int tag)
    : CControl(size, listener, tag), listenerTw(listener) {
  init(1);
}

CControlTw::CControlTw(const CRect& size, CControlListenerTw* listener, int tag, int count)
    : CControl(size, listener, tag), listenerTw(listener) {
  // A count below 1 still makes one binding, so bindings[0] exists once the constructor is done.
  init(count < 1 ? 1 : count);
  kind = count > 1 ? kKindMulti : kKindPlain;
}

CControlTw::~CControlTw() = default;

void CControlTw::init(int count) {
  bindings.assign(static_cast<size_t>(count), ControlBinding{});
  // Only binding 0 takes the control's tag; the others keep -1 until setBindingTag gives them one.
  bindings[0].tag = tag;
  font = normalFont();
  setDirty();
}

// ---- Values ---------------------------------------------------------------------------------

void CControlTw::setValue(float v) {
  ControlBinding* b = first();
  if (!b) return;
  v = unit(v);
  // Stored in control space: with inversion 0.3 becomes 0.7. The base's value mirrors binding 0 in
  // the same form.
  b->modelValue = inverted ? 1.0f - v : v;
  value = b->modelValue;
  if (b->needsRedraw()) setDirty();
}

// Reaches every binding with this tag, whereas setValueForTag stops at the first. The value is
// stored as it comes, so it must already be in control space.
void CControlTw::setEditValueForTag(int t, float v) {
  for (ControlBinding& b : bindings)
    if (b.tag == t) b.editValue = v;
}

void CControlTw::setBindingTag(int t, int index) {
  if (bindings.empty()) return;
  bindings[static_cast<size_t>(clampIndex(index))].tag = t;
  // The base's own tag has to follow binding 0, where a negative index lands too.
  if (clampIndex(index) == 0) tag = t;
}

void CControlTw::setBindingDefault(float v, int index) {
  if (!bindings.empty()) bindings[static_cast<size_t>(clampIndex(index))].defaultValue = unit(v);
}

float CControlTw::getEditValue(int index) const { return bindings.empty() ? 0.0f : binding(index).editValue; }

void CControlTw::setValueForTag(int t, float v) {
  for (size_t i = 0; i < bindings.size(); ++i) {
    ControlBinding& b = bindings[i];
    if (b.tag != t) continue;
    v = unit(v);
    b.modelValue = inverted ? 1.0f - v : v;
    if (i == 0) value = b.modelValue;
    if (b.needsRedraw()) setDirty();
    return;
  }
}

// Hands out one change per call, in table order, so a caller repeats it until it returns false to
// get them all.
bool CControlTw::takeChangedValue(int& t, float& v) {
  for (ControlBinding& b : bindings) {
    if (!b.hasChange()) continue;
    t = b.tag;
    v = inverted ? 1.0f - b.editValue : b.editValue;
    // Marks the change as sent; otherwise this binding would come back on the next call and hide
    // those after it.
    b.lastSent = b.editValue;
    return true;
  }
  return false;
}

void CControlTw::setValueAndNotify(int buttons, float v) {
  // v is in parameter space: an inverted control given 0.25 holds 0.75, and takeChangedValue turns
  // that back into 0.25.
  if (ControlBinding* b = first()) b->editValue = inverted ? 1.0f - v : v;
  rightButton = (buttons & kRButton) != 0;
  notifyListener();
}

void CControlTw::setDisplayText(int t, const std::string& text) {
  if (!(customMouse || showsText) || bindings.empty() || t != bindings[0].tag) return;
  if (text == displayText) return;
  displayText = text;
  setDirty();
}

// ---- Look ---------------------------------------------------------------------------------

void CControlTw::setFont(const CFontRef& f) {
  setDirty();
  font = f ? f : normalFont();
}

void CControlTw::setTextAlign(int a) {
  if (a != textAlign) setDirty();
  textAlign = a;
}

void CControlTw::setTextColor(const CColor& c) {
  if (!(c == textColor)) setDirty();
  textColor = c;
}

CHoriTxtAlign CControlTw::horizontalAlign() const {
  return textAlign == 0 ? kLeftText : (textAlign == 2 ? kRightText : kCenterText);
}

void CControlTw::markDrawn() {
  // needsRedraw compares with these copies; without them, setting the same value again would mark
  // the control dirty again.
  for (ControlBinding& b : bindings) b.drawnValue = b.modelValue;
  setDirty(false);
}

void CControlTw::draw(CDrawContext*) { markDrawn(); }

void CControlTw::redrawIfDirty() {
  if (isDirty()) invalid();
}

// ---- Reports ------------------------------------------------------------------------------

void CControlTw::notifyListener() {
  if (listenerTw) listenerTw->valueChanged(this);
}

void CControlTw::onHover(const CPoint& where) {
  if (listenerTw) listenerTw->onControlHover(this, where);
}

void CControlTw::frameBeginEdit() {
  if (CFrame* f = getFrame()) {
    f->setFocusView(this);
    f->beginEdit(getTag());
  }
}

void CControlTw::frameEndEdit() {
  if (CFrame* f = getFrame()) f->endEdit(getTag());
}

// ---- Mouse --------------------------------------------------------------------------------

CMouseEventResult CControlTw::finishPress() {
  redrawIfDirty();
  if (!customMouse) frameEndEdit();
  if (listenerTw) listenerTw->onControlMouseUp(this);
  // The return code asks for no release event, so the press must be closed here. A release that
  // comes anyway finds tracking false and is not handled.
  tracking = false;
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CControlTw::onMouseDown(CPoint& where, int buttons) {
  if (!listenerTw) return kMouseEventNotHandled;
  if (tracking) {
    // The earlier press is still open: finishing it first keeps the frame's begin and end in
    // pairs. This also clears mouseInside, so the hover state has to be set afterwards.
    CPoint p = where;
    onMouseUp(p, buttons);
  }
  if (hoverEnabled) {
    mouseInside = true;
    onHover(where);
  }
  tracking = true;
  listenerTw->onControlMouseDown(this, (buttons & kRButton) != 0);
  // The model values are the baseline for hasChange. Binding 0 also starts its edit value there,
  // so a press that moves nothing shows no change.
  for (ControlBinding& b : bindings) b.lastSent = b.modelValue;
  bool isDouble = doubleClickEnabled && (buttons & kDoubleClick) != 0;
  mouseDownPoint = lastPoint = where;
  valueAtMouseDown = getModelValue(0);
  if (ControlBinding* b = first()) b->lastSent = b->editValue = valueAtMouseDown;
  stepDown = stepUp = rightButton = false;
  if (!customMouse) frameBeginEdit();

  if (doubleClickEnabled && !(buttons & (kControl | kAlt)) && (buttons & kLButton)) {
    // The first plain left press only waits: its point and buttons are held, and the value stays
    // until a drag or a second press. The double-click flag, or a timer still running from the
    // last press, makes this press the second one.
    if (!isDouble && !isDoubleClickPending()) {
      heldPoint = where;
      heldButtons = buttons;
      doubleClickTimer = std::make_unique<CVTimer>(this, CFrame::kDoubleClickMs, false);
      doubleClickTimer->start();
      return kMouseEventHandled;
    }
    // Must go before the press continues, or isDoubleClickPending would stay true and the next
    // move would replay the held point.
    doubleClickTimer.reset();
    isDouble = true;
  }

  if (customMouse) {
    // A custom drag stays tracked until onMouseUp; a custom click without dragging is over within
    // this call.
    if (customDrag) {
      if (buttons & kButtonMask) return onMouseMoved(where, buttons);
    } else if (onStringDrag(where, buttons)) {
      rightButton = (buttons & kRButton) != 0;
      notifyListener();
    }
    return finishPress();
  }
  if (buttons & kControl) {
    setValueAndNotify(buttons, first() ? bindings[0].defaultValue : 0.0f);
    return finishPress();
  }
  if (buttons & kAlt) {
    if (!(buttons & kButtonMask)) return finishPress();
    // The upper half steps up; the middle line itself steps down.
    stepUp = where.y < (size.top + size.bottom) / 2;
    if (inverted) stepUp = !stepUp;
    stepDown = !stepUp;
    rightButton = (buttons & kRButton) != 0;
    // The first step goes out at once and the timer repeats it every 200 ms until onMouseUp drops
    // the timer. The edit value is not touched; the step flags carry the direction.
    notifyListener();
    stepTimer = std::make_unique<CVTimer>(this, kStepRepeatMs, true);
    stepTimer->start();
    redrawIfDirty();
    return kMouseEventHandled;
  }
  if (isDouble) {
    onDoubleClick();
    notifyListener();
    return finishPress();
  }
  if ((buttons & kRButton) && rightClickEnabled) {
    onRightClick();
    notifyListener();
    return finishPress();
  }
  // A click sets the value under the pointer at once.
  if (buttons & kLButton) return onMouseMoved(where, buttons);
  // Other buttons, and the right button while right click is off, end the press with the value
  // untouched.
  return finishPress();
}

CMouseEventResult CControlTw::onMouseMoved(CPoint& where, int buttons) {
  if (!tracking) {
    if (mouseInside) onHover(where);
    return kMouseEventHandled;
  }
  if (isDoubleClickPending()) {
    // A press followed by movement is a drag that began at the press.
    doubleClickTimer.reset();
    // In an ordinary control this lets valueFromDrag see the press point before the current one,
    // and leaves lastPoint at the press.
    moveStep(heldPoint, heldButtons);
  }
  return moveStep(where, buttons);
}

CMouseEventResult CControlTw::moveStep(const CPoint& where, int buttons) {
  if (customMouse) {
    if (customDrag && (buttons & kButtonMask) && onStringDrag(where, buttons)) {
      rightButton = (buttons & kRButton) != 0;
      notifyListener();
    }
  } else if (isStepRepeating()) {
    // The Alt-step repeats; moving meanwhile changes nothing.
  } else if ((buttons & kButtonMask) && first()) {
    bindings[0].editValue = unit(valueFromDrag(where, (buttons & kShift) != 0));
    rightButton = (buttons & kRButton) != 0;
    if (bindings[0].hasChange() || stepUp || stepDown) notifyListener();
    // Updated after valueFromDrag, which can therefore still read the previous point.
    lastPoint = where;
  }
  redrawIfDirty();
  if (mouseInside) onHover(where);
  return kMouseEventHandled;
}

CMouseEventResult CControlTw::onMouseUp(CPoint&, int) {
  mouseInside = false;
  if (!tracking) return kMouseEventNotHandled;
  if (isDoubleClickPending()) {
    // Released before the double-click time: the timer runs on so a second press counts.
    tracking = false;
    if (!customMouse) frameEndEdit();
    if (listenerTw) listenerTw->onControlMouseUp(this);
    return kMouseEventHandled;
  }
  // Stopped before the edit ends, so no repeated step is reported after the frame's end.
  stepTimer.reset();
  if (!customMouse) frameEndEdit();
  if (listenerTw) listenerTw->onControlMouseUp(this);
  tracking = false;
  return kMouseEventHandled;
}

void CControlTw::cancelTracking() {
  if (!tracking) return;
  CPoint p(0, 0);
  onMouseUp(p, 0);
}

CMouseEventResult CControlTw::onMouseEntered(CPoint& where, int) {
  if (!hoverEnabled) return kMouseEventNotHandled;
  mouseInside = true;
  onHover(where);
  return kMouseEventHandled;
}

CMouseEventResult CControlTw::onMouseExited(CPoint&, int) {
  mouseInside = false;
  return hoverEnabled ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CControlTw::onWheel(const CPoint&, float distance, int) {
  // These two kinds swallow the wheel without a step, even while the mouse is disabled.
  if (kind == kKindPlain || kind == kKindTestPad) return true;
  if (!getMouseEnabled()) return false;
  // One event is one step whatever its distance.
  stepUp = distance > 0.0f;
  stepDown = distance < 0.0f;
  if (inverted) std::swap(stepUp, stepDown);
  // The notification has to lie between begin and end, so each wheel event is an edit of its own.
  frameBeginEdit();
  notifyListener();
  redrawIfDirty();
  frameEndEdit();
  return true;
}

bool CControlTw::notify(CView*, const char* message) {
  if (!message || std::strcmp(message, kMsgTimer) != 0) return false;
  // The one-shot double-click timer has stopped by the time it reports; the step timer runs on.
  if (doubleClickTimer && !doubleClickTimer->isRunning()) {
    // The wait ended: the held press is dropped (a later drag starts where the pointer is).
    doubleClickTimer.reset();
    return true;
  }
  if (isStepRepeating()) {
    notifyListener();
    redrawIfDirty();
    return true;
  }
  return false;
}
