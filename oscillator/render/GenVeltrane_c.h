#pragma once
#include <cstdint>
#include <memory>

#include "framework/CodedEnuData_c.h"
#include "oscillator/FrameReadScope.h"
#include "oscillator/Generator_c.h"
#include "oscillator/render/LevelCurves.h"
#include "oscillator/render/RenderForms.h"

class FrameStore;
class InBuffer2_c;
class WaveROMVeltrane_c;
namespace genveltrane {
struct Quad;
struct DeferredFilter;
struct Warp;
struct RawPass;
namespace wide {
struct BandRun;
}
}

// The sound source of one voice: four harmonic oscillators, each followed by a filter
// stage, rendering two samples per host sample into seven stereo buses ("FX 1".."FX 6",
// "OUT").
//
// An oscillator reads band-limited single-cycle tables from the wave store of its slot
// (frame 0 when its filter is bypassed, two neighbouring filtered frames otherwise), adds
// up to six unison voices with detune and pan spread, warps its phase for symmetry and
// takes cross-modulation (AM, FM, PM; filter FM and RM) from any oscillator or filter
// output of the previous sample. Each filter stage adds one to four one-pole low-pass
// stages, a resonant band filter, pan and a balance between two routes.
//
// Modulated values come from the voice as 77 control streams, one value per control step
// of 16 rendered samples; stream 19k + r is row r of oscillator k, stream 76 the global
// amplitude. The bank reports the base value of every row through getOutputValue.
//
// Rendering runs on the audio thread and never allocates, locks or calls the system.
// Voices sharing a wave store must be rendered one after another: the store remembers
// the band level chosen for the oscillator being rendered.
class GenVeltrane_c : public Generator_c {
public:
  static constexpr int32_t kId = 0x474F4830;  // 'GOH0'
  static constexpr int kOscillators = 4;
  static constexpr int kRows = 19;
  static constexpr int kStreams = 77;
  static constexpr int kGlobalStream = 76;
  static constexpr int kBuses = 7;
  static constexpr int kParamCount = 157;
  static constexpr int kControlStep = 16;
  static constexpr int kCurvePoints = LevelCurves::kPoints;
  static constexpr int kMaxRoutes = 16;
  static constexpr int kMaxUnison = 6;
  static constexpr int kStartPhases = 162;
  static constexpr int kSources = 8;  // OSC 1..4, FIL 1..4
  static constexpr int kTargets = 5;  // AM, FM, PM, filter FM, filter RM

  // Parameter bases; parameter of oscillator or filter i = base + i.
  enum Param : int {
    PVersion = 0,
    PReserved1 = 1,
    PReservedString = 4,
    POn = 5,
    PCent = 9,
    PSemitone = 13,
    PTrack = 17,
    PFreeRun = 21,
    PSymmetry = 25,
    PPhase = 29,
    PSpread = 33,
    PSpreadVol = 37,
    PStereo = 41,
    PVoices = 45,
    PVolume = 49,
    PXMod1Type = 53,
    PXMod1Src = 57,
    PXMod1Amt = 61,
    PXMod2Type = 65,
    PXMod2Src = 69,
    PXMod2Amt = 73,
    PFilOn = 77,
    PFilFreq = 81,
    PFilPitTrack = 85,
    PFilEnvDepth = 89,
    PFilVelTrack = 93,
    PFilResonance = 97,
    PFilXMod1Type = 101,
    PFilXMod1Src = 105,
    PFilXMod1Amt = 109,
    PFilXMod2Type = 113,
    PFilXMod2Src = 117,
    PFilXMod2Amt = 121,
    PFilVolume = 125,
    PFilPan = 129,
    PRoute1 = 133,
    PRoute2 = 137,
    PRouteBalance = 141,
    PLpOffset = 145,
    PFreeRunMode = 149,
    PLpType = 153,
  };

  // Control rows.
  enum Row : int {
    RowPitch = 0,
    RowPhase = 1,
    RowAmplitude = 2,
    RowWaveMix = 3,
    RowSymmetry = 4,
    RowSpread = 5,
    RowSpreadVol = 6,
    RowStereo = 7,
    RowXMod1 = 8,
    RowXMod2 = 9,
    RowLevel = 10,
    RowCutoff = 11,
    RowResonance = 12,
    RowLpOffset = 13,
    RowFilXMod1 = 14,
    RowFilXMod2 = 15,
    RowFilterAmp = 16,
    RowPan = 17,
    RowBalance = 18,
  };

  enum Target : int { TargetAM = 0, TargetFM = 1, TargetPM = 2, TargetFilterFM = 3, TargetFilterRM = 4 };

  // One cross-modulation slot: which parameters feed it and which row carries its amount.
  struct SlotMap {
    int sourceParam;
    int amountParam;
    int typeParam;
    int amountRow;
  };

  struct Route {
    const float* source = nullptr;  // one of the eight cross-modulation outputs
    float* target = nullptr;        // one of the five targets of an oscillator
    const float* amount = nullptr;  // the slot's amount of that oscillator
    bool multiplicative = false;
  };

  GenVeltrane_c();
  ~GenVeltrane_c() override;

  // Part_c / Generator_c.
  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  float getOutputValue(int index) override { return rowBase(index); }
  // The base value of row `index` (clamped to the rows there are), for the voice's every block.
  float rowBase(int index) const { return rows_[index < 0 ? 0 : (index > kRows * kOscillators - 1 ? kRows * kOscillators - 1 : index)]; }
  void parameterChanged(int copy, int index) override;
  void startNote(int copy, Note_c note, bool retrigger) override;
  bool renderBlock(int n, int layer) override;
  // A block's frame reads happen inside the wave stores' read gates (see FrameReadScope).
  void beginBlock() override;
  void endBlock() override;

  // Wiring by the voice: the four wave stores, the 77 streams (stream k at
  // streamBase + k * stride floats), the seven buses, the instrument's 16 usage flags and the
  // voice's velocity value (0..1, after its velocity curve), read at every block start for
  // velocity tracking (none: no velocity tracking).
  virtual void bindVoice(Synth* owner, WaveROMVeltrane_c* const* stores, const float* streamBase, int streamStride,
                         InBuffer2_c* const* buses, const uint8_t* usageFlags, const float* velocity);
  // Global "Osc FM HP Mode": 0 off, 1 fixed 100 Hz, 2 decaying from 400 Hz to 80 Hz.
  virtual void setFmHighPassMode(int mode);

  // Internal steps, open for tests.
  void useLevelCurves();
  void selectUnisonMode(int k);
  bool isRouteUsed(int k, int t) const;
  void buildRouteList();

  // State for the voice and tests.
  static const SlotMap& slotMap(int t);
  static const double* startPhaseTable();  // kStartPhases entries
  int routeCount() const { return routeCount_; }
  const Route& route(int i) const { return routes_[i]; }
  int unisonCount(int k) const { return osc_[k & 3].voices; }
  const float* detuneTable(int k) const { return osc_[k & 3].detune; }
  const float* panTable(int k) const { return osc_[k & 3].panList; }
  double phase(int k) const { return osc_[k & 3].phase; }
  double unisonPhase(int k) const { return osc_[k & 3].unisonPhase; }
  // Test seam: the unison phase a note reaches after minutes of playing.
  void setUnisonPhase(int k, double phase) { osc_[k & 3].unisonPhase = phase; }
  double increment(int k) const { return osc_[k & 3].increment; }
  double pitchPosition(int k) const { return osc_[k & 3].pitchPosition; }
  float crossModOutput(int source) const { return xmodOut_[source & 7]; }
  float bandCurve(int i) const { return curves_->band[i & (kCurvePoints - 1)]; }
  float stageCurve(int i) const { return curves_->stage[i & (kCurvePoints - 1)]; }
  // Where the curves this bank reads are kept (shared per rate, see LevelCurves.h).
  const float* stageCurveData() const { return curves_->stage; }
  const float* bandCurveData() const { return curves_->band; }
  int fmHighPassMode() const { return fmHpMode_; }
  float fmHighPassCoefficient() const { return fmHpCoef_; }
  float fmHighPassStart() const { return fmHpStart_; }
  float fmHighPassEnd() const { return fmHpEnd_; }
  float fmHighPassDecay() const { return fmHpDecay_; }
  int startPhaseIndex() const { return startPhaseIndex_; }
  // Draws the start-phase index again, as construction does (a load starts the voices afresh).
  void redrawStartPhaseIndex();
  bool noteStartPending() const { return noteStart_; }
  const CodedEnuData_c& sourceTexts() const { return sourceTexts_; }
  // Renders through the plain per-sample path instead of the batched one (for tests that
  // check the two agree).
  void setReferenceRender(bool on) { referenceRender_ = on; }
  // Eight lanes at a time where the processor has them (on by default); off forces the
  // four-lane path, for tests that compare the two.
  void setWideRender(bool on);
  bool wideRender() const { return forms_.wide; }
  // With eight lanes, the per-sample filter passes in their AVX-512 form where the processor
  // has it (on by default); off keeps the AVX2 form, for tests that compare the two.
  void setWide512Render(bool on);
  bool wide512Render() const { return forms_.wide512; }
  // On: the filter passes carry every sample's low-pass lanes along the stages even where
  // they are the same at every sample of a step (for tests that compare the two forms).
  void setCarriedLowPassLanes(bool on) { carryLowPassLanes_ = on; }
  // How the last cross-modulated control step ran the oscillators (bit k: oscillator k):
  // whole, sample by sample, side by side; only the unfiltered sample sample by sample; the
  // rest batched.
  unsigned sampleBySampleOscillators() const { return plan_.full; }
  unsigned rawSampleOscillators() const { return plan_.raw; }
  // The oscillators whose last control step without cross-modulation held still and ran
  // from phase to bus in one pass (bit k: oscillator k; see HeldStillStep.cpp).
  unsigned steadyOscillators() const { return steady_; }

private:
  // Per-oscillator working values of one voice.
  struct Osc {
    // Flags and counts.
    bool on = false;
    bool freeRun = false;
    bool filterOn = false;
    bool lowPassActive = false;
    int stages = 3;
    int voices = 1;
    float detune[kMaxUnison] = {};
    float panList[kMaxUnison] = {};
    // Phases and pitch.
    double phase = 0.0;
    double unisonPhase = 0.0;
    double fmPhase = 0.0;
    double pitchPosition = 0.0;
    double increment = 0.0;
    double stepIncrement = 0.0;
    double detuneStep = 0.0;
    // Band (frame) position and phase modulation.
    double bandState = 0.0;
    double bandRamp = 0.0;
    double bandTarget = 0.0;
    double pmState = 0.0;
    double pmRamp = 0.0;
    // Ramped values.
    float amplitude = 0.0f, amplitudeStep = 0.0f;
    float level = 0.0f, levelStep = 0.0f;
    float outAmp = 0.0f, outAmpStep = 0.0f;
    float pan = 0.0f, panStep = 0.0f;
    // Smoothed values.
    float sideLevel = 0.0f;
    float width = 0.0f;
    float cutoff = 0.0f;
    float lpOffset = 0.0f;
    float waveMix = 0.5f;
    float routeBalance = 1.0f;
    float routeBalanceRamp = 0.0f;
    float filterVolumeTarget = 0.0f;
    float filterVolume = 0.0f;
    float filterOffset = 0.0f;
    float resonance = 0.0f;
    float dampingBase = 0.0f;
    // Symmetry warp.
    double slope1 = 1.0, slope2 = 1.0, breakPoint = 1024.0;
    // Band level of the wave store.
    double upperBound = -2.0, lowerBound = -1.0;
    float stepFactor = 1.0f;
    int indexMask = 0;
    int lastFrame = -999999;
    double lastBandPosition = -999999.9;
    float frameFraction = 0.0f;
    const float* tables[6] = {};
    // The frames tables came from where every frame gives the same tables (see
    // WaveROMVeltrane_c::readsOneSet), else null; fetched within this block at this band level.
    const FrameStore* oneSet[2] = {};
    // Filter states.
    double fmHighPass = 0.0;
    float lp[2][4] = {};
    float bandHigh[2] = {}, bandBand[2] = {}, bandLow[2] = {};
    // Routing.
    InBuffer2_c* route1 = nullptr;
    InBuffer2_c* route2 = nullptr;
    float* out1L = nullptr;
    float* out1R = nullptr;
    float* out2L = nullptr;
    float* out2R = nullptr;
    // Per-voice values of the filter and parameters.
    double negPitchTrack = 0.0;
    double velTrack = 0.0;
    float paramLevel = 1.0f;
    float xmodAmount[4] = {};
    float targets[kTargets] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // What the last control step that computed the oscillator's values read: its rows and
    // the working values they start from, bit for bit (see controlStep).
    struct StepInputs {
      alignas(16) float rows[kRows + 1];
      uint32_t f[12];
      uint64_t d[7];
      bool rowsKept = false;  // rows hold the last step's rows
      bool valid = false;     // and f and d its working values
    } stepInputs;
  };

  // Values that every oscillator reads at one rendered sample of a control step.
  struct StepShared {
    float globalAmp[kControlStep];
    float hpCoef[kControlStep];
    // Whether the whole array holds one value (a short ramping step leaves older ones past its end).
    bool globalAmpStanding = false, hpCoefStanding = false;
  };

  void updatePitch(int k);
  void updateFilter(int k, const float* rows);
  void loadRows(int k, int stepIndex, float* rows) const;
  void applyRouting();
  // True when no route of the list has an amount: cross-modulation moves nothing.
  bool routesIdle() const {
    for (int i = 0; i < routeCount_; ++i)
      if (*routes_[i].amount != 0.0f) return false;
    return true;
  }
  void controlStep(int stepIndex);
  // A batched run of one oscillator through a control step (see Run).
  static constexpr int kRunPad = (kControlStep + 3) & ~3;  // a run padded to whole groups of four
  // Per-sample targets of one oscillator for a step: values[t][j]; a target that holds one
  // value for the whole step is steady (its value in [0]).
  struct StepTargets {
    alignas(16) float values[kTargets][kRunPad];
    bool steady[kTargets];
  };
  // What the passes of a run leave: the running states per sample, table positions (lane
  // u * kRunPad + i is unison voice u at sample i), then what the filter section takes (voice
  // 0's sample and unfiltered sample, the unison sums) and, after it, the bus outputs. Pad
  // samples repeat the last one.
  struct Run {
    alignas(16) double sPhase[kRunPad], sUnison[kRunPad], sFm[kRunPad], sOffset[kRunPad];
    alignas(16) float sAmGain[kRunPad], sLevel[kRunPad], sFr[kRunPad], sPan[kRunPad], sPanWidth[kRunPad];
    alignas(16) float sGain[kRunPad], sBalance[kRunPad];
    uint8_t sTables[kRunPad];
    const float* tableSets[kControlStep + 1][6];
    alignas(16) int li0[kMaxUnison * kRunPad];
    alignas(16) float lf[kMaxUnison * kRunPad];
    alignas(16) float v0[kRunPad], raw0[kRunPad], sumL[kRunPad], sumR[kRunPad];
    alignas(16) float outL[kRunPad], outR[kRunPad];
    // Between the two parts of a run: the AM factor of each sample, when the per-sample pass
    // has it already (amGiven).
    alignas(16) float amFactor[kRunPad];
    bool amGiven = false;
    // The band positions and frames wait for the second part (its filter FM is known only then).
    bool bandLater = false;
  };
  // Passes 1 to 3a of a run; targets: per-sample ones (else the oscillator's own); rawEvery:
  // the unfiltered sample of every sample is wanted (else of the last one only). In two parts
  // where the AM is known only later: kRunFirst stops after the table positions (pass 2, with
  // the amplitude for the AM gain), kRunSecond applies the AM targets and goes on from there
  // (with Run::bandLater it first does the band positions and frames that kRunFirst left).
  static constexpr int kRunWhole = 0, kRunFirst = 1, kRunSecond = 2;
  void runOscillator(int k, int count, const StepShared& shared, Run& run, const StepTargets* targets, bool rawEvery,
                     int part);
  template <bool Multi, bool FilterOn, bool RawEvery, bool Full, bool PerSample>
  void runOscillatorT(Osc& o, int count, const StepShared& shared, Run& run, const StepTargets* tg, int part);
  // Its passes, in the order it runs them (BlockRender.cpp). Pass 1, the running states: the
  // band positions and frames (bandPass, bandFrames), the FM phase (fmChain), the phase
  // modulation (pmChain), the chains that always move (rampedChains), the gains from the ramped
  // values (rampGains), the pad samples (padRunningStates); the second part's AM
  // (secondPartAm); pass 2, the table positions (tablePositions); pass 3a, the table reads and
  // unison sums (tableReads).
  struct Ramps;
  template <bool Full, bool PerSample>
  void bandPass(Osc& o, Run& run, const StepTargets* tg, int count, double bandFm);
  static void fmChain(Osc& o, Run& run, const StepShared& shared, const float* fm, double q, int count);
  static void pmChain(Osc& o, Run& run, const float* pm, double pm8, int count);
  static void rampedChains(Osc& o, Run& run, int count, Ramps& ramps);
  template <bool Multi, bool Full>
  static void rampGains(const Osc& o, Run& run, const StepShared& shared, const Ramps& ramps, const float* am,
                        float amFactor, int count);
  static void padRunningStates(Run& run, int count);
  static void secondPartAm(Run& run, const float* am, float amTarget, int count);
  template <bool Full>
  void bandFrames(Osc& o, WaveROMVeltrane_c* store, Run& run, const StepTargets* tg, int count, bool bandMoves,
                  double bandFm, double* fetchAt, const genveltrane::wide::BandRun* band);
  void tablePositions(const Osc& o, Run& run, int padded, const genveltrane::Warp& warp, int voices);
  template <bool Multi, bool FilterOn, bool RawEvery>
  void tableReads(const Osc& o, Run& run, int count, const genveltrane::Warp& warp, int voices);
  // The filter sections of the runs of `lanes` (see BlockRender.cpp); busFirst >= 0:
  // their bus writes too, from that sample of the block on; oscGiven: lanes whose OSC outputs
  // the sources hold already.
  // With `deferred` (and every lane in the filter pass), the pass is kept there for the next
  // step instead of run (returns true): runDeferred runs it, its bus writes from sample
  // `first` on and its last outputs, with `raw`'s first rawCount samples in its loop.
  bool finishRuns(unsigned lanes, int count, Run* runs, const StepTargets* targets, float (*sources)[8],
                  int busFirst, unsigned oscGiven, genveltrane::DeferredFilter* deferred = nullptr, int first = 0);
  void runDeferred(genveltrane::DeferredFilter& deferred, const genveltrane::RawPass* raw, int rawCount);
  void writeBuses(unsigned lanes, int first, int count, const Run* runs);
  void runOscillatorRef(int k, int first, int count, int sampleIndex, const StepShared& shared);
  // A whole control step of oscillator k, from sample `first` of the block, when it holds
  // still (see HeldStillStep.cpp): its samples onto the buses and its outputs; false (and
  // nothing done) otherwise. `checked`: it held still at the step before, and nothing it reads
  // has changed since (its control step computed nothing, the targets stayed).
  bool runSteady(int k, int first, const StepShared& shared, bool checked);
  // A control step with cross-modulation (see CrossModRender.cpp). Lane k = oscillator
  // k; `lanes` has bit k set for each lane that runs.
  void renderCrossModulated(int first, int count, const StepShared& shared, genveltrane::DeferredFilter* deferred);
  void loadQuadFilter(genveltrane::Quad& q, unsigned lanes) const;
  void storeQuadFilter(const genveltrane::Quad& q, unsigned lanes);
  void loadQuad(genveltrane::Quad& q, unsigned lanes) const;
  void storeQuad(const genveltrane::Quad& q, unsigned lanes);
  void quadChains(genveltrane::Quad& q, unsigned lanes, int count, const StepShared& shared,
                  float (*balance)[kControlStep]);
  void quadRoutes(genveltrane::Quad& q, unsigned lanes) const;
  // Oscillator, target type, slot and source (0..7) of a route; false when it names none.
  bool decodeRoute(const Route& r, int& k, int& type, int& slot, int& source) const;
  void planCrossModulation(unsigned lanes, uint32_t activeRoutes);
  // What the targets of a step read: each oscillator's routes (the first kSlots of it in
  // list order) with their amounts, and the sources rows as columns (column s, sample j; pad
  // samples repeat the last one), filled on first use: every oscillator whose targets read a
  // source takes it from here.
  struct StepRouting {
    struct Use {
      int type, source;
      float amount;
    };
    static constexpr int kSlots = 4;  // as many as a lane has cross-modulation slots
    Use uses[kOscillators][kSlots];
    int n[kOscillators];
    alignas(16) float column[kSources][kRunPad];
    unsigned have = 0;  // columns filled since the rows last changed
  };
  void stepRouting(StepRouting& routing) const;
  void stepTargets(int k, int count, const float (*sources)[8], StepRouting& routing, StepTargets& tg) const;
  void rawSamples(unsigned lanes, int count, const StepShared& shared, const StepRouting& routing, float (*sources)[8],
                  Run* runs, unsigned ahead, genveltrane::DeferredFilter* deferred);
  template <bool Multi, bool FilterOn, bool LowPass, bool Resonance>
  void runOscillatorRefT(Osc& o, int first, int count, int sampleIndex, const StepShared& shared, const float* stageC);
  float stream(int index, int step) const;
  void rebuildBaseValues();

  // Bindings.
  WaveROMVeltrane_c* stores_[kOscillators] = {};
  FrameReadScope frameReads_;
  const float* streams_[kStreams] = {};
  InBuffer2_c* buses_[kBuses] = {};
  const uint8_t* usageFlags_ = nullptr;
  const float* velocitySource_ = nullptr;
  bool streamsBound_ = false;
  bool referenceRender_ = false;
  bool carryLowPassLanes_ = false;
  genveltrane::RenderForms forms_;  // chosen once (see RenderForms.h)

  // Working values.
  Osc osc_[kOscillators];
  float rows_[kRows * kOscillators] = {};
  float xmodOut_[kSources] = {};
  Route routes_[kMaxRoutes];
  int routeCount_ = 0;
  bool routesDirty_ = true;
  unsigned routeGeneration_ = 0;  // counts route list rebuilds
  // How a cross-modulated step runs (see CrossModRender.cpp), kept while the routes that
  // move something and the oscillators that are on stay the same.
  struct Plan {
    uint32_t key = ~0u;
    unsigned generation = ~0u;
    unsigned full = 0;  // lanes run whole, sample by sample
    unsigned raw = 0;   // lanes whose unfiltered sample runs sample by sample (the rest batched after)
    int tasks = 0;
    int8_t order[kOscillators + 1] = {};  // oscillator k batched, or kPerSample
    // The routes that move something, in list order: target oscillator, type, slot, source.
    struct Use {
      int8_t k, type, slot, source;
      uint8_t route;
    };
    Use uses[kMaxRoutes];
    int useCount = 0;
    unsigned oscRead = 0;  // OSC outputs some route reads
    // Found once per plan for every step it serves (see renderCrossModulated): whether a step
    // can keep its filter pass for the next one, the raw lanes whose batched run goes partly
    // ahead, and per oscillator the outputs it reads that a batched run has to give.
    bool deferrable = false;
    unsigned ahead = 0;
    unsigned bandLater = 0;  // oscillators that filter FM moves (for those ahead, see Run::bandLater)
    unsigned readsFrom[kOscillators] = {};
    // Each step's routing (see stepRouting) but for its amounts, and where each of its uses
    // takes its amount from.
    StepRouting::Use routingUses[kOscillators][StepRouting::kSlots] = {};
    int routingN[kOscillators] = {};
    const float* routingAmount[kOscillators][StepRouting::kSlots] = {};
  };
  static constexpr int8_t kPerSample = kOscillators;
  Plan plan_;
  unsigned steady_ = 0;  // see steadyOscillators
  unsigned stepsHeld_ = 0;  // oscillators whose last control step found its inputs unchanged
  bool targetsAtRest_ = false;  // targets hold [1, 0, 0, 0, 0] from an idle routing
  float globalAmp_ = 0.0f;
  float globalRamp_ = 0.0f;
  bool noteStart_ = false;
  int fmHpMode_ = 0;
  float fmHpStart_ = 0.0f, fmHpEnd_ = 0.0f, fmHpDecay_ = 1.0f, fmHpCoef_ = 0.0f;
  int fixedKey_ = 60;
  int startPhaseIndex_ = 0;
  // The level curves of the rate (LevelCurves.h): the shared pair, else this bank's own (built
  // in place, so that an address the audio thread holds stays good), else zeros.
  const LevelCurves* curves_ = &LevelCurves::zeros();
  const LevelCurves* sharedCurves_ = nullptr;  // held (LevelCurves::acquire) until released
  std::unique_ptr<LevelCurves> ownCurves_;
  CodedEnuData_c sourceTexts_;
  StepShared shared_ = {};
};
