/*
 * Edits a short text in a box centred in the view and hands the result to a callback once. Drawing
 * and hit testing share the same rectangle methods, so what is seen is what can be clicked. Keys
 * and the button change the text or end in finish, which closes the modal view before it reports.
 */
#include "platform/gui/CValueEntry.h"

// The edited text is cut to kMaxChars, but initial stays whole, so cancelling returns it
// unshortened.
CValueEntry::CValueEntry(const CRect& frameSize, const std::string& initialText, CFrame::ValueEntryDone done)
    : CView(frameSize), initial(initialText), text(initialText.substr(0, kMaxChars)), done(std::move(done)) {}

CRect CValueEntry::boxRect() const {
  // A 640 x 400 view puts the box at 200,160. The view's own left and top are not added, so this
  // expects a view placed at 0,0.
  const int x = (size.width() - kWidth) / 2, y = (size.height() - kHeight) / 2;
  return CRect::ofSize(x, y, kWidth, kHeight);
}
CRect CValueEntry::editRect() const {
  const CRect b = boxRect();
  return CRect::ofSize(b.left + 12, b.top + 36, 132, 28);
}
CRect CValueEntry::buttonRect() const {
  const CRect b = boxRect();
  return CRect::ofSize(b.left + 156, b.top + 36, 72, 28);
}

void CValueEntry::draw(CDrawContext* context) {
  const CRect b = boxRect();
  context->setFillColor(CColor(0x22, 0x27, 0x2a));
  context->setFrameColor(CColor(0x7b, 0x8a, 0x83));
  context->setLineWidth(1);
  context->drawRect(b, kDrawFilledAndStroked);
  context->setFont(makeFont("Arial", 14));
  context->setFontColor(CColor(0xe8, 0xe7, 0xe2));
  context->drawString("Enter Value", CRect(b.left + 12, b.top + 6, b.right - 12, b.top + 30), kLeftText);
  const CRect e = editRect();
  context->setFillColor(CColor(0x0e, 0x12, 0x14));
  context->drawRect(e, kDrawFilledAndStroked);
  if (allSelected && !text.empty()) {
    context->setFillColor(CColor(0x00, 0x44, 0x66));
    const int w = context->getStringWidth(text);
    // The text starts at e.left + 5, so the highlight shows one pixel on either side of it, and
    // stops short of the edit line's right border.
    context->drawRect(CRect(e.left + 4, e.top + 4, std::min(e.right - 2, e.left + 6 + w), e.bottom - 4), kDrawFilled);
  }
  context->drawString(text, CRect(e.left + 5, e.top, e.right - 4, e.bottom), kLeftText);
  const CRect s = buttonRect();
  context->setFillColor(CColor(0x3a, 0x42, 0x45));
  context->drawRect(s, kDrawFilledAndStroked);
  context->drawString("SET", s, kCenterText);
  setDirty(false);
}

CMouseEventResult CValueEntry::onMouseDown(CPoint& where, int buttons) {
  if ((buttons & kLButton) && buttonRect().contains(where)) finish(true);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int CValueEntry::onKeyDown(VstKeyCode& key) {
  switch (key.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER: finish(true); return 1;
    case VKEY_ESCAPE: finish(false); return 1;
    case VKEY_BACK:
    case VKEY_DELETE:
      // While everything is selected, one key clears the whole text; after that each press takes
      // the last character.
      if (allSelected) text.clear();
      else if (!text.empty()) text.pop_back();
      allSelected = false;
      setDirty();
      return 1;
    default: break;
  }
  // Only the characters of a number: digits, sign, point, exponent and the ':' of semitones.
  const int c = key.character;
  // Only single characters are filtered, not their order: "1-e:" can be typed, so the callback
  // must cope with text that is no number.
  if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ':' || c == 'e' || c == 'E') {
    if (allSelected) text.clear();
    allSelected = false;
    if (text.size() < kMaxChars) text.push_back(static_cast<char>(c));
    setDirty();
    return 1;
  }
  return 1;  // modal: every key stays here
}

int CValueEntry::onKeyUp(VstKeyCode&) { return 1; }

void CValueEntry::finish(bool ok) {
  // The callback and the result move to locals first, because closeModal may release this view; no
  // member is touched after it.
  CFrame::ValueEntryDone cb = std::move(done);
  const std::string result = ok ? text : initial;
  if (CFrame* f = getFrame()) f->closeModal(this);
  if (cb) cb(ok, result);
}
