/*
 * Declares the 21 parameters of a sister five-stage envelope record from one table. The mapper
 * carries none of its values over: Mapper_c::logFiveStageEnvelope only reports the envelope as
 * incompatible when it is in use.
 */
#include "import/Env5s_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Stage times are thousandths of a second, 1..10000 for 0.001 to 10.000 sec. Each stage also has a
// synced length in hundredths of a sixteenth, where the default 100 is 1.00; these sit together at
// 16..20, not beside their times.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::Integer, "P0 Time", "sec", 1, 10000, 1, 3, 4.0f},
    {2, T::Integer, "P0 Level", "%", 0, 100, 100, 0},
    {3, T::Integer, "P1 Time", "sec", 1, 10000, 1, 3, 4.0f},
    {4, T::Integer, "P1 Level", "%", 0, 100, 100, 0},
    {5, T::Integer, "P2 Time", "sec", 1, 10000, 1, 3, 4.0f},
    {6, T::Integer, "P2 Level", "%", 0, 100, 100, 0},
    {7, T::Integer, "P3 Time", "sec", 1, 10000, 1, 3, 4.0f},
    {8, T::Integer, "P3 Level", "%", 0, 100, 100, 0},
    {9, T::Integer, "Rel.Time", "sec", 1, 10000, 1, 3, 4.0f},
    {10, T::Integer, "Rel.Level", "%", 0, 100, 0, 0},
    {11, T::Integer, "Pitch Scal", "%", -100, 100, 0, 0},
    {12, T::Integer, "Veloc.Scal", "%", -100, 100, 0, 0},
    // Both entries read "1": a stored "1" always selects the first.
    {13, T::Enumeration, "", "", 0, 1, 0, 1, 0.0f, "11"},
    {14, T::OnOff, "Loop", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {15, T::OnOff, "Sync", "", 0, 1, 0, 3, 0.0f, sister::kOnOff},
    {16, T::Integer, "P0 Sync", "16th", 0, 9600, 100, 2},
    {17, T::Integer, "P1 Sync", "16th", 0, 9600, 100, 2},
    {18, T::Integer, "P2 Sync", "16th", 0, 9600, 100, 2},
    {19, T::Integer, "P3 Sync", "16th", 0, 9600, 100, 2},
    {20, T::Integer, "Rel.Sync", "16th", 0, 9600, 100, 2},
};

}  // namespace

// The table fills indexes 0..20 without a gap, so a new row must also raise kParameterCount.
void Env5s_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
