// The import mapper's module records: each sister record kind carried over onto the voice, the
// wave stores, the arpeggiator and the insert effects, its value conversions, the log of what
// could not be carried over, and records whose orders, indexes and texts are out of range.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "import/Mapper_c.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/StockWaves.h"
#include "shell/ProgramStore.h"
#include "tests/import/SisterRecord.h"
#include "tests/instrument/OpenedProduct.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/LFO5_c.h"
#include "voice/StepSeq2_c.h"

namespace mapper_modules_test {

namespace {

namespace fs = std::filesystem;
using G = DumelornGlo_c;
using Gen = GenVeltrane_c;

// The messages of the log's lines "%5d %-40s <%s>" (the subject is empty here).
std::vector<std::string> logMessages(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) {
    const size_t open = l.find('<');
    out.push_back(open != std::string::npos && l.size() > open + 1 ? l.substr(open + 1, l.size() - open - 2) : l);
  }
  return out;
}

Bytes joined(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// ---- Sister records of each kind, field by field as their modules store them ----

// The global records the cases start from: generator 0 on filter 0 (one oscillator slot).
enum class Start { Digital, Analog, Noise, Dual, Silk, Scream, Comb, FiveStageAmp };

GlobalRecord globalRecord(Start s) {
  GlobalRecord g;
  switch (s) {
    case Start::Digital: break;
    case Start::Analog: g.set(G::genType(0), " Analog       "); break;
    case Start::Noise: g.set(G::genType(0), " Noise        "); break;
    case Start::Dual: g.set(G::genRoute(0), 2); break;
    case Start::Silk: g.set(G::varType(0), " Silk           "); break;
    case Start::Scream: g.set(G::varType(0), " Scream         "); break;
    case Start::Comb: g.set(G::varType(0), " Comb           "); break;
    case Start::FiveStageAmp: g.set(G::EnvType + 7, " 5 Stage      "); break;
  }
  return g;
}

Bytes lfoRecord(int32_t order, const char* wave, int32_t rate, const char* length) {
  return SisterRecord(AdvLFO_c::kPartId, order).value(200).value(1).text(wave).value(rate).value(0).text(length)
      .value(250).value(500).value(10001).value(0).value(40).value(30).value(0).bytes();
}

Bytes waveSetRecord(int32_t order, int wave1, const char* range1, int wave2, const char* range2, int32_t balance) {
  return SisterRecord(WaveROM3C_c::kPartId, order).value(300).text(WaveROM3C_c::waveCode(wave1)).text(range1)
      .text(WaveROM3C_c::waveCode(wave2)).text(range2).value(balance).bytes();
}

Bytes digitalRecord(int32_t order, int32_t cent, int32_t octave, int32_t semitone, int32_t track = 1,
                    int32_t freeRun = 0) {
  return SisterRecord(OscDigital3_c::kPartId, order).value(200).value(1).value(cent).value(octave).value(semitone)
      .value(track).value(freeRun).value(50).value(0).bytes();
}

Bytes analogRecord(int32_t order, int32_t waveform, int32_t octave, int32_t semitone, int32_t cent, int32_t sub) {
  return SisterRecord(OscAnalog3_c::kPartId, order).value(200).value(1).value(waveform).value(100).text("0")
      .value(octave).value(semitone).value(1).value(cent).value(0).value(100).value(2).value(0).value(1).value(sub)
      .bytes();
}

Bytes noiseRecord(int32_t order) {
  return SisterRecord(OscNoiseWPB_c::kPartId, order).value(200).value(1).text("Pink ").bytes();
}

Bytes panRecord(int32_t order, int32_t pan) {
  return SisterRecord(Pan_c::kPartId, order).value(200).value(1).value(pan).bytes();
}

Bytes saturatorRecord(int32_t order, int32_t intensity) {
  return SisterRecord(FilterSaturator_c::kPartId, order).value(200).value(1).value(intensity).text("Soft  ").bytes();
}

Bytes moogRecord(int32_t order, const char* type, int32_t cutoff, int32_t resonance, int32_t keyFollow) {
  return SisterRecord(FilterMoog_c::kPartId, order).value(200).value(1).text(type).value(cutoff).value(resonance)
      .value(0).value(keyFollow).bytes();
}

Bytes stateVariableRecord(int32_t order, const char* type, int32_t cutoff, int32_t resonance, int32_t keyFollow) {
  return SisterRecord(FilterSV3_c::kPartId, order).value(200).value(1).text(type).value(cutoff).value(resonance)
      .value(0).value(keyFollow).bytes();
}

Bytes nonlinearRecord(int32_t order, const char* type, int32_t cutoff, int32_t resonance, int32_t keyFollow) {
  return SisterRecord(FilterXM_c::kPartId, order).value(200).value(1).text(type).value(cutoff).value(resonance)
      .value(keyFollow).value(100).bytes();
}

Bytes combRecord(int32_t order, int32_t cutoff, int32_t resonance, int32_t keyFollow) {
  return SisterRecord(FilterCM_c::kPartId, order).value(200).value(cutoff).value(resonance).value(keyFollow)
      .value(0).bytes();
}

Bytes adsfrRecord(int32_t order) {
  return SisterRecord(EnvADSFR_c::kPartId, order).value(200).value(10).value(300).value(500).value(-200).value(900)
      .value(50).value(-50).value(0).value(1).value(30).value(150).value(90).value(40).value(1).value(400)
      .value(200).value(-100).value(1500).bytes();
}

Bytes fiveStageRecord(int32_t order) {
  return SisterRecord(Env5s_c::kPartId, order).value(200).value(500).value(80).bytes();
}

Bytes delayRecord(int32_t order) {
  return SisterRecord(Delay2_c::kPartId, order).value(200).value(1).value(500).value(50).value(-20).value(30)
      .value(100).value(500).value(1).text(" 1/4 ").value(20).text(" 1/8 ").bytes();
}

Bytes chorusRecord(int32_t order) {
  return SisterRecord(Chorus2_c::kPartId, order).value(200).value(1).value(300).value(0).value(900).value(0)
      .value(70).bytes();
}

// "StepData": position, length, then 128 steps of note and velocity, every byte the value + 1.
std::string stepData(int length, int firstVelocity) {
  std::string d;
  d += static_cast<char>(1);
  d += static_cast<char>(length + 1);
  for (int k = 0; k < 128; ++k) {
    d += static_cast<char>(61);
    d += static_cast<char>((k == 0 ? firstVelocity : 100) + 1);
  }
  return d;
}

Bytes sequencerRecord(const char* mode, const char* resolution, int32_t length, const std::string& data) {
  return SisterRecord(partId("SEQ1")).value(200).value(1).text(mode).text(resolution).value(length).value(2)
      .value(10).value(60).value(60).value(100).text(data).value(80).text("Load ").value(0).bytes();
}

// The shape preset a filter curve holds.
std::string filterPresetText(int preset) {
  LevelArray_c f(WaveROMVeltrane_c::kFilterPoints, false);
  filterShapePreset(preset, f);
  return f.textString();
}

// ---- The product with a sister program loaded into it ----

class MapperModules : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    logFolder = scratchFolder(std::string("MapperModules_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    synth->mapper().setLogFolder(PathName_c(logFolder.string()));
  }
  // Loads a program of the records as a host hands it over, with an empty log.
  void load(const std::vector<Bytes>& records) {
    fs::remove(logFolder / "Mapper.log");
    synth->setMappedCompletely(true);
    Bytes p = packedProgram(joined(records));
    ASSERT_GT(synth->setChunk(p.data(), static_cast<VstInt32>(p.size()), true), 0);
  }
  std::vector<std::string> messages() { return logMessages(logFolder / "Mapper.log"); }

  enum class Unit { Gen, Lfo, Env, Delay, Chorus, Seq, WaveMix };
  Part_c& part(Unit u, int n) {
    VeltraneTone_c& t = synth->tone(0);
    switch (u) {
      case Unit::Gen: return t.generator;
      case Unit::Lfo: return t.lfo[n];
      case Unit::Env: return t.envelope[n];
      case Unit::Delay: return *synth->instrument().effectInstance(VeltraneGlo_c::DelayMod, n);
      case Unit::Chorus: return *synth->instrument().effectInstance(VeltraneGlo_c::Chorus2, n);
      case Unit::Seq: return *synth->instrument().sequencer(0);
      case Unit::WaveMix: return *synth->waveStore(n);
    }
    return t.generator;
  }
  int32_t value(Unit u, int n, int index) { return part(u, n).getValue(0, index); }
  // Every value the module records may write.
  std::vector<int32_t> moduleTargets() {
    std::vector<int32_t> v;
    auto all = [&](Part_c& p) {
      for (int i = 0; i < p.getParaSet()->getCount(); ++i) v.push_back(p.getValue(0, i));
    };
    VeltraneTone_c& t = synth->tone(0);
    all(t.generator);
    for (int l = 0; l < 4; ++l) all(t.lfo[l]);
    for (EnvAHDSFR_c& e : t.envelope) all(e);
    all(*synth->instrument().sequencer(0));
    for (int s = 0; s < 6; ++s) {
      all(*synth->instrument().effectInstance(VeltraneGlo_c::DelayMod, s));
      all(*synth->instrument().effectInstance(VeltraneGlo_c::Chorus2, s));
    }
    for (int s = 0; s < 4; ++s) {
      v.push_back(synth->waveStore(s)->getValue(0, WaveROMVeltrane_c::PWaveMix));
      for (int c : {CurveFilter, CurveWaveA, CurveWaveB})
        v.push_back(static_cast<int32_t>(std::hash<std::string>()(synth->waveStore(s)->curveText(c))));
    }
    return v;
  }
  fs::path logFolder;
};

using U = MapperModules;

}  // namespace

// The figures of every conversion, record kind by record kind: what each sets and what it logs.
TEST_F(MapperModules, RecordConversionsTable) {
  struct Check {
    MapperModules::Unit unit;
    int n;
    int index;
    int32_t expected;
  };
  struct Case {
    const char* what;
    Start start;
    Bytes record;
    std::vector<Check> checks;
    std::vector<std::string> log;
  };
  using Un = MapperModules::Unit;
  const int32_t silent = synth->tone(0).generator.getParaSet()->getDesc(Gen::PFilVolume)->min;
  const std::string noiseFract = "Incompatible: Noise with unconvertible Fract-Sync setting";
  const std::string twoFilters = "Manual Check: Osc routing to two filters ...";
  const Case cases[] = {
      // LFOs: noise-like waves run four times as fast (rate x 4, note length six entries on).
      {"sample and hold, 2 Hz, no sync", Start::Digital, lfoRecord(1, "Sam&Ho", 200, " Off "),
       {{Un::Lfo, 1, LFO5_c::kWaveform, 7}, {Un::Lfo, 1, LFO5_c::kFrequency, 800},
        {Un::Lfo, 1, LFO5_c::kFrequencySync, -13}, {Un::Lfo, 1, LFO5_c::kDelay, 250},
        {Un::Lfo, 1, LFO5_c::kAttack, 500}, {Un::Lfo, 1, LFO5_c::kSymmetry, 40}, {Un::Lfo, 1, LFO5_c::kPhase, 30}},
       {}},
      {"noise at 1/4 becomes 1/16", Start::Digital, lfoRecord(0, "Noise ", 100, " 1/4 "),
       {{Un::Lfo, 0, LFO5_c::kWaveform, 6}, {Un::Lfo, 0, LFO5_c::kFrequency, 400},
        {Un::Lfo, 0, LFO5_c::kFrequencySync, 13}},
       {}},
      {"sine at 5/16 is copied", Start::Digital, lfoRecord(0, "Sine  ", 100, " 5/16"),
       {{Un::Lfo, 0, LFO5_c::kWaveform, 0}, {Un::Lfo, 0, LFO5_c::kFrequency, 100},
        {Un::Lfo, 0, LFO5_c::kFrequencySync, 19}},
       {}},
      {"noise at 5/16 is copied and logged", Start::Digital, lfoRecord(2, "Noise ", 100, " 5/16"),
       {{Un::Lfo, 2, LFO5_c::kFrequencySync, 19}}, {noiseFract}},
      {"noise at 1/32 has no length four times shorter", Start::Digital, lfoRecord(2, "Noise ", 100, "1/32 "),
       {{Un::Lfo, 2, LFO5_c::kFrequencySync, 16}}, {noiseFract}},
      {"an LFO order past the last LFO clamps", Start::Digital, lfoRecord(9, "Triang", 321, " Off "),
       {{Un::Lfo, 3, LFO5_c::kWaveform, 1}, {Un::Lfo, 3, LFO5_c::kFrequency, 321}}, {}},
      // Oscillators: octaves are 12 semitones; ranges are footages 32' (-2) to 2' (+2).
      {"digital octave +1, semitone +7", Start::Digital, digitalRecord(0, -20, 1, 7, 0, 1),
       {{Un::Gen, 0, Gen::PSemitone, 19}, {Un::Gen, 0, Gen::PCent, -20}, {Un::Gen, 0, Gen::PTrack, 0},
        {Un::Gen, 0, Gen::PFreeRun, 1}},
       {}},
      {"digital record of an analog generator", Start::Analog, digitalRecord(0, -20, 1, 7),
       {{Un::Gen, 0, Gen::PSemitone, 0}, {Un::Gen, 0, Gen::PCent, 0}}, {}},
      {"wave set -1/+1 at balance 40", Start::Digital, waveSetRecord(0, 0, "-1 ", 0, "+1 ", 40),
       {{Un::Gen, 0, Gen::PSemitone, -12}, {Un::WaveMix, 0, WaveROMVeltrane_c::PWaveMix, 40}}, {}},
      {"wave set -1/+1 at balance 100", Start::Digital, waveSetRecord(0, 0, "-1 ", 0, "+1 ", 100),
       {{Un::Gen, 0, Gen::PSemitone, 12}, {Un::WaveMix, 0, WaveROMVeltrane_c::PWaveMix, 100}}, {}},
      {"wave set 32' at balance 0", Start::Digital, waveSetRecord(0, 2, "32\"", 3, " 2\"", 0),
       {{Un::Gen, 0, Gen::PSemitone, -24}, {Un::WaveMix, 0, WaveROMVeltrane_c::PWaveMix, 0}}, {}},
      {"analog octave -1, semitone +7, waveform 30", Start::Analog, analogRecord(0, 30, -1, 7, -15, 0),
       {{Un::Gen, 0, Gen::PSemitone, -5}, {Un::Gen, 0, Gen::PCent, -15}, {Un::Gen, 0, Gen::PTrack, 1},
        {Un::Gen, 0, Gen::PFreeRun, 1},
        {Un::WaveMix, 0, WaveROMVeltrane_c::PWaveMix, 30}},
       {}},
      {"analog with a sub-oscillator", Start::Analog, analogRecord(0, 30, -1, 7, 0, 60),
       {{Un::Gen, 0, Gen::PSemitone, -17}, {Un::WaveMix, 0, WaveROMVeltrane_c::PWaveMix, 60}}, {}},
      {"noise generator", Start::Noise, noiseRecord(0), {}, {"Incompatible: Using Noise Gen 0"}},
      {"noise record of a digital generator", Start::Digital, noiseRecord(0), {}, {}},
      // Pans of a generator on both filters: level offsets of 20 log10 in 0.2 dB steps.
      {"pan -100 on both filters", Start::Dual, panRecord(0, -100),
       {{Un::Gen, 0, Gen::PFilVolume, -30 + 30}, {Un::Gen, 1, Gen::PFilVolume + 1, silent}}, {twoFilters}},
      {"pan +50 on both filters", Start::Dual, panRecord(0, 50),
       {{Un::Gen, 0, Gen::PFilVolume, -30 - 29}, {Un::Gen, 1, Gen::PFilVolume + 1, -30 + 17}}, {twoFilters}},
      {"pan of a generator on one filter", Start::Digital, panRecord(0, -100), {{Un::Gen, 0, Gen::PFilVolume, -30}},
       {}},
      // Filters.
      {"Silk filter", Start::Silk, moogRecord(0, "LP 24 ", 800, 40, 50),
       {{Un::Gen, 0, Gen::PFilFreq, 800}, {Un::Gen, 0, Gen::PFilResonance, 40}, {Un::Gen, 0, Gen::PFilPitTrack, 50}},
       {}},
      {"Silk record of a Cream filter", Start::Digital, moogRecord(0, "LP 24 ", 800, 40, 50),
       {{Un::Gen, 0, Gen::PFilFreq, 640}}, {}},
      {"Cream filter", Start::Digital, stateVariableRecord(0, "BP24", 1000, 20, 30),
       {{Un::Gen, 0, Gen::PFilFreq, 1000}, {Un::Gen, 0, Gen::PFilResonance, 20}, {Un::Gen, 0, Gen::PFilPitTrack, 30}},
       {}},
      {"Scream filter", Start::Scream, nonlinearRecord(0, "FLAT", 5000, 10, 20),
       {{Un::Gen, 0, Gen::PFilFreq, 5000}, {Un::Gen, 0, Gen::PFilResonance, 10}, {Un::Gen, 0, Gen::PFilPitTrack, 20}},
       {}},
      {"Comb filter", Start::Comb, combRecord(0, 2000, 60, 40),
       {{Un::Gen, 0, Gen::PFilFreq, 2000}, {Un::Gen, 0, Gen::PFilResonance, 60}, {Un::Gen, 0, Gen::PFilPitTrack, 40}},
       {"Warning: Comb Filter used for Osc/Fil 0"}},
      {"saturation of an active filter", Start::Digital, saturatorRecord(0, 70), {},
       {"Manual Check: Using Filter 0 Saturation (Matrix?)"}},
      {"saturation of generator 3", Start::Digital, saturatorRecord(3, 70), {}, {}},
      // Envelopes: times raw, syncs x 2.
      {"generator envelope", Start::Digital, adsfrRecord(0),
       {{Un::Env, 0, EnvAHDSFR_c::kATime, 10}, {Un::Env, 0, EnvAHDSFR_c::kDTime, 300},
        {Un::Env, 0, EnvAHDSFR_c::kSLevel, 500}, {Un::Env, 0, EnvAHDSFR_c::kFTime, -200},
        {Un::Env, 0, EnvAHDSFR_c::kRTime, 900}, {Un::Env, 0, EnvAHDSFR_c::kPitScale, 50},
        {Un::Env, 0, EnvAHDSFR_c::kVelScale, -50}, {Un::Env, 0, EnvAHDSFR_c::kACurve, 30},
        {Un::Env, 0, EnvAHDSFR_c::kDCurve, 150}, {Un::Env, 0, EnvAHDSFR_c::kFCurve, 90},
        {Un::Env, 0, EnvAHDSFR_c::kRCurve, 40}, {Un::Env, 0, EnvAHDSFR_c::kSync, 1},
        {Un::Env, 0, EnvAHDSFR_c::kASync, 800}, {Un::Env, 0, EnvAHDSFR_c::kDSync, 400},
        {Un::Env, 0, EnvAHDSFR_c::kFSync, -200}, {Un::Env, 0, EnvAHDSFR_c::kRSync, 3000},
        {Un::Env, 0, EnvAHDSFR_c::kHTime, 0}},
       {}},
      {"modulation envelope", Start::Digital, adsfrRecord(4), {{Un::Env, 8, EnvAHDSFR_c::kATime, 10}}, {}},
      {"filter envelope", Start::Digital, adsfrRecord(5), {{Un::Env, 4, EnvAHDSFR_c::kATime, 10}}, {}},
      {"amplitude envelope", Start::Digital, adsfrRecord(7), {{Un::Env, 11, EnvAHDSFR_c::kATime, 10}}, {}},
      {"five stages of the amplitude", Start::FiveStageAmp, fiveStageRecord(7), {},
       {"Incompatible: Using 5 Stage Envelope Amp"}},
      {"five stages of an ADSFR envelope", Start::Digital, fiveStageRecord(7), {}, {}},
      {"five stages of the modulation envelope", Start::Digital, fiveStageRecord(4), {}, {}},
      // Effects.
      {"delay", Start::Digital, delayRecord(2),
       {{Un::Delay, 2, 12, 30}, {Un::Delay, 2, 1, 500}, {Un::Delay, 2, 6, 7}, {Un::Delay, 2, 2, 50},
        {Un::Delay, 2, 4, 100}, {Un::Delay, 2, 8, 10}, {Un::Delay, 2, 5, 500},
        // "Fil " is a one-shot knob: +0.20 sets the high-pass to 121 Hz and reads "off" again.
        {Un::Delay, 2, 7, -101}, {Un::Delay, 2, 10, 20480}, {Un::Delay, 2, 11, 121}},
       {}},
      {"delay order past the last slot", Start::Digital, delayRecord(99), {{Un::Delay, 5, 1, 500}}, {}},
      {"chorus", Start::Digital, chorusRecord(1), {{Un::Chorus, 1, 1, 300}, {Un::Chorus, 1, 2, 900}}, {}},
      {"chorus order past the fourth", Start::Digital, chorusRecord(7), {{Un::Chorus, 3, 1, 300}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load({globalRecord(c.start).bytes(), c.record});
    EXPECT_TRUE(synth->mappedCompletely());
    for (const Check& k : c.checks) EXPECT_EQ(value(k.unit, k.n, k.index), k.expected) << k.index;
    EXPECT_EQ(messages(), c.log);
  }
}

TEST_F(MapperModules, FilterShapes) {
  struct Case {
    Start start;
    Bytes record;
    int preset;  // -1: the curve the program had
  };
  const Case cases[] = {
      {Start::Silk, moogRecord(0, "LP 12 ", 800, 0, 0), 2}, {Start::Silk, moogRecord(0, "BP 24 ", 800, 0, 0), 8},
      {Start::Silk, moogRecord(0, "HP 12 ", 800, 0, 0), 5},  {Start::Digital, stateVariableRecord(0, "HP24", 800, 0, 0), 6},
      {Start::Digital, stateVariableRecord(0, "BR24", 800, 0, 0), 11},
      {Start::Digital, stateVariableRecord(0, "LP2+", 800, 0, 0), -1},
      {Start::Scream, nonlinearRecord(0, "BP12", 800, 0, 0), 7}, {Start::Scream, nonlinearRecord(0, "FLAT", 800, 0, 0), 0},
      {Start::Comb, combRecord(0, 800, 0, 0), 12},
  };
  load({globalRecord(Start::Digital).bytes()});
  const std::string programCurve = synth->waveStore(0)->curveText(CurveFilter);
  for (const Case& c : cases) {
    load({globalRecord(c.start).bytes(), c.record});
    EXPECT_EQ(synth->waveStore(0)->curveText(CurveFilter), c.preset < 0 ? programCurve : filterPresetText(c.preset))
        << c.preset;
  }
}

// The wave stores take stock waves, move them by octaves and mix them as the sister waves did.
TEST_F(MapperModules, WaveStores) {
  WaveROMVeltrane_c& store = *synth->waveStore(0);
  // Levels in dB; a silent harmonic reads -97.
  auto level = [&](int curve, int harmonic) { return store.levelAt(curve, harmonic); };
  constexpr float kSilent = -90.0f, kSounding = -20.0f;
  // Two sines, the second two octaves up: its fundamental sits on harmonic 4.
  load({globalRecord(Start::Digital).bytes(), waveSetRecord(0, 0, "-1 ", 0, "+1 ", 40)});
  EXPECT_GT(level(CurveWaveA, 1), -1.0f);
  EXPECT_LT(level(CurveWaveA, 2), kSilent);
  EXPECT_LT(level(CurveWaveB, 1), kSilent);
  EXPECT_GT(level(CurveWaveB, 4), -1.0f);
  // An analog oscillator with a sub-oscillator: Wave B the square, Wave A saw and square an
  // octave up (nothing on odd harmonics).
  load({globalRecord(Start::Analog).bytes(), analogRecord(0, 50, 0, 0, 0, 60)});
  EXPECT_LT(level(CurveWaveA, 1), kSilent);
  EXPECT_GT(level(CurveWaveA, 2), kSounding);
  EXPECT_LT(level(CurveWaveA, 3), kSilent);
  EXPECT_GT(level(CurveWaveA, 4), kSounding);
  EXPECT_GT(level(CurveWaveB, 1), kSounding);
  EXPECT_LT(level(CurveWaveB, 2), kSilent);
  // Saturation morphs both waves toward the odd-harmonic profile: a sawtooth loses its even
  // harmonics.
  load({globalRecord(Start::Digital).bytes(), waveSetRecord(0, 2, " 0 ", 2, " 0 ", 0)});
  EXPECT_GT(level(CurveWaveA, 2), kSounding);
  load({globalRecord(Start::Digital).bytes(), waveSetRecord(0, 2, " 0 ", 2, " 0 ", 0), saturatorRecord(0, 100)});
  EXPECT_LT(level(CurveWaveA, 2), kSilent);
  EXPECT_LT(level(CurveWaveB, 2), kSilent);
  EXPECT_GT(level(CurveWaveA, 3), kSounding);
}

TEST_F(MapperModules, Arpeggiator) {
  load({globalRecord(Start::Digital).bytes(), sequencerRecord("Down    ", " 1/8 ", 8, stepData(8, 90))});
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kMode), static_cast<int32_t>(ArpMode::Down));
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kResolution), 10);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kLength), 8);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kOctaves), 2);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kSwing), 10);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kVeloBlend), 60);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kNoteLength), 80);
  EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kRestart), 0);
  std::string step;
  synth->instrument().sequencer(0)->getString(0, StepSeq2_c::kFirstStep, step);
  const std::string first = {1, 9, 61, 91, 51, 1, 1};
  EXPECT_EQ(step, first);
  synth->instrument().sequencer(0)->getString(0, StepSeq2_c::kFirstStep + 31, step);
  EXPECT_EQ(step, (std::string{1, 9, 61, 101, 51, 1, 1}));
  EXPECT_TRUE(messages().empty());
}

// A step text that is empty or cut short has no step character to take: the steps keep the
// defaults instead of reading before or past the text.
TEST_F(MapperModules, ArpeggiatorWithShortStepData) {
  for (const std::string& data : {std::string(), std::string("\x01"), stepData(8, 90).substr(0, 100)}) {
    SCOPED_TRACE(data.size());
    load({globalRecord(Start::Digital).bytes(), sequencerRecord("Up      ", "1/16 ", 8, data)});
    EXPECT_TRUE(synth->mappedCompletely());
    EXPECT_EQ(value(Unit::Seq, 0, StepSeq2_c::kLength), 8);
    std::string step;
    synth->instrument().sequencer(0)->getString(0, StepSeq2_c::kFirstStep, step);
    EXPECT_EQ(step, (std::string{1, 9, 61, 101, 51, 1, 1}));
  }
}

// Orders that name no generator, filter or envelope (the program parser refuses negative order
// words, so the records go to the mapper directly here): the record is consumed and nothing is
// written. LFO, chorus and delay records clamp theirs instead.
TEST_F(MapperModules, OrdersOutOfRange) {
  struct Kind {
    Start start;
    std::function<Bytes(int32_t)> record;
    std::vector<int32_t> badOrders;
  };
  const std::vector<int32_t> generatorBad = {INT_MIN, -1, 4, 8, 1000, INT_MAX};
  const std::vector<int32_t> filterBad = {INT_MIN, -1, 2, 3, 4, INT_MAX};
  const std::vector<int32_t> envelopeBad = {INT_MIN, -1, 8, 9, INT_MAX};
  const Kind kinds[] = {
      {Start::Digital, [](int32_t o) { return waveSetRecord(o, 5, "+2 ", 7, "-2 ", 30); }, generatorBad},
      {Start::Digital, [](int32_t o) { return digitalRecord(o, 5, 2, 3); }, generatorBad},
      {Start::Analog, [](int32_t o) { return analogRecord(o, 20, 2, 3, 4, 50); }, generatorBad},
      {Start::Noise, noiseRecord, generatorBad},
      {Start::Dual, [](int32_t o) { return panRecord(o, 60); }, generatorBad},
      {Start::Digital, [](int32_t o) { return saturatorRecord(o, 80); }, generatorBad},
      {Start::Silk, [](int32_t o) { return moogRecord(o, "HP 12 ", 900, 10, 10); }, filterBad},
      {Start::Digital, [](int32_t o) { return stateVariableRecord(o, "HP12", 900, 10, 10); }, filterBad},
      {Start::Scream, [](int32_t o) { return nonlinearRecord(o, "HP12", 900, 10, 10); }, filterBad},
      {Start::Comb, [](int32_t o) { return combRecord(o, 900, 10, 10); }, filterBad},
      {Start::Digital, adsfrRecord, envelopeBad},
      {Start::FiveStageAmp, fiveStageRecord, envelopeBad},
  };
  Mapper_c& mapper = synth->mapper();
  auto map = [&](const Bytes& b) {
    return mapper.mapPreset(chunk::readWord(b.data()), chunk::readWord(b.data() + 8), b.data(),
                            static_cast<int32_t>(b.size()), 0);
  };
  for (const Kind& k : kinds) {
    load({globalRecord(k.start).bytes()});
    const std::vector<int32_t> before = moduleTargets();
    fs::remove(logFolder / "Mapper.log");
    for (int32_t o : k.badOrders) {
      SCOPED_TRACE(o);
      const Bytes b = k.record(o);
      EXPECT_EQ(map(b), static_cast<int32_t>(b.size()));
      EXPECT_EQ(moduleTargets(), before);
      EXPECT_TRUE(messages().empty());
    }
  }
  // Clamped: LFO orders to 0..3, chorus orders to 0..3, delay orders to 0..5.
  load({globalRecord(Start::Digital).bytes()});
  struct Clamp {
    Bytes record;
    Unit unit;
    int n;
    int index;
    int32_t expected;
  };
  const Clamp clamps[] = {
      {lfoRecord(INT_MIN, "Triang", 321, " Off "), Unit::Lfo, 0, LFO5_c::kFrequency, 321},
      {lfoRecord(INT_MAX, "Triang", 322, " Off "), Unit::Lfo, 3, LFO5_c::kFrequency, 322},
      {chorusRecord(-3), Unit::Chorus, 0, 1, 300},
      {chorusRecord(INT_MAX), Unit::Chorus, 3, 1, 300},
      {delayRecord(INT_MIN), Unit::Delay, 0, 1, 500},
      {delayRecord(6), Unit::Delay, 5, 1, 500},
  };
  for (const Clamp& c : clamps) {
    const Bytes& b = c.record;
    EXPECT_EQ(map(b), static_cast<int32_t>(b.size()));
    EXPECT_EQ(value(c.unit, c.n, c.index), c.expected) << chunk::readWord(b.data() + 8);
  }
  // Generators 2 and 3 of a saturation record morph their waves but have no filter to log.
  GlobalRecord four = globalRecord(Start::Digital);
  for (int n = 1; n < 4; ++n) four.set(G::genOn(n), 1);
  four.set(G::varOn(1), 1);
  for (int32_t o : {2, 3}) {
    load({four.bytes(), saturatorRecord(o, 80)});
    EXPECT_TRUE(messages().empty()) << o;
  }
}

// Records cut short after their header, or after any field, are consumed: what they hold is
// mapped, the rest keeps the module's defaults.
TEST_F(MapperModules, CutRecordsAreConsumed) {
  const std::vector<Bytes> records = {lfoRecord(0, "Noise ", 100, " 5/16"), waveSetRecord(0, 1, "+1 ", 2, "-1 ", 30),
                                      digitalRecord(0, 3, 1, 1),      panRecord(0, 10),
                                      stateVariableRecord(0, "LP24", 900, 1, 2), adsfrRecord(0),
                                      delayRecord(0),                chorusRecord(0),
                                      sequencerRecord("Up      ", "1/16 ", 8, stepData(8, 90))};
  load({globalRecord(Start::Digital).bytes()});
  for (const Bytes& full : records) {
    for (size_t words = 3; words * 4 <= full.size(); ++words) {
      Bytes cut(full.begin(), full.begin() + static_cast<long>(words * 4));
      const int32_t size = static_cast<int32_t>(cut.size());
      chunk::writeWord(&cut[4], size);
      EXPECT_EQ(synth->mapper().mapPreset(chunk::readWord(cut.data()), 0, cut.data(), size, 0), size) << words;
    }
  }
  // And through a program: a record cut after its first field.
  Bytes cut(records[1].begin(), records[1].begin() + 16);
  chunk::writeWord(&cut[4], 16);
  load({globalRecord(Start::Digital).bytes(), cut});
  EXPECT_TRUE(synth->mappedCompletely());
}

// Sister matrix rows on the depth of another row follow that row; our own numbers go up to 24
// and take two digits, and rows the record did not write are not the sister's to renumber.
TEST_F(MapperModules, DepthDestinationsReadTheirWholeNumber) {
  VeltraneMatrix_c& m = synth->matrix();
  auto dest = [&](int row) {
    std::string t;
    m.getString(0, Matrix_c::kDestParam + row, t);
    return t;
  };
  Mapper_c& mapper = synth->mapper();
  mapper.beginProgram();
  m.setText(0, Matrix_c::kDestParam + 20, "Matrix   $Depth 12");
  m.setText(0, Matrix_c::kDestParam + 21, "Matrix   $Depth 1");
  ASSERT_EQ(dest(20).rfind("Matrix   $Depth 12", 0), 0u);
  GlobalRecord rec;
  rec.set(G::ModSource + 0, "Velocity        ").set(G::ModDest + 0, "Osc 1$Pitch     ").set(G::ModAmount + 0, 10);
  rec.set(G::ModSource + 1, "Velocity        ").set(G::ModDest + 1, "Matrix$Depth 1  ").set(G::ModAmount + 1, 20);
  const Bytes b = rec.bytes();
  ASSERT_EQ(mapper.mapPreset(G::kPartId, 0, b.data(), static_cast<int32_t>(b.size()), 0),
            static_cast<int32_t>(b.size()));
  EXPECT_EQ(dest(1).rfind("Matrix   $Depth 1", 0), 0u);
  EXPECT_EQ(dest(20).rfind("Matrix   $Depth 12", 0), 0u) << dest(20);
  EXPECT_EQ(dest(21).rfind("Matrix   $Depth 1", 0), 0u) << dest(21);
}

// End to end through the built library: a sister program handed over with setChunk plays at
// the pitch its oscillator settings give, logs exactly what could not be carried over, and the
// bank saved from it loads again as a native program, byte for byte.
TEST(MapperModulesHost, SisterProgramPlaysAndSavesNatively) {
  // The plug-in keeps its log in its own folder: a copy of it in a folder of the test's own.
  const fs::path folder = scratchFolder("MapperModulesHost");
  const fs::path plugin = folder / fs::path(VELTRANE_PLUGIN_PATH).filename();
  fs::copy_file(VELTRANE_PLUGIN_PATH, plugin);
  const fs::path log = folder / "Mapper.log";

  GlobalRecord global = globalRecord(Start::FiveStageAmp);
  global.set(G::MainVol, 0);
  const Bytes program = packedProgram(joined({
      global.bytes(),
      waveSetRecord(0, 0, " 0 ", 0, " 0 ", 0),          // sines
      digitalRecord(0, 0, 1, 7),                        // an octave and a fifth up
      stateVariableRecord(0, "LP12", 20000, 0, 0),      // open
      lfoRecord(0, "Noise ", 100, " 5/16"),             // logged
      fiveStageRecord(7),                               // logged
      noiseRecord(0),                                   // generator 0 is digital: nothing
  }));

  std::vector<uint8_t> bank;
  {
    vhost::TestHost host;
    ASSERT_TRUE(host.load(plugin.string())) << host.error();
    host.start(44100.0f, 256);
    ASSERT_GT(host.setChunk(program, true), 0);
    // The note ends before the bank is saved: the slot's count of held notes is stored too.
    const vhost::Channels out = host.render({vhost::noteOn(0, 57), vhost::noteOff(22050, 57)}, 44100);
    // A3 (220 Hz) up 19 semitones.
    const double expected = 220.0 * std::pow(2.0, 19.0 / 12.0);
    EXPECT_NEAR(vhost::fundamentalFrequency(out[0], 8192, 22050, 44100.0, 100.0, 2000.0), expected, expected * 0.003);
    EXPECT_GT(vhost::rms(out[0], 8192, 22050), 0.01);
    const std::vector<std::string> expectedLog = {"Incompatible: Noise with unconvertible Fract-Sync setting",
                                                  "Incompatible: Using 5 Stage Envelope Amp"};
    EXPECT_EQ(logMessages(log), expectedLog);
    bank = host.getChunk(false);
    ASSERT_FALSE(bank.empty());

    // An analog generator with a sub-oscillator: a sawtooth five semitones up, its square an
    // octave below that, through a Silk filter, an ADSFR amplitude envelope and a delay.
    GlobalRecord analog = globalRecord(Start::Analog);
    analog.set(G::varType(0), " Silk           ").set(G::MainVol, 0);
    const Bytes second = packedProgram(joined({
        analog.bytes(),
        analogRecord(0, 0, 0, 5, 0, 60),
        moogRecord(0, "LP 24 ", 20000, 0, 0),
        adsfrRecord(7),
        delayRecord(0),
        chorusRecord(1),
    }));
    fs::remove(log);
    ASSERT_GT(host.setChunk(second, true), 0);
    const vhost::Channels sub = host.render({vhost::noteOn(0, 69), vhost::noteOff(22050, 69)}, 44100);
    const double subExpected = 440.0 * std::pow(2.0, -7.0 / 12.0);
    EXPECT_NEAR(vhost::fundamentalFrequency(sub[0], 8192, 22050, 44100.0, 100.0, 2000.0), subExpected,
                subExpected * 0.003);
    EXPECT_FALSE(fs::exists(log));  // everything of it could be carried over
  }
  fs::remove(log);
  vhost::TestHost again;
  ASSERT_TRUE(again.load(plugin.string())) << again.error();
  again.start(44100.0f, 256);
  ASSERT_GT(again.setChunk(bank, false), 0);
  EXPECT_EQ(again.getChunk(false), bank);
  // Nothing of the saved bank went through the import again.
  EXPECT_FALSE(fs::exists(log));
  const vhost::Channels out = again.render({vhost::noteOn(0, 57)}, 22050);
  const double expected = 220.0 * std::pow(2.0, 19.0 / 12.0);
  EXPECT_NEAR(vhost::fundamentalFrequency(out[0], 8192, 22050, 44100.0, 100.0, 2000.0), expected, expected * 0.003);
}

}  // namespace mapper_modules_test
