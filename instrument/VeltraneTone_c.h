#pragma once
// One voice of the product: twelve envelopes, five LFOs with their fade-ins, the glide and the
// harmonic generator, held as children in the order the part registry and the programs rely
// on. The voice steps its modulators at one tick per 8 host samples (whole ticks in runs, the
// rest of a block as a fraction of a tick), evaluates the matrix rows and hands the generator
// 77 control streams of one value per tick.
#include <cstdint>

#include "oscillator/render/GenVeltrane_c.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/EnvLFOA_c.h"
#include "voice/LFO5_c.h"
#include "voice/RampGlide_c.h"
#include "voice/Tone_c.h"

class InBuffer2_c;
class LfoStartSource;
class Synth;
class VeltraneInst_c;
class WaveROMVeltrane_c;

class VeltraneTone_c : public Tone_c {
 public:
  static constexpr int kLfos = 5;
  static constexpr int kEnvelopes = 12;  // Amp 1-4, Cut 1-4, Mod 1-3, Main
  static constexpr int kMainEnvelope = 11;
  static constexpr int kPairs = 4;
  static constexpr int kStreams = 96;
  static constexpr int kEffectValues = 24;
  static constexpr int kWorkingFloats = 90;
  static constexpr int kGroups = 20;
  static constexpr int kStartSources = 8;
  static constexpr int kTickSamples = 8;
  static constexpr int kStreamValues = 10;

  // Matrix source and destination numbers the voice binds.
  static constexpr int kSourceCount = 38;
  static constexpr int kDestMainPitch = 80;
  static constexpr int kDestFirstDepth = 150;
  static constexpr int kDestGate = 174;
  static constexpr int kDestFirstEffect = 175;

  // Layout of the working block: 20 groups of one float per oscillator-filter pair, then the
  // main accumulators, the LFO speeds and the gate.
  enum Working : int {
    WMainPitch = 4 * kGroups,
    WMainVolume,
    WMainPan,
    WMainBalance,
    WLfoSpeed,                 // five
    WGate = WLfoSpeed + kLfos,
  };
  static_assert(WGate + 1 == kWorkingFloats, "the working block holds every accumulator");

  // The start-value sources, in source order of their slide.
  enum StartSource : int { SNote = 0, SVelocity, SAlternate, SRandomUni, SRandomBi, SArpVelocity, SArpTranspose, SArpLength };

  VeltraneTone_c();

  // What the plug-in hands every voice once: itself, the global sound part and the voice's
  // index, the four wave stores, the seven downsample buses, the instrument with its
  // cross-modulation usage flags and the matrix part.
  struct Wiring {
    Synth* synth = nullptr;
    Part_c* globals = nullptr;
    int32_t index = 0;
    WaveROMVeltrane_c* const* waveStores = nullptr;
    InBuffer2_c* const* downsampleBuses = nullptr;
    const uint8_t* usageFlags = nullptr;
    LfoStartSource* lfoStarts = nullptr;
    VeltraneInst_c* instrument = nullptr;
    Part_c* matrix = nullptr;
  };
  void attachVoice(const Wiring& w);

  // The shared scratch records the voice writes while it renders (ten floats each).
  void setStreamRecord(int i, float* record) {
    if (i >= 0 && i < kStreams) streams_[i] = record;
  }
  void setEffectRecord(int i, float* record) {
    if (i >= 0 && i < kEffectValues) effects_[i] = record;
  }
  const float* streamRecord(int i) const { return i >= 0 && i < kStreams ? streams_[i] : nullptr; }
  float* effectRecord(int i) const { return i >= 0 && i < kEffectValues ? effects_[i] : nullptr; }

  void startVoice(int32_t instrumentIndex, const NoteC_c& note, bool retrigger, bool legato) override;
  // Returns whether the voice had already ended before this block.
  bool renderBlock(int32_t n) override;
  void updateControlRate() override;
  void advanceModulators(int32_t n);
  // The arpeggiator's live value c (0 velocity, 1 transpose, 2 length) moved by d while the
  // voice sounds: a voice that has run a control tick takes it (one that starts later reads
  // the new value at its start).
  void addLiveController(int c, float d);
  // Back to a new voice's tick timing: the sample phase counter a load must not carry over
  // from the notes played before it.
  void restartTickPhase() { samplePhase_ = 0; }

  // How many effect values the newest voice copies into the effect records (bound targets).
  void setBoundEffectTargets(int n) { boundEffects_ = n < 0 ? 0 : (n > kEffectValues ? kEffectValues : n); }
  int boundEffectTargets() const { return boundEffects_; }

  // Matrix rows as a copy's parameters give them (the program's own rows, not the flags of
  // the voice's last note): whether the row acts with twice its amount, and the amount range
  // of a row (48 semitones when its chain of depth rows ends at a pitch destination, else 0).
  bool rowDoublingFlag(const Parameter_c* matrixValues, int row) const;
  static int amountRange(const Parameter_c* matrixValues, int row, int depth);
  static bool isPitchDestination(int32_t d);
  static bool isDepthDestination(int32_t d);

  // State for the instrument and tests.
  bool hasEnded() const { return ended_; }
  bool isRowDoubled(int row) const { return row >= 0 && row < kRows && doubled_[row] != 0; }
  float pitchDeviation(int k) const { return deviation_[k & 3].pitch; }
  float frequencyDeviation(int k) const { return deviation_[k & 3].frequency; }
  float resonanceDeviation(int k) const { return deviation_[k & 3].resonance; }
  float levelFactor(int k) const { return deviation_[k & 3].level; }
  float panDeviation(int k) const { return deviation_[k & 3].pan; }
  float startSource(int i) const { return startNow_[i & 7]; }
  float velocityLevel() const { return velocityLevel_; }
  int32_t samplePhase() const { return samplePhase_; }
  int32_t streamIndex() const { return streamIndex_; }
  int32_t ticksIntegrated() const { return ticksWhole_; }
  float ticksFraction() const { return ticksFraction_; }
  float working(int i) const { return i >= 0 && i < kWorkingFloats ? workingA_[i] : 0.0f; }
  float bendValue() const { return bend_; }

  LFO5_c lfo[kLfos];
  EnvLFOA_c fadeIn[kLfos];
  EnvAHDSFR_c envelope[kEnvelopes];
  RampGlide_c glide;
  GenVeltrane_c generator;

 private:
  struct Deviation {
    float pitch = 0.0f, frequency = 0.0f, resonance = 0.0f, level = 1.0f, pan = 0.0f;
  };
  // The smoothed block values of one pair.
  struct Smooth {
    float waveMix = 0.0f, xmod1 = 0.0f, xmod2 = 0.0f, gain = 0.0f, cutoff = 0.0f, lpOffset = 0.0f;
    float filXmod1 = 0.0f, filXmod2 = 0.0f, pan = 0.0f, depth = 0.0f;
  };

  const Parameter_c* globalValues() const { return boundParameters(); }
  const Parameter_c* generatorValues() const;
  void computeRowDoubling();
  void computeRowAmounts();
  void writeBlockValues(bool initial);
  void integrate(int32_t ticks, float fraction);
  void writeStreams();
  void stepSegments(int32_t e);
  void countGlide(int32_t e);
  void resetStartSources();
  void slideFromPrevious();
  bool envelopesSilent() const;

  VeltraneInst_c* instrument_ = nullptr;
  Synth* synth_ = nullptr;
  Part_c* matrix_ = nullptr;
  WaveROMVeltrane_c* const* stores_ = nullptr;
  const Parameter_c* matrixValues_ = nullptr;
  float* streams_[kStreams] = {};
  float* effects_[kEffectValues] = {};
  float workingA_[kWorkingFloats] = {};
  float workingB_[kWorkingFloats] = {};

  ModulatorOutput envOut_[kEnvelopes];
  ModulatorOutput lfoOut_[kLfos];
  ModulatorOutput fadeOut_[kLfos];
  ModulatorOutput glideOut_;
  float lfoProduct_[kLfos] = {};

  float startValue_[kStartSources] = {};
  float startNow_[kStartSources] = {};
  float slide_[kStartSources] = {};
  float velocityLevel_ = 0.5f;
  float slideStep_ = 0.0f;

  Deviation deviation_[kPairs];
  Smooth smooth_[kPairs];
  float keyTrack_[kPairs] = {};
  uint8_t depthSign_[kPairs] = {};
  uint8_t glideToPitch_[kPairs] = {};
  uint8_t glideToCutoff_[kPairs] = {};
  uint8_t bendToPitch_[kPairs] = {};
  uint8_t bendToFilter_[kPairs] = {};
  uint8_t doubled_[kRows] = {};
  uint8_t pairOn_[kPairs] = {};  // the generator reads the streams of the oscillators it has on
  float bend_ = 0.0f;
  float velocityToVolume_ = 0.0f;
  float cc_[4] = {};
  float pitchWheel_[3] = {};

  VeltraneTone_c* previous_ = nullptr;
  int32_t samplePhase_ = 0;
  int32_t streamIndex_ = 0;
  int32_t ticksWhole_ = 0;
  float ticksFraction_ = 0.0f;
  int boundEffects_ = 0;
  bool ended_ = true;
  bool startPending_ = false;
  bool tickedSinceStart_ = false;
  // The envelopes' and the glide's modulation inputs (the derived destinations) may hold a
  // value: a derived route wrote them, or the routes were built anew.
  bool derivedInputsDirty_ = true;
};
