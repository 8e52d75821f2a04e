#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/Part_c.h"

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

// Whether notes 0..127 all hold a finite frequency above 0 Hz, as every table built here or
// read from a TUN file does (note 128 is never stored).
bool everyNoteSounds(const int32_t* table);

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
// The text of a TUN file, split into lines as the file reader does. The lines are applied to
// a scratch copy of the table, and the table takes it only when the text is whole: every note
// line readable, no zero byte (a text file has none; a cut write leaves them), and at least
// one note line. Otherwise the table is left exactly as it was, false comes back and
// `problem` (when given) says what was refused, for the user.
bool applyTunText(const uint8_t* data, size_t size, int32_t* table, std::string* problem = nullptr);
// Reads a TUN file; only a regular file of at most kMaxTunFileBytes is read (the size is
// looked at before a byte is read), and it is applied whole or not at all, as applyTunText.
bool readTunFile(const std::string& path, int32_t* table, std::string* problem = nullptr);

}  // namespace tuning

// The tuning of the whole plug-in ('TUN0'): one copy of five parameters, the table living
// in the "Frequencies" array so that a bank carries it (a program store or FXP file does not:
// the tuning belongs to the instrument, not to one sound; a stored program that holds a 'TUN0'
// record restores it all the same). It starts as 12-tone
// equal temperament; setting "TUN-File Path" (or "Load Command ", which is copied there)
// loads a TUN file over it and measures the scale.
class NoteFreqTable_c : public Part_c {
 public:
  static constexpr int32_t kPartId = 0x54554E30;  // 'TUN0'
  enum Param : int {
    ParamVersion = 0,
    ParamOnOff = 1,
    ParamFrequencies = 2,
    ParamPath = 3,
    ParamLoadCommand = 4,
    ParamCount = 5,
  };
  static constexpr const char* kEqualName = "12 Tone Equal";
  static constexpr const char* kTonewheelName = "Tonewheel";

  NoteFreqTable_c() = default;

  int32_t getId() const override { return kPartId; }
  void declareGlobalParameters(ParaSet_c** slot) override;
  void parameterChanged(int copy, int index) override;
  virtual void buildDefaultTable(bool tonewheel);

  float frequencyOfNote(float note) const { return tuning::frequencyOfNote(table_, note); }
  // A refused file leaves the table as it was and is told to the refusal listener.
  bool readTunFile(const std::string& path);
  // Hears the user's message about every refused file, on the thread that loads it (which
  // may hold the program lock: the listener only passes the text on). Set before use.
  void setRefusalListener(std::function<void(const std::string&)> listener) { refusalListener_ = std::move(listener); }
  void analyseScale();

  int32_t* table() const { return table_; }
  int32_t notesPerPeriod() const { return notesPerPeriod_.load(std::memory_order_relaxed); }
  float semitoneFactor() const { return semitoneFactor_.load(std::memory_order_relaxed); }

 private:
  int32_t* table_ = nullptr;  // the array of "Frequencies", copy 0
  std::function<void(const std::string&)> refusalListener_;
  std::atomic<int32_t> notesPerPeriod_{12};
  std::atomic<float> semitoneFactor_{1.0f};
};
