#pragma once
// A menu control: shows its current entry and, when clicked, opens its entries (with
// submenus) through the frame's pop-up. Its value is current / (entries - 1).
#include <string>
#include <vector>

#include "platform/gui/CControl.h"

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

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  std::vector<Entry> entries;
  int current = 0;
  COptionMenu* lastMenu = nullptr;
  int lastIndex = -1;
  CFontRef font = normalFont();
  CColor fontColor = kWhiteCColor;
  CColor backColor = kTransparentCColor;
  CHoriTxtAlign align = kLeftText;
};

// The built-in pop-up: the menu drawn inside the frame as a modal view, one column per open
// submenu. A click on an entry chooses it; a click elsewhere or Escape closes it.
class CMenuPopupView : public CView {
 public:
  static constexpr int kRowHeight = 18;

  CMenuPopupView(COptionMenu& menu, const CPoint& where, const CRect& frameSize);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  int onKeyDown(VstKeyCode& key) override;

  struct Column {
    COptionMenu* menu;
    CRect rect;
  };
  const std::vector<Column>& getColumns() const { return columns; }

 private:
  Column makeColumn(COptionMenu* m, int x, int y) const;
  // Column and row under the point; false when none.
  bool hit(const CPoint& p, int& column, int& row) const;
  void close();

  COptionMenu& root;
  CRect frameSize;
  std::vector<Column> columns;
  int hoverColumn = -1;
  int hoverRow = -1;
};
