#pragma once
// Declarations of the sister format's modules. Their parameter tables are a stored format:
// each row decides how one entry of a record is read, so the modules declare them from
// tables of rows rather than by hand.
#include <cstddef>
#include <cstdint>

#include "framework/ParaDesc_c.h"

class Part_c;
class ParaSet_c;

struct SisterRow {
  int index;
  ParamType type;
  const char* name;
  const char* unit;
  int32_t min;
  int32_t max;
  int32_t def;
  int width;  // decimals of a number, entry width of a list
  float curve = 0.0f;
  const char* entries = nullptr;             // lists: the entry texts
  const char* const* aliases = nullptr;      // lists: null-terminated alias strings
  uint32_t flags = 0;
};

namespace sister {

// "Off" and "On " of every switch row.
extern const char* const kOnOff;
// The 40 note lengths -13 (" Off ") to 26 ("15/16"), five characters each.
extern const char* const kNoteLengths;

// Creates the part's set of `count` parameters in the slot and, unless the set was declared
// before, declares the rows (rows not listed keep the undeclared descriptor and read back 0)
// and copies copy 0 into the others. False when the set could not be had.
bool declareRows(Part_c& part, ParaSet_c** slot, int copies, int count, const SisterRow* rows, size_t rowCount);

// One row on copy 0 of a set that is being declared (a number, a list or a text by type).
void declareRow(ParaSet_c& set, const SisterRow& row);

template <size_t N>
bool declareRows(Part_c& part, ParaSet_c** slot, int copies, int count, const SisterRow (&rows)[N]) {
  return declareRows(part, slot, copies, count, rows, N);
}

}  // namespace sister
