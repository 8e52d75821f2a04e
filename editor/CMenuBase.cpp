/*
 * Builds pop-up menus from a parameter's table of fixed-width option texts and converts between
 * normalised values, options and menu positions. An option is counted from zero over the whole
 * list; once groups exist it differs from the position in the main menu, and the owner and
 * position tables link the two. Construction and rebuilds read the parameter first, then fill the
 * entries, then select the parameter's current option. Choices come back through takeChoice, which
 * ends in setValueNormalized like other value changes. Rebuilding and the grouped menu's own
 * drawing share one lock.
 */
#include "editor/CMenuBase.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "shell/Synth.h"

namespace {
constexpr int kMenuButtons = 0x8A;  // left, right or the Apple button
}

// ---- CMenuBase ------------------------------------------------------------------------------

CMenuBase::CMenuBase(const CRect& size, CControlListenerTw* listener, int tag, const CBitmapRef& bg,
                     const CBitmapRef& pressed, int style)
    : COptionMenu(size, listener, tag), listenerTw(listener), background(bg), pressedPicture(pressed), style(style) {}

CMouseEventResult CMenuBase::onMouseDown(CPoint& where, int buttons) {
  // The listener hears of the press before the button test, so it is also told of buttons the menu
  // then declines.
  if (listenerTw) listenerTw->onMenuMouseDown(this, (buttons & kRButton) != 0);
  rightButton = (buttons & kRButton) != 0;
  if (!(buttons & kMenuButtons)) return kMouseEventNotHandled;
  const CMouseEventResult r = COptionMenu::onMouseDown(where, buttons);
  if (isDirty()) invalid();
  return r;
}

// ---- CSubMenuTw -----------------------------------------------------------------------------

CSubMenuTw::CSubMenuTw(const CRect& size, int tag, const CBitmapRef& bg, const CBitmapRef& pressed, int style,
                       const CColor& colour, int first, int count)
    : CMenuBase(size, nullptr, tag, bg, pressed, style), firstEntry(first), count(count) {
  // The base gets a null listener because idleListener, a member of this class, does not exist yet
  // while the base is constructed.
  listenerTw = &idleListener;
  setFontColor(colour);
}

// count is the span of the whole list, not the size of the group. With firstEntry 4, entry 2
// chosen and a span of 12, the result is 6 / 12 = 0.5.
float CSubMenuTw::getSubValue() const {
  return count < 1 ? 0.0f : static_cast<float>(getCurrent() + firstEntry) / static_cast<float>(count);
}

// ---- CMenuSimple ----------------------------------------------------------------------------

CMenuSimple::CMenuSimple(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
                         bool drawsText, int style)
    : CMenuBase(size, listener, tag, nullptr, nullptr, style), synth(synth), drawsText(drawsText), colour(colour) {
  readParameter();
  setFontColor(colour);
  setHoriAlign(kCenterText);
}

// texts is a borrowed pointer into the parameter's description, so it must stay valid until the
// next call here. Without a description it becomes null, which makes hasTexts false and turns the
// builders into no-ops.
void CMenuSimple::readParameter() {
  const Parameter_c* p = synth ? synth->getMappedParameter(getTag()) : nullptr;
  if (p && p->desc) {
    minimum = p->desc->min;
    maximum = p->desc->max;
    entryWidth = p->desc->width;
    texts = p->desc->entryTexts;
  } else {
    minimum = maximum = 0;
    entryWidth = 0;
    texts = nullptr;
  }
}

// Converts the parameter's own scale to a zero-based option: with a minimum of 1, a value of 4 is
// option 3.
int CMenuSimple::currentParameterOption() const {
  const Parameter_c* p = synth ? synth->getMappedParameter(getTag()) : nullptr;
  return p ? p->value - minimum : 0;
}

void CMenuSimple::setValueNormalized(float v) {
  // Only a NaN differs from itself; casting it to int below would be undefined.
  if (v != v) v = 0.0f;
  // The cast cuts off fractions, so 0.1 is added first: 7/12 times 12 may come out just below 7
  // and must still select option 7.
  COptionMenu::setCurrent(static_cast<int>(static_cast<float>(maximum - minimum) * v + 0.1f));
}

float CMenuSimple::getMenuValue() const {
  return minimum >= maximum ? 0.0f : static_cast<float>(getCurrent()) / static_cast<float>(maximum - minimum);
}

// The table has no separators: option 3 of a table 16 wide starts at character 48. The run is
// copied up to its width or a zero, then skip, trailing blanks and the '$' are dealt with in that
// order.
std::string CMenuSimple::optionText(int option, int skip) const {
  if (!hasTexts() || option < 0 || option > maximum - minimum) return {};
  skip = std::clamp(skip, 0, static_cast<int>(entryWidth));
  const char* run = texts + static_cast<ptrdiff_t>(option) * entryWidth;
  // A run ends early at a terminating zero (a short last entry).
  std::string text;
  for (int i = 0; i < entryWidth && run[i]; ++i) text.push_back(run[i]);
  // Limiting skip to the length matters for short runs, since substr throws when it starts past
  // the end.
  text = text.substr(std::min(static_cast<size_t>(skip), text.size()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // "Group    $Name": the group's padding goes, one space joins them ("Glide Time" as
  // "Osc 1 Pitch"), whether the entry stands in a group's menu or alone in the main one.
  if (const size_t d = text.find('$'); d != std::string::npos) {
    std::string group = text.substr(0, d);
    while (!group.empty() && group.back() == ' ') group.pop_back();
    text = group.empty() ? text.substr(d + 1) : group + " " + text.substr(d + 1);
  }
  return text;
}

bool CMenuSimple::addEntryFromTable(COptionMenu* menu, int option, int position, int skip) {
  if (!menu || option < 0 || option > maximum - minimum || position < 0) return false;
  // The text is appended whatever position says, so callers must add entries in menu order for
  // their positions to be true.
  menu->COptionMenu::addEntry(optionText(option, skip));
  return true;
}

void CMenuSimple::buildEntries() {
  if (!hasTexts()) return;
  removeAllEntries();
  for (int i = 0; i <= maximum - minimum; ++i) addEntry(this, i, i);
  COptionMenu::setCurrent(currentParameterOption());
}

void CMenuSimple::draw(CDrawContext* context) {
  if (drawsText) COptionMenu::draw(context);
  setDirty(false);
}

// ---- CMenuWithSub ---------------------------------------------------------------------------

CMenuWithSub::CMenuWithSub(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
                           bool drawsText, int style)
    : CMenuSimple(size, listener, tag, synth, colour, drawsText, style & ~kNoFrameStyle),
      subMenuColour(colour),
      ownerThread(std::this_thread::get_id()) {
  resetGroups();
  currentOption = 0;
  setHoriAlign(kCenterText);
  // The base constructor has already read the parameter. A virtual call from a constructor stays
  // at this class's level, so this is the grouping version.
  buildEntries();
}

CMenuWithSub::~CMenuWithSub() { removeAllEntries(); }

int CMenuWithSub::optionCount() const {
  if (!hasTexts()) return 0;
  // Both ends of the range count: 0 to 11 makes 12 options. The upper bound keeps each option a
  // valid index into the tables.
  return std::clamp(maximum - minimum + 1, 0, kMaxOptions);
}

// Goes together with removeAllEntries, so that subMenus does not keep pointing at groups of the
// previous list. In valueByPosition and positionByOption, -1 means that no single option of the
// main menu stands there.
void CMenuWithSub::resetGroups() {
  subMenus.fill(nullptr);
  owners.fill(this);
  valueByPosition.fill(-1.0f);
  positionByOption.fill(-1);
  positionCount = 0;
  subMenuCount = 0;
}

COptionMenu* CMenuWithSub::ownerOf(int option) const {
  return option >= 0 && option < optionCount() ? owners[static_cast<size_t>(option)] : nullptr;
}

// The length is the index of '$'. Zero covers both a text without '$' and one that begins with it;
// neither forms a group.
int CMenuWithSub::prefixLength(int option) const {
  if (!hasTexts() || option < 0 || option > maximum - minimum) return 0;
  const char* run = texts + static_cast<ptrdiff_t>(option) * entryWidth;
  for (int i = 0; i < entryWidth && run[i]; ++i)
    if (run[i] == '$') return i;
  return 0;
}

std::string CMenuWithSub::groupTitle(CSubMenuTw* submenu, int option, int length) const {
  std::string title;
  if (hasTexts() && option >= 0 && option <= maximum - minimum && length > 0)
    title.assign(texts + static_cast<ptrdiff_t>(option) * entryWidth, static_cast<size_t>(std::min<int>(length, entryWidth)));
  if (submenu) submenu->setTitle(title);
  return title;
}

// Compares the first n characters of two neighbouring runs, n being this option's prefix length.
// The test against end comes first, because it keeps the second run inside the table.
bool CMenuWithSub::sharesPrefixWithNext(int option, int end) const {
  if (option + 1 >= end) return false;
  const int n = prefixLength(option);
  if (n == 0) return false;
  const char* a = texts + static_cast<ptrdiff_t>(option) * entryWidth;
  const char* b = a + entryWidth;
  return std::equal(a, a + n, b);
}

bool CMenuWithSub::addEntry(COptionMenu* menu, int option, int position) {
  if (option >= kMaxOptions || position >= kMaxOptions) return false;
  // This also rejects negative options and positions, so it must come before the tables are
  // indexed.
  if (!addEntryFromTable(menu, option, position, 0)) return false;
  owners[static_cast<size_t>(option)] = menu;
  // Only main menu entries get a position and a value; an option in a submenu keeps -1 and is
  // found through its owner. Option 3 with a span of 12 stores 0.25.
  if (menu == this) {
    valueByPosition[static_cast<size_t>(position)] =
        minimum >= maximum ? 0.0f : static_cast<float>(option) / static_cast<float>(maximum - minimum);
    positionByOption[static_cast<size_t>(option)] = position;
  }
  return true;
}

// Takes options from cursor on until one no longer shares its prefix with the next, and leaves
// cursor behind the last one taken. The submenu is stored at index subMenuCount, but the caller
// does the counting.
void CMenuWithSub::createSubMenu(int& cursor, int end, int length) {
  auto* sub = new CSubMenuTw(getViewSize(), getTag(), background, pressedPicture, style, subMenuColour, cursor,
                             maximum - minimum);
  sub->setFont(getFont());
  int position = 0;
  while (cursor < end) {
    const int option = cursor++;
    addEntry(sub, option, position++);
    if (!sharesPrefixWithNext(option, end)) break;
  }
  // cursor - position is the group's first option again: for options 4 to 6, cursor is 7 and
  // position 3.
  groupTitle(sub, cursor - position, length);
  subMenus[static_cast<size_t>(subMenuCount)] = sub;
}

void CMenuWithSub::addNextEntryOrGroup(int& cursor, int end) {
  // Groups beyond the table's room stay plain entries of the main menu.
  if (cursor + 1 < end && subMenuCount < kMaxGroups && sharesPrefixWithNext(cursor, end)) {
    const int first = cursor;
    const int length = prefixLength(first);
    createSubMenu(cursor, end, length);
    // Read before subMenuCount is raised, since createSubMenu has just filled this slot.
    CSubMenuTw* sub = subMenus[static_cast<size_t>(subMenuCount)];
    COptionMenu::addEntry(sub, sub->getTitle());
    // A whole group takes one position. If options 1 and 2 form a group, options 0 and 3 stand at
    // positions 0 and 2, and position 1 is marked -1.
    valueByPosition[static_cast<size_t>(positionCount)] = -1.0f;
    ++subMenuCount;
    ++positionCount;
    return;
  }
  addEntry(this, cursor, positionCount);
  ++positionCount;
  ++cursor;
}

void CMenuWithSub::buildEntries() {
  if (!hasTexts()) return;
  removeAllEntries();
  resetGroups();
  int cursor = 0;
  const int end = optionCount();
  while (cursor < end) addNextEntryOrGroup(cursor, end);
  const float span = static_cast<float>(maximum - minimum);
  setValueNormalized(span > 0 ? static_cast<float>(currentParameterOption()) / span : 0.0f);
}

// Selects the option in whichever menu owns it. With a span of 12, 0.5 gives option 6; if its
// group starts at option 4, the submenu selects entry 2 and the main menu selects the group.
void CMenuWithSub::setValueNormalized(float v) {
  if (v != v) v = 0.0f;
  if (maximum > minimum) currentOption = static_cast<int>(static_cast<float>(maximum - minimum) * v + 0.1f);
  value = std::clamp(v, 0.0f, 1.0f);
  if (COptionMenu* owner = ownerOf(currentOption)) {
    if (owner == this) {
      COptionMenu::setCurrent(positionByOption[static_cast<size_t>(currentOption)]);
    } else if (auto* sub = dynamic_cast<CSubMenuTw*>(owner)) {
      sub->setCurrent(currentOption - sub->getFirstEntry());
      // The main menu points at the group that holds it.
      for (int p = 0; p < getNbEntries(); ++p)
        if (getSubMenu(p) == sub) COptionMenu::setCurrent(p);
    }
  }
  // Written last so that value ends as the option's share of the whole list, whatever the
  // selection calls above left in it.
  value = getMenuValue();
  setDirty();
}

float CMenuWithSub::getMenuValue() const {
  if (currentOption < 0 || currentOption >= optionCount()) return 0.0f;
  return minimum >= maximum ? 0.0f : static_cast<float>(currentOption) / static_cast<float>(maximum - minimum);
}

// An index in the main menu is a position and has to be searched back to its option; one in a
// submenu only needs firstEntry added. A choice matching no option leaves the current one as it
// is.
float CMenuWithSub::takeChoice() {
  COptionMenu* m = getLastMenu();
  const int index = getLastIndex();
  int option = -1;
  if (m == this) {
    for (int o = 0; o < optionCount(); ++o)
      if (owners[static_cast<size_t>(o)] == this && positionByOption[static_cast<size_t>(o)] == index) option = o;
  } else if (auto* sub = dynamic_cast<CSubMenuTw*>(m)) {
    option = sub->getFirstEntry() + index;
  }
  if (option >= 0 && option < optionCount()) {
    const float span = static_cast<float>(maximum - minimum);
    setValueNormalized(span > 0 ? static_cast<float>(option) / span : 0.0f);
  }
  return getMenuValue();
}

void CMenuWithSub::setFont(const CFontRef& f) {
  COptionMenu::setFont(f);
  for (int i = 0; i < subMenuCount; ++i) subMenus[static_cast<size_t>(i)]->setFont(f);
}

void CMenuWithSub::setFontColor(const CColor& c) {
  COptionMenu::setFontColor(c);
  colour = c;  // the colour the menu's own text is drawn in (matrix rows dim while inactive)
  // Groups made by a later build take this colour; the loop below reaches only those that exist
  // now.
  subMenuColour = c;
  for (int i = 0; i < subMenuCount; ++i) subMenus[static_cast<size_t>(i)]->setFontColor(c);
}

void CMenuWithSub::setTextAlign(int a) {
  if (a != align) setDirty();
  align = a;
  const CHoriTxtAlign h = horizontalAlign();
  setHoriAlign(h);
  for (int i = 0; i < subMenuCount; ++i) subMenus[static_cast<size_t>(i)]->setHoriAlign(h);
}

void CMenuWithSub::rebuildEntries() {
  if (!synth) return;
  // The request is a flag and not a count, so several requests before the next idle end in one
  // rebuild.
  rebuildPending.store(true);
  // Off the window's thread the request waits in the flag for the window's idle.
  if (std::this_thread::get_id() == ownerThread) runPendingRebuild();
}

bool CMenuWithSub::runPendingRebuild() {
  if (!rebuildPending.load()) return false;
  ScopedLock_c hold(lock);
  // Without the lock the request waits for the next idle rather than racing the drawing.
  if (!hold.held() && lock.hasHandle()) return false;
  // Cleared before the parameter is read: a request arriving during the rebuild sets it again and
  // is served next time.
  rebuildPending.store(false);
  readParameter();
  // buildEntries returns early when the new parameter has no texts, so the old entries have to be
  // removed here.
  removeAllEntries();
  resetGroups();
  currentOption = 0;
  buildEntries();
  setFont(getFont());
  // createSubMenu passes on font and colour but not the alignment, so new groups get it here.
  setTextAlign(align);
  setDirty();
  return true;
}

std::string CMenuWithSub::currentText() const {
  if (currentOption < 0 || currentOption >= optionCount() || !ownerOf(currentOption)) return {};
  return optionText(currentOption);
}

void CMenuWithSub::draw(CDrawContext* context) {
  // The same lock runPendingRebuild takes, so the text is not read from tables that are being
  // refilled.
  ScopedLock_c hold(lock);
  if (drawsText && currentOption >= 0 && currentOption < optionCount() && ownerOf(currentOption)) {
    context->setFont(getFont());
    context->setFontColor(colour);
    context->drawString(currentText(), getViewSize().inset(2, 0), horizontalAlign());
  }
  setDirty(false);
}

// ---- CMenuECS -------------------------------------------------------------------------------

CMenuECS::CMenuECS(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
                   const CBitmapRef& picture)
    : CMenuWithSub(size, listener, tag, synth, colour, false, kNoFrameStyle), picture(picture) {}

void CMenuECS::draw(CDrawContext* context) {
  if (picture) {
    // The off picture is the upper half of the bitmap, the on picture the lower.
    const int frameIndex = getValue() < 0.5f ? 0 : 1;
    context->drawBitmap(*picture, getViewSize(), CPoint(0, frameIndex * getViewSize().height()));
  }
  setDirty(false);
}

// ---- CMenuFreq ------------------------------------------------------------------------------

CMenuFreq::CMenuFreq(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CColor& colour,
                     const CBitmapRef& picture, int second)
    : CMenuWithSub(size, listener, tag, synth, colour, true, 0),
      picture(picture),
      secondId(std::clamp(second, 0, 8191)) {}

std::string CMenuFreq::shownText() const {
  if (!synth) return {};
  const float x = synth->getMappedValue(getTag());
  std::string text;
  // At exactly 0 the text comes from the second entry. draw makes the same comparison for the
  // picture, so the two must change together.
  synth->getMappedDisplay(x == 0.0f ? secondId : getTag(), text);
  return text;
}

void CMenuFreq::draw(CDrawContext* context) {
  const float x = synth ? synth->getMappedValue(getTag()) : 0.0f;
  if (picture) context->drawBitmap(*picture, getViewSize(), CPoint(0, x == 0.0f ? 0 : getViewSize().height()));
  context->setFont(getFont());
  context->setFontColor(colour);
  context->drawString(shownText(), getViewSize().offset(textOffset, 1), horizontalAlign());
  setDirty(false);
}
