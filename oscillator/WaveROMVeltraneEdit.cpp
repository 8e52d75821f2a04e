// Curve edits of the wave store: editor tools, clipboard, shifts, interactive blends with
// keep or revert, read-outs, and the stepped rebuild driven from outside the editor.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Parameter_c.h"
#include "oscillator/StockWaves.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/Random.h"

namespace {

constexpr int kWave = WaveROMVeltrane_c::kWavePoints;
constexpr int kFilter = WaveROMVeltrane_c::kFilterPoints;

int waveOf(int curve) { return std::clamp(curve, 0, 1); }
int curveOf(int curve) { return curve <= CurveFilter ? CurveFilter : waveOf(curve); }
int pointsOf(int curve) { return curve <= CurveFilter ? kFilter : kWave; }
int paramOf(int curve) {
  return curve <= CurveFilter ? WaveROMVeltrane_c::PFilter
                              : (waveOf(curve) == 0 ? WaveROMVeltrane_c::PWaveA : WaveROMVeltrane_c::PWaveB);
}

// The working copy of a curve: its text when that has the exact length, else the default
// (every point silent, every phase code 1). Returns whether the text was taken.
bool readWorking(const WaveROMVeltrane_c& s, int curve, LevelArray_c& w) {
  return w.fromText(s.curveText(curveOf(curve)));
}

void write(WaveROMVeltrane_c& s, int curve, const LevelArray_c& w) {
  if (w.hasText()) s.setCurveText(curveOf(curve), w.textString());
}

// Moves one point's level (and phase) bytes as they are: no requantisation.
void copyPoint(LevelArray_c& w, int to, const LevelArray_c& from, int at, bool withPhase) {
  w.text()[2 * to] = from.text()[2 * at];
  w.text()[2 * to + 1] = from.text()[2 * at + 1];
  if (withPhase) w.setPhaseCode(to, from.phaseCode(at));
}

void silence(LevelArray_c& w, int i) {
  w.text()[2 * i] = 1;
  w.text()[2 * i + 1] = 1;
}

// The range window of the normalise, invert, reverse and smooth tools.
void clampToWindow(int curve, int& first, int& last) {
  if (curve <= CurveFilter) {
    first = std::max(first, 60);
    last = std::min(last, 180);
  } else {
    first = std::max(first, 1);
    last = std::min(last, 256);
  }
}

float uniform() { return static_cast<float>(plat::rand15()) * 3.0518509e-05f; }

float dbOfGain(double g) { return static_cast<float>(20.0 * std::log10(std::max(std::fabs(g), 1e-7))); }

}  // namespace

// ------------------------------------------------------------------ shifts

bool WaveROMVeltrane_c::shiftFilter(int n) {
  keepCurveEdit(CurveFilter);
  if (copyZero() == nullptr) return true;
  LevelArray_c old(kFilter, false), f(kFilter, false);
  if (!old.hasText() || !f.hasText()) return true;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  readWorking(*this, CurveFilter, old);
  n = std::clamp(n, -kFilter, kFilter);  // further shifts give the same edge-filled curve
  for (int i = 0; i < kFilter; ++i) copyPoint(f, i, old, std::clamp(i - n, 0, kFilter - 1), false);
  write(*this, CurveFilter, f);
  rebuildWave(0);
  rebuildWave(1);
  buildFilterDisplay();
  mixWavesLocked();
  return true;
}

bool WaveROMVeltrane_c::transposeOctaves(int curve, int octaves) {
  if (curve <= CurveFilter) {
    return shiftFilter(12 * std::clamp(octaves, -21, 21));
  }
  const int wave = waveOf(curve);
  LevelArray_c w(kWave, true), old(kWave, true);
  keepCurveEdit(wave);  // the blend controls reset outside the build lock
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  if (!beginWaveEdit(wave, w) || !old.hasText()) return true;
  const int steps = std::min(std::abs(octaves), 9);  // nine octaves leave nothing to move
  for (int r = 0; r < steps; ++r) {
    old.copyFrom(w);
    if (octaves < 0) {
      copyPoint(w, 0, old, 1, false);  // point 0 keeps the dropped fundamental
      for (int j = 1; j <= 128; ++j) copyPoint(w, j, old, 2 * j, true);
      for (int j = 129; j <= 256; ++j) {
        silence(w, j);
        w.setPhaseCode(j, 1);
      }
    } else {
      for (int k = 256; k >= 2; --k) {
        if (k % 2 != 0) {
          silence(w, k);
          w.setPhaseCode(k, 1);
        } else {
          copyPoint(w, k, old, k / 2, true);
        }
      }
      copyPoint(w, 1, old, 0, false);
      silence(w, 0);
    }
  }
  write(*this, wave, w);
  rebuildWave(wave);
  mixWavesLocked();
  return true;
}

// ------------------------------------------------------------------ clipboard

void WaveROMVeltrane_c::getCurve(int curve, int start, int end, LevelArray_c* destination) {
  if (curve < CurveFilter || curve > CurveWaveB || destination == nullptr || copyZero() == nullptr) return;
  destination->fromText(curveText(curve));  // only a text of the destination's length
  destination->setSelection(start, end);
}

bool WaveROMVeltrane_c::putCurve(int curve, int first, int last, const LevelArray_c* source,
                                 const HarmonicMask& mask) {
  endEditsForWaveMix();
  if (curve < CurveFilter || curve > CurveWaveB || source == nullptr || copyZero() == nullptr) return true;
  LevelArray_c w(pointsOf(curve), curve != CurveFilter);
  if (!w.hasText()) return true;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  readWorking(*this, curve, w);
  source->stretchInto(first, last, w, mask);
  write(*this, curve, w);
  return true;
}

// ------------------------------------------------------------------ range tools

bool WaveROMVeltrane_c::normalizeRange(int curve, int first, int last, const HarmonicMask& mask) {
  curve = curveOf(curve);
  keepCurveEdit(curve);
  if (copyZero() == nullptr) return true;
  LevelArray_c w(pointsOf(curve), curve != CurveFilter);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  if (!w.hasText() || !readWorking(*this, curve, w) || !w.isValid()) return true;  // a bad text: nothing
  clampToWindow(curve, first, last);
  w.normalizeRange(first, last, mask);
  write(*this, curve, w);
  if (curve == CurveFilter) {
    rebuildWave(0);
    rebuildWave(1);
    buildFilterDisplay();
  } else {
    rebuildWave(curve);
  }
  mixWavesLocked();
  return true;
}

bool WaveROMVeltrane_c::invertOrReverseRange(int curve, bool invert, int first, int last) {
  curve = curveOf(curve);
  keepCurveEdit(curve);
  Parameter_c* p = copyZero();
  if (p == nullptr) return true;
  LevelArray_c w(pointsOf(curve), curve != CurveFilter);
  clampToWindow(curve, first, last);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  w.invertOrReverseRange(invert, first, last, &p[paramOf(curve)]);
  return true;
}

bool WaveROMVeltrane_c::smoothRange(int curve, int first, int last) {
  curve = curveOf(curve);
  keepCurveEdit(curve);
  Parameter_c* p = copyZero();
  if (p == nullptr) return true;
  LevelArray_c w(pointsOf(curve), curve != CurveFilter);
  clampToWindow(curve, first, last);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  w.smoothRange(first, last, &p[paramOf(curve)]);
  return true;
}

bool WaveROMVeltrane_c::beginWaveEdit(int wave, LevelArray_c& w) {
  keepCurveEdit(wave);
  if (copyZero() == nullptr || !w.hasText()) return false;
  readWorking(*this, wave, w);
  return true;
}

bool WaveROMVeltrane_c::swapHarmonicPairs(int wave, int first, int last, const HarmonicMask& mask) {
  wave = waveOf(wave);
  LevelArray_c w(kWave, true), old(kWave, true);
  keepCurveEdit(wave);  // the blend controls reset outside the build lock
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  if (!beginWaveEdit(wave, w) || !old.hasText()) return true;
  old.copyFrom(w);
  last = std::min(last, 257);
  for (int i = std::max(first, 2); i < last; i += 2) {
    const int j = std::min(i + 1, 256);
    if (mask.contains(i - 1)) copyPoint(w, i, old, j, true);
    if (mask.contains(i)) copyPoint(w, j, old, i, true);
  }
  silence(w, 0);
  write(*this, wave, w);
  return true;
}

bool WaveROMVeltrane_c::randomizeHarmonics(int wave, int first, int last, const HarmonicMask& mask) {
  wave = waveOf(wave);
  LevelArray_c w(kWave, true);
  keepCurveEdit(wave);  // the blend controls reset outside the build lock
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  if (!beginWaveEdit(wave, w)) return true;
  silence(w, 0);
  w.setLevelDb(1, 0.0f);
  const int side = uniform() > 0.5f ? 1 : 0;
  const float g = uniform() * 0.8f + 0.2f;
  const float s = uniform() * 0.25f + 0.05f;
  const float q = uniform();
  const float o = (1.0f - q * q) * 0.85f + 0.05f;
  float t = 0.0f;
  last = std::min(last, 256);
  const int from = std::max(first, 2);
  for (int i = 2; i <= last; ++i) {
    t -= s;
    if (i < 16) t -= 0.5f * s;
    if (!mask.contains(i - 1)) continue;
    float d = (uniform() - 1.0f) * 96.0f;
    if (i % 2 == side) d = (-96.0f - d) * g;
    if (i > 8) d = (w.levelDb(i - 2) * o + d) / (o + 1.0f);
    if (i >= from) w.setLevelDb(i, d + t);
  }
  write(*this, wave, w);
  return true;
}

bool WaveROMVeltrane_c::resetPhases(int wave, int first, int last, const HarmonicMask& mask) {
  wave = waveOf(wave);
  LevelArray_c w(kWave, true);
  keepCurveEdit(wave);  // the blend controls reset outside the build lock
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  if (!beginWaveEdit(wave, w)) return true;
  if (first < 2) {
    w.setPhaseCode(1, 1);
    w.setPhaseCode(std::max(first, 0), 1);
    first = 2;
  }
  last = std::min(last, 256);
  for (int p = first; p <= last; ++p)
    if (mask.contains(p - 1)) w.setPhaseCode(p, 1);
  write(*this, wave, w);
  return true;
}

bool WaveROMVeltrane_c::addWaveBToA() {
  endEditsForWaveMix();
  if (copyZero() == nullptr) return true;
  LevelArray_c a(kWave, true), b(kWave, true);
  if (!a.hasText() || !b.hasText()) return true;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  readWorking(*this, CurveWaveA, a);
  readWorking(*this, CurveWaveB, b);
  double sum[kWave] = {};
  double peak = 0.0;
  for (int k = 1; k <= 256; ++k) {
    sum[k] = static_cast<double>(a.levelLinear(k)) + b.levelLinear(k);
    peak = std::max(peak, std::fabs(sum[k]));
  }
  const double g = peak > 0.0 ? 1.0 / peak : 1e9;
  for (int k = 1; k <= 256; ++k) a.setLevelDb(k, dbOfGain(g * sum[k]));
  write(*this, CurveWaveA, a);
  return true;
}

// ------------------------------------------------------------------ read-outs

float WaveROMVeltrane_c::levelAt(int curve, int point) {
  LevelArray_c w(pointsOf(curve), curve > CurveFilter);
  if (!w.hasText()) return 0.0f;
  readWorking(*this, curve, w);  // another length reads as the silent default: -97 dB
  return w.levelDb(std::clamp(point, 0, w.pointCount() - 1));
}

float WaveROMVeltrane_c::phaseAt(int wave, int point) {
  LevelArray_c w(kWave, true);
  if (!w.hasText()) return -1.0f;
  readWorking(*this, wave <= 0 ? 0 : 1, w);
  return (static_cast<float>(w.phaseCode(std::clamp(point, 0, 256))) - 1.0f) * 0.004f;
}

// ------------------------------------------------------------------ Filter and wave tools

bool WaveROMVeltrane_c::flattenFilterRange(int first, int last) {
  endEditsForWaveMix();
  if (copyZero() == nullptr) return true;
  LevelArray_c f(kFilter, false);
  if (!f.hasText()) return true;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  readWorking(*this, CurveFilter, f);
  // A range touching an edge of the 60..180 window runs on to the end of the curve.
  const int a = first <= 60 ? 0 : std::min(first, kFilter - 1);
  const int b = last >= 180 ? kFilter - 1 : std::max(last, 0);
  for (int i = a; i <= b; ++i) f.setLevelDb(i, 0.0f);
  write(*this, CurveFilter, f);
  return true;
}

bool WaveROMVeltrane_c::filterTool(int type, int first, int last) {
  keepCurveEdit(CurveFilter);
  const HarmonicMask all = HarmonicMask::all();
  switch (type) {
    case 2: return flattenFilterRange(first, last);
    case 3: return normalizeRange(CurveFilter, first, last, all);
    case 4: return invertOrReverseRange(CurveFilter, false, first, last);
    // A refused inversion is not normalised either: the tool is refused whole.
    case 5:
      return invertOrReverseRange(CurveFilter, true, first, last) && normalizeRange(CurveFilter, first, last, all);
    case 6: return smoothRange(CurveFilter, first, last);
    default: return true;
  }
}

bool WaveROMVeltrane_c::waveTool(int wave, int type, int first, int last, const HarmonicMask& mask) {
  wave = waveOf(wave);
  keepCurveEdit(wave);
  switch (type) {
    case 2: {
      if (copyZero() == nullptr) return true;
      LevelArray_c clear(kWave, true), w(kWave, true);
      if (!clear.hasText() || !w.hasText()) return true;
      clear.setLevelDb(1, 0.0f);
      clear.setSelection(first, last);
      BuildGuard guard(*this);
      if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
      readWorking(*this, wave, w);
      clear.stretchInto(first, last, w, mask);
      write(*this, wave, w);
      return true;
    }
    case 3: return normalizeRange(wave, first, last, mask);
    case 4: return swapHarmonicPairs(wave, first, last, mask);
    case 5: return randomizeHarmonics(wave, first, last, mask);
    case 6: return resetPhases(wave, first, last, mask);
    default: return true;
  }
}

// ------------------------------------------------------------------ interactive blends

// Each blend starts again from the snapshot taken when the edit began, so moving the amount
// back and forth never accumulates. Each kind of curve takes its own snapshot the first
// time it is blended in an edit, and the wave snapshot remembers its wave: a blend of the
// Filter, or of the other wave, never starts from a curve it was not taken from.
bool WaveROMVeltrane_c::blendWaveToward(const LevelArray_c* target, int wave, bool raise, bool lower, float amount) {
  endEditsForWaveMix();
  if ((owner_ == nullptr && editHost_ == nullptr) || endingEdit_ || target == nullptr || copyZero() == nullptr)
    return true;
  wave = waveOf(wave);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: this step of the blend is refused
  editInProgress_ = true;
  if (!waveSnapshotTaken_ || snapshotCurve_ != wave) {
    if (!readWorking(*this, wave, waveSnapshot_)) waveSnapshot_.fromText(defaultWaveText());
    snapshotCurve_ = wave;
    waveSnapshotTaken_ = true;
  }
  LevelArray_c w(kWave, true);
  if (!w.hasText()) return true;
  w.copyFrom(waveSnapshot_);
  const bool targetPhases = target->hasPhaseFlag();
  for (int k = 1; k <= 256; ++k) {
    const double l = waveSnapshot_.levelLinear(k), m = target->levelLinear(k);
    if ((m > l && raise) || (m < l && lower)) w.setLevelDb(k, dbOfGain((m - l) * amount + l));
    const double ph = waveSnapshot_.phaseAt(k);
    const double pt = targetPhases ? target->phaseAt(k) : -1.0;
    const double v = ((pt - ph) * amount + ph) * 250.0 + 0.25;
    w.setPhaseCode(k, !(v >= 0.0) ? 1 : static_cast<uint8_t>(std::min(static_cast<int>(std::min(v, 1e4)) + 1, 250)));
  }
  if (editHost_) editHost_->recordLevelUndo(oscillator_, wave, false);
  write(*this, wave, w);
  if (editHost_) editHost_->recordLevelUndo(oscillator_, wave, false);
  markStale(wave);
  return true;
}

bool WaveROMVeltrane_c::blendFilterToward(const LevelArray_c* target, bool dbMode, float x, int shift) {
  endEditsForWaveMix();
  if ((owner_ == nullptr && editHost_ == nullptr) || endingEdit_ || target == nullptr || copyZero() == nullptr)
    return true;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: this step of the blend is refused
  editInProgress_ = true;
  if (!filterSnapshotTaken_) {
    filterSnapshot_.reset();
    readWorking(*this, CurveFilter, filterSnapshot_);
    filterSnapshotTaken_ = true;
  }
  LevelArray_c f(kFilter, false);
  if (!f.hasText()) return true;
  const int tn = target->pointCount();
  shift = std::clamp(shift, -1000, 1000);
  const double x3 = static_cast<double>(x) * x * x;
  for (int i = 0; i < kFilter; ++i) {
    const int j = std::clamp(i - shift, 0, tn - 1);
    if (dbMode)
      f.setLevelDb(i, filterSnapshot_.levelDb(i) + x * target->levelDb(j));
    else
      f.setLevelDb(i, dbOfGain(target->levelLinear(j) * x3 + filterSnapshot_.levelLinear(i)));
  }
  if (editHost_) editHost_->recordLevelUndo(oscillator_, CurveFilter, false);
  write(*this, CurveFilter, f);
  if (editHost_) editHost_->recordLevelUndo(oscillator_, CurveFilter, false);
  markStale(CurveFilter);
  return true;
}

bool WaveROMVeltrane_c::endCurveEdit(int curve, bool keep) {
  endEditsForWaveMix();  // a revert after a Wave Mix change finds the edit already kept
  if (!editInProgress_ || (owner_ == nullptr && editHost_ == nullptr)) return true;
  bool refused = false;
  if (!keep) {
    // The snapshot goes back into the curve it was taken from.
    const bool filter = curve <= CurveFilter;
    const bool taken = filter ? filterSnapshotTaken_ : waveSnapshotTaken_;
    const int into = filter ? CurveFilter : snapshotCurve_;
    BuildGuard guard(*this);
    // Past the bounded wait (a hung build) the revert is refused: the blended curve is kept.
    refused = taken && !guard.held();
    if (taken && guard.held()) {
      if (editHost_) editHost_->recordLevelUndo(oscillator_, into, true);
      write(*this, into, filter ? filterSnapshot_ : waveSnapshot_);
      if (editHost_) editHost_->recordLevelUndo(oscillator_, into, false);
      markStale(into);
    }
  }
  editInProgress_ = false;
  waveSnapshotTaken_ = filterSnapshotTaken_ = false;
  // Resetting the blend controls may come back here as blends of amount 0: they must not
  // start a new edit from the curve just kept or restored.
  endingEdit_ = true;
  if (editHost_) editHost_->resetBlendAmounts();
  endingEdit_ = false;
  return !refused;
}

bool WaveROMVeltrane_c::morphToBasicProfile(float x) {
  LevelArray_c basic(kWave, true);
  if (!basic.hasText() || copyZero() == nullptr) return true;
  basicHarmonics(basic);
  keepCurveEdit(CurveWaveA);  // the blend controls reset outside the build lock
  keepCurveEdit(CurveWaveB);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the edit is refused
  for (int wave = 0; wave < 2; ++wave) {
    LevelArray_c w(kWave, true);
    if (!w.hasText()) return true;
    readWorking(*this, wave, w);  // a text of another length gives the silent default
    if (!w.isValid()) return true;  // a zero byte inside: no mix then
    for (int k = 1; k <= 256; ++k) {
      const float f = w.levelDb(k);
      w.setLevelDb(k, f + (basic.levelDb(k) - f) * x);  // a silent profile point reads -97 dB
    }
    write(*this, wave, w);
  }
  mixWaves();
  return true;
}

// ------------------------------------------------------------------ stepped rebuild

bool WaveROMVeltrane_c::hasPendingRebuild() const {
  return pending_[0] || pending_[1] || pending_[2] || soundingChanged_.load() || rebuildMissed_.load();
}

void WaveROMVeltrane_c::finishPendingRebuilds() {
  // Seven steps per curve at most while nothing else changes the curves meanwhile.
  // Without the build lock (a hung build) the rest is left to the idle, not waited for again.
  for (int i = 0; i < 3 * 8 && hasPendingRebuild(); ++i)
    if (!idleRebuildStep()) return;
}

void WaveROMVeltrane_c::onIdle() {
  endEditsForWaveMix();
  if (hasPendingRebuild()) idleRebuild();
  FrameStore::trimSpare(2000);
  // Blocks swapped out while a voice was reading them; a build on another thread does it.
  BuildGuard guard(*this, ScopedLock_c::Mode::Try);
  if (guard.held()) releaseRetired();
}

void WaveROMVeltrane_c::endEditsForWaveMix() {
  if (waveMixEndsEdits_.exchange(false)) {
    keepCurveEdit(CurveWaveA);
    keepCurveEdit(CurveWaveB);
  }
}
