#pragma once
// Choice grids: a radio grid whose value is the index of the chosen cell, and the choice
// selector, a column of named choices with a selection and a toggle per choice (right click).
#include <vector>

#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class Synth;

class CRadioButtonTw : public CControlTw {
 public:
  // onePerChoice: the picture holds one image of the whole grid per choice; otherwise two
  // halves (plain grid, highlighted grid) and the chosen cell is cut from the second.
  CRadioButtonTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture, int columns,
                 int rows, bool onePerChoice, bool style);

  int selectedCell() const;
  float valueAtPoint(const CPoint& where) override;
  void draw(CDrawContext* context) override;
  int getColumns() const { return columns; }
  int getRows() const { return rows; }

 private:
  CBitmapRef picture;
  int columns, rows;
  bool onePerChoice;
  bool rowMajor;
  int cellWidth, cellHeight;
};

class CRadioInfo2 : public CControlTw {
 public:
  CRadioInfo2(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture, int choices,
              const std::string& texts, const CColor colours[4]);

  // The choice texts index by the value of each choice's own parameter (map entries).
  void setChoiceParameters(Synth* synth, const std::vector<int>& entries);
  int choiceCount() const { return choices; }
  int selectedChoice() const;
  // The text of choice i; empty when its index has no text.
  std::string choiceText(int i) const;
  float valueAtPoint(const CPoint& where) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  CBitmapRef picture;
  int choices;
  int cellHeight;
  std::vector<std::string> texts;
  CColor colours[4];
  Synth* synth = nullptr;
  std::vector<int> choiceEntries;
};
