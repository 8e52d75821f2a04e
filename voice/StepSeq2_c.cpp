/*
 * Turns the keys held on an instrument into a timed stream of notes and controller values. Key
 * events fill a pitch-sorted held list; runClock() then cuts each audio block at the gate and step
 * boundaries, where clockStep() starts a step, renderUntilGate() ends its notes and nextStep()
 * moves on and picks the next key. Settings arrive through update(), which takes a lock the clock
 * only tries, and changes that would touch the note lists are left as atomic flags for the next
 * clock or key event. A counter_ of -1 means the clock stands still, and a key of -1 in current_
 * means that no note is chosen.
 */
#include "voice/StepSeq2_c.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/os/Random.h"
#include "voice/ModalGuard_c.h"
#include "voice/Modulator_c.h"
#include "voice/NoteLengthTable.h"

// Entries are padded to eight characters with no separators and follow the order of ArpMode, so a
// new mode needs a full-width entry here, in the aliases and in the declared range.
const char StepSeq2_c::kModeTexts[] =
    "OFF     MOD-ONLYUP      DOWN    UP/DOWN UP/DOWN+DOWN/UP DOWN/UP+RANDOM  CHORD   ASPLAYED";
const char StepSeq2_c::kModeAliases[] =
    "Off     Mod-OnlyUp      Down    Up/Down Up/Down+Down/Up Down/Up+Random  Chord   AsPlayed";
// Five characters per entry, 18 entries for the values 1 to 18; the default 13 is the plain 1/16.
const char StepSeq2_c::kResolutionTexts[] =
    " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64";
const char StepSeq2_c::kFileTexts[] = "Load Save Copy PasteInit ";

namespace {
const char kOffOn[] = "OffOn ";
const char* const kModeAliasList[] = {StepSeq2_c::kModeAliases, nullptr};
const char kModuleName[] = "Arpeggiator";
// Position of "Init" in kFileTexts, counted from 0.
constexpr int kFileInit = 4;

// Names of the step parameters; descriptors keep pointers, so they live for the process.
struct StepNames {
  char name[StepSeq2_c::kSteps][16];
  StepNames() {
    for (int i = 0; i < StepSeq2_c::kSteps; ++i) std::snprintf(name[i], sizeof name[i], "Step %d Data", i);
  }
};
// The local static is built on first use, which the language makes thread-safe, and its address
// stays fixed afterwards.
const StepNames& stepNames() {
  static const StepNames names;
  return names;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr int32_t M(ArpMode m) { return static_cast<int32_t>(m); }
}  // namespace

// Gives the steps the values of the default text, so the clock has usable steps even before any
// parameter is declared or parsed.
StepSeq2_c::StepSeq2_c() {
  StepFields f;
  StepString::parse(StepString::kDefault, f);
  for (Step& s : steps_) {
    s.noteOffset = f.noteOffset;
    s.velocity = f.velocity;
    s.value = static_cast<float>(f.value) * 0.01f;
    s.noteIndex = f.noteIndex;
    s.tie = f.tie ? 1 : 0;
  }
}

int32_t StepSeq2_c::getId() const { return partId("SEQ2"); }

// A null instrument leaves the sequencer unattached, and the entry points that need host_ then
// return early. The step maximum is held within 2 to 32.
void StepSeq2_c::attach(int sequencerIndex, Sequencer2Host* instrument, int maximumSteps) {
  if (instrument == nullptr) return;
  index_ = sequencerIndex;
  host_ = instrument;
  maxSteps_ = clampTo(maximumSteps, 2, kSteps);
}

// Fills the descriptors through copy 0 and only for a set that is not yet initialised; a later
// call on the same set returns before writing anything.
void StepSeq2_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  // maxSteps_ is still -1 when attach() has not run, and the full 32 steps apply then.
  const int32_t maxSteps = maxSteps_ >= 2 ? maxSteps_ : kSteps;
  Modulator_c::declareVersion(p[kVersion]);
  Modulator_c::declareChoice(p[kMode], ParamType::Enumeration, "Op.Mode", "", 0, 10, 0, 8, kModeTexts, kModeAliasList);
  Modulator_c::declareChoice(p[kResolution], ParamType::Enumeration, "Resolution", "Notes", 1, 18, 13, 5,
                             kResolutionTexts);
  Modulator_c::declareNumber(p[kLength], "Length", "Steps", 2, maxSteps, maxSteps < 16 ? maxSteps : 16, 0, 0.0f);
  Modulator_c::declareNumber(p[kOctaves], "Octaves", "Oct", 1, 4, 1, 0, 0.0f);
  Modulator_c::declareNumber(p[kSwing], "Swing", "%", 0, 100, 0, 0, 0.0f);
  Modulator_c::declareNumber(p[kVeloBlend], "Velo Blend", "% as Played", 0, 100, 50, 0, 0.0f);
  // The step texts take the indices 7 to 38, which is why kNoteLength is fixed at 39 in the enum;
  // changing kSteps means moving it too.
  for (int i = 0; i < kSteps; ++i) {
    Parameter_c& s = p[kFirstStep + i];
    ParaDesc_c& d = *s.desc;
    d.type = ParamType::Text;
    d.name = stepNames().name[i];
    d.unit = "";
    d.entryTexts = StepString::kDefault;
    d.flags = 0;  // a step text is no file name
    s.value = 0;
    s.setText(StepString::kDefault);
  }
  Modulator_c::declareNumber(p[kNoteLength], "Note Length", "%", 0, 100, 50, 0, 0.0f);
  Modulator_c::declareChoice(p[kFileIO], ParamType::Enumeration, "File IO", "", 0, 4, 0, 5, kFileTexts);
  Modulator_c::declareChoice(p[kRestart], ParamType::OnOff, "On/Off", "", 0, 1, 1, 3, kOffOn);
  Modulator_c::declareNumber(p[kNoteActive], "Note Active", "", 0, 31, 0, 0, 0.0f);
  Modulator_c::declareChoice(p[kStepTranspose], ParamType::OnOff, "On/Off", "", 0, 1, 1, 3, kOffOn);
  Modulator_c::declareChoice(p[kStepGate], ParamType::OnOff, "On/Off", "", 0, 1, 1, 3, kOffOn);
  paraSet->initCopies();
}

void StepSeq2_c::startNote(int copy, Note_c note, bool retrigger) {
  if (paraSet != nullptr) Part_c::startNote(copy, note, retrigger);
}

// Returns null until the set holds every parameter, so callers that get a pointer may index up to
// kStepGate without further checks.
Parameter_c* StepSeq2_c::params(int copy) const {
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return nullptr;
  return paraSet->getCopy(copy);
}

// ---- Parameters ------------------------------------------------------------------------------

void StepSeq2_c::parseStep(int copy, int i) {
  Parameter_c* p = params(copy);
  if (p == nullptr || i < 0 || i >= kSteps) return;
  const Parameter_c& t = p[kFirstStep + i];
  StepFields f;
  // A text that does not parse leaves the step as it was, so a half-typed entry cannot blank a
  // step that is playing.
  if (t.type() != ParamType::Text || !StepString::parse(t.textBuffer(), f)) return;  // keeps its values
  Step& s = steps_[i];
  s.noteOffset = f.noteOffset;
  s.velocity = f.velocity;
  // The text holds a percentage; 50 becomes 0.5.
  s.value = static_cast<float>(f.value) * 0.01f;
  s.noteIndex = f.noteIndex;
  s.tie = f.tie ? 1 : 0;
}

// Stores the play position and length in the first two characters of every step text, each plus
// one so that neither can be the zero that ends a string. Position 4 of 16 gives the bytes 5 and
// 17; a negative position is written like position 0.
void StepSeq2_c::writeStepPositions(int32_t position, int32_t length) {
  Parameter_c* p = params(copyIndex());
  if (p == nullptr) return;
  const char b0 = static_cast<char>(clampTo(position < 0 ? 1 : position + 1, 1, 255));
  const char b1 = static_cast<char>(clampTo(length + 1, 1, 255));
  for (int i = 0; i < kSteps; ++i) {
    Parameter_c& t = p[kFirstStep + i];
    const char* old = t.textBuffer();
    if (t.type() != ParamType::Text || old == nullptr) continue;
    // Only texts of exactly the standard length are touched; this also guarantees that the memcpy
    // below, terminator included, stays inside the old text.
    if (strnlen(old, StepString::kLength + 1) != static_cast<size_t>(StepString::kLength)) continue;
    // Skips the write when both bytes already match, so repeated calls cost little.
    if (old[0] == b0 && old[1] == b1) continue;
    // Same length: rewritten in place, no allocation on the audio thread.
    char text[StepString::kLength + 1];
    std::memcpy(text, old, sizeof text);
    text[0] = b0;
    text[1] = b1;
    t.setText(text);
  }
}

// Copies the parameters into the members the clock reads, clamping most of them on the way. An
// index of -1 means everything may have changed and reparses all steps; a step index reparses just
// that one.
void StepSeq2_c::update(int reason, int copy, int index) {
  if (reason == UpdateRefresh || host_ == nullptr || synth == nullptr) return;
  if (copy >= 0 && copy != copyIndex()) return;  // a copy this sequencer does not play
  const ScopedLock_c settings(settingsLock_);
  const int c = copyIndex();
  const Parameter_c* p = params(c);
  if (p == nullptr) return;

  const int32_t oldMode = mode_;
  mode_ = clampTo(p[kMode].value, 0, M(ArpMode::AsPlayed));
  resolution_ = clampTo(p[kResolution].value, 1, 18);
  length_ = clampTo(p[kLength].value, 2, kSteps);
  // Shortening the pattern can leave the position outside it: at step 12, a new length of 8 sends
  // it back to step 0. The octave below is pulled to the new top instead.
  if (position_ >= length_) position_ = 0;
  noteLength_ = static_cast<float>(p[kNoteLength].value) * 0.01f;
  octaves_ = clampTo(p[kOctaves].value, 1, 4);
  if (octave_ >= octaves_) octave_ = octaves_ - 1;
  swing_ = static_cast<float>(clampTo(p[kSwing].value, 0, 100)) * 0.01f;
  veloBlend_ = static_cast<float>(clampTo(p[kVeloBlend].value, 0, 100)) * 0.01f;
  restartOnChord_ = p[kRestart].value != 0;
  stepTranspose_ = p[kStepTranspose].value != 0;
  stepGate_ = p[kStepGate].value != 0;
  writeStepPositions(position_, length_);

  if (index == -1)
    for (int i = 0; i < kSteps; ++i) parseStep(c, i);
  else if (index >= kFirstStep && index < kFirstStep + kSteps)
    parseStep(c, index - kFirstStep);

  // From here on only a mode change matters, and a full update may contain one.
  if (index != -1 && index != kMode) return;
  if (mode_ == M(ArpMode::ModOnly) && oldMode != mode_) heldFlagsPending_.store(true);
  const bool leavesArp = isArpeggiating(oldMode) && !isArpeggiating(mode_);
  const bool intoChord = isArpeggiating(oldMode) && oldMode != M(ArpMode::Chord) && mode_ == M(ArpMode::Chord);
  // A step counts as sounding when its velocity is not 0, the hold value 128 included, and the
  // clock is running. Leaving the arpeggio modes, or going into CHORD from another of them, needs
  // a restart only then; entering them from OFF or MOD-ONLY asks for one regardless.
  const bool stepSounds = stepAt(position_).velocity > 0 && counter_ >= 0;
  const bool intoArp = !isArpeggiating(oldMode) && isArpeggiating(mode_);
  if (((leavesArp || intoChord) && stepSounds) || intoArp) {
    if (index_ == 0) host_->requestSequencerResync();
    restartPending_.store(true);
  }
}

// exchange() reads and clears each flag in one step, so a request set meanwhile by another thread
// is either handled now or kept for the next call. The restart also empties the held list, so keys
// pressed before the change have to be pressed again.
void StepSeq2_c::applyPendingModeChange() {
  if (heldFlagsPending_.exchange(false))
    for (HeldNote& h : held_) h.released = h.voiceEnded = 0;
  if (restartPending_.exchange(false)) restart(true);
}

// Resets the copies from first up to but not including end, while keeping each one's mode. The
// mode is read before the reset and put back after it, and MOD-ONLY copies get their own default
// step text.
void StepSeq2_c::resetCopies(int first, int end) {
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return;
  for (int c = first; c < end; ++c) {
    if (!paraSet->isValidCopy(c)) continue;
    parameterWillChange(c, -1);
    const int32_t m = paraSet->getValue(c, kMode);
    paraSet->resetCopy(c);
    if (m == M(ArpMode::ModOnly))
      for (int i = 0; i < kSteps; ++i) paraSet->setText(c, kFirstStep + i, StepString::kModOnlyDefault);
    paraSet->setValue(c, kMode, m);
    parameterChanged(c, -1);
  }
}

void StepSeq2_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (synth == nullptr || host_ == nullptr || !active || paraSet == nullptr) return;
  if (index == kFileIO) {
    // Every file operation is an editor action that may open a modal window (file dialog or
    // question) or replace the settings: never from the audio thread or inside a load.
    const int32_t op = paraSet->getValue(copy, kFileIO);
    // A refused operation is counted in droppedFileOps_ and not retried. Of the operations that
    // pass, just the initialisation asks for confirmation.
    if (!ModalGuard_c::mayAsk()) {
      ModalGuard_c::noteRefused();
      ++droppedFileOps_;
    } else if (op != kFileInit || ModalGuard_c::askYesNo("Initialize", "Initialize the whole Arpeggiator ?")) {
      host_->moduleFileOperation(this, copy, op, kModuleName);
    }
  }
  writeStepPositions(-1, length_);
}

// Returns how far the running step is into a note of the given resolution, as a negative sample
// count: a counter of 5000 against a note of 2000 samples gives -1000. With previous set it uses
// the counter from the start of the latest clocked block. The result is 0 when the mode is off,
// the clock is stopped or the index lies below this sequencer's own resolution.
float StepSeq2_c::stepPhase(bool previous, int resolutionIndex) {
  if (mode_ == M(ArpMode::Off) || resolutionIndex < resolution_) return 0.0f;
  const int32_t c = previous ? counterAtRender_ : counter_;
  if (c <= 0) return 0.0f;
  const double length = noteLengthSeconds(resolutionIndex) * static_cast<double>(sampleRate);
  if (!(length > 0.0) || !std::isfinite(length)) return 0.0f;
  return static_cast<float>(-std::fmod(static_cast<double>(c), length));
}

// ---- Held notes ------------------------------------------------------------------------------

void StepSeq2_c::noteOn(const NoteC_c& n, const NoteC_c& p) {
  if (host_ == nullptr) return;
  applyPendingModeChange();
  if (mode_ == M(ArpMode::Off)) {
    if (index_ == 0) host_->playNote(n, p);
    return;
  }
  if (mode_ == M(ArpMode::ModOnly) && index_ == 0) {
    // Asked before the note is played, as the new voice could otherwise be counted. With nothing
    // sounding, this key counts as the first of a new phrase and addHeldNote() realigns the clock.
    if (host_->soundingVoiceCount() <= 0) emptied_ = true;
    host_->playNote(n, p);
  }
  addHeldNote(n, p);
}

// Enters a key and, if it is the first of a phrase, sets the clock, the direction and the starting
// octave. A key beyond the 32 held ones is ignored.
void StepSeq2_c::addHeldNote(const NoteC_c& n, const NoteC_c& p) {
  if (heldCount_ >= kMaxHeld) return;
  HeldNote& h = held_[heldCount_];
  h.note = n;
  h.played = p;
  h.order = orderCounter_++;
  h.released = h.voiceEnded = 0;
  ++heldCount_;
  // A key that joins a chord while its step's gate is open sounds at once. At counter 0 this is
  // not needed, because clockStep() is about to start the whole chord. It must happen before the
  // sort, while the new key is still the last entry.
  if (mode_ == M(ArpMode::Chord) && heldCount_ >= 2 && counter_ > 0 && counter_ < gate_) {
    const int32_t v = stepAt(position_).velocity;
    if (v >= 1 && v <= 127) triggerChordNote(heldCount_ - 1);
  }
  sortHeldNotes();

  // A phrase begins when a first key arrives with no current note, or after the held list ran
  // empty even if the clock is still finishing a step.
  if ((heldCount_ == 1 && current_.note.note < 0) || emptied_) {
    resyncPending_ = true;
    emptied_ = false;
    // Counter 0 makes the next clockStep() start a step. Without restart on a new chord, a running
    // clock finishes its present step and only its next one is realigned.
    if (counter_ == -1 || restartOnChord_) counter_ = 0;
    if (restartOnChord_) {
      releaseSounding();
      position_ = 0;
    }
    takeEntry(0);
    writeStepPositions(position_, length_);
    host_->notifyStepPosition(index_, position_);
    const bool downUp = mode_ == M(ArpMode::DownUp) || mode_ == M(ArpMode::DownUpPlus);
    octave_ = 0;
    goingUp_ = !downUp;
    // The modes that begin downwards start in the top octave, the others in octave 0.
    if (downUp || mode_ == M(ArpMode::Down)) octave_ = octaves_ - 1;
  }
}

// Bubble sort over at most 32 entries. The strict comparison leaves equal keys in their order of
// arrival and guarantees that the loop ends. The pick methods rely on this pitch order.
void StepSeq2_c::sortHeldNotes() {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < heldCount_; ++i) {
      if (held_[i].note.note > held_[i + 1].note.note) {
        const HeldNote t = held_[i];
        held_[i] = held_[i + 1];
        held_[i + 1] = t;
        swapped = true;
      }
    }
  }
}

// Removes the first entry with this key and closes the gap; a key held twice needs two calls. The
// freed slot gets key -1.
void StepSeq2_c::removeHeldNote(int32_t key) {
  for (int i = 0; i < heldCount_; ++i) {
    if (held_[i].note.note != key) continue;
    for (int j = i; j + 1 < heldCount_; ++j) held_[j] = held_[j + 1];
    HeldNote& last = held_[heldCount_ - 1];
    last = HeldNote{};
    last.note.note = last.played.note = -1;
    if (--heldCount_ == 0) emptied_ = true;
    return;
  }
}

// Empties both lists without sending any stop, so sounding notes have to be released beforehand.
void StepSeq2_c::clearHeldNotes() {
  for (HeldNote& h : held_) {
    h = HeldNote{};
    h.note.note = h.played.note = -1;
  }
  heldCount_ = 0;
  for (NoteC_c& s : sounding_) s.clear();
  soundingCount_ = 0;
}

void StepSeq2_c::noteOff(const NoteC_c& n) {
  if (host_ == nullptr) return;
  applyPendingModeChange();
  if (mode_ == M(ArpMode::Off)) {
    if (index_ == 0) host_->stopNote(n);
    return;
  }
  if (mode_ == M(ArpMode::ModOnly)) {
    if (index_ == 0) host_->stopNote(n);
    // In MOD-ONLY the held entry keeps the step clock alive while its voice rings out, so it goes
    // only when the key is up and the voice has ended, whichever comes last. voiceEnded() does the
    // other half.
    for (int i = 0; i < heldCount_; ++i) {
      HeldNote& h = held_[i];
      if (h.note.note != n.note || h.released) continue;
      h.released = 1;
      if (h.voiceEnded) removeHeldNote(n.note);
      return;
    }
    return;
  }
  // In the arpeggio modes only the held key goes; notes already started end at their gate.
  removeHeldNote(n.note);
}

void StepSeq2_c::voiceEnded(const NoteC_c& n) {
  applyPendingModeChange();
  if (mode_ != M(ArpMode::ModOnly)) return;
  for (int i = 0; i < heldCount_; ++i) {
    HeldNote& h = held_[i];
    if (h.note.note != n.note || h.voiceEnded) continue;
    h.voiceEnded = 1;
    if (h.released) removeHeldNote(n.note);
    return;
  }
}

void StepSeq2_c::voiceRestarted(const NoteC_c& n) {
  applyPendingModeChange();
  if (mode_ != M(ArpMode::ModOnly)) return;
  for (int i = 0; i < heldCount_; ++i) {
    HeldNote& h = held_[i];
    if (h.note.note != n.note || !h.voiceEnded) continue;
    h.voiceEnded = 0;
    return;
  }
}

// Finds the correction that brings the next step boundary onto the song's grid. With steps of 6000
// samples, position 13000 is 1000 past a line and gives -1000, so the step ends at 18000. Position
// 17000 is 5000 past and gives +1000, ending at 24000. Taking the nearer line keeps the corrected
// step, before swing, at half a step or more.
void StepSeq2_c::syncToTransport(double barLength, double position, double barIndex) {
  syncOffset_ = 0.0f;
  if (paraSet == nullptr || !lockToSong_) return;
  const double l = NoteLengthTable::quarters(resolution_) * 60.0 * CurrentTempo::reciprocal() * sampleRate;
  if (!(l > 0.0) || !std::isfinite(l)) return;
  double f = std::fmod(position + barLength * barIndex, l);
  if (f < 0.0) f += l;
  syncOffset_ = static_cast<float>(f >= l * 0.5 ? l - f : -f);
}

// ---- Step clock ------------------------------------------------------------------------------

void StepSeq2_c::render(int n) {
  if (n > 0 && index_ == 0 && host_ != nullptr) host_->renderSamples(n);
}

// Splits the block into pieces that end at a gate or step boundary, so notes start and stop on the
// exact sample. With 512 samples, counter 2800 and gate 3000, it renders 200, releases the notes
// and renders 312 of the rest.
void StepSeq2_c::runClock(int n) {
  if (n <= 0) return;
  const ScopedLock_c settings(settingsLock_, ScopedLock_c::Mode::Try);
  if (!settings.held()) {
    render(n);
    return;
  }
  applyPendingModeChange();
  if (host_ == nullptr || mode_ == M(ArpMode::Off)) {
    render(n);
    return;
  }
  counterAtRender_ = counter_;
  int remaining = n;
  while (remaining > 0) {
    clockStep();
    // Nothing is running, so the remainder is rendered in one piece.
    if (counter_ < 0) {
      render(remaining);
      return;
    }
    if (counter_ >= gate_) {
      const int32_t end = gate_ + rest_;
      int k = end - counter_;
      if (k > remaining) k = remaining;
      if (k < 0) k = 0;
      render(k);
      counter_ += k;
      remaining -= k;
      if (counter_ >= end) nextStep();
      continue;
    }
    if (gatePending_) {
      // The macro value is read only after the first samples of the step, up to eight, have been
      // rendered. The gate is first pushed past them so that it cannot close meanwhile, and the
      // rest pays for it: gate 3 and rest 5997 become 9 and 5991.
      const int m = remaining < kMacroGateSamples ? remaining : kMacroGateSamples;
      if (gate_ < m + 1) {
        rest_ -= m + 1 - gate_;
        if (rest_ < 0) rest_ = 0;
        gate_ = m + 1;
      }
      // renderUntilGate() returns what it left over, so the difference is what was consumed.
      remaining -= m - renderUntilGate(m);
      applyMacroGate();
      gatePending_ = false;
      continue;
    }
    remaining = renderUntilGate(remaining);
  }
}

// Acts only at counter 0, the first sample of a step: it sends the step's controllers, starts its
// notes and works out its gate and rest.
void StepSeq2_c::clockStep() {
  if (host_ == nullptr || counter_ != 0) return;
  const Step& s = stepAt(position_);
  const bool modOnly = mode_ == M(ArpMode::ModOnly);
  // Velocity 128 marks a hold step: controllers and notes carry on from before and just the timing
  // is renewed. Velocity 0 is a rest, which still sends its controllers.
  if (s.velocity != 128) {
    // The factors are 1/127 and 1/48: velocity 127 becomes 1.0 and an offset of 12 semitones 0.25.
    host_->setLiveController(0, static_cast<float>(s.velocity) * 0.007874016f, modOnly);
    host_->setLiveController(1, static_cast<float>(s.noteOffset) * 0.020833334f, modOnly);
    host_->setLiveController(2, s.value, modOnly);
    if (s.velocity != 0 && !modOnly) triggerStep();
  }
  const double base = noteLengthSeconds(resolution_) * static_cast<double>(sampleRate);
  // Swing lengthens even steps and shortens odd ones by the same amount, so a pair keeps its
  // length. With a base of 6000 and swing 0.5 the steps last 7500 and 4500 samples.
  double l = (position_ % 2 == 0) ? base * (1.0 + swing_ * 0.5) : base * (1.0 - swing_ * 0.5);
  if (resyncPending_) {
    // With no correction from the transport, the sequencer of another instrument slot serves as
    // the reference. The correction is used for one step and then cleared.
    if (lockToSong_ && std::fabs(syncOffset_) < 0.001f) syncOffset_ = host_->otherSequencerPhase(resolution_);
    l += syncOffset_;
    if (l < 0.0) l += base;
    syncOffset_ = 0.0f;
    resyncPending_ = false;
  }
  stepLength_ = static_cast<float>(l);
  float g = noteLength_;
  // Note Length bends the step's own value around its middle setting: at 0.5 the gate is the value
  // itself, at 0 it closes and at 1 it fills the step. For a value of 0.4, a setting of 0.25 gives
  // 0.2 and 0.75 gives 0.7.
  if (stepGate_) g = g >= 0.5f ? (g - 0.5f) * 2.0f * (1.0f - s.value) + s.value : g * s.value * 2.0f;
  if (macroGate_) gatePending_ = true;
  const double gate = std::trunc(l * g + 0.5);
  // At least one sample, so that every step passes through its gate phase, and capped so that the
  // conversion to 32 bits cannot overflow.
  gate_ = gate < 1.0 ? 1 : (gate > 2.0e9 ? 2000000000 : static_cast<int32_t>(gate));
  const double whole = std::trunc(l + 0.5);
  const double rest = (whole > 2.0e9 ? 2.0e9 : whole) - gate_;
  rest_ = rest < 0.0 ? 0 : static_cast<int32_t>(rest);
}

// Moves the border between gate and rest while their sum, and with it the beat, stays put. With
// 3000 and 3000, a macro value of 0.5 opens the gate to 4500 and -0.5 shortens it to 1500.
void StepSeq2_c::applyMacroGate() {
  if (host_ == nullptr) return;
  const float m = host_->macroValue();
  const int32_t whole = gate_ + rest_;
  int32_t g;
  if (m < -1.0f)
    g = 0;
  else if (m > 1.0f)
    g = whole;
  else if (m >= 0.0f)
    g = gate_ + static_cast<int32_t>(static_cast<float>(rest_) * m);
  else
    g = static_cast<int32_t>((m + 1.0f) * static_cast<float>(gate_) + 0.25f);
  // Up to eight samples of the step are already rendered, so the gate has to end after them.
  if (g <= 8)
    g = 9;
  else if (g > whole)
    g = whole;
  gate_ = g;
  rest_ = whole - g;
  if (rest_ < 0) rest_ = 0;
}

int StepSeq2_c::renderUntilGate(int k) {
  if (counter_ + k < gate_) {
    render(k);
    counter_ += k;
    return 0;
  }
  const int r = gate_ - counter_ > 0 ? gate_ - counter_ : 0;
  render(r);
  counter_ += r;
  const Step& here = stepAt(position_);
  const Step& next = stepAt((position_ + 1) % (length_ > 0 ? length_ : 1));
  // The sounding notes survive the gate if the next step holds, or if it is tied and the gate
  // fills this step completely. A tie after a gap cannot connect, so the notes end here as usual.
  const bool hold = next.velocity == 128;
  const bool tied = next.tie && next.velocity > 0 && heldCount_ > 0 && rest_ == 0;
  if (!hold && !tied && here.velocity != 0 && mode_ != M(ArpMode::ModOnly)) releaseSounding();
  return k - r;
}

// Advances the pattern and chooses what the coming step plays; clockStep() starts it afterwards.
// Rests and holds leave the current note untouched. Once no key is held, the first step that would
// play stops the clock.
void StepSeq2_c::nextStep() {
  position_ = (position_ + 1) % (length_ > 0 ? length_ : 1);
  writeStepPositions(position_, length_);
  if (host_ != nullptr) host_->notifyStepPosition(index_, position_);
  counter_ = 0;
  const int32_t v = stepAt(position_).velocity;
  if (v == 0 || v == 128) return;
  if (mode_ == M(ArpMode::Chord)) {
    if (heldCount_ > 0) {
      octave_ = (octave_ + 1) % octaves_;
    } else {
      current_ = HeldNote{};
      current_.note.note = -1;
      counter_ = -1;
    }
    return;
  }
  pickNote();
  if (current_.note.note < 0) counter_ = -1;
}

// ---- Note picking ----------------------------------------------------------------------------

void StepSeq2_c::takeEntry(int i) { current_ = held_[i]; }

void StepSeq2_c::pickNote() {
  if (heldCount_ <= 0) {
    current_ = HeldNote{};
    current_.note.note = -1;
    return;
  }
  // A step with a note index plays the k-th key in playing order, whatever the mode. Counting past
  // the last key wraps and raises the octave: with three keys held, index 5 gives the second key
  // one octave step on.
  const int32_t k = stepAt(position_).noteIndex;
  if (k > 0) {
    current_.order = -1;
    for (int32_t i = 0; i < k; ++i) {
      pickAsPlayed();
      if (current_.note.note < 0) break;
    }
    return;
  }
  switch (static_cast<ArpMode>(mode_)) {
    case ArpMode::Up:
    case ArpMode::ModOnly: pickUp(); break;
    case ArpMode::Down: pickDown(); break;
    case ArpMode::UpDown:
    case ArpMode::UpDownPlus:
    case ArpMode::DownUp:
    case ArpMode::DownUpPlus: pickUpDown(); break;
    case ArpMode::Random:
      takeEntry(plat::rand15() % heldCount_);
      octave_ = plat::rand15() % octaves_;
      break;
    case ArpMode::Chord: break;
    case ArpMode::AsPlayed: pickAsPlayed(); break;
    default:
      current_ = HeldNote{};
      current_.note.note = -1;
      break;
  }
}

// Searches by pitch and not by list position, so the pattern continues sensibly when keys are
// added or released between steps. Past the highest key it returns to the lowest in the next
// octave, which wraps to 0 after the top one.
void StepSeq2_c::pickUp() {
  for (int i = 0; i < heldCount_; ++i)
    if (held_[i].note.note > current_.note.note) return takeEntry(i);
  takeEntry(0);
  octave_ = (octave_ + 1) % octaves_;
}

void StepSeq2_c::pickDown() {
  for (int i = heldCount_ - 1; i >= 0; --i)
    if (held_[i].note.note < current_.note.note) return takeEntry(i);
  takeEntry(heldCount_ - 1);
  // Adding octaves_ - 1 steps down without a negative remainder: with three octaves, 0 goes to 2.
  octave_ = (octave_ + octaves_ - 1) % octaves_;
}

void StepSeq2_c::pickUpDown() {
  const bool plus = mode_ == M(ArpMode::UpDownPlus) || mode_ == M(ArpMode::DownUpPlus);
  // A single key can only travel through the octaves. With three of them the plain modes play 0 1
  // 2 1 0 1, the plus modes repeat the turning points: 0 1 2 2 1 0 0.
  if (heldCount_ == 1) {
    takeEntry(0);
    if (octaves_ < 2) return;
    if (goingUp_) {
      if (octave_ < octaves_ - 1) {
        ++octave_;
      } else {
        goingUp_ = false;
        if (!plus) --octave_;
      }
    } else {
      if (octave_ > 0) {
        --octave_;
      } else {
        goingUp_ = true;
        if (!plus) ++octave_;
      }
    }
    return;
  }
  if (goingUp_)
    pickRising(plus);
  else
    pickFalling(plus);
}

// Goes up through the keys, then the octaves, and turns at the very top. For C E G in one octave
// the plain modes play C E G E C, the plus modes C E G G E C. The caller guarantees at least two
// keys, so heldCount_ - 2 is a valid index.
bool StepSeq2_c::pickRising(bool plus) {
  for (int i = 0; i < heldCount_; ++i)
    if (held_[i].note.note > current_.note.note) {
      takeEntry(i);
      return true;
    }
  if (octave_ < octaves_ - 1) {
    ++octave_;
    takeEntry(0);
    return true;
  }
  goingUp_ = false;
  takeEntry(plus ? heldCount_ - 1 : heldCount_ - 2);
  return false;
}

// Mirror image of pickRising(): keys downwards, then octaves, turning at the lowest key of octave
// 0.
bool StepSeq2_c::pickFalling(bool plus) {
  for (int i = heldCount_ - 1; i >= 0; --i)
    if (held_[i].note.note < current_.note.note) {
      takeEntry(i);
      return true;
    }
  if (octave_ > 0) {
    --octave_;
    takeEntry(heldCount_ - 1);
    return true;
  }
  goingUp_ = true;
  takeEntry(plus ? 0 : 1);
  return false;
}

// Takes the key with the smallest order above that of the current note, which works even if that
// key has been released since. When there is none, it starts over with the oldest key in the next
// octave.
void StepSeq2_c::pickAsPlayed() {
  int best = -1;
  for (int i = 0; i < heldCount_; ++i) {
    if (held_[i].note.note < 0 || held_[i].order <= current_.order) continue;
    if (best < 0 || held_[i].order < held_[best].order) best = i;
  }
  if (best < 0) {
    octave_ = (octave_ + 1) % octaves_;
    for (int i = 0; i < heldCount_; ++i) {
      if (held_[i].note.note < 0) continue;
      if (best < 0 || held_[i].order < held_[best].order) best = i;
    }
  }
  if (best < 0) {
    current_ = HeldNote{};
    current_.note.note = -1;
    return;
  }
  takeEntry(best);
}

// ---- Playing ---------------------------------------------------------------------------------

int32_t StepSeq2_c::foldKey(int32_t key) {
  // Keys out of range land in the outermost octave with their pitch class kept: 128 becomes 116,
  // 139 becomes 127, and -1 becomes 11.
  if (key >= 128) return (key - 128) % 12 + 116;
  if (key < 0) return 11 - ((-key - 1) % 12);
  return key;
}

// Step velocity 100 and played velocity 60 at a blend of 0.5 give 80. The lower limit of 1 keeps a
// started note from having velocity 0.
int32_t StepSeq2_c::blendVelocity(int32_t played) const {
  const float v = static_cast<float>(stepAt(position_).velocity) * (1.0f - veloBlend_) +
                  static_cast<float>(played) * veloBlend_;
  return clampTo(static_cast<int32_t>(v), 1, 127);
}

void StepSeq2_c::triggerStep() {
  if (host_ == nullptr) return;
  if (length_ > kSteps) length_ = kSteps;
  if (position_ > length_ - 1) position_ = length_ - 1;
  if (mode_ == M(ArpMode::Chord)) {
    for (int i = 0; i < heldCount_; ++i) triggerChordNote(i);
    return;
  }
  if (current_.note.note < 0) return;
  const Step& s = stepAt(position_);
  int32_t key = octaveTranspose(current_.note.note);
  // The offset is added after the octave folding and the sum is clamped: key 120 with an offset of
  // 12 ends at 127.
  if (stepTranspose_) key += s.noteOffset;
  const NoteC_c n(clampTo(key, 0, 127), clampTo(blendVelocity(current_.note.velocity), 0, 127), 0,
                  current_.note.noteId);
  if (index_ == 0) {
    const bool tie = s.tie != 0 && heldCount_ > 0;
    // For a tie the new note starts before the old ones are released, and the flag is up just for
    // that one start.
    host_->setTieFlag(tie);
    host_->playNote(n, current_.played);
    if (tie) releaseAllBut(n);
    host_->setTieFlag(false);
  }
  addSounding(n);
}

void StepSeq2_c::triggerChordNote(int i) {
  if (host_ == nullptr || i < 0 || i >= heldCount_) return;
  const HeldNote& h = held_[i];
  int32_t key = h.note.note + 12 * octave_;
  // Here the offset goes in before the folding, so 120 plus 12 folds back to 120.
  if (stepTranspose_) key += stepAt(position_).noteOffset;
  const NoteC_c n(clampTo(foldKey(key), 0, 127), blendVelocity(h.note.velocity), 0, h.note.noteId);
  if (index_ == 0) host_->playNote(n, h.played);
  addSounding(n);
}

void StepSeq2_c::addSounding(const NoteC_c& n) {
  if (soundingCount_ >= kMaxSounding) {
    // More notes started than a step ever releases (keys pressed and released within one
    // CHORD step): the oldest one ends now rather than being forgotten while it sounds.
    if (index_ == 0 && host_ != nullptr) {
      const NoteC_c& old = sounding_[0];
      host_->stopNote(NoteC_c(old.note, 0, old.channel, old.noteId));
    }
    for (int i = 0; i + 1 < soundingCount_; ++i) sounding_[i] = sounding_[i + 1];
    --soundingCount_;
  }
  sounding_[soundingCount_++] = n;
}

// A stop carries velocity 0 with the key, channel and note id stored at the start, so it matches
// the note even if the settings have changed since. Sequencers other than 0 merely empty their
// list.
void StepSeq2_c::releaseSounding() {
  if (index_ == 0 && host_ != nullptr)
    for (int i = 0; i < soundingCount_; ++i) {
      const NoteC_c& s = sounding_[i];
      host_->stopNote(NoteC_c(s.note, 0, s.channel, s.noteId));
    }
  soundingCount_ = 0;
}

void StepSeq2_c::releaseAllBut(const NoteC_c& keep) {
  bool kept = false;
  for (int i = 0; i < soundingCount_; ++i) {
    const NoteC_c& s = sounding_[i];
    // An earlier note with the same key and id gets no stop, since the stop could not be told from
    // one meant for the note just started.
    if (!kept && s.note == keep.note && s.noteId == keep.noteId) {
      kept = true;
      continue;
    }
    if (index_ == 0 && host_ != nullptr) host_->stopNote(NoteC_c(s.note, 0, s.channel, s.noteId));
  }
  soundingCount_ = 0;
  if (kept) sounding_[soundingCount_++] = keep;
}

// The release has to come first, because clearHeldNotes() forgets the sounding notes without
// stopping them. The key of -1 set here lets the next key pressed begin a new phrase.
void StepSeq2_c::restart(bool resetPosition) {
  releaseSounding();
  clearHeldNotes();
  if (resetPosition) position_ = 0;
  current_ = HeldNote{};
  current_.note.note = -1;
  counter_ = -1;
  gatePending_ = false;
}

void StepSeq2_c::clear() {
  Part_c::clear();
  restart(true);
}
