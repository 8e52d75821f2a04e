#include "voice/NoteFreqTable_c.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <vector>

#include "framework/PathName_c.h"
#include "platform/os/Files.h"

namespace tuning {

namespace {

// Pitch-class offsets of the tonewheel table in cents, C to B.
constexpr double kTonewheelCents[12] = {0, 0.883, 0.595, 0.288, 0.003, 0.71, 0.704, -0.023, 0.684, 0.399, 0.091, 0.107};
constexpr double kTwelfth = 0.083333333333333;
constexpr double kPerCent = 0.00083333333333333;
constexpr double kSemitonesPerLn = 17.31234;  // 12 / ln 2

bool isBlank(unsigned char c) { return c <= 32; }

}  // namespace

float entry(const int32_t* table, int note) {
  const int32_t word = std::atomic_ref<int32_t>(const_cast<int32_t&>(table[note])).load(std::memory_order_relaxed);
  return std::bit_cast<float>(word);
}

void setEntry(int32_t* table, int note, float hz) {
  std::atomic_ref<int32_t>(table[note]).store(std::bit_cast<int32_t>(hz), std::memory_order_relaxed);
}

void buildDefault(int32_t* table, bool tonewheel) {
  if (!table) return;
  for (int n = 0; n < kTableSize; ++n) {
    const double key = tonewheel ? n + kTonewheelCents[n % 12] / 100.0 : double(n);
    setEntry(table, n, float(kNote0Hz * std::exp2(key * kTwelfth)));
  }
}

bool everyNoteSounds(const int32_t* table) {
  if (!table) return false;
  for (int n = 0; n < 128; ++n) {
    const float hz = entry(table, n);
    if (!std::isfinite(hz) || !(hz > 0.0f)) return false;
  }
  return true;
}

namespace {

// A weird table (say note 60 below note 48) can make the octave extrapolation overflow:
// hand out a finite value whatever the table holds.
float finiteHz(double hz) {
  if (std::isnan(hz)) return 0.0f;
  return float(std::clamp(hz, -double(FLT_MAX), double(FLT_MAX)));
}

}  // namespace

float frequencyOfNote(const int32_t* table, float x) {
  if (!table) return 0.0f;
  // Keep the truncation to int defined whatever a caller computes.
  if (std::isnan(x)) x = 0.0f;
  x = std::clamp(x, -1.0e6f, 1.0e6f);
  const int a = int(x);
  if (a >= 0) {
    const int i = std::min(a, 127);
    const double lo = entry(table, i), hi = entry(table, i + 1);
    return finiteHz(lo + (hi - lo) * (double(x) - i));
  }
  const float t60 = entry(table, 60);
  const double octave = t60 == 0.0f ? 1.0e9 : double(entry(table, 48)) / t60;
  const int k = (-a - 1) / 12 + 1;
  const int i = 11 - (-a - 1) % 12;
  const double lo = entry(table, i), hi = entry(table, i + 1);
  return finiteHz((lo + (hi - lo) * (double(x) - a)) * std::pow(octave, k));
}

ScaleShape analyseScale(const int32_t* table) {
  ScaleShape shape;
  if (!table) return shape;

  // Uniform when every step of the middle range matches the step 42..43 within 3 %.
  const float t42 = entry(table, 42);
  const float q = t42 == 0.0f ? 1.0e9f : entry(table, 43) / t42;
  bool uniform = true;
  for (int k = 43; k <= 77 && uniform; ++k) {
    const float tk = entry(table, k);
    float v;
    if (tk == 0.0f) {
      v = q / 1.0e9f;
    } else {
      const float step = entry(table, k + 1) / tk;
      v = step == 0.0f ? 1.0e9f : q / step;
    }
    if (!(std::fabs(v - 1.0f) <= 0.03f)) uniform = false;
  }
  // Without a measured reference step (note 42 at 0 Hz) there is no step size to report:
  // the stand-in ratio 1e9 would make a table of zeros look uniform.
  if (uniform && t42 > 0.0f && q > 0.0f && std::isfinite(q)) shape.semitoneFactor = float(std::log(double(q)) * kSemitonesPerLn);

  // The period: the note above 60 whose half frequency comes closest to note 60.
  const float t60 = entry(table, 60);
  float best = t60;
  for (int n = 61; n <= 126; ++n) {
    const float d = std::fabs(entry(table, n) * 0.5f - t60);
    if (d < best) {
      best = d;
      shape.notesPerPeriod = n - 60;
    }
  }
  return shape;
}

LineResult applyTunLine(std::string_view line, int32_t* table) {
  const size_t n = line.size();
  size_t i = 0;
  while (i < n && isBlank(static_cast<unsigned char>(line[i]))) ++i;
  if (i == n || line[i] == ';') return LineResult::Ignored;
  static constexpr char kKey[] = "note";
  if (n - i < 4) return LineResult::Ignored;
  for (int k = 0; k < 4; ++k) {
    const char c = line[i + size_t(k)];
    if (c != kKey[k] && c != kKey[k] - ('a' - 'A')) return LineResult::Ignored;
  }
  i += 4;

  // Note number: digits, blanks anywhere, up to '=' or the end of the line.
  int64_t note = 0;
  bool digits = false;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (isBlank(c)) continue;
    if (c == '=') break;
    if (c < '0' || c > '9') return LineResult::Malformed;
    note = std::min<int64_t>(note * 10 + (c - '0'), 1000000);
    digits = true;
  }
  if (!digits) return LineResult::Malformed;

  // Cents: digits with an optional fraction after '.' or ','; a '-' before the fraction
  // makes the value negative. Nothing after the number counts as 0 cents.
  double cents = 0.0;
  if (i < n) {
    ++i;  // the '='
    bool negative = false, fraction = false;
    double scale = 1.0;
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (isBlank(c)) continue;
      if (c >= '0' && c <= '9') {
        if (fraction) {
          scale *= 0.1;
          cents += (c - '0') * scale;
        } else {
          cents = cents * 10.0 + (c - '0');
        }
      } else if ((c == '.' || c == ',') && !fraction) {
        fraction = true;
      } else if (c == '-' && !fraction) {
        negative = true;
      } else {
        return LineResult::Malformed;
      }
    }
    if (negative) cents = -cents;
  }

  // A pitch that no float can hold (or that rounds to 0 Hz) would poison every
  // oscillator and the scale analysis: such a line is refused like a malformed one.
  const float hz = float(kNote0Hz * std::exp2(cents * kPerCent));
  if (!std::isfinite(hz) || !(hz > 0.0f)) return LineResult::Malformed;
  if (table) setEntry(table, int(std::clamp<int64_t>(note, 0, 127)), hz);
  return LineResult::Applied;
}

bool applyTunText(const uint8_t* data, size_t size, int32_t* table, std::string* problem) {
  auto refuse = [&](const std::string& why) {
    if (problem) *problem = why;
    return false;
  };
  if (problem) problem->clear();
  if (!data && size != 0) return refuse("holds nothing to read");
  // The lines go into a scratch copy: the live table, which the voices read meanwhile, only
  // ever holds a whole file's tuning.
  int32_t scratch[kTableSize];
  for (int n = 0; n < kTableSize; ++n) scratch[n] = table ? std::atomic_ref<int32_t>(table[n]).load(std::memory_order_relaxed) : 0;
  size_t pos = 0;
  int line = 0, notes = 0;
  bool lineEnded = true;
  while (pos < size) {
    // A piece ends after a line feed or after kMaxLineChars characters.
    const size_t limit = std::min(size, pos + size_t(kMaxLineChars));
    size_t end = pos;
    while (end < limit)
      if (data[end++] == '\n') break;
    std::string_view piece(reinterpret_cast<const char*>(data) + pos, end - pos);
    pos = end;
    if (lineEnded) ++line;
    lineEnded = !piece.empty() && piece.back() == '\n';
    if (piece.find('\0') != std::string_view::npos)
      return refuse("is not a text file or was cut short (zero bytes in line " + std::to_string(line) + ")");
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    const LineResult r = applyTunLine(piece, scratch);
    if (r == LineResult::Malformed) return refuse("has a damaged note line (line " + std::to_string(line) + ")");
    if (r == LineResult::Applied) ++notes;
  }
  if (notes == 0) return refuse("holds no note line");
  if (table)
    for (int n = 0; n < kTableSize; ++n) std::atomic_ref<int32_t>(table[n]).store(scratch[n], std::memory_order_relaxed);
  return true;
}

bool readTunFile(const std::string& path, int32_t* table, std::string* problem) {
  if (problem) problem->clear();
  if (path.empty()) {
    if (problem) *problem = "has no name";
    return false;
  }
  // Refused by its size before a byte is read (a file that grows meanwhile is still held to
  // the limit by the reader).
  const int64_t bytesOnDisk = plat::files::fileSize(path);
  if (bytesOnDisk < 0) {
    if (problem) *problem = "could not be opened (missing, or not a regular file)";
    return false;
  }
  if (bytesOnDisk > kMaxTunFileBytes) {
    if (problem) *problem = "is larger than " + std::to_string(kMaxTunFileBytes / 1024) + " KB: no tuning file is that large";
    return false;
  }
  std::vector<uint8_t> bytes;
  bool noMemory = false;
  // readFile opens regular files only, so a FIFO or a device cannot block the caller.
  if (!plat::files::readFile(path, bytes, kMaxTunFileBytes, &noMemory)) {
    if (problem) *problem = noMemory ? "could not be read: not enough memory" : "could not be read whole";
    return false;
  }
  return applyTunText(bytes.data(), bytes.size(), table, problem);
}

}  // namespace tuning

// ---- NoteFreqTable_c ---------------------------------------------------------------------

void NoteFreqTable_c::declareGlobalParameters(ParaSet_c** slot) {
  createParaSet(slot, 1, ParamCount);
  if (paraSet == nullptr) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  if (!paraSet->isInitialised()) {
    p[ParamVersion].declareNumber(ParamType::Integer, "Version", "", 200, 9900, 200, 2);
    p[ParamOnOff].declareList(ParamType::OnOff, "On/Off", "", "OffOn ", 3, 0, 1, 0);

    p[ParamFrequencies].initFrequencyArray();

    ParaDesc_c& path = *p[ParamPath].desc;
    path.type = ParamType::Text;
    path.name = "TUN-File Path";
    path.entryTexts = "";
    path.flags = ParaDesc_c::FlagFileNameOnly;
    p[ParamPath].value = 0;
    p[ParamPath].setText("");

    ParaDesc_c& load = *p[ParamLoadCommand].desc;
    load.type = ParamType::Text;
    load.name = "Load Command ";
    load.entryTexts = "";
    p[ParamLoadCommand].value = 0;
    p[ParamLoadCommand].setText("");

    paraSet->initCopies();
  }
  if (p[ParamFrequencies].intArrayLength() >= tuning::kTableSize) table_ = p[ParamFrequencies].intArray();
  buildDefaultTable(false);
}

void NoteFreqTable_c::buildDefaultTable(bool tonewheel) {
  if (paraSet == nullptr || table_ == nullptr) return;
  tuning::buildDefault(table_, tonewheel);
  paraSet->setText(0, ParamPath, tonewheel ? kTonewheelName : kEqualName);
  updateActive(0);
}

bool NoteFreqTable_c::readTunFile(const std::string& path) {
  if (path.empty()) return false;
  // A path from a program is outside text: sanitised, and opened only as a regular file.
  std::string problem;
  if (tuning::readTunFile(PathName_c(path).text(), table_, &problem)) return true;
  // The path as typed: the user recognises it.
  if (refusalListener_) refusalListener_("The tuning file\n" + path + "\n" + problem + ".\nThe tuning was left as it was.");
  return false;
}

void NoteFreqTable_c::analyseScale() {
  notesPerPeriod_.store(12, std::memory_order_relaxed);
  semitoneFactor_.store(1.0f, std::memory_order_relaxed);
  if (table_ == nullptr) return;
  const tuning::ScaleShape shape = tuning::analyseScale(table_);
  notesPerPeriod_.store(shape.notesPerPeriod, std::memory_order_relaxed);
  semitoneFactor_.store(shape.semitoneFactor, std::memory_order_relaxed);
}

void NoteFreqTable_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (paraSet == nullptr || copy > kMaxCopy) return;
  // The name of the tuning in force before a file is chosen: a refused file leaves the
  // tuning as it was, so the name shown and saved with the bank must stay with it too.
  std::string before;
  const bool chosen = index == ParamLoadCommand;
  if (chosen) {
    std::string command;
    paraSet->getText(copy, ParamPath, before);
    paraSet->getText(copy, ParamLoadCommand, command);
    paraSet->setText(copy, ParamPath, command.c_str());
    index = ParamPath;
  }
  if (index != -1 && index != ParamPath) return;
  std::string path;
  paraSet->getText(copy, ParamPath, path);
  if (path.empty()) return;
  // The names of the built-in tables are not files: the table words came with the set.
  if (path != kEqualName && path != kTonewheelName && table_ != nullptr && !readTunFile(path) && chosen)
    paraSet->setText(copy, ParamPath, before.c_str());
  analyseScale();
}
