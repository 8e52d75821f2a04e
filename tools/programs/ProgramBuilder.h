#pragma once
// Programs made in code. A Veltrane_c of its own, opened without a host, takes settings through
// its host-parameter map (host parameters and editor tags alike, with the reactions a user's
// edit runs) and hands back the program chunk that a host stores, so a test or a benchmark can
// load a sound into the built library through the binary interface.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Veltrane_c;

namespace vprog {

// Map entries of the settings (host parameters below 1241, editor tags from 1241 on).
constexpr int oscEntry(int osc, int item) { return 15 * osc + item; }
constexpr int filterEntry(int filter, int item) { return 60 + 13 * filter + item; }
constexpr int envelopeEntry(int envelope, int item) { return 112 + 24 * envelope + item; }
constexpr int lfoEntry(int lfo, int item) { return 400 + 11 * lfo + item; }
constexpr int fxEntry(int slot, int offset) { return 503 + 117 * slot + offset; }
constexpr int matrixAmountEntry(int row) { return 455 + row; }
constexpr int matrixSourceTag(int row) { return 1586 + row; }
constexpr int matrixDestinationTag(int row) { return 1610 + row; }
constexpr int kVoicesEntry = 1237;
constexpr int kFmHighPassTag = 1301;
// Item numbers inside a group.
enum OscItem : int { OscOn = 0, OscSemi = 1, OscXMod1 = 5, OscWaveMix = 7, OscSpreadDetune = 10, OscSpreadVoices = 13 };
enum FilterItem : int {
  FilOn = 0,
  FilFrequency = 1,
  FilResonance = 2,
  FilEnvDepth = 4,
  FilXMod1 = 6,
  FilLpOffset = 10,
  FilLpType = 11
};
enum LfoItem : int { LfoFrequency = 1, LfoWave = 2, LfoMode = 3 };
enum FxItem : int { FxOn = 0, FxType = 1, FxRouting = 2 };

class ProgramBuilder {
 public:
  ProgramBuilder();
  ~ProgramBuilder();
  ProgramBuilder(const ProgramBuilder&) = delete;
  ProgramBuilder& operator=(const ProgramBuilder&) = delete;

  bool ok() const;
  Veltrane_c& synth() { return *synth_; }

  // Sets the entry's parameter to `value` in its own units (an enumeration's row value, an
  // integer) as a host or the editor would; false when the entry addresses nothing or the
  // value does not come out as asked.
  bool set(int entry, int32_t value);
  // A matrix row: source and amount (-1.0 .. 1.0) and a destination by its 20-character text
  // in the current list, e.g. "Osc 1    $Pitch     " or "Fx1 Filtr$Cutoff    ".
  bool setRow(int row, int source, double amount, const std::string& destination);
  // The value of a destination text in the current list; -2 when it is not there.
  int destinationValue(const std::string& text);

  // The program chunk of the instrument as a host gets it; empty on failure.
  std::vector<uint8_t> chunk();

 private:
  struct Opened;
  std::unique_ptr<Opened> opened_;
  Veltrane_c* synth_ = nullptr;
};

// The most demanding sound: 32 voices, four oscillators of six unison layers with cross-modulation
// between them, four resonant filter stages with all four low-pass stages running ("LP+24", an
// octave above the band cutoff), all twelve envelopes and five LFOs driving matrix
// rows, and all six FX slots switched on (the heaviest effect types that are written, each
// slot a different one as far as they go), with matrix rows on effect inputs.
// denseVariant >= 0: with the dense curves of that variant on its four oscillators.
std::vector<uint8_t> heaviestProgram(std::string* error = nullptr, int denseVariant = -1);

// Curves with every harmonic sounding under a Filter that slopes across all its bands, so no
// frame equals another: the most a program load can have to build. Each oscillator of each
// variant (0, 1, 2, ...) has curves of its own, so programs of different variants share no wave.
void setDenseCurves(ProgramBuilder& b, int variant);
// The default sound with the dense curves of `variant` on its four oscillators (only the first
// switched on, as by default; allOn: all four).
std::vector<uint8_t> denseProgram(int variant, std::string* error = nullptr, bool allOn = false);

}  // namespace vprog
