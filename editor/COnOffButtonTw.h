#pragma once
// The editor's buttons: a multi-state button stepping through the values of its entry (left
// click up, any other click down, wrapping), the file-name button showing the name of the
// current preset or bank over it, and a lamp that only shows its value.
#include "editor/CControlTw.h"
#include "instrument/GuiTags.h"
#include "platform/gui/CBitmap.h"

class Synth;

class COnOffButtonTw : public CControlTw {
 public:
  COnOffButtonTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture, int states);

  int getStates() const { return states; }
  // The picture frame drawn for the current value.
  int frameIndex() const;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 protected:
  CBitmapRef picture;
  int states;
};

class COnOffButtonFile : public COnOffButtonTw {
 public:
  // The map entry whose text holds the path of the current file.
  COnOffButtonFile(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture, Synth* synth,
                   bool presetMode);

  // What the button shows: the preset's name, or the bank's folder name.
  std::string shownName() const;
  // The part of the button seen (from its left edge), when a neighbour is drawn over the rest.
  void setFieldWidth(int pixels) { fieldWidth = pixels; }
  void draw(CDrawContext* context) override;

 private:
  Synth* synth;
  bool presetMode;
  int fieldWidth = 0;
};

class COnLightTw : public CControlTw {
 public:
  COnLightTw(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& picture);
  bool isLit() const { return getModelValue() > 0.00001f; }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  CBitmapRef picture;
};
