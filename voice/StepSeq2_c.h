#pragma once
#include <atomic>
#include <cstdint>

#include "framework/Lock_c.h"
#include "framework/Note_c.h"
#include "framework/Part_c.h"
#include "voice/SequencerHost.h"
#include "voice/StepString.h"

// Modes of the arpeggiator ("Op.Mode").
enum class ArpMode : int32_t {
  Off = 0, ModOnly, Up, Down, UpDown, UpDownPlus, DownUp, DownUpPlus, Random, Chord, AsPlayed
};

// What the 32-step sequencer needs of its instrument beyond the earlier sequencer's view:
// rendering driven by the step clock, the live controllers, the tie flag, the macro value,
// the sounding-voice count, the other slots' phase and the step display.
class Sequencer2Host : public SequencerHost {
public:
  // Renders the next n samples of the instrument (asked only of sequencer 0).
  virtual void renderSamples(int n) = 0;
  // Step outputs the voices read; modOnly tells whether the sequencer plays no notes.
  virtual void setLiveController(int i, float v, bool modOnly) = 0;
  virtual void setTieFlag(bool tie) = 0;
  // Lengthens (0..1 and up) or shortens (-1..0) a step's gate when the macro gate is on.
  virtual float macroValue() = 0;
  virtual int soundingVoiceCount() = 0;
  // Phase of another instrument slot's sequencer at this resolution (0 when none).
  virtual float otherSequencerPhase(int resolution) = 0;
  // The step display of sequencer `sequencer` moved to `position`.
  virtual void notifyStepPosition(int sequencer, int position) = 0;
};

// The arpeggiator and 32-step sequencer of an instrument ('SEQ2'). It keeps the held keys
// sorted by pitch with their playing order, runs a tempo-locked step clock with swing and
// gate, picks one note per step by its mode (or the whole chord) and plays it through the
// instrument. Only sequencer 0 plays notes and drives the instrument's rendering; the
// others keep their state and controllers.
class StepSeq2_c : public Part_c {
public:
  enum Param : int {
    kVersion = 0, kMode, kResolution, kLength, kOctaves, kSwing, kVeloBlend, kFirstStep,
    kNoteLength = 39, kFileIO, kRestart, kNoteActive, kStepTranspose, kStepGate, kParamCount
  };
  static constexpr int kSteps = 32;
  static constexpr int kMaxHeld = 32;
  static constexpr int kMaxSounding = 48;
  static constexpr int kMacroGateSamples = 8;
  static const char kModeTexts[];
  static const char kModeAliases[];
  static const char kResolutionTexts[];
  static const char kFileTexts[];

  struct HeldNote {
    NoteC_c note;    // as it reaches the sequencer (after the chord memory)
    NoteC_c played;  // as the player played it
    int32_t order = -1;
    uint8_t released = 0;
    uint8_t voiceEnded = 0;
  };
  struct Step {
    int32_t noteOffset = 0;
    int32_t velocity = 100;
    float value = 0.5f;
    int32_t noteIndex = 0;
    uint8_t tie = 0;
  };

  StepSeq2_c();
  ~StepSeq2_c() override = default;

  using Part_c::attach;  // the synth binding
  // Before the parameters are declared: the "Length" range depends on maximumSteps.
  virtual void attach(int sequencerIndex, Sequencer2Host* instrument, int maximumSteps);
  virtual float stepPhase(bool previous, int resolutionIndex);

  void clear() override;
  // A mode change only requests its restart (and the MOD-ONLY flag reset): the settings may
  // change on any thread, while the held and sounding lists and the voices belong to the audio
  // thread, which carries the request out at its next clock or note.
  void update(int reason, int copy, int index) override;
  void resetCopies(int first, int end) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;  // 'SEQ2'
  void parameterChanged(int copy, int index) override;
  void startNote(int copy, Note_c note, bool retrigger) override;

  // ---- Note intake (audio thread) ----
  using Part_c::noteOff;  // the part tree's forms stay reachable beside the sequencer's own
  using Part_c::noteOn;
  void noteOn(const NoteC_c& note, const NoteC_c& played);
  void noteOff(const NoteC_c& note);
  void voiceEnded(const NoteC_c& note);
  // MOD-ONLY: a key whose voice was taken is sounding again (mono hands the voice back).
  void voiceRestarted(const NoteC_c& note);
  // Transport position of the instrument (samples): bar length, offset in the bar, bar index.
  void syncToTransport(double barLength, double position, double barIndex);

  // ---- Step clock ----
  // Runs the clock over n samples, rendering through the instrument (sequencer 0 only).
  void runClock(int n);
  void clockStep();
  int renderUntilGate(int k);  // returns the samples of k not yet consumed
  void applyMacroGate();
  void nextStep();
  // Stops: sounding notes released, held list cleared, current note cleared, clock stopped.
  using Part_c::restart;
  void restart(bool resetPosition);
  bool restartPending() const { return restartPending_.load(); }

  // ---- Settings from the instrument ----
  void setLockToSongPosition(bool on) { lockToSong_ = on; }
  void setMacroGate(bool on) { macroGate_ = on; }

  // ---- State ----
  int32_t sequencerIndex() const { return index_; }
  Sequencer2Host* instrument() const { return host_; }
  bool restartOnNewChord() const { return restartOnChord_; }
  int maximumSteps() const { return maxSteps_; }
  ArpMode mode() const { return static_cast<ArpMode>(mode_); }
  int32_t length() const { return length_; }
  int32_t octaves() const { return octaves_; }
  int32_t octave() const { return octave_; }
  int32_t stepPosition() const { return position_; }
  int32_t stepCounter() const { return counter_; }
  int32_t gateSamples() const { return gate_; }
  int32_t restSamples() const { return rest_; }
  float stepLength() const { return stepLength_; }
  int heldCount() const { return heldCount_; }
  const HeldNote& held(int i) const { return held_[i < 0 ? 0 : (i >= kMaxHeld ? kMaxHeld - 1 : i)]; }
  int soundingCount() const { return soundingCount_; }
  const NoteC_c& sounding(int i) const { return sounding_[i < 0 ? 0 : (i >= kMaxSounding ? kMaxSounding - 1 : i)]; }
  const HeldNote& currentNote() const { return current_; }
  const Step& step(int i) const { return steps_[i < 0 ? 0 : (i >= kSteps ? kSteps - 1 : i)]; }
  float syncOffset() const { return syncOffset_; }
  int32_t droppedFileOperations() const { return droppedFileOps_; }

  // Octave move of a key with folding into 0..127 by pitch class.
  static int32_t foldKey(int32_t key);

protected:
  static bool isArpeggiating(int32_t m) { return m >= static_cast<int32_t>(ArpMode::Up); }
  int32_t copyIndex() const { return currentCopy < 0 ? 0 : currentCopy; }
  Parameter_c* params(int copy) const;
  void render(int n);
  void addHeldNote(const NoteC_c& n, const NoteC_c& p);
  void removeHeldNote(int32_t key);
  void clearHeldNotes();
  // Audio thread: what a mode change asked for, before anything else touches the lists.
  void applyPendingModeChange();
  void sortHeldNotes();
  void takeEntry(int i);
  void pickNote();
  void pickUp();
  void pickDown();
  void pickUpDown();
  bool pickRising(bool plus);
  bool pickFalling(bool plus);
  void pickAsPlayed();
  void triggerStep();
  void triggerChordNote(int i);
  int32_t octaveTranspose(int32_t key) const { return foldKey(key + 12 * octave_); }
  int32_t blendVelocity(int32_t played) const;
  void releaseSounding();
  void releaseAllBut(const NoteC_c& keep);
  void addSounding(const NoteC_c& n);
  void writeStepPositions(int32_t position, int32_t length);
  void parseStep(int copy, int i);
  const Step& stepAt(int32_t position) const { return step(position); }

  Sequencer2Host* host_ = nullptr;
  int32_t index_ = 0;
  int32_t maxSteps_ = -1;
  Step steps_[kSteps];
  HeldNote held_[kMaxHeld];
  int32_t heldCount_ = 0;
  int32_t orderCounter_ = 0;
  NoteC_c sounding_[kMaxSounding];
  int32_t soundingCount_ = 0;

  int32_t mode_ = 0;
  int32_t resolution_ = 13;
  int32_t length_ = 16;
  int32_t octaves_ = 3;
  float swing_ = 0.0f;
  float noteLength_ = 0.5f;
  float veloBlend_ = 0.5f;
  bool restartOnChord_ = true;
  bool stepTranspose_ = true;
  bool stepGate_ = true;

  HeldNote current_;
  int32_t octave_ = 0;
  bool goingUp_ = true;
  int32_t position_ = 0;
  int32_t counter_ = -1;
  int32_t counterAtRender_ = -1;
  float stepLength_ = 0.0f;
  int32_t gate_ = 0;
  int32_t rest_ = 0;
  float syncOffset_ = 0.0f;
  bool resyncPending_ = false;
  bool emptied_ = false;
  bool gatePending_ = false;
  bool lockToSong_ = true;
  bool macroGate_ = false;
  int32_t droppedFileOps_ = 0;
  std::atomic<bool> restartPending_{false};
  // Held while a parameter change writes the settings the clock reads. The clock runs on the
  // audio thread even while a change holds the render lock (the step grid keeps time), so it
  // only tries this one; a block that finds it taken renders without stepping.
  Lock_c settingsLock_;
  std::atomic<bool> heldFlagsPending_{false};
};
