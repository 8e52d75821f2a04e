#pragma once
// A line of text in a rectangle, in a font, colour and horizontal alignment, over an
// optional background colour.
#include <string>

#include "platform/gui/CControl.h"

class CTextLabel : public CControl {
 public:
  CTextLabel(const CRect& size, std::string text = {}, const CFontRef& font = normalFont());

  void setText(const std::string& t);
  const std::string& getText() const { return text; }
  void setFont(const CFontRef& f) { font = f; setDirty(); }
  void setFontColor(const CColor& c) { fontColor = c; setDirty(); }
  void setBackColor(const CColor& c) { backColor = c; setDirty(); }
  void setHoriAlign(CHoriTxtAlign a) { align = a; setDirty(); }
  void draw(CDrawContext* context) override;

 private:
  std::string text;
  CFontRef font;
  CColor fontColor = kWhiteCColor;
  CColor backColor = kTransparentCColor;
  CHoriTxtAlign align = kCenterText;
};
