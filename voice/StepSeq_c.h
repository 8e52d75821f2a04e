#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/Note_c.h"
#include "framework/Part_c.h"
#include "voice/SequencerHost.h"
#include "voice/StepString.h"

class StepSeq_c;

// The settings of an earlier sequencer as the 32-step sequencer takes them: the values of
// its parameters by their index there, and the first 32 steps as step texts.
struct StepSeqTransfer {
  // Parameter indices of the 32-step sequencer.
  static constexpr int kModeParam = 1, kResolutionParam = 2, kLengthParam = 3, kOctavesParam = 4, kSwingParam = 5,
                       kVeloBlendParam = 6, kFirstStepParam = 7, kNoteLengthParam = 39, kRestartParam = 41;
  static constexpr int kSteps = 32;

  int32_t mode = 0;
  int32_t resolution = 13;
  int32_t length = 16;  // 2..32
  int32_t octaves = 1;
  int32_t swing = 0;
  int32_t veloBlend = 50;
  int32_t noteLength = 50;
  int32_t restartOnNewChord = 1;
  char steps[kSteps][StepString::kLength + 1] = {};

  // Writes everything into a part with the 32-step sequencer's layout (steps and numbers
  // first, the mode last, so the mode change sees the new pattern).
  void applyTo(Part_c& target, int copy) const;
};

// The earlier step sequencer: up to 128 steps whose note and velocity live in the one
// text parameter "StepData". It carries the parameter side of a sequencer (declaration,
// parsing, mode changes, file operations, the step-phase query, stopping) but no step
// clock; presets of the older format are read into it and handed on (StepSeqTransfer).
class StepSeq_c : public Part_c {
public:
  enum Param : int {
    kVersion = 0, kOnOff, kMode, kResolution, kLength, kOctaves, kSwing, kPlayedVelocity, kFixNote, kFixVelocity,
    kStepData, kNoteLength, kFileIO, kRestart, kParamCount
  };
  enum ArpMode : int32_t {
    kOff = 0, kModOnly, kUp, kDown, kUpDown, kUpDownPlus, kDownUp, kDownUpPlus, kRandom, kChord, kAsPlayed
  };
  static constexpr int kMaxSteps = 128;
  static constexpr int kStepDataLength = 2 + 2 * kMaxSteps;  // 258
  static constexpr int kMaxHeld = 32;
  static constexpr int kMaxSounding = 48;

  // The default "StepData": position 0, length 16, then 128 steps of note 60, velocity 100
  // (velocity 60 for MOD-ONLY).
  static const char* defaultStepData();
  static const char* modOnlyStepData();

  StepSeq_c();
  ~StepSeq_c() override;

  using Part_c::attach;  // the synth binding
  virtual void attach(int sequencerIndex, SequencerHost* instrument, int maximumSteps);
  // Minus the position inside the current note of resolution `resolutionIndex`, in
  // samples (0 when off, or when asking for a coarser note than this sequencer steps in).
  virtual float stepPhase(bool previous, int resolutionIndex);

  void clear() override;
  void update(int reason, int copy, int index) override;
  void resetCopies(int first, int end) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;  // 'SEQ1'
  void parameterChanged(int copy, int index) override;
  void startNote(int copy, Note_c note, bool retrigger) override;

  // Reads the copy's settings for the 32-step sequencer. False without parameters.
  bool exportTransfer(int copy, StepSeqTransfer& out) const;
  // Reads a "StepData" text into per-step notes and velocities; false (nothing written)
  // unless the text is exactly 258 characters. Reads at most 259 bytes of `text`.
  static bool parseStepData(const char* text, uint8_t* notes, uint8_t* velocities);

  int maximumSteps() const { return maxSteps_; }
  int32_t sequencerIndex() const { return index_; }
  SequencerHost* instrument() const { return host_; }
  int32_t stepNote(int i) const { return notes_[i < 0 ? 0 : (i >= kMaxSteps ? kMaxSteps - 1 : i)]; }
  int32_t stepVelocity(int i) const { return velocities_[i < 0 ? 0 : (i >= kMaxSteps ? kMaxSteps - 1 : i)]; }
  int32_t mode() const { return mode_; }
  int32_t length() const { return length_; }
  int32_t octaves() const { return octaves_; }
  float swing() const { return swing_; }
  float noteLength() const { return noteLength_; }
  bool restartOnNewChord() const { return restart_; }
  int32_t stepPosition() const { return position_; }
  int32_t stepCounter() const { return counter_; }
  int soundingCount() const { return soundingCount_; }
  int heldCount() const { return heldCount_; }
  // How many file operations were dropped because no modal window could be opened.
  int32_t droppedFileOperations() const { return droppedFileOps_; }

protected:
  struct HeldNote {
    NoteC_c note;
    NoteC_c played;
    int32_t order = -1;
    uint8_t released = 0;
    uint8_t voiceEnded = 0;
  };

  void releaseSounding();
  void writeLength(int copy);
  bool addSounding(const NoteC_c& n);  // false when the list is full
  static bool isArpeggiating(int32_t m) { return m >= kUp && m <= kAsPlayed; }

  SequencerHost* host_ = nullptr;
  int32_t index_ = 0;
  int32_t maxSteps_ = -1;
  uint8_t notes_[kMaxSteps] = {};
  uint8_t velocities_[kMaxSteps] = {};
  uint8_t stepFlagsA_[kMaxSteps] = {};
  uint8_t stepFlagsB_[kMaxSteps] = {};
  HeldNote held_[kMaxHeld];
  int32_t heldCount_ = 0;
  NoteC_c sounding_[kMaxSounding];
  int32_t soundingCount_ = 0;
  int32_t mode_ = kOff;
  int32_t length_ = 16;
  int32_t octaves_ = 3;
  float swing_ = 0.0f;
  float noteLength_ = 0.5f;
  bool restart_ = true;
  int32_t position_ = 0;
  int32_t counter_ = -1;
  int32_t counterAtRender_ = -1;
  int32_t droppedFileOps_ = 0;
};
