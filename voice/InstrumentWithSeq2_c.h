#pragma once
// The instrument with a chord memory and up to four arpeggiators / step sequencers between
// the decoded MIDI notes and the note starts. Played notes are expanded by the chord memory,
// each chord note goes to every sequencer, and the sequencers decide when notes start and
// stop; because they start notes on their own step grid, rendering runs through the step
// clock of sequencer 0.
#include <cstdint>

#include "voice/ChordMem_c.h"
#include "voice/Instrument_c.h"
#include "voice/StepSeq2_c.h"

// What the sequencers of an instrument need of the synth beyond the instrument host. The
// synth implements it next to InstrumentHost; every default is the answer of a synth that
// has no transport, no other slots and no editor.
class SequencerSynthLink {
 public:
  virtual ~SequencerSynthLink() = default;
  // A note starts: the free-running clock of the slot restarts at this render position.
  virtual void restartFreeClock(int /*slot*/, int /*renderPosition*/) {}
  // Whether the host's time information reports a valid tempo.
  virtual bool hostTempoValid() { return false; }
  // The song position at the start of the block (samples): bar length, offset in the bar,
  // bar index; returns whether the transport plays.
  virtual bool songPosition(int32_t& barLength, int32_t& barOffset, int32_t& barIndex) {
    barLength = 96000;
    barOffset = 0;
    barIndex = 0;
    return false;
  }
  // The step phase of the first other slot whose sequencer runs (0 when none).
  virtual float otherSequencerPhase(int /*callerSlot*/, int /*resolution*/) { return 0.0f; }
  virtual void notifyStepPosition(int /*sequencer*/) {}
  virtual void moduleFileOperation(Part_c*, int /*copy*/, int /*operation*/, const char* /*name*/) {}
  // Posts the arpeggiator resync command for the slot into the audio ring; false when full.
  virtual bool postArpeggiatorResync(int /*slot*/) { return false; }
};

class InstrumentWithSeq2_c : public Instrument_c, public Sequencer2Host {
 public:
  static constexpr int kMaxSequencers = 4;
  static constexpr int kLiveControllers = 4;

  InstrumentWithSeq2_c() = default;
  ~InstrumentWithSeq2_c() override;  // deletes the sequencers

  // Binds the instrument, then (with or without a synth) its sequencers and chord memory.
  void attachToSynth(InstrumentHost* host, int index, int maxVoices, bool choke) override;
  // The synth side of the sequencers; found on the instrument host when it implements it.
  void setSynthLink(SequencerSynthLink* link) { link_ = link; }

  void clear() override;
  // On the audio thread: the sequencers restart before the voices end.
  void finishSwitchOff() override;
  void allNotesOff(int channel) override;
  void midiNoteOn(NoteC_c& note) override;
  void midiNoteOff(NoteC_c& note) override;
  // Every note the pedals hold, whatever its channel, leaves through the chord memory and the
  // sequencers, so an arpeggio lets go of the keys too.
  void releasePedalNotes(int channel) override;
  void clockAndRender(int n) override;
  // A voice of `note` was stolen or ended (the note logic calls it).
  virtual void onVoiceEnded(const NoteC_c& note);
  // Releases one key's chord notes in every sequencer (note off and pedal release).
  void releaseThroughSequencers(const NoteC_c& note);
  // The first present sequencer's step phase; 0 without sequencers.
  virtual float sequencerPhase(bool previous, int resolutionIndex);

  // ---- Seams the product overrides ----
  virtual float macroValue() override { return 0.5f; }
  virtual void setLiveController(int i, float v) {
    if (i >= 0 && i < kLiveControllers) live_[i] = v;
  }
  void setTieFlag(bool tie) override { tie_ = tie; }
  virtual bool tieFlag() const { return tie_; }
  int soundingVoiceCount() override { return VoiceOwner::soundingVoiceCount(); }
  // MOD-ONLY sequencers keep the key's pattern running while its voice sounds again.
  void onMonoKeyRestored(const NoteC_c& note) override {
    for (StepSeq2_c* s : seq_)
      if (s != nullptr) s->voiceRestarted(note);
  }
  // The sequencers hear of every voice that is taken or freed.
  void onVoiceStolen(int32_t slot, const NoteC_c& note) override {
    Instrument_c::onVoiceStolen(slot, note);
    onVoiceEnded(note);
  }

  // ---- Sequencer2Host ----
  int32_t instrumentIndex() const override { return index_; }
  using Instrument_c::playNote;
  using Instrument_c::stopNote;
  void playNote(const NoteC_c& note, const NoteC_c& played) override;
  void stopNote(const NoteC_c& note) override;
  void requestSequencerResync() override;
  void moduleFileOperation(Part_c* part, int copy, int operation, const char* moduleName) override;
  void renderSamples(int n) override { renderChunks(n); }
  void setLiveController(int i, float v, bool) override { setLiveController(i, v); }
  float otherSequencerPhase(int resolution) override;
  void notifyStepPosition(int sequencer, int position) override;

  StepSeq2_c* sequencer(int i) const { return (i >= 0 && i < kMaxSequencers) ? seq_[i] : nullptr; }
  ChordMem_c& chordMemory() { return chordMem_; }
  float liveController(int i) const { return (i >= 0 && i < kLiveControllers) ? live_[i] : 0.0f; }
  // The played note of the note being started (the key before the chord memory).
  const NoteC_c& playedNote() const { return played_; }

 protected:
  // The derived instrument creates its sequencers; this class owns them from then on.
  void setSequencer(int i, StepSeq2_c* s);

  StepSeq2_c* seq_[kMaxSequencers] = {};
  ChordMem_c chordMem_;
  SequencerSynthLink* link_ = nullptr;
  float live_[kLiveControllers] = {};
  bool tie_ = false;
  int32_t soundingVoices_ = 0;  // kept by the note logic
  NoteC_c played_;
};
