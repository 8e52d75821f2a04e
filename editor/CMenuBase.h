#pragma once
// The parameter menus: an enumerated map entry shown as a pop-up menu of its option texts.
// Neighbouring options that share a prefix ending in '$' are gathered into a submenu titled
// by the prefix. The option list can change at run time (an effect slot's new type renames
// the matrix destinations); the rebuild then runs on the window's thread, at its next idle
// when it was asked for from another thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "editor/CControlTw.h"
#include "framework/Lock_c.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COptionMenu.h"

class Synth;

class CMenuBase : public COptionMenu {
 public:
  // The style bit of menus drawn without a frame round the text.
  static constexpr int kNoFrameStyle = 1024;
  CMenuBase(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& background,
            const CBitmapRef& pressed, int style);

  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool isRightButton() const { return rightButton; }
  int getStyle() const { return style; }
  CControlListenerTw* getListenerTw() const { return listenerTw; }

 protected:
  bool rightButton = false;
  CControlListenerTw* listenerTw;
  CBitmapRef background;
  CBitmapRef pressedPicture;
  int style;
};

// One group of a grouped menu; its value counts in the options of the whole list.
class CSubMenuTw : public CMenuBase {
 public:
  CSubMenuTw(const CRect& size, int tag, const CBitmapRef& background, const CBitmapRef& pressed, int style,
             const CColor& colour, int firstEntry, int count);
  float getSubValue() const;
  int getFirstEntry() const { return firstEntry; }
  // The group's title (the shared prefix).
  const std::string& getTitle() const { return title; }
  void setTitle(const std::string& t) { title = t; }

 private:
  // Submenus report nothing themselves: the main menu reports the choice.
  struct Silent : CControlListenerTw {
    void valueChanged(CControl*) override {}
  } idleListener;
  int firstEntry;
  int count;
  std::string title;
};

class CMenuSimple : public CMenuBase {
 public:
  static constexpr int kMaxEntryWidth = 319;
  CMenuSimple(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
              bool drawsText, int style);

  virtual void setValueNormalized(float v);
  void setValue(float v) override { setValueNormalized(v); }
  virtual float getMenuValue() const;
  // Option `option` of the list (characters from `skip` on, trailing blanks gone, the first
  // '$' shown as a blank) added to the menu; false outside the list.
  bool addEntryFromTable(COptionMenu* menu, int option, int position, int skip);
  virtual bool addEntry(COptionMenu* menu, int option, int position) { return addEntryFromTable(menu, option, position, 0); }
  virtual void buildEntries();
  void draw(CDrawContext* context) override;

  int getMinimum() const { return minimum; }
  int getMaximum() const { return maximum; }
  // The option's text as the menu shows it; empty outside the list.
  std::string optionText(int option, int skip = 0) const;

 protected:
  // Minimum, maximum, width and texts from the entry's parameter (none without one).
  void readParameter();
  bool hasTexts() const { return synth && texts && entryWidth >= 1 && entryWidth <= kMaxEntryWidth; }
  int currentParameterOption() const;

  Synth* synth;
  bool drawsText;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int16_t entryWidth = 0;
  const char* texts = nullptr;
  CColor colour;
};

class CMenuWithSub : public CMenuSimple, public CControlListenerTw {
 public:
  static constexpr int kMaxGroups = 32;
  static constexpr int kMaxOptions = 256;
  // Waits of the rebuild and the drawing for each other.
  static constexpr uint32_t kLockWaitMs = 5000;

  CMenuWithSub(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
               bool drawsText, int style);
  ~CMenuWithSub() override;

  // Re-reads the option list and builds the menu again. Off the window's thread it only asks
  // for it: the views are touched by runPendingRebuild on the window's thread.
  void rebuildEntries();
  // As a listener (of its submenus' views) it does nothing: the main menu reports choices.
  void valueChanged(CControl*) override {}
  // Carries out an asked-for rebuild; false when none was asked for.
  bool runPendingRebuild();
  bool isRebuildPending() const { return rebuildPending.load(); }
  void resetGroups();
  int prefixLength(int option) const;
  std::string groupTitle(CSubMenuTw* submenu, int option, int length) const;
  bool sharesPrefixWithNext(int option, int end) const;
  void createSubMenu(int& cursor, int end, int length);
  void addNextEntryOrGroup(int& cursor, int end);
  bool addEntry(COptionMenu* menu, int option, int position) override;
  void buildEntries() override;
  void setValueNormalized(float v) override;
  float getMenuValue() const override;
  // The pop-up's choice (menu and index) made the current option: its normalised value.
  float takeChoice();

  void setFont(const CFontRef& f);
  void setFontColor(const CColor& c);
  void setTextAlign(int align);
  void draw(CDrawContext* context) override;
  void setDefaultValue(float v) { CControl::setDefaultValue(v); }

  // Whether the editor calls the synth's choice-done hook after a choice.
  void setChoiceDoneWanted(bool on) { choiceDoneWanted = on; }
  bool wantsChoiceDone() const { return choiceDoneWanted; }

  int getCurrentOption() const { return currentOption; }
  int getSubMenuCount() const { return subMenuCount; }
  CSubMenuTw* getSubMenuAt(int i) const { return i >= 0 && i < subMenuCount ? subMenus[static_cast<size_t>(i)] : nullptr; }
  int getPositionCount() const { return positionCount; }
  COptionMenu* ownerOf(int option) const;
  // The options the tables hold: the list's length, bounded.
  int optionCount() const;

 protected:
  // The text the menu shows for its current option (empty for none).
  std::string currentText() const;
  CHoriTxtAlign horizontalAlign() const { return align == 0 ? kLeftText : (align == 2 ? kRightText : kCenterText); }
  int align = 1;

 private:
  std::array<CSubMenuTw*, kMaxGroups> subMenus{};
  std::array<COptionMenu*, kMaxOptions> owners{};
  std::array<float, kMaxOptions> valueByPosition{};
  std::array<int32_t, kMaxOptions> positionByOption{};
  int32_t positionCount = 0;
  int32_t subMenuCount = 0;
  int32_t currentOption = 0;
  CColor subMenuColour;
  bool choiceDoneWanted = false;
  std::atomic<bool> rebuildPending{false};
  std::thread::id ownerThread;
  Lock_c lock;
};

// A grouped menu drawn as a two-state picture (off below 0.5, on above).
class CMenuECS : public CMenuWithSub {
 public:
  CMenuECS(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
           const CBitmapRef& picture);
  void draw(CDrawContext* context) override;

 private:
  CBitmapRef picture;
};

// A grouped menu over a two-state picture showing its entry's display text, or a second
// entry's while its own value is 0 (a tempo sync "off" shows the free frequency).
class CMenuFreq : public CMenuWithSub {
 public:
  CMenuFreq(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
            const CBitmapRef& picture, int secondId);
  void draw(CDrawContext* context) override;
  void setTextOffset(int pixels) { textOffset = pixels; }
  int getSecondId() const { return secondId; }
  // The text drawn now.
  std::string shownText() const;

 private:
  CBitmapRef picture;
  int secondId;
  int textOffset = 0;
};
