/*
 * Turns the row tables of the sister modules into parameter descriptors. A module hands over its
 * rows, the set is created, and each row then fills one descriptor of copy 0. The other copies are
 * made last, so they take over the finished declarations.
 */
#include "import/SisterRows.h"

#include "framework/ParaSet_c.h"
#include "framework/Part_c.h"

namespace sister {

const char* const kOnOff = "OffOn ";
// Value v starts at character (v + 13) * 5, so 0 is " 1/1*" at 65. The blanks belong to the
// entries: dropping one shifts every later text.
const char* const kNoteLengths =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4 "
    " 1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

void declareRow(ParaSet_c& set, const SisterRow& row) {
  Parameter_c* p = set.getParameter(0, row.index);
  if (p == nullptr || p->desc == nullptr) return;
  switch (row.type) {
    case ParamType::Enumeration:
    case ParamType::OnOff:
    case ParamType::Text:
      p->declareList(row.type, row.name, row.unit, row.entries, row.width, row.min, row.max, row.def, row.aliases,
                     row.flags);
      break;
    default:
      p->declareNumber(row.type, row.name, row.unit, row.min, row.max, row.def, row.width, row.curve, row.flags);
      break;
  }
}

bool declareRows(Part_c& part, ParaSet_c** slot, int copies, int count, const SisterRow* rows, size_t rowCount) {
  part.createParaSet(slot, copies, count);
  ParaSet_c* set = part.getParaSet();
  if (set == nullptr || !set->isValid()) return false;
  // Counts as success, but no row is declared again and the copies are not remade.
  if (set->isInitialised()) return true;
  for (size_t i = 0; i < rowCount; ++i) declareRow(*set, rows[i]);
  set->initCopies();
  return true;
}

}  // namespace sister
