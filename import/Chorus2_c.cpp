#include "import/Chorus2_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Indexes 3, 5, 7 and 8 are not declared: their entries are read past and read back 0.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Integer, "Chorus Time", "ms", 1, 500, 200, 2, 4.0f},
    {4, T::Integer, "Chorus Speed", "Hz", 20, 4000, 500, 3, 4.0f},
    {6, T::Integer, "Chorus Wet", "%", 0, 100, 60, 2},
};

}  // namespace

void Chorus2_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
