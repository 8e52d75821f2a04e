#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "GenVeltraneRig.h"
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/TableKernels.h"

namespace gen_veltrane_batch_test {

using bankrig::richStores;
using bankrig::Rig;
using G = GenVeltrane_c;

// The block render batches each control step (running states, then every unison voice's
// table position two at a time, then reads and filters). These tests play the same notes
// through the batched path and through the plain per-sample path and require the same
// sound: every bus sample, cross-modulation output and phase. Both paths compute each value
// with the same operations in the same order and agree to the bit: a reordered sum or product
// (a rounding apart) fails.

namespace {

// Cross-modulation layouts.
enum XMod : int {
  kNoXMod = 0,
  kEverySlot = 1,  // every slot of every oscillator: each one's phase and filter follow the others
  // AM and filter RM, which leave the phase and frames alone, next to oscillators that FM
  // steers or whose filter output a route reads; one output nothing reads.
  kMixed = 2,
  kAmOnly = 3,  // each oscillator AM by the next one
  // OSC 1 feeds back into itself (AM, filter FM) and drives the others the same way: only
  // oscillator 1's unfiltered sample runs sample by sample, the rest batched after it.
  kSelfFeedback = 4,
  // A chain without a loop: FM, PM, filter FM and RM from the oscillator or filter before;
  // everything batched, in order, with per-sample targets.
  kChain = 5,
  // FM and PM of oscillator 1 by itself: its unfiltered sample, phase and FM phase sample by
  // sample; PM of the others by it.
  kSelfFm = 6,
};

struct Setting {
  int voicesMode;  // 0: spread 0, one voice
  bool filterOn;
  int lpType;  // -1: low-pass off
  int resonance;
  int crossMod;  // XMod
  int symmetry;
  int oscillators;
  int spread;
};

// The render under test and what it must sound like: the plain per-sample path, or (with
// against = kFourLanes) the four-lane batched path, which the eight-lane one matches to the bit,
// or (kAvx2) the eight-lane path without its AVX-512 forms, which those match to the bit.
enum Against : int { kPerSample = 0, kFourLanes = 1, kAvx2 = 2 };
struct Pair {
  Rig fast, reference;
  explicit Pair(bool wide, Against against = kPerSample, WaveROMVeltrane_c* const* stores = richStores()) {
    fast.bank.setWideRender(wide);
    if (against == kFourLanes) reference.bank.setWideRender(false);
    else if (against == kAvx2) reference.bank.setWide512Render(false);
    else reference.bank.setReferenceRender(true);
    for (Rig* r : {&fast, &reference})
      r->bank.bindVoice(nullptr, stores, r->streams, Rig::kStride, r->busTable, r->usageFlags, &r->velocity);
  }
  template <class F>
  void each(F f) {
    f(fast);
    f(reference);
  }
};

void configure(Rig& r, const Setting& s) {
  r.bank.setFmHighPassMode(2);
  for (int k = 0; k < 4; ++k) {
    r.setParam(G::POn + k, k < s.oscillators ? 1 : 0);
    r.setParam(G::PSemitone + k, 5 * k - 7);
    r.setParam(G::PCent + k, 13 * k);
    r.setParam(G::PSpread + k, s.voicesMode > 0 ? s.spread : 0);
    if (s.voicesMode > 0) r.setParam(G::PVoices + k, s.voicesMode);
    r.setParam(G::PStereo + k, 80);
    r.setParam(G::PSpreadVol + k, 60);
    r.setParam(G::PSymmetry + k, s.symmetry + 7 * k);
    r.setParam(G::PPhase + k, 100 * k);
    r.setParam(G::PFilOn + k, s.filterOn ? 1 : 0);
    r.setParam(G::PFilFreq + k, 300 + 900 * k);
    r.setParam(G::PLpOffset + k, s.lpType < 0 ? 61 : 4 + 3 * k);
    r.setParam(G::PLpType + k, std::max(s.lpType, 0));
    r.setParam(G::PFilResonance + k, s.resonance);
    r.setParam(G::PFilPan + k, 40 * k - 60);
    r.setParam(G::PRouteBalance + k, 30 * k - 50);
    r.setParam(G::PRoute1 + k, k);
    r.setParam(G::PRoute2 + k, k == 3 ? 3 : 6);  // oscillator 4 sends both routes to one bus
    r.setParam(G::PFilVolume + k, 20);
    if (s.crossMod == kMixed) {
      // 1: FM (OSC 3) steers oscillator 1; oscillator 3's filter output is read (by 2), so it
      // too runs sample by sample; 2 and 4 take AM and RM only; OSC 4 is read by none.
      static constexpr int kAmSource[4] = {1, 6, 1, 0};
      r.setParam(G::PXMod1Type + k, 0);
      r.setParam(G::PXMod1Src + k, kAmSource[k]);
      r.setParam(G::PXMod1Amt + k, 150 + 100 * k);
      if (k == 0) {
        r.setParam(G::PXMod2Type + k, 1);
        r.setParam(G::PXMod2Src + k, 2);
        r.setParam(G::PXMod2Amt + k, 80);
      }
      if (k == 1 || k == 3) {
        r.setParam(G::PFilXMod2Src + k, k == 1 ? 0 : 2);
        r.setParam(G::PFilXMod2Amt + k, 300);
      }
    } else if (s.crossMod == kAmOnly) {
      r.setParam(G::PXMod1Type + k, 0);
      r.setParam(G::PXMod1Src + k, (k + 1) % 4);
      r.setParam(G::PXMod1Amt + k, 150 + 100 * k);
    } else if (s.crossMod == kSelfFeedback) {
      r.setParam(G::PXMod1Type + k, 0);
      r.setParam(G::PXMod1Src + k, 0);
      r.setParam(G::PXMod1Amt + k, 150 + 100 * k);
      r.setParam(G::PFilXMod1Src + k, 0);
      r.setParam(G::PFilXMod1Amt + k, 200);
    } else if (s.crossMod == kChain) {
      if (k > 0) {
        r.setParam(G::PXMod1Type + k, k == 2 ? 2 : 1);  // FM, PM, FM
        r.setParam(G::PXMod1Src + k, k - 1);
        r.setParam(G::PXMod1Amt + k, 120);
        r.setParam(G::PXMod2Type + k, 0);
        r.setParam(G::PXMod2Src + k, 4 + k - 1);
        r.setParam(G::PXMod2Amt + k, 200);
        r.setParam(G::PFilXMod1Src + k, 4 + k - 1);
        r.setParam(G::PFilXMod1Amt + k, 150);
        r.setParam(G::PFilXMod2Src + k, k - 1);
        r.setParam(G::PFilXMod2Amt + k, 300);
      }
    } else if (s.crossMod == kSelfFm) {
      if (k == 0) {
        r.setParam(G::PXMod1Type + k, 1);
        r.setParam(G::PXMod1Src + k, 0);
        r.setParam(G::PXMod1Amt + k, 100);
        r.setParam(G::PXMod2Type + k, 2);
        r.setParam(G::PXMod2Src + k, 0);
        r.setParam(G::PXMod2Amt + k, 60);
      } else {
        r.setParam(G::PXMod1Type + k, 2);
        r.setParam(G::PXMod1Src + k, 0);
        r.setParam(G::PXMod1Amt + k, 100 + 50 * k);
      }
    } else if (s.crossMod == kEverySlot) {
      r.setParam(G::PXMod1Type + k, k % 3);
      r.setParam(G::PXMod1Src + k, (k + 1) % 4);
      r.setParam(G::PXMod1Amt + k, 150 + 100 * k);
      r.setParam(G::PXMod2Type + k, 1);
      r.setParam(G::PXMod2Src + k, 4 + (k + 3) % 4);
      r.setParam(G::PXMod2Amt + k, 80);
      r.setParam(G::PFilXMod1Src + k, (k + 2) % 4);
      r.setParam(G::PFilXMod1Amt + k, 200);
      r.setParam(G::PFilXMod2Src + k, k);
      r.setParam(G::PFilXMod2Amt + k, 300);
    }
  }
}

void expectSameSound(Pair& p);

// Feedback at full amounts through the layout's routes, the resonance at its top, the
// damping driven negative and the amplitudes far up: loud, every limit reached.
void playFullFeedback(Pair& p, int layout) {
  p.each([&](Rig& r) {
    configure(r, Setting{7, true, 3, 100, layout, 50, 4, 5000});
    for (int k = 0; k < 4; ++k) {
      r.setParam(G::PXMod1Amt + k, 1000);
      r.setParam(G::PFilXMod1Amt + k, 1000);
      r.setParam(G::PFilXMod2Src + k, (k + 2) % 4);
      r.setParam(G::PFilXMod2Amt + k, 1000);
      r.overrideStream(19 * k + G::RowFilXMod2, 1e4f);
      r.overrideStream(19 * k + G::RowXMod1, 1e4f);
      r.overrideStream(19 * k + G::RowAmplitude, 200.0f);
    }
    r.noteOn(100, 127);
    r.render(4000, 64);
  });
  EXPECT_GT(bankrig::peakOf(p.reference.out[0][0]), 10.0f);  // far beyond a plain note
}

// A case of a table: what it sets up, and how it changes the rig beyond the setting.
struct AdjustedCase {
  const char* what;
  void (*adjust)(Rig&);
};

// Plays a note with moving pitch, cutoff, pan, wave mix and levels in blocks of several sizes (odd
// ones end control steps early), one cross-modulation amount going to 0 and back for a while,
// and compares what both paths produced: every bus sample, output and phase to the bit.
void playAndCompare(Pair& p, const Setting& s, void (*adjust)(Rig&) = nullptr) {
  p.each([&](Rig& r) {
    configure(r, s);
    if (adjust != nullptr) adjust(r);
  });
  p.each([](Rig& r) { r.noteOn(57, 90); });
  const int blocks[] = {64, 37, 64, 5, 64, 51, 64, 64, 1, 64};
  for (int b = 0; b < 30; ++b) {
    const float t = static_cast<float>(b);
    p.each([&](Rig& r) {
      for (int k = 0; k < 4; ++k) {
        r.overrideStream(19 * k + G::RowPitch, 0.05f * std::sin(0.7f * t + k));
        r.overrideStream(19 * k + G::RowCutoff, 0.5f + 0.4f * std::sin(0.3f * t + k));
        r.overrideStream(19 * k + G::RowPan, std::sin(0.5f * t));
        r.overrideStream(19 * k + G::RowAmplitude, 1.0f + 0.5f * std::sin(0.9f * t));
        // A level of 1 (a gain of 0 dB) would hide the order of the products of AM gain and
        // level: one that ramps between values that are not powers of two.
        r.overrideStream(19 * k + G::RowLevel, 0.7f + 0.2f * std::sin(0.6f * t + k));
        r.overrideStream(19 * k + G::RowPhase, 0.01f * t);
        r.overrideStream(19 * k + G::RowWaveMix, 0.6f * std::sin(0.4f * t + k));
        if (b == 12) r.overrideStream(19 * k + G::RowSymmetry, 1.0f);  // the unwarped case
        if (b == 20) r.overrideStream(19 * k + G::RowSymmetry, 0.3f);
      }
      // The first oscillator's first slot falls silent for a while: the routes that move
      // anything change, and with them what runs sample by sample.
      const int slot = G::RowXMod1;
      r.overrideStream(slot, b >= 8 && b < 11 ? 0.0f : r.bank.getOutputValue(4 * slot));
      r.render(blocks[b % 10], blocks[b % 10]);
    });
    if (b == 15) p.each([](Rig& r) { r.noteOn(62, 70, true); });
  }
  expectSameSound(p);
}

// What both renders of a pair produced: every bus sample, output and phase to the bit (the
// first bus sample that differs told).
void expectSameSound(Pair& p) {
  for (int bus = 0; bus < G::kBuses; ++bus)
    for (int ch = 0; ch < 2; ++ch) {
      const auto& a = p.fast.out[bus][ch];
      const auto& e = p.reference.out[bus][ch];
      ASSERT_EQ(a.size(), e.size());
      const auto at = std::mismatch(a.begin(), a.end(), e.begin()).first - a.begin();
      if (at < static_cast<std::ptrdiff_t>(a.size()))
        ADD_FAILURE() << "bus " << bus << " channel " << ch << " sample " << at << ": " << a[at] << " against "
                      << e[at];
    }
  for (int src = 0; src < 8; ++src)
    EXPECT_EQ(p.fast.bank.crossModOutput(src), p.reference.bank.crossModOutput(src)) << src;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.fast.bank.phase(k), p.reference.bank.phase(k)) << k;
    EXPECT_EQ(p.fast.bank.unisonPhase(k), p.reference.bank.unisonPhase(k)) << k;
  }
}

}  // namespace

// Every unison count and layout, with the filter stage bypassed and on, every low-pass
// chain length and none, with and without resonance; cross-modulation, symmetry and the
// number of oscillators vary with the case.
// Both batched forms: four lanes, and eight where the processor has them.
TEST(GenVeltraneBatch, MatchesThePerSamplePathInEveryMode) {
  for (bool wide : {false, true}) {
    if (wide && !genveltrane::wide::available()) continue;
    SCOPED_TRACE(wide ? "eight lanes" : "four lanes");
    int cases = 0;
    for (int voicesMode : {0, 2, 3, 4, 5, 6, 7})
      for (bool filterOn : {false, true})
        for (int lpType : {-1, 0, 1, 2, 3})
          for (int resonance : {0, 70}) {
            if (!filterOn && lpType > 0) continue;  // the chain never runs with the stage bypassed
            const Setting s{voicesMode, filterOn, lpType, resonance, cases % 2 == 1 ? kEverySlot : kNoXMod, 20 + 13 * (cases % 5),
                            1 + cases % 4, 300 + 700 * (cases % 3)};
            SCOPED_TRACE(testing::Message() << "voices mode " << voicesMode << ", filter " << filterOn << ", LP "
                                            << lpType << ", resonance " << resonance << ", cross-mod " << s.crossMod
                                            << ", symmetry " << s.symmetry << ", oscillators " << s.oscillators);
            Pair p(wide);
            ASSERT_EQ(p.fast.bank.wideRender(), wide);
            playAndCompare(p, s);
            ++cases;
          }
    EXPECT_EQ(cases, 7 * (2 * 5 * 2 - 6));
  }
}

// With cross-modulation only the outputs that feed back into themselves need the sample
// before at every sample: oscillators whose filter output is in such a loop run whole, one
// sample at a time, side by side; one whose unfiltered sample alone is has that sample run
// ahead; everything else runs batched with its targets given per sample, in the order the
// routes ask. The per-sample path, every oscillator turn about, is what it must sound like.
// Every mode, with every layout of routes, four and eight lanes.
TEST(GenVeltraneBatch, CrossModulationMatchesThePerSamplePathInEveryMode) {
  int cases = 0;
  for (bool wide : {false, true}) {
    if (wide && !genveltrane::wide::available()) continue;
    for (int layout : {kEverySlot, kMixed, kAmOnly, kSelfFeedback, kChain, kSelfFm})
      for (int voicesMode : {0, 2, 3, 4, 5, 6, 7})
        for (bool filterOn : {false, true})
          for (int lpType : {-1, 0, 3})
            for (int resonance : {0, 70}) {
              if (!filterOn && lpType > 0) continue;
              const Setting s{voicesMode, filterOn, lpType, resonance, layout, 20 + 13 * (cases % 5), 4 - cases % 3,
                              300 + 700 * (cases % 3)};
              SCOPED_TRACE(testing::Message() << (wide ? "eight" : "four") << " lanes, layout " << layout
                                              << ", voices mode " << voicesMode << ", filter " << filterOn << ", LP "
                                              << lpType << ", resonance " << resonance << ", oscillators "
                                              << s.oscillators);
              Pair p(wide);
              playAndCompare(p, s);
              ++cases;
            }
  }
  EXPECT_EQ(cases, (genveltrane::wide::available() ? 2 : 1) * 6 * 7 * (2 * 3 * 2 - 2));
}

// A step whose routes read only the unfiltered outputs of oscillators that run sample by
// sample keeps its filter pass for the next step, whose sample-by-sample pass runs in the same
// loop. A route that reads a filter output, coming and going from one control step to the
// next inside blocks, makes steps that cannot keep theirs: each must find the kept pass run
// before it (its filter states, buses and outputs), and the sound stays that of the
// per-sample path, the eight lanes that of the four to the bit.
TEST(GenVeltraneBatch, KeptFilterPassesRunBeforeStepsThatCannotKeepTheirs) {
  int cases = 0;
  for (Against against : {kPerSample, kFourLanes})
    for (int layout : {kSelfFeedback, kSelfFm}) {
      const bool wide = against == kFourLanes;
      if (wide && !genveltrane::wide::available()) continue;
      SCOPED_TRACE(testing::Message() << (wide ? "eight lanes against four" : "four lanes against the per-sample path")
                                      << ", layout " << layout);
      Pair p(wide, against);
      const Setting s{3, true, 3, 70, layout, 40, 4, 700};
      constexpr int kReader = 19 * 1 + G::RowXMod2;  // oscillator 2's second slot: AM by FIL 1
      p.each([&](Rig& r) {
        configure(r, s);
        r.setParam(G::PXMod2Type + 1, 0);
        r.setParam(G::PXMod2Src + 1, 4);
        r.setParam(G::PXMod2Amt + 1, 200);
        r.noteOn(57, 90);
      });
      for (int b = 0; b < 40; ++b) {
        const int n = b % 3 == 2 ? 37 : 64;  // an odd block ends on a short step
        p.each([&](Rig& r) {
          const int steps = (2 * n + 15) / 16;
          for (int st = 0; st < G::kStreams; ++st)
            for (int j = 0; j < steps; ++j) r.streams[st * Rig::kStride + j] = r.streamValue(st);
          // The route reading FIL 1 moves in one step of three, the others keep their passes.
          for (int j = 0; j < steps; ++j)
            r.streams[kReader * Rig::kStride + j] = (j + b) % 3 == 0 ? r.streamValue(kReader) : 0.0f;
          r.renderStreams(n);
        });
      }
      expectSameSound(p);
      ++cases;
    }
  EXPECT_EQ(cases, (genveltrane::wide::available() ? 2 : 1) * 2);
}

// A cross-modulated step takes its routing (each oscillator's routes, their types and sources)
// from the plan of the routes that move something, with that step's amounts. A route that
// comes in only after the first steps, and a route whose source changes in the middle of a
// note, each make a new plan: the steps after it must route as it says, and sound as the
// per-sample path does (and eight lanes as four, to the bit).
TEST(GenVeltraneBatch, RoutesThatComeInOrChangeMidNoteSoundAsThePerSamplePath) {
  struct Case {
    const char* what;
    bool comesIn;  // else: the source changes
  };
  const Case cases[] = {{"a route that comes in after the first steps", true},
                        {"a route whose source changes", false}};
  int played = 0;
  for (const Case& c : cases)
    for (Against against : {kPerSample, kFourLanes}) {
      const bool wide = against == kFourLanes;
      if (wide && !genveltrane::wide::available()) continue;
      SCOPED_TRACE(testing::Message() << c.what << ", "
                                      << (wide ? "eight lanes against four" : "four lanes against the per-sample path"));
      Pair p(wide, against);
      p.each([&](Rig& r) {
        configure(r, Setting{3, true, 3, 70, kMixed, 40, 4, 700});
        r.noteOn(57, 90);
      });
      // Oscillator 4's filter RM by OSC 3 (a batched run's targets per sample).
      constexpr int kStream = 19 * 3 + G::RowFilXMod2, kBase = 4 * G::RowFilXMod2 + 3;
      for (int b = 0; b < 24; ++b) {
        p.each([&](Rig& r) {
          if (c.comesIn) r.overrideStream(kStream, b < 6 ? 0.0f : r.bank.getOutputValue(kBase));
          // Oscillator 2's AM from FIL 3, then from OSC 1.
          if (!c.comesIn && b == 10) r.setParam(G::PXMod1Src + 1, 0);
          r.render(b % 3 == 2 ? 37 : 64, 64);
        });
      }
      expectSameSound(p);
      ++played;
    }
  EXPECT_EQ(played, (genveltrane::wide::available() ? 2 : 1) * 2);
}

// Where a frame set holds one table more than once (one wave on both sides; a flat filter,
// whose frames are one slot; both), the table reads read it once and take its value at every
// place that read it, and a run keeps one frame set where its frames give the same tables:
// the sound stays that of the per-sample path, which reads every table at every place, to the
// bit. Filter FM at audio rate (the self-feedback layout) moves the frames at every sample.
// Where only some neighbouring frames are one slot, a run that moves across them keeps a new
// set only where the tables change, and its samples take the sets' numbers.
TEST(GenVeltraneBatch, TablesReadOnceWhereASetHoldsThemTwice) {
  struct Stores {
    const char* name;
    WaveROMVeltrane_c* const* (*stores)();
    bool oneWave;   // Wave B's frames are Wave A's
    bool oneSlot;   // every filtered frame is one slot (1 and 150, 170 and 171)
    bool lowSlots;  // frames 100 and 101 are one slot in both waves
  };
  const Stores kinds[] = {{"one wave", bankrig::oneWaveStores, true, false, false},
                          {"flat filter", bankrig::flatFilterStores, false, true, true},
                          {"one wave, flat filter", bankrig::oneWaveFlatStores, true, true, true},
                          {"low frames one slot", bankrig::someSlotsStores, false, false, true}};
  int cases = 0;
  for (const Stores& kind : kinds) {
    // The stores hold what the case is about: Wave B's frames are Wave A's, every filtered
    // frame is one slot, or the low frames of both waves are and the high ones are not.
    const WaveROMVeltrane_c& store = *kind.stores()[0];
    EXPECT_EQ(store.frameStore(0) == store.frameStore(1), kind.oneWave) << kind.name;
    EXPECT_EQ(store.frameStore(0)->frame(1) == store.frameStore(0)->frame(150), kind.oneSlot) << kind.name;
    for (int w = 0; w < 2; ++w) {
      const FrameStore& frames = *store.frameStore(w);
      EXPECT_EQ(frames.frame(100) == frames.frame(101), kind.lowSlots) << kind.name;
      EXPECT_EQ(frames.frame(170) == frames.frame(171), kind.oneSlot) << kind.name;
    }
    for (bool wide : {false, true}) {
      if (wide && !genveltrane::wide::available()) continue;
      for (int layout : {kNoXMod, kSelfFeedback, kEverySlot, kChain})
        for (int voicesMode : {0, 3, 7})
          for (bool filterOn : {false, true}) {
            const Setting s{voicesMode, filterOn, filterOn ? 3 : -1, 70, layout, 20 + 13 * (cases % 5),
                            4 - cases % 2, 700};
            SCOPED_TRACE(testing::Message() << kind.name << ", " << (wide ? "eight" : "four") << " lanes, layout "
                                            << layout << ", voices mode " << voicesMode << ", filter " << filterOn);
            Pair p(wide, kPerSample, kind.stores());
            playAndCompare(p, s);
            ++cases;
          }
    }
  }
  EXPECT_EQ(cases, 4 * (genveltrane::wide::available() ? 2 : 1) * 4 * 3 * 2);
}

namespace {

// Every layout, unison mode and resonance played by a wider form and by the narrower one it
// stands beside: the same samples to the bit.
void everyLayoutMatches(Against narrower) {
  int cases = 0;
  for (int layout : {kNoXMod, kEverySlot, kMixed, kAmOnly, kSelfFeedback, kChain, kSelfFm})
    for (int voicesMode : {0, 3, 7})
      for (int resonance : {0, 70}) {
        const Setting s{voicesMode, true, 3, resonance, layout, 20 + 13 * (cases % 5), 4 - cases % 2, 700};
        SCOPED_TRACE(testing::Message() << "layout " << layout << ", voices mode " << voicesMode << ", resonance "
                                        << resonance);
        Pair p(true, narrower);
        if (narrower == kFourLanes) {
          ASSERT_TRUE(p.fast.bank.wideRender());
          ASSERT_FALSE(p.reference.bank.wideRender());
        } else {
          ASSERT_TRUE(p.fast.bank.wide512Render());
          ASSERT_FALSE(p.reference.bank.wide512Render());
          ASSERT_TRUE(p.reference.bank.wideRender());
        }
        playAndCompare(p, s);
        ++cases;
      }
  EXPECT_EQ(cases, 7 * 3 * 2);
}

}  // namespace

// The eight-lane forms compute every lane with the operations of the four-lane ones: the same
// samples to the bit, with and without cross-modulation.
TEST(GenVeltraneBatch, EightLanesMatchFourToTheBit) {
  if (!genveltrane::wide::available()) GTEST_SKIP() << "no AVX2";
  everyLayoutMatches(kFourLanes);
}

// The AVX-512 forms of the per-sample passes compute every lane with the operations of the
// AVX2 ones (the band states' limits in one instruction each): the same samples to the bit in
// every layout, and with feedback at full amounts, the resonance at its top and the damping
// driven negative, where the band states run into their limits.
TEST(GenVeltraneBatch, Avx512FormsMatchAvx2ToTheBit) {
  if (!genveltrane::wide512::available()) GTEST_SKIP() << "no AVX-512";
  everyLayoutMatches(kAvx2);
  for (int layout : {kEverySlot, kSelfFeedback}) {
    SCOPED_TRACE(testing::Message() << "full feedback, layout " << layout);
    Pair p(true, kAvx2);
    playFullFeedback(p, layout);
    expectSameSound(p);
  }
}

// Low-pass chains of every length side by side (oscillator k runs k + 1 stages, or 4 - k; in
// one case the third has none), lanes with and without unison voices, cutoffs driven across
// the point where a chain stands still: every chain runs its own stages at its own samples.
// The sound of the per-sample path in four lanes and eight, the AVX-512 forms the AVX2 ones
// to the bit.
TEST(GenVeltraneBatch, LowPassChainsOfEveryLengthSideBySide) {
  static const AdjustedCase cases[] = {
      {"every length", [](Rig& r) {
         for (int k = 0; k < 4; ++k) {
           r.setParam(G::PLpType + k, k);
           r.setParam(G::PVoices + k, k % 2 == 0 ? 3 : 0);
         }
       }},
      {"every length, unison everywhere", [](Rig& r) {
         for (int k = 0; k < 4; ++k) {
           r.setParam(G::PLpType + k, 3 - k);
           r.setParam(G::PVoices + k, 2 + k);
         }
       }},
      {"one lane without a chain", [](Rig& r) {
         for (int k = 0; k < 4; ++k) {
           r.setParam(G::PLpType + k, 3 - k);
           r.setParam(G::PVoices + k, k % 2 == 1 ? 5 : 0);
         }
         r.setParam(G::PLpOffset + 2, 61);
       }},
  };
  for (const AdjustedCase& c : cases)
    for (int layout : {kNoXMod, kEverySlot, kChain})
      for (Against against : {kPerSample, kAvx2}) {
        const bool avx512 = against == kAvx2;
        if (avx512 && !genveltrane::wide512::available()) continue;
        for (bool wide : {false, true}) {
          if ((wide && !genveltrane::wide::available()) || (avx512 && !wide)) continue;
          SCOPED_TRACE(testing::Message() << c.what << ", layout " << layout << ", "
                                          << (avx512 ? "AVX-512 against AVX2" : wide ? "eight lanes" : "four lanes"));
          Pair p(wide, against);
          playAndCompare(p, Setting{3, true, 3, 70, layout, 30, 4, 700}, c.adjust);
        }
      }
}

// Where the low-pass stages run in the same lanes at every sample of a control step (all four,
// some, none), the filter pass computes the stage coefficients before its loop and carries no
// sample's lanes along the stages; over steps where the lanes change the eight-lane form reads
// each sample's lanes from before the loop too, the four-lane form carries them. Every form, in
// four lanes and eight, gives the samples of the carried one to the bit.
TEST(GenVeltraneBatch, FilterPassesOfStepsWithTheSameLanesMatchTheCarriedForm) {
  static const AdjustedCase cases[] = {
      {"four stages everywhere", [](Rig& r) {
         for (int k = 0; k < 4; ++k) r.setParam(G::PLpType + k, 3);
       }},
      {"two stages everywhere, one lane without a chain", [](Rig& r) {
         for (int k = 0; k < 4; ++k) r.setParam(G::PLpType + k, 1);
         r.setParam(G::PLpOffset + 2, 61);
       }},
      {"chains that stand still in some steps", [](Rig& r) {
         for (int k = 0; k < 4; ++k) {
           r.setParam(G::PLpType + k, 2);
           r.setParam(G::PLpOffset + k, 20 + 12 * k);
         }
       }},
  };
  for (const AdjustedCase& c : cases)
    for (int layout : {kNoXMod, kEverySlot, kAmOnly, kChain})
      for (bool wide : {false, true}) {
        if (wide && !genveltrane::wide::available()) continue;
        SCOPED_TRACE(testing::Message() << c.what << ", layout " << layout << ", " << (wide ? "eight" : "four")
                                        << " lanes");
        Pair p(wide, kFourLanes);
        p.reference.bank.setWideRender(wide);
        p.reference.bank.setCarriedLowPassLanes(true);
        playAndCompare(p, Setting{3, true, 3, 70, layout, 30, 4, 700}, c.adjust);
      }
}

// The limits of the band states and of the outputs that the next sample reads lie on chains
// from sample to sample; the batched paths test them beside the chains and take the limited
// values only where a value is beyond them. With feedback at full amounts, the resonance at
// its top, the damping driven negative and loud amplitudes, states and outputs run into their
// limits: the sound stays that of the per-sample path, in four lanes and eight.
TEST(GenVeltraneBatch, ChainsAtTheirLimitsMatchThePerSamplePath) {
  for (bool wide : {false, true}) {
    if (wide && !genveltrane::wide::available()) continue;
    for (int layout : {kEverySlot, kSelfFeedback, kAmOnly}) {
      SCOPED_TRACE(testing::Message() << (wide ? "eight" : "four") << " lanes, layout " << layout);
      Pair p(wide);
      playFullFeedback(p, layout);
      expectSameSound(p);
    }
  }
}

// Oscillators whose filter sections run from sample to sample (low-pass, band filter) share a
// filter pass; the others write their outputs as they go. Sharing one bus, every sample must
// still add the oscillators' shares in oscillator order: the same samples to the bit as the
// per-sample path, with and without cross-modulation.
TEST(GenVeltraneBatch, MixedFilterSectionsKeepTheBusOrder) {
  for (int layout : {kNoXMod, kSelfFeedback, kChain}) {
    SCOPED_TRACE(testing::Message() << "layout " << layout);
    Pair p(genveltrane::wide::available());
    playAndCompare(p, Setting{3, true, 2, 0, layout, 50, 4, 700}, [](Rig& r) {
      for (int k = 0; k < 4; ++k) {
        r.setParam(G::PRoute1 + k, 6);  // everything onto OUT
        r.setParam(G::PRoute2 + k, 6);
        // 1: band filter; 2: neither; 3: low-pass stages; 4: neither.
        r.setParam(G::PFilResonance + k, k == 0 ? 70 : 0);
        r.setParam(G::PLpOffset + k, k == 2 ? 6 : 61);
      }
    });
  }
}

// A held note whose oscillator holds still (one voice, no warp, nothing ramping, no FM, and
// a filter section without low-pass or band filter) runs each whole control step from phase
// to bus in one pass: the same samples to the bit as the batched run of four lanes, and the
// sound of the per-sample path. Oscillators run so from the first on, up to one that cannot
// (the third's band filter); those after it run batched, onto buses the others share.
TEST(GenVeltraneBatch, HeldStillOscillatorsRunInOnePass) {
  if (!genveltrane::wide::available()) GTEST_SKIP() << "no AVX2";
  struct Case {
    const char* what;
    int oscillators;
    bool filterOn;
    int thirdResonance;
    int symmetry;
    int voicesMode;
    unsigned steady;  // bit k: oscillator k runs in one pass
  } cases[] = {
      {"one oscillator through its filter stage", 1, true, 0, 50, 0, 0x1},
      {"one oscillator, its filter stage bypassed", 1, false, 0, 50, 0, 0x1},
      {"four, the third with its band filter", 4, true, 70, 50, 0, 0x3},
      {"four, filter stages bypassed", 4, false, 0, 50, 0, 0xF},
      {"a warp", 1, true, 0, 30, 0, 0x0},
      {"unison voices", 1, true, 0, 50, 3, 0x0},
  };
  for (const Case& c : cases)
    for (Against against : {kFourLanes, kPerSample}) {
      SCOPED_TRACE(testing::Message() << c.what << (against == kFourLanes ? ", against four lanes" : ", against the per-sample path"));
      Pair p(true, against);
      p.each([&](Rig& r) {
        configure(r, Setting{c.voicesMode, c.filterOn, -1, 0, kNoXMod, c.symmetry, c.oscillators, 700});
        for (int k = 0; k < 4; ++k) r.setParam(G::PSymmetry + k, c.symmetry);
        r.setParam(G::PFilResonance + 2, c.thirdResonance);
        // Levels and amplitudes held at values that are not powers of two (a gain of 1 would
        // hide a product left out or taken in another order).
        for (int k = 0; k < 4; ++k) {
          r.overrideStream(19 * k + G::RowLevel, 0.7f - 0.1f * static_cast<float>(k));
          r.overrideStream(19 * k + G::RowAmplitude, 0.9f + 0.15f * static_cast<float>(k));
        }
        r.noteOn(57, 90);
      });
      // Odd blocks end steps early (short steps run batched); the last block ends on a whole step.
      const int blocks[] = {64, 37, 64, 64, 8, 64, 5, 64};
      for (int b = 0; b < 96; ++b) p.each([&](Rig& r) { r.render(blocks[b % 8], blocks[b % 8]); });
      EXPECT_EQ(p.fast.bank.steadyOscillators(), c.steady);
      expectSameSound(p);
    }
}

// Voices share their wave stores, and a store's band level is that of the voice it served
// last: each voice's block selects its own again, however many of its control steps find
// what they read unchanged. Two voices far apart in pitch, rendered in turns in blocks of
// half a step to several steps, sound as each does rendered on its own.
TEST(GenVeltraneBatch, VoicesTakingTurnsKeepTheirBandLevels) {
  Rig low(44100.0f, true, richStores()), high(44100.0f, true, richStores());
  Rig lowAlone(44100.0f, true, richStores()), highAlone(44100.0f, true, richStores());
  for (Rig* r : {&low, &high, &lowAlone, &highAlone}) {
    configure(*r, Setting{0, true, -1, 0, kNoXMod, 50, 2, 0});
    r->noteOn(r == &low || r == &lowAlone ? 33 : 93, 90);
  }
  const int blocks[] = {4, 64, 8, 8, 37, 64};
  for (int b = 0; b < 60; ++b)
    for (Rig* r : {&low, &high}) r->render(blocks[b % 6], blocks[b % 6]);
  for (Rig* r : {&lowAlone, &highAlone})
    for (int b = 0; b < 60; ++b) r->render(blocks[b % 6], blocks[b % 6]);
  for (const auto& [turns, alone] : {std::pair{&low, &lowAlone}, std::pair{&high, &highAlone}})
    for (int bus = 0; bus < G::kBuses; ++bus)
      for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(turns->out[bus][ch].size(), alone->out[bus][ch].size());
        for (size_t i = 0; i < alone->out[bus][ch].size(); ++i)
          ASSERT_EQ(turns->out[bus][ch][i], alone->out[bus][ch][i]) << "bus " << bus << " sample " << i;
      }
  EXPECT_GT(bankrig::peakOf(lowAlone.out[0][0]), 0.01f);
  EXPECT_GT(bankrig::peakOf(highAlone.out[0][0]), 0.01f);
}

// Where every frame gives one set of tables (a flat filter), a run whose band position moves
// fetches none once it has its set; a new band level within a block (the pitch an octave up or
// down from one control step to the next) takes the tables of the new level all the same.
// Filter FM at audio rate moves the frames at every sample.
TEST(GenVeltraneBatch, NewBandLevelsWithinABlockReadTheirTables) {
  for (bool wide : {false, true}) {
    if (wide && !genveltrane::wide::available()) continue;
    for (int layout : {kSelfFeedback, kEverySlot}) {
      SCOPED_TRACE(testing::Message() << (wide ? "eight" : "four") << " lanes, layout " << layout);
      Pair p(wide, kPerSample, bankrig::flatFilterStores());
      p.each([&](Rig& r) {
        configure(r, Setting{3, true, 3, 70, layout, 33, 4, 700});
        r.noteOn(57, 90);
      });
      for (int b = 0; b < 12; ++b)
        p.each([&](Rig& r) {
          for (int s = 0; s < G::kStreams; ++s)
            for (int j = 0; j < Rig::kStride; ++j) r.streams[s * Rig::kStride + j] = r.streamValue(s);
          for (int k = 0; k < 4; ++k)
            for (int j = 0; j < Rig::kStride; ++j)
              r.streams[(19 * k + G::RowPitch) * Rig::kStride + j] = (j + b + k) % 3 == 0 ? 0.25f : 0.0f;
          r.renderStreams(64);
        });
      expectSameSound(p);
      EXPECT_GT(bankrig::peakOf(p.reference.out[0][0]), 0.01f);
    }
  }
}

// What runs sample by sample follows the loops among the routes, and nothing else does.
TEST(GenVeltraneBatch, OnlyFeedbackRunsSampleBySample) {
  struct Case {
    int layout;
    unsigned whole, raw;  // bit k: oscillator k
  } cases[] = {
      {kEverySlot, 0xF, 0},  // every filter output feeds back
      {kAmOnly, 0, 0xF},     // a ring of unfiltered samples through AM
      {kSelfFeedback, 0, 0x1},
      {kChain, 0, 0},
      {kSelfFm, 0, 0x1},
      {kMixed, 0x7, 0},  // 1, 2 and 3 in loops through filter outputs; 4 only listens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout);
    Rig r(44100.0f, true, richStores());
    configure(r, Setting{3, true, 3, 70, c.layout, 50, 4, 700});
    r.noteOn(57, 90);
    r.render(64, 64);
    EXPECT_EQ(r.bank.sampleBySampleOscillators(), c.whole);
    EXPECT_EQ(r.bank.rawSampleOscillators(), c.raw);
  }
}

// The global amplitude a step holds stands over from the step before when its ramp is zero.
// A short step (a block ending mid-step) whose ramp is too small to move the amplitude must
// sound as a step with no ramp: the older values past its end must not stand in after it.
TEST(GenVeltraneBatch, ARampThatMovesNothingSoundsAsNoRamp) {
  const float justAbove = std::nextafter(0.5f, 1.0f);  // 0.5 + a sixteenth of this is 0.5
  Pair noRamp(false), tinyRamp(false);
  const Setting s{0, false, -1, 0, kNoXMod, 50, 1, 0};
  for (Pair* p : {&noRamp, &tinyRamp}) {
    p->each([&](Rig& r) { configure(r, s); });
    p->each([](Rig& r) { r.noteOn(57, 90); });
    // A whole step at 1, one ramping to 0.5 exactly, a half step at (or just above) 0.5, and
    // a whole step at 0.5.
    const float half = p == &tinyRamp ? justAbove : 0.5f;
    for (const auto& [global, hostSamples] :
         {std::pair{1.0f, 8}, std::pair{0.5f, 8}, std::pair{half, 4}, std::pair{0.5f, 8}})
      p->each([&](Rig& r) {
        r.overrideStream(G::kGlobalStream, global);
        r.render(hostSamples, hostSamples);
      });
  }
  for (int bus = 0; bus < G::kBuses; ++bus)
    for (int ch = 0; ch < 2; ++ch) {
      const auto& a = tinyRamp.fast.out[bus][ch];
      const auto& e = noRamp.fast.out[bus][ch];
      ASSERT_EQ(a.size(), e.size());
      for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], e[i]) << "bus " << bus << " sample " << i;
    }
}

// The two-at-a-time table position against the one-at-a-time one, over summed phases from
// the usual ones to unison phases whose whole cycles leave the int range (they take the
// one-at-a-time path inside), negative ones, and every warp and band level shape.
TEST(GenVeltraneBatch, PairedTablePositionsMatchSingleOnes) {
  using namespace genveltrane;
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double scales[] = {1.0, 2048.0, 2.048e8, 4.0e12, 4.4e12, 1.0e15, 1.0e17, 1.0e19, 1.0e300};
  int compared = 0;
  for (double m : {1.0, 0.05, 0.5, 1.3, 1.95}) {
    const Warp warp{m == 1.0 ? 1024.0 : 1024.0 * m, 1.0 / m, 1.0 / (2.0 - m), 1.0 / (1 << (compared % 5)),
                    (2048 >> (compared % 5)) - 1};
    const PairWarp sse(warp);
    for (double scale : scales)
      for (int n = 0; n < 200; ++n) {
        const double p0 = (unit(rng) * 2.0 - 0.8) * scale + 204800000.0;
        const double p1 = (unit(rng) * 2.0 - 0.8) * scales[n % 9] + 204800000.0;
        int i0[4];
        float f[4];
        pairPosition(_mm_set_pd(p1, p0), sse, warp, i0, f);
        const double ps[2] = {p0, p1};
        for (int l = 0; l < 2; ++l) {
          int e0, e1;
          float ef;
          lanePosition(ps[l], warp, e0, e1, ef);
          ASSERT_EQ(i0[l], e0) << ps[l];
          ASSERT_EQ((i0[l] + 1) & warp.mask, e1) << ps[l];  // the next point, as the reads take it
          ASSERT_EQ(f[l], ef) << ps[l];
          ASSERT_GE(i0[l], 0);
          ASSERT_LE(i0[l], warp.mask);
          ++compared;
        }
        if (wide::available()) {
          // Four lanes: the phases without the bias (the eight-lane form adds it), nothing else.
          const double phase[4] = {p0 - 204800000.0, p1 - 204800000.0, p1 - 204800000.0, p0 - 204800000.0};
          const double zero[4] = {0.0, 0.0, 0.0, 0.0};
          wide::positions(zero, phase, zero, zero, 0.0, false, warp, 4, i0, f);
          for (int l = 0; l < 4; ++l) {
            int e0, e1;
            float ef;
            lanePosition(phase[l] + 204800000.0, warp, e0, e1, ef);
            ASSERT_EQ(i0[l], e0) << phase[l];
            ASSERT_EQ((i0[l] + 1) & warp.mask, e1) << phase[l];
            ASSERT_EQ(f[l], ef) << phase[l];
          }
        }
      }
  }
  EXPECT_EQ(compared, 5 * 9 * 200 * 2);
}

// The table positions of every unison voice of a run in one call, in the two-lane (SSE2) form
// and, where the processor has them, the AVX2 one (eight samples to a store, four for a
// remainder) and the AVX-512 one (eight samples to a register; a group with a lane beyond the
// int range in fours), against the one-at-a-time form: voices with and without their unison term,
// unwarped and warped (both take their shortcuts where a run's bounds allow), runs of 4, 12
// and 16 samples, summed phases far below zero (whole cycles still in the int range), and
// groups where some samples take the plain path inside (whole cycles beyond the int range)
// beside others that do not; and runs without FM and phase offset (zeros of either sign,
// which the forms leave out of the sums), some of whose sums before the bias are -0.
TEST(GenVeltraneBatch, PositionsOfEveryVoiceMatchSingleOnes) {
  using namespace genveltrane;
  std::mt19937 rng(78);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kStride = 16, kVoices = 6;
  const double detunes[kVoices] = {0.0, 0.94, -1.0, -0.48145, 0.51145, 0.7521};
  struct Form {
    const char* name;
    bool runs;
    decltype(&positionsVoices) positions;
  };
  const Form forms[] = {{"SSE2", true, positionsVoices},
                        {"AVX2", wide::available(), wide::positionsVoices},
                        {"AVX-512", wide512::available(), wide512::positionsVoices}};
  int compared = 0, plain = 0, negative = 0, still = 0, negativeZero = 0, onlyOneBelow = 0;
  for (int n : {4, 12, 16})
    for (double m : {1.0, 0.3, 1.7})
      for (int round = 0; round < 40; ++round) {
        const int level = round % 5;
        // Every eighth round a step factor that is no power of two (the forms without the
        // shortcuts that need one).
        const double stepFactor = (round % 8 == 3 ? 0.75 : 1.0) / (1 << level);
        const Warp warp{m == 1.0 ? 1024.0 : 1024.0 * m, 1.0 / m, 1.0 / (2.0 - m), stepFactor, (2048 >> level) - 1};
        alignas(16) double unison[kStride], phase[kStride], fm[kStride], offset[kStride];
        for (int i = 0; i < n; ++i) {
          // Every fifth round a few unison phases large enough to leave the int range (and an
          // infinite FM phase among them), and in another fifth unison phases that take the
          // summed phase far below zero (in a run whose phases all stay inside the int range,
          // and in one whose might not).
          const bool huge = round % 5 == 4 && (i % 3) == 1;
          const bool far = round % 5 == 2;
          unison[i] = (unit(rng) - 0.4) * (huge ? 1.0e17 : far ? (round % 2 == 0 ? 1.0e10 : 1.0e12) : 3.0e5);
          // In another fifth one unison phase takes the sum of the voice of the largest detune
          // (-1) just below zero, and only its: the other voices keep forms of their own.
          if (round % 5 == 3) unison[i] = i == 5 ? 2.1e8 : (unit(rng) - 0.5) * 8.0;
          phase[i] = unit(rng) * 2048.0;
          fm[i] = huge && i == 4 ? std::numeric_limits<double>::infinity() : (unit(rng) - 0.5) * 300.0;
          offset[i] = (unit(rng) - 0.5) * 16384.0;
          if (round % 4 == 1) {
            fm[i] = i % 2 == 0 ? 0.0 : -0.0;
            offset[i] = i % 3 == 0 ? -0.0 : 0.0;
            if (i % 4 == 3) {
              phase[i] = -0.0;  // with a unison term of -0 or none, the sum before the bias is -0
              unison[i] = i % 8 == 3 ? 0.0 : -0.0;
            }
          }
        }
        if (round % 4 == 1) ++still;
        bool withUnison[kVoices];
        for (int u = 0; u < kVoices; ++u) withUnison[u] = u % 2 == 1 || detunes[u] != 0.0;
        for (const Form& form : forms) {
        if (!form.runs) continue;
        int i0[kVoices * kStride];
        float f[kVoices * kStride];
        form.positions(unison, phase, fm, offset, detunes, withUnison, kVoices, kStride, warp, n, i0, f);
        for (int u = 0; u < kVoices; ++u)
          for (int i = 0; i < n; ++i) {
            const double p = (withUnison[u] ? unison[i] * detunes[u] + phase[i] : phase[i]) + fm[i] + offset[i] +
                             kPhaseBias;
            int e0, e1;
            float ef;
            lanePosition(p, warp, e0, e1, ef);
            const int L = u * kStride + i;
            ASSERT_EQ(i0[L], e0) << form.name << " voice " << u << " sample " << i << " of " << n;
            ASSERT_EQ((i0[L] + 1) & warp.mask, e1) << "voice " << u << " sample " << i << " of " << n;
            ASSERT_EQ(std::signbit(f[L]), std::signbit(ef)) << "voice " << u << " sample " << i;
            ASSERT_EQ(f[L], ef) << "voice " << u << " sample " << i << " of " << n;
            const double before = (withUnison[u] ? unison[i] * detunes[u] + phase[i] : phase[i]) + fm[i] + offset[i];
            if (before == 0.0 && std::signbit(before)) ++negativeZero;
            if (!(std::fabs(p / 2048.0) < 2147483647.0)) ++plain;
            else if (p < 0.0) ++negative;
            if (round % 5 == 3 && p < 0.0) onlyOneBelow += u == 2 ? 1 : 1000;
            ++compared;
          }
        }
      }
  int running = 0;
  for (const Form& form : forms) running += form.runs ? 1 : 0;
  EXPECT_EQ(compared, running * 3 * 40 * kVoices * (4 + 12 + 16));
  EXPECT_GT(plain, 0);  // the plain path was taken inside some groups
  EXPECT_GT(negative, 0);
  EXPECT_GT(still, 0);
  EXPECT_GT(negativeZero, 0);
  EXPECT_GT(onlyOneBelow, 0);
  EXPECT_LT(onlyOneBelow, 1000);
}

// A NaN reaching a limit (a filter stage's output, a band state, a stream) becomes 0 and is
// then limited; it must not turn into the lower bound (-1e4 of DC on a bus).
TEST(GenVeltraneKernel, LimitsTakeANaNAsZero) {
  using namespace genveltrane;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, lo, hi, expected;
  } cases[] = {
      {nan, -kOutputLimit, kOutputLimit, 0.0f}, {-nan, -1.0f, 1.0f, 0.0f}, {nan, 0.05f, 1.95f, 0.05f},
      {nan, -2.0f, -1.0f, -1.0f},               {3.0f, -1.0f, 1.0f, 1.0f}, {-3.0f, -1.0f, 1.0f, -1.0f},
      {0.25f, -1.0f, 1.0f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " to " << c.lo << ".." << c.hi);
    EXPECT_EQ(limit(c.x, c.lo, c.hi), c.expected);
    EXPECT_EQ(limitD(c.x, c.lo, c.hi), static_cast<double>(c.expected));
  }
  EXPECT_EQ(limitSym(nan, kOutputLimit), 0.0f);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, limitSym4(_mm_setr_ps(nan, 2.0f, -nan, -0.5f), 1.0f));
  EXPECT_EQ(lanes[0], 0.0f);
  EXPECT_EQ(lanes[1], 1.0f);
  EXPECT_EQ(lanes[2], 0.0f);
  EXPECT_EQ(lanes[3], -0.5f);
}

// The band filter's states carry no NaN test: its inputs are limited on the way in instead.
// Whatever comes in (a NaN, an infinity, a huge value; a NaN or infinite damping) with any
// curve value (0 at the bottom of the curve), the states stay finite and within their limit,
// and a NaN input or damping steps the filter as 0 does.
TEST(GenVeltraneKernel, BandFilterStaysFiniteWhateverComesIn) {
  using namespace genveltrane;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float in : {nan, inf, -inf, 3.0e38f, -1.0e20f, 0.5f})
    for (float damping : {nan, inf, -inf, 0.3f, -2.0f})
      for (float g1 : {0.0f, 0.4f, 1.3f}) {
        SCOPED_TRACE(testing::Message() << "input " << in << ", damping " << damping << ", g1 " << g1);
        const float d = limitSym(damping, kBandInputLimit);
        float high = 1.0f, band = -2.0f, low = 3.0f;
        for (int step = 0; step < 50; ++step) {
          bandStep(in, d, g1, high, band, low);
          ASSERT_TRUE(std::isfinite(high));
          ASSERT_LE(std::fabs(band), kBandStateLimit);
          ASSERT_LE(std::fabs(low), kBandStateLimit);
        }
        if (std::isnan(in) || std::isnan(damping)) {
          float h0 = 1.0f, b0 = -2.0f, l0 = 3.0f;
          float h1 = 1.0f, b1 = -2.0f, l1 = 3.0f;
          bandStep(in, d, g1, h0, b0, l0);
          bandStep(std::isnan(in) ? 0.0f : in, std::isnan(damping) ? 0.0f : d, g1, h1, b1, l1);
          EXPECT_EQ(b0, b1);
          EXPECT_EQ(l0, l1);
        }
      }
}

}  // namespace gen_veltrane_batch_test
