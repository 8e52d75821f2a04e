/*
 * Declares the parameter table that a sister LFO record is read into, twelve rows spread over
 * thirteen indexes. Mapper_c::mapLfo then fetches the values by index.
 */
#include "import/AdvLFO_c.h"

#include "import/SisterRows.h"

namespace {

using T = ParamType;
// Index 9 has no row, so the rows after it must keep their numbers. Waveform names fill six
// characters each: value 3 is characters 18..23, "Square". The decay limit 10001 lies one step
// past 10.000 sec and goes with FlagInfinity.
const SisterRow kRows[] = {
    {0, T::Integer, "Version", "", 200, 9900, 200, 2},
    {1, T::OnOff, "S0 On/Off", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {2, T::Enumeration, "Waveform", "", 0, 5, 1, 6, 0.0f, "Sine  TriangSawtooSquareNoise Sam&Ho"},
    {3, T::Integer, "Frequency", "Hz", 1, 3200, 100, 2, 4.0f},
    {4, T::OnOff, "Sync", "", 0, 1, 1, 3, 0.0f, sister::kOnOff},
    {5, T::Enumeration, "Frequency", "Notes", -13, 26, 7, 5, 0.0f, sister::kNoteLengths},
    {6, T::Integer, "Delay", "sec", 0, 10000, 0, 3, 4.0f},
    {7, T::Integer, "Attack", "sec", 0, 10000, 0, 3, 4.0f},
    {8, T::Integer, "Decay", "sec", 0, 10001, 10001, 3, 4.0f, nullptr, nullptr, ParaDesc_c::FlagInfinity},
    {10, T::Integer, "Symmetry", "%", 4, 96, 50, 2},
    {11, T::Integer, "Phase", "%", 0, 99, 0, 2},
    {12, T::Integer, "KeyTrack", "%", -100, 100, 0, 0},
};

}  // namespace

void AdvLFO_c::declareParameters(ParaSet_c** slot, int copies) {
  sister::declareRows(*this, slot, copies, kParameterCount, kRows);
}
