/*
 * Formats a model value as text and draws it. The constructor copies type, range and decimals from
 * the synth's parameter, and textFor combines them with the value at each draw; without a
 * descriptor the range stays 0 to 0. A drag is worked out by CParaDisplay's rule from the last
 * mouse position.
 */
#include "editor/CVarDisplay.h"

#include <cmath>
#include <cstdio>

#include "editor/CParaDisplay.h"
#include "shell/Synth.h"

CVarDisplay::CVarDisplay(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth)
    : CControlTw(size, listener, tag) {
  kind = kKindNumber;
  textColor = kBlackCColor;
  showsText = true;
  const Parameter_c* p = synth ? synth->getMappedParameter(tag) : nullptr;
  if (p && p->desc) {
    parameterType = static_cast<int32_t>(p->desc->type);
    minimum = p->desc->min;
    maximum = p->desc->max;
    decimals = p->desc->width;
  }
}

std::string CVarDisplay::textFor(float v) const {
  if (!displayText.empty()) return displayText;
  char text[64];
  if (parameterType == static_cast<int32_t>(ParamType::Level)) {
    const auto c = static_cast<int32_t>(static_cast<float>(maximum - minimum) * v);
    // c counts steps above the minimum, cut to a whole number, so a value inside the first step
    // also reads "-oo". With a range of -500 to 0, v = 0.5 gives c = 250 and (-500 + 250) / 5 =
    // -50.
    if (c == 0) return "-oo";
    std::snprintf(text, sizeof text, "%d", (minimum + c) / 5);
  } else {
    // A range of decimals a number can have; anything else of the descriptor shows none.
    const int d = decimals >= 0 && decimals <= 9 ? decimals : 0;
    const double divisor = std::pow(10.0, d);
    // With a range of 0 to 1000 and one decimal, v = 0.25 gives 250 / 10, shown as "25.0".
    const double shown = static_cast<double>(v) * (maximum - minimum) / divisor + minimum / divisor;
    std::snprintf(text, sizeof text, "%0.*f", d, shown);
  }
  std::string s = text;
  if (textAlign == 1) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  return s;
}

void CVarDisplay::draw(CDrawContext* context) {
  markDrawn();
  context->setFont(font);
  context->setFontColor(textColor);
  context->drawString(textFor(getModelValue(0)), size, horizontalAlign());
}

float CVarDisplay::valueFromDrag(const CPoint& where, bool fine) {
  return CParaDisplay::dragValue(getEditValue(0), lastPoint.y, where.y, fine);
}
