#pragma once
#include <cstdint>

// Builds the fixed-width entry texts of an enumeration parameter, and its alias tables,
// from a static row table: each row is a code (the entry text shown and stored), K
// further texts for the same entry, and a NULL; the table ends with a NULL code. Every
// text is exactly as long as the first code. Descriptors point into these strings, so
// the object must outlive the parameters that use it.
class CodedEnuData_c {
public:
  static constexpr int kMaxRows = 256;
  static constexpr int kMaxColumns = 10;

  CodedEnuData_c() = default;
  CodedEnuData_c(const CodedEnuData_c&) = delete;
  CodedEnuData_c& operator=(const CodedEnuData_c&) = delete;
  virtual ~CodedEnuData_c();

  virtual void build(const char* const* table, int spareRows);
  virtual void append(const char* code, const char* text);  // text may be null
  virtual const char* getCodes() const;                     // null when not built
  virtual int getCount() const;
  virtual const char* const* getColumns() const;            // NULL-terminated; null without columns
  virtual void clear();
  virtual void init();
  virtual void release();
  virtual int countRows(const char* const* table);
  virtual int countColumns(const char* const* table) const;

  int getWidth() const { return width_; }
  int getColumnCount() const { return columnCount_; }
  int getCapacity() const { return capacity_; }

private:
  char* codes_ = nullptr;
  char** columns_ = nullptr;  // columnCount_ strings, then NULL
  int32_t columnCount_ = 0;
  int32_t rows_ = 0;
  int32_t capacity_ = 0;
  int32_t width_ = 0;
};
