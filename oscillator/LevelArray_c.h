#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A curve of n points (harmonic levels of a waveform, or band levels of a filter shape)
// held as a zero-free text, so that it can live in a string parameter and travel with
// presets, banks, undo steps and the clipboard.
//
// Text layout: per point two LevelCode bytes (coarse, fine), then, with a phase layer,
// one PhaseCode byte per point, then a terminating 0.
//   LevelCode: dB = (coarse * 250 + fine - 48751) * 0.002; (195,1) = 0 dB, (1,1) = silence.
//   PhaseCode: cycles = (code - 1) * 0.004.

class Parameter_c;

// Selection rule of the curve tools. Mask index m stands for point m + 1.
struct HarmonicMask {
  enum Mode { All = 0, Single = 1, Pattern = 2, Even = 3, Odd = 4 };
  int mode = All;
  uint32_t bits = 0;
  int period = 1;

  // Lays out an on/off pattern of period on + off (at most 32); refused (no change) for
  // on <= 0, off <= 0, offset < 0 or on + off > 32.
  void setPattern(int on, int off, bool firstOn, int offset);
  bool contains(int m) const;

  static HarmonicMask all() { return HarmonicMask{}; }
};

namespace levelcode {
constexpr int kMaxBytes = 1024;
constexpr float kSilentDb = -97.0f;
// Process-wide level-to-gain tables, built once (thread-safe) on first use.
const float* coarseTable();  // 256 entries: entry k = 10^((k - 195) / 40); 0 and 1 are 0
const float* fineTable();    // 251 entries: entry k = 10^((k - 1) * 0.0001); entry 0 is 1
void buildLevelTables();
// Single code conversions used by the array and by the frame build.
float codeToDb(uint8_t coarse, uint8_t fine);
float codeToGain(uint8_t coarse, uint8_t fine);
void dbToCode(float dB, uint8_t& coarse, uint8_t& fine);
float phaseCodeToCycles(uint8_t code);  // 0 reads as phase 0; codes above 250 read as 250
uint8_t cyclesToPhaseCode(float cycles);
}  // namespace levelcode

class LevelArray_c {
public:
  // n points; the byte length (2n, or 3n with phases) is kept within 2..1024 by limiting n,
  // so that no operation can run past the text.
  LevelArray_c(int n, bool hasPhase);
  virtual ~LevelArray_c();
  LevelArray_c(const LevelArray_c&) = delete;
  LevelArray_c& operator=(const LevelArray_c&) = delete;

  int pointCount() const { return n_; }
  int byteLength() const { return byteLength_; }
  bool hasPhaseFlag() const { return hasPhase_; }
  bool hasText() const { return text_ != nullptr; }
  const uint8_t* text() const { return text_.get(); }
  uint8_t* text() { return text_.get(); }
  const uint8_t* phaseLayer() const { return phase_; }
  std::string textString() const;  // the byte length's bytes (empty without text)

  int baseOffset() const { return base_; }
  void setBaseOffset(int b) { base_ = b; }
  int selectionStart() const { return selStart_; }
  int selectionEnd() const { return selEnd_; }
  void setSelection(int start, int end);  // end limited to 0..n-1, start to 0..end

  void reset();  // every point (1,1), every phase byte 1

  float levelDb(int i) const;
  void setLevelDb(int i, float dB);
  float levelLinear(int i) const;
  float setLevelLinear(int i, float g);
  bool setPhase(int i, float x);
  float phase(int i) const;            // with the base offset; -1 without a phase layer
  float phaseAt(int i) const;          // without the base offset; -1 without a phase layer
  uint8_t phaseCode(int i) const;      // raw byte (0 without a phase layer)
  void setPhaseCode(int i, uint8_t code);

  void copyFrom(const LevelArray_c& other);
  bool isValid() const;

  // Text transfer. fromText copies only a text of exactly the byte length.
  bool fromText(const std::string& t);
  bool readFromParameter(const Parameter_c* param);
  void writeToParameter(Parameter_c* param);

  void normalizeRange(int a, int b, const HarmonicMask& mask);
  void normalize();
  void invertOrReverseRange(bool invert, int a, int b, Parameter_c* param);
  void invertOrReverseRange(bool invert, int a, int b) { invertOrReverseRange(invert, a, b, nullptr); }
  // The smoothed curve goes to param; this array keeps its unsmoothed levels.
  void smoothRange(int a, int b, Parameter_c* param);
  // Builds the smoothed copy of points a..b into out (same shape); false when the
  // preconditions fail.
  bool smoothRangeInto(int a, int b, LevelArray_c& out) const;
  void stretchInto(int a, int b, LevelArray_c& destination, const HarmonicMask& mask) const;

private:
  int clampIndex(int i) const { return i < 0 ? 0 : (i >= n_ ? n_ - 1 : i); }
  bool rangeOk(int a, int b) const { return a >= 0 && a <= b && b <= n_ - 1; }

  int n_ = 1;
  int byteLength_ = 2;
  bool hasPhase_ = false;
  std::unique_ptr<uint8_t[]> text_;
  uint8_t* phase_ = nullptr;
  int base_ = 0;
  int selStart_ = 0;
  int selEnd_ = 0;
};
