/*
 * Draws a modal question or message over the whole frame and turns a click or key into an answer.
 * The constructor fixes a scale from the frame's width; boxRect() and buttonRects() work out the
 * layout from it on each call, so painting and hit testing share the same rectangles. draw() sends
 * the text through wrap(), while the mouse and key handlers end in finish(), which closes the view
 * and hands the answer to the callback.
 */
#include "platform/gui/CMessageBoxView.h"

#include <algorithm>

#include "platform/gui/CFrame.h"

namespace {
constexpr int kPad = 14;
constexpr int kTitleHeight = 30;
constexpr int kLineHeight = 18;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;

bool isQuestion(const plat::MessageBoxRequest& r) { return r.kind == plat::BoxKind::YesNo; }
}  // namespace

// The scale stays at 1 or above: a frame 1600 wide gives 1600 * 0.45 / 480 = 1.5, while one 800
// wide would give 0.75 and gets 1.
CMessageBoxView::CMessageBoxView(const CRect& frameSize, const plat::MessageBoxRequest& request, Done done)
    : CView(frameSize),
      request_(request),
      done_(std::move(done)),
      scale_(std::max(1.0f, static_cast<float>(frameSize.width()) * kShare / static_cast<float>(kWidth))) {}

CRect CMessageBoxView::boxRect() const {
  // A frame too small for the scaled box shrinks it, leaving 4 pixels on each side.
  const int w = std::min(px(kWidth), size.width() - 8), h = std::min(px(kHeight), size.height() - 8);
  return CRect::ofSize((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

// Placed from the box's right edge inwards. The order matters: draw() and onMouseDown() take index
// 0 as Yes (or OK) and index 1 as No.
std::vector<CRect> CMessageBoxView::buttonRects() const {
  const CRect b = boxRect();
  const int pad = px(kPad), w = px(kButtonWidth), h = px(kButtonHeight);
  const int y = b.bottom - pad - h;
  if (!isQuestion(request_)) return {CRect::ofSize(b.right - pad - w, y, w, h)};
  return {CRect::ofSize(b.right - 2 * (pad + w), y, w, h), CRect::ofSize(b.right - pad - w, y, w, h)};
}

// Splits at line breaks first, then fills each line word by word. An empty text still gives one
// empty line, and a run of spaces between words shrinks to one. maxLines must be at least 1,
// because the last kept line takes the dots.
std::vector<std::string> CMessageBoxView::wrap(const std::string& text, int width,
                                               const std::function<int(const std::string&)>& measure, int maxLines) {
  std::vector<std::string> lines;
  size_t start = 0;
  bool cut = false;
  while (start <= text.size() && !cut) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    size_t p = 0;
    while (true) {
      // The next word with the spaces before it.
      size_t q = paragraph.find(' ', p);
      while (q != std::string::npos && q == p) q = paragraph.find(' ', ++p);
      const std::string word = paragraph.substr(p, q == std::string::npos ? std::string::npos : q - p);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (!line.empty() && measure(joined) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = joined;
      }
      // A single word wider than the box is cut where it fits.
      while (measure(line) > width && line.size() > 1) {
        // Shortens until the piece fits, then backs off UTF-8 continuation bytes. Stopping at 1
        // makes each pass take at least a byte, so the loop ends.
        size_t n = line.size() - 1;
        while (n > 1 && measure(line.substr(0, n)) > width) --n;
        while (n > 1 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
        lines.push_back(line.substr(0, n));
        line = line.substr(n);
      }
      if (q == std::string::npos) break;
      p = q + 1;
    }
    lines.push_back(line);
    // One line beyond the limit is enough to know that the text is too long; later paragraphs are
    // not measured.
    if (static_cast<int>(lines.size()) > maxLines) cut = true;
    start = end + 1;
  }
  if (static_cast<int>(lines.size()) > maxLines) {
    lines.resize(static_cast<size_t>(maxLines));
    lines.back() += " ...";
  }
  return lines;
}

void CMessageBoxView::draw(CDrawContext* context) {
  const CRect b = boxRect();
  // The window behind is dimmed so the box reads as the one thing to answer.
  context->setFillColor(CColor(0, 0, 0, 96));
  context->drawRect(CRect(0, 0, size.width(), size.height()), kDrawFilled);
  context->setFillColor(CColor(0x22, 0x27, 0x2a));
  context->setFrameColor(CColor(0x7b, 0x8a, 0x83));
  context->setLineWidth(1);
  context->drawRect(b, kDrawFilledAndStroked);
  const int pad = px(kPad), title = px(kTitleHeight), lineHeight = px(kLineHeight);
  context->setFillColor(CColor(0x30, 0x37, 0x3a));
  context->drawRect(CRect(b.left + 1, b.top + 1, b.right - 1, b.top + title), kDrawFilled);
  context->setFont(makeFont("Arial", px(14)));
  context->setFontColor(CColor(0xe8, 0xe7, 0xe2));
  context->drawString(request_.title, CRect(b.left + pad, b.top + 2, b.right - pad, b.top + title), kLeftText);
  // This font must be set before wrap() runs, as its callback measures with the context's current
  // font.
  context->setFont(makeFont("Arial", px(13)));
  const int width = b.width() - 2 * pad;
  const std::vector<std::string> lines =
      wrap(request_.text, width, [context](const std::string& s) { return context->getStringWidth(s); }, kMaxLines);
  int y = b.top + title + px(10);
  for (const std::string& line : lines) {
    context->drawString(line, CRect(b.left + pad, y, b.right - pad, y + lineHeight), kLeftText);
    y += lineHeight;
  }
  const std::vector<CRect> buttons = buttonRects();
  const char* const names[] = {isQuestion(request_) ? "Yes" : "OK", "No"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    context->setFillColor(CColor(0x3a, 0x42, 0x45));
    context->drawRect(buttons[i], kDrawFilledAndStroked);
    context->drawString(names[i], buttons[i], kCenterText);
  }
  setDirty(false);
}

CMouseEventResult CMessageBoxView::onMouseDown(CPoint& where, int buttons) {
  if (buttons & kLButton) {
    const std::vector<CRect> rects = buttonRects();
    for (size_t i = 0; i < rects.size(); ++i)
      if (rects[i].contains(where)) {
        finish(!isQuestion(request_) ? plat::kAnswerOk : (i == 0 ? plat::kAnswerYes : plat::kAnswerNo));
        break;
      }
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int CMessageBoxView::onKeyDown(VstKeyCode& key) {
  const bool question = isQuestion(request_);
  const int c = key.character;
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || (question && (c == 'y' || c == 'Y')))
    finish(question ? plat::kAnswerYes : plat::kAnswerOk);
  else if (key.virt == VKEY_ESCAPE || (question && (c == 'n' || c == 'N')))
    finish(question ? plat::kAnswerNo : plat::kAnswerOk);
  return 1;  // modal: every key stays here
}

int CMessageBoxView::onKeyUp(VstKeyCode&) { return 1; }

void CMessageBoxView::finish(int answer) {
  // The callback moves to a local first, so the call below does not depend on the view's member
  // once closeModal() has run. Without a frame the answer still goes out.
  Done done = std::move(done_);
  if (CFrame* f = getFrame()) f->closeModal(this);
  if (done) done(answer);
}
