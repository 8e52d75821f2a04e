#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The tuning table: the frequency in Hz of MIDI notes 0..128, each float stored in one
// int32 word (the storage of the "Frequencies" parameter, written to chunks as it is).
// Oscillators read it on the audio thread while a file load rewrites it in place, so
// every entry is read and written as one relaxed atomic word.
namespace tuning {

constexpr int kTableSize = 129;
constexpr double kNote0Hz = 8.175798915643707;  // MIDI note 0
constexpr int kMaxLineChars = 319;              // longer TUN lines are read in pieces
constexpr int64_t kMaxTunFileBytes = 1 << 20;   // real TUN files are a few kilobytes

float entry(const int32_t* table, int note);
void setEntry(int32_t* table, int note, float hz);

// 12-tone equal temperament, or the slightly detuned tonewheel organ table.
void buildDefault(int32_t* table, bool tonewheel);

// Frequency of a fractional note: interpolated inside the table, the last step extended
// above note 128, and notes below 0 taken octaves down from notes 0..11 (0 without a table).
float frequencyOfNote(const int32_t* table, float note);

struct ScaleShape {
  int32_t notesPerPeriod = 12;  // notes that make up one octave
  float semitoneFactor = 1.0f;  // one step in equal-tempered semitones (uniform scales only)
};
ScaleShape analyseScale(const int32_t* table);

enum class LineResult { Ignored, Applied, Malformed };
// One line of a TUN file (without its line end): "note <number> = <cents>" sets the note
// to that many cents above note 0; comments and other keys are ignored.
LineResult applyTunLine(std::string_view line, int32_t* table);
// The text of a TUN file, split into lines as the file reader does. True when every note
// line was applied; a malformed line is skipped and reading goes on.
bool applyTunText(const uint8_t* data, size_t size, int32_t* table);
// Reads a TUN file; only a regular file of at most kMaxTunFileBytes is read.
bool readTunFile(const std::string& path, int32_t* table);

}  // namespace tuning
