// Waveform-pair (.vyg) and filter-shape (.vyf) files: byte copies of the curve texts.
//   .vyg: format byte 2, Wave A text (771 bytes), Wave B text (771 bytes), Wave Mix byte.
//   .vyf: format byte 2, Filter text (482 bytes).
// The format byte is written as 2 and not checked on reading.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Parameter_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/Files.h"

namespace {

constexpr int64_t kReadCap = 1 << 16;  // far above either file; a larger file is simply wrong

// The file's bytes, when it has exactly the expected length.
bool readExactly(const std::string& path, size_t expected, std::vector<uint8_t>& bytes) {
  if (path.empty()) return false;
  if (!plat::files::readFile(path, bytes, kReadCap)) return false;
  return bytes.size() == expected;
}

// A block is stored only whole and without a zero byte: a zero would cut the text short.
bool blockOk(const uint8_t* p, size_t n) { return std::memchr(p, 0, n) == nullptr; }

std::string blockText(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

}  // namespace

bool WaveROMVeltrane_c::saveWaveFile(const std::string& path, bool waves) {
  Parameter_c* p = copyZero();
  if (p == nullptr || path.empty()) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(kWaveFileBytes);
  bytes.push_back(2);
  auto append = [&](int curve, int points, bool phases) {
    // A text of another length is written as the silent default curve.
    LevelArray_c w(points, phases);
    if (!w.hasText()) return false;
    readCurve(curve, w);
    bytes.insert(bytes.end(), w.text(), w.text() + w.byteLength());
    return true;
  };
  if (waves) {
    if (!append(CurveWaveA, kWavePoints, true) || !append(CurveWaveB, kWavePoints, true)) return false;
    bytes.push_back(static_cast<uint8_t>(p[PWaveMix].value & 0xFF));
  } else {
    if (!append(CurveFilter, kFilterPoints, false)) return false;
  }
  // Temporary file and rename: a failed write reports false and leaves any old file intact.
  return plat::files::writeFileAtomic(path, bytes.data(), bytes.size());
}

WaveROMVeltrane_c::FileLoad WaveROMVeltrane_c::loadWaveFile(const std::string& path, int mode, int targetWave) {
  if (mode <= -1) {
    keepCurveEdit(CurveFilter);
  } else if (mode == 0 || mode == 1) {
    keepCurveEdit(std::clamp(targetWave, 0, 1));
  } else {
    keepCurveEdit(CurveWaveA);
    keepCurveEdit(CurveWaveB);
  }
  Parameter_c* p = copyZero();
  if (p == nullptr) return FileLoad::Unreadable;
  std::vector<uint8_t> bytes;
  // The file is read under the build lock too: a load refused for a hung build changes nothing.
  BuildGuard guard(*this);
  if (!guard.held()) return FileLoad::Busy;
  if (mode <= -1) {
    if (!readExactly(path, kFilterFileBytes, bytes) || !blockOk(bytes.data() + 1, kFilterBytes))
      return FileLoad::Unreadable;
    setCurveText(CurveFilter, blockText(bytes.data() + 1, kFilterBytes));
  } else {
    if (!readExactly(path, kWaveFileBytes, bytes)) return FileLoad::Unreadable;
    const uint8_t* first = bytes.data() + 1;
    const uint8_t* second = first + kWaveBytes;
    const int wave = std::clamp(targetWave, 0, 1);
    // Everything is checked before anything is stored: a load never half-applies.
    if (mode == 0) {
      if (!blockOk(first, kWaveBytes)) return FileLoad::Unreadable;
      setCurveText(wave, blockText(first, kWaveBytes));
    } else if (mode == 1) {
      if (!blockOk(second, kWaveBytes)) return FileLoad::Unreadable;
      setCurveText(wave, blockText(second, kWaveBytes));
    } else {
      if (!blockOk(first, kWaveBytes) || !blockOk(second, kWaveBytes)) return FileLoad::Unreadable;
      setCurveText(CurveWaveA, blockText(first, kWaveBytes));
      setCurveText(CurveWaveB, blockText(second, kWaveBytes));
      p[PWaveMix].setValue(std::min<int32_t>(bytes[kWaveFileBytes - 1], 100));
    }
  }
  rebuildAll();
  return FileLoad::Loaded;
}

bool WaveROMVeltrane_c::readLevelFile(const std::string& path, int curve, LevelArray_c& target) {
  std::vector<uint8_t> bytes;
  const uint8_t* block;
  size_t n;
  if (curve <= CurveFilter) {
    if (!readExactly(path, kFilterFileBytes, bytes)) return false;
    block = bytes.data() + 1;
    n = kFilterBytes;
  } else {
    if (!readExactly(path, kWaveFileBytes, bytes)) return false;
    // Curve 1 reads both blocks into the same target, which keeps the second.
    block = bytes.data() + 1 + (curve >= 1 ? kWaveBytes : 0);
    n = kWaveBytes;
  }
  if (!blockOk(block, n)) return false;
  return target.fromText(blockText(block, n));  // only a target of that byte length
}
