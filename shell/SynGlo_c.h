#pragma once
#include <cstdint>

#include "framework/Part_c.h"

// The synth-level settings that exist once per synth ('SYG0'): edit instrument, global
// tuning, pitch-bend ranges, controller mode and display fields. Registry row 0; travels in
// banks, never in programs. Always one copy.
class SynGlo_c : public Part_c {
 public:
  static constexpr int32_t kPartId = 0x53594730;  // 'SYG0'
  static constexpr int kParameterCount = 35;

  enum Param : int {
    Version = 0, EditIns = 1, UndoRedo = 2, GloTune = 3, SavedOrLoaded = 5, VelCurve = 8, Keyboard = 10,
    UnusedStereoOuts = 11, UnusedMonoOuts = 12, RmInsMpd = 13, GenerationRange = 16, EcsSavePath = 17,
    EcsLoadPath = 18, Choke = 22, SampleDisplay = 23, KitNameDisplay = 24, EditPage = 25, MasterVol = 28,
    PitchBendUp = 31, PitchBendDown = 32, MidiCcMode = 33, LockArpToSongPosition = 34,
  };

  int32_t getId() const override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void declareGlobalParameters(ParaSet_c** slot) override;

  int32_t stereoOutputs = 2;  // bounds two parameters that nothing reads
};

// The per-instrument-slot settings ('SYG1'): program and browse state, preset paths, mute,
// solo, choke, MIDI channel, key and velocity ranges, output choice, display fields.
// Registry row 1; one copy per instrument slot.
class SynGloIns_c : public Part_c {
 public:
  static constexpr int32_t kPartId = 0x53594731;  // 'SYG1'
  static constexpr int kParameterCount = 40;
  static constexpr int kOutputNamesBytes = 80;

  enum Param : int {
    Version = 0, Program = 1, ProgramOnGui = 3, Mute = 4, Solo = 5, NotesOn = 6, Choke = 7, InsChIdx = 8,
    Edited = 10, Legato = 11, PitchBendUp = 12, PresetLoadPath = 14, PresetSavePath = 15, GlobalDisplay = 16,
    Trigger = 17, Bank = 18, NoteLo = 19, NoteHi = 20, VeloLo = 21, VeloHi = 22, PitchBendDown = 25,
    MasterVol = 30, OutputSelection = 31, MidiModWheel = 32, UsageVelocity = 33, UsageModWheel = 34,
    UsagePitWheel = 35, UsageAftertouch = 36, AnyMidiReceived = 37, GloDisplayActive = 38, PresetDisplay = 39,
  };

  SynGloIns_c() = default;
  ~SynGloIns_c() override;

  int32_t getId() const override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void parameterChanged(int copy, int index) override;

  // "S01S02..M01..": three characters per output choice, built into an owned 80-byte
  // buffer (at most 26 choices fit); null when it cannot be allocated.
  const char* buildOutputNames();
  const char* getOutputNames() const { return outputNames_; }

  int32_t presetsPerList = 160;
  int32_t outputChoices = 2;
  int32_t stereoPairs = 2;
  int32_t monoOutputs = 0;

 private:
  char* outputNames_ = nullptr;
};
