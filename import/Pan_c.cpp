/*
 * Declares the pan module's three parameters, with the pan value running from -100 to 100 around a
 * default of 0.
 */
#include "import/Pan_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "S0 On/Off", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Integer, "Pan", "", -100, 100, 0, 2},
};

}  // namespace

void Pan_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
