/*
 * Runs the modulation of one voice and feeds the result to its generator as streams, one value per
 * tick. The constructor wires sources and destinations to member variables, attachVoice supplies
 * the shared objects, and startVoice prepares a note; they are needed in that order. For each
 * block, renderBlock calls advanceModulators, where updateControlRate refills the working block
 * and integrate steps the modulators, applies the routes and lets writeStreams store a value; the
 * generator then renders. The working block workingA_ and the row amounts are the shared state:
 * base values are written first and the routes change them in place.
 */
#include "instrument/VeltraneTone_c.h"

#include <algorithm>
#include <cmath>

#include "framework/ParaSet_c.h"
#include "instrument/VeltraneGlo_c.h"
#include "instrument/VeltraneInst_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/Random.h"
#include "shell/Synth.h"

namespace {

// Share of the remaining distance covered per block: a step from 0 to 1 reads 0.02, then 0.0396,
// and is about halfway after 35 blocks.
constexpr float kSmoothing = 0.02f;
constexpr int kGlideTimeInput = 0;
constexpr int kEnvelopeInputs = 5;

// Buffer groups of the eleven oscillator destinations, in destination order.
constexpr int kOscGroups[11] = {0, 3, 4, 1, 5, 6, 7, 8, 9, 2, 10};
// Positions in the destination order above, not buffer groups: volume at 9 lands in group 2, gain
// at 10 in group 10.
constexpr int kOscVolume = 9, kOscGain = 10;
// Buffer groups of the nine filter destinations.
constexpr int kFilterGroups[9] = {11, 12, 13, 19, 14, 15, 16, 17, 18};
// Also a position in the order; it lands in group 16, which writeBlockValues starts at 1.
constexpr int kFilterVolume = 6;

// Generator parameters the voice reads (scaled).
constexpr int kParKeyTrack = GenVeltrane_c::PFilPitTrack;
constexpr int kParEnvDepth = GenVeltrane_c::PFilEnvDepth;
constexpr int kParResonance = GenVeltrane_c::PFilResonance;
// Read as an on/off value, unlike the three parameters above, which are read scaled.
constexpr int kParOscTrack = GenVeltrane_c::PTrack;

// Matrix parameter layout.
constexpr int kMatrixSource = 2, kMatrixAmount = 26, kMatrixDest = 50;

// A group holds four neighbouring floats, one per pair: group 11 of pair 2 is element 46. Groups 0
// to 19 therefore fill the elements 0 to 79.
int wi(int group, int k) { return 4 * group + k; }

// The stream copies of each control step unrolled: their loop's own work was as much as theirs.
#if defined(__GNUC__)
#define VELTRANE_TONE_UNROLL _Pragma("GCC unroll 8")
#else
#define VELTRANE_TONE_UNROLL
#endif

// Random number from -1 to 1: a draw of 0 gives -1 and a draw of kRandMax gives 1.
float rand11() { return static_cast<float>(plat::rand15()) / static_cast<float>(plat::kRandMax) * 2.0f - 1.0f; }

}  // namespace

// The routing tables and modulators receive the addresses of members here, so the object has to
// stay where it was built.
VeltraneTone_c::VeltraneTone_c() {
  // Between ticks only the tick routes write the working block and the row amounts (the
  // block-rate work writes them before it takes their snapshot).
  tickWorkWritesBlock_ = false;
  // Fade-ins come before the LFOs: a note on reaches them first, so an LFO that starts its
  // fade-in at once is not undone by the fade-in's own note on.
  int child = 0;
  for (EnvLFOA_c& f : fadeIn) addChild(child++, &f);
  for (LFO5_c& l : lfo) addChild(child++, &l);
  for (EnvAHDSFR_c& e : envelope) addChild(child++, &e);
  addChild(child++, &glide);
  addChild(child, &generator);

  // The four amplitude envelopes: "R Time" at its maximum holds the release for ever, so
  // the "Main" envelope alone ends the note.
  for (int m = 0; m < kPairs; ++m) envelope[m].setEndlessRelease(true);
  glide.linkParametersInverted(0, RampGlide_c::kTime, RampGlide_c::kTimeSync);
  for (int m = 0; m < kEnvelopes; ++m) envelope[m].bindOutputs(envOut_[m]);
  for (int n = 0; n < kLfos; ++n) {
    lfo[n].bindOutputs(lfoOut_[n]);
    fadeIn[n].bindOutputs(fadeOut_[n]);
    lfo[n].bindFadeIn(&fadeIn[n]);
  }
  glide.bindOutputs(glideOut_);
  // The glide gets the address of slideStep_, which integrate uses to move the start sources along
  // with the ramp.
  glide.bindVoice(nullptr, &slideStep_);

  // Sources.
  setSource(0, &startNow_[SNote], false, false, false);
  // Sources 2 to 5 are left out here: startVoice connects them once the instrument is known.
  setSource(1, &startNow_[SVelocity], false, false, false);
  setSource(6, &pitchWheel_[0], true, false, false);
  setSource(7, &pitchWheel_[1], true, true, false);
  setSource(8, &pitchWheel_[2], true, true, false);
  for (int i = 0; i < 3; ++i) setSource(9 + i, &startNow_[SArpVelocity + i], false, false, false);
  // The routes see the LFO after its fade-in. integrate refreshes this product on each tick,
  // before the tick routes are applied.
  for (int n = 0; n < kLfos; ++n) setSource(12 + n, &lfoProduct_[n], false, false, false);
  for (int m = 0; m < kEnvelopes; ++m) setSource(17 + m, &envOut_[m].value, false, true, false);
  setSource(29, &glideOut_.value, false, false, false);
  setSource(30, &startNow_[SRandomBi], false, false, false);
  setSource(31, &startNow_[SRandomUni], false, true, false);
  setSource(32, &startNow_[SAlternate], false, false, false);
  setSource(33, &constantOne_, true, true, false);
  for (int i = 0; i < 4; ++i) setSource(34 + i, &cc_[i], false, false, false);

  // Destinations.
  for (int k = 0; k < kPairs; ++k) {
    // Oscillator destinations take 11 numbers per pair and filter destinations 9 per pair from 44
    // on. Pair 2, position 4 is destination 26, which is group 5 and so element 22 of the block.
    for (int j = 0; j < 11; ++j)
      setDestination(11 * k + j, &workingA_[wi(kOscGroups[j], k)], j != kOscVolume && j != kOscGain, false);
    for (int j = 0; j < 9; ++j)
      setDestination(44 + 9 * k + j, &workingA_[wi(kFilterGroups[j], k)], j != kFilterVolume, false);
  }
  setDestination(80, &workingA_[WMainPitch], true, false);
  setDestination(81, &workingA_[WMainVolume], false, false);
  setDestination(82, &workingA_[WMainPan], true, false);
  setDestination(83, &workingA_[WMainBalance], true, false);
  for (int n = 0; n < kLfos; ++n) setDestination(84 + n, &workingA_[WLfoSpeed + n], true, false);
  // The envelope and glide times are read by the modulators themselves, outside the working
  // block: the voice applies those rows itself each tick.
  for (int m = 0; m < kEnvelopes; ++m)
    for (int i = 0; i < kEnvelopeInputs; ++i)
      setDestination(89 + kEnvelopeInputs * m + i, envelope[m].modInputPointer(i), true, true);
  setDestination(149, glide.modInputPointer(kGlideTimeInput), true, true);
  // A row's amount is a destination itself, so one matrix row can modulate the depth of another.
  for (int r = 0; r < kRows; ++r) setDestination(kDestFirstDepth + r, &rowAmounts_[r], true, false);
  setDestination(kDestGate, &workingA_[WGate], true, false);
}

// Without an instrument the other pointers are stored but nothing is bound, and startVoice then
// refuses to start a note.
void VeltraneTone_c::attachVoice(const Wiring& w) {
  if (w.synth == nullptr || w.globals == nullptr) return;
  synth_ = w.synth;
  instrument_ = w.instrument;
  matrix_ = w.matrix;
  stores_ = w.waveStores;
  if (instrument_ == nullptr) return;
  bind(w.synth, w.globals, w.index, workingA_, workingB_, static_cast<int32_t>(sizeof workingA_),
       static_cast<int32_t>(sizeof rowAmounts_));
  float* streamBase = streams_[0];
  // The generator is given one base address and a distance in floats, so the streams have to lie
  // at equal spacing. A missing stream gives distance 0.
  const int stride = streams_[0] != nullptr && streams_[1] != nullptr ? static_cast<int>(streams_[1] - streams_[0]) : 0;
  if (w.waveStores != nullptr && w.downsampleBuses != nullptr && streamBase != nullptr)
    generator.bindVoice(w.synth, w.waveStores, streamBase, stride, w.downsampleBuses, w.usageFlags,
                        &velocityLevel_);
  for (int n = 0; n < kLfos; ++n) lfo[n].bindShared(n, w.lfoStarts);
}

// Before a note has set the instrument index, copy 0 is read. The result can be null, and the
// callers here test for that.
const Parameter_c* VeltraneTone_c::generatorValues() const {
  const ParaSet_c* set = generator.getParaSet();
  const int c = instrumentIndex() < 0 ? 0 : instrumentIndex();
  return set != nullptr && set->isValidCopy(c) ? set->getCopy(c) : nullptr;
}

// Position 0 of each oscillator pair, 11 numbers apart, or the main pitch.
bool VeltraneTone_c::isPitchDestination(int32_t d) { return d == 0 || d == 11 || d == 22 || d == 33 || d == kDestMainPitch; }

bool VeltraneTone_c::isDepthDestination(int32_t d) { return d >= kDestFirstDepth && d < kDestFirstDepth + kRows; }

// Follows a row through rows that modulate depths until a real destination is found: if row 3
// drives the depth of row 7 and row 7 drives a pitch, row 3 gets 48 as well. Other destinations
// give 0.
int VeltraneTone_c::amountRange(const Parameter_c* matrixValues, int row, int depth) {
  if (matrixValues == nullptr) return 0;
  for (;; ++depth) {
    row = row < 0 ? 0 : (row >= kRows ? kRows - 1 : row);
    // Ends the walk when rows point at each other in a circle. The count goes on from the depth
    // the caller passed in.
    if (depth > kRows) return 0;
    const int32_t d = matrixValues[kMatrixDest + row].value;
    if (isPitchDestination(d)) return 48;
    if (!isDepthDestination(d)) return 0;
    row = d - kDestFirstDepth;
  }
}

// A unipolar source acts on an additive destination other than a pitch with twice the row's
// amount; a row on another row's depth follows the row its chain of depth rows ends at.
bool VeltraneTone_c::rowDoublingFlag(const Parameter_c* p, int row) const {
  if (p == nullptr || row < 0 || row >= kRows) return false;
  // Moves to the row at the end of the chain, in at most kRows steps. A circle leaves the row on a
  // depth destination, which the test below turns down.
  for (int steps = 0; steps < kRows && isDepthDestination(p[kMatrixDest + row].value); ++steps)
    row = p[kMatrixDest + row].value - kDestFirstDepth;
  // row may have moved by now, so source and destination belong to the last row of the chain, not
  // to the row asked for.
  const int32_t s = p[kMatrixSource + row].value;
  const int32_t d = p[kMatrixDest + row].value;
  if (s < 0 || d < 0 || isDepthDestination(d)) return false;
  return isUnipolarSource(s) && !isNegativeSource(s) && isAdditiveDestination(d) && !isPitchDestination(d);
}

// Needs matrixValues_. startVoice works this out once per note, whereas the amounts are read again
// for each block.
void VeltraneTone_c::computeRowDoubling() {
  for (int i = 0; i < kRows; ++i) doubled_[i] = rowDoublingFlag(matrixValues_, i) ? 1 : 0;
}

// Starts from the stored parameters each time, which removes the depth modulation of the block
// before. Without matrix values the amounts are 0; a doubled row with 0.3 gets 0.6.
void VeltraneTone_c::computeRowAmounts() {
  for (int i = 0; i < kRows; ++i) {
    const float a = matrixValues_ != nullptr ? matrixValues_[kMatrixAmount + i].scaled.load() : 0.0f;
    rowAmounts_[i] = doubled_[i] != 0 ? 2.0f * a : a;
  }
}

// Writes the base values of the twenty groups, on which the routes then act. With initial set,
// smoothed values jump to their targets, so a new note does not creep in from the settings of the
// last one.
void VeltraneTone_c::writeBlockValues(bool initial) {
  const Parameter_c* par = generatorValues();
  const float pan = instrument_ != nullptr ? instrument_->pan() : 0.0f;
  auto smooth = [initial](float& s, float x) {
    s = initial ? x : s + (x - s) * kSmoothing;
    return s;
  };
  for (int k = 0; k < kPairs; ++k) {
    // The row number is four times the group it feeds, plus the pair: group 4 reads from 16 on,
    // group 18 from 72 on.
    auto out = [&](int n) { return generator.rowBase(n + k); };
    const Deviation& dev = deviation_[k];
    Smooth& s = smooth_[k];
    float* a = workingA_;
    a[wi(0, k)] = dev.pitch;
    a[wi(1, k)] = 0.0f;
    a[wi(2, k)] = dev.level;
    const float mix = stores_ != nullptr && stores_[k] != nullptr ? stores_[k]->getOutputValue(0) : 0.0f;
    a[wi(3, k)] = smooth(s.waveMix, mix);
    a[wi(4, k)] = out(16);
    a[wi(5, k)] = out(20);
    a[wi(6, k)] = out(24);
    a[wi(7, k)] = out(28);
    a[wi(8, k)] = smooth(s.xmod1, out(32));
    a[wi(9, k)] = smooth(s.xmod2, out(36));
    a[wi(10, k)] = smooth(s.gain, out(40));
    // The deviation is added before smoothing, so cutoff and deviation glide to a new value
    // together. Resonance in the next line follows its parameter at once.
    a[wi(11, k)] = smooth(s.cutoff, out(44) + dev.frequency);
    a[wi(12, k)] = (par != nullptr ? par[kParResonance + k].scaled * 0.01f : 0.0f) + dev.resonance;
    a[wi(13, k)] = smooth(s.lpOffset, out(52));
    a[wi(14, k)] = smooth(s.filXmod1, out(56));
    a[wi(15, k)] = smooth(s.filXmod2, out(60));
    a[wi(16, k)] = 1.0f;
    a[wi(17, k)] = smooth(s.pan, out(68) + dev.pan + pan);
    a[wi(18, k)] = out(72);
    const float depth = smooth(s.depth, par != nullptr ? par[kParEnvDepth + k].scaled.load() : 0.0f);
    // The size of the depth and its sign are kept apart: routes act on the size, and writeStreams
    // uses the sign to choose the direction.
    a[wi(19, k)] = std::fabs(depth);
    depthSign_[k] = depth >= 0.0f ? 1 : 0;
  }
}

// Puts the sources on their own start values with no slide left. velocityLevel_ maps the range
// -1..1 to 0..1, so a velocity of 0.5 gives 0.75.
void VeltraneTone_c::resetStartSources() {
  for (int i = 0; i < kStartSources; ++i) {
    startNow_[i] = startValue_[i];
    slide_[i] = 0.0f;
  }
  velocityLevel_ = (startNow_[SVelocity] + 1.0f) * 0.5f;
}

// The new voice slides its sources from where the previous voice of the channel stands.
void VeltraneTone_c::slideFromPrevious() {
  // Runs at the first block of a note, not in startVoice, so it takes the sources where the
  // previous voice stands at that moment. If that voice is not gliding, the values set at the
  // start remain.
  if (previous_ != nullptr && previous_->glide.isGliding()) {
    for (int i = 0; i < kStartSources; ++i) startNow_[i] = previous_->startNow_[i];
    const Parameter_c* g = globalValues();
    // A source whose glide switch is off goes back to its own start value and so has nothing to
    // slide. The arpeggiator sources have no switch here and slide along.
    auto keep = [&](int i, bool on) {
      if (on) return;
      startNow_[i] = startValue_[i];
    };
    if (g != nullptr) {
      keep(SNote, g[VeltraneGlo_c::GlideKeyLevel].value != 0);
      keep(SVelocity, g[VeltraneGlo_c::GlideVelocity].value != 0);
      keep(SAlternate, g[VeltraneGlo_c::GlideAlternate].value != 0);
      keep(SRandomUni, g[VeltraneGlo_c::GlideRandom].value != 0);
      keep(SRandomBi, g[VeltraneGlo_c::GlideRandom].value != 0);
    }
    velocityLevel_ = (startNow_[SVelocity] + 1.0f) * 0.5f;
    // The whole distance to the target; integrate covers it in portions of slideStep_.
    for (int i = 0; i < kStartSources; ++i) slide_[i] = startValue_[i] - startNow_[i];
  }
  // Cleared even when nothing slid, so this happens once per started note.
  startPending_ = false;
}

// Prepares a note in a fixed order: glide start, base start, matrix rows, LFO phases, deviations,
// block values, start sources and finally the ramp. Nothing happens for a voice that was not
// attached.
void VeltraneTone_c::startVoice(int32_t instrumentIndex, const NoteC_c& note, bool retrigger, bool legato) {
  if (synth_ == nullptr || instrument_ == nullptr || boundPart() == nullptr) return;
  const int channel = note.channel < 0 ? 0 : note.channel;
  const bool tie = instrument_->tieFlag();
  const bool first = instrument_->isFirstKeyOfChannel(channel);
  startPending_ = true;

  int startKey = note.note;
  Tone_c* last = nullptr;
  previous_ = nullptr;
  // Without an earlier voice the call may have changed startKey, so it is set back and the glide
  // starts from the note itself.
  if (instrument_->lastVoiceOfChannel(channel, startKey, last)) previous_ = static_cast<VeltraneTone_c*>(last);
  else startKey = note.note;
  glide.setGlideStart(startKey, !first || tie);
  for (LFO5_c& l : lfo) l.setLegatoKeep(instrument_->isMono());

  connectControllerSources(instrument_, instrumentIndex, 2, 3, 4, 5);
  for (int i = 0; i < 4; ++i) cc_[i] = instrument_->generalPurposeSmoothed(i);

  Tone_c::startVoice(instrumentIndex, note, retrigger, legato);
  const Parameter_c* g = globalValues();
  if (g == nullptr) return;

  const ParaSet_c* mset = matrix_ != nullptr ? matrix_->getParaSet() : nullptr;
  // The set must reach the last row's destination. Otherwise the pointer is null, which leaves the
  // amounts at 0 and doubles no row.
  matrixValues_ = mset != nullptr && mset->isValidCopy(instrumentIndex) && mset->getCount() > kMatrixDest + kRows - 1
                      ? mset->getCopy(instrumentIndex)
                      : nullptr;
  computeRowDoubling();

  // LFOs in mode "Mon" share one phase across the voices of the instrument.
  for (int n = 0; n < kLfos; ++n) {
    if (g[VeltraneGlo_c::LfoMode + n].value != 1) continue;
    const ParaSet_c* lset = lfo[n].getParaSet();
    const Parameter_c* lp = lset != nullptr && lset->isValidCopy(instrumentIndex) ? lset->getCopy(instrumentIndex) : nullptr;
    // The shared phase is set anew by the first key alone, and only when the LFO follows the song
    // position; later keys join the phase that is running.
    if (first && lp != nullptr && lp[LFO5_c::kFreeRun].value == LFO5_c::kRunSongPosition) {
      double phase = lp[LFO5_c::kPhase].scaled * 0.01;
      if (lp[LFO5_c::kWaveform].value >= LFO5_c::kNoise && lfo[n].getInstanceIndex() >= 6) phase *= 0.5;
      instrument_->setLfoPhase(n, phase);
    }
    // Voices after the first take the instrument's phase too, which keeps them in step.
    lfo[n].jumpToPhase(instrument_->lfoPhase(n));
  }
  // A further key also copies the LFO state of the first other sounding voice in the table. The
  // search stops there, because voices in this mode share their state.
  if (!first && (!legato || !retrigger)) {
    VoiceTable_c& table = synth_->voiceTable();
    for (int i = 0; i < table.slotCount(); ++i) {
      const VoiceSlot& s = table.slot(i);
      Tone_c* other = synth_->voiceObject(i);
      if (s.state == VoiceFree || s.ownerIndex != 0 || other == this || other == nullptr) continue;
      auto* o = static_cast<VeltraneTone_c*>(other);
      for (int n = 0; n < kLfos; ++n)
        if (g[VeltraneGlo_c::LfoMode + n].value == 1) lfo[n].copyStateFrom(o->lfo[n]);
      break;
    }
  }

  buildModulationOrder(matrix_, kMatrixSource, kMatrixAmount, kMatrixDest, kDestFirstDepth, kRows, kRows);
  // Makes integrate clear the modulators' inputs at least once, so values left by the last note's
  // routes do not linger.
  derivedInputsDirty_ = true;
  velocityToVolume_ = g[VeltraneGlo_c::VelToVol].scaled;

  // Start deviations: the less exact, the wider each pair strays.
  if (!legato) {
    const float x = g[VeltraneGlo_c::Exactness].scaled;
    // An exactness of 1 gives 0 and no deviation, 0.75 gives 0.125 * 4 = 0.5, and 0 gives 4. The
    // lower limit keeps a value above 1 from passing pow a negative base. A legato note keeps the
    // deviations it has.
    const float d = static_cast<float>(std::pow(std::max(0.0, 1.0 - static_cast<double>(x)), 1.5) * 4.0);
    for (Deviation& dev : deviation_) {
      dev.pitch = rand11() * d * 0.0125f;
      dev.frequency = rand11() * d * 0.175f;
      dev.resonance = rand11() * d * 0.4f;
      dev.level = 1.0f - rand11() * d * 1.25f;
      dev.pan = rand11() * d * 0.625f;
    }
  }

  const Parameter_c* par = generatorValues();
  const int32_t glideMode = glide.getValue(instrumentIndex, RampGlide_c::kGlideMode);
  for (int k = 0; k < kPairs; ++k) {
    keyTrack_[k] = par != nullptr ? par[kParKeyTrack + k].scaled.load() : 0.0f;
    const bool track = par != nullptr && par[kParOscTrack + k].value != 0;
    // Besides its switch, the glide needs an oscillator that tracks the keys, unless the glide is
    // in bend mode.
    glideToPitch_[k] = g[VeltraneGlo_c::GlideToOscPitch + k].value != 0 && (track || glideMode == RampGlide_c::kBendMode);
    glideToCutoff_[k] = g[VeltraneGlo_c::GlideToFilCutoff + k].value != 0;
    bendToPitch_[k] = g[VeltraneGlo_c::PitchBendToGen + k].value != 0;
    bendToFilter_[k] = g[VeltraneGlo_c::PitchBendToFilter + k].value != 0;
  }
  // Has to follow the deviations above, since they are part of the base values.
  writeBlockValues(true);

  startValue_[SNote] = keyFrom60();
  startValue_[SVelocity] = bipolarVelocity();
  startValue_[SAlternate] = alternating();
  startValue_[SRandomUni] = randomUnipolar();
  startValue_[SRandomBi] = randomBipolar();
  for (int i = 0; i < 3; ++i) startValue_[SArpVelocity + i] = instrument_->liveController(i);
  // A voice that follows itself in mid-glide keeps its current sources, so slideFromPrevious can
  // go on from there.
  if (!(previous_ == this && glide.isGliding())) resetStartSources();

  computeRowAmounts();
  applyMultiplicative(modulationList(BlockMultiplicative));
  applyAdditive(modulationList(BlockAdditive));

  // With retrigger set, the envelope stages are not touched here.
  if (!retrigger)
    for (EnvAHDSFR_c& e : envelope) e.enterStage(EnvAHDSFR_c::kAttack);
  // Comes after the test of isGliding above, which asks about the old ramp and not this one.
  glide.startRamp();
  ended_ = false;
  tickedSinceStart_ = false;
}

void VeltraneTone_c::addLiveController(int c, float d) {
  // Before the first tick of a note the change is ignored; startVoice has read the live
  // controllers itself.
  if (c < 0 || c > SArpLength - SArpVelocity || !tickedSinceStart_) return;
  // The own start value moves too, so a slide that ends lands on the changed value.
  startValue_[SArpVelocity + c] += d;
  startNow_[SArpVelocity + c] += d;
}

// Rebuilds the working block for each block of samples. Base values are written afresh so that the
// modulation of the last block does not pile up, and the base class call comes last because it
// works on the finished block.
void VeltraneTone_c::updateControlRate() {
  atSnapshot_ = false;  // written below, then taken again
  if (synth_ == nullptr || instrument_ == nullptr || globalValues() == nullptr) return;
  computeRowAmounts();
  writeBlockValues(false);
  workingA_[WMainPan] = 0.0f;
  workingA_[WMainBalance] = 0.0f;
  for (int n = 0; n < kLfos; ++n) workingA_[WLfoSpeed + n] = 0.0f;
  workingA_[WGate] = 0.0f;
  workingA_[WMainPitch] = synth_->tuningFactor();
  // Must come before the main volume, which is computed from the velocity source.
  if (startPending_) slideFromPrevious();
  // A velocity source of 0.5 with an amount of 0.4 gives a volume of 1.2, and -0.5 gives 0.8.
  workingA_[WMainVolume] = startNow_[SVelocity] * velocityToVolume_ + 1.0f;
  pitchWheel_[0] = instrument_->pitchWheel();
  pitchWheel_[1] = instrument_->pitchWheelPositive();
  pitchWheel_[2] = instrument_->pitchWheelNegative();
  for (int i = 0; i < 4; ++i) cc_[i] = instrument_->generalPurposeSmoothed(i);
  Tone_c::updateControlRate();
}

// Stores one value per stream at streamIndex_ and moves the index on. It reads the working block
// after the tick's routes have acted on it.
void VeltraneTone_c::writeStreams() {
  const int i = streamIndex_;
  const float* a = workingA_;
  const bool gliding = glide.isGliding();
  // During a glide the sliding note source gives the distance from the played key; otherwise the
  // glide's own output is used.
  const float glideTerm = gliding ? startNow_[SNote] - keyFrom60() : glideOut_.value;
  for (int k = 0; k < kPairs; ++k) {
    // Each pair owns 19 streams in a row, so pair 2 starts at stream 38.
    float** s = &streams_[19 * k];
    if (s[0] == nullptr) return;
    // Streams of a pair that is off keep their old values, since nothing reads them in this block.
    if (pairOn_[k] == 0) continue;
    const float pitchExtra = (glideToPitch_[k] ? glideTerm : 0.0f) + (bendToPitch_[k] ? bend_ : 0.0f);
    const float cutoffExtra = (glideToCutoff_[k] ? glideTerm : 0.0f) + (bendToFilter_[k] ? bend_ : 0.0f);
    s[0][i] = a[wi(0, k)] + a[WMainPitch] + pitchExtra;
    s[1][i] = a[wi(1, k)];
    s[2][i] = envOut_[k].value * a[wi(2, k)];
    VELTRANE_TONE_UNROLL
    for (int g = 3; g <= 10; ++g) s[g][i] = a[wi(g, k)];
    const float f = a[wi(11, k)];
    const float depth = a[wi(19, k)];
    const float sign = depthSign_[k] != 0 ? 1.0f : 0.0f;
    // The envelope moves the cutoff part of the way to 1 for a positive depth or to 0 for a
    // negative one. With f = 0.4, depth 0.5 and the envelope at 1, the result is 0.7 or 0.2. It
    // cannot pass the end it aims at while envelope and depth stay within 0..1.
    s[11][i] = f + envOut_[4 + k].value * depth * (sign - f) + cutoffExtra * keyTrack_[k] * 0.4f;
    VELTRANE_TONE_UNROLL
    for (int g = 12; g <= 16; ++g) s[g][i] = a[wi(g, k)];
    s[17][i] = a[wi(17, k)] + a[WMainPan];
    s[18][i] = a[wi(18, k)] + a[WMainBalance];
  }
  if (streams_[GenVeltrane_c::kGlobalStream] != nullptr)
    streams_[GenVeltrane_c::kGlobalStream][i] = a[WMainVolume] * envOut_[kMainEnvelope].value;
  // Macro and effect values exist once for the instrument, so the newest voice alone supplies
  // them.
  if (isNewestVoice()) {
    instrument_->setMacroValue(a[WGate]);
    for (int j = 0; j < boundEffects_; ++j)
      if (effects_[j] != nullptr) effects_[j][i] = workingValue(j);
  }
  // Stays on the last slot when the buffer is full; further ticks overwrite it instead of running
  // past the end.
  streamIndex_ = std::min(i + 1, kStreamValues - 1);
}

// Ticks of modulation, each scaled by `fraction` (1 for whole ticks).
void VeltraneTone_c::integrate(int32_t ticks, float fraction) {
  const bool sliding = glide.isGliding();
  // Only the derived routes write the envelopes' and the glide's inputs: without any, the
  // inputs stay at the zero they were last given.
  const ModEntry* derivedAdd = modulationList(DerivedAdditive);
  const ModEntry* derivedMul = modulationList(DerivedMultiplicative);
  const bool derivedRouted = (derivedAdd != nullptr && derivedAdd[0].source != nullptr) ||
                             (derivedMul != nullptr && derivedMul[0].source != nullptr);
  for (int32_t t = 0; t < ticks; ++t) {
    for (ModulatorOutput& e : envOut_) e.value += e.increment * fraction;
    for (int n = 0; n < kLfos; ++n) {
      lfoOut_[n].value += lfoOut_[n].increment * fraction;
      fadeOut_[n].value += fadeOut_[n].increment * fraction;
      lfoProduct_[n] = lfoOut_[n].value * fadeOut_[n].value;
    }
    glideOut_.value += glideOut_.increment * fraction;
    if (sliding) {
      // Takes the same portion off each source, so they travel together whatever their distances
      // are.
      for (int i = 0; i < kStartSources; ++i) startNow_[i] -= slide_[i] * slideStep_ * fraction;
      velocityLevel_ = (startNow_[SVelocity] + 1.0f) * 0.5f;
    }
    applyTickModulation();
    // The modulators' own inputs start from zero each tick.
    if (derivedRouted || derivedInputsDirty_) {
      for (EnvAHDSFR_c& e : envelope)
        for (int i = 0; i < kEnvelopeInputs; ++i) *e.modInputPointer(i) = 0.0f;
      *glide.modInputPointer(kGlideTimeInput) = 0.0f;
      // Once the routes are gone, the inputs are cleared one more time and then left alone.
      derivedInputsDirty_ = derivedRouted;
    }
    applyAdditive(modulationList(DerivedAdditive));
    applyMultiplicative(modulationList(DerivedMultiplicative));
    writeStreams();
  }
  if (ticks > 0) tickedSinceStart_ = true;
}

// Once the ramp has finished, the sources stand at their own start values again.
void VeltraneTone_c::countGlide(int32_t e) {
  // Shared by whole and partial ticks. A count at or below zero starts the next segment, and
  // nothing else happens before that.
  glideOut_.count -= e;
  if (glideOut_.count > 0) return;
  glide.nextSegment();
  if (glide.isFinished()) resetStartSources();
}

// Counts e ticks off after integrate has made them, and starts a new segment where one has run
// out.
void VeltraneTone_c::stepSegments(int32_t e) {
  for (int m = 0; m < kEnvelopes; ++m) {
    envOut_[m].count -= e;
    if (envOut_[m].count <= 0) envelope[m].nextSegment();
  }
  countGlide(e);
  for (int n = 0; n < kLfos; ++n) {
    lfoOut_[n].count -= e;
    // Set before nextSegment, so a new segment already uses the current speed modulation.
    lfo[n].setRateModulation(workingA_[WLfoSpeed + n]);
    if (lfoOut_[n].count <= 0) lfo[n].nextSegment();
    fadeOut_[n].count -= e;
    if (fadeOut_[n].count <= 0) fadeIn[n].nextSegment();
  }
}

void VeltraneTone_c::advanceModulators(int32_t n) {
  if (instrument_ == nullptr || globalValues() == nullptr) return;
  const Parameter_c* g = globalValues();
  const float wheel = instrument_->pitchWheel();
  const float range = wheel > 0.0f ? g[VeltraneGlo_c::PitchBendUp].scaled : g[VeltraneGlo_c::PitchBendDown].scaled;
  // Expressed as a part of 48: half a wheel with a range of 12 gives 0.125.
  bend_ = wheel * range / 48.0f;
  updateControlRate();
  // Only the oscillators that are on read their streams in this block (the same parameters
  // the generator reads when it starts the block; changes wait under the render lock).
  const Parameter_c* gen = generator.getCopyParameters();
  for (int k = 0; k < kPairs; ++k) pairOn_[k] = gen == nullptr || gen[GenVeltrane_c::POn + k].value != 0 ? 1 : 0;
  streamIndex_ = 0;
  ticksWhole_ = 0;
  ticksFraction_ = 0.0f;

  int32_t t = n / kTickSamples;
  while (t > 0) {
    // Takes as many ticks at once as no modulator's segment ends within. With 12 ticks left and
    // counts of 5 and 9, the first run is 5 long.
    int32_t e = t;
    for (const ModulatorOutput& o : envOut_) e = std::min(e, o.count);
    for (int i = 0; i < kLfos; ++i) e = std::min({e, lfoOut_[i].count, fadeOut_[i].count});
    // At least one tick, so the loop moves on even if a count stands at zero.
    e = std::max(std::min(e, glideOut_.count), 1);
    integrate(e, 1.0f);
    stepSegments(e);
    ticksWhole_ += e;
    t -= e;
  }

  const int32_t r = n % kTickSamples;
  if (r <= 0) return;
  // Share of a tick covered by the leftover samples: 3 of them give 0.375.
  const float f = static_cast<float>(r) * 0.125f;
  ticksFraction_ = f;
  integrate(1, f);
  // The fraction counts as a whole tick; the samples it lacks add up in the sample phase
  // until they make a tick, which is given back.
  auto countOff = [](ModulatorOutput& o, Modulator_c& m) {
    if (--o.count <= 0) m.nextSegment();
  };
  for (int m = 0; m < kEnvelopes; ++m) countOff(envOut_[m], envelope[m]);
  countGlide(1);
  for (int i = 0; i < kLfos; ++i) countOff(fadeOut_[i], fadeIn[i]);
  samplePhase_ += kTickSamples - r;
  // The comparison is strict: a phase of exactly one tick waits until the next leftover takes it
  // further.
  if (samplePhase_ > kTickSamples) {
    for (ModulatorOutput& o : envOut_) ++o.count;
    for (ModulatorOutput& o : fadeOut_) ++o.count;
    ++glideOut_.count;
    samplePhase_ -= kTickSamples;
  }
  // The LFOs carry their own correction as a phase offset. Close to the end of a segment the tick
  // is counted off regardless; otherwise, when the offset reaches a whole tick, one is taken from
  // it and the count stays as it is.
  for (int i = 0; i < kLfos; ++i) {
    ModulatorOutput& o = lfoOut_[i];
    if (o.count <= 3) {
      --o.count;
      lfo[i].addPhaseOffset(1.0 - f);
    } else if (lfo[i].addPhaseOffset(1.0 - f) >= 1.0) {
      lfo[i].addPhaseOffset(-1.0);
    } else {
      --o.count;
    }
    lfo[i].setRateModulation(workingA_[WLfoSpeed + i]);
    if (o.count <= 0) lfo[i].nextSegment();
  }
}

// The voice counts as silent when the main envelope has finished, or when the amplitude envelopes
// of the pairs that are on have. Pairs that are off do not matter, and with none on the result is
// true.
bool VeltraneTone_c::envelopesSilent() const {
  if (envelope[kMainEnvelope].isFinished()) return true;
  const Parameter_c* par = generatorValues();
  if (par == nullptr) return true;
  for (int k = 0; k < kPairs; ++k)
    if (par[GenVeltrane_c::POn + k].value != 0 && !envelope[k].isFinished()) return false;
  return true;
}

// Returns the state before this block. The block in which the envelopes finish is still rendered
// and gives false; the next call renders nothing and gives true.
bool VeltraneTone_c::renderBlock(int32_t n) {
  advanceModulators(n);
  const bool wasEnded = ended_;
  if (!ended_ && streams_[0] != nullptr) generator.render(n);
  ended_ = envelopesSilent();
  return wasEnded;
}
