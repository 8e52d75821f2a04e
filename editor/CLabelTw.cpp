/*
 * Draws one line of text, shrinks or splits it when it is too wide, and turns a click into a
 * toggled value plus an optional command. draw hands over to drawFitted only when a smallest size
 * is set and the text overflows; otherwise the text goes out at its normal size. A click runs its
 * whole cycle inside onMouseDown, from listener call to redraw.
 */
#include "editor/CLabelTw.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

CLabelTw::CLabelTw(const CRect& size, CControlListenerTw* listener, int tag, const CFontRef& f, const CColor& colour,
                   int align)
    : CControlTw(size, listener, tag), colour0(colour) {
  showsText = true;
  textColor = colour;
  // drawFitted reads size, name and weight through font, so a null argument is replaced by the
  // normal font.
  font = f ? f : normalFont();
  textAlign = align;
}

void CLabelTw::setClickCommand(Synth* s, int c, int a, int b) {
  synth = s;
  code = c;
  argA = a;
  argB = b;
}

void CLabelTw::setTextColor(const CColor& c) {
  CControlTw::setTextColor(c);
  // draw takes its colour from colour0, so this copy has to follow each change.
  colour0 = c;
}

void CLabelTw::draw(CDrawContext* context) {
  markDrawn();
  context->setFont(font);
  context->setFontColor(colour0);
  if (fitSmallest > 0 && !displayText.empty() && context->getStringWidth(displayText) > size.width()) {
    drawFitted(context, size.offset(0, 1));
    return;
  }
  context->drawString(displayText, size.offset(0, 1), horizontalAlign());
}

void CLabelTw::drawFitted(CDrawContext* context, const CRect& r) {
  const int full = font->getSize();
  auto use = [&](int pixels) { context->setFont(makeFont(font->getName(), pixels, font->isBold())); };
  // The largest size whose two lines stand in the label's height: one line takes no smaller.
  int twoLines = full - 1;
  for (; twoLines > fitSmallest; --twoLines) {
    use(twoLines);
    if (2 * context->getFontMetrics().height() <= r.height()) break;
  }
  for (int pixels = full - 1; pixels >= twoLines; --pixels) {
    use(pixels);
    if (context->getStringWidth(displayText) <= r.width()) {
      context->drawString(displayText, r, horizontalAlign());
      return;
    }
  }
  // Two lines, broken at the space that leaves the longer of them shortest.
  std::vector<size_t> spaces;
  for (size_t i = 0; i < displayText.size(); ++i)
    if (displayText[i] == ' ') spaces.push_back(i);
  // Without a space there is nowhere to break, and the loop is skipped.
  for (int pixels = twoLines; pixels >= fitSmallest && !spaces.empty(); --pixels) {
    use(pixels);
    size_t best = 0;
    // Starting one past the width admits only breaks whose longer half fits. In a label 60 wide,
    // halves of 30 and 70 lose against 61, while 55 and 45 win with 55.
    int bestWidth = r.width() + 1;
    for (size_t at : spaces) {
      const int w = std::max(context->getStringWidth(std::string_view(displayText).substr(0, at)),
                             context->getStringWidth(std::string_view(displayText).substr(at + 1)));
      if (w < bestWidth) {
        bestWidth = w;
        best = at;
      }
    }
    // No break fits at this size, so the next smaller one is tried.
    if (bestWidth > r.width()) continue;
    const int line = r.height() / 2;
    context->drawString(std::string_view(displayText).substr(0, best), CRect(r.left, r.top, r.right, r.top + line),
                        horizontalAlign());
    context->drawString(std::string_view(displayText).substr(best + 1),
                        CRect(r.left, r.top + line, r.right, r.top + 2 * line), horizontalAlign());
    return;
  }
  // Longer than two lines hold: as much as one line of the smallest size shows.
  use(fitSmallest);
  context->drawString(displayText, r, horizontalAlign());
}

CMouseEventResult CLabelTw::onMouseDown(CPoint&, int) {
  if (!getMouseEnabled()) return kMouseEventNotHandled;
  if (listenerTw) listenerTw->onControlMouseDown(this, false);
  // code starts at -1, so nothing is posted until setClickCommand has supplied a code and a synth.
  if (code >= 0 && synth) synth->postIdleCommand(code, argA, argB);
  // The label toggles, and its listener hears of it.
  if (ControlBinding* b = first()) b->editValue = 1.0f - b->editValue;
  notifyListener();
  redrawIfDirty();
  // The result below declines the release event, so the listener gets its closing call here.
  if (listenerTw) listenerTw->onControlMouseUp(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
