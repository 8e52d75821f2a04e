#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "GenVeltraneRig.h"

namespace gen_veltrane_sound_test {

using bankrig::Rig;
using bankrig::toneAmplitude;
using bankrig::zeroCrossingFrequency;
using G = GenVeltrane_c;

namespace {

constexpr int kL = 0, kR = 1;
constexpr int kFx1 = 0, kFx2 = 1, kFx3 = 2, kFx4 = 3, kOut = 6;

// Peak of the default wave's frame 0 over all band levels.
float wavePeak() {
  const float* f = bankrig::sharedStores()[0]->frameStore(0)->frame(0);
  float p = 0;
  for (int i = 0; i < frames::kFrameFloats; ++i) p = std::max(p, std::fabs(f[i]));
  return p;
}

// AM gain of the oscillator for an AM target t, as the render computes it.
float amGain(float t) { return t * (0.1f + 1.0f / (1.11111111111f + 0.042213778f * t * t)); }

// Sine through the default filter stage with the filter bypassed: amplitude = AM soft limit
// of 1 (about 0.967) x wave peak x filter volume (-6 dB = 0.5).
double bypassAmplitude() { return amGain(1.0f) * wavePeak() * std::pow(1.0233738, -30.0); }

TEST(GenVeltraneSound, NotesPlayTheirPitchAtTwiceTheHostRate) {
  struct Case { float rate; int note; int semitone; int cent; double hz; } cases[] = {
      {44100.0f, 69, 0, 0, 440.0},   {44100.0f, 60, 0, 0, 261.6256},  {48000.0f, 69, 0, 0, 440.0},
      {96000.0f, 69, 12, 0, 880.0},  {11025.0f, 57, 0, 0, 220.0},     {192000.0f, 69, 0, 100, 466.1638},
      {44100.0f, 69, -12, -50, (207.65234879 + 220.0) / 2},  // the table is linear between notes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, note " << c.note);
    Rig r(c.rate);
    r.setParam(G::PFilOn, 0);
    r.setParam(G::PSemitone, c.semitone);
    r.setParam(G::PCent, c.cent);
    r.noteOn(c.note);
    r.render(static_cast<int>(c.rate / 2));
    EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kL], 2.0 * c.rate, 64), c.hz, 0.01);
    EXPECT_NEAR(toneAmplitude(r.out[kFx1][kL], 2.0 * c.rate, c.hz), bypassAmplitude(), bypassAmplitude() * 0.005);
    // Balance 0 sends the same signal to both routes; pan 0 to both channels.
    EXPECT_EQ(r.out[kFx2][kL], r.out[kFx1][kL]);
    EXPECT_EQ(r.out[kFx1][kR], r.out[kFx1][kL]);
  }
}

TEST(GenVeltraneSound, KeyTrackingOffPlaysKey60) {
  Rig r;
  r.setParam(G::PFilOn, 0);
  r.setParam(G::PTrack, 0);
  r.noteOn(90);
  r.render(22050);
  EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kL], 88200.0, 64), 261.6256, 0.01);
}

TEST(GenVeltraneSound, WithoutTuningEveryOscillatorPlays440) {
  Rig r;
  r.bank.attach(&r.services, nullptr);
  r.setParam(G::PFilOn, 0);
  r.noteOn(30);
  EXPECT_DOUBLE_EQ(r.bank.pitchPosition(0), 60 + 96 - 15.5);
  r.render(22050);
  EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kL], 88200.0, 64), 440.0, 0.01);
}

TEST(GenVeltraneSound, UnisonSpreadsDetuneAndPanAsTheTablesSay) {
  // 50 cents of spread: each side voice moves by its detune factor x 2.93 %. Full stereo
  // width puts voices panned -1 / +1 into one channel only; side level 0.47.
  struct Voice { double detune; double left; double right; };
  struct Case { int mode; Voice v[3]; int count; } cases[] = {
      {2, {{1.0, 2 * 0.47, 0}, {-1.0, 0, 2 * 0.47}}, 2},
      {3, {{0.0, 0.47, 0.47}, {0.94, 2 * 0.47, 0}, {-1.0, 0, 2 * 0.47}}, 3},
  };
  const double a = bypassAmplitude();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Rig r;
    r.setParam(G::PFilOn, 0);
    r.setParam(G::PVoices, c.mode);
    r.setParam(G::PSpread, 5000);
    r.setParam(G::PStereo, 100);
    r.noteOn(69);
    r.render(44100);
    for (int i = 0; i < c.count; ++i) {
      const double hz = 440.0 * (1.0 + 0.0293 * c.v[i].detune);
      EXPECT_NEAR(toneAmplitude(r.out[kFx1][kL], 88200.0, hz), a * c.v[i].left, a * 0.01) << hz;
      EXPECT_NEAR(toneAmplitude(r.out[kFx1][kR], 88200.0, hz), a * c.v[i].right, a * 0.01) << hz;
    }
    if (c.count == 2) {
      EXPECT_LT(toneAmplitude(r.out[kFx1][kL], 88200.0, 440.0), a * 0.01);
    }
  }
  // Width 0 centres every voice.
  Rig r;
  r.setParam(G::PFilOn, 0);
  r.setParam(G::PVoices, 2);
  r.setParam(G::PSpread, 5000);
  r.setParam(G::PStereo, 0);
  r.noteOn(69);
  r.render(44100);
  EXPECT_NEAR(toneAmplitude(r.out[kFx1][kR], 88200.0, 440.0 * 1.0293), a * 0.47, a * 0.01);
  EXPECT_NEAR(toneAmplitude(r.out[kFx1][kL], 88200.0, 440.0 * 1.0293), a * 0.47, a * 0.01);
}

TEST(GenVeltraneSound, RouteBalanceAndPan) {
  const double a = bypassAmplitude();
  struct Case { int balance; int pan; int route1; int route2; int bus1; double l1, r1; int bus2; double l2, r2; } cases[] = {
      {0, 0, 0, 1, kFx1, 1, 1, kFx2, 1, 1},
      {-100, 0, 0, 1, kFx1, 2, 2, kFx2, 0, 0},
      {100, 0, 2, 3, kFx3, 0, 0, kFx4, 2, 2},
      {50, 0, 6, 6, kOut, 2, 2, kOut, 2, 2},  // both routes on one bus: twice at any balance
      {0, 100, 0, 1, kFx1, 0, 2, kFx2, 0, 2},
      {-100, -100, 4, 5, 4, 4, 0, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "balance " << c.balance << " pan " << c.pan);
    Rig r;
    r.setParam(G::PFilOn, 0);
    r.setParam(G::PRouteBalance, c.balance);
    r.setParam(G::PFilPan, c.pan);
    r.setParam(G::PRoute1, c.route1);
    r.setParam(G::PRoute2, c.route2);
    r.noteOn(69);
    r.render(8820);
    EXPECT_NEAR(toneAmplitude(r.out[c.bus1][kL], 88200.0, 440.0), a * c.l1, a * 0.005);
    EXPECT_NEAR(toneAmplitude(r.out[c.bus1][kR], 88200.0, 440.0), a * c.r1, a * 0.005);
    EXPECT_NEAR(toneAmplitude(r.out[c.bus2][kL], 88200.0, 440.0), a * c.l2, a * 0.005);
    EXPECT_NEAR(toneAmplitude(r.out[c.bus2][kR], 88200.0, 440.0), a * c.r2, a * 0.005);
  }
}

TEST(GenVeltraneSound, SymmetryWarpsThePhase) {
  struct Case { int symmetry; double positiveShare; } cases[] = {{50, 0.5}, {25, 0.25}, {75, 0.75}};
  for (const auto& c : cases) {
    Rig r;
    r.setParam(G::PFilOn, 0);
    r.setParam(G::PSymmetry, c.symmetry);
    r.noteOn(45);  // 110 Hz: long cycles, so the share is measured finely
    r.render(22050);
    int positive = 0;
    const auto& x = r.out[kFx1][kL];
    for (float v : x) positive += v > 0.0f;
    EXPECT_NEAR(double(positive) / x.size(), c.positiveShare, 0.005) << c.symmetry;
    EXPECT_NEAR(zeroCrossingFrequency(x, 88200.0, 64), 110.0, 0.01);
  }
}

// Minutes into a note the unison phase times a negative detune outgrows the phase bias: the
// summed phase is negative, and its cycles must still be split towards minus infinity, or
// the warp's first slope covers the whole cycle and the voice sounds an octave up.
TEST(GenVeltraneSound, ALongNoteKeepsTheDetunedVoicesPitch) {
  // Mode " 2 " at full width: the voice detuned by -1 alone in the right channel, the +1
  // one in the left; symmetry 25 % warps both.
  // Every render path: eight lanes (where there are), four lanes, one sample at a time.
  const double down = 440.0 * (1.0 - 0.0293), up = 440.0 * (1.0 + 0.0293);
  for (int path = 0; path < 3; ++path)
  for (double unisonPhase : {0.0, 3.0e8, 5.0e12}) {
    SCOPED_TRACE(testing::Message() << "path " << path << ", unison phase " << unisonPhase);
    Rig r;
    r.bank.setWideRender(path == 0);
    r.bank.setReferenceRender(path == 2);
    r.setParam(G::PFilOn, 0);
    r.setParam(G::PVoices, 2);
    r.setParam(G::PSpread, 5000);
    r.setParam(G::PStereo, 100);
    r.setParam(G::PSymmetry, 25);
    r.noteOn(69);
    r.bank.setUnisonPhase(0, unisonPhase);
    r.render(22050);
    EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kR], 88200.0, 64), down, 0.05);
    EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kL], 88200.0, 64), up, 0.05);
  }
}

// One-pole stages y += g (x - y): the amplitude response of `stages` of them at `hz`.
double lowPassGain(double g, int stages, double hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  return std::pow(std::abs(g / (1.0 - (1.0 - g) * z1)), stages);
}

TEST(GenVeltraneSound, LowPassChainAndWhenItIsSkipped) {
  struct Case { int filterOn; int lpOffset; int freq; int lpType; bool runs; } cases[] = {
      {1, 61, 640, 2, false},  // offset at its infinite end: off
      {0, 0, 640, 2, false},   // filter bypassed: off
      {1, 0, 20480, 3, false}, // position 1: nothing to cut
      {1, 0, 640, 0, true},   {1, 0, 640, 1, true}, {1, 0, 640, 2, true}, {1, 0, 640, 3, true},
      {1, 0, 160, 2, true},   {1, 12, 160, 3, true},
  };
  auto render = [](int filterOn, int lpOffset, int freq, int lpType, Rig& r) {
    r.setParam(G::PFilOn, filterOn);
    r.setParam(G::PLpOffset, lpOffset);
    r.setParam(G::PFilFreq, freq);
    r.setParam(G::PLpType, lpType);
    r.noteOn(69);
    r.render(22050);
    return toneAmplitude(r.out[kFx1][kL], 88200.0, 440.0, 4096);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.filterOn << " offset " << c.lpOffset << " freq " << c.freq
                                    << " type " << c.lpType);
    Rig ref, r;
    const double open = render(c.filterOn, 61, c.freq, c.lpType, ref);
    const double got = render(c.filterOn, c.lpOffset, c.freq, c.lpType, r);
    if (!c.runs) {
      EXPECT_EQ(r.out[kFx1][kL], ref.out[kFx1][kL]);
      continue;
    }
    const double position = 0.5 + std::log(c.freq / 640.0) / (10 * std::log(2.0)) + 0.5 * c.lpOffset * 0.01666666;
    const double g = r.bank.stageCurve(static_cast<int>(position * 2047.45));
    EXPECT_NEAR(got / open, lowPassGain(g, c.lpType + 1, 440.0, 88200.0), 0.01 * got / open);
    EXPECT_LT(got / open, 0.95);
  }
  // With the filter bypassed the unfiltered frame plays.
  Rig on, off;
  const double a = render(0, 61, 640, 2, off);
  EXPECT_NEAR(a, bypassAmplitude(), bypassAmplitude() * 0.005);
  (void)on;
}

TEST(GenVeltraneSound, ResonanceLiftsTheBandAroundTheCutoff) {
  auto amplitude = [](int note, int resonance) {
    Rig r;
    r.setParam(G::PFilResonance, resonance);
    r.setParam(G::PFilFreq, 640);
    r.noteOn(note);
    r.render(22050);
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    return toneAmplitude(r.out[kFx1][kL], 88200.0, hz, 4096);
  };
  const double atCutoff = amplitude(76, 80) / amplitude(76, 0);  // 659 Hz
  const double below = amplitude(45, 80) / amplitude(45, 0);     // 110 Hz
  const double above = amplitude(105, 80) / amplitude(105, 0);   // 3520 Hz
  EXPECT_GT(atCutoff, 1.5);
  EXPECT_GT(atCutoff, 1.3 * below);
  EXPECT_GT(atCutoff, 1.3 * above);
  // At 1 % or less the band filter does not run.
  Rig a, b;
  a.setParam(G::PFilResonance, 0);
  b.overrideStream(19 * 0 + G::RowResonance, 0.0001f);
  a.noteOn(69);
  b.noteOn(69);
  a.render(2000);
  b.render(2000);
  EXPECT_EQ(a.out[kFx1][kL], b.out[kFx1][kL]);
}

TEST(GenVeltraneSound, RetriggerKeepsThePhaseAndANewNoteRestartsIt) {
  Rig a, b;
  for (Rig* r : {&a, &b}) {
    r->setParam(G::PPhase, 250);
    r->setParam(G::PSpread, 1000);
    r->noteOn(64);
  }
  EXPECT_DOUBLE_EQ(a.bank.phase(0), 512.0);
  EXPECT_DOUBLE_EQ(a.bank.unisonPhase(0), 256.0);
  a.render(1000);
  b.render(1000);
  const double phase = a.bank.phase(0);
  a.noteOn(64, 30, true);
  EXPECT_EQ(a.bank.phase(0), phase);
  EXPECT_FALSE(a.bank.noteStartPending());
  a.render(1000);
  b.render(1000);
  EXPECT_EQ(a.out[kFx1][kL], b.out[kFx1][kL]);
  // Without the retrigger flag the phase starts again at "Osc Phase".
  a.noteOn(64);
  EXPECT_DOUBLE_EQ(a.bank.phase(0), 512.0);
  EXPECT_TRUE(a.bank.noteStartPending());
}

TEST(GenVeltraneSound, FreeRunStartsAtRandomPhases) {
  Rig r;
  r.setParam(G::PFreeRun, 1);
  r.setParam(G::PFreeRun + 2, 1);
  const int index = r.bank.startPhaseIndex();
  r.noteOn(60);
  const double p = r.bank.phase(0);
  EXPECT_EQ(p, std::floor(p));
  EXPECT_GE(p, 0.0);
  EXPECT_LT(p, 2048.0);
  EXPECT_EQ(r.bank.unisonPhase(0), G::startPhaseTable()[(index + 1) % G::kStartPhases]);
  EXPECT_EQ(r.bank.unisonPhase(2), G::startPhaseTable()[(index + 2) % G::kStartPhases]);
  EXPECT_EQ(r.bank.startPhaseIndex(), (index + 2) % G::kStartPhases);
  EXPECT_EQ(r.bank.phase(1), 0.0);
}

// OSC 2 at 220 Hz on FX 3 / FX 4 modulates the amplitude of OSC 1 on FX 1 / FX 2 with the
// given amount; both filter stages bypassed; note 69 started.
void playWithAmRoute(Rig& r, int amount) {
  r.setParam(G::PFilOn, 0);
  r.setParam(G::PFilOn + 1, 0);
  r.setParam(G::POn + 1, 1);
  r.setParam(G::PSemitone + 1, -12);
  r.setParam(G::PRoute1 + 1, 2);
  r.setParam(G::PRoute2 + 1, 3);
  r.setParam(G::PXMod1Src, 1);
  r.setParam(G::PXMod1Amt, amount);
  r.noteOn(69);
}

TEST(GenVeltraneSound, CrossModulationIsOneSampleLate) {
  auto setup = [](Rig& r, int amount) {
    playWithAmRoute(r, amount);
    r.render(2048);
  };
  Rig plain, mod;
  setup(plain, 0);
  setup(mod, 1000);
  const float am1 = amGain(1.0f);
  const float filterVolume = plain.set->getGain(0, G::PFilVolume);
  double errLate = 0, errSame = 0;
  const auto& base = plain.out[kFx1][kL];
  const auto& osc2 = mod.out[kFx3][kL];
  const auto& out = mod.out[kFx1][kL];
  for (size_t c = 1; c < out.size(); ++c) {
    const float tLate = 1.0f + 0.999f * (osc2[c - 1] / filterVolume - 1.0f);
    const float tSame = 1.0f + 0.999f * (osc2[c] / filterVolume - 1.0f);
    errLate = std::max(errLate, double(std::fabs(base[c] / am1 * amGain(tLate) - out[c])));
    errSame = std::max(errSame, double(std::fabs(base[c] / am1 * amGain(tSame) - out[c])));
  }
  EXPECT_LT(errLate, 1e-5);
  EXPECT_GT(errSame, 1e-3);
  // An AM source at 1 with amount 1 leaves the oscillator as it was; the soft limit of AM 1
  // is about 0.967.
  EXPECT_NEAR(am1, 0.967, 0.0005);
}

// Routing is skipped while no amount moves anything; when an amount falls back to zero the
// targets must return to rest at once (an AM target left over would keep scaling OSC 1).
TEST(GenVeltraneSound, CrossModulationThatStopsLeavesNoTrace) {
  Rig plain, mod;
  playWithAmRoute(plain, 0);
  playWithAmRoute(mod, 1000);
  plain.render(1024);
  mod.render(1024);
  const auto& base = plain.out[kFx1][kL];
  const auto& out = mod.out[kFx1][kL];
  double during = 0;
  for (size_t c = 0; c < out.size(); ++c) during = std::max(during, double(std::fabs(out[c] - base[c])));
  EXPECT_GT(during, 1e-2);  // the modulation was heard
  mod.overrideStream(G::RowXMod1, 0.0f);
  plain.render(1024);
  mod.render(1024);
  ASSERT_EQ(out.size(), base.size());
  // From the first block after the change the two play the same samples.
  for (size_t c = 2048; c < out.size(); ++c) ASSERT_EQ(out[c], base[c]) << c;
}

TEST(GenVeltraneSound, MissingBusOrStoreRendersNothing) {
  Rig r;
  r.busTable[1] = nullptr;
  r.bank.bindVoice(nullptr, bankrig::sharedStores(), r.streams, Rig::kStride, r.busTable, r.usageFlags, &r.velocity);
  r.setParam(G::PRoute2, 1);  // the missing bus
  r.noteOn(69);
  const double phase = r.bank.phase(0);
  r.render(256);
  EXPECT_EQ(r.bank.phase(0), phase);
  EXPECT_EQ(bankrig::peakOf(r.out[kFx1][kL]), 0.0f);
  // A store without frames ends the block in the same way.
  Rig s;
  WaveROMVeltrane_c* stores[4] = {bankrig::sharedStores()[0], nullptr, nullptr, nullptr};
  s.bank.bindVoice(nullptr, stores, s.streams, Rig::kStride, s.busTable, s.usageFlags, &s.velocity);
  s.setParam(G::POn + 1, 1);
  s.noteOn(69);
  s.render(256);
  EXPECT_EQ(bankrig::peakOf(s.out[kFx1][kL]), 0.0f);
}

TEST(GenVeltraneSound, IncrementBeyondTheTopLevelDropsByOctaves) {
  Rig r;
  r.setParam(G::PFilOn, 0);
  r.setParam(G::PSemitone, 72);
  r.noteOn(127);
  const double hz = r.tuningPart.frequencyOfNote(199.0f);
  const double increment = hz * 2048.0 / 88200.0;
  ASSERT_GT(increment, 1024.0);
  double expected = hz;
  while (expected * 2048.0 / 88200.0 > 1024.0) expected *= 0.5;
  r.render(22050);
  EXPECT_NEAR(zeroCrossingFrequency(r.out[kFx1][kL], 88200.0, 64), expected, expected * 1e-4);
}

}  // namespace

}  // namespace gen_veltrane_sound_test
