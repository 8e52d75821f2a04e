/*
 * Declares the twelve parameters of a sister delay record from one static table.
 * Mapper_c::mapDelay later copies eight of them by index onto the modulated delay.
 */
#include "import/Delay2_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Values 3..17 of the note lengths, with " Off " at 3.
const char* const kDelayLengths = " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T";
// Two names occur twice, so the index alone tells those rows apart: mapDelay reads the "Fil " at
// 10 and both "Frequency" rows, 9 and 11. Row 9's default 13 is entry 13 - 3 = 10 of its list,
// "1/16 ".
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Integer, "Time", "msec", 2, 6800, 1000, 1, 4.0f},
    {3, T::Integer, "Feed", "%", 0, 99, 0, 2},
    {4, T::Integer, "Fil ", "", -100, 100, 0, 2},
    {5, T::Integer, "Wet", "%", 0, 100, 40, 2},
    {6, T::Integer, "ModRate", "Hz", 1, 1000, 50, 2, 4.0f},
    {7, T::Integer, "ModDept", "", 0, 990, 0, 3, 4.0f},
    {8, T::OnOff, "Sync", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {9, T::Enumeration, "Frequency", "Notes", 3, 17, 13, 5, 0.0f, kDelayLengths},
    {10, T::Integer, "Fil ", "", -100, 100, 0, 2},
    {11, T::Enumeration, "Frequency", "Notes", -13, 26, -13, 5, 0.0f, sister::kNoteLengths},
};

}  // namespace

void Delay2_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
