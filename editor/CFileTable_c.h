#pragma once
// A folder's files as a table of 5 columns by 30 rows, filled column by column: a click
// selects a file (its index is the value), a double click loads it (command 55), and an
// optional rating column shows and sets each file's rating. A list longer than the 150 cells
// scrolls: the first column shown follows the selection and the wheel. Titles end in an
// ellipsis when too long for their cell.
#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class FileList_c;
class Synth;

class CFileTable_c : public CControlTw {
 public:
  static constexpr int kColumns = 5;
  static constexpr int kRows = 30;
  static constexpr int kInset = 3;
  static constexpr uint32_t kDoubleClickMs = 2000;
  // Shown in the empty table until the settings name a library folder.
  static constexpr const char* kNoLibraryHint = "No library folder is chosen yet.";
  static constexpr const char* kNoLibraryHint2 = "Choose one on the setup page (SETUP, LIBRARY FOLDER).";

  CFileTable_c(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, FileList_c* list,
               const CFontRef& font, const CColor& normal, const CColor& selected, int valueOffset);

  void setRatingBitmap(const CBitmapRef& picture);
  bool isEnabled() const { return enabled; }
  int getEntryCount() const { return entryCount; }
  // The entry a cell shows (with the scroll), and the cell's rectangle.
  int entryAt(int column, int row) const { return (firstColumn + column) * kRows + row; }
  CRect cellRect(int column, int row) const;
  int selectedEntry() const;
  // What a cell shows: the entry's title (empty beyond the list) and its rating (-1 none).
  std::string cellTitle(int column, int row) const;
  int cellRating(int column, int row) const;
  float getRange() const { return range; }
  int getFirstColumn() const { return firstColumn; }
  // Scrolls so the first column shown is `column` (limited to the list).
  void scrollTo(int column);
  // Selects the entry under the point (reporting the choice when asked); false for none.
  bool selectAt(const CPoint& where, int buttons, bool report);

  void setValue(float v) override;
  void setValueForTag(int tag, float v) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;

 private:
  // Keeps the selected entry in view after a change of value.
  void followSelection();
  void refreshRange();
  int columnsNeeded() const;

  Synth* synth;
  FileList_c* list;
  bool enabled;
  int entryCount = -1;
  int valueOffset;
  float scale = 1e9f;
  float range = 0.0f;
  CColor normalColour, selectedColour;
  CBitmapRef ratingPicture;
  int cellWidth, cellHeight;
  uint32_t lastClick = 0;
  bool clickedBefore = false;
  int firstColumn = 0;
};
