/*
 * Turns the control's value into a parameter name and draws it.
 */
#include "editor/CParaSelect.h"

#include <string>

#include "shell/Synth.h"

CParaSelect::CParaSelect(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth)
    : CControlTw(size, listener, tag), synth(synth) {
  kind = kKindValueDisplay;
  textColor = kBlackCColor;
  showsText = true;
}

std::string CParaSelect::textFor(float v) const {
  if (v <= 1e-8f || !synth) return "-";
  char name[Synth::kHostTextBytes] = {};
  // The value holds index + 1 in steps of 1/10000, which leaves 0 for none: 0.0005 gives 5.25, cut
  // to 5, so index 4.
  synth->getParameterName(static_cast<int>(v * 10000.0f + 0.25f) - 1, name);
  return name;
}

void CParaSelect::draw(CDrawContext* context) {
  markDrawn();
  context->setFont(font);
  context->setFontColor(textColor);
  context->drawString(textFor(getModelValue(0)), size, horizontalAlign());
}
