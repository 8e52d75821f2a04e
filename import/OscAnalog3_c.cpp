/*
 * Gives the analog oscillator's parameter set the range and default with which each entry of its
 * record is read, through one call to the shared row declarer.
 */
#include "import/OscAnalog3_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Index 9 is not declared: its entry of a record is read past and reads back 0.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Integer, "Waveform", "%", 0, 100, 50, 2},
    {3, T::Integer, "PulseWidth", "%", 5, 100, 100, 2},
    {4, T::Enumeration, "Unused Mode", "", 0, 2, 2, 1, 0.0f, "XA0"},
    {5, T::Integer, "Octave", "", -2, 7, 0, 0},
    {6, T::Integer, "Semitone", "", -11, 11, 0, 0},
    {7, T::OnOff, "Track", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {8, T::Integer, "Cent", "cent", -99, 99, 0, 0},
    {10, T::Integer, "", "%", 50, 150, 100, 2},
    {11, T::Integer, "", "%", 1, 3, 2, 0},
    {12, T::Integer, "Spread", "cent", 0, 5000, 0, 2, 4.0f},
    {13, T::OnOff, "FreeRun", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {14, T::Integer, "SubOsc Vol", "%", 0, 100, 0, 2},
};

}  // namespace

void OscAnalog3_c::declareParameters(ParaSet_c** slot, int copies) {
  // The count is the highest index plus one, 15 for index 14, and not the 14 rows listed; a set
  // sized by the rows would have no place for index 14.
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
