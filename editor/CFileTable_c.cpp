/*
 * Shows a file list as a grid and translates between a list index and the control's 0..1 value.
 * refreshRange sets the scale both directions depend on: selectAt turns a clicked cell into a
 * value for the listener, and selectedEntry turns the model value back into an index for drawing
 * and scrolling. firstColumn is the shared scroll state, so drawing and hit testing agree on which
 * entry a cell holds. A new value scrolls its entry into view, while the wheel moves the view and
 * leaves the value alone.
 */
#include "editor/CFileTable_c.h"

#include <algorithm>

#include "framework/CommandCodes.h"
#include "framework/FileList_c.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "shell/Synth.h"

// The table is enabled only with both a synth and a list; draw, onMouseDown and onWheel test this
// before they use either pointer. The cell sizes are kept at 1 or more because selectAt divides by
// them.
CFileTable_c::CFileTable_c(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, FileList_c* list,
                           const CFontRef& f, const CColor& normal, const CColor& selected, int offset)
    : CControlTw(size, listener, tag),
      synth(synth),
      list(list),
      enabled(synth && list),
      valueOffset(offset),
      normalColour(normal),
      selectedColour(selected),
      cellWidth(std::max(1, size.width() / kColumns)),
      cellHeight(std::max(1, size.height() / kRows)) {
  font = f ? f : normalFont();
  textAlign = 0;
  showsText = true;
  refreshRange();
}

void CFileTable_c::refreshRange() {
  // The value steps are those of the bound entry when it has a range: a preset list's entry
  // runs from -1 (none) to 159, and steps of 1 / 159 would select the next file from entry
  // 142 on. Without one, the list's capacity decides.
  const Parameter_c* p = synth ? synth->getMappedParameter(getTag()) : nullptr;
  const int capacity = list ? std::max(list->maximum, list->count()) : 0;
  // An entry from -1 to 159 gives a range of 160, so neighbouring files lie 1 / 160 apart.
  range = p && p->desc && p->desc->max > p->desc->min ? static_cast<float>(p->desc->max - p->desc->min)
                                                       : static_cast<float>(std::max(0, capacity - 1));
  // With no range the scale is huge, and the clamp in selectAt then turns any positive index into
  // 1.
  scale = range > 0.0f ? 1.0f / range : 1e9f;
}

void CFileTable_c::setRatingBitmap(const CBitmapRef& picture) {
  ratingPicture = picture;
  refreshRange();
  setDirty();
}

int CFileTable_c::columnsNeeded() const {
  const int n = list ? list->count() : 0;
  // Rounds up: 30 entries need (30 + 29) / 30 = 1 column, 31 need 2, and an empty list needs 0.
  return (n + kRows - 1) / kRows;
}

void CFileTable_c::scrollTo(int column) {
  // The last column may reach the right edge but not pass it: 200 entries fill 7 columns, so the
  // first shown is at most 2. Up to 150 entries it stays 0.
  const int c = std::clamp(column, 0, std::max(0, columnsNeeded() - kColumns));
  if (c != firstColumn) setDirty();
  firstColumn = c;
}

int CFileTable_c::selectedEntry() const {
  // The added 0.25 keeps a product such as 7.9999 from being cut to 7. With range 160 and offset
  // 1, the value 0.05 gives 8.25, cut to 8, which is entry 7; the value 0 gives -1, no entry.
  return static_cast<int>(getModelValue() * range + 0.25f) - valueOffset;
}

void CFileTable_c::followSelection() {
  const int k = selectedEntry();
  if (k < 0 || !list || k >= list->count()) return;
  // Scrolls no further than needed: entry 170 is in column 5, so a view starting at column 0 moves
  // to column 1.
  const int column = k / kRows;
  if (column < firstColumn) scrollTo(column);
  else if (column >= firstColumn + kColumns) scrollTo(column - kColumns + 1);
}

void CFileTable_c::setValue(float v) {
  // The range must be current before followSelection converts the value to an entry.
  refreshRange();
  CControlTw::setValue(v);
  followSelection();
  setDirty();
}

void CFileTable_c::setValueForTag(int t, float v) {
  refreshRange();
  CControlTw::setValueForTag(t, v);
  followSelection();
  setDirty();
}

std::string CFileTable_c::cellTitle(int column, int row) const {
  return list ? list->entryTitle(entryAt(column, row)) : std::string();
}

int CFileTable_c::cellRating(int column, int row) const {
  const int k = entryAt(column, row);
  // The ratings need not be as long as the list, so both lengths limit the index.
  return list && k >= 0 && k < static_cast<int>(list->ratings.size()) && k < list->count()
             ? list->ratings[static_cast<size_t>(k)]
             : -1;
}

CRect CFileTable_c::cellRect(int column, int row) const {
  return CRect::ofSize(size.left + column * cellWidth, size.top + row * cellHeight, cellWidth, cellHeight);
}

void CFileTable_c::draw(CDrawContext* context) {
  if (!enabled) {
    // Nothing is painted, but the dirty mark still has to go.
    markDrawn();
    return;
  }
  refreshRange();
  entryCount = list->count();
  scrollTo(firstColumn);  // a shorter list after a rescan
  const int selected = selectedEntry();
  const int ratingWidth = ratingPicture ? ratingPicture->getWidth() : 0;
  const int ratingHeight = ratingPicture ? ratingPicture->getHeight() / 6 : 0;
  context->setFont(font);
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRows; ++r) {
      const int k = entryAt(c, r);
      const std::string title = cellTitle(c, r);
      const CRect cell = cellRect(c, r);
      if (ratingPicture && !title.empty()) {
        // The picture stacks six frames: no rating (-1) shows frame 0, rating 0 frame 1, and
        // ratings from 4 up frame 5.
        const int frameIndex = std::clamp(cellRating(c, r) + 1, 0, 5);
        const CRect icon(cell.right - ratingWidth - 2, cell.top, cell.right - 2, cell.top + std::min(cellHeight, ratingHeight));
        context->drawBitmap(*ratingPicture, icon, CPoint(0, frameIndex * ratingHeight));
      }
      if (title.empty()) continue;
      context->setFontColor(k == selected ? selectedColour : normalColour);
      // A long title ends in an ellipsis before the stars (or the cell's edge), not cut mid-letter.
      const CRect text(cell.left + kInset, cell.top, cell.right - (ratingPicture ? ratingWidth + 2 + kInset : kInset),
                       cell.bottom);
      context->drawString(fitText(*context, title, text.width()), text, kLeftText);
    }
  }
  // Before a library folder is known every list is empty: the table says what to do.
  if (entryCount == 0 && synth->libraryFolder().empty()) {
    context->setFontColor(normalColour);
    const int line = std::max(cellHeight, 1) * 2;
    const CRect first = CRect::ofSize(size.left, size.top + size.height() / 3, size.width(), line);
    context->drawString(fitText(*context, kNoLibraryHint, first.width()), first, kCenterText);
    context->drawString(fitText(*context, kNoLibraryHint2, first.width()), first.offset(0, line), kCenterText);
  }
  markDrawn();
}

bool CFileTable_c::selectAt(const CPoint& where, int buttons, bool report) {
  const int column = (where.x - size.left - 1) / cellWidth;
  // Leftover pixels below the last row count as that row, while a point beyond the last column is
  // rejected.
  const int row = std::clamp((where.y - size.top - 1) / cellHeight, 0, kRows - 1);
  if (column < 0 || column >= kColumns) return false;
  const int k = entryAt(column, row);
  if (ratingPicture) {
    const CRect cell = cellRect(column, row);
    const int w = ratingPicture->getWidth();
    const int zoneLeft = cell.right - kInset - w;
    const int zoneRight = cell.right - kInset;
    // A click on the stars rates the file and never selects it, so the result is false whether or
    // not the rating worked. This happens with report false too.
    if (where.x > zoneLeft && where.x < zoneRight) {
      if (k < list->count()) {
        // Ratings fall from left to right: with 50 pixels a fifth is 10, so 5 pixels in gives 4.5,
        // cut to 4, and 45 pixels in gives 0. Ctrl passes -1 instead.
        const float fifth = static_cast<float>(std::max(1, w)) / 5.0f;
        const int rating =
            (buttons & kControl) ? -1 : static_cast<int>(5.0f - static_cast<float>(where.x - zoneLeft) / fifth);
        // The stars stay as they were: the user must learn why the click did nothing.
        if (!list->setRating(k, rating) && synth != nullptr) {
          // The file size tells the causes apart: negative means the file cannot be found, and the
          // size limit is tested before a failed rewrite is assumed.
          const int64_t bytes = plat::files::fileSize(list->entryPath(k).text());
          const char* why = bytes < 0                               ? " is no longer in its folder"
                            : bytes >= FileList_c::kMaxRewriteBytes ? " is too large to rate"
                                                                    : " could not be rewritten (read-only?)";
          synth->showNotice("Rating not changed: " + list->entryTitle(k) + why);
        }
        setDirty();
        invalid();
      }
      return false;
    }
  }
  if (k >= list->count()) return false;
  // The inverse of selectedEntry: entry 7 with offset 1 and range 160 gives 8 / 160 = 0.05.
  const float v = std::clamp(static_cast<float>(k + valueOffset) * scale, 0.0f, 1.0f);
  if (!report) return true;
  // No value in 0..1 equals -1, so hasChange holds even when the selected file is clicked again.
  bindings[0].lastSent = -1.0f;
  bindings[0].editValue = v;
  notifyListener();
  return true;
}

CMouseEventResult CFileTable_c::onMouseDown(CPoint& where, int buttons) {
  if (!enabled) return kMouseEventNotHandled;
  for (ControlBinding& b : bindings) b.lastSent = b.modelValue;
  stepUp = stepDown = false;
  frameBeginEdit();
  const uint32_t now = plat::timeMs();
  // The unsigned difference stays right when the millisecond counter wraps. clickedBefore keeps
  // the first click from being measured against the initial 0.
  const bool isDouble = doubleClickEnabled && (buttons & kDoubleClick) && clickedBefore && now - lastClick < kDoubleClickMs;
  lastClick = now;
  clickedBefore = true;
  if ((buttons & kLButton) && !isDouble) {
    selectAt(where, buttons, true);
    redrawIfDirty();
  }
  // The first click has already reported the selection, so the second only checks that it hit an
  // entry before posting the command.
  if (isDouble && selectAt(where, buttons, false)) synth->postIdleCommand(cmd::kClosePage, -1, 0);
  frameEndEdit();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CFileTable_c::onWheel(const CPoint&, float distance, int) {
  if (!enabled) return false;
  // Each event moves one column, and scrollTo keeps it within the list.
  scrollTo(firstColumn + (distance > 0 ? -1 : 1));
  invalid();
  return true;
}
