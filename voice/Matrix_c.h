#pragma once
#include <cstdint>

#include "framework/CodedEnuData_c.h"
#include "framework/Part_c.h"

// Base of the modulation matrix: 24 rows of source, amount and destination kept in one
// parameter set (declared by the derived class). A window of destination values names the
// amounts of the matrix's own rows, so one row can modulate the depth of another; the base
// works out which rows are in effect through such chains and tidies empty rows.
//
// Parameter layout (integers of the part's set, per row r = 0..23):
//   source r: 2 + r (negative = none), amount r: 26 + r (0 = no effect),
//   destination r: 50 + r (negative = none).
class Matrix_c : public Part_c {
public:
  static constexpr int kRows = 24;
  static constexpr int kSourceParam = 2;
  static constexpr int kAmountParam = 26;
  static constexpr int kDestParam = 50;
  static constexpr int kMaxChain = 23;  // deepest depth a destination chain is followed to

  Matrix_c();
  ~Matrix_c() override;

  virtual const char* matrixName() const;  // "Modulation_Matrix"
  // Clears empty rows of the copy and closes the gaps among rows no destination can name.
  virtual void compactRows(int copy);
  virtual void matrixHook();
  virtual bool isRowActive(int row) const;  // row limited to 0..23
  virtual bool isRowValid(int row) const;
  // Whether destination d is in effect when reached at chain depth n.
  virtual bool isDestinationActive(int destination, int depth) const;
  // Recomputes the active, valid and amount-modulated flags from the copy being played.
  virtual void updateRowFlags();
  // Resets rows first..end-1 that are empty: no source, no destination, or amount 0
  // without keep flag (keep may be null).
  virtual void clearEmptyRows(int copy, int first, int end, const bool* keep);

  int32_t getId() const override;  // 'PMX0'
  void parameterChanged(int copy, int index) override;

  bool isRowAmountModulated(int row) const;
  int windowFirst() const { return windowFirst_; }
  int windowSize() const { return windowSize_; }
  bool inWindow(int32_t d) const { return d >= windowFirst_ && d < windowFirst_ + windowSize_; }

  CodedEnuData_c& sourceList() { return sources_; }
  CodedEnuData_c& destinationList(int i) { return destinations_[i == 1 ? 1 : 0]; }
  int currentDestinationList() const { return currentDestList_; }

protected:
  void freeMatrixTables();
  // The amount-modulated flags of the rows of one copy's parameters (see updateRowFlags).
  void markAmountModulated(const Parameter_c* p, uint8_t* marks) const;
  bool isDestinationActiveIn(const Parameter_c* p, int destination, int depth) const;
  void resetRow(int copy, int row);
  static int clampRow(int row) { return row < 0 ? 0 : (row >= kRows ? kRows - 1 : row); }

  CodedEnuData_c sources_;
  CodedEnuData_c destinations_[2];
  int32_t currentDestList_ = 0;
  int32_t windowFirst_ = 150;
  int32_t windowSize_ = kRows;
  uint8_t rowActive_[kRows] = {};
  uint8_t rowValid_[kRows] = {};
  uint8_t rowAmountModulated_[kRows] = {};
};
