#pragma once
// The modal value entry: a small box titled "Enter Value" with an edit line and a "SET"
// button, drawn inside the frame. Typing replaces the selected text; Enter or "SET" confirm,
// Escape cancels.
#include <string>

#include "platform/gui/CFrame.h"

class CValueEntry : public CView {
 public:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 80;
  static constexpr size_t kMaxChars = 20;

  CValueEntry(const CRect& frameSize, const std::string& initialText, CFrame::ValueEntryDone done);

  const std::string& getText() const { return text; }
  bool isAllSelected() const { return allSelected; }
  CRect boxRect() const;
  CRect editRect() const;
  CRect buttonRect() const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  int onKeyDown(VstKeyCode& key) override;
  int onKeyUp(VstKeyCode& key) override;

 private:
  void finish(bool ok);
  std::string initial;
  std::string text;
  bool allSelected = true;
  CFrame::ValueEntryDone done;
};
