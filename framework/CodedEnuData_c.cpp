/*
 * Turns a static row table into one concatenated string of codes and one more such string per text
 * column, entry r starting at byte r * width. build measures the table, allocates for its rows
 * plus the spare ones and fills the strings; append later writes into the spare room in place, so
 * the strings don't move. release frees by the current column count and init drops the pointers
 * without freeing them, so release has to come first.
 */
#include "framework/CodedEnuData_c.h"

#include <cstring>
#include <new>

#include "framework/AllocationShortage.h"

namespace {

char* newString(int capacity, int width) {
  const size_t n = static_cast<size_t>(capacity) * static_cast<size_t>(width) + 1;
  char* s = AllocationShortage::check(new (std::nothrow) char[n]);
  if (s != nullptr) std::memset(s, 0, n);
  return s;
}

// Copies exactly width bytes (a shorter text is padded with blanks so no NUL lands inside
// the concatenated string, where text searches would stop).
void putEntry(char* dst, const char* text, int width) {
  const size_t n = strnlen(text, static_cast<size_t>(width));
  std::memcpy(dst, text, n);
  std::memset(dst + n, ' ', static_cast<size_t>(width) - n);
}

}  // namespace

CodedEnuData_c::~CodedEnuData_c() { release(); }

void CodedEnuData_c::init() {
  codes_ = nullptr;
  columns_ = nullptr;
  columnCount_ = 0;
  rows_ = 0;
  capacity_ = 0;
  width_ = 0;
}

void CodedEnuData_c::release() {
  delete[] codes_;
  codes_ = nullptr;
  if (columns_ != nullptr) {
    for (int c = 0; c < columnCount_; ++c) delete[] columns_[c];
    delete[] columns_;
    columns_ = nullptr;
  }
}

void CodedEnuData_c::clear() {
  release();
  init();
}

int CodedEnuData_c::countColumns(const char* const* table) const {
  if (table == nullptr || table[0] == nullptr) return 0;
  int k = 0;
  while (k < kMaxColumns && table[1 + k] != nullptr) ++k;
  return k;
}

int CodedEnuData_c::countRows(const char* const* table) {
  columnCount_ = countColumns(table);
  if (table == nullptr) return 0;
  // A row takes its code, the K texts and the NULL: with two texts the stride is 4, and the code
  // of row 3 sits at index 12.
  const int stride = columnCount_ + 2;
  int rows = 0;
  while (rows < kMaxRows && table[static_cast<size_t>(rows) * stride] != nullptr) ++rows;
  return rows;
}

void CodedEnuData_c::build(const char* const* table, int spareRows) {
  // A table refused here returns before release, so strings built earlier stay. An empty first
  // code would give width 0.
  if (table == nullptr || table[0] == nullptr || spareRows < 0 || table[0][0] == '\0') return;
  // Must precede countRows, which overwrites the columnCount_ that release needs to free the old
  // columns.
  release();
  init();
  const int width = static_cast<int>(std::strlen(table[0]));
  const int rows = countRows(table);
  if (rows < 1) return;
  const int k = columnCount_;
  const int stride = k + 2;
  width_ = width;
  capacity_ = rows + spareRows;
  codes_ = newString(capacity_, width);
  if (codes_ == nullptr) {
    columnCount_ = 0;
    return;
  }
  for (int r = 0; r < rows; ++r) putEntry(codes_ + static_cast<size_t>(r) * width, table[static_cast<size_t>(r) * stride], width);
  codes_[static_cast<size_t>(rows) * width] = '\0';
  rows_ = rows;
  columns_ = AllocationShortage::check(new (std::nothrow) char*[static_cast<size_t>(k) + 1]);
  // The codes stay usable without columns, and append then fills them alone.
  if (columns_ == nullptr) {
    columnCount_ = 0;
    return;
  }
  for (int c = 0; c <= k; ++c) columns_[c] = nullptr;
  for (int c = 0; c < k; ++c) {
    columns_[c] = newString(capacity_, width);
    if (columns_[c] == nullptr) {
      columnCount_ = c;  // what was built so far is freed by release()
      return;
    }
    for (int r = 0; r < rows; ++r) {
      const char* t = table[static_cast<size_t>(r) * stride + 1 + c];
      // A null text becomes an entry of blanks, so the entries after it keep their offsets.
      putEntry(columns_[c] + static_cast<size_t>(r) * width, t != nullptr ? t : "", width);
    }
    columns_[c][static_cast<size_t>(rows) * width] = '\0';
  }
}

void CodedEnuData_c::append(const char* code, const char* text) {
  if (codes_ == nullptr || code == nullptr) return;
  if (static_cast<int>(std::strlen(code)) != width_) return;
  if (text != nullptr && static_cast<int>(std::strlen(text)) != width_) return;
  // Built with 5 rows and 2 spare ones, the object takes two more entries and ignores a third.
  if (rows_ + 1 > capacity_) return;
  const size_t at = static_cast<size_t>(rows_) * width_;
  std::memcpy(codes_ + at, code, static_cast<size_t>(width_));
  codes_[at + width_] = '\0';
  if (columns_ != nullptr) {
    for (int c = 0; c < columnCount_; ++c) {
      // The text goes to the first column only; the other columns, and the first when text is
      // null, repeat the code.
      const char* t = (c == 0 && text != nullptr) ? text : code;
      std::memcpy(columns_[c] + at, t, static_cast<size_t>(width_));
      columns_[c][at + width_] = '\0';
    }
  }
  ++rows_;
}

const char* CodedEnuData_c::getCodes() const { return codes_; }

int CodedEnuData_c::getCount() const { return rows_; }

const char* const* CodedEnuData_c::getColumns() const {
  return (columns_ != nullptr && columnCount_ >= 1) ? columns_ : nullptr;
}
