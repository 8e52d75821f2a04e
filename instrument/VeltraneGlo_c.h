#pragma once
#include <cstdint>
#include <string>

#include "framework/CodedEnuData_c.h"
#include "framework/Part_c.h"

class MemC_c;

// What the global sound part needs of the plug-in that owns it: the first instrument's
// program store, over which the program checksum is taken. The plug-in class implements
// it (its `programStore (0, 0)`); tests hand in a fixture.
class ProgramChecksumSource {
 public:
  virtual ~ProgramChecksumSource() = default;
  // The first instrument's program store; null when there is none.
  virtual const MemC_c* firstProgramStore() const = 0;
};

// The sound-wide settings of a program that belong to no single module ('SYG3'): main
// volume, polyphony, velocity amounts, engine versions, LFO modes, the type, switch and
// route of the six FX slots, glide and pitch-bend targets, the master equaliser switch, the
// oscillator FM high-pass mode, and the two identity texts "Sound Bank Id" and "Sound Id".
// Stored in every program, one parameter-set chunk per instrument copy.
class VeltraneGlo_c : public Part_c {
 public:
  static constexpr int32_t kPartId = 0x53594733;  // 'SYG3'
  static constexpr int kParameterCount = 70;
  static constexpr int kFxSlots = 6;
  static constexpr int kFxTypeCount = 14;
  static constexpr int kFxTypeWidth = 15;
  static constexpr int kRouteToOutput = 6;     // "Fx Route" value that sends a slot to the output
  static constexpr int kHistoryMaxFields = 24; // a longer sound-id history is trimmed
  static constexpr int kHistoryKeptFields = 12; // fields kept at each end of a trimmed one

  // Parameter indices in declaration (= chunk) order. Indices 4..7 are not declared.
  enum Param : int {
    Version = 0,
    MainVol = 1,
    Voices = 2,
    Exactness = 3,
    VelToVol = 8,
    VelToFilCut = 9,        // 9..12, filters 1-4
    DspVersion = 13,
    LfoMode = 14,           // 14..18, LFOs 1-5
    FxType = 19,            // 19 + 4s
    FxOn = 20,              // 20 + 4s
    FxWetUnused = 21,       // 21 + 4s, read only by program migration
    FxRoute = 22,           // 22 + 4s
    GlideToOscPitch = 43,   // 43..46, oscillators 1-4
    GlideToFilCutoff = 47,  // 47..50, filters 1-4
    PitchBendUp = 51,
    PitchBendDown = 52,
    PitchBendToGen = 53,    // 53..56, oscillators 1-4
    PitchBendToFilter = 57, // 57..60, filters 1-4
    MasterEqOn = 61,
    GlideKeyLevel = 62,
    GlideVelocity = 63,
    GlideAlternate = 64,
    GlideRandom = 65,
    OscFmHpMode = 66,
    SoundBankId = 67,
    SoundId = 68,
    DspVersionSwitch = 69,
  };
  static constexpr int fxTypeIndex(int slot) { return FxType + 4 * slot; }
  static constexpr int fxOnIndex(int slot) { return FxOn + 4 * slot; }
  static constexpr int fxWetIndex(int slot) { return FxWetUnused + 4 * slot; }
  static constexpr int fxRouteIndex(int slot) { return FxRoute + 4 * slot; }

  // The effect types in the order of the "Fx Type" list, which is the effect-type order of
  // the whole instrument.
  enum EffectType : int {
    Chorus1 = 0, Chorus2, Compressor, Crusher, DelayMod, DelayPingPong, DelayStereo, ParamEq, Filter,
    Flanger, Gator, Phaser, Reverb, WahWah,
  };

  VeltraneGlo_c() = default;
  ~VeltraneGlo_c() override;

  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;
  // After all parameters of a copy changed (index -1) while enabled: fills an empty
  // "Sound Id" with the checksum field (when the plug-in is known) and an empty
  // "Sound Bank Id" with "0". Single changes are the plug-in's business.
  void parameterChanged(int copy, int index) override;

  // The owning plug-in; null until the plug-in sets it.
  void setPlugin(const ProgramChecksumSource* plugin) { plugin_ = plugin; }
  const ProgramChecksumSource* getPlugin() const { return plugin_; }

  // Appends an entry for now to "Sound Id" of copy 0 (before a program file is saved).
  void appendSoundIdEntry();
  // Appends an entry for now (wall clock, platform random) to a history, trimming it.
  static void appendSoundId(std::string& history);
  // The same for a given time (seconds since 1970-01-01 UTC) and random number 0..99999.
  static void appendSoundId(std::string& history, int64_t unixSeconds, int32_t random);
  // One history entry without its separator: 16 digits.
  static std::string soundIdEntry(int64_t unixSeconds, int32_t random);
  // The entry's random number from a 0..32767 draw: 0..99999.
  static int32_t soundIdRandom(int rand15);
  // A history of more than 24 fields becomes its first 12, "..." and its last 12.
  static std::string trimSoundIdHistory(const std::string& history);

  // The 16-bit sum of the bytes as little-endian words (odd bytes weigh 256).
  static uint16_t programChecksum(const uint8_t* data, int32_t size);
  // "%05d" of the first instrument's program store; "00000" without plug-in or store.
  std::string chunkChecksum() const;
  // The first field of a fresh history: eleven zeros and the checksum.
  std::string firstSoundIdField() const;

  // The sound-set id stored in "Sound Bank Id" of copy 0; -1 when none is stored.
  int32_t getSoundSetId() const;
  void setSoundSetId(int32_t id);

  // The "Fx Type" list (codes and aliases); empty until declared.
  const CodedEnuData_c& fxTypeList() const { return fxTypes_; }

 private:
  CodedEnuData_c fxTypes_;
  const ProgramChecksumSource* plugin_ = nullptr;
};
