/*
 * Declares the five parameters of a sister comb filter record for the mapper to read by index.
 */
#include "import/FilterCM_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// There is no on/off row, so the cutoff is at index 1 and not at 3 as in the other filters.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::Integer, "Cutoff", "", 20, 20480, 20480, 0, 4.0f},
    {2, T::Integer, "Resonance", "", 0, 100, 0, 0},
    {3, T::Integer, "Cut KeyF", "", 0, 100, 0, 2},
    {4, T::Integer, "Stereo", "", 0, 100, 0, 2, 4.0f},
};

}  // namespace

void FilterCM_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
