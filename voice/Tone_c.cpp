/*
 * Computes the modulation of one voice. startVoice() derives the note's source values, and
 * buildModulationOrder() turns matrix rows into lists of source, amount and destination pointers.
 * updateControlRate() then applies the block lists and takes a snapshot, and applyTickModulation()
 * goes back to that snapshot before it applies the tick lists. Sources and destinations have to be
 * connected before the lists are built, because the entries copy their pointers. The derived lists
 * are not applied here but can be read through modulationList().
 */
#include "voice/Tone_c.h"

#include <cmath>
#include <cstring>

#include "framework/ParaSet_c.h"
#include "platform/os/Random.h"

namespace {

constexpr float kPressureRate = 1400.0f;
constexpr float kPressureMinK = 0.0025f;
constexpr float kPressureMaxK = 0.25f;
constexpr int32_t kPressureEvery = 64;    // pressure is smoothed once per 64 samples
constexpr int32_t kTickStep = 8;
constexpr int32_t kTickWrapAt = 0x7fff0000;  // a multiple of 64; keeps the counter positive
constexpr int32_t kSlowDepthLimit = 6;
constexpr float kBendScale = 0.02083333f;
constexpr float kDownFollowsUp = -1e-7f;

int32_t clampKey(int32_t v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

}  // namespace

Tone_c::Tone_c() {
  // Unconnected slots point at real cells, so list entries built from them can be applied: a
  // source reads constantOne_ and a destination writes into dummyCell_. The lists begin with their
  // end mark, an entry without a source.
  for (DestinationSlot& d : dests_) d.value = &dummyCell_;
  for (SourceSlot& s : sources_) s.value = &constantOne_;
  for (auto& list : lists_) list[0] = ModEntry{};
}

void Tone_c::setSampleRate(float rate) {
  PartGroup_c::setSampleRate(rate);
  // At 48000 Hz k is 1400 / 48000, about 0.029, and it is used once per 64 samples. The limits
  // hold it at 0.25 for rates below 5600 Hz, and a NaN takes the lower limit.
  float k = kPressureRate / rate;
  if (std::isnan(k) || k < kPressureMinK) k = kPressureMinK;
  if (k > kPressureMaxK) k = kPressureMaxK;
  pressureK_ = k;
}

// Refuses a bad set of arguments as a whole and keeps the earlier binding. The blocks are used
// through raw pointers, so they must stay valid while the voice uses them, and both must hold
// length bytes.
void Tone_c::bind(ToneSynth* synth, Part_c* boundPart, int32_t voiceIndex, void* workingBlock,
                  void* workingSnapshot, int32_t length, int32_t rowSnapshotLength) {
  if (synth == nullptr || boundPart == nullptr) return;
  if (length < 0 || rowSnapshotLength < 0) return;
  if (length > 0 && (workingBlock == nullptr || workingSnapshot == nullptr)) return;
  toneSynth_ = synth;
  boundPart_ = boundPart;
  voiceIndex_ = voiceIndex;
  workingBlock_ = static_cast<uint8_t*>(workingBlock);
  workingSnapshot_ = static_cast<uint8_t*>(workingSnapshot);
  workingLength_ = length;
  rowSnapshotLength_ = rowSnapshotLength > kRowSnapshotBytes ? kRowSnapshotBytes : rowSnapshotLength;
}

void Tone_c::startVoice(int32_t instrumentIndex, const NoteC_c& note, bool retrigger, bool legato) {
  atSnapshot_ = false;
  if (toneSynth_ == nullptr) return;

  instrumentIndex_ = instrumentIndex;
  instrument_ = toneSynth_->toneInstrument(instrumentIndex);
  playedNote_ = note;
  boundParams_ = nullptr;
  if (boundPart_ != nullptr) {
    const ParaSet_c* set = boundPart_->getParaSet();
    if (set != nullptr && set->isValidCopy(instrumentIndex)) boundParams_ = set->getCopy(instrumentIndex);
  }
  tickCounter_ = 0;

  const float key = static_cast<float>(clampKey(note.note));
  bipolarKey_ = key / 127.0f * 2.0f - 1.0f;
  float curve = 2.0f * std::fabs(bipolarKey_) * bipolarKey_;
  keyCurve_ = curve < -1.0f ? -1.0f : (curve > 1.0f ? 1.0f : curve);
  keyFrom60_ = (key - 60.0f) * kKeyScale;
  keyFrom63_ = (key - 63.0f) * kKeyScale;

  const float vel = static_cast<float>(clampKey(note.velocity));
  float m = toneSynth_->velocityCurve();
  m = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
  // Blends an exponential curve with a straight line by m. Velocity 64 gives about 0.04 on the
  // first and 0.50 on the second, so m = 0.5 yields about 0.27; velocity 127 gives 1 on both.
  velocity_ = std::exp((vel - 127.0f) * 0.05f) * (1.0f - m) + (vel / 127.0f) * m;
  bipolarVelocity_ = 2.0f * velocity_ - 1.0f;

  setPressure(instrument_ != nullptr ? instrument_->channelPressure() : 0.0f);
  pressure_ = pressureTarget_;
  pressureMinusOne_ = pressureTarget_ - 1.0f;

  alternating_ = instrument_ != nullptr ? instrument_->alternatingValue() : 0.0f;
  randomUnipolar_ = static_cast<float>(plat::rand15()) / static_cast<float>(plat::kRandMax);
  randomBipolar_ = static_cast<float>(plat::rand15()) / static_cast<float>(plat::kRandMax) * 2.0f - 1.0f;

  Note_c childNote(clampKey(note.note), clampKey(note.velocity));
  PartGroup_c::noteOn(instrumentIndex, childNote, retrigger, legato);

  samplesSinceTick_ = 0;

  const float semitone = toneSynth_->tuningSemitoneFactor();
  bendUp_ = toneSynth_->pitchBendUpAmount(instrumentIndex) * kBendScale;
  bendDown_ = toneSynth_->pitchBendDownAmount(instrumentIndex) * kBendScale;
  // A negative down amount means that it follows the up amount. The copy is made before the tuning
  // factor is applied, so both are multiplied by it once.
  if (bendDown_ < kDownFollowsUp) bendDown_ = bendUp_;
  bendUp_ *= semitone;
  bendDown_ *= semitone;
}

void Tone_c::setPressure(float target) { pressureTarget_ = target; }

bool Tone_c::renderBlock(int32_t) { return true; }

// The neutral value is what updateControlRate() puts into the cell before modulation: 0 where
// entries add, 1 where they multiply. Register before buildModulationOrder(), which copies the
// pointer into the lists.
void Tone_c::registerDestination(int32_t destination, int32_t workingIndex, bool additive) {
  if (!inRange(destination, kDestinations) || !inRange(workingIndex, kWorkingValues)) return;
  DestinationSlot& d = dests_[destination];
  d.value = &working_[workingIndex];
  d.additive = additive ? 1 : 0;
  d.derived = 0;
  neutral_[workingIndex] = additive ? 0.0f : 1.0f;
}

void Tone_c::setSource(int32_t i, const float* value, bool slow, bool unipolar, bool negative) {
  if (!inRange(i, kSources) || value == nullptr) return;
  sources_[i] = SourceSlot{value, static_cast<uint8_t>(slow), static_cast<uint8_t>(unipolar),
                           static_cast<uint8_t>(negative)};
}

void Tone_c::setDestination(int32_t i, float* value, bool additive, bool derived) {
  if (!inRange(i, kDestinations) || value == nullptr) return;
  dests_[i] = DestinationSlot{value, static_cast<uint8_t>(additive), static_cast<uint8_t>(derived)};
}

float* Tone_c::destination(int32_t i) { return inRange(i, kDestinations) ? dests_[i].value : nullptr; }

float* Tone_c::sourceValues(int32_t row) { return inRange(row, kRows) ? &rowAmounts_[row] : nullptr; }

bool Tone_c::isUnipolarSource(int32_t i) const { return inRange(i, kSources) && sources_[i].unipolar != 0; }

bool Tone_c::isNegativeSource(int32_t i) const { return inRange(i, kSources) && sources_[i].negative != 0; }

bool Tone_c::isAdditiveDestination(int32_t i) const {
  return inRange(i, kDestinations) && dests_[i].additive != 0;
}

const Tone_c::ModEntry* Tone_c::modulationList(ModList list) const {
  return (list >= 0 && list < kListCount) ? lists_[list] : nullptr;
}

// Entries run in list order and read their amounts at that moment. Within a list, an entry that
// changes another row's amount therefore has to stand before that row's entry, which
// buildModulationOrder() arranges.
void Tone_c::applyAdditive(const ModEntry* e) {
  if (e == nullptr) return;
  for (; e->source != nullptr; ++e) *e->dest += *e->source * *e->amount;
}

void Tone_c::applyMultiplicative(const ModEntry* e) {
  if (e == nullptr) return;
  for (; e->source != nullptr; ++e) *e->dest *= 1.0f + *e->source * *e->amount;
}

void Tone_c::smoothPressure() {
  // The counter moves by 8 per call, so this runs on the first call and then on every eighth. With
  // k = 0.25, a step from 0 to 1 goes 0.25, 0.4375 and so on.
  if (tickCounter_ % kPressureEvery == 0) {
    pressure_ = (1.0f - pressureK_) * pressure_ + pressureK_ * pressureTarget_;
    pressureMinusOne_ = pressure_ - 1.0f;
  }
  tickCounter_ += kTickStep;
  if (tickCounter_ >= kTickWrapAt) tickCounter_ -= kTickWrapAt - kPressureEvery;
}

// Of the three areas only working_ is reset here, so workingBlock_ and rowAmounts_ must hold fresh
// values before the call, or additions to them would pile up. The snapshots are taken after both
// block lists, so ticks start from the modulated state.
void Tone_c::updateControlRate() {
  for (int32_t i = 0; i < kWorkingValues; ++i) working_[i] = neutral_[i];
  applyAdditive(lists_[BlockAdditive]);
  applyMultiplicative(lists_[BlockMultiplicative]);
  if (workingLength_ > 0) std::memcpy(workingSnapshot_, workingBlock_, static_cast<size_t>(workingLength_));
  if (rowSnapshotLength_ > 0) std::memcpy(rowSnapshot_, rowAmounts_, static_cast<size_t>(rowSnapshotLength_));
  std::memcpy(workingSnap_, working_, sizeof working_);
  atSnapshot_ = true;
}

void Tone_c::applyTickModulation() {
  smoothPressure();
  // Every tick starts from the block-rate result, so tick modulation never accumulates.
  if (tickWorkWritesBlock_ || !atSnapshot_) {
    if (workingLength_ > 0) std::memcpy(workingBlock_, workingSnapshot_, static_cast<size_t>(workingLength_));
    if (rowSnapshotLength_ > 0) std::memcpy(rowAmounts_, rowSnapshot_, static_cast<size_t>(rowSnapshotLength_));
    std::memcpy(working_, workingSnap_, sizeof working_);
  }
  applyAdditive(lists_[TickAdditive]);
  applyMultiplicative(lists_[TickMultiplicative]);
  // With both tick lists empty nothing was changed after the restore, so the next tick can skip
  // the copies unless tickWorkWritesBlock_ asks for them.
  atSnapshot_ = lists_[TickAdditive][0].source == nullptr && lists_[TickMultiplicative][0].source == nullptr;
}

int32_t Tone_c::rowSource(int32_t row) const {
  return buildMatrix_->getValue(instrumentIndex_, buildFirstSource_ + row);
}

int32_t Tone_c::rowDestination(int32_t row) const {
  return buildMatrix_->getValue(instrumentIndex_, buildFirstDestination_ + row);
}

bool Tone_c::isSlowRow(int32_t row, int32_t depth) const {
  // Ends the recursion when rows modulate each other's amounts, for example row 0 that of row 1
  // and row 1 that of row 0.
  if (depth > kSlowDepthLimit) return true;
  if (buildMatrix_ == nullptr || !inRange(row, buildRows_)) return false;
  int32_t s = rowSource(row);
  if (s < 0) return false;
  if (s >= kSources) s = kSources - 1;
  bool result = sources_[s].slow != 0;
  if (result && buildFirstDepth_ >= 0 && row < buildDepths_) {
    for (int32_t i = 0; i < buildRows_; ++i) {
      // Rows without a source add nothing to the amount, so they do not decide its rate.
      if (i == row || rowSource(i) < 0) continue;
      if (rowDestination(i) == buildFirstDepth_ + row) result = isSlowRow(i, depth + 1);
    }
  }
  return result;
}

// Sorts the matrix rows so that a row modulating another row's amount comes before it. Such a row
// gets the level of the row it acts on plus one: if row 2 acts on row 1 and row 1 on row 0, the
// levels are 2, 1 and 0, and the rows are taken in that order. startVoice() must have set the
// instrument index. An early return leaves the previous lists in use.
void Tone_c::buildModulationOrder(Part_c* matrix, int32_t firstSource, int32_t firstAmount,
                                  int32_t firstDestination, int32_t firstRowDepth, int32_t rowCount,
                                  int32_t depthCount) {
  (void)firstAmount;  // the entries point at the voice's row amounts, which the voice fills
  atSnapshot_ = false;
  if (matrix == nullptr) return;
  const ParaSet_c* set = matrix->getParaSet();
  if (set == nullptr || !set->isValidCopy(instrumentIndex_)) return;
  if (matrix->getParameter(instrumentIndex_, firstSource) == nullptr) return;

  const int32_t rows = rowCount < 0 ? 0 : (rowCount > kRows ? kRows : rowCount);
  // A depth destination stands for the amount of a row of this matrix, so there are at most
  // as many as there are rows.
  const int32_t depths = depthCount < 0 ? 0 : (depthCount > rows ? rows : depthCount);
  buildMatrix_ = matrix;
  buildFirstSource_ = firstSource;
  buildFirstDestination_ = firstDestination;
  buildFirstDepth_ = firstRowDepth;
  buildRows_ = rows;
  buildDepths_ = depths;

  int32_t src[kRows];
  int32_t dst[kRows];
  int32_t level[kRows];
  for (int32_t r = 0; r < rows; ++r) {
    src[r] = rowSource(r);
    dst[r] = rowDestination(r);
    level[r] = 0;
  }
  const bool depthWindow = firstRowDepth >= 0;
  // Gives the row whose amount destination d stands for, or -1 for an ordinary one. With
  // firstRowDepth 40 and 8 depths, 43 is row 3 and 48 is ordinary.
  auto depthRow = [&](int32_t d) -> int32_t {
    if (!depthWindow || d < firstRowDepth || d - firstRowDepth >= depths) return -1;
    return d - firstRowDepth;
  };

  // Levels only grow and are capped, so this settles; the pass limit is a guard.
  const int32_t maxPasses = rows * (depths + 2) + 2;
  for (int32_t pass = 0; pass < maxPasses; ++pass) {
    bool changed = false;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t j = depthRow(dst[r]);
      if (j < 0) continue;
      int32_t v = level[j] + 1;
      if (v > depths + 1) v = depths + 1;
      if (level[r] != v) {
        level[r] = v;
        changed = true;
      }
    }
    if (!changed) break;
  }
  int32_t top = 0;
  for (int32_t r = 0; r < rows; ++r)
    if (level[r] > top) top = level[r];

  int32_t used[kListCount] = {};
  for (int32_t t = top; t >= 0; --t) {
    for (int32_t r = 0; r < rows; ++r) {
      if (level[r] != t || src[r] < 0 || dst[r] < 0) continue;
      const int32_t s = src[r] > kSources - 1 ? kSources - 1 : src[r];
      const int32_t d = dst[r] > kDestinations - 1 ? kDestinations - 1 : dst[r];
      int32_t pair;
      if (dests_[d].derived != 0) pair = DerivedAdditive;
      else if (isSlowRow(r, 0)) pair = BlockAdditive;
      else pair = TickAdditive;
      const int32_t list = pair + (dests_[d].additive != 0 ? 0 : 1);
      // Rows beyond the capacity are dropped. The end mark written below still needs a slot of its
      // own, so a list must have room for kListCapacity + 1 entries.
      if (used[list] >= kListCapacity) continue;
      lists_[list][used[list]++] = ModEntry{sources_[s].value, &rowAmounts_[r], dests_[d].value};
    }
  }
  for (int32_t l = 0; l < kListCount; ++l) lists_[l][used[l]] = ModEntry{};
}

// The second source is the value minus 1, so a range of 0..1 becomes -1..0. A number out of range
// or a null pointer leaves that slot as it was.
void Tone_c::connectInput(int32_t positive, int32_t negative, const float* value, const float* minusOne) {
  if (inRange(positive, kSources) && value != nullptr) setSource(positive, value, true, true, false);
  if (inRange(negative, kSources) && minusOne != nullptr) setSource(negative, minusOne, true, true, true);
}

void Tone_c::connectControllerSources(ToneInstrument* instrument, int32_t instrumentIndex, int32_t modWheel,
                                      int32_t modWheelNegative, int32_t aftertouch,
                                      int32_t aftertouchNegative) {
  if (toneSynth_ == nullptr) return;
  for (int which = 0; which < 2; ++which) {
    const bool at = which == 1;
    const int32_t positive = at ? aftertouch : modWheel;
    const int32_t negative = at ? aftertouchNegative : modWheelNegative;
    // Wheel and aftertouch share the setting numbers, so the wheel slots can read pressure and the
    // aftertouch slots the wheel. Settings 5 to 8 give Source1 to the wheel and Source2 to
    // aftertouch; an unknown number leaves the slots unchanged.
    const int32_t setting = toneSynth_->controllerSourceSetting(instrumentIndex, at);
    if (setting == 1) {
      connectInput(positive, negative, &pressure_, &pressureMinusOne_);
      continue;
    }
    ControllerInput input;
    switch (setting) {
      case 0: input = ControllerInput::ModWheel; break;
      case 2: input = ControllerInput::Breath; break;
      case 3: input = ControllerInput::Foot; break;        // "Expression C." reads controller 4
      case 4: input = ControllerInput::Expression; break;  // "Foot Contr." reads controller 11
      case 5: case 6: case 7: case 8:
        input = at ? ControllerInput::Source2 : ControllerInput::Source1;
        break;
      default: continue;
    }
    if (instrument == nullptr) continue;
    connectInput(positive, negative, instrument->controllerInput(input, false),
                 instrument->controllerInput(input, true));
  }
}
