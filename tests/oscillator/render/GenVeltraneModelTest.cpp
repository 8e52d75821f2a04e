/*
 * Plays fixed notes through the bank in a Rig and through BankModel, and fails when a bus channel
 * differs by more than a small tolerance. For each Case and Path, compareWithModel configures the
 * rig, starts the note on both sides, then block by block fills the control streams, checks the
 * reported base values and renders both. In the model startNote has to come first, because
 * renderBlock carries its state on from block to block. Within a block controlStep sets ramps
 * every 16 rendered samples, while routing and sample run for each one. The oscillators meet in
 * xmod_, which sample writes and routing reads one sample later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "GenVeltraneRig.h"

namespace gen_veltrane_model_test {

using bankrig::Rig;
using G = GenVeltrane_c;

// The oscillator bank against a small model of it, written straight from its sample
// formulas: one plain loop per rendered sample, no batching, no shortcuts. Both get the same
// parameters and the same control streams, and every bus sample must agree. The settings use
// two different waves, a shaped filter curve, every cross-modulation route, key and velocity
// tracking, ramps that hit their step limits and sample rates from 22050 to 96000 Hz, so that
// a changed constant, sign or term in the render changes what the test hears. The model takes
// its band levels and frame tables from the wave stores, as the bank does: choosing them is
// the stores' work.

namespace {

// The voice's velocity amount (0..1), as the owning voice hands it to the bank.
void bindVelocity(Rig& rig, const float* amount) { rig.bindVelocity(amount); }

// Expects lo <= hi. A NaN comes out as lo, because the comparison inside std::max fails and keeps
// its first argument.
float clampF(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }
double clampD(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// ------------------------------------------------------------------ the model

class BankModel {
public:
  // Has to stay in step with the 0..6 clamp on the route parameters in takeParameters, since those
  // values index the bus array directly.
  static constexpr int kBuses = 7;
  using Bus = std::vector<float>[2];

  // The stores and the tuning table are borrowed and used during the whole render, so they must
  // outlive the model. The loop fills two coefficient tables over the cutoff range 0..1:
  // bandCurve_ for the resonant filter and stageCurve_ for the low-pass stages.
  BankModel(WaveROMVeltrane_c* const* stores, NoteFreqTable_c* tuning, double rate) : tuning_(tuning), rate_(rate) {
    for (int k = 0; k < 4; ++k) stores_[k] = stores[k];
    // Scales the coefficients down above 44100 Hz and leaves them alone below: 96000 Hz gives
    // about 0.459, while 22050 Hz would give 2 and is held at 1.
    const double rateFactor = std::min(44100.0 / rate, 1.0);
    for (int i = 0; i < 2048; ++i) {
      // The index covers ten octaves, from 2^-5 at 0 to 2^5 at 2047, the same span as RowCutoff in
      // baseRow, where 0.1 is one octave.
      const double a = std::pow(2.0, i * 10.0 / 2047.0 - 5.0);
      const double x = a * 0.028444500640034676;
      double b = 1.0;
      // Only the upper half gets a boost. At the last index c is about 18.6 and the sum reaches
      // about 1.9, so the cap of 1.3 applies there.
      if (i > 1024) {
        const double c = 20.48 * x;
        const double d = clampD(c * 0.5, 0.0, 0.8);
        const double e0 = std::max((c - 1.0) * 0.7, 0.0);
        const double e = std::max((c - 2.0) * 0.1, 0.0);
        b = std::min(1.0 + 0.01 * d + 0.01 * e0 + 0.1 * std::pow(e, 4.0), 1.3);
      }
      const double s = std::sin(1.570796 * x);
      // The resonant filter takes the rate factor to the power 0.93 and the low-pass stages take
      // it as it is, so the two tables differ in more than the boost.
      bandCurve_[i] = static_cast<float>(s * b * std::pow(rateFactor, 0.93));
      stageCurve_[i] = static_cast<float>(s * rateFactor);
    }
  }

  // Call this before startNote, which copies hpStart_ into the running coefficient. Mode 0 sets
  // the coefficient to 0, so the high-pass state stays at 0 and FM passes unchanged; mode 1 holds
  // one coefficient; other modes let it fall from a start to an end value.
  void setFmHighPassMode(int mode) {
    if (mode == 0) {
      hpStart_ = hpEnd_ = 0.0f;
      hpDecay_ = 1.0f;
    } else if (mode == 1) {
      hpStart_ = hpEnd_ = static_cast<float>(100.0 * 0.5 / rate_);
      hpDecay_ = 1.0f;
    } else {
      const double start = 400.0 * 0.5 / rate_, end = 80.0 * 0.5 / rate_;
      hpStart_ = static_cast<float>(start);
      hpEnd_ = static_cast<float>(end);
      // The per-sample factor that takes the coefficient from start to end, a ratio of 0.2, in
      // 0.36 * rate rendered samples. At 48000 Hz that is 17280 samples, or 0.18 s, because two
      // samples are rendered per host sample.
      hpDecay_ = static_cast<float>(std::pow(end / start, 1.0 / (0.36 * rate_)));
    }
  }

  // The base value of row r of oscillator i that the bank reports to the voice.
  static float baseRow(const Parameter_c* p, int r, int i) {
    // Rows without a case, such as pitch and phase, have a base of 0.
    switch (r) {
      case G::RowAmplitude: return 1.0f;
      case G::RowSymmetry: return 2.0f * p[G::PSymmetry + i].scaled;
      case G::RowSpread: return 0.02f * p[G::PSpread + i].scaled;
      case G::RowSpreadVol: return p[G::PSpreadVol + i].scaled;
      case G::RowStereo: return p[G::PStereo + i].scaled;
      case G::RowXMod1: return 0.00999f * p[G::PXMod1Amt + i].scaled;
      case G::RowXMod2: return 0.00999f * p[G::PXMod2Amt + i].scaled;
      case G::RowLevel: return p[G::PVolume + i].gain;
      case G::RowCutoff:
        // Maps the scaled frequency to 0.1 per octave around 640, so 640 gives 0.5 and 1280 gives
        // 0.6. The logarithm needs a value above 0.
        return static_cast<float>(0.5 + std::log(p[G::PFilFreq + i].scaled / 640.0) / (10.0 * std::log(2.0)));
      case G::RowLpOffset: return p[G::PLpOffset + i].scaled * 0.01666666f;
      case G::RowFilXMod1: return 0.00999f * p[G::PFilXMod1Amt + i].scaled;
      case G::RowFilXMod2: return 0.00999f * p[G::PFilXMod2Amt + i].scaled;
      case G::RowPan: return p[G::PFilPan + i].scaled;
      case G::RowBalance: return p[G::PRouteBalance + i].scaled;
      default: return 0.0f;
    }
  }

  // Resets what a note carries between blocks. Parameters come first, because the loops below read
  // values derived from them, such as filterVolumeTarget. The unison layout is chosen only here,
  // so later changes to the voice count do not reach a note that is sounding.
  void startNote(const Parameter_c* p, int note) {
    note_ = note;
    takeParameters(p);
    for (int k = 0; k < 4; ++k) {
      Osc& o = osc_[k];
      pitch(p, k);
      o.phase = p[G::PPhase + k].scaled * 0.01 * 2048.0;
      // Unison voices add this phase times their detune factor, so a nonzero start phase also
      // spreads where they start.
      o.unisonPhase = o.phase * 0.5;
    }
    hpCoef_ = hpStart_;
    // Stays set until the first control step has run. Until then, stream values are taken directly
    // in several places where later steps would ramp to them.
    noteStart_ = true;
    globalAmp_ = 0.0f;
    for (int k = 0; k < 4; ++k) {
      Osc& o = osc_[k];
      o.bandState = o.pitchPosition;
      o.waveMix = 0.5f;
      unisonMode(p, k);
      o.pmState = 0.0;
      o.fmPhase = 0.0;
      // Starts at its target, so that a new note has no volume glide; later changes of the
      // parameter are followed by 2% of the remaining distance per block.
      o.filterVolume = o.filterVolumeTarget;
      o.amplitude = o.level = o.outAmp = o.pan = 0.0f;
      o.routeBalance = 1.0f;
      for (auto& ch : o.lp)
        for (float& s : ch) s = 0.0f;
      for (int c = 0; c < 2; ++c) o.high[c] = o.band[c] = o.low[c] = 0.0f;
      o.hp = 0.0;
    }
    for (float& x : xmod_) x = 0.0f;
  }

  // One block of n host samples (2n rendered); streams[s * stride + j] is stream s at
  // control step j. Appends every bus's samples to `out`.
  void renderBlock(const Parameter_c* p, const float* streams, int stride, int n, float velocity, Bus* out) {
    auto stream = [&](int s, int j) { return streams[s * stride + j]; };
    // Parameters are read again for each block, which is how changes made during the note take
    // effect.
    takeParameters(p);
    for (int k = 0; k < 4; ++k) {
      Osc& o = osc_[k];
      o.on = p[G::POn + k].value != 0;
      o.stages = std::clamp(p[G::PLpType + k].value.load(), 0, 3) + 1;
      o.filterVolume += 0.02f * (o.filterVolumeTarget - o.filterVolume);
      // Pitch is worked out again per block, so track, semitone and cent changes are heard at
      // block boundaries.
      if (o.on) pitch(p, k);
    }
    buildRoutes(p);
    for (int k = 0; k < 4; ++k) {
      Osc& o = osc_[k];
      // Impossible limits and frame numbers force a new table choice in each block: a step
      // increment is never negative and so always exceeds -2. Without this the oscillator would go
      // on with tables chosen in an earlier block.
      o.upper = -2.0;
      o.lower = -1.0;
      o.lastFrame = -999999;
      o.lastBandPosition = -999999.9;
      // Tracking works in cutoff units. The two minus signs cancel, so positive key tracking opens
      // the filter for notes above 60: with a scaled amount of 1, twelve semitones add 0.1,
      // exactly one octave. Full velocity with full velocity tracking adds 0.5.
      o.filterOffset = static_cast<float>(velocity * o.velTrack * 0.5 - (note_ - 60) * o.negPitchTrack * 0.0083333333);
    }
    if (noteStart_) {
      // A start value above 0.5 is taken at once; anything lower is ramped up from 0 by the first
      // control step.
      if (stream(76, 0) > 0.5f) globalAmp_ = stream(76, 0);
      for (int k = 0; k < 4; ++k) {
        Osc& o = osc_[k];
        auto row = [&](int r) { return stream(19 * k + r, 0); };
        if (!o.on) {
          o.amplitude = o.level = o.outAmp = o.pan = o.sideLevel = o.width = o.cutoff = o.lpOffset = 0.0f;
          continue;
        }
        if (row(G::RowAmplitude) > 0.5f) o.amplitude = row(G::RowAmplitude);
        o.level = row(G::RowLevel);
        if (row(G::RowFilterAmp) > 0.5f) o.outAmp = row(G::RowFilterAmp);
        o.pan = row(G::RowPan);
        // These are the values the smoothing in controlStep settles at. For a spread volume of 1,
        // 0.9 * 0.47 + 0.047 gives 0.47 again, so a constant stream does not drift after the
        // start. The cutoff here leaves out filterOffset, which controlStep then blends in.
        o.sideLevel = 0.47f * row(G::RowSpreadVol);
        o.width = clampF(row(G::RowStereo), 0.0f, 1.0f);
        o.cutoff = clampF(row(G::RowCutoff), 0.0f, 1.0f);
        o.lpOffset = clampF(0.5f * row(G::RowLpOffset), -0.5f, 0.5f);
      }
    }
    // Each bus grows by 2n zeros, including those nothing is routed to, so the channels stay
    // equally long and can be compared index by index.
    const size_t base = out[0][0].size();
    for (int b = 0; b < kBuses; ++b)
      for (auto& ch : out[b]) ch.resize(base + 2 * n, 0.0f);
    for (int c = 0; c < 2 * n; ++c) {
      // The control count restarts with each block. With 37 host samples, 74 are rendered and the
      // fifth step lasts only 10 of them; the next block works out its ramps from the values
      // reached by then.
      if (c % 16 == 0) controlStep([&](int s) { return stream(s, c / 16); });
      noteStart_ = false;
      // Routing comes before the oscillators, so each one sees the outputs of the previous sample
      // whatever its number. Calling it between them would give later oscillators newer sources.
      routing();
      globalAmp_ += globalRamp_;
      for (int k = 0; k < 4; ++k)
        if (osc_[k].on) sample(k, out, base + c);
      // Decays after the oscillators have used the coefficient, so the first sample of a note gets
      // the start value. With equal start and end values the condition never holds.
      if (hpCoef_ > hpEnd_) hpCoef_ *= hpDecay_;
    }
  }

private:
  // State of one oscillator. The phases and the band position are doubles and most of the signal
  // path is float, as in the bank; changing a type changes the rounding that the comparison has to
  // absorb. The t pointers refer to tables of the wave stores and are not owned here.
  struct Osc {
    bool on = false, filterOn = false, lowPassActive = false;
    int stages = 3, voices = 1;
    float detune[6] = {}, panList[6] = {};
    double phase = 0, unisonPhase = 0, fmPhase = 0, pitchPosition = 0, increment = 0, stepIncrement = 0;
    double detuneStep = 0, bandState = 0, bandRamp = 0, bandTarget = 0, pmState = 0, pmRamp = 0;
    float amplitude = 0, amplitudeStep = 0, level = 0, levelStep = 0, outAmp = 0, outAmpStep = 0, pan = 0, panStep = 0;
    float sideLevel = 0, width = 0, cutoff = 0, lpOffset = 0, waveMix = 0.5f, routeBalance = 1, routeBalanceRamp = 0;
    float filterVolumeTarget = 0, filterVolume = 0, filterOffset = 0, resonance = 0, dampingBase = 0;
    double slope1 = 1, slope2 = 1, breakPoint = 1024;
    double upper = -2, lower = -1;
    float stepFactor = 1;
    int mask = 0, lastFrame = -999999;
    double lastBandPosition = -999999.9;
    float frameFraction = 0;
    const float* t[6] = {};
    double hp = 0;
    float lp[2][4] = {};
    float high[2] = {}, band[2] = {}, low[2] = {};
    int route1 = 0, route2 = 1;
    double negPitchTrack = 0, velTrack = 0;
    float paramLevel = 1;
    float amount[4] = {};
    float targets[5] = {1, 0, 0, 0, 0};
  };
  // One modulation connection. source indexes xmod_, k is the receiving oscillator, target indexes
  // its targets and slot its amounts.
  struct Route {
    int source, k, target, slot;
  };

  void takeParameters(const Parameter_c* p) {
    for (int i = 0; i < 4; ++i) {
      Osc& o = osc_[i];
      o.filterOn = p[G::PFilOn + i].value != 0;
      o.paramLevel = std::min(p[G::PVolume + i].gain.load(), 1.0f);
      // The raw value 61 switches the low-pass stages off altogether, while other values only
      // shift their cutoff.
      o.lowPassActive = p[G::PLpOffset + i].value != 61;
      o.negPitchTrack = -static_cast<double>(p[G::PFilPitTrack + i].scaled);
      o.velTrack = p[G::PFilVelTrack + i].scaled;
      o.filterVolumeTarget = p[G::PFilVolume + i].gain;
      o.route1 = std::clamp(p[G::PRoute1 + i].value.load(), 0, 6);
      o.route2 = std::clamp(p[G::PRoute2 + i].value.load(), 0, 6);
    }
  }

  void pitch(const Parameter_c* p, int k) {
    Osc& o = osc_[k];
    // With tracking off, each note plays as key 60 plus the semitone setting.
    const int key = (p[G::PTrack + k].value != 0 ? note_ : 60) + p[G::PSemitone + k].value;
    const double frequency = tuning_->frequencyOfNote(static_cast<float>(key) + 0.01f * p[G::PCent + k].value);
    // Steps through a 2048-unit cycle at twice the host rate, hence the 0.5. For example, 440 Hz
    // at 44100 Hz gives about 10.22 units per rendered sample.
    o.increment = frequency * 2048.0 * (1.0 / rate_) * 0.5;
    o.pitchPosition = key + 96.0 - 15.5;
  }

  // With no spread there is a single voice and the voice count is ignored. Otherwise the count
  // must be 2 to 7, as it indexes the tables after subtracting 2. It is a layout number: 4 and 5
  // both give four voices with different detunes, and 7 gives six.
  void unisonMode(const Parameter_c* p, int k) {
    static const float kDetune[6][6] = {{1.0f, -1.0f},
                                        {0.0f, 0.94f, -1.0f},
                                        {1.0f, -1.0f, 0.5f, -0.5f},
                                        {0.94f, -1.0f, -0.48145f, 0.51145f},
                                        {0.0f, 0.94f, -1.0f, -0.48145f, 0.51145f},
                                        {0.94f, -1.0f, -0.48145f, 0.51145f, 0.7521f, -0.7333f}};
    static const int kVoices[6] = {2, 3, 4, 4, 5, 6};
    static const float kOdd[6] = {0.0f, -1.0f, 1.0f, -0.5f, 0.5f, -0.82f};
    static const float kEven[6] = {-1.0f, 1.0f, -0.5f, 0.5f, -0.82f, 0.82f};
    Osc& o = osc_[k];
    for (int u = 0; u < 6; ++u) o.detune[u] = o.panList[u] = 0.0f;
    o.voices = 1;
    if (p[G::PSpread + k].scaled <= 0.0f) return;
    const int m = p[G::PVoices + k].value - 2;
    o.voices = kVoices[m];
    for (int u = 0; u < o.voices; ++u) {
      o.detune[u] = kDetune[m][u];
      // An odd number of voices puts voice 0 in the centre and the others in mirrored pairs; an
      // even number uses pairs only, so the unscaled positions balance around the middle.
      o.panList[u] = (o.voices % 2 == 1 ? kOdd : kEven)[u];
    }
  }

  // Every slot of every oscillator that is on is routed (the instrument sets all usage flags).
  void buildRoutes(const Parameter_c* p) {
    static const int kSource[4] = {G::PXMod1Src, G::PXMod2Src, G::PFilXMod1Src, G::PFilXMod2Src};
    static const int kType[4] = {G::PXMod1Type, G::PXMod2Type, G::PFilXMod1Type, G::PFilXMod2Type};
    routes_.clear();
    for (int k = 0; k < 4; ++k) {
      if (!osc_[k].on) continue;
      for (int t = 0; t < 4; ++t) routes_.push_back({p[kSource[t] + k].value, k, p[kType[t] + k].value, t});
    }
  }

  // Targets are rebuilt for each sample. AM starts at 1 because it is a factor, the others at 0
  // because they are sums.
  void routing() {
    for (Osc& o : osc_) {
      o.targets[0] = 1.0f;
      for (int i = 1; i < 5; ++i) o.targets[i] = 0.0f;
    }
    for (const Route& r : routes_) {
      float& target = osc_[r.k].targets[r.target];
      const float amount = osc_[r.k].amount[r.slot];
      // The amount blends between no change and full multiplication by the source: amount 0.5 with
      // a source of 0.2 gives 1 + 0.5 * (0.2 - 1) = 0.6, and amount 0 leaves the target as it was.
      if (r.target == G::TargetAM) target = target * (1.0f + amount * (xmod_[r.source] - 1.0f));
      else target = target + amount * xmod_[r.source];
    }
  }

  template <class Stream>
  void controlStep(Stream stream) {
    // This ramp has no step limit, so the global amplitude arrives within 16 samples however far
    // it has to go.
    globalRamp_ = (stream(76) - globalAmp_) / 16.0f;
    for (int k = 0; k < 4; ++k) {
      Osc& o = osc_[k];
      if (!o.on) continue;
      auto row = [&](int r) { return stream(19 * k + r); };
      // Ramps are divided over 16 samples and then limited. Going from 0.6 to 1.2 would need
      // 0.0375 per sample; the limit of 0.02 reaches 0.92 after one control step and the target in
      // the next.
      o.amplitudeStep = clampF((clampF(row(G::RowAmplitude), -32.0f, 32.0f) - o.amplitude) / 16.0f, -0.02f, 0.02f);
      o.levelStep = clampF((row(G::RowLevel) - o.level) / 16.0f, -0.02f, 0.02f);
      o.outAmpStep = clampF((row(G::RowFilterAmp) - o.outAmp) / 16.0f, -0.02f, 0.02f);
      o.panStep = clampF((clampF(row(G::RowPan), -1.0f, 1.0f) - o.pan) / 16.0f, -0.002f, 0.002f);
      const double oct = clampD(row(G::RowPitch), -1.0, 1.0);
      // A cubic whose fourth power approximates 2^(4 * oct), so the pitch row covers four octaves
      // either way. At 1 the cubic is about 1.997 and the factor about 15.9 instead of 16.
      // Replacing it with an exact power would change the pitch slightly.
      const double r = 1.0 + 0.695218770961068 * oct + 0.2480732860777168 * oct * oct +
                       0.05362607007876781 * oct * oct * oct;
      o.stepIncrement = std::max(r * r * r * r * o.increment, 0.0);
      o.bandTarget = o.pitchPosition + 48.0 * oct;
      // At a spread of 1 and a detune of 1, a voice runs 2.93% faster, about 50 cents.
      o.detuneStep = 0.0293 * row(G::RowSpread);
      o.sideLevel = clampF(0.9f * o.sideLevel + 0.047f * row(G::RowSpreadVol), 0.0f, 0.47f);
      o.width = clampF(0.9f * o.width + 0.1f * row(G::RowStereo), 0.0f, 1.0f);
      if (noteStart_) o.routeBalance = row(G::RowBalance) + 1.0f;
      // The filter.
      o.cutoff = 0.9f * o.cutoff + 0.1f * clampF(o.filterOffset + row(G::RowCutoff), 0.0f, 1.0f);
      // Turns the cutoff into a shift of the band position, 12 positions per octave: a cutoff of
      // 0.5 shifts nothing, and 0.6 lowers the position by 12.
      o.bandTarget += 60.0 - 120.0 * o.cutoff;
      const float h0 = 1.0f - clampF(row(G::RowResonance), 0.0f, 1.0f);
      const float h = h0 * h0;
      // Resonance 0 gives a damping of 1, and resonance 1 gives -0.08. At 0.5, h is 0.25 and the
      // damping 0.19.
      o.dampingBase = 1.08f * h - 0.08f;
      if (o.filterOn) {
        // With a resonance row of 0 the last factor is 0, so sample skips the resonant filter. The
        // gain also falls as the cutoff rises.
        o.resonance = (4.0f - 4.4f * o.cutoff + 0.6f * o.cutoff * o.cutoff * o.cutoff) * (1.0f - h);
        o.lpOffset = 0.9f * o.lpOffset + 0.05f * clampF(row(G::RowLpOffset), -1.0f, 1.0f);
      } else {
        o.resonance = 0.0f;
      }
      o.routeBalanceRamp = clampF((row(G::RowBalance) + 1.0f - o.routeBalance) / 16.0f, -0.005f, 0.005f);
      const float mix = clampF(row(G::RowWaveMix), -1.0f, 1.0f);
      // At the start the band position, wave mix and phase jump to their targets, which makes the
      // ramps worked out below zero for the first two.
      if (noteStart_) {
        o.bandState = o.bandTarget;
        o.waveMix = (1.0f - mix) / 2.0f;
        o.pmState = row(G::RowPhase);
      }
      o.bandRamp = clampD((o.bandTarget - o.bandState) / 16.0, -0.25, 0.25);
      // Keeps the settled value (1 - mix) / 2: for a mix of -0.4 that is 0.7, and 0.1 * 1.4 + 0.8
      // * 0.7 is 0.7 again.
      o.waveMix = clampF(0.1f * (1.0f - mix) + 0.8f * o.waveMix, 0.0f, 1.0f);
      // A new level is chosen only when the increment leaves the range the store returned last
      // time. The frame markers are then reset so that sample fetches its pointers again instead
      // of reading tables of the former level.
      if (o.stepIncrement > o.upper || o.stepIncrement < o.lower) {
        stores_[k]->selectBandLevel(o.stepIncrement, o.upper, o.lower, o.stepFactor, o.mask);
        o.lastFrame = -999999;
        o.lastBandPosition = -999999.9;
      }
      // The bounds keep both slopes finite, at most 20. A symmetry of 1.4 puts the break at 1433.6
      // with slopes of about 0.714 and 1.667, so the two parts still map to 0..1024 and
      // 1024..2048.
      const float m = clampF(row(G::RowSymmetry), 0.05f, 1.95f);
      if (m == 1.0f) {
        o.slope1 = o.slope2 = 1.0;
        o.breakPoint = 1024.0;
      } else {
        o.slope1 = 1.0 / m;
        o.slope2 = 1.0 / (2.0 - m);
        o.breakPoint = 1024.0 * m;
      }
      o.amount[0] = row(G::RowXMod1);
      o.amount[1] = row(G::RowXMod2);
      o.amount[2] = row(G::RowFilXMod1);
      o.amount[3] = row(G::RowFilXMod2);
      o.pmRamp = (row(G::RowPhase) - o.pmState) / 16.0;
      if (o.fmPhase > 2048.0) o.fmPhase -= 2048.0;
      if (o.fmPhase < -2048.0) o.fmPhase += 2048.0;
    }
  }

  static float lerp(const float* t, int i0, int i1, float f) { return (1.0f - f) * t[i0] + f * t[i1]; }

  // Renders one sample of oscillator k and adds it to its two buses. Ramps advance before use and
  // phases after, so the first sample of a note uses the start phase but values already one ramp
  // step on.
  void sample(int k, Bus* out, size_t at) {
    Osc& o = osc_[k];
    const float am = o.targets[G::TargetAM], fm = o.targets[G::TargetFM], pm = o.targets[G::TargetPM];
    const float filterFm = o.targets[G::TargetFilterFM], filterRm = o.targets[G::TargetFilterRM];
    if (o.phase > 2048.0) o.phase -= 2048.0;
    o.bandState += o.bandRamp;
    // Filter FM moves the band position by 48, which matches the 0.4 it adds to the cutoff further
    // down, as 0.4 * 120 is 48.
    const double bandPosition = o.bandState - 48.0 * filterFm;
    if (bandPosition != o.lastBandPosition) {
      const int n = static_cast<int>(bandPosition);
      // The pointers change only with the whole part, the fraction with any movement: position
      // 140.25 gives frame 140 and a fraction of 0.25.
      if (n != o.lastFrame) {
        stores_[k]->getFramePointers(bandPosition, o.t);
        o.lastFrame = n;
      }
      o.frameFraction = static_cast<float>(bandPosition - n);
      o.lastBandPosition = bandPosition;
    }
    o.amplitude += o.amplitudeStep;
    o.level += o.levelStep;
    o.outAmp += o.outAmpStep;
    o.pan += o.panStep;
    o.routeBalance += o.routeBalanceRamp;
    o.pmState += o.pmRamp;
    const double phaseOffset = (o.pmState + 8.0 * pm) * 2048.0;
    // A soft limiter on the AM factor. Small values pass almost unchanged, since 0.1 + 1 / 1.1111
    // is 1, while a factor of 5 comes out as about 2.81.
    const float amGain = am * (0.1f + 1.0f / (1.11111111111f + 0.042213778f * am * am)) * o.amplitude;
    const float fr = o.frameFraction, mixA = o.waveMix, mixB = 1.0f - o.waveMix;

    float raw = 0.0f, v0 = 0.0f, left = 0.0f, right = 0.0f, m = 0.0f;
    // Runs downwards so that voice 0 comes last and raw ends up as its unfiltered signal, with the
    // filter on or off. That value is the cross-modulation source.
    for (int u = o.voices - 1; u >= 0; --u) {
      // The large constant is 100000 whole cycles. It keeps p positive under negative modulation
      // without moving the position within the cycle.
      const double p = o.unisonPhase * o.detune[u] + o.phase + o.fmPhase + phaseOffset + 204800000.0;
      const double x = (p / 2048.0 - std::floor(p / 2048.0)) * 2048.0;  // p > 0: floor and truncation agree
      const double w = x < o.breakPoint ? x * o.slope1 : (x - o.breakPoint) * o.slope2 + 1024.0;
      const double pos = w * o.stepFactor;
      const double j = std::floor(pos);
      // The mask wraps both indices, so interpolation runs across the end of the cycle: with a
      // mask of 1023, index 1024 becomes 0.
      const int i0 = static_cast<int>(j) & o.mask, i1 = (static_cast<int>(j) + 1) & o.mask;
      const float f = static_cast<float>(pos - j);
      if (!o.filterOn || u == 0) raw = (lerp(o.t[0], i0, i1, f) * mixA + lerp(o.t[1], i0, i1, f) * mixB) * amGain;
      float v = raw;
      if (o.filterOn) {
        const float a = (1.0f - fr) * lerp(o.t[2], i0, i1, f) + fr * lerp(o.t[3], i0, i1, f);
        const float b = (1.0f - fr) * lerp(o.t[4], i0, i1, f) + fr * lerp(o.t[5], i0, i1, f);
        v = (a * mixA + b * mixB) * amGain;
      }
      v = v * o.level;
      if (u == 0) v0 = v;
      if (o.voices > 1) {
        // At the largest side level of 0.47 the centre factor is also 0.47, so all voices then
        // have the same gain.
        const float g = u > 0 ? v * o.sideLevel : v * (1.0f - 1.12766f * o.sideLevel);
        // The spread shrinks as the pan moves outwards, which keeps pu within -1..1. With pan 0.5
        // and full width, the outermost positions become 0 and 1.
        const float pu = (1.0f - std::fabs(o.pan)) * o.width * o.panList[u] + o.pan;
        left += (1.0f - pu) * g;
        right += (1.0f + pu) * g;
      } else {
        m = v;
      }
    }
    const float G = o.filterVolume * globalAmp_ * o.outAmp;
    // The low-pass is skipped at 1 or above, which also keeps the table index at 2047 or below.
    const float position = o.cutoff + 0.4f * filterFm + o.lpOffset;
    const bool multi = o.voices > 1;
    if (o.filterOn && o.lowPassActive && position < 1.0f) {
      const double g = stageCurve_[static_cast<int>(std::floor(std::max(position, 0.0f) * 2047.45f))];
      auto chain = [&](float* y, float& x) {
        // Uses the last o.stages of the four states, each stage feeding the next: one stage
        // touches only y[3], four run from y[0] to y[3].
        for (int s = 4 - o.stages; s < 4; ++s) {
          y[s] = static_cast<float>(y[s] + g * (static_cast<double>(x) - y[s]));
          x = y[s];
        }
      };
      if (multi) {
        chain(o.lp[0], left);
        chain(o.lp[1], right);
      } else {
        chain(o.lp[0], m);
      }
    }
    // The resonant filter gets the panned sums after the low-pass for several voices, but the
    // signal before the low-pass for a single one.
    const float inL = multi ? left : v0, inR = multi ? right : v0;
    if (!multi) {
      left = (1.0f - o.pan) * m;
      right = (1.0f + o.pan) * m;
    }
    left *= G;
    right *= G;
    float outL = left, outR = right, fil = v0;
    if (o.resonance > 0.01f) {
      const float rr = raw * o.paramLevel;
      // The oscillator's own signal lowers the cutoff slightly and, two lines down, raises the
      // damping, so the resonance varies within each cycle.
      const float at = clampF(o.cutoff + 0.4f * filterFm - 0.0032f * rr, 0.0f, 1.0f);
      const float g1 = bandCurve_[static_cast<int>(std::floor(at * 2047.45f))];
      const float d = o.dampingBase + 0.5f * filterRm + 0.15f * rr;
      auto bandFilter = [&](int c, float in) {
        // Limits the band state, which matters where the damping goes negative: 2 comes out as
        // about 0.96, while small values pass unchanged.
        auto clip = [](float y) { return y * (0.1f + 1.0f / (1.11111111111f + 0.38f * y * y)); };
        // The order matters: high uses the previous low and band, band uses the new high, and low
        // uses the band after limiting.
        o.high[c] = in - o.low[c] - d * o.band[c];
        o.band[c] = clip(o.band[c] + g1 * o.high[c]);
        o.low[c] = o.low[c] + g1 * o.band[c];
        return o.resonance * o.band[c];
      };
      const float resL = bandFilter(0, inL);
      // A single voice has the same input on both sides, so one filter run serves both and channel
      // 1 keeps its state untouched.
      const float resR = multi ? bandFilter(1, inR) : resL;
      fil = v0 + resL + resR;
      outL = left + (1.0f - o.pan) * G * resL;
      outR = right + (1.0f + o.pan) * G * resR;
    }
    // The two shares add up to 2. A balance row of 0.5 gives 1.5, so the first route gets 0.5 and
    // the second 1.5; with both routes on one bus the balance has no effect.
    out[o.route1][0][at] += (2.0f - o.routeBalance) * outL;
    out[o.route1][1][at] += (2.0f - o.routeBalance) * outR;
    out[o.route2][0][at] += o.routeBalance * outL;
    out[o.route2][1][at] += o.routeBalance * outR;
    // Sources 0 to 3 are the raw oscillators and 4 to 7 the signals with resonance, neither of
    // them scaled by the output gain.
    xmod_[k] = raw;
    xmod_[4 + k] = fil;
    o.unisonPhase += o.detuneStep * o.stepIncrement;
    const double q = 12.0 * fm;
    // Subtracting the slowly following hp state makes this a high-pass, so a constant FM input
    // fades from the pitch. The phase uses the state from before its update.
    o.fmPhase += (q - o.hp) * o.stepIncrement;
    o.hp += hpCoef_ * (q - o.hp);
    o.phase += o.stepIncrement;
  }

  WaveROMVeltrane_c* stores_[4] = {};
  NoteFreqTable_c* tuning_;
  double rate_;
  float bandCurve_[2048] = {}, stageCurve_[2048] = {};
  float hpStart_ = 0, hpEnd_ = 0, hpDecay_ = 1, hpCoef_ = 0;
  Osc osc_[4];
  std::vector<Route> routes_;
  float xmod_[8] = {};
  float globalAmp_ = 0, globalRamp_ = 0;
  bool noteStart_ = false;
  int note_ = 60;
};

// ------------------------------------------------------------------ the settings

struct Case {
  const char* name;
  float rate;
  int note;
  float velocity;  // the voice's velocity amount
  // The FM high-pass mode, passed to the bank and the model alike.
  int hpMode;
  void (*configure)(Rig&);
  // What the voice sends on stream s at control step j, given the bank's base value.
  float (*voice)(int s, int j, float base);
  // Parameter changes during the note, before block b.
  void (*during)(Rig&, int b);
};

// Applies the pairs in order, so a later entry for the same parameter wins.
void set(Rig& r, std::initializer_list<std::pair<int, int>> values) {
  for (const auto& [index, value] : values) r.setParam(index, value);
}

// Switches all four off first, so a case does not depend on the rig's default set.
void on(Rig& r, std::initializer_list<int> oscillators) {
  for (int k = 0; k < 4; ++k) r.setParam(G::POn + k, 0);
  for (int k : oscillators) r.setParam(G::POn + k, 1);
}

// The voice's side of the rows it supplies: wave mix, resonance from its parameter, unit
// filter amplitude, unit global amplitude; everything else is the bank's base value.
float voiceDefault(const Rig& r, int s, float base) {
  if (s == G::kGlobalStream) return 1.0f;
  const int k = s / 19, row = s % 19;
  if (row == G::RowWaveMix) return 0.0f;
  if (row == G::RowResonance) return r.set->getScaledValue(0, G::PFilResonance + k) * 0.01f;
  if (row == G::RowFilterAmp) return 1.0f;
  return base;
}

const Case kCases[] = {
    {"filtered unison with key and velocity tracking", 44100.0f, 71, 0.3f, 0,
     [](Rig& r) {
       on(r, {0, 1});
       // OSC 1: four detuned voices through a low-pass with resonance.
       set(r, {{G::PCent + 0, 13}, {G::PSpread + 0, 2500}, {G::PVoices + 0, 5}, {G::PStereo + 0, 80},
               {G::PSpreadVol + 0, 60}, {G::PPhase + 0, 250}, {G::PVolume + 0, 15}, {G::PFilFreq + 0, 1500},
               {G::PFilPitTrack + 0, -60}, {G::PFilVelTrack + 0, 70}, {G::PFilResonance + 0, 35},
               {G::PLpOffset + 0, 7}, {G::PLpType + 0, 3}, {G::PFilPan + 0, 30}, {G::PRoute1 + 0, 0},
               {G::PRoute2 + 0, 6}, {G::PRouteBalance + 0, -40}});
       // OSC 2: one voice an octave down, warped, both routes on one bus.
       set(r, {{G::PSemitone + 1, -12}, {G::PSymmetry + 1, 30}, {G::PFilFreq + 1, 400}, {G::PFilPitTrack + 1, 80},
               {G::PFilVelTrack + 1, -50}, {G::PFilResonance + 1, 70}, {G::PLpOffset + 1, 20}, {G::PLpType + 1, 0},
               {G::PFilVolume + 1, -10}, {G::PFilPan + 1, -50}, {G::PRoute1 + 1, 2}, {G::PRoute2 + 1, 2}});
     },
     [](int s, int j, float base) {
       const int k = s / 19, row = s % 19;
       // The last scripted change comes at step 150, well within the 390 control steps a run
       // makes.
       if (s == G::kGlobalStream) return j < 120 ? 1.0f : 0.7f;
       if (row == G::RowWaveMix) return k == 0 ? -0.4f : 0.5f;
       // OSC 1 starts at 0.8 (taken at once), OSC 2 at 0.3 (ramped from 0); both go to 1.
       if (row == G::RowAmplitude) return j < 20 ? (k == 0 ? 0.8f : 0.3f) : 1.0f;
       if (row == G::RowLevel && j >= 60 && j < 90) return 2.0f * base;
       if (row == G::RowPitch && j >= 40) return k == 0 ? 0.1f : -0.15f;
       if (row == G::RowPan && j >= 100) return -0.6f;
       if (row == G::RowFilterAmp && j >= 150) return 0.6f;
       if (row == G::RowBalance && k == 0 && j >= 130) return 0.5f;
       return base;
     },
     [](Rig& r, int b) {
       if (b == 20) r.setParam(G::PFilVolume + 0, 10);
     }},
    {"oscillator cross-modulation: AM, FM and PM", 48000.0f, 55, 0.8f, 2,
     [](Rig& r) {
       on(r, {0, 1, 2, 3});
       const int semitones[4] = {0, 7, -5, 12};
       // The low-pass offset of 61 turns those stages off for all four; OSC 4 gets them back
       // below. Each oscillator has a bus of its own and shares bus 4 or 5 with another.
       for (int k = 0; k < 4; ++k)
         set(r, {{G::PSemitone + k, semitones[k]}, {G::PFilFreq + k, 500 + 700 * k}, {G::PLpOffset + k, 61},
                 {G::PRoute1 + k, k}, {G::PRoute2 + k, 4 + (k & 1)}});
       // No feedback loop (OSC 4 -> OSC 3 -> OSC 1, 2): a loop of FM and PM at these depths is
       // chaotic, and rounding alone would part the bank and the model.
       set(r, {{G::PXMod1Type + 0, 2}, {G::PXMod1Src + 0, 1}, {G::PXMod1Amt + 0, 60},    // PM from OSC 2
               {G::PXMod2Type + 0, 1}, {G::PXMod2Src + 0, 2}, {G::PXMod2Amt + 0, 40},    // FM from OSC 3
               {G::PXMod1Type + 1, 0}, {G::PXMod1Src + 1, 2}, {G::PXMod1Amt + 1, 500},   // AM from OSC 3
               {G::PXMod2Type + 1, 1}, {G::PXMod2Src + 1, 7}, {G::PXMod2Amt + 1, 30},    // FM from FIL 4
               {G::PXMod1Type + 2, 2}, {G::PXMod1Src + 2, 7}, {G::PXMod1Amt + 2, 50}});  // PM from FIL 4
       set(r, {{G::PFilResonance + 3, 25}, {G::PLpOffset + 3, 10}});
     },
     [](int s, int j, float base) {
       const int k = s / 19, row = s % 19;
       if (row == G::RowWaveMix) return 0.3f * (k - 1.5f);
       if (row == G::RowPitch && j >= 30) return 0.05f * (k - 1);
       return base;
     },
     nullptr},
    {"filter cross-modulation: filter FM and RM", 96000.0f, 48, 1.0f, 1,
     [](Rig& r) {
       // The two oscillators modulate each other here. That needs no rendering order, because
       // routing works with the previous sample's outputs.
       on(r, {0, 1});
       // OSC 1: three voices through a resonant low-pass.
       set(r, {{G::PSpread + 0, 1500}, {G::PVoices + 0, 3}, {G::PFilFreq + 0, 2000}, {G::PFilResonance + 0, 60},
               {G::PLpOffset + 0, 12}, {G::PLpType + 0, 1}, {G::PFilVelTrack + 0, 40}, {G::PRoute1 + 0, 6},
               {G::PRoute2 + 0, 3}, {G::PRouteBalance + 0, 60}});
       // Filter FM from OSC 2, filter RM from FIL 2.
       set(r, {{G::PFilXMod1Type + 0, 3}, {G::PFilXMod1Src + 0, 1}, {G::PFilXMod1Amt + 0, 300},
               {G::PFilXMod2Type + 0, 4}, {G::PFilXMod2Src + 0, 5}, {G::PFilXMod2Amt + 0, 200}});
       // OSC 2: one voice, resonant, no low-pass stages.
       set(r, {{G::PSemitone + 1, 19}, {G::PFilFreq + 1, 3000}, {G::PFilResonance + 1, 45}, {G::PRoute1 + 1, 5},
               {G::PRoute2 + 1, 6}});
       set(r, {{G::PFilXMod1Type + 1, 3}, {G::PFilXMod1Src + 1, 4}, {G::PFilXMod1Amt + 1, 150},  // filter FM from FIL 1
               {G::PXMod2Type + 1, 1}, {G::PXMod2Src + 1, 0}, {G::PXMod2Amt + 1, 30}});          // FM from OSC 1
     },
     [](int s, int j, float base) {
       const int k = s / 19, row = s % 19;
       if (row == G::RowWaveMix) return k == 0 ? 0.6f : -0.7f;
       if (row == G::RowPhase) return 0.1f * static_cast<float>(j % 7);
       return base;
     },
     nullptr},
    {"bypassed filters, symmetry and wide unison", 32000.0f, 84, 0.6f, 0,
     [](Rig& r) {
       on(r, {0, 2, 3});
       set(r, {{G::PFilOn + 0, 0}, {G::PSymmetry + 0, 20}, {G::PSpread + 0, 4000}, {G::PVoices + 0, 7},
               {G::PStereo + 0, 100}, {G::PRoute1 + 0, 1}, {G::PRoute2 + 0, 0}, {G::PFilOn + 2, 0},
               {G::PSymmetry + 2, 90}, {G::PFilPan + 2, -100}, {G::PRouteBalance + 2, 100}, {G::PRoute1 + 2, 3},
               {G::PRoute2 + 2, 4}, {G::PSemitone + 3, 24}, {G::PFilFreq + 3, 12000}, {G::PFilPitTrack + 3, 100},
               {G::PRoute1 + 3, 6}, {G::PRoute2 + 3, 6}});
     },
     [](int s, int j, float base) {
       const int row = s % 19;
       if (row == G::RowWaveMix) return 0.7f;
       // A sawtooth from -0.5 to 0.29. Its fall moves the band target by almost 38 positions, far
       // more than the ramp limit of 4 per control step.
       if (row == G::RowPitch) return -0.5f + 0.01f * static_cast<float>(j % 80);
       if (row == G::RowSymmetry && s / 19 == 3) return 1.4f;
       return base;
     },
     nullptr},
    {"every stage count, tracking of both signs", 22050.0f, 40, 0.9f, 2,
     [](Rig& r) {
       on(r, {0, 1, 2, 3});
       for (int k = 0; k < 4; ++k)
         set(r, {{G::PSemitone + k, 12 * k}, {G::PLpType + k, k}, {G::PLpOffset + k, 3 + 5 * k},
                 {G::PFilFreq + k, 200 + 300 * k}, {G::PFilPitTrack + k, k % 2 == 0 ? 50 : -90},
                 {G::PFilVelTrack + k, k % 2 == 0 ? -30 : 100}, {G::PFilResonance + k, 20 * k}, {G::PRoute1 + k, k},
                 {G::PRoute2 + k, 3 - k}, {G::PRouteBalance + k, 50 - 30 * k}});
       // FM from OSC 4, with the decaying high-pass.
       set(r, {{G::PXMod2Type + 2, 1}, {G::PXMod2Src + 2, 3}, {G::PXMod2Amt + 2, 80}});
     },
     [](int s, int j, float base) {
       const int k = s / 19, row = s % 19;
       // A start of 0.4 is below the threshold of 0.5, so the global amplitude has to ramp up from
       // 0.
       if (s == G::kGlobalStream) return j < 4 ? 0.4f : 1.0f;
       if (row == G::RowWaveMix) return -0.9f + 0.5f * k;
       if (row == G::RowCutoff) return base + 0.002f * static_cast<float>(j % 50);
       if (row == G::RowAmplitude) return j < 10 ? 0.6f : 1.2f;
       return base;
     },
     nullptr},
};

// ------------------------------------------------------------------ the test

// Block sizes in host samples: whole and partial control steps.
constexpr int kBlocks[] = {64, 37, 64, 5, 64, 64, 20, 64, 64, 3, 64, 64, 64, 48, 64, 64, 64, 64, 11, 64};
// Plays the list of 20 sizes three times: 3060 host samples, or 6120 rendered ones.
constexpr int kBlockCount = 60;

// The bank's render paths: the default one (eight lanes where the processor has them), the
// four-lane one and the plain per-sample one.
enum class Path { Default, FourLane, PerSample };
const char* pathName(Path p) {
  return p == Path::Default ? "default" : p == Path::FourLane ? "four-lane" : "per-sample";
}

// Plays one setting through the bank and the model and compares every bus sample.
//
// Tolerance: the model keeps each value in the precision the bank keeps it in (doubles for
// phases, band position and the FM high-pass state, floats for everything else) and applies
// the operations in the order the sample formulas give them; today the two agree to the bit.
// A bank that computed some step differently but equivalently (a reordered product, a double
// where a float was) would still differ by rounding, which the filters and cross-modulation
// carry on from sample to sample: such changes to the model (tables interpolated in double,
// the output gain multiplied in another order) moved no sample by more than 2e-6. The
// tolerance is ten times that, 2e-5 of the larger of the peak and 1 (about -94 dB). Each of
// the formula faults this test was checked against moved some sample by at least 5e-3.
void compareWithModel(const Case& c, Path path) {
  SCOPED_TRACE(testing::Message() << c.name << ", " << c.rate << " Hz, " << pathName(path) << " path");
  Rig rig(c.rate, true, bankrig::richStores());
  // The four-lane path is what remains with both switches off.
  rig.bank.setWideRender(path == Path::Default);
  rig.bank.setReferenceRender(path == Path::PerSample);
  float velocity = c.velocity;
  bindVelocity(rig, &velocity);
  rig.bank.setFmHighPassMode(c.hpMode);
  c.configure(rig);
  BankModel model(bankrig::richStores(), &rig.tuningPart, c.rate);
  model.setFmHighPassMode(c.hpMode);
  BankModel::Bus expected[BankModel::kBuses];

  // Fetched once and read by the model in each block, so the changes made by c.during have to show
  // through this same pointer.
  const Parameter_c* p = rig.set->getCopy(0);
  rig.noteOn(c.note, 100);
  model.startNote(p, c.note);
  int step = 0;
  for (int b = 0; b < kBlockCount; ++b) {
    // Comes before the base values are read, so the check, the streams and both renders see the
    // same parameters.
    if (c.during != nullptr) c.during(rig, b);
    // The bank reports the base values the voice builds its streams on.
    for (int r = 0; r < G::kRows; ++r)
      for (int k = 0; k < 4; ++k) {
        const float base = BankModel::baseRow(p, r, k);
        // The bank reports its values grouped by row, 4 * r + k, while the streams are grouped by
        // oscillator, 19 * k + r. The tolerance is relative only for values above 1.
        ASSERT_NEAR(rig.bank.getOutputValue(4 * r + k), base, 1e-6f * std::max(1.0f, std::fabs(base)))
            << "row " << r << " of oscillator " << k;
      }
    const int n = kBlocks[b % std::size(kBlocks)];
    // Rounds up so that a partial last step also gets stream values: 5 host samples are 10
    // rendered ones and need one step.
    const int steps = (2 * n + 15) / 16;
    for (int s = 0; s < G::kStreams; ++s) {
      const float base = voiceDefault(rig, s, s == G::kGlobalStream ? 0.0f : BankModel::baseRow(p, s % 19, s / 19));
      // The script counts control steps over the whole note, while the stream buffer starts again
      // at 0 for each block.
      for (int j = 0; j < steps; ++j) rig.streams[s * Rig::kStride + j] = c.voice(s, step + j, base);
    }
    rig.renderStreams(n);
    model.renderBlock(p, rig.streams, Rig::kStride, n, velocity, expected);
    step += steps;
  }

  double peak = 0.0;
  for (const auto& bus : expected)
    for (const auto& ch : bus) peak = std::max(peak, static_cast<double>(bankrig::peakOf(ch)));
  // Two silent renders would agree perfectly, so the model must produce a signal worth comparing.
  ASSERT_GT(peak, 0.1);
  const double tolerance = 2e-5 * std::max(1.0, peak);
  for (int b = 0; b < BankModel::kBuses; ++b)
    for (int ch = 0; ch < 2; ++ch) {
      const auto& got = rig.out[b][ch];
      const auto& want = expected[b][ch];
      // Equal lengths are required before the loop below indexes both vectors with one counter.
      ASSERT_EQ(got.size(), want.size());
      double worst = 0.0;
      size_t at = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const double e = std::fabs(static_cast<double>(got[i]) - want[i]);
        if (e > worst) {
          worst = e;
          at = i;
        }
      }
      // Not fatal, so one run reports each bus and channel that is off.
      EXPECT_LE(worst, tolerance) << "bus " << b << " channel " << ch << ", worst at rendered sample " << at
                                  << ": bank " << got[at] << ", model " << want[at] << " (peak " << peak << ")";
    }
}

TEST(GenVeltraneModel, BankMatchesItsSampleFormulas) {
  // A fatal assertion leaves only compareWithModel, so the remaining settings and paths still run.
  for (const Case& c : kCases)
    for (Path path : {Path::Default, Path::FourLane, Path::PerSample}) compareWithModel(c, path);
}

}  // namespace

}  // namespace gen_veltrane_model_test
