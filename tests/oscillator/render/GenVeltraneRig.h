#pragma once
// A stand-in for the voice that owns an oscillator bank: four wave stores, the tuning
// table, seven stereo buses, the 77 control streams and the usage flags.
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/ParaSet_c.h"
#include "framework/SynthServices.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "voice/InBuffer2_c.h"
#include "voice/NoteFreqTable_c.h"

namespace bankrig {

struct NullServices : SynthServices {
  void updateInstanceOfPart(int, Part_c*, int) override {}
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  double noteLengthSeconds(int) override { return 0.0; }
};

// Stores are expensive to build, so the bank tests share them; a test that needs the sine
// bank without owners lets them go first (releaseSharedStores), and the next user rebuilds.
struct StoreSet {
  std::unique_ptr<WaveROMVeltrane_c> stores[4];
  ParaSet_c* sets[4] = {};
  WaveROMVeltrane_c* table[4] = {};
  int editorState = 0;
};

constexpr int kStoreSets = 6;
inline std::unique_ptr<StoreSet>& storeSetSlot(int which) {
  static std::unique_ptr<StoreSet> slots[kStoreSets];
  return slots[which];
}

inline WaveROMVeltrane_c* const* storeSet(int which, void (*shape)(WaveROMVeltrane_c&)) {
  std::unique_ptr<StoreSet>& set = storeSetSlot(which);
  if (!set) {
    set = std::make_unique<StoreSet>();
    for (int k = 0; k < 4; ++k) {
      set->stores[k] = std::make_unique<WaveROMVeltrane_c>();
      set->stores[k]->declareParameters(&set->sets[k], 1);
      set->stores[k]->bind(k, nullptr, reinterpret_cast<VeltraneTmp_c*>(&set->editorState));
      if (shape != nullptr) shape(*set->stores[k]);
      set->stores[k]->rebuildAll();
      set->table[k] = set->stores[k].get();
    }
  }
  return set->table;
}

inline void releaseSharedStores() {
  for (int i = 0; i < kStoreSets; ++i) storeSetSlot(i).reset();
}

// Four stores with the default curves (a sine, a flat filter).
inline WaveROMVeltrane_c* const* sharedStores() { return storeSet(0, nullptr); }

// Stores with many harmonics and a non-flat filter, so that neighbouring frames differ and
// the frame interpolation shows: saw (Wave A) and square (Wave B) through filter preset 2.
inline WaveROMVeltrane_c* const* richStores() {
  return storeSet(1, [](WaveROMVeltrane_c& store) {
    store.loadStockWave(0, 2);
    store.loadStockWave(1, 3);
    store.setFilterPreset(2);
  });
}

// Stores whose frame sets hold one table more than once: one wave on both sides (Wave A's
// tables are Wave B's) through the filter preset; two waves through a flat filter (every
// filtered frame one slot, a wave's lower and upper frame one table); one wave through a
// flat filter (one filtered table and one unfiltered).
inline WaveROMVeltrane_c* const* oneWaveStores() {
  return storeSet(2, [](WaveROMVeltrane_c& store) {
    store.loadStockWave(0, 2);
    store.loadStockWave(1, 2);
    store.setFilterPreset(2);
  });
}
inline WaveROMVeltrane_c* const* flatFilterStores() {
  return storeSet(3, [](WaveROMVeltrane_c& store) {
    store.loadStockWave(0, 2);
    store.loadStockWave(1, 3);
    store.setFilterPreset(0);
  });
}
inline WaveROMVeltrane_c* const* oneWaveFlatStores() {
  return storeSet(4, [](WaveROMVeltrane_c& store) {
    store.loadStockWave(0, 3);
    store.loadStockWave(1, 3);
    store.setFilterPreset(0);
  });
}
// Stores whose low frames are one slot and whose high ones differ: a sine and a sparse wave
// (the first 32 harmonics) through a comb filter. Below the filter's window every harmonic
// takes one gain, so the frames up to about 117 come out the same (Wave A's up to 141); a
// band position that moves across there reads sets some of which are one.
inline WaveROMVeltrane_c* const* someSlotsStores() {
  return storeSet(5, [](WaveROMVeltrane_c& store) {
    store.loadStockWave(0, 0);
    store.loadStockWave(1, 40);
    store.setFilterPreset(12);
  });
}

class Rig {
public:
  static constexpr int kStride = 8;  // control steps per block of 64 host samples
  using Channel = std::vector<float>;

  // Without stores of its own the rig binds the shared default ones.
  explicit Rig(float rate = 44100.0f, bool usage = true, WaveROMVeltrane_c* const* stores = nullptr) {
    tuningPart.declareGlobalParameters(&tuningSet);
    bank.declareParameters(&set, 1);
    static const char* names[7] = {"FX 1", "FX 2", "FX 3", "FX 4", "FX 5", "FX 6", "OUT"};
    for (int b = 0; b < 7; ++b) {
      buses[b].configure(names[b], 128, 2, SharedZeroBlock, false, false);
      busTable[b] = &buses[b];
    }
    for (uint8_t& f : usageFlags) f = usage ? 1 : 0;
    bank.attach(&services, &tuningPart);
    boundStores = stores != nullptr ? stores : sharedStores();
    bindVelocity(&velocity);
    bank.setSampleRate(rate);
    for (bool& o : hasOverride) o = false;
  }

  // The voice's velocity value the bank reads at every block start.
  void bindVelocity(const float* v) {
    bank.bindVoice(nullptr, boundStores, streams, kStride, busTable, usageFlags, v);
  }

  void setParam(int index, int value) {
    set->setValue(0, index, value);
    bank.update(UpdateParameterChanged, 0, index);
  }
  void overrideStream(int s, float v) {
    hasOverride[s] = true;
    overrides[s] = v;
  }
  void noteOn(int key, int velocityValue = 100, bool retrigger = false) {
    Note_c n;
    n.set(key, velocityValue);
    bank.startNote(0, n, retrigger);
  }

  // What the voice writes at each control step: the bank's base values, the wave-store mix,
  // the resonance from its parameter, unit filter and global amplitude.
  float streamValue(int s) {
    if (hasOverride[s]) return overrides[s];
    if (s == GenVeltrane_c::kGlobalStream) return 1.0f;
    const int k = s / 19, r = s % 19;
    if (r == GenVeltrane_c::RowWaveMix) return sharedStores()[k]->getOutputValue(0);
    if (r == GenVeltrane_c::RowResonance) return set->getScaledValue(0, GenVeltrane_c::PFilResonance + k) * 0.01f;
    if (r == GenVeltrane_c::RowFilterAmp) return 1.0f;
    return bank.getOutputValue(4 * r + k);
  }

  // Renders `hostSamples` host samples in blocks of at most 64, appending what each bus got.
  void render(int hostSamples, int block = 64) {
    while (hostSamples > 0) {
      const int n = std::min(block, hostSamples);
      hostSamples -= n;
      const int steps = (2 * n + 15) / 16;
      for (int s = 0; s < GenVeltrane_c::kStreams; ++s)
        for (int j = 0; j < steps; ++j) streams[s * kStride + j] = streamValue(s);
      renderStreams(n);
    }
  }
  // Renders one block of n host samples (at most 64) from the streams as they stand.
  void renderStreams(int n) {
    for (auto& b : buses) b.beginBlock(2 * n);
    bank.render(n);
    for (int b = 0; b < 7; ++b) {
      float *l = nullptr, *r = nullptr;
      const bool ok = buses[b].stereoReadPointers(&l, &r);
      for (int i = 0; i < 2 * n; ++i) {
        out[b][0].push_back(ok ? l[i] : 0.0f);
        out[b][1].push_back(ok ? r[i] : 0.0f);
      }
    }
  }
  void clearOutput() {
    for (auto& b : out)
      for (auto& c : b) c.clear();
  }

  NullServices services;
  NoteFreqTable_c tuningPart;
  ParaSet_c* tuningSet = nullptr;
  GenVeltrane_c bank;
  ParaSet_c* set = nullptr;
  InBuffer2_c buses[7];
  InBuffer2_c* busTable[7] = {};
  uint8_t usageFlags[16] = {};
  float streams[GenVeltrane_c::kStreams * kStride] = {};
  bool hasOverride[GenVeltrane_c::kStreams];
  float overrides[GenVeltrane_c::kStreams] = {};
  float velocity = 0.5f;
  WaveROMVeltrane_c* const* boundStores = nullptr;
  Channel out[7][2];
};

// Frequency from rising zero crossings (linearly interpolated) over the channel from `from`.
inline double zeroCrossingFrequency(const std::vector<float>& x, double rate, size_t from = 0) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = (i - 1) + x[i - 1] / (double(x[i - 1]) - x[i]);
      if (first < 0) first = t;
      else ++count;
      last = t;
    }
  }
  return count > 0 ? count * rate / (last - first) : 0.0;
}

// Amplitude of the component at `hz` (Hann-windowed correlation), from `from` on.
inline double toneAmplitude(const std::vector<float>& x, double rate, double hz, size_t from = 0) {
  std::complex<double> acc = 0;
  double wsum = 0;
  const size_t n = x.size() - from;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
    acc += w * double(x[from + i]) * std::polar(1.0, -2 * std::numbers::pi * hz * double(i) / rate);
    wsum += w;
  }
  return 2.0 * std::abs(acc) / wsum;
}

inline float peakOf(const std::vector<float>& x, size_t from = 0) {
  float p = 0;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

inline double rmsOf(const std::vector<float>& x, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += double(x[i]) * x[i];
  return x.size() > from ? std::sqrt(s / double(x.size() - from)) : 0.0;
}

}  // namespace bankrig
