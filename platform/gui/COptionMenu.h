#pragma once
// A menu control: shows its current entry and, when clicked, opens its entries (with
// submenus) through the frame's pop-up. Its value is current / (entries - 1).
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CControl.h"
#include "platform/gui/PixelSurface.h"

class COptionMenu : public CControl {
 public:
  enum EntryFlags { kNoFlags = 0, kChecked = 1, kDisabled = 2, kSeparator = 4, kTitle = 8 };
  struct Entry {
    std::string text;
    int flags = kNoFlags;
    COptionMenu* submenu = nullptr;  // owned
  };

  COptionMenu(const CRect& size, CControlListener* listener, int tag);
  ~COptionMenu() override;

  int addEntry(const std::string& text, int flags = kNoFlags);
  // Takes over the caller's reference to the submenu.
  int addEntry(COptionMenu* submenu, const std::string& text);
  void removeAllEntries();
  int getNbEntries() const { return static_cast<int>(entries.size()); }
  const Entry* getEntry(int index) const;
  COptionMenu* getSubMenu(int index) const;

  void setCurrent(int index);
  int getCurrent() const { return current; }
  void setValue(float v) override;

  // The pop-up's answer: the entry index of the (sub)menu that was chosen. A choice of this
  // menu's own entry becomes its current entry; either way the listener hears of it, framed
  // by begin and end edit.
  void choose(COptionMenu* menu, int index);
  COptionMenu* getLastMenu() const { return lastMenu; }
  int getLastIndex() const { return lastIndex; }

  void setFont(const CFontRef& f) { font = f; setDirty(); }
  void setFontColor(const CColor& c) { fontColor = c; setDirty(); }
  void setBackColor(const CColor& c) { backColor = c; setDirty(); }
  void setHoriAlign(CHoriTxtAlign a) { align = a; setDirty(); }
  const CFontRef& getFont() const { return font; }
  // The font of the opened pop-up (its rows and width follow it); the menu's own font
  // until one is set.
  void setPopupFont(const CFontRef& f) { popupFont = f; }
  const CFontRef& getPopupFont() const { return popupFont ? popupFont : font; }
  // The most rows a block of the opened pop-up holds, its submenus' too (0: as many as the
  // window holds). A window of several sizes sets one count for all, so that a menu splits
  // into the same blocks at each.
  void setRowsPerBlock(int rows) { rowsPerBlock = rows; }
  int getRowsPerBlock() const { return rowsPerBlock; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  std::vector<Entry> entries;
  int current = 0;
  COptionMenu* lastMenu = nullptr;
  int lastIndex = -1;
  CFontRef font = normalFont();
  CFontRef popupFont;
  int rowsPerBlock = 0;
  CColor fontColor = kWhiteCColor;
  CColor backColor = kTransparentCColor;
  CHoriTxtAlign align = kLeftText;
};

// The built-in pop-up: the menu drawn inside the frame as a modal view, one box per open
// submenu. Rows and widths follow the pop-up font's measured cell and texts. A menu with more
// rows than the window holds opens in several blocks of rows side by side; when even those do
// not fit, the box scrolls (arrow rows at its top and bottom, and the wheel). Every box stays
// inside the window. A click on an entry chooses it; a click elsewhere or Escape closes it.
class CMenuPopupView : public CView {
 public:
  CMenuPopupView(COptionMenu& menu, const CPoint& where, const CRect& frameSize);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;
  int onKeyDown(VstKeyCode& key) override;

  struct Column {
    COptionMenu* menu;
    CRect rect;        // the whole box
    int blockWidth;    // one block of rows
    int rowsPerBlock;  // entries of one block; the next block stands to its right
    int blocks;
    bool scrolls;      // more entries than blocks x rows: arrow rows and a first shown entry
    int first;         // the first entry shown
  };
  const std::vector<Column>& getColumns() const { return columns; }
  // Entry `index` of box `column` in frame coordinates; empty when it is not shown.
  CRect entryRect(int column, int index) const;
  // The arrow row of a scrolling box at its top (up) or bottom; empty when it does not scroll.
  CRect arrowRect(int column, bool up) const;
  // Scrolls a box by one block of rows; false when it is already at that end.
  bool scroll(int column, bool down);
  // Where the entry's text is drawn inside its row.
  CRect textRect(const CRect& row) const { return CRect(row.left + markWidth, row.top, row.right - arrowWidth, row.bottom); }
  int getRowHeight() const { return rowHeight; }
  const CFontRef& getFont() const { return font; }

  // The space above and below the rows inside a box.
  static constexpr int kEdge = 2;

 private:
  // A box for the menu with its first row's top left at (x, y), or right-aligned to x when
  // `leftOf` (a submenu that has no room on the right of its parent).
  Column makeColumn(COptionMenu* m, int x, int y, bool leftOf = false) const;
  // The entries a box shows at once.
  static int capacity(const Column& c) { return c.blocks * c.rowsPerBlock; }
  // Column and entry under the point; false when none.
  bool hit(const CPoint& p, int& column, int& index) const;
  // The scrolling box whose arrow row is under the point: its column, and which arrow.
  bool hitArrow(const CPoint& p, int& column, bool& up) const;
  void close();

  COptionMenu& root;
  CRect frameSize;
  CFontRef font;
  // Measures the texts of the boxes as they open.
  PixelSurface measureSurface{1, 1};
  std::unique_ptr<CDrawContext> measure;
  int rowHeight = 18;
  int markWidth = 14;
  int arrowWidth = 12;
  std::vector<Column> columns;
  int hoverColumn = -1;
  int hoverRow = -1;
};
