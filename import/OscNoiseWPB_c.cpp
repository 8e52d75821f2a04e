/*
 * Declares the noise oscillator's parameter table and asks for activation once its set is
 * available.
 */
#include "import/OscNoiseWPB_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Mode's texts are five characters wide: 0 is "White", 1 "Pink " and 2 "Brown".
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Enumeration, "Mode", "", 0, 2, 0, 5, 0.0f, "WhitePink Brown"},
};

constexpr float kLowestRate = 22000.0f;

}  // namespace

void OscNoiseWPB_c::declareParameters(ParaSet_c** slot, int copies) {
  // A set declared earlier also returns true, so activation runs then too.
  if (sister::declareRows(*this, slot, copies, kParameterCount, kRows)) activate(UpdateReset);
}

void OscNoiseWPB_c::updateActive(int) {
  active = paraSet != nullptr && input1 != nullptr && sampleRate > kLowestRate;
}
