/*
 * Declares the seven parameters of a sister multimode filter record, which the mapper reads by
 * index.
 */
#include "import/FilterXM_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Types start at 1 with four characters each, so 7 is characters 24..27, "FLAT", which
// kNonlinearPresets turns into preset 0. Both lists must keep the same order.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Enumeration, "Type ", "", 1, 7, 1, 4, 0.0f, "LP12LP24HP12HP24BP12BP24FLAT"},
    {3, T::Integer, "Cutoff", "", 25, 22000, 22000, 0, 4.0f},
    {4, T::Integer, "Resonance", "", 0, 100, 0, 0},
    {5, T::Integer, "Cut KeyF", "", 0, 100, 0, 2},
    {6, T::Integer, "Slope", "", 0, 100, 100, 2, 4.0f},
};

}  // namespace

void FilterXM_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
