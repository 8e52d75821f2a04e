/*
 * Shows a modulation depth as a signed amount, or as semitones and cents when a semitone range is
 * set, and edits it by drag, double click or typed number. The stored value runs from 0 to 1 with
 * 0.5 as zero depth. remembered holds the value to return to after a reset; -1 means there is
 * none, and a drag or a different value from outside drops it.
 */
#include "editor/CModDepthDisp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/CFrame.h"

namespace {

// Semitone drag: whole pixels from the middle, faster the further out (continuous at the knots).
int accelerateCents(int a) {
  // 100 pixels give 8 * 100 - 510 = 290 cents.
  if (a > 120) return 16 * a - 1470;
  if (a > 90) return 8 * a - 510;
  if (a > 60) return 4 * a - 150;
  if (a > 30) return 2 * a - 30;
  return a;
}

double accelerateAmount(double a) {
  if (a > 130) return (a - 130) * 10 + 400;
  if (a > 90) return (a - 90) * 5 + 200;
  if (a > 65) return (a - 65) * 4 + 100;
  if (a > 30) return (a - 30) * 2 + 30;
  return a;
}

}  // namespace

CModDepthDisp::CModDepthDisp(const CRect& size, CControlListenerTw* listener, int tag, Synth*)
    : CControlTw(size, listener, tag) {
  kind = kKindModDepth;
  textColor = kBlackCColor;
  doubleClickEnabled = true;
}

std::string CModDepthDisp::textFor(float v) const {
  char text[48];
  if (semitoneRange > 0) {
    // With a range of 24, a value of 0.75 gives 1200 cents and reads 12:00. Negative results print
    // their own minus sign, since -50 / 100 is 0 and would lose it.
    const long r = std::lround(static_cast<double>(semitoneRange) * 100.0 * (2.0 * v - 1.0));
    if (r >= 0)
      std::snprintf(text, sizeof text, "%1ld:%02ld", r / 100, r % 100);
    else
      std::snprintf(text, sizeof text, "-%1ld:%02ld", -r / 100, -r % 100);
  } else {
    std::snprintf(text, sizeof text, "%1.4f", 2.0 * v - 1.0);
  }
  return text;
}

void CModDepthDisp::draw(CDrawContext* context) {
  markDrawn();
  context->setFont(font);
  context->setFontColor(textColor);
  context->drawString(textFor(getModelValue(0)), size, horizontalAlign());
}

void CModDepthDisp::setValue(float v) {
  if (v != getEditValue(0)) remembered = -1.0f;
  CControlTw::setValue(v);
}

void CModDepthDisp::setValueAndNotify(int buttons, float v) {
  // A second call goes back to the remembered value and ignores v.
  if (remembered >= 0.0f) {
    const float back = remembered;
    remembered = -1.0f;
    CControlTw::setValueAndNotify(buttons, back);
    return;
  }
  remembered = getEditValue(0);
  CControlTw::setValueAndNotify(buttons, v);
}

void CModDepthDisp::onDoubleClick() {
  ControlBinding* b = first();
  if (!b) return;
  if (remembered >= 0.0f) {
    b->editValue = remembered;
    remembered = -1.0f;
  } else {
    remembered = b->editValue;
    // Half the range is zero depth.
    b->editValue = 0.5f;
  }
}

void CModDepthDisp::onRightClick() {
  if (!listenerTw) return;
  // The dialog answers later, perhaps after this control left its frame: it is held till then.
  remember();
  // The callback shares this pointer; when its last copy goes, the deleter calls forget and
  // balances remember.
  auto hold = std::shared_ptr<CModDepthDisp>(this, [](CModDepthDisp* c) { c->forget(); });
  listenerTw->askValue(2.0f * valueAtMouseDown - 1.0f, semitoneRange > 0, [hold](bool ok, float amount) {
    if (ok && hold->isAttached()) hold->applyTypedAmount(amount);
  });
}

void CModDepthDisp::applyTypedAmount(float x) {
  ControlBinding* b = first();
  // Infinity must not reach the loop below, as dividing it by ten never brings it down to 1. A
  // typed 25 becomes 2.5, then 0.25.
  if (!b || !std::isfinite(x)) return;
  while (std::fabs(x) > 1.0f) x /= 10.0f;
  x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  b->editValue = (x + 1.0f) * 0.5f;
  CFrame* f = getFrame();
  if (f) f->beginEdit(getTag());
  notifyListener();
  if (f) f->endEdit(getTag());
}

float CModDepthDisp::valueFromDrag(const CPoint& where, bool fine) {
  remembered = -1.0f;
  // Distance counts from the control's middle, not from the press, and is added to the value held
  // at mouse down.
  const int c = (size.top + size.bottom) / 2;
  const double m = valueAtMouseDown;
  if (semitoneRange > 0) {
    const int p = (where.y - c) / (fine ? 4 : 1);
    const int a = accelerateCents(std::abs(p));
    const double sign = p > 0 ? 1.0 : (p < 0 ? -1.0 : 0.0);
    return static_cast<float>((1.0 - sign * a / (semitoneRange * 100.0)) * 0.5 + (m - 0.5));
  }
  const double p = (c - where.y) * (fine ? 0.2 : 1.0);
  // 90 pixels up give 200 steps, which adds 200 * 0.0005 * 0.5 = 0.05 to the value.
  const double a = std::copysign(accelerateAmount(std::fabs(p)), p);
  return static_cast<float>((m - 0.5) + (a * 0.0005 + 1.0) * 0.5);
}
