#include "voice/InstrumentWithSeq2_c.h"

#include "framework/SynthServices.h"
#include "platform/os/Clock.h"
#include "voice/InstrumentHost.h"

InstrumentWithSeq2_c::~InstrumentWithSeq2_c() {
  for (StepSeq2_c*& s : seq_) {
    delete s;
    s = nullptr;
  }
}

void InstrumentWithSeq2_c::setSequencer(int i, StepSeq2_c* s) {
  if (i < 0 || i >= kMaxSequencers) return;
  if (seq_[i] != s) delete seq_[i];
  seq_[i] = s;
}

void InstrumentWithSeq2_c::attachToSynth(InstrumentHost* host, int index, int maxVoices, bool choke) {
  if (host != nullptr) Instrument_c::attachToSynth(host, index, maxVoices, choke);
  if (link_ == nullptr) link_ = dynamic_cast<SequencerSynthLink*>(host);
  SynthServices* services = dynamic_cast<SynthServices*>(host);
  const Note_c middle(60, 100);
  // The synth updates the parts whose instance index is the changed copy: the sequencers and
  // the chord memory play this instrument's copy, so its edits and loads reach them.
  for (StepSeq2_c* s : seq_) {
    if (s == nullptr) continue;
    s->setSynth(services);
    s->setInstanceIndex(index);
    s->startNote(index, middle, false);
  }
  chordMem_.setInstanceIndex(index);
  chordMem_.startNote(index, middle, false);
  chordMem_.setSynth(services);
}

void InstrumentWithSeq2_c::clear() {
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->clear();
  Instrument_c::clear();
}

void InstrumentWithSeq2_c::finishSwitchOff() {
  // The sequencers stop first, so the notes they let go of still find their voices.
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->restart(true);
  Instrument_c::finishSwitchOff();
  chordMem_.forgetChannel(-1);
}

void InstrumentWithSeq2_c::allNotesOff(int channel) {
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->restart(s->restartOnNewChord());
  Instrument_c::allNotesOff(channel);
  // Other channels keep their voices and note ids, so their chord notes stay known for the
  // note-offs still to come.
  chordMem_.forgetChannel(channel);
}

void InstrumentWithSeq2_c::midiNoteOn(NoteC_c& note) {
  if (host_ == nullptr) return;
  if (link_ != nullptr) {
    link_->restartFreeClock(index_, renderPosition_);
    if (link_->hostTempoValid())
      for (StepSeq2_c* s : seq_)
        if (s != nullptr) s->refresh();
  }
  // Transport position at this note: the block's song position moved by the render position.
  int32_t barLength = 0, offset = 0, bar = 0;
  if (link_ != nullptr) link_->songPosition(barLength, offset, bar);
  int64_t at = static_cast<int64_t>(offset) + renderPosition_;
  if (barLength > 0 && at >= barLength) {
    bar += static_cast<int32_t>(at / barLength);
    at %= barLength;
  }
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->syncToTransport(barLength, static_cast<double>(at), bar);
  // The instrument's own sixteenth ticks follow the same grid.
  syncStepCounter(barLength, static_cast<int32_t>(at), bar);

  if (chordMem_.getMode() == ChordMem_c::kLearn) chordMem_.learnNote(note);
  NoteC_c out;
  bool restart = true;
  while (chordMem_.expandNote(restart, note, &out)) {
    restart = false;
    for (StepSeq2_c* s : seq_)
      if (s != nullptr) s->noteOn(out, note);
  }
}

void InstrumentWithSeq2_c::midiNoteOff(NoteC_c& note) {
  if (sustain_[clampChannel(note.channel)] != 0 && holdByPedal(note)) return;
  releaseThroughSequencers(note);
}

void InstrumentWithSeq2_c::releasePedalNotes(int) {
  // Every key the pedal held is up. In mono only the latest of them may still hold the voice,
  // which goes back to a key still pressed, if any, when it is let go: the others' records go
  // first, so that none of them takes the voice back and sounds again in its release.
  int latest = -1;
  for (int i = 0; i < pedalCount_; ++i) {
    const int k = foldKey(pedal_[i].key);
    if (keyDownTime_[k] == -1 || lastNote_[k].noteId != pedal_[i].noteId) continue;
    if (latest < 0 ||
        plat::msDiff(static_cast<uint32_t>(keyDownTime_[k]), static_cast<uint32_t>(keyDownTime_[latest])) > 0)
      latest = k;
  }
  for (int i = 0; i < pedalCount_; ++i) {
    const int k = foldKey(pedal_[i].key);
    if (k != latest && lastNote_[k].noteId == pedal_[i].noteId) releaseKey(k);
  }
  for (int i = 0; i < pedalCount_; ++i) {
    const PedalNote& p = pedal_[i];
    releaseThroughSequencers(NoteC_c(p.key, p.velocity, p.channel, p.noteId));
  }
  pedalCount_ = 0;
}

void InstrumentWithSeq2_c::releaseThroughSequencers(const NoteC_c& note) {
  NoteC_c out;
  bool restart = true;
  while (chordMem_.releaseNote(restart, note, &out)) {
    restart = false;
    for (StepSeq2_c* s : seq_)
      if (s != nullptr) s->noteOff(out);
  }
}

void InstrumentWithSeq2_c::onVoiceEnded(const NoteC_c& note) {
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->voiceEnded(note);
}

float InstrumentWithSeq2_c::sequencerPhase(bool previous, int resolutionIndex) {
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) return s->stepPhase(previous, resolutionIndex);
  return 0.0f;
}

void InstrumentWithSeq2_c::clockAndRender(int n) {
  if (n <= 0) return;
  bool rendered = false;
  for (int i = 0; i < kMaxSequencers; ++i) {
    StepSeq2_c* s = seq_[i];
    if (s == nullptr || s->instrument() == nullptr) continue;
    s->runClock(n);
    if (s->sequencerIndex() == 0) rendered = true;
  }
  // Without a bound sequencer 0 nothing would advance the render position.
  if (!rendered) renderChunks(n);
}

void InstrumentWithSeq2_c::playNote(const NoteC_c& note, const NoteC_c& played) {
  NoteC_c n = note;
  played_ = played;
  playNote(n);
}

void InstrumentWithSeq2_c::stopNote(const NoteC_c& note) {
  NoteC_c n = note;
  stopNote(n);
}

void InstrumentWithSeq2_c::requestSequencerResync() {
  if (link_ != nullptr) link_->postArpeggiatorResync(index_);
}

void InstrumentWithSeq2_c::moduleFileOperation(Part_c* part, int copy, int operation, const char* moduleName) {
  if (link_ != nullptr) link_->moduleFileOperation(part, copy, operation, moduleName);
}

float InstrumentWithSeq2_c::otherSequencerPhase(int resolution) {
  return link_ != nullptr ? link_->otherSequencerPhase(index_, resolution) : 0.0f;
}

void InstrumentWithSeq2_c::notifyStepPosition(int sequencer, int) {
  if (link_ != nullptr) link_->notifyStepPosition(sequencer);
}
