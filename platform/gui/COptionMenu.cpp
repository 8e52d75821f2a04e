/*
 * Keeps a list of entries in step with a control value and runs the pop-up in which one is picked.
 * A press on the control asks the frame for a pop-up; the built-in one keeps a stack of boxes, the
 * root menu first and then the submenus opened by hovering. Drawing and hit testing both work from
 * those boxes, so a change to the row geometry must be made in entryRect() and hit() alike. A
 * click on a usable entry closes the pop-up and then calls choose() on the root menu, which
 * informs the listener.
 */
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

// Releases the reference held on each submenu. Pointers got from getEntry() are invalid
// afterwards; value keeps its old number until setCurrent() or setValue() changes it.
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

// Out-of-range indexes are clamped. With 5 entries index 3 gives 3 / 4 = 0.75; a single entry
// gives 0, which avoids dividing by zero. Calling valueChanged() is left to choose().
void COptionMenu::setCurrent(int index) {
  if (entries.empty()) return;
  current = std::clamp(index, 0, getNbEntries() - 1);
  value = getNbEntries() > 1 ? static_cast<float>(current) / static_cast<float>(getNbEntries() - 1) : 0.0f;
  setDirty();
}

void COptionMenu::setValue(float v) {
  CControl::setValue(v);
  // Rounds to the nearest entry: with 5 entries 0.6 becomes 0.6 * 4 + 0.5 = 2.9, so index 2. It
  // reads the stored value, not v, so that current follows what the base class kept.
  if (getNbEntries() > 1) current = static_cast<int>(value * static_cast<float>(getNbEntries() - 1) + 0.5f);
}

// Called on the root menu even when the entry belongs to a submenu; the root's current entry and
// value then stay as they were. lastMenu and lastIndex are set before valueChanged() so that the
// listener can ask which entry was meant.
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
    : CView(frameSize), root(menu), frameSize(frameSize), font(menu.getPopupFont()) {
  // This context only measures. It needs the font before the metrics are read, and makeColumn()
  // below needs both it and the three sizes.
  measure = createDrawContext(measureSurface);
  measure->setFont(font);
  // The row holds the font's cell with a quarter of it spare; the tick and the submenu arrow
  // get columns of their own, as wide as the text is high.
  const CFontMetrics m = measure->getFontMetrics();
  const int cell = std::max(1, m.height());
  rowHeight = cell + std::max(4, cell / 4);
  markWidth = std::max(14, cell);
  arrowWidth = std::max(12, cell * 3 / 4);
  columns.push_back(makeColumn(&menu, where.x, where.y));
}

CMenuPopupView::Column CMenuPopupView::makeColumn(COptionMenu* m, int x, int y, bool leftOf) const {
  int widest = measure->getStringWidth("Wwww");
  for (int i = 0; i < m->getNbEntries(); ++i) widest = std::max(widest, measure->getStringWidth(m->getEntry(i)->text));
  const int fw = frameSize.width(), fh = frameSize.height();
  const int n = std::max(1, m->getNbEntries());
  // entryRect() takes 2 off this width and textRect() the two side columns, which leaves the
  // widest text plus 4 pixels.
  int blockWidth = 2 + markWidth + widest + 4 + arrowWidth;
  // As many rows as the window holds; the rest in further blocks beside, as many as fit.
  int fitting = std::max(1, (fh - 2 * kEdge) / rowHeight);
  if (root.getRowsPerBlock() > 0) fitting = std::min(fitting, root.getRowsPerBlock());
  const int fittingBlocks = std::max(1, fw / blockWidth);
  Column c{m, {}, blockWidth, fitting, 1, false, 0};
  if (n <= fitting) {
    c.rowsPerBlock = n;
  } else if (n <= fitting * fittingBlocks) {
    // Both divisions round up: 50 entries with 20 fitting rows give 3 blocks of 17, 17 and 16
    // instead of 20, 20 and 10.
    c.blocks = (n + fitting - 1) / fitting;
    c.rowsPerBlock = (n + c.blocks - 1) / c.blocks;
  } else {
    // Not even side by side: the box scrolls, with an arrow row above and below the entries.
    c.blocks = fittingBlocks;
    c.scrolls = true;
    c.rowsPerBlock = std::max(1, fitting - 2);
  }
  // A text wider than the window is cut, but the box stays inside.
  if (blockWidth > fw) c.blockWidth = fw;
  const int w = c.blocks * c.blockWidth;
  const int h = (c.rowsPerBlock + (c.scrolls ? 2 : 0)) * rowHeight + 2 * kEdge;
  if (leftOf) x -= w;
  // Kept inside the frame: moved left or up where it would stick out.
  x = std::clamp(x, 0, std::max(0, fw - w));
  y = std::clamp(y, 0, std::max(0, fh - h));
  c.rect = CRect::ofSize(x, y, w, h);
  return c;
}

CRect CMenuPopupView::entryRect(int column, int index) const {
  if (column < 0 || column >= static_cast<int>(columns.size())) return {};
  const Column& c = columns[static_cast<size_t>(column)];
  // Position among the entries shown now. With first 18, 18 rows and 2 blocks, index 40 is
  // position 22: second block, row 4, placed one lower for the arrow row.
  const int k = index - c.first;
  if (index < 0 || index >= c.menu->getNbEntries() || k < 0 || k >= capacity(c)) return {};
  const int block = k / c.rowsPerBlock, row = k % c.rowsPerBlock + (c.scrolls ? 1 : 0);
  return CRect::ofSize(c.rect.left + block * c.blockWidth + 1, c.rect.top + kEdge + row * rowHeight, c.blockWidth - 2,
                       rowHeight);
}

CRect CMenuPopupView::arrowRect(int column, bool up) const {
  if (column < 0 || column >= static_cast<int>(columns.size())) return {};
  const Column& c = columns[static_cast<size_t>(column)];
  if (!c.scrolls) return {};
  const int top = up ? c.rect.top + kEdge : c.rect.bottom - kEdge - rowHeight;
  return CRect(c.rect.left + 1, top, c.rect.right - 1, top + rowHeight);
}

bool CMenuPopupView::scroll(int column, bool down) {
  if (column < 0 || column >= static_cast<int>(columns.size())) return false;
  Column& c = columns[static_cast<size_t>(column)];
  if (!c.scrolls) return false;
  // The furthest first entry still fills the box: 100 entries at 36 a view stop at 64, so steps of
  // 18 go 0, 18, 36, 54, 64.
  const int last = std::max(0, c.menu->getNbEntries() - capacity(c));
  const int first = std::clamp(c.first + (down ? c.rowsPerBlock : -c.rowsPerBlock), 0, last);
  if (first == c.first) return false;
  c.first = first;
  // The deeper boxes belonged to rows that moved.
  columns.resize(static_cast<size_t>(column) + 1);
  hoverColumn = hoverRow = -1;
  setDirty();
  invalid();
  return true;
}

// Searches from the deepest box, because later boxes are drawn over earlier ones. column and index
// may be written even when the result is false.
bool CMenuPopupView::hit(const CPoint& p, int& column, int& index) const {
  for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c) {
    const Column& col = columns[static_cast<size_t>(c)];
    if (!col.rect.contains(p)) continue;
    column = c;
    const int row = (p.y - col.rect.top - kEdge) / rowHeight - (col.scrolls ? 1 : 0);
    const int block = (p.x - col.rect.left) / col.blockWidth;
    index = col.first + block * col.rowsPerBlock + row;
    // The first test is needed because integer division rounds towards zero: with rows of 20, a
    // point on the top edge gives (0 - 2) / 20 = 0 and would pass as row 0.
    return p.y >= col.rect.top + kEdge && row >= 0 && row < col.rowsPerBlock && block < col.blocks &&
           index < col.menu->getNbEntries();
  }
  return false;
}

bool CMenuPopupView::hitArrow(const CPoint& p, int& column, bool& up) const {
  for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c) {
    if (!columns[static_cast<size_t>(c)].rect.contains(p)) continue;
    for (bool u : {true, false})
      if (arrowRect(c, u).contains(p)) {
        column = c;
        up = u;
        return true;
      }
    // The topmost box under the point decides; an arrow it covers must not react.
    return false;
  }
  return false;
}

void CMenuPopupView::draw(CDrawContext* context) {
  context->setFont(font);
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    context->setFillColor(CColor(0x2a, 0x30, 0x33));
    context->setFrameColor(CColor(0x7b, 0x8a, 0x83));
    context->setLineWidth(1);
    context->drawRect(col.rect, kDrawFilledAndStroked);
    for (int b = 1; b < col.blocks; ++b) {
      const int x = col.rect.left + b * col.blockWidth;
      context->drawLine({x, col.rect.top + kEdge}, {x, col.rect.bottom - kEdge - 1});
    }
    if (col.scrolls) {
      // Chevrons in the arrow rows, dim at the end the list is scrolled to.
      const int last = col.menu->getNbEntries() - capacity(col);
      for (bool up : {true, false}) {
        const CRect a = arrowRect(static_cast<int>(c), up);
        const bool live = up ? col.first > 0 : col.first < last;
        context->setFrameColor(live ? CColor(0xe8, 0xe7, 0xe2) : CColor(0x58, 0x5c, 0x5d));
        context->setLineWidth(std::max(1, rowHeight / 12));
        const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2, d = std::max(2, rowHeight / 5);
        const int tip = up ? cy - d / 2 : cy + d / 2, base = up ? cy + d / 2 : cy - d / 2;
        context->drawLine({cx - d, base}, {cx, tip});
        context->drawLine({cx, tip}, {cx + d, base});
        context->setLineWidth(1);
      }
    }
    for (int i = col.first; i < std::min(col.menu->getNbEntries(), col.first + capacity(col)); ++i) {
      const COptionMenu::Entry* e = col.menu->getEntry(i);
      const CRect row = entryRect(static_cast<int>(c), i);
      if (e->flags & COptionMenu::kSeparator) {
        context->setFrameColor(CColor(0x58, 0x5c, 0x5d));
        const int y = row.top + rowHeight / 2;
        context->drawLine({row.left + 4, y}, {row.right - 4, y});
        continue;
      }
      const bool hot = static_cast<int>(c) == hoverColumn && i == hoverRow;
      if (hot) {
        context->setFillColor(CColor(0x00, 0x44, 0x66));
        context->drawRect(row, kDrawFilled);
      }
      context->setFontColor((e->flags & COptionMenu::kDisabled) ? CColor(0x58, 0x5c, 0x5d) : CColor(0xe8, 0xe7, 0xe2));
      // Only the root menu marks its current entry, since choose() moves the current entry of the
      // menu it is called on and no other.
      if ((e->flags & COptionMenu::kChecked) || (col.menu == &root && i == root.getCurrent())) {
        context->drawString("\xe2\x80\xa2", CRect(row.left, row.top, row.left + markWidth, row.bottom), kCenterText);
      }
      context->drawString(e->text, textRect(row), kLeftText);
      if (e->submenu) context->drawString(">", CRect(row.right - arrowWidth, row.top, row.right, row.bottom), kCenterText);
    }
  }
  setDirty(false);
}

CMouseEventResult CMenuPopupView::onMouseMoved(CPoint& where, int) {
  int c = -1, r = -1;
  // Off the entries the open boxes stay as they are, so leaving an entry for a box edge does not
  // close its submenu.
  if (!hit(where, c, r)) return kMouseEventHandled;
  if (c != hoverColumn || r != hoverRow) {
    hoverColumn = c;
    hoverRow = r;
    // Hovering an entry shows its submenu as the next box and closes deeper ones.
    columns.resize(static_cast<size_t>(c) + 1);
    if (COptionMenu* sub = columns[static_cast<size_t>(c)].menu->getSubMenu(r)) {
      const CRect row = entryRect(c, r);
      // Starting kEdge above the row lines the submenu's first row up with its parent row, unless
      // the box had to move to stay inside the frame.
      Column next = makeColumn(sub, row.right - 1, row.top - kEdge);
      // No room on the right: the submenu opens on the left of its parent instead of over it.
      if (next.rect.left < row.right - 1) {
        // The left try counts only if it ends at the parent's left edge; when clamping pushed it
        // over the parent, the first placement is kept.
        const Column left = makeColumn(sub, columns[static_cast<size_t>(c)].rect.left + 1, row.top - kEdge, true);
        if (left.rect.right <= columns[static_cast<size_t>(c)].rect.left + 1) next = left;
      }
      columns.push_back(next);
    }
    setDirty();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CMenuPopupView::onMouseDown(CPoint& where, int buttons) {
  int c = -1, r = -1;
  bool up = false;
  if (hitArrow(where, c, up)) {
    scroll(c, !up);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (!hit(where, c, r)) {
    // A click inside a box but on no entry (its edge, an empty place) keeps it open.
    for (const Column& col : columns)
      if (col.rect.contains(where)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    close();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // A press can come without a move before it, so this sets the highlight and opens the submenu of
  // the pressed entry.
  onMouseMoved(where, buttons);
  COptionMenu* m = columns[static_cast<size_t>(c)].menu;
  const COptionMenu::Entry* e = m->getEntry(r);
  if (e->submenu || (e->flags & (COptionMenu::kDisabled | COptionMenu::kSeparator | COptionMenu::kTitle))) {
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // The menu reference is taken before close(), so nothing of the view is read afterwards. Closing
  // first lets the listener called by choose() act with the pop-up already closed.
  COptionMenu& owner = root;
  close();
  owner.choose(m, r);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// A positive distance scrolls towards the start and zero does nothing. True is returned even
// outside the boxes, as the pop-up is modal.
bool CMenuPopupView::onWheel(const CPoint& where, float distance, int) {
  for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c)
    if (columns[static_cast<size_t>(c)].rect.contains(where)) {
      if (distance != 0.0f) scroll(c, distance < 0.0f);
      return true;
    }
  return true;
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
