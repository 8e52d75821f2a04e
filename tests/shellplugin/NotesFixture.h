#pragma once
// A product for the note tests: one instrument derived from Instrument_c and 32 voices
// derived from Tone_c that each add a cosine of their key (bent by the pitch wheel) into
// the host output, so onsets, releases and pitches can be measured in the output.
#include <atomic>
#include <cstdint>

#include "shell/Synth.h"
#include "voice/Instrument_c.h"

class NotesSynth;

// The note product's program: a transposition (semitones) that each voice takes at its start.
class NotesProgramPart : public Part_c {
 public:
  enum Param { Transpose, Count };
  int32_t getId() const override { return 0x4E505231; }  // 'NPR1'
  void declareParameters(ParaSet_c** slot, int copies) override;
};

class CosineTone : public Tone_c {
 public:
  static constexpr int kReleaseSamples = 256;
  static constexpr int kFadeSamples = 441;

  void startVoice(int32_t slot, const NoteC_c& note, bool retrigger, bool legato) override;
  void noteOff(int copy, Note_c note) override;
  void tick() override;
  bool renderBlock(int32_t n) override;

  NotesSynth* owner = nullptr;
  int starts = 0;
  bool lastLegato = false;
  bool lastRetrigger = false;
  int releases = 0;
  int fades = 0;
  int renders = 0;
  bool endNow = false;      // the next render reports the voice ended
  int64_t renderOrder = 0;  // the owner's render counter at this voice's last render
  bool renderedNewest = false;

 private:
  double phase_ = 0.0;
  int32_t transpose_ = 0;
  float amplitude_ = 0.0f;
  int releaseLeft_ = -1;  // -1: not releasing
  int fadeLeft_ = -1;
  bool ended_ = true;
};

// The instrument: logs sub-block lengths and ticks; its effect chain can hold a tail for a
// number of sub-blocks after the last voice ended.
class NotesInstrument : public Instrument_c {
 public:
  static constexpr int kLog = 4096;
  void renderSubBlock(int n) override;
  void onStepTick(int) override { ++ticks; }
  void runEffectChain(int n) override;

  int subBlocks[kLog] = {};
  int subBlockCount = 0;
  int ticks = 0;
  int tailSubBlocks = 0;  // sub-blocks the "effects" keep sounding after the voices
  int tailLeft = 0;
};

class NotesSynth : public Synth {
 public:
  static constexpr int kVoiceCount = 32;
  static constexpr int kMaxSlots = 4;
  // Slots beyond the first get instruments of their own (for mute, solo and choke).
  explicit NotesSynth(audioMasterCallback audioMaster, int slots = 1);
  ~NotesSynth() override;

  void open() override;
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  int blockLength() const { return blockLength_; }
  int64_t nextRenderOrder() { return ++renderOrder_; }

  NotesInstrument instrument;
  NotesInstrument extra[kMaxSlots - 1];
  NotesProgramPart program;
  // Test access to the synth's protected operations.
  void callAllVoicesOff() { allVoicesOff(); }
  using Synth::setInstrumentActive;
  using Synth::setLastChangeStamp;
  // Whether the voice table's counts, and each instrument's, agree with its slots.
  bool countsAgree();
  CosineTone tones[kVoiceCount];

 protected:
  void renderInstrument(int slot, int n) override;
  void setBlockLength(int n) { blockLength_ = n; }

 private:
  int slots_ = 1;
  int blockLength_ = 0;
  int64_t renderOrder_ = 0;
};

std::unique_ptr<Synth> makeNotesSynth(audioMasterCallback audioMaster);

// Probes of the note product (effVendorSpecific index kNotesProbe, value below).
namespace notesfixture {
constexpr VstInt32 kNotesProbe = vstFourCC('N', 'o', 't', 'e');
enum Probe { kSounding, kHeld, kStarts, kLegatoStarts, kCountsAgree };
// effVendorSpecific with index kNotesCommand: value kSetTranspose sets the program's
// transposition of slot 0 to opt semitones.
constexpr VstInt32 kNotesCommand = vstFourCC('N', 'C', 'm', 'd');
enum Command { kSetTranspose };
}  // namespace notesfixture
