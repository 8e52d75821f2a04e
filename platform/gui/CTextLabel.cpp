/*
 * Draws a text over an optional fill; setting an equal text leaves the dirty mark alone, so
 * repeated updates cost no repaint.
 */
#include "platform/gui/CTextLabel.h"

CTextLabel::CTextLabel(const CRect& size, std::string text, const CFontRef& font)
    : CControl(size), text(std::move(text)), font(font) {
  // viewAt then passes over the label to what lies beneath.
  setMouseEnabled(false);
}

void CTextLabel::setText(const std::string& t) {
  if (t == text) return;
  text = t;
  setDirty();
}

void CTextLabel::draw(CDrawContext* context) {
  if (backColor.alpha) {
    context->setFillColor(backColor);
    context->drawRect(size, kDrawFilled);
  }
  context->setFont(font);
  context->setFontColor(fontColor);
  context->drawString(text, size, align);
  setDirty(false);
}
