/*
 * Draws the synth's text for the control's value, or "-" without a synth, and turns vertical
 * dragging into a clamped change of the edit value.
 */
#include "editor/CParaDisplay.h"

#include <algorithm>
#include <string>

#include "shell/Synth.h"

CParaDisplay::CParaDisplay(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth)
    : CControlTw(size, listener, tag), synth(synth) {
  kind = kKindValueDisplay;
  textColor = kBlackCColor;
}

void CParaDisplay::draw(CDrawContext* context) {
  markDrawn();
  std::string text = "-";
  if (synth) synth->getMappedDisplayForValue(getTag(), getModelValue(0), text);
  context->setFont(font);
  context->setFontColor(textColor);
  context->drawString(text, size, horizontalAlign());
}

float CParaDisplay::dragValue(float edit, int lastY, int y, bool fine) {
  // Screen y grows downwards, so moving up raises the value: 25 pixels up add 0.1.
  return std::clamp(edit + static_cast<float>(lastY - y) * (fine ? 0.0004f : 0.004f), 0.0f, 1.0f);
}

float CParaDisplay::valueFromDrag(const CPoint& where, bool fine) {
  return dragValue(getEditValue(0), lastPoint.y, where.y, fine);
}
