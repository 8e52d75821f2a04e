/*
 * Declares the parameters of a sister ladder filter record; the mapper reads its type, cutoff,
 * resonance and key follow by index.
 */
#include "import/FilterMoog_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// The type list starts at -1; index 7 is not declared (read past, reads back 0).
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Enumeration, "Type ", "", -1, 2, 1, 6, 0.0f, "LP 12 LP 24 BP 24 HP 12 "},
    {3, T::Integer, "Cutoff", "Hz", 40, 20000, 20000, 0, 4.0f},
    {4, T::Integer, "Resonance", "%", 0, 100, 0, 0},
    {5, T::Integer, "RoutBal", "%", -100, 100, 0, 2},
    {6, T::Integer, "Cut KeyF", "%", 0, 100, 0, 2},
};

}  // namespace

// The mapper's kMoogPresets also starts at -1 and must keep step with the type list: the default 1
// is entry 2, "BP 24", and gives preset 8.
void FilterMoog_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
