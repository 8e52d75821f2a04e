/*
 * Declares the 19 parameters of a sister ADSFR envelope record. Mapper_c::mapEnvelope copies them
 * by index through kEnvelopeCopy, so a renumbered row would land on the wrong target.
 */
#include "import/EnvADSFR_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// The fall values at 4 and 17 are signed, with 0 in the middle, unlike the other times. The mapper
// doubles the synced lengths at 15..18, so the default 100, 1.00 sixteenth, arrives as 200. The
// sustain default 1000 has three decimals and is 1.000.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::Integer, "A Time", "sec", 1, 10000, 1, 3, 4.0f},
    {2, T::Integer, "D Time", "sec", 1, 10000, 1, 3, 4.0f},
    {3, T::Integer, "S Level", "", 0, 1000, 1000, 3, 2.0f},
    {4, T::Integer, "F Time", "", -1000, 1000, 0, 2},
    {5, T::Integer, "R Time", "sec", 1, 10000, 1, 3, 4.0f},
    {6, T::Integer, "Pitch Scal", "%", -100, 100, 0, 0},
    {7, T::Integer, "Veloc.Scal", "%", -100, 100, 0, 0},
    {8, T::OnOff, "Velocity Attack", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {9, T::OnOff, "Log Decay", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {10, T::Integer, "A c", "", 15, 185, 71, 2},
    {11, T::Integer, "D c", "", 15, 185, 33, 2},
    {12, T::Integer, "F c", "", 15, 185, 90, 2},
    {13, T::Integer, "R c", "", 15, 185, 33, 2},
    {14, T::OnOff, "Sync", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {15, T::Integer, "ASync", "16th", 0, 9600, 100, 2},
    {16, T::Integer, "DSync", "16th", 0, 9600, 100, 2},
    {17, T::Integer, "FSync", "16th", -9600, 9600, 0, 2},
    {18, T::Integer, "RSync", "16th", 0, 9600, 100, 2},
};

}  // namespace

void EnvADSFR_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
