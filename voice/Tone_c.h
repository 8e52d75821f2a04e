#pragma once
#include <cstdint>

#include "framework/Note_c.h"
#include "framework/Part_c.h"

// The controller inputs of an instrument a voice can take its mod-wheel and aftertouch
// sources from (each also as its value minus one).
enum class ControllerInput : int32_t {
  ModWheel = 0,
  Breath,      // controller 2
  Foot,        // controller 4
  Expression,  // controller 11
  Source1,     // assignable input 1 (follows a controller 16..19)
  Source2,     // assignable input 2
};

// What a voice reads from its instrument. Pointers stay valid for the instrument's life;
// the voice reads them live while it plays.
class ToneInstrument {
public:
  virtual ~ToneInstrument() = default;
  // Current channel pressure, 0..1.
  virtual float channelPressure() const = 0;
  // The value whose sign flips at every note start.
  virtual float alternatingValue() const = 0;
  // The smoothed controller cell, or its minus-one form; null when the instrument has none.
  virtual const float* controllerInput(ControllerInput which, bool minusOne) const = 0;
};

// What a voice asks of the synth it is bound to.
class ToneSynth {
public:
  virtual ~ToneSynth() = default;
  // The instrument of a slot; null when there is none.
  virtual ToneInstrument* toneInstrument(int32_t instrumentIndex) = 0;
  // System setting "Vel Curve" as a normalised value 0..1.
  virtual float velocityCurve() = 0;
  // System settings "MW Source" (aftertouch false) and "AT Source" (true) for an instrument.
  virtual int32_t controllerSourceSetting(int32_t instrumentIndex, bool aftertouch) = 0;
  // "Pitch Bend Up Amount" / "Pitch Bend Down Amount" of the instrument in semitones.
  virtual float pitchBendUpAmount(int32_t instrumentIndex) = 0;
  virtual float pitchBendDownAmount(int32_t instrumentIndex) = 0;
  // One step of the tuning table in equal-tempered semitones.
  virtual float tuningSemitoneFactor() = 0;
};

// Base of a voice: the values computed at note start (key and velocity scalings, random
// values, pitch-bend ranges), the smoothed per-voice pressure, and the modulation plumbing
// that turns matrix rows into flat lists of pointer triples applied without any lookup.
class Tone_c : public PartGroup_c {
public:
  static constexpr int32_t kSources = 48;
  static constexpr int32_t kDestinations = 256;
  static constexpr int32_t kRows = 24;
  static constexpr int32_t kWorkingValues = 24;
  static constexpr int32_t kListCapacity = 24;
  static constexpr int32_t kRowSnapshotBytes = kRows * static_cast<int32_t>(sizeof(float));
  static constexpr float kKeyScale = 0.020833334f;  // 1 / 48: pitch offsets are in 48 semitones

  // One modulation: dest += src x amount (additive) or dest *= 1 + src x amount.
  struct ModEntry {
    const float* source = nullptr;  // null ends a list
    const float* amount = nullptr;
    float* dest = nullptr;
  };
  enum ModList : int32_t {
    BlockAdditive = 0,
    BlockMultiplicative,
    TickAdditive,
    TickMultiplicative,
    DerivedAdditive,
    DerivedMultiplicative,
    kListCount,
  };

  Tone_c();
  ~Tone_c() override = default;

  void setSampleRate(float rate) override;

  // Attaches the voice. Ignored without synth or bound part, or when a length is given
  // without both block pointers. The row snapshot length is limited to the 24 row amounts.
  virtual void bind(ToneSynth* synth, Part_c* boundPart, int32_t voiceIndex, void* workingBlock,
                    void* workingSnapshot, int32_t length, int32_t rowSnapshotLength);
  virtual void startVoice(int32_t instrumentIndex, const NoteC_c& note, bool retrigger, bool legato);
  virtual void setPressure(float target);
  // Renders n samples; true once the voice has ended (the base renders nothing).
  virtual bool renderBlock(int32_t n);
  virtual void registerDestination(int32_t destination, int32_t workingIndex, bool additive);
  virtual void buildModulationOrder(Part_c* matrix, int32_t firstSource, int32_t firstAmount,
                                    int32_t firstDestination, int32_t firstRowDepth, int32_t rowCount,
                                    int32_t depthCount);
  virtual float* sourceValues(int32_t row);
  virtual bool isUnipolarSource(int32_t i) const;
  virtual bool isNegativeSource(int32_t i) const;
  virtual bool isAdditiveDestination(int32_t i) const;
  virtual void applyTickModulation();
  virtual void smoothPressure();
  virtual void updateControlRate();
  virtual void connectControllerSources(ToneInstrument* instrument, int32_t instrumentIndex, int32_t modWheel,
                                        int32_t modWheelNegative, int32_t aftertouch,
                                        int32_t aftertouchNegative);
  virtual float* destination(int32_t i);

  // Wiring by the derived voice. Out-of-range indices and null pointers are ignored.
  void setSource(int32_t i, const float* value, bool slow, bool unipolar, bool negative);
  void setDestination(int32_t i, float* value, bool additive, bool derived);

  // The row is evaluated once per sub-block (its source and the sources of the rows that
  // modulate its amount change only per sub-block). Reads the matrix of the last build.
  bool isSlowRow(int32_t row, int32_t depth) const;

  const ModEntry* modulationList(ModList list) const;
  static void applyAdditive(const ModEntry* list);
  static void applyMultiplicative(const ModEntry* list);

  // Note state.
  ToneSynth* boundSynth() const { return toneSynth_; }
  Part_c* boundPart() const { return boundPart_; }
  int32_t voiceIndex() const { return voiceIndex_; }
  int32_t instrumentIndex() const { return instrumentIndex_; }
  ToneInstrument* instrument() const { return instrument_; }
  const NoteC_c& playedNote() const { return playedNote_; }
  const Parameter_c* boundParameters() const { return boundParams_; }
  float bipolarKey() const { return bipolarKey_; }
  float keyCurve() const { return keyCurve_; }
  float keyFrom60() const { return keyFrom60_; }
  float keyFrom63() const { return keyFrom63_; }
  float velocityValue() const { return velocity_; }
  // Where the value lives, for the parts that read it at every block (the oscillator bank).
  const float* velocityValueSource() const { return &velocity_; }
  float bipolarVelocity() const { return bipolarVelocity_; }
  float pressureTarget() const { return pressureTarget_; }
  float pressure() const { return pressure_; }
  float pressureMinusOne() const { return pressureMinusOne_; }
  float pressureCoefficient() const { return pressureK_; }
  float alternating() const { return alternating_; }
  float randomUnipolar() const { return randomUnipolar_; }
  float randomBipolar() const { return randomBipolar_; }
  float bendUpRange() const { return bendUp_; }
  float bendDownRange() const { return bendDown_; }
  int32_t tickCounter() const { return tickCounter_; }
  int32_t samplesSinceTick() const { return samplesSinceTick_; }
  void setSamplesSinceTick(int32_t n) { samplesSinceTick_ = n; }
  bool isNewestVoice() const { return newestVoice_ != 0; }
  void setNewestVoice(bool newest) { newestVoice_ = newest ? 1 : 0; }

  // Modulation values.
  float rowAmount(int32_t row) const { return inRange(row, kRows) ? rowAmounts_[row] : 0.0f; }
  void setRowAmount(int32_t row, float v) { if (inRange(row, kRows)) rowAmounts_[row] = v; }
  float workingValue(int32_t i) const { return inRange(i, kWorkingValues) ? working_[i] : 0.0f; }
  float neutralValue(int32_t i) const { return inRange(i, kWorkingValues) ? neutral_[i] : 0.0f; }
  const float* sourcePointer(int32_t i) const { return inRange(i, kSources) ? sources_[i].value : nullptr; }
  bool isSlowSource(int32_t i) const { return inRange(i, kSources) && sources_[i].slow != 0; }
  bool isDerivedDestination(int32_t i) const { return inRange(i, kDestinations) && dests_[i].derived != 0; }

protected:
  static bool inRange(int32_t i, int32_t n) { return i >= 0 && i < n; }

  struct SourceSlot {
    const float* value = nullptr;
    uint8_t slow = 0;
    uint8_t unipolar = 0;
    uint8_t negative = 0;
  };
  struct DestinationSlot {
    float* value = nullptr;
    uint8_t additive = 0;
    uint8_t derived = 0;
  };

  // Binding.
  ToneSynth* toneSynth_ = nullptr;
  Part_c* boundPart_ = nullptr;
  int32_t voiceIndex_ = -1;
  uint8_t* workingBlock_ = nullptr;
  uint8_t* workingSnapshot_ = nullptr;
  int32_t workingLength_ = 0;
  int32_t rowSnapshotLength_ = 0;

  // Note state.
  int32_t instrumentIndex_ = -1;
  ToneInstrument* instrument_ = nullptr;
  NoteC_c playedNote_{-1, -1, -1, -1};
  const Parameter_c* boundParams_ = nullptr;
  float bipolarKey_ = -1.0f;
  float keyCurve_ = -1.0f;
  float keyFrom60_ = 0.0f;
  float keyFrom63_ = 0.0f;
  float velocity_ = 0.0f;
  float bipolarVelocity_ = -1.0f;
  float pressureTarget_ = 0.0f;
  float pressure_ = 0.0f;
  float pressureMinusOne_ = -1.0f;
  float pressureK_ = 0.0025f;
  float alternating_ = 0.0f;
  float randomUnipolar_ = 0.0f;
  float randomBipolar_ = 0.0f;
  float bendUp_ = -1.0f;
  float bendDown_ = -1.0f;
  int32_t tickCounter_ = 0;
  int32_t samplesSinceTick_ = 0;
  uint8_t newestVoice_ = 0;

  // Modulation plumbing.
  float rowAmounts_[kRows] = {};
  float rowSnapshot_[kRows] = {};
  float working_[kWorkingValues] = {};
  float neutral_[kWorkingValues] = {};
  float workingSnap_[kWorkingValues] = {};
  DestinationSlot dests_[kDestinations];
  SourceSlot sources_[kSources];
  ModEntry lists_[kListCount][kListCapacity + 1];
  float dummyCell_ = 0.0f;
  float constantOne_ = 1.0f;
  // A tick copies the block-rate state back (working block, row amounts, working values)
  // unless nothing can have changed it since: atSnapshot_ says it still is that state (no
  // tick route wrote it), which only counts for a voice whose own work between ticks writes
  // none of it (tickWorkWritesBlock_ false).
  bool tickWorkWritesBlock_ = true;
  bool atSnapshot_ = false;

private:
  int32_t rowSource(int32_t row) const;
  int32_t rowDestination(int32_t row) const;
  void connectInput(int32_t positive, int32_t negative, const float* value, const float* minusOne);

  // The matrix and layout of the last list build (the matrix part lives as long as the voices).
  const Part_c* buildMatrix_ = nullptr;
  int32_t buildFirstSource_ = 0;
  int32_t buildFirstDestination_ = 0;
  int32_t buildFirstDepth_ = -1;
  int32_t buildRows_ = 0;
  int32_t buildDepths_ = 0;
};
