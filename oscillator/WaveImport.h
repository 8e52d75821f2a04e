#pragma once
#include <string>

#include "framework/PathName_c.h"
#include "oscillator/HarmonicAnalysis.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"

// "Open Waveform to analyse": loads an audio file, fits harmonics to its left channel and
// puts the result onto points first..last of one wave (at the points the mask selects),
// then rebuilds that wave and the mix. The analysis's done flag is cleared before the load,
// so a file that fails to load or to fit leaves the wave as it was and never brings back an
// earlier analysis. Undo steps are the caller's.
struct WaveImportResult {
  bool applied = false;
  int loaderCode = 0;  // the loader's frame count, or its negative code
  bool busy = false;   // analysed, but a build held the wave store past the wait: nothing put
};

WaveImportResult importAnalysedWave(WaveSample_c& loader, HarmonicAnalysis& analysis, WaveROMVeltrane_c& store,
                                    const PathName_c& path, int wave, int first, int last,
                                    const HarmonicMask& mask);

// The text for the user when an import did not change the wave.
std::string describeImportFailure(int loaderCode);
