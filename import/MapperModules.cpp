// The import mapper's module records: every sister record kind but the global one, carried
// over onto the voice's oscillators, filters, LFOs and envelopes, the wave stores, the
// arpeggiator and two kinds of insert effect, along the routing the global record left.
#include <algorithm>

#include "framework/ParaSet_c.h"
#include "import/Mapper_c.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/LFO5_c.h"

namespace {

using Gen = GenVeltrane_c;

// Sister LFO waveforms 0..5: Sine, Triang, Sawtoo, Square, Noise, Sam&Ho. The last two are
// noise-like; ours sit two entries further on ("Noise", "Sample&Hold").
constexpr int32_t kSisterLfoWaves = 6, kNoiseLikeWave = 4, kNoiseWaveShift = 2;
// A noise-like LFO runs four times as fast as the sister's: note lengths six entries (two
// halvings) shorter, up to "1/64"; the fractional lengths after it have no quarter.
constexpr int32_t kNoiseRateFactor = 4, kNoiseLengthShift = 6;
constexpr int32_t kLengthOff = -13, kLastWholeLength = 12, kFirstFractionalLength = 19, kLastLength = 26;

constexpr int kStockSawtooth = 2, kStockSquare = 3;

// Filter-shape presets by sister filter type; -1 keeps the curve.
struct PresetTable {
  int32_t first;  // the sister type of entry 0
  int count;
  int presets[9];
};
constexpr PresetTable kMoogPresets = {-1, 4, {2, 3, 8, 5}};
constexpr PresetTable kStateVariablePresets = {1, 9, {2, 3, 5, 6, 7, 8, 10, 11, -1}};
constexpr PresetTable kNonlinearPresets = {1, 7, {2, 3, 5, 6, 7, 8, 0}};
constexpr int kCombPreset = 12;

int presetOf(const PresetTable& t, int32_t type) {
  const int64_t i = static_cast<int64_t>(type) - t.first;
  return i >= 0 && i < t.count ? t.presets[i] : -1;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

const char* const kEnvelopeNames[Mapper_c::kEnvelopes] = {"Osc 1", "Osc 2", "Osc 3", "Osc 4",
                                                          "Mod",   "Fil 1", "Fil 2", "Amp"};

// Targets of the sister envelopes: Amp 1..4 (0..3) per oscillator slot, Cut 1..4 (4..7) per
// slot of a filter, Mod 1 (8) and Main (11).
constexpr int kCutEnvelope = 4, kModEnvelope = 8, kMainEnvelope = 11;
constexpr int kSisterModEnvelope = 4, kSisterFilterEnvelope = 5, kSisterAmpEnvelope = 7;

// The envelope copy: sister index, target index, factor (0: a switch).
struct EnvelopeCopy {
  int from;
  int to;
  int factor;
};
constexpr EnvelopeCopy kEnvelopeCopy[] = {
    {1, EnvAHDSFR_c::kATime, 1},    {2, EnvAHDSFR_c::kDTime, 1},     {3, EnvAHDSFR_c::kSLevel, 1},
    {4, EnvAHDSFR_c::kFTime, 1},    {5, EnvAHDSFR_c::kRTime, 1},     {10, EnvAHDSFR_c::kACurve, 1},
    {11, EnvAHDSFR_c::kDCurve, 1},  {12, EnvAHDSFR_c::kFCurve, 1},   {13, EnvAHDSFR_c::kRCurve, 1},
    {14, EnvAHDSFR_c::kSync, 0},    {15, EnvAHDSFR_c::kASync, 2},    {16, EnvAHDSFR_c::kDSync, 2},
    {17, EnvAHDSFR_c::kFSync, 2},   {18, EnvAHDSFR_c::kRSync, 2},    {6, EnvAHDSFR_c::kPitScale, 1},
    {7, EnvAHDSFR_c::kVelScale, 1},
};

// The modulated delay's rows the sister delay writes, in the order written.
struct DelayCopy {
  int from;
  int to;
};
constexpr DelayCopy kDelayCopy[] = {{5, 12}, {2, 1}, {9, 6}, {3, 2}, {6, 4}, {11, 8}, {7, 5}, {10, 7}};

constexpr int kChorusTime = 1, kChorusSpeed = 2;

// An oscillator slot's pitch settings from a sister oscillator: octaves and semitones add to
// the slot's transposition (a wave set may have moved it already).
void setOscillatorPitch(Part_c& gen, int slot, int32_t octave, int32_t semitone, int32_t cent, bool track,
                        bool freeRun) {
  gen.setValue(0, Gen::PSemitone + slot, gen.getValue(0, Gen::PSemitone + slot) + 12 * octave + semitone);
  gen.setValue(0, Gen::PCent + slot, cent);
  gen.setBool(0, Gen::PTrack + slot, track);
  gen.setBool(0, Gen::PFreeRun + slot, freeRun);
}

}  // namespace

// ---- Slots ----------------------------------------------------------------------------------

int Mapper_c::slotsOfGenerator(int n, int* slots) const {
  int count = 0;
  for (int nth = 0; nth < 2; ++nth)
    if (const int s = routing_.generatorSlot(n, nth); s >= 0) slots[count++] = s;
  return count;
}

int Mapper_c::slotsOfFilter(int k, int* slots) const {
  int count = 0;
  for (int j = 0; j < kOscillatorSlots; ++j)
    if (routing_.slotFilter[j] == k) slots[count++] = j;
  return count;
}

WaveROMVeltrane_c* Mapper_c::waveStore(int slot) const {
  return slot >= 0 && slot < MapperTargets::kWaveStores ? targets_.waveStore[slot] : nullptr;
}

// ---- Dispatch -------------------------------------------------------------------------------

void Mapper_c::mapModuleRecord(int32_t id, int32_t o) {
  const bool generator = o >= 0 && o < kGenerators;
  const bool filter = o >= 0 && o < kFilters;
  const bool envelope = o >= 0 && o < kEnvelopes;
  const Routing& r = routing_;
  if (id == AdvLFO_c::kPartId) return mapLfo(o);
  if (id == WaveROM3C_c::kPartId) {
    if (generator && r.generatorType[o] == 1) mapWaveSet(o);
  } else if (id == OscDigital3_c::kPartId) {
    if (generator && r.generatorType[o] == 1) mapDigitalOscillator(o);
  } else if (id == OscAnalog3_c::kPartId) {
    if (generator && r.generatorType[o] == 0) mapAnalogOscillator(o);
  } else if (id == OscNoiseWPB_c::kPartId) {
    if (generator && r.generatorType[o] == 2 && r.generatorOn[o]) logf("Incompatible: Using Noise Gen %d", o);
  } else if (id == partId("SEQ1")) {
    mapSequencer();
  } else if (id == Chorus2_c::kPartId) {
    mapChorus(o);
  } else if (id == Pan_c::kPartId) {
    if (generator && r.generatorOn[o] && r.generatorDual[o]) mapPan(o);
  } else if (id == FilterSaturator_c::kPartId) {
    if (generator) mapSaturator(o);
  } else if (id == FilterMoog_c::kPartId || id == FilterSV3_c::kPartId) {
    const bool moog = id == FilterMoog_c::kPartId;
    if (!filter || r.filterType[o] != (moog ? 0 : 1)) return;
    Part_c& m = moog ? static_cast<Part_c&>(moog_) : static_cast<Part_c&>(stateVariable_);
    int slots[kOscillatorSlots];
    const int n = slotsOfFilter(o, slots);
    mapFilter(slots, n, presetOf(moog ? kMoogPresets : kStateVariablePresets, m.getValue(0, 2)), m.getValue(0, 3),
              m.getValue(0, 4), m.getValue(0, 6));
  } else if (id == FilterXM_c::kPartId) {
    // Follows the generator of the same number, unlike the two filters above.
    if (!filter || r.filterType[o] != 2) return;
    int slots[2];
    const int n = slotsOfGenerator(o, slots);
    mapFilter(slots, n, presetOf(kNonlinearPresets, nonlinear_.getValue(0, 2)), nonlinear_.getValue(0, 3),
              nonlinear_.getValue(0, 4), nonlinear_.getValue(0, 5));
  } else if (id == FilterCM_c::kPartId) {
    if (!filter || r.filterType[o] != 3 || !r.filterOn[o]) return;
    int slots[2];
    const int n = slotsOfGenerator(o, slots);
    mapFilter(slots, n, kCombPreset, comb_.getValue(0, 1), comb_.getValue(0, 2), comb_.getValue(0, 3));
    for (int i = 0; i < n; ++i) logf("Warning: Comb Filter used for Osc/Fil %d", slots[i]);
  } else if (id == EnvADSFR_c::kPartId) {
    if (envelope && r.envelopeIsAdsfr[o]) mapAdsfrEnvelope(o);
  } else if (id == Env5s_c::kPartId) {
    if (envelope && !r.envelopeIsAdsfr[o]) logFiveStageEnvelope(o);
  } else if (id == Delay2_c::kPartId) {
    mapDelay(o);
  }
}

// ---- LFO ------------------------------------------------------------------------------------

void Mapper_c::mapLfo(int32_t o) {
  Part_c* lfo = targets_.lfo[clampTo(o, 0, MapperTargets::kLfos - 1)];
  if (lfo == nullptr) return;
  const int32_t w = clampTo(lfo_.getValue(0, 2), 0, kSisterLfoWaves - 1);
  const bool noise = w >= kNoiseLikeWave;
  lfo->setValue(0, LFO5_c::kWaveform, noise ? w + kNoiseWaveShift : w);
  lfo->setValue(0, LFO5_c::kFrequency, lfo_.getValue(0, 3) * (noise ? kNoiseRateFactor : 1));
  const int32_t n = clampTo(lfo_.getValue(0, 5), kLengthOff, kLastLength);
  if (noise && n > kLastWholeLength) {
    // Four times shorter than "1/16" and below is no length of ours: kept, and reported.
    lfo->setValue(0, LFO5_c::kFrequencySync, n);
    logf("Incompatible: Noise with unconvertible Fract-Sync setting");
  } else if (n < kFirstFractionalLength) {
    lfo->setValue(0, LFO5_c::kFrequencySync, noise && n > kLengthOff ? n + kNoiseLengthShift : n);
  } else {
    lfo->setValue(0, LFO5_c::kFrequencySync, n);
  }
  lfo->setValue(0, LFO5_c::kDelay, lfo_.getValue(0, 6));
  lfo->setValue(0, LFO5_c::kAttack, lfo_.getValue(0, 7));
  lfo->setValue(0, LFO5_c::kSymmetry, lfo_.getValue(0, 10));
  lfo->setValue(0, LFO5_c::kPhase, lfo_.getValue(0, 11));
}

// ---- Oscillators and wave sets --------------------------------------------------------------

void Mapper_c::mapWaveSet(int generator) {
  Part_c& gen = *targets_.generator;
  int slots[2];
  const int n = slotsOfGenerator(generator, slots);
  const int32_t balance = clampTo(waves_.getValue(0, WaveROM3C_c::Balance), 0, 100);
  const int32_t wave1 = clampTo(waves_.getValue(0, WaveROM3C_c::Wave1), 0, WaveROM3C_c::kWaves - 1);
  const int32_t wave2 = clampTo(waves_.getValue(0, WaveROM3C_c::Wave2), 0, WaveROM3C_c::kWaves - 1);
  // Ranges are footages 32' to 2': octaves -2..+2.
  const int32_t r1 = clampTo(waves_.getValue(0, WaveROM3C_c::Range1), -2, 2);
  const int32_t r2 = clampTo(waves_.getValue(0, WaveROM3C_c::Range2), -2, 2);
  for (int i = 0; i < n; ++i) {
    const int s = slots[i];
    WaveROMVeltrane_c* store = waveStore(s);
    if (store != nullptr) {
      logIfRefused(store->loadStockWave(CurveWaveA, wave1), "Wave 1", s);
      logIfRefused(store->loadStockWave(CurveWaveB, wave2), "Wave 2", s);
    }
    const int32_t semitone = gen.getValue(0, Gen::PSemitone + s);
    if (balance == 0) {
      gen.setValue(0, Gen::PSemitone + s, semitone + 12 * r1);
    } else if (balance == 100) {
      gen.setValue(0, Gen::PSemitone + s, semitone + 12 * r2);
    } else {
      // Both waves sound: the oscillator takes the lower range, the other wave moves up.
      const int32_t m = std::min(r1, r2);
      gen.setValue(0, Gen::PSemitone + s, semitone + 12 * m);
      if (store != nullptr) {
        if (r1 > m) logIfRefused(store->transposeOctaves(CurveWaveA, r1 - m), "Range 1", s);
        if (r2 > m) logIfRefused(store->transposeOctaves(CurveWaveB, r2 - m), "Range 2", s);
      }
    }
    if (store != nullptr) store->setValue(0, WaveROMVeltrane_c::PWaveMix, balance);
  }
}

void Mapper_c::mapDigitalOscillator(int generator) {
  Part_c& gen = *targets_.generator;
  int slots[2];
  const int n = slotsOfGenerator(generator, slots);
  for (int i = 0; i < n; ++i)
    setOscillatorPitch(gen, slots[i], digital_.getValue(0, 3), digital_.getValue(0, 4), digital_.getValue(0, 2),
                       digital_.getBool(0, 5), digital_.getBool(0, 6));
}

void Mapper_c::mapAnalogOscillator(int generator) {
  Part_c& gen = *targets_.generator;
  int slots[2];
  const int n = slotsOfGenerator(generator, slots);
  const int32_t subVolume = clampTo(analog_.getValue(0, 14), 0, 100);
  for (int i = 0; i < n; ++i) {
    const int s = slots[i];
    setOscillatorPitch(gen, s, analog_.getValue(0, 5), analog_.getValue(0, 6), analog_.getValue(0, 8),
                       analog_.getBool(0, 7), analog_.getBool(0, 13));
    WaveROMVeltrane_c* store = waveStore(s);
    if (store == nullptr) continue;
    logIfRefused(store->loadStockWave(CurveWaveA, kStockSawtooth), "Sawtooth", s);
    logIfRefused(store->loadStockWave(CurveWaveB, kStockSquare), "Square", s);
    store->setValue(0, WaveROMVeltrane_c::PWaveMix, clampTo(analog_.getValue(0, 2), 0, 100));
    if (subVolume > 0) {
      // The oscillator moves down an octave and its waves up one, so it keeps its pitch and
      // the first harmonic is free: Wave A carries the mixed waves, Wave B the square an
      // octave below them, brought in by the sub-oscillator's volume.
      logIfRefused(store->transposeOctaves(CurveWaveA, 1), "Sub Oscillator", s);
      logIfRefused(store->transposeOctaves(CurveWaveB, 1), "Sub Oscillator", s);
      gen.setValue(0, Gen::PSemitone + s, gen.getValue(0, Gen::PSemitone + s) - 12);
      logIfRefused(store->addWaveBToA(), "Sub Oscillator", s);
      logIfRefused(store->loadStockWave(CurveWaveB, kStockSquare), "Sub Oscillator", s);
      store->setValue(0, WaveROMVeltrane_c::PWaveMix, subVolume);
    }
  }
}

// ---- Arpeggiator ----------------------------------------------------------------------------

void Mapper_c::mapSequencer() {
  if (targets_.sequencer == nullptr) return;
  // The transfer reads the step text only when it has its full length, so a short or empty
  // one never indexes outside it; its steps then keep the sequencer's defaults.
  StepSeqTransfer t;
  if (sequencer_.exportTransfer(0, t)) t.applyTo(*targets_.sequencer, 0);
}

// ---- Effects --------------------------------------------------------------------------------

void Mapper_c::mapChorus(int32_t o) {
  Part_c* chorus = targets_.chorus[clampTo(o, 0, MapperTargets::kChoruses - 1)];
  if (chorus == nullptr) return;
  chorus->setValue(0, kChorusTime, chorus_.getValue(0, 2));
  chorus->setValue(0, kChorusSpeed, chorus_.getValue(0, 4));
}

void Mapper_c::mapDelay(int32_t o) {
  Part_c* delay = targets_.delay[clampTo(o, 0, MapperTargets::kDelays - 1)];
  if (delay == nullptr) return;
  for (const DelayCopy& c : kDelayCopy) delay->setValue(0, c.to, delay_.getValue(0, c.from));
}

// ---- Filters --------------------------------------------------------------------------------

void Mapper_c::mapPan(int generator) {
  Part_c& gen = *targets_.generator;
  const int32_t pan = pan_.getValue(0, 2);
  for (int j = 0; j < kOscillatorSlots; ++j) {
    if (routing_.slotGenerator[j] != generator) continue;
    const int k = routing_.slotFilter[j];
    const int32_t offset = k == 0 || k == 1 ? balanceToLevel(pan, k) : 0;
    gen.setValue(0, Gen::PFilVolume + j, gen.getValue(0, Gen::PFilVolume + j) + offset);
  }
}

void Mapper_c::mapSaturator(int32_t o) {
  const int32_t x = clampTo(saturator_.getValue(0, 2), 0, 100);
  if (x <= 0) return;
  int slots[2];
  const int n = slotsOfGenerator(o, slots);
  for (int i = 0; i < n; ++i)
    if (WaveROMVeltrane_c* store = waveStore(slots[i]))
      logIfRefused(store->morphToBasicProfile(static_cast<float>(x) * 0.01f), "Saturation", slots[i]);
  // The order names a sister filter here, of which there are two.
  if (o < kFilters && routing_.filterOn[o]) logf("Manual Check: Using Filter %d Saturation (Matrix?)", o);
}

void Mapper_c::mapFilter(const int* slots, int count, int preset, int32_t cutoff, int32_t resonance,
                         int32_t keyFollow) {
  Part_c& gen = *targets_.generator;
  for (int i = 0; i < count; ++i) {
    const int j = slots[i];
    if (preset >= 0)
      if (WaveROMVeltrane_c* store = waveStore(j)) logIfRefused(store->setFilterPreset(preset), "Filter", j);
    gen.setValue(0, Gen::PFilFreq + j, cutoff);
    gen.setValue(0, Gen::PFilResonance + j, resonance);
    gen.setValue(0, Gen::PFilPitTrack + j, keyFollow);
  }
}

// ---- Envelopes ------------------------------------------------------------------------------

void Mapper_c::mapEnvelope(int k) {
  if (k < 0 || k >= MapperTargets::kEnvelopes || targets_.envelope[k] == nullptr) return;
  Part_c& e = *targets_.envelope[k];
  for (const EnvelopeCopy& c : kEnvelopeCopy) {
    if (c.factor == 0)
      e.setBool(0, c.to, adsfr_.getBool(0, c.from));
    else
      e.setValue(0, c.to, adsfr_.getValue(0, c.from) * c.factor);
  }
}

void Mapper_c::mapAdsfrEnvelope(int envelope) {
  int slots[kOscillatorSlots];
  if (envelope < kGenerators) {
    const int n = slotsOfGenerator(envelope, slots);
    for (int i = 0; i < n; ++i) mapEnvelope(slots[i]);
  } else if (envelope == kSisterModEnvelope) {
    mapEnvelope(kModEnvelope);
  } else if (envelope < kSisterAmpEnvelope) {
    const int n = slotsOfFilter(envelope - kSisterFilterEnvelope, slots);
    for (int i = 0; i < n; ++i) mapEnvelope(kCutEnvelope + slots[i]);
  } else {
    mapEnvelope(kMainEnvelope);
  }
}

void Mapper_c::logFiveStageEnvelope(int envelope) {
  const Routing& r = routing_;
  const bool used = (envelope < kGenerators && r.generatorOn[envelope]) ||
                    ((envelope == kSisterFilterEnvelope || envelope == kSisterFilterEnvelope + 1) &&
                     r.filterOn[envelope - kSisterFilterEnvelope]) ||
                    envelope == kSisterAmpEnvelope;
  if (used) logf("Incompatible: Using 5 Stage Envelope %s", kEnvelopeNames[envelope]);
}
