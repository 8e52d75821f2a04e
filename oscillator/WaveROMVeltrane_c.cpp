#include "oscillator/WaveROMVeltrane_c.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "framework/AllocationShortage.h"
#include "framework/ParaSet_c.h"
#include "framework/Parameter_c.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/StockWaves.h"

#include "framework/Sse2.h"

namespace {

// Frames of each rebuild chunk; a Filter change starts at frame 1 (frame 0 is unfiltered).
const int kChunkFirst[6] = {0, 36, 72, 108, 144, 180};
const int kChunkLast[6] = {35, 71, 107, 143, 179, 216};

int paramOfCurve(int curve) {
  return curve <= CurveFilter ? WaveROMVeltrane_c::PFilter
                              : (curve == CurveWaveA ? WaveROMVeltrane_c::PWaveA : WaveROMVeltrane_c::PWaveB);
}

int slotOf(int curve) { return std::clamp(curve, -1, 1) + 1; }

void declareString(Parameter_c& p, ParaDesc_c& d, const char* name) {
  d.type = ParamType::String;
  d.name = name;
  d.unit = "";
  d.min = d.max = d.defaultValue = 0;
  d.flags &= ~(ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension);
  p.setValue(0);
}

}  // namespace

WaveROMVeltrane_c::BuildGuard::BuildGuard(WaveROMVeltrane_c& s, ScopedLock_c::Mode mode) : s_(s) {
  held_ = mode == ScopedLock_c::Mode::Try ? s_.buildLock_.tryLock() : s_.buildLock_.lock();
  if (held_) ++s_.lockDepth_;
}

WaveROMVeltrane_c::BuildGuard::~BuildGuard() {
  if (!held_) return;
  // A Wave Mix change that found the lock taken left its remix to the outermost holder. One
  // remix takes the latest value, so it serves every change posted before it began; one posted
  // meanwhile is left to the next holder (the idle takes the lock every tick). Remixing until
  // none was left never ended while automation posted faster than a remix ran.
  const bool outermost = --s_.lockDepth_ == 0;
  if (outermost && s_.mixPending_.exchange(false)) s_.mixWavesLocked();
  s_.buildLock_.unlock();
  if (outermost) s_.runPendingMix();
}

WaveROMVeltrane_c::WaveROMVeltrane_c() : gate_(std::make_shared<FrameReadGate>()) {
  SharedFrames* silence = WaveFrameCache::silence();
  for (auto& w : live_) w.store(silence);
  mix_.reset(new (std::nothrow) FrameStore(1));
  bool ok = silence != nullptr && mix_ && mix_->ok();
  if (ok) mix_->clear();
  for (auto& s : shown_) {
    s.reset(new (std::nothrow) FrameStore(1));
    if (s && s->ok())
      s->clear();
    else
      ok = false;
  }
  storesOk_ = ok;
  if (!storesOk_) AllocationShortage::note();
  semitones_.build();
}

WaveROMVeltrane_c::~WaveROMVeltrane_c() {
  // No voice reads any more: everything goes at once.
  for (int w = 0; w < 2; ++w) {
    dropWork(w);
    WaveFrameCache::release(live_[w].exchange(nullptr));
  }
  for (SharedFrames* b : retired_) WaveFrameCache::release(b);
}

// ------------------------------------------------------------------ Part_c overrides

void WaveROMVeltrane_c::updateActive(int) {
  // Never active while a frame store or the sine bank is missing, whoever activates us.
  active = storesOk_ && holdsBank() && HarmonicSineBank::present();
}

void WaveROMVeltrane_c::update(int, int copy, int) {
  if (copy != 0 && copy != -1) return;
  if (Parameter_c* p = copyZero()) mixValue_.store(2.0f * p[PWaveMix].scaled - 1.0f, std::memory_order_relaxed);
}

float WaveROMVeltrane_c::getOutputValue(int) { return mixValue_.load(std::memory_order_relaxed); }

void WaveROMVeltrane_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr) return;
  if (!paraSet->isInitialised()) {
    Parameter_c* p = paraSet->getCopy(0);
    if (p == nullptr) return;
    p[PVersion].declareNumber(ParamType::Integer, "Version", "", 200, 9900, 300, 2);
    declareString(p[PFilter], *paraSet->getDesc(PFilter), "Filter");
    declareString(p[PWaveA], *paraSet->getDesc(PWaveA), "Wave A");
    declareString(p[PWaveB], *paraSet->getDesc(PWaveB), "Wave B");
    p[PWaveMix].declareNumber(ParamType::Integer, "Wave Mix", "% B", 0, 100, 50, 2);
    paraSet->initCopies();
  }
  BuildGuard guard(*this);
  if (!guard.held()) {
    rebuildMissed_.store(true);  // the next idle gives the curves their defaults and builds
    return;
  }
  const std::string wave = defaultWaveText();
  paraSet->setString(0, PWaveA, wave);
  paraSet->setString(0, PWaveB, wave);
  setFilterPreset(0);
  for (int c = 0; c < 3; ++c) {
    changeCounter_[c] = 0;
    pending_[c] = false;
    for (int k = 0; k < 6; ++k) chunkStamp_[c][k] = 0;
  }
}

void WaveROMVeltrane_c::parameterChanged(int copy, int index) {
  if ((index == -1 && !isEnabled()) || copy != 0 || !active) return;
  if (copyZero() == nullptr) return;
  switch (index) {
    case PFilter:
    case PWaveA:
    case PWaveB: {
      const int curve = index == PFilter ? CurveFilter : index - PWaveA;
      BuildGuard guard(*this);
      if (!guard.held()) {
        // The editing thread ends the edits at its next idle, which rebuilds every curve.
        waveMixEndsEdits_.store(true);
        rebuildMissed_.store(true);
        break;
      }
      keepCurveEdit(curve);
      markStale(curve);
      break;
    }
    case PWaveMix: {
      // May come from host automation on the audio thread: never wait for the lock, and
      // leave the end of the wave edits (edit fields, the editor's blend controls) to the
      // editing thread.
      waveMixEndsEdits_.store(true);
      if (buildLock_.tryLock()) {
        if (lockDepth_ == 0) {
          mixWavesLocked();
        } else {
          mixPending_.store(true);  // this thread is inside a build: its guard remixes
        }
        buildLock_.unlock();
      } else {
        mixPending_.store(true);
      }
      runPendingMix();
      break;
    }
    case -1:
      validateCurves();
      rebuildAll();
      break;
    default:
      break;
  }
}

void WaveROMVeltrane_c::setString(int copy, int index, const std::string& s) {
  if (index != PFilter && index != PWaveA && index != PWaveB) {
    Part_c::setString(copy, index, s);
    return;
  }
  BuildGuard guard(*this);
  if (guard.held()) Part_c::setString(copy, index, s);
}

void WaveROMVeltrane_c::getString(int copy, int index, std::string& out) const {
  if (index != PFilter && index != PWaveA && index != PWaveB) {
    Part_c::getString(copy, index, out);
    return;
  }
  ScopedLock_c held(buildLock_);
  if (held.held())
    Part_c::getString(copy, index, out);
  else
    out.clear();  // a hung build holds the lock: no text
}

// ------------------------------------------------------------------ binding and access

void WaveROMVeltrane_c::bind(int oscillator, Veltrane_c* owner, VeltraneTmp_c* editorState) {
  if (editorState == nullptr) return;
  oscillator_ = oscillator;
  owner_ = owner;
  editorState_ = editorState;
  semitones_.build();
  for (float& v : filterDisplayValues_) FrameStore::write(&v, 0.0f);
  active = storesOk_ && holdsBank() && HarmonicSineBank::present();
}

Parameter_c* WaveROMVeltrane_c::copyZero() const { return paraSet ? paraSet->getCopy(0) : nullptr; }

std::string WaveROMVeltrane_c::curveText(int curve) const {
  // A writer replaces the string the parameter holds (the old one is freed): the copy is taken
  // under the build lock every writer holds. Never on the audio thread.
  std::string s;
  ScopedLock_c held(buildLock_);
  if (!held.held()) return s;
  if (Parameter_c* p = copyZero()) p[paramOfCurve(curve)].getString(s);
  return s;
}

bool WaveROMVeltrane_c::setCurveText(int curve, const std::string& text) {
  if (paraSet == nullptr) return false;
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the curve stays as it was
  paraSet->setString(0, paramOfCurve(curve), text);
  return true;
}

bool WaveROMVeltrane_c::readCurve(int curve, LevelArray_c& out) const {
  return out.fromText(curveText(curve));
}

std::string WaveROMVeltrane_c::defaultWaveText() {
  LevelArray_c w(kWavePoints, true);
  w.setLevelDb(1, 0.0f);
  return w.textString();
}

void WaveROMVeltrane_c::validateCurves() {
  if (copyZero() == nullptr) return;
  BuildGuard guard(*this);
  if (!guard.held()) {
    rebuildMissed_.store(true);  // the next idle validates and rebuilds
    return;
  }
  if (curveText(CurveFilter).size() != kFilterBytes) setFilterPreset(0);
  const std::string def = defaultWaveText();
  if (curveText(CurveWaveA).size() != kWaveBytes) setCurveText(CurveWaveA, def);
  if (curveText(CurveWaveB).size() != kWaveBytes) setCurveText(CurveWaveB, def);
}

void WaveROMVeltrane_c::selectDisplayStore(int n) {
  const FrameStore* shown = n <= 0 ? shown_[0].get() : (n == 1 ? shown_[1].get() : mix_.get());
  displayStore_.store(storesOk_ ? shown->data() : nullptr, std::memory_order_release);
}

int WaveROMVeltrane_c::selectBandLevel(double& increment, double& upperBound, double& lowerBound,
                                       float& stepFactor, int& indexMask) {
  if (!active) return -1;
  const BandLevel* bl = frames::bandLevels();
  if (!(increment >= 0.0)) increment = 0.0;  // negative or not-a-number
  int b = 0;
  while (b < frames::kBandLevels && !(increment < bl[b].upperBound)) ++b;
  if (b == frames::kBandLevels) {
    while (increment > 1024.0) increment *= 0.5;
    b = frames::kBandLevels - 1;
  }
  upperBound = bl[b].upperBound;
  lowerBound = b == 0 ? 0.0 : bl[b - 1].upperBound;
  stepFactor = bl[b].stepFactor;
  indexMask = bl[b].length - 1;
  levelOffset_ = bl[b].offset;
  return b;
}

WaveROMVeltrane_c::FrameView WaveROMVeltrane_c::frameView() const {
  if (!active || !storesOk_) return {};
  // Sequentially consistent with the swap and the gate (see releaseRetired).
  return {&live_[0].load()->frames(), &live_[1].load()->frames(), levelOffset_};
}

uint32_t WaveROMVeltrane_c::framePointersAt(const double* x, uint32_t fetches, const float* (*sets)[6],
                                            const FrameStore* (&oneSet)[2]) const {
  oneSet[0] = oneSet[1] = nullptr;
  if (fetches == 0) return 0;
  const FrameView v = frameView();
  const FrameStore* a = v.a;
  const FrameStore* b = v.b;
  const bool atFirst = (fetches & 1u) != 0;
  const float* (*set)[6] = sets + (atFirst ? 0 : 1);
  auto same = [](const float* const* p, const float* const* q) {
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3] && p[4] == q[4] && p[5] == q[5];
  };
  uint32_t kept = 0;
  if (a == nullptr || a->data() == nullptr || b->data() == nullptr) {
    for (uint32_t f = fetches; f != 0; f &= f - 1) {
      const int i = __builtin_ctz(f);
      framePointers(v, x[i], *set);
      if (set != sets && same(*set, set[-1])) continue;
      kept |= 1u << i;
      ++set;
    }
    return kept;
  }
  // Under filter FM at audio rate nearly every sample fetches: what framePointers gives, with
  // the frame-0 tables and the memory's presence taken once for all of them, and the frames'
  // slots from their pairs, which tell a fetch that would repeat the set before it.
  const int off = v.offset;
  const float* a0 = a->frame(0) + off;
  const float* b0 = b->frame(0) + off;
  const float* aData = a->data() + off;
  const float* bData = b->data() + off;
  const uint16_t* aPairs = a->pairSlots();
  const uint16_t* bPairs = b->pairSlots();
  auto pairsAt = [&](double at) {
    // frameNeighbours' whole part limited to 0..216, a NaN taken as 0 (maxsd gives its second
    // operand then).
    const __m128d limited = _mm_min_sd(_mm_max_sd(_mm_set_sd(at), _mm_setzero_pd()), _mm_set_sd(frames::kLastFrame));
    const int m = _mm_cvttsd_si32(limited);
    return aPairs[m] | static_cast<uint32_t>(bPairs[m]) << 16;
  };
  auto write = [&](const float** t, uint32_t pairs) {
    constexpr size_t kF = frames::kFrameFloats;
    t[0] = a0;
    t[1] = b0;
    t[2] = aData + (pairs & 0xFFu) * kF;
    t[3] = aData + (pairs >> 8 & 0xFFu) * kF;
    t[4] = bData + (pairs >> 16 & 0xFFu) * kF;
    t[5] = bData + (pairs >> 24) * kF;
  };
  // The first fetch: dropped where the run's set holds its tables already.
  uint32_t f = fetches;
  int i = __builtin_ctz(f);
  uint32_t last = pairsAt(x[i]);
  write(*set, last);
  if (atFirst || !same(*set, sets[0])) {
    kept = 1u << i;
    ++set;
  }
  if (a->onePair() && b->onePair()) {
    // Every fetch gives the first one's tables.
    oneSet[0] = a;
    oneSet[1] = b;
    return kept;
  }
  for (f &= f - 1; f != 0; f &= f - 1) {
    i = __builtin_ctz(f);
    const uint32_t pairs = pairsAt(x[i]);
    if (pairs == last) continue;
    last = pairs;
    write(*set++, pairs);
    kept |= 1u << i;
  }
  return kept;
}

int WaveROMVeltrane_c::getFramePointers(double x, const float* tables[6]) {
  const FrameView v = frameView();
  framePointers(v, x, tables);
  return v.offset;
}

const FrameStore* WaveROMVeltrane_c::frameStore(int i) const {
  if (i == 2) return mix_.get();
  if (i < 0 || i > 2) return nullptr;
  const SharedFrames* f = live_[i].load();
  return f != nullptr ? &f->frames() : nullptr;
}

// ------------------------------------------------------------------ reading and swapping

void WaveROMVeltrane_c::publish(int wave, SharedFrames* frames, bool show) {
  SharedFrames* old = live_[wave].exchange(frames);
  if (old != frames && old != nullptr) {
    retired_.push_back(old);
  } else if (old == frames) {
    WaveFrameCache::release(old);  // the caller's reference was one too many
  }
  // The editor's copy of frame 0 (it reads it without the gate).
  if (show) {
    FrameStore::writeBlock(shown_[wave]->frame(0), frames->frames().frame(0), frames::kFrameFloats);
    shownKey_[wave] = frames->key();
    shownKnown_[wave] = !frames->isSilence();
  }
  // Frees the old block now when no voice is reading, so a program change that replaces
  // every wave holds one spare block at a time, not eight.
  releaseRetired(true);
}

void WaveROMVeltrane_c::releaseRetired(bool waitForVoices) {
  if (retired_.empty()) return;
  // A voice raises the gate before it loads a frame pointer and lowers it after its last
  // sample; the swap came before this load (both sequentially consistent). Seeing the gate
  // down therefore means every voice that may have taken the old pointers has left, and any
  // voice that enters later finds the new ones. The audio thread never waits for this: only
  // the thread that swapped may, briefly (a voice renders one block in microseconds).
  for (int tries = 0; gate_->readers.load() != 0; ++tries) {
    if (!waitForVoices || tries >= 2000) return;  // the next idle or swap tries again
    std::this_thread::yield();
  }
  for (SharedFrames* b : retired_) WaveFrameCache::release(b);
  retired_.clear();
}

void WaveROMVeltrane_c::dropWork(int wave) {
  WaveFrameCache::release(work_[wave]);
  work_[wave] = nullptr;
  workBuilt_[wave].reset();
}


// ------------------------------------------------------------------ building

bool WaveROMVeltrane_c::buildInputs(int wave, LevelArray_c& w, LevelArray_c& f, SharedFrames::Key& key) const {
  if (!w.hasText() || !f.hasText()) return false;
  const std::string waveText = curveText(wave), filterText = curveText(CurveFilter);
  w.fromText(waveText);  // a text of another length leaves the curve silent
  f.fromText(filterText);
  if (!w.isValid() || !f.isValid()) return false;
  w.normalize();
  f.normalize();
  key = SharedFrames::Key::of(waveText, filterText);
  return true;
}

bool WaveROMVeltrane_c::takeReady(int wave, const SharedFrames::Key& key) {
  const SharedFrames* now = live_[wave].load();
  if (!now->isSilence() && now->key() == key) {
    dropWork(wave);
    return true;
  }
  if (SharedFrames* found = WaveFrameCache::find(key)) {
    dropWork(wave);
    publish(wave, found);
    return true;
  }
  return false;
}

void WaveROMVeltrane_c::setSoundingQuery(SoundingQuery query, void* context) {
  BuildGuard guard(*this);
  if (!guard.held()) return;  // the store keeps sounding: it holds frames, it never falls silent
  soundingQuery_ = query;
  soundingContext_ = context;
}

bool WaveROMVeltrane_c::resting(int wave) const {
  wave = std::clamp(wave, 0, 1);
  return live_[wave].load()->isSilence() && shownKnown_[wave];
}

void WaveROMVeltrane_c::followSounding() {
  soundingChanged_.store(false);
  if (!active || !storesOk_) return;
  BuildGuard guard(*this);
  if (!guard.held()) {
    soundingChanged_.store(true);  // the next idle follows
    return;
  }
  const bool on = sounding();
  bool changed = false;
  for (int w = 0; w < 2; ++w)
    if (live_[w].load()->isSilence() == on) {
      settleWave(w);
      changed = true;
    }
  if (changed) mixWavesLocked();
}

void WaveROMVeltrane_c::rest(int wave, const LevelArray_c& w, const LevelArray_c& f, const SharedFrames::Key& key) {
  dropWork(wave);
  SharedFrames* now = live_[wave].load();
  if (!now->isSilence()) publish(wave, WaveFrameCache::silence(), false);  // shown_ keeps its frame 0
  if (shownKnown_[wave] && shownKey_[wave] == key) return;
  // Frame 0 for the editor: from the listed block of these texts where another store sounds
  // them, or summed alone (it is normalised on its own).
  if (SharedFrames* found = WaveFrameCache::find(key)) {
    FrameStore::writeBlock(shown_[wave]->frame(0), found->frames().frame(0), frames::kFrameFloats);
    WaveFrameCache::release(found);
  } else {
    FrameStore one(1);
    const FrameBuilder builder(w, f, semitones_);
    if (!one.ok() || builder.build(one, HarmonicSineBank::tables(), 0, 0) < 0) return;  // shown as it was
    one.normalizeFrames(0, 0);
    FrameStore::writeBlock(shown_[wave]->frame(0), one.frame(0), frames::kFrameFloats);
  }
  shownKey_[wave] = key;
  shownKnown_[wave] = true;
}

void WaveROMVeltrane_c::buildFrames(int wave, int first, int last) {
  if (!active || !storesOk_ || !sounding()) return;  // a resting wave is settled at the finish
  if (HarmonicSineBank::tables() == nullptr) return;
  BuildGuard guard(*this);
  if (!guard.held()) {
    rebuildMissed_.store(true);
    return;
  }
  wave = std::clamp(wave, 0, 1);
  first = std::clamp(first, 0, frames::kLastFrame);
  last = std::clamp(last, first, frames::kLastFrame);
  LevelArray_c w(kWavePoints, true), f(kFilterPoints, false);
  SharedFrames::Key key;
  if (!buildInputs(wave, w, f, key) || takeReady(wave, key)) return;
  // A chunk of a stepped rebuild goes into the block in the making; the voices go on with
  // the frames they have until settleWave finishes it.
  const FrameBuilder builder(w, f, semitones_);
  if (work_[wave] == nullptr || !(work_[wave]->key() == key)) {
    dropWork(wave);
    work_[wave] = newBlock(builder, key);
    if (work_[wave] == nullptr) return;  // no memory now: the finish tries again
  }
  buildMissing(wave, builder, *work_[wave], first, last);
}

SharedFrames* WaveROMVeltrane_c::newBlock(const FrameBuilder& builder, const SharedFrames::Key& key) {
  uint8_t slots[frames::kFrames];
  const int n = builder.planSlots(slots);
  return WaveFrameCache::create(key, n, slots);
}

bool WaveROMVeltrane_c::buildMissing(int wave, const FrameBuilder& builder, SharedFrames& block, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (workBuilt_[wave][i]) continue;
    int j = i;
    while (j < last && !workBuilt_[wave][j + 1]) ++j;
    const int summed = builder.build(block.frames(), HarmonicSineBank::tables(), i, j);
    if (summed < 0) return false;
    framesSummed_ += summed;
    for (int m = i; m <= j; ++m) workBuilt_[wave][m] = true;
    i = j;
  }
  return true;
}

void WaveROMVeltrane_c::settleWave(int wave) {
  if (HarmonicSineBank::tables() == nullptr) return;
  LevelArray_c w(kWavePoints, true), f(kFilterPoints, false);
  SharedFrames::Key key;
  if (!buildInputs(wave, w, f, key)) return;
  if (!sounding()) {
    rest(wave, w, f, key);
    return;
  }
  if (takeReady(wave, key)) return;
  const FrameBuilder builder(w, f, semitones_);
  SharedFrames* block = nullptr;
  if (work_[wave] != nullptr && work_[wave]->key() == key) {
    std::swap(block, work_[wave]);  // the stepped rebuild's block: only its missing frames
  } else {
    dropWork(wave);
    block = newBlock(builder, key);
    if (block == nullptr && WaveFrameCache::soleHolder(live_[wave].load())) {
      // No memory for a second block: the wave falls silent while its own old block makes
      // room for the new one (the silent block needs none).
      publish(wave, WaveFrameCache::silence());
      if (retired_.empty()) block = newBlock(builder, key);
    }
    if (block == nullptr) return;  // the wave keeps what it had
    workBuilt_[wave].reset();
  }
  if (!buildMissing(wave, builder, *block, 0, frames::kLastFrame)) {
    WaveFrameCache::release(block);  // no memory to build in: the wave keeps what it had
    workBuilt_[wave].reset();
    return;
  }
  workBuilt_[wave].reset();
  // Frame 0 alone; frames 1..216 together, so the filtered frames keep their loudness
  // relative to each other.
  block->frames().normalizeFrames(0, 0);
  block->frames().normalizeFrames(1, frames::kLastFrame);
  publish(wave, WaveFrameCache::list(block));
}

void WaveROMVeltrane_c::rebuildWave(int wave) {
  if (!active || !storesOk_) return;
  BuildGuard guard(*this);
  if (!guard.held()) {
    rebuildMissed_.store(true);  // the next idle rebuilds
    return;
  }
  settleWave(std::clamp(wave, 0, 1));
}

void WaveROMVeltrane_c::mixWaves() {
  BuildGuard guard(*this);
  if (!guard.held()) {
    mixPending_.store(true);  // the next holder of the lock remixes
    return;
  }
  mixWavesLocked();
}

void WaveROMVeltrane_c::mixWavesLocked() {
  Parameter_c* p = copyZero();
  if (!active || !storesOk_ || p == nullptr) return;
  const float m = std::clamp(2.0f * p[PWaveMix].scaled - 1.0f, -1.0f, 1.0f);
  mixValue_.store(m, std::memory_order_relaxed);
  const float a = 0.5f - 0.5f * m;
  // The editor's copies of the waves' frame 0 (the live blocks' own, or a resting wave's).
  const float* A = shown_[0]->frame(0);
  const float* B = shown_[1]->frame(0);
  float* M = mix_->frame(0);
  for (int i = 0; i < frames::kFrameFloats; ++i) FrameStore::write(M + i, a * A[i] + (1.0f - a) * B[i]);
  mix_->normalizeFrames(0, 0);
}

void WaveROMVeltrane_c::runPendingMix() {
  if (!mixPending_.load() || !buildLock_.tryLock()) return;
  // Once, as the guard does; a holder further out on this thread remixes when it lets go.
  if (lockDepth_ == 0 && mixPending_.exchange(false)) mixWavesLocked();
  buildLock_.unlock();
}

void WaveROMVeltrane_c::buildFilterDisplay() {
  LevelArray_c f(kFilterPoints, false);
  if (!readCurve(CurveFilter, f) || !f.isValid()) return;
  auto disp = [&](int band) { return std::clamp((f.levelDb(std::min(band, 240)) + 42.0f) * 0.018f, -1.0f, 1.0f); };
  for (int j = 0; j < kDisplayPoints; ++j) {
    const float x = static_cast<float>(j) * 0.30379745f;
    const int b = static_cast<int>(x);
    const float fr = x - static_cast<float>(b);
    const float y0 = disp(b + 60);
    const float y1 = b + 1 > 120 ? disp(180) : disp(b + 61);
    FrameStore::write(&filterDisplayValues_[j], (1.0f - fr) * y0 + fr * y1);
  }
}

void WaveROMVeltrane_c::rebuildAll() {
  BuildGuard guard(*this);
  if (!guard.held()) {
    rebuildMissed_.store(true);  // the next idle rebuilds
    return;
  }
  rebuildWave(0);
  rebuildWave(1);
  buildFilterDisplay();
  mixWavesLocked();
}

// ------------------------------------------------------------------ presets

bool WaveROMVeltrane_c::setFilterPreset(int preset) {
  endEditsForWaveMix();
  LevelArray_c f(kFilterPoints, false);
  filterShapePreset(preset, f);
  return f.hasText() && setCurveText(CurveFilter, f.textString());  // refused while a hung build holds the lock
}

bool WaveROMVeltrane_c::loadStockWave(int wave, int stockIndex) {
  endEditsForWaveMix();
  wave = std::clamp(wave, 0, 1);
  LevelArray_c w(kWavePoints, true);
  if (!w.hasText()) return false;
  StockWave::buildCurve(stockIndex, w);
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // a hung build holds the lock: the curves stay as they were
  setFilterPreset(0);
  setCurveText(wave, w.textString());
  rebuildWave(wave);
  mixWavesLocked();
  return true;
}

// ------------------------------------------------------------------ edits and stepped rebuild

void WaveROMVeltrane_c::markStale(int curve) {
  const int s = slotOf(curve);
  ++changeCounter_[s];
  pending_[s] = true;
}

bool WaveROMVeltrane_c::isPending(int curve) const { return pending_[slotOf(curve)]; }
int WaveROMVeltrane_c::changeCounter(int curve) const { return changeCounter_[slotOf(curve)]; }

bool WaveROMVeltrane_c::isUpToDate(int curve) const {
  const int s = slotOf(curve);
  for (int k = 0; k < 6; ++k)
    if (chunkStamp_[s][k] != changeCounter_[s]) return false;
  return true;
}

void WaveROMVeltrane_c::setRebuildListener(RebuildListener listener, void* context) {
  listener_ = listener;
  listenerContext_ = context;
}

void WaveROMVeltrane_c::idleRebuild() { idleRebuildStep(); }

bool WaveROMVeltrane_c::idleRebuildStep() {
  endEditsForWaveMix();
  BuildGuard guard(*this);
  if (!guard.held()) return false;  // what is pending stays for the next idle
  if (rebuildMissed_.exchange(false)) {
    // A change or a rebuild found the lock held past its wait: every curve is rebuilt, step
    // by step, from texts of the right lengths.
    validateCurves();
    for (int curve = CurveFilter; curve <= CurveWaveB; ++curve) markStale(curve);
  }
  if (soundingChanged_.load()) {
    followSounding();
    return true;
  }
  for (int curve = CurveFilter; curve <= CurveWaveB; ++curve) {
    const int s = slotOf(curve);
    if (!pending_[s]) continue;
    pending_[s] = false;
    if (rebuildStep(curve) && listener_ != nullptr)
      listener_(listenerContext_, (curve == CurveFilter ? 1385 : 1377) + 17 * oscillator_);
    return true;
  }
  return true;
}

bool WaveROMVeltrane_c::rebuildStep(int curve) {
  const int s = slotOf(curve);
  const int c = changeCounter_[s];
  for (int k = 0; k < 6; ++k) {
    if (chunkStamp_[s][k] == c) continue;
    if (curve == CurveFilter) {
      const int first = std::max(kChunkFirst[k], 1);
      buildFrames(0, first, kChunkLast[k]);
      buildFrames(1, first, kChunkLast[k]);
    } else {
      buildFrames(curve, kChunkFirst[k], kChunkLast[k]);
    }
    chunkStamp_[s][k] = c;
    pending_[s] = true;
    return false;
  }
  if (active && storesOk_) {
    // The finish: the block in the making gets whatever frames it still lacks (a full
    // rebuild meanwhile may have made it needless), is normalised and goes to the voices.
    if (curve == CurveFilter) {
      settleWave(0);
      settleWave(1);
      buildFilterDisplay();
    } else {
      settleWave(curve);
    }
    mixWavesLocked();
  }
  return true;
}
