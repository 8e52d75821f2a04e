/*
 * Runs an import as a chain of load, harmonic fit, curve write and rebuild that stops at the first
 * step to fail, and words the loader's code for the user.
 */
#include "oscillator/WaveImport.h"

WaveImportResult importAnalysedWave(WaveSample_c& loader, HarmonicAnalysis& analysis, WaveROMVeltrane_c& store,
                                    const PathName_c& path, int wave, int first, int last,
                                    const HarmonicMask& mask) {
  WaveImportResult r;
  analysis.done = false;
  const bool loaded = loader.loadFile(path);
  r.loaderCode = loader.lastResult();
  if (!loaded) return r;
  fitHarmonics(analysis, loader.left(), loader.frameCount());
  if (!analysis.done) return r;
  // The selection is what putCurve stretches onto first..last, so the whole fitted curve goes
  // there.
  analysis.result.setSelection(0, WaveROMVeltrane_c::kWavePoints - 1);
  if (!store.putCurve(wave, first, last, &analysis.result, mask)) {
    // putCurve refuses before it writes the curve, so there is nothing to rebuild.
    r.busy = true;
    return r;
  }
  // putCurve calls no rebuild itself.
  store.rebuildWave(wave);
  store.mixWaves();
  r.applied = true;
  return r;
}

// Listed codes are matched first; any other negative code, such as -7, gets the last text.
std::string describeImportFailure(int code) {
  const char* why;
  if (code == -1)
    why = "The file type is not supported (use WAV, AIFF or AIFC).";
  else if (code == -5)
    why = "The file could not be opened.";
  else if (code == -90 || code == -150 || code == -151 || code == -340)
    why = "The file's sample format is not supported.";
  else if (code == -162 || code == -164)
    why = "The file is too large.";
  else if (code == -170 || code == -171)
    why = "The file ends before its sample data do.";
  else if (code >= 0)
    why = "The file holds no sample data.";
  else
    why = "The file is damaged or not an audio file.";
  return std::string(why) + " The waveform was not changed. (code " + std::to_string(code) + ")";
}
