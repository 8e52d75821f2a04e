#include "voice/Matrix_c.h"

#include "voice/Modulator_c.h"

Matrix_c::Matrix_c() = default;

Matrix_c::~Matrix_c() { freeMatrixTables(); }

void Matrix_c::freeMatrixTables() {
  sources_.release();
  destinations_[0].release();
  destinations_[1].release();
}

const char* Matrix_c::matrixName() const { return "Modulation_Matrix"; }

int32_t Matrix_c::getId() const { return partId("PMX0"); }

void Matrix_c::matrixHook() {}

bool Matrix_c::isRowActive(int row) const { return rowActive_[clampRow(row)] != 0; }
bool Matrix_c::isRowValid(int row) const { return rowValid_[clampRow(row)] != 0; }
bool Matrix_c::isRowAmountModulated(int row) const { return rowAmountModulated_[clampRow(row)] != 0; }

bool Matrix_c::isDestinationActiveIn(const Parameter_c* p, int destination, int depth) const {
  // Iterative form of the chain walk: each window destination hands over to the
  // destination of the row whose amount it names, one depth step further.
  if (p == nullptr || paraSet == nullptr || paraSet->getCount() < kDestParam + kRows) return false;
  int32_t d = destination;
  for (int n = depth;; ++n) {
    if (d < 0 || n > kMaxChain) return false;
    if (!inWindow(d)) return true;
    const int k = d - windowFirst_;
    if (k >= kRows) return false;
    d = p[kDestParam + k].value;
  }
}

bool Matrix_c::isDestinationActive(int destination, int depth) const {
  return isDestinationActiveIn(copyParams, destination, depth);
}

void Matrix_c::markAmountModulated(const Parameter_c* p, uint8_t* marks) const {
  for (int r = 0; r < kRows; ++r) marks[r] = 0;
  // Marks only ever get set, so this settles after at most kRows passes.
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < kRows; ++i) {
      const int32_t d = p[kDestParam + i].value;
      if (p[kSourceParam + i].value < 0 || !inWindow(d)) continue;
      if (p[kAmountParam + i].value == 0 && marks[i] == 0) continue;
      const int k = d - windowFirst_;
      if (k < kRows && marks[k] == 0) {
        marks[k] = 1;
        changed = true;
      }
    }
  }
}

void Matrix_c::updateRowFlags() {
  const Parameter_c* p = copyParams;
  if (p == nullptr || paraSet == nullptr || paraSet->getCount() < kDestParam + kRows) return;
  markAmountModulated(p, rowAmountModulated_);
  for (int r = 0; r < kRows; ++r) {
    const bool valid = p[kSourceParam + r].value >= 0 && isDestinationActiveIn(p, p[kDestParam + r].value, 0);
    rowValid_[r] = valid ? 1 : 0;
    rowActive_[r] = (valid && (p[kAmountParam + r].value != 0 || rowAmountModulated_[r] != 0)) ? 1 : 0;
  }
}

void Matrix_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  updateRowFlags();
}

void Matrix_c::resetRow(int copy, int row) {
  paraSet->setValue(copy, kSourceParam + row, -1);
  paraSet->setValue(copy, kAmountParam + row, 0);
  paraSet->setValue(copy, kDestParam + row, -1);
}

void Matrix_c::clearEmptyRows(int copy, int first, int end, const bool* keep) {
  if (paraSet == nullptr || paraSet->getCount() < kDestParam + kRows) return;
  const Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return;
  if (first < 0) first = 0;
  if (end > kRows) end = kRows;
  for (int r = first; r < end; ++r) {
    const bool kept = keep != nullptr && keep[r];
    if (p[kSourceParam + r].value < 0 || (p[kAmountParam + r].value == 0 && !kept) || p[kDestParam + r].value < 0)
      resetRow(copy, r);
  }
}

void Matrix_c::compactRows(int copy) {
  if (paraSet == nullptr || paraSet->getCount() < kDestParam + kRows) return;
  const Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return;
  const int w = windowSize_ < kRows ? windowSize_ : kRows;

  // Rows beyond the window cannot be named by any destination.
  clearEmptyRows(copy, w, kRows, nullptr);

  // A zero-amount row is kept only while a row in effect modulates its amount. Keeping
  // every row some destination names would also keep rows that only an idle loop or a
  // dead chain points at, which have no effect at all.
  uint8_t marks[kRows];
  markAmountModulated(p, marks);
  bool keep[kRows];
  for (int r = 0; r < kRows; ++r) keep[r] = marks[r] != 0;
  clearEmptyRows(copy, 0, w, keep);

  // Close the gaps among the rows beyond the window.
  int j = w;
  while (j < kRows && p[kAmountParam + j].value != 0) ++j;
  for (int i = j + 1; i < kRows && j < kRows; ++i) {
    if (p[kAmountParam + i].value == 0) continue;
    const int32_t s = p[kSourceParam + i].value, a = p[kAmountParam + i].value, d = p[kDestParam + i].value;
    paraSet->setValue(copy, kSourceParam + j, s);
    paraSet->setValue(copy, kAmountParam + j, a);
    paraSet->setValue(copy, kDestParam + j, d);
    if (j < i) resetRow(copy, i);
    ++j;
  }
  updateRowFlags();
}
