#pragma once
// One step of the arpeggiator pattern: note offset, velocity, step value, repeat count and a
// flag, edited by dragging (or the wheel) in their zones; its text value is the step's
// 7-byte text, every byte its value + 1.
#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class CStepSeqPad : public CControlTw {
 public:
  static constexpr int kBytes = 7;
  struct ByteRange {
    int low, high, defaultValue;
  };
  static ByteRange rangeOf(int index);

  CStepSeqPad(const CRect& size, CControlListenerTw* listener, int tag, int step, const CBitmapRef& background,
              const CBitmapRef& toggle, const CColor colours[3]);

  // The byte index edited at a point (2..6).
  int zoneAt(const CPoint& where) const;
  // Byte `index` (value, not value + 1) of the shown text; 0 without one.
  int byteValue(int index) const;
  void setByte(int index, int value);
  // Texts of the zones as drawn.
  static std::string noteText(int v);
  static std::string velocityText(int v);
  static std::string repeatText(int v);
  void setDisplayText(int tag, const std::string& text) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;

 private:
  int step;
  CBitmapRef background, toggle;
  CColor colours[3];
  int rowHeight = 0, leftWidth = 0, rightWidth = 0;
  CRect toggleRect;
  int zone = 0, valueAtPress = 0, referenceLine = 0;
};
