/*
 * Builds a code and a display name for each sister wave and declares the wave module's parameters
 * with them. The texts are made once, on first use, and shared by all instances. Declaring passes
 * them through the instance's own wave list, whose codes and columns become the entries and
 * aliases of the two wave parameters; the ranges and the balance come from a fixed table.
 */
#include "import/WaveROM3C_c.h"

#include <string>

#include "framework/ParaSet_c.h"
#include "import/SisterRows.h"

namespace {

const char* const kShortNames[26] = {"Sine",     "Triangle", "Sawtooth", "Square1",  "Square2",  "Square3",  "Organ1",
                                     "Organ2",   "Organ3",   "RichSaw1", "RichSaw2", "RichSaw3", "RichSaw4", "SawSpec1",
                                     "SawSpec2", "VintSaw1", "VintSaw2", "VintSaw3", "SawBass1", "SawBass2", "SawBass3",
                                     "SawBass4", "SawBass5", "SawBass6", "SawBass7", "SawBass8"};
const char* const kGroups[4] = {"Classic", "VeltraneA", "VeltraneB", "VeltraneC"};
constexpr int kClassicWaves = 26, kGroupWaves = 25;
// Waves 26..34 show a name of their own where their codes count "Veltra01".."Veltra09".
constexpr int kOwnNameFirst = 26, kOwnNameLast = 34;

// Also cuts a text longer than the width, so the result has exactly that many characters.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The row pointers lead into the strings of the same object, so it must stay where it was built; a
// copy's rows would still point into the first one.
struct WaveTexts {
  std::string codes[WaveROM3C_c::kWaves];
  std::string names[WaveROM3C_c::kWaves];
  const char* rows[3 * WaveROM3C_c::kWaves + 1] = {};

  WaveTexts() {
    for (int w = 0; w < WaveROM3C_c::kWaves; ++w) {
      // Wave 26 gives group 1, 51 group 2 and 76 group 3. The group table ends there, so more than
      // 101 waves would need another group.
      const int group = w < kClassicWaves ? 0 : 1 + (w - kClassicWaves) / kGroupWaves;
      const std::string shortName =
          w < kClassicWaves ? kShortNames[w] : "Veltra" + std::string(w - kClassicWaves + 1 < 10 ? "0" : "") +
                                                   std::to_string(w - kClassicWaves + 1);
      // Wave 26 gets the code "VeltraneA$Veltra01", always 9 + 1 + 8 characters, while its name
      // starts with "Veltraa1".
      codes[w] = padded(kGroups[group], 9) + "$" + padded(shortName, 8);
      std::string name = shortName;
      if (w >= kOwnNameFirst && w <= kOwnNameLast) name = "Veltraa" + std::to_string(w - kClassicWaves + 1);
      names[w] = padded(name, WaveROM3C_c::kWaveWidth);
      // Each wave takes three pointers: code, name and a null closing its group. The extra null
      // after the last wave ends the table.
      rows[3 * w] = codes[w].c_str();
      rows[3 * w + 1] = names[w].c_str();
      rows[3 * w + 2] = nullptr;
    }
    rows[3 * WaveROM3C_c::kWaves] = nullptr;
  }
};

const WaveTexts& waveTexts() {
  static const WaveTexts texts;
  return texts;
}

// Keeps the text lookups inside their arrays: -1 gives wave 0, and a number past the end gives the
// last wave.
int clampWave(int w) { return w < 0 ? 0 : (w >= WaveROM3C_c::kWaves ? WaveROM3C_c::kWaves - 1 : w); }

using T = ParamType;
const char* const kRanges = "-2 -1  0 +1 +2 ";
// The footage of each range: 32, 16, 8, 4 and 2 feet.
const char* const kFootage[] = {"32\"16\" 8\" 4\" 2\"", nullptr};

const SisterRow kRows[] = {
    {WaveROM3C_c::Version, T::Integer, "Version", "", 200, 9900, 300, 2},
    {WaveROM3C_c::Range1, T::Enumeration, "Range 1", "", -2, 2, 0, 3, 0.0f, kRanges, kFootage},
    {WaveROM3C_c::Range2, T::Enumeration, "Range 2", "", -2, 2, 0, 3, 0.0f, kRanges, kFootage},
    {WaveROM3C_c::Balance, T::Integer, "Balance", "0..100", 0, 100, 50, 0},
};

}  // namespace

WaveROM3C_c::~WaveROM3C_c() { waveList_.clear(); }

const char* WaveROM3C_c::waveCode(int wave) { return waveTexts().codes[clampWave(wave)].c_str(); }
const char* WaveROM3C_c::waveName(int wave) { return waveTexts().names[clampWave(wave)].c_str(); }

void WaveROM3C_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  waveList_.build(waveTexts().rows, 0);
  // The wave rows need pointers that exist only once the list is built, so they cannot sit in the
  // fixed table. Without codes they are left out and the other parameters are still declared.
  // Their defaults, 2 and 3, are Sawtooth and Square1.
  if (waveList_.getCodes() != nullptr) {
    const SisterRow waves[] = {
        {Wave1, T::Enumeration, "Wave 1", "", 0, kWaves - 1, 2, kWaveWidth, 0.0f, waveList_.getCodes(),
         waveList_.getColumns()},
        {Wave2, T::Enumeration, "Wave 2", "", 0, kWaves - 1, 3, kWaveWidth, 0.0f, waveList_.getCodes(),
         waveList_.getColumns()},
    };
    for (const SisterRow& row : waves) sister::declareRow(*paraSet, row);
  }
  for (const SisterRow& row : kRows) sister::declareRow(*paraSet, row);
  paraSet->initCopies();
}
