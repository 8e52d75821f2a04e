#include "platform/gui/COptionMenu.h"

#include <algorithm>

#include "platform/gui/CFrame.h"

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int tag) : CControl(size, listener, tag) {}

COptionMenu::~COptionMenu() { removeAllEntries(); }

int COptionMenu::addEntry(const std::string& text, int flags) {
  entries.push_back({text, flags, nullptr});
  return getNbEntries() - 1;
}

int COptionMenu::addEntry(COptionMenu* submenu, const std::string& text) {
  entries.push_back({text, kNoFlags, submenu});
  return getNbEntries() - 1;
}

void COptionMenu::removeAllEntries() {
  for (Entry& e : entries) {
    if (e.submenu) e.submenu->forget();
  }
  entries.clear();
  current = 0;
}

const COptionMenu::Entry* COptionMenu::getEntry(int index) const {
  return index >= 0 && index < getNbEntries() ? &entries[static_cast<size_t>(index)] : nullptr;
}

COptionMenu* COptionMenu::getSubMenu(int index) const {
  const Entry* e = getEntry(index);
  return e ? e->submenu : nullptr;
}

void COptionMenu::setCurrent(int index) {
  if (entries.empty()) return;
  current = std::clamp(index, 0, getNbEntries() - 1);
  value = getNbEntries() > 1 ? static_cast<float>(current) / static_cast<float>(getNbEntries() - 1) : 0.0f;
  setDirty();
}

void COptionMenu::setValue(float v) {
  CControl::setValue(v);
  if (getNbEntries() > 1) current = static_cast<int>(value * static_cast<float>(getNbEntries() - 1) + 0.5f);
}

void COptionMenu::choose(COptionMenu* menu, int index) {
  if (!menu || !menu->getEntry(index)) return;
  lastMenu = menu;
  lastIndex = index;
  beginEdit();
  if (menu == this) setCurrent(index);
  valueChanged();
  endEdit();
}

void COptionMenu::draw(CDrawContext* context) {
  if (backColor.alpha) {
    context->setFillColor(backColor);
    context->drawRect(size, kDrawFilled);
  }
  if (const Entry* e = getEntry(current)) {
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(e->text, size.inset(2, 0), align);
  }
  setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, int buttons) {
  if (!(buttons & kButtonMask)) return kMouseEventNotHandled;
  if (CFrame* f = getFrame()) {
    const CRect r = getFrameRect();
    f->popupMenu(*this, CPoint(r.left, r.bottom));
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- The built-in pop-up ------------------------------------------------------------------

CMenuPopupView::CMenuPopupView(COptionMenu& menu, const CPoint& where, const CRect& frameSize)
    : CView(frameSize), root(menu), frameSize(frameSize) {
  columns.push_back(makeColumn(&menu, where.x, where.y));
}

CMenuPopupView::Column CMenuPopupView::makeColumn(COptionMenu* m, int x, int y) const {
  size_t longest = 4;
  for (int i = 0; i < m->getNbEntries(); ++i) longest = std::max(longest, m->getEntry(i)->text.size());
  const int w = static_cast<int>(longest) * 8 + 28;
  const int h = std::max(1, m->getNbEntries()) * kRowHeight + 4;
  // Kept inside the frame: moved left or up where it would stick out.
  x = std::clamp(x, 0, std::max(0, frameSize.width() - w));
  y = std::clamp(y, 0, std::max(0, frameSize.height() - h));
  return {m, CRect::ofSize(x, y, w, h)};
}

bool CMenuPopupView::hit(const CPoint& p, int& column, int& row) const {
  for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c) {
    const CRect& r = columns[static_cast<size_t>(c)].rect;
    if (!r.contains(p)) continue;
    column = c;
    row = (p.y - r.top - 2) / kRowHeight;
    return row >= 0 && row < columns[static_cast<size_t>(c)].menu->getNbEntries();
  }
  return false;
}

void CMenuPopupView::draw(CDrawContext* context) {
  context->setFont(root.getFont());
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    context->setFillColor(CColor(0x2a, 0x30, 0x33));
    context->setFrameColor(CColor(0x7b, 0x8a, 0x83));
    context->setLineWidth(1);
    context->drawRect(col.rect, kDrawFilledAndStroked);
    for (int i = 0; i < col.menu->getNbEntries(); ++i) {
      const COptionMenu::Entry* e = col.menu->getEntry(i);
      const CRect row = CRect::ofSize(col.rect.left + 1, col.rect.top + 2 + i * kRowHeight, col.rect.width() - 2, kRowHeight);
      if (e->flags & COptionMenu::kSeparator) {
        context->setFrameColor(CColor(0x58, 0x5c, 0x5d));
        context->drawLine({row.left + 4, row.top + kRowHeight / 2}, {row.right - 4, row.top + kRowHeight / 2});
        continue;
      }
      const bool hot = static_cast<int>(c) == hoverColumn && i == hoverRow;
      if (hot) {
        context->setFillColor(CColor(0x00, 0x44, 0x66));
        context->drawRect(row, kDrawFilled);
      }
      context->setFontColor((e->flags & COptionMenu::kDisabled) ? CColor(0x58, 0x5c, 0x5d) : CColor(0xe8, 0xe7, 0xe2));
      if ((e->flags & COptionMenu::kChecked) || (col.menu == &root && i == root.getCurrent())) {
        context->drawString("\xe2\x80\xa2", CRect(row.left, row.top, row.left + 14, row.bottom), kCenterText);
      }
      context->drawString(e->text, CRect(row.left + 14, row.top, row.right - 12, row.bottom), kLeftText);
      if (e->submenu) context->drawString(">", CRect(row.right - 12, row.top, row.right, row.bottom), kCenterText);
    }
  }
  setDirty(false);
}

CMouseEventResult CMenuPopupView::onMouseMoved(CPoint& where, int) {
  int c = -1, r = -1;
  if (!hit(where, c, r)) return kMouseEventHandled;
  if (c != hoverColumn || r != hoverRow) {
    hoverColumn = c;
    hoverRow = r;
    // Hovering an entry shows its submenu as the next column and closes deeper ones.
    columns.resize(static_cast<size_t>(c) + 1);
    if (COptionMenu* sub = columns[static_cast<size_t>(c)].menu->getSubMenu(r)) {
      const CRect& pr = columns[static_cast<size_t>(c)].rect;
      columns.push_back(makeColumn(sub, pr.right - 2, pr.top + 2 + r * kRowHeight));
    }
    setDirty();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CMenuPopupView::onMouseDown(CPoint& where, int buttons) {
  int c = -1, r = -1;
  if (!hit(where, c, r)) {
    close();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  onMouseMoved(where, buttons);
  COptionMenu* m = columns[static_cast<size_t>(c)].menu;
  const COptionMenu::Entry* e = m->getEntry(r);
  if (e->submenu || (e->flags & (COptionMenu::kDisabled | COptionMenu::kSeparator | COptionMenu::kTitle))) {
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  COptionMenu& owner = root;
  close();
  owner.choose(m, r);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int CMenuPopupView::onKeyDown(VstKeyCode& key) {
  if (key.virt == VKEY_ESCAPE) {
    close();
    return 1;
  }
  return -1;
}

void CMenuPopupView::close() {
  if (CFrame* f = getFrame()) f->closeModal(this);
}
