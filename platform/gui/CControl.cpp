/*
 * Keeps the value within 0..1 and reports gestures. setValue only marks the view dirty; callers
 * follow it with valueChanged to tell the listener.
 */
#include "platform/gui/CControl.h"

#include <algorithm>

#include "platform/gui/CFrame.h"

CControl::CControl(const CRect& size, CControlListener* listener, int tag)
    : CView(size), tag(tag), listener(listener) {}

void CControl::setValue(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == value) return;
  value = v;
  setDirty();
}

void CControl::beginEdit() {
  ++editing;
  if (listener) listener->controlBeginEdit(this);
  if (CFrame* f = getFrame()) f->beginEdit(tag);
}

void CControl::endEdit() {
  if (editing > 0) --editing;
  if (CFrame* f = getFrame()) f->endEdit(tag);
  // The listener hears last here but first in beginEdit, so its pair encloses the frame's.
  if (listener) listener->controlEndEdit(this);
}

void CControl::valueChanged() {
  if (listener) listener->valueChanged(this);
}
