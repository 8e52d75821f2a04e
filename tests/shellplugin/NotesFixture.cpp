/*
 * Plays notes as plain cosine waves and keeps counts of what happened, so that tests can check
 * voice handling from the output and from probes. Opening the synth ties instruments, voices and
 * the program part to it. For each block the synth notes the length and passes the slot to its
 * instrument, and the voices add their samples straight into the synth's output pointers. Voices
 * reach the block length, sample rate and transposition through their owner pointer, so they stay
 * silent until opening has set it.
 */
#include "NotesFixture.h"

#include <cmath>
#include <new>

#include "framework/AllocationShortage.h"

#include "framework/ParaDesc_c.h"
#include "framework/ParaSet_c.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

// ---- Program ----------------------------------------------------------------------------------

void NotesProgramPart::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, Count);
  // A set that is already initialised keeps its description and values; only a fresh, valid one is
  // filled in.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  ParaDesc_c* d = paraSet->getDesc(Transpose);
  d->type = ParamType::Integer;
  d->name = "Transpose";
  d->unit = "";
  d->min = -24;
  d->max = 24;
  d->defaultValue = 0;
  d->applyDecimals();
  paraSet->getParameter(0, Transpose)->reset();
  paraSet->initCopies();
}

// ---- Voice ----------------------------------------------------------------------------------

void CosineTone::startVoice(int32_t slot, const NoteC_c& note, bool retrigger, bool legato) {
  Tone_c::startVoice(slot, note, retrigger, legato);
  ++starts;
  lastLegato = legato;
  lastRetrigger = retrigger;
  if (!legato) phase_ = 0.0;  // a legato start keeps the running wave
  transpose_ = owner != nullptr ? owner->program.getValue(slot, NotesProgramPart::Transpose) : 0;
  // Velocity 127 gives a peak of 0.5 and velocity 64 about 0.25, which leaves headroom when voices
  // add up.
  amplitude_ = 0.5f * static_cast<float>(note.velocity) / 127.0f;
  // Both ramps go back to -1, so a reused voice does not inherit the release or fade of its last
  // note.
  releaseLeft_ = -1;
  fadeLeft_ = -1;
  ended_ = false;
  endNow = false;
}

void CosineTone::noteOff(int copy, Note_c note) {
  Tone_c::noteOff(copy, note);
  ++releases;
  // A repeated note-off must not restart a release that is already running.
  if (releaseLeft_ < 0) releaseLeft_ = kReleaseSamples;
}

void CosineTone::tick() {
  ++fades;
  fadeLeft_ = kFadeSamples;
}

// Returns true once the voice has ended; an ended voice adds nothing to the output.
bool CosineTone::renderBlock(int32_t n) {
  ++renders;
  renderedNewest = isNewestVoice();
  if (owner != nullptr) renderOrder = owner->nextRenderOrder();
  if (endNow) ended_ = true;
  if (ended_ || owner == nullptr) return true;
  const auto* inst = static_cast<const Instrument_c*>(owner->instrumentObject(instrumentIndex()));
  // Distance in semitones from key 69, which sounds at 440 Hz: key 69 with a transposition of 12
  // gives 880 Hz.
  double semis = playedNote().note + transpose_ - 69.0;
  // The bend ranges are fractions of 48 semitones: a wheel at 1.0 with a range of 0.25 bends by
  // 12.
  if (inst != nullptr)
    semis += 48.0 * (inst->pitchWheelPositive() * bendUpRange() - inst->pitchWheelNegative() * bendDownRange());
  const double step = kTwoPi * 440.0 * std::pow(2.0, semis / 12.0) / owner->synthSampleRate();
  const int at = inst != nullptr ? inst->renderPosition() : 0;
  float* left = owner->outputPointer(0);
  float* right = owner->outputPointer(1);
  for (int i = 0; i < n; ++i) {
    float gain = amplitude_;
    if (releaseLeft_ >= 0) {
      // Falls from 256/256 to 1/256, then holds at 0, so the rest of a longer block is silent. A
      // fade running at the same time multiplies in: half of each leaves a quarter.
      gain *= static_cast<float>(releaseLeft_) / kReleaseSamples;
      if (releaseLeft_ > 0) --releaseLeft_;
    }
    if (fadeLeft_ >= 0) {
      gain *= static_cast<float>(fadeLeft_) / kFadeSamples;
      if (fadeLeft_ > 0) --fadeLeft_;
    }
    const float v = gain * static_cast<float>(std::cos(phase_));
    phase_ += step;
    // Samples past the block's end are dropped, while phase and ramps still advance.
    if (at + i < owner->blockLength()) {
      if (left != nullptr) left[at + i] += v;
      if (right != nullptr) right[at + i] += v;
    }
  }
  // Wrapping keeps the phase small, so long notes lose no precision.
  phase_ = std::fmod(phase_, kTwoPi);
  if (releaseLeft_ == 0 || fadeLeft_ == 0) ended_ = true;
  return ended_;
}

// ---- Instrument -----------------------------------------------------------------------------

void NotesInstrument::renderSubBlock(int n) {
  // Once the log is full, further lengths are dropped and the count stays at kLog.
  if (subBlockCount < kLog) subBlocks[subBlockCount++] = n;
  Instrument_c::renderSubBlock(n);
}

void NotesInstrument::runEffectChain(int n) {
  Instrument_c::runEffectChain(n);
  // Sounding voices reload the tail. With tailSubBlocks at 3, the instrument is marked as sounding
  // for three more sub-blocks after the last voice.
  if (soundingVoiceCount() > 0) {
    tailLeft = tailSubBlocks;
  } else if (tailLeft > 0) {
    --tailLeft;
    setSounding(true);
  }
}

// ---- Product --------------------------------------------------------------------------------

NotesSynth::NotesSynth(audioMasterCallback audioMaster, int slots) : Synth(audioMaster) {
  initialising_.fetch_add(1);
  // Clamped to what the extra array can hold: 0 becomes 1, 9 becomes 4.
  slots_ = slots < 1 ? 1 : (slots > kMaxSlots ? kMaxSlots : slots);
  if (slots_ > 1) configureInstrumentSlots(slots_);
  setUniqueID(vstFourCC('T', 'W', 'N', '1'));
  setOutputConfig(1, 0, 0);
  initialising_.fetch_sub(1);
}

// Stops the timer while the voices and instruments still exist; they are destroyed right after
// this body.
NotesSynth::~NotesSynth() { stopIdleTimer(); }

void NotesSynth::open() {
  if (isOpened()) return;
  initialising_.fetch_add(1);
  Synth::open();
  // If the base class did not open, nothing is attached.
  if (isOpened()) {
    instruments_[0] = &instrument;
    instrument.attachToSynth(this, 0, kVoiceCount, false);
    for (int i = 1; i < slots_; ++i) {
      instruments_[i] = &extra[i - 1];
      extra[i - 1].attachToSynth(this, i, kVoiceCount, false);
    }
    voiceCount_ = kVoiceCount;
    for (int i = 0; i < kVoiceCount; ++i) {
      tones[i].bind(this, &synGloIns(), i, nullptr, nullptr, 0, 0);
      tones[i].owner = this;
      voices_[i] = &tones[i];
    }
    voiceTable().setSlotCount(kVoiceCount);
    int row = -1;
    registerPart(&row, &program, 1, 1, 0);
    program.setInstanceIndex(0);
  }
  initialising_.fetch_sub(1);
}

// Recounts from the slots' states and compares the result with the running totals of the table and
// of each instrument in use.
bool NotesSynth::countsAgree() {
  const VoiceTable_c& t = voiceTable();
  int sounding = 0, held = 0;
  int ownSounding[kMaxSlots] = {}, ownHeld[kMaxSlots] = {};
  for (int i = 0; i < t.slotCount(); ++i) {
    const VoiceSlot& s = t.slot(i);
    const bool isSounding = s.state == VoiceHeld || s.state == VoiceReleased || s.state == VoiceFading;
    if (!isSounding) continue;
    ++sounding;
    held += s.state == VoiceHeld ? 1 : 0;
    // A sounding slot with an owner out of range counts only towards the table's totals.
    if (s.ownerIndex >= 0 && s.ownerIndex < kMaxSlots) {
      ++ownSounding[s.ownerIndex];
      ownHeld[s.ownerIndex] += s.state == VoiceHeld ? 1 : 0;
    }
  }
  bool agree = sounding == t.soundingCount() && held == t.heldCount();
  for (int k = 0; k < slots_; ++k) {
    const NotesInstrument& inst = k == 0 ? instrument : extra[k - 1];
    agree = agree && inst.soundingVoiceCount() == ownSounding[k] && inst.heldVoiceCount() == ownHeld[k];
  }
  return agree;
}

void NotesSynth::renderInstrument(int slot, int n) {
  // Must be set before the instrument renders, since the voices check their write position against
  // it.
  blockLength_ = n;
  if (slot == 0) instrument.renderBlock(n);
  else if (slot < slots_) extra[slot - 1].renderBlock(n);
}

VstIntPtr NotesSynth::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  using namespace notesfixture;
  if (index == kNotesCommand && value == kSetTranspose) {
    // The cast drops the fraction: 2.7 sets 2. Voices already sounding keep their pitch until
    // their next start.
    program.setValue(0, NotesProgramPart::Transpose, static_cast<int32_t>(opt));
    return 1;
  }
  if (index != kNotesProbe) return Synth::vendorSpecific(index, value, ptr, opt);
  int starts = 0, legato = 0;
  for (const CosineTone& t : tones) {
    starts += t.starts;
    // Counts voices whose latest start was legato, whereas starts adds up every start of every
    // voice.
    legato += t.lastLegato ? 1 : 0;
  }
  switch (value) {
    case kSounding: return voiceTable().soundingCount();
    case kHeld: return voiceTable().heldCount();
    case kStarts: return starts;
    case kLegatoStarts: return legato;
    case kCountsAgree: return countsAgree() ? 1 : 0;
    default: return 0;
  }
}

std::unique_ptr<Synth> makeNotesSynth(audioMasterCallback audioMaster) { return makeOwned<NotesSynth>(audioMaster); }
