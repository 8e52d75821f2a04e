/*
 * Declares the digital oscillator's parameter table and decides when the oscillator counts as
 * active.
 */
#include "import/OscDigital3_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "S0 On/Off", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Integer, "Cent", "cent", -100, 100, 0, 0},
    {3, T::Integer, "Octave", "", -2, 7, 0, 0},
    {4, T::Integer, "Semitone", "", -11, 11, 0, 0},
    {5, T::OnOff, "Track", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {6, T::OnOff, "FreeRun", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {7, T::Integer, "PW", "", 1, 99, 50, 2},
    {8, T::Integer, "Phase", "", 0, 100, 0, 2},
};

constexpr float kLowestRate = 1000.0f;

}  // namespace

void OscDigital3_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}

void OscDigital3_c::updateActive(int) {
  // The comparison is strict, so a rate of exactly 1000 stays inactive. Setting the wave source
  // only stores the pointer; the flag follows when this runs again.
  active = paraSet != nullptr && input1 != nullptr && waves_ != nullptr && sampleRate > kLowestRate;
}
