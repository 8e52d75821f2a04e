#pragma once
// A row of 16 on/off cells whose value is a text of '0' and '1' (a gator's step pattern).
// A click toggles a cell; dragging on paints the cells crossed with the clicked cell's new state.
#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class COnOffBar : public CControlTw {
 public:
  static constexpr int kCells = 16;
  static constexpr int kGap = 2;
  enum Paint { kPaintNone, kPaintSet, kPaintClear };

  COnOffBar(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& pictureA,
            const CBitmapRef& pictureB, int cellWidth);

  int cellAt(const CPoint& where) const;
  int getCellWidth() const { return cellWidth; }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

 private:
  void sendCell(int cell, char c);
  CBitmapRef pictureA, pictureB;
  int cellWidth;
  std::string buffer;
  Paint paint = kPaintNone;
};
