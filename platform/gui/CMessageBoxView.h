#pragma once
// A message box drawn inside the frame as a modal view: a titled box with the text (wrapped,
// at most kMaxLines lines) and its buttons, "Yes" and "No" for a question, "OK" otherwise.
// Enter or 'y' answer Yes (OK), Escape or 'n' answer No (OK for a message). The box grows with
// a large frame (it keeps about kShare of the frame's width, at least kWidth x kHeight).
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/CView.h"
#include "platform/os/Dialogs.h"

class CMessageBoxView : public CView {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 196;
  static constexpr int kMaxLines = 6;
  static constexpr float kShare = 0.45f;
  using Done = std::function<void(int answer)>;

  // frameSize: the whole frame (the box is centred in it and takes every event).
  CMessageBoxView(const CRect& frameSize, const plat::MessageBoxRequest& request, Done done);

  CRect boxRect() const;
  // How much larger than kWidth x kHeight the box is drawn (1 or more).
  float scale() const { return scale_; }
  // The buttons in order: Yes, No for a question; OK otherwise.
  std::vector<CRect> buttonRects() const;
  const plat::MessageBoxRequest& request() const { return request_; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  int onKeyDown(VstKeyCode& key) override;
  int onKeyUp(VstKeyCode& key) override;

  // The text as it is drawn: broken at spaces (and line breaks) to fit width pixels as measured.
  static std::vector<std::string> wrap(const std::string& text, int width, const std::function<int(const std::string&)>& measure,
                                       int maxLines);

 private:
  void finish(int answer);
  int px(int designPixels) const { return static_cast<int>(static_cast<float>(designPixels) * scale_ + 0.5f); }
  plat::MessageBoxRequest request_;
  Done done_;
  float scale_ = 1.0f;
};
