/*
 * Three controls that show their value as a frame of a picture. The stepping button begins, sends
 * and ends its edit within the press, so it needs no move or up events. The file button reuses it
 * with two states and draws a name from the synth's current path on top. The lamp takes the press
 * but changes nothing.
 */
#include "editor/COnOffButtonTw.h"

#include <algorithm>

#include "framework/PathName_c.h"
#include "instrument/GuiTags.h"
#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

// ---- COnOffButtonTw -------------------------------------------------------------------------

COnOffButtonTw::COnOffButtonTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture,
                               int states)
    : CControlTw(size, listener, tag), picture(picture), states(states < 1 ? 1 : states) {
  kind = kKindMultiState;
}

int COnOffButtonTw::frameIndex() const {
  // The small offset keeps float rounding from losing a frame: 4 states at value 2/3 give about
  // 2.001, frame 2.
  return static_cast<int>(static_cast<float>(states - 1) * getModelValue() + 0.001f);
}

void COnOffButtonTw::draw(CDrawContext* context) {
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, frameIndex() * size.height()));
}

CMouseEventResult COnOffButtonTw::onMouseDown(CPoint&, int buttons) {
  if (listenerTw) listenerTw->onControlMouseDown(this, (buttons & kRButton) != 0);
  for (ControlBinding& b : bindings) b.lastSent = b.modelValue;
  stepUp = stepDown = false;
  if (states < 2) return kMouseEventNotHandled;
  rightButton = (buttons & kRButton) != 0;
  frameBeginEdit();
  // At least two states are left here, so the divisor is not zero; three states step by 0.5.
  const float s = 1.0f / static_cast<float>(states - 1);
  float v = getModelValue();
  if (buttons & kLButton) {
    v += s;
    // Wraps when a step starts from the top: with s = 0.5, 1.0 becomes 1.5, above 1.49, and
    // returns to 0.
    if (v > s + 0.99f) v = 0.0f;
  } else {
    v -= s;
    // The same downwards: with s = 0.5, 0 becomes -0.5, below -0.49, and goes to 1.
    if (v < 0.01f - s) v = 1.0f;
  }
  bindings[0].editValue = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  notifyListener();
  redrawIfDirty();
  frameEndEdit();
  if (listenerTw) listenerTw->onControlMouseUp(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- COnOffButtonFile -----------------------------------------------------------------------

COnOffButtonFile::COnOffButtonFile(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture,
                                   Synth* synth, bool presetMode)
    : COnOffButtonTw(size, listener, tag, picture, 2), synth(synth), presetMode(presetMode) {
  textAlign = 0;
}

std::string COnOffButtonFile::shownName() const {
  if (!synth) return {};
  PathName_c path;
  synth->getMappedTextRecord(tags::kPresetDisplay, path);
  if (presetMode) return path.fileName().withoutExtension().text();
  return path.folder().fileName().text();
}

void COnOffButtonFile::draw(CDrawContext* context) {
  COnOffButtonTw::draw(context);
  context->setFont(font);
  context->setFontColor(textColor);
  // A width of 0 means no limit, and a field wider than the button is cut to the button.
  const int right = fieldWidth > 0 ? std::min(size.right, size.left + fieldWidth) : size.right;
  const CRect text(size.left + 5, size.top, right - 2, size.bottom);
  // A long name ends in an ellipsis inside the field.
  context->drawString(fitText(*context, shownName(), text.width()), text, kLeftText);
}

// ---- COnLightTw -----------------------------------------------------------------------------

COnLightTw::COnLightTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture)
    : CControlTw(size, listener, tag), picture(picture) {
  kind = kKindMultiState;
}

void COnLightTw::draw(CDrawContext* context) {
  const int frameIndex = isLit() ? 1 : 0;
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, frameIndex * size.height()));
}

CMouseEventResult COnLightTw::onMouseDown(CPoint&, int) { return kMouseDownEventHandledButDontNeedMovedOrUpEvents; }
