/*
 * Stores a curve as bytes that are never zero when written by the level and phase setters, and
 * converts between those bytes and dB, gain or cycles. Readers and writers go through the
 * levelcode functions, while the range tools (normalise, invert, reverse, smooth, stretch) work in
 * dB on top of them. With a parameter given, a tool first takes the parameter's text into the
 * array, then works, then writes the result back. The text may be missing after a failed
 * allocation, so methods test for it before use.
 */
#include "oscillator/LevelArray_c.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/AllocationShortage.h"
#include "framework/Parameter_c.h"

// ---------------------------------------------------------------- HarmonicMask

void HarmonicMask::setPattern(int on, int off, bool firstOn, int offset) {
  // The pattern must fit the 32 bits of the mask word.
  if (on <= 0 || off <= 0 || offset < 0 || on + off > 32) return;
  period = on + off;
  mode = Pattern;
  while (offset > 0) offset -= period;
  bits = 0;
  // The offset now lies in -period + 1..0, so two passes cover every position of one period. With
  // on 1, off 2, firstOn and offset 1, pos starts at -2 and only bit 1 is set.
  int pos = offset;
  for (int pass = 0; pass < 2; ++pass) {
    // The first run has length on and the second length off; firstOn decides which of the two sets
    // bits.
    for (int j = 0; j < on; ++j, ++pos)
      if (firstOn && pos >= 0 && pos < period) bits |= 1u << pos;
    for (int j = 0; j < off; ++j, ++pos)
      if (!firstOn && pos >= 0 && pos < period) bits |= 1u << pos;
  }
}

bool HarmonicMask::contains(int m) const {
  switch (mode) {
    case All:
    case Single:
      return true;
    case Pattern: {
      if (period <= 0) return false;
      // Point 0 asks with m = -1, whose remainder is negative. The & 31 keeps the shift in range
      // by turning it into bit 31, which is clear unless the period is 32.
      int r = (m % period) & 31;
      return (bits >> r) & 1u;
    }
    case Even:
      // Index m is point m + 1, so this takes the even harmonics and also harmonic 1, the
      // fundamental.
      return m == 0 || (m > 0 && (m & 1));
    case Odd:
      return m >= 0 && (m & 1) == 0;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- level tables

namespace levelcode {
namespace {
struct Tables {
  float coarse[256];
  float fine[251];
  Tables() {
    // Zero gain here makes a silent point truly silent, although codeToDb reads it as -97 dB.
    coarse[0] = coarse[1] = 0.0f;
    // Entry 255 is +30 dB and each step down is 0.5 dB. The product runs in double so that
    // rounding does not build up over the table.
    double c = std::pow(10.0, 1.5);
    for (int k = 255; k >= 2; --k) {
      coarse[k] = static_cast<float>(c);
      c *= 0.944060876;
    }
    double f = 1.0;
    fine[0] = 1.0f;
    // One fine step is 0.002 dB, so 250 of them fill one coarse step; entry 1 is a gain of 1.
    for (int k = 1; k <= 250; ++k) {
      fine[k] = static_cast<float>(f);
      f *= 1.000230285;
    }
  }
};
const Tables& tables() {
  static const Tables t;  // built once, thread-safe
  return t;
}
// A zero byte reads as 1, and readFine also limits to 250, which keeps the fine index inside its
// 251 entries.
inline int readCoarse(uint8_t c) { return c == 0 ? 1 : c; }
inline int readFine(uint8_t f) { return f == 0 ? 1 : (f > 250 ? 250 : f); }
}  // namespace

void buildLevelTables() { (void)tables(); }
const float* coarseTable() { return tables().coarse; }
const float* fineTable() { return tables().fine; }

float codeToDb(uint8_t coarse, uint8_t fine) {
  int code = readCoarse(coarse) * 250 + readFine(fine) - 48751;
  return static_cast<float>(code) * 0.002f;
}

float codeToGain(uint8_t coarse, uint8_t fine) {
  const Tables& t = tables();
  return t.fine[readFine(fine)] * t.coarse[readCoarse(coarse)];
}

void dbToCode(float dB, uint8_t& coarse, uint8_t& fine) {
  // Out-of-range and not-a-number inputs are limited before the integer conversion.
  // Silence is (1,1): the truncation below would leave exactly -97 dB one step above it.
  if (!(dB > -97.0f)) {
    coarse = 1;
    fine = 1;
    return;
  }
  if (dB > 1000.0f) dB = 1000.0f;
  int c = static_cast<int>(dB * 500.0f + 0.25f);
  // Division rounds down for negative c too, which keeps fi in 1..250. For -1.2 dB, c is -599, q
  // is -3, and the code (192,152) reads back as -1.198 dB.
  int q = c >= 0 ? c / 250 : -((-c + 249) / 250);
  int co = q + 195;
  int fi = c - 250 * q + 1;
  if (co < 1) {
    coarse = 1;
    fine = 1;
    return;
  }
  coarse = static_cast<uint8_t>(co > 255 ? 255 : co);
  fine = static_cast<uint8_t>(fi);
}

float phaseCodeToCycles(uint8_t code) {
  if (code == 0) return 0.0f;
  int c = code > 250 ? 250 : code;
  return static_cast<float>(c - 1) * 0.004f;
}

uint8_t cyclesToPhaseCode(float x) {
  // The quarter step absorbs float error, so a phase read from a code encodes to that code again:
  // 0.5 gives 125.25 and code 126. A full cycle does not wrap but stops at code 250, 0.996.
  float v = x * 250.0f + 0.25f;
  if (!(v > 0.0f)) return 1;  // negative or not-a-number
  if (v > 1000.0f) return 250;
  int code = static_cast<int>(v) + 1;
  return static_cast<uint8_t>(code > 250 ? 250 : code);
}
}  // namespace levelcode

// ---------------------------------------------------------------- LevelArray_c

LevelArray_c::LevelArray_c(int n, bool hasPhase) : hasPhase_(hasPhase) {
  const int perPoint = hasPhase ? 3 : 2;
  // The limit is 512 points, or 341 with phases.
  n = std::clamp(n, 1, levelcode::kMaxBytes / perPoint);
  n_ = n;
  byteLength_ = n * perPoint;
  levelcode::buildLevelTables();
  text_.reset(AllocationShortage::check(new (std::nothrow) uint8_t[byteLength_ + 1]));
  // The phase layer is no separate block but points into the text, so it must be set again
  // whenever the text is replaced.
  phase_ = (text_ && hasPhase_) ? text_.get() + 2 * n_ : nullptr;
  reset();
  base_ = 0;
  selStart_ = 0;
  selEnd_ = n_ - 1;
}

LevelArray_c::~LevelArray_c() = default;

std::string LevelArray_c::textString() const {
  if (!text_) return std::string();
  return std::string(reinterpret_cast<const char*>(text_.get()), byteLength_);
}

void LevelArray_c::setSelection(int start, int end) {
  // The end is settled first because the start is limited by it.
  selEnd_ = std::clamp(end, 0, n_ - 1);
  selStart_ = std::clamp(start, 0, selEnd_);
}

void LevelArray_c::reset() {
  if (!text_) return;
  std::memset(text_.get(), 1, byteLength_);
  text_[byteLength_] = 0;
}

float LevelArray_c::levelDb(int i) const {
  if (!text_) return 0.0f;
  i = clampIndex(i);
  return levelcode::codeToDb(text_[2 * i], text_[2 * i + 1]);
}

void LevelArray_c::setLevelDb(int i, float dB) {
  if (!text_) return;
  i = clampIndex(i);
  levelcode::dbToCode(dB, text_[2 * i], text_[2 * i + 1]);
}

float LevelArray_c::levelLinear(int i) const {
  if (!text_) return 0.0f;
  i = clampIndex(i);
  return levelcode::codeToGain(text_[2 * i], text_[2 * i + 1]);
}

float LevelArray_c::setLevelLinear(int i, float g) {
  if (!text_) return 1e-7f;
  float a = std::fabs(g);
  // The floor keeps the logarithm finite for zero and not-a-number. It returns -140 dB, while the
  // stored point becomes silence.
  if (!(a >= 1e-7f)) a = 1e-7f;
  float dB = 20.0f * std::log10(a);
  setLevelDb(i, dB);
  return dB;
}

bool LevelArray_c::setPhase(int i, float x) {
  if (!phase_) return false;
  i = clampIndex(i);
  uint8_t code = levelcode::cyclesToPhaseCode(x);
  bool changed = phase_[i] != code;
  phase_[i] = code;
  return changed;
}

float LevelArray_c::phase(int i) const {
  if (!phase_) return -1.0f;
  int base = std::clamp(base_, 0, n_ - 1);
  int idx = base + std::clamp(i, 0, std::max(0, n_ - base - 1));
  return levelcode::phaseCodeToCycles(phase_[clampIndex(idx)]);
}

float LevelArray_c::phaseAt(int i) const {
  if (!phase_) return -1.0f;
  return levelcode::phaseCodeToCycles(phase_[clampIndex(i)]);
}

uint8_t LevelArray_c::phaseCode(int i) const { return phase_ ? phase_[clampIndex(i)] : 0; }

void LevelArray_c::setPhaseCode(int i, uint8_t code) {
  if (phase_) phase_[clampIndex(i)] = code;
}

void LevelArray_c::copyFrom(const LevelArray_c& other) {
  if (&other == this || !other.text_) return;
  // The new block is filled before anything changes, so a failed allocation leaves this array as
  // it was. On success it also takes over the other's size and phase flag.
  std::unique_ptr<uint8_t[]> t(new (std::nothrow) uint8_t[other.byteLength_ + 1]);
  if (!t) return;
  std::memcpy(t.get(), other.text_.get(), other.byteLength_);
  t[other.byteLength_] = 0;
  text_ = std::move(t);
  n_ = other.n_;
  byteLength_ = other.byteLength_;
  hasPhase_ = other.hasPhase_;
  base_ = other.base_;
  selStart_ = other.selStart_;
  selEnd_ = other.selEnd_;
  phase_ = hasPhase_ ? text_.get() + 2 * n_ : nullptr;
}

// A zero inside the text would end it early when it is handed to a parameter as a C string.
bool LevelArray_c::isValid() const {
  if (!text_ || text_[byteLength_] != 0) return false;
  return std::memchr(text_.get(), 0, byteLength_) == nullptr;
}

// Only the length is tested here; zero bytes get in, so callers that depend on the content follow
// with isValid.
bool LevelArray_c::fromText(const std::string& t) {
  if (!text_ || static_cast<int>(t.size()) != byteLength_) return false;
  std::memcpy(text_.get(), t.data(), byteLength_);
  text_[byteLength_] = 0;
  return true;
}

bool LevelArray_c::readFromParameter(const Parameter_c* param) {
  if (!param) return false;
  std::string s;
  param->getString(s);
  return fromText(s);
}

void LevelArray_c::writeToParameter(Parameter_c* param) {
  if (!param || !text_) return;
  text_[byteLength_] = 0;
  param->setText(reinterpret_cast<const char*>(text_.get()));
}

void LevelArray_c::normalizeRange(int a, int b, const HarmonicMask& mask) {
  if (!text_ || !rangeOk(a, b)) return;
  // Starts below any level a code can hold, so the first selected point replaces it.
  float p = -140.0f;
  for (int i = a; i <= b; ++i)
    if (mask.contains(i - 1)) p = std::max(p, levelDb(i));
  for (int i = a; i <= b; ++i) {
    if (!mask.contains(i - 1)) continue;
    float l = levelDb(i);
    // Near-silent points stay put, or a quiet curve would have its silence lifted. With a peak of
    // -6 dB, -20 becomes -14.
    if (l > -95.999f) setLevelDb(i, l - p);
  }
}

void LevelArray_c::normalize() { normalizeRange(0, n_ - 1, HarmonicMask::all()); }

void LevelArray_c::invertOrReverseRange(bool invert, int a, int b, Parameter_c* param) {
  if (!rangeOk(a, b)) return;
  if (hasPhase_ && !phase_) return;
  // A text of the wrong length is ignored and the present levels are used instead.
  if (param) readFromParameter(param);
  if (!text_ || !isValid()) return;
  if (invert) {
    normalizeRange(a, b, HarmonicMask::all());
    // After normalising the loudest point is at 0 dB, so the mirror maps 0 to -96 and -30 to -66.
    // Phases are untouched.
    for (int i = a; i <= b; ++i) setLevelDb(i, -levelDb(i) - 96.0f);
  } else {
    for (int i = a, j = b; i < j; ++i, --j) {
      float li = levelDb(i), lj = levelDb(j);
      setLevelDb(i, lj);
      setLevelDb(j, li);
      if (phase_) std::swap(phase_[i], phase_[j]);
    }
  }
  if (param) writeToParameter(param);
}

bool LevelArray_c::smoothRangeInto(int a, int b, LevelArray_c& out) const {
  if (!rangeOk(a, b) || !text_ || !isValid() || n_ < 2) return false;
  out.copyFrom(*this);
  if (!out.hasText() || out.pointCount() != n_) return false;
  for (int i = a; i <= b; ++i) {
    float c = levelDb(i);
    // Neighbours outside a..b are replaced by the nearest level inside, so the range does not pull
    // in levels from beyond it.
    float l1 = i - 1 >= a ? levelDb(i - 1) : c;
    float l2 = i - 2 >= a ? levelDb(i - 2) : l1;
    float r1 = i + 1 <= b ? levelDb(i + 1) : c;
    float r2 = i + 2 <= b ? levelDb(i + 2) : r1;
    // The weights sum to 2.5, hence the 0.4. A lone -10 dB among zeros becomes -4 and its direct
    // neighbours -2. Reading here and writing to out keeps smoothed values from feeding later
    // points, so out must be another array.
    out.setLevelDb(i, (0.25f * l2 + 0.5f * l1 + c + 0.5f * r1 + 0.25f * r2) * 0.4f);
  }
  return true;
}

void LevelArray_c::smoothRange(int a, int b, Parameter_c* param) {
  if (!rangeOk(a, b)) return;
  if (param) readFromParameter(param);
  LevelArray_c copy(n_, hasPhase_);
  if (!smoothRangeInto(a, b, copy)) return;
  if (param) copy.writeToParameter(param);
}

void LevelArray_c::stretchInto(int a, int b, LevelArray_c& dest, const HarmonicMask& mask) const {
  b = std::clamp(b, 0, n_ - 1);
  a = std::clamp(a, 0, b);
  const int s0 = std::clamp(selStart_, 0, n_ - 1);
  const int s1 = std::clamp(selEnd_, 0, n_ - 1);
  // Selection 10..20 stretched over 0..40 gives step 0.25, so point 6 reads position 11.5. For a
  // single point the step has no effect, as only the selection start is read.
  const float step = a == b ? 1e9f : static_cast<float>(s1 - s0) / static_cast<float>(b - a);
  float pos = static_cast<float>(s0);
  const bool phases = hasPhase_ && dest.phase_ != nullptr;
  for (int i = a; i <= b; ++i, pos += step) {
    // Skipped points still advance pos in the loop header, so the selected ones keep their place
    // in the stretched curve.
    if (!mask.contains(i - 1)) continue;
    const float clampedPos = std::clamp(pos, -1.0f, static_cast<float>(n_));
    const int t = static_cast<int>(clampedPos);
    const float fr = clampedPos - static_cast<float>(t);
    if (dest.text_) {
      float l = text_ ? (1.0f - fr) * levelDb(t) + fr * levelDb(t + 1) : 0.0f;
      dest.setLevelDb(i, l);
    }
    if (phases) {
      // Phases mix linearly in cycles without wrapping: halfway between 0.9 and 0.1 lies 0.5.
      float p0 = phaseAt(t), p1 = phaseAt(t + 1);
      dest.phase_[dest.clampIndex(i)] = levelcode::cyclesToPhaseCode((1.0f - fr) * p0 + fr * p1);
    }
  }
}
