// What follows a parameter change across parts: the polyphony from "Voices", the effect an
// FX slot runs, the effect targets of matrix rows, the LFO modes, the FM high-pass mode, the
// usage marks and lamps and the amount range of matrix rows. In the product itself, and
// measured in the sound of the built library through the binary interface.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/GuiTags.h"
#include "voice/SharedBlocks.h"
#include "shell/SynGlo_c.h"
#include "instrument/Veltrane_c.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_reactions_test {

using namespace vhost;
using namespace vprog;

namespace {

constexpr double kRate = 44100.0;
constexpr int kVoicesMax = 13;
constexpr int kFxTypeMax = 13;
constexpr int kTypeFilter = 8, kTypeReverb = 12, kTypeEq = 7, kTypeChorus2 = 1;
constexpr int kSourceLfo1 = 12, kSourceConstant = 33, kSourceModWheel = 2, kSourceVelocity = 1;
// The effect filter's entries of FX slot 1.
constexpr int kFilterCutoffEntry = 503 + 34 + 3;
constexpr int kFilterModDepthEntry = 503 + 34 + 7;
// Filter 1's "Route Balance": at -100 all of its sound goes to FX slot 1 (route 1), none to slot 2.
constexpr int kRouteBalanceEntry = 60 + 12;

double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
int64_t at(double seconds) { return static_cast<int64_t>(seconds * kRate); }

double amplitude(const std::vector<float>& x, double from, double to, double f) {
  return toneAmplitude(x, static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate), f, kRate);
}

struct Player {
  explicit Player(int block = 256) {
    ok = host.load(VELTRANE_PLUGIN_PATH);
    if (ok) host.start(static_cast<float>(kRate), block);
  }
  // A program made in code, as a host loads a stored sound.
  bool load(const std::vector<uint8_t>& chunk) { return !chunk.empty() && host.setChunk(chunk, true) > 0; }
  TestHost host;
  bool ok = false;
};

// The product opened in the test; settings go through its host-parameter map.
class Reactions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(builder.ok());
    synth = &builder.synth();
    synth->setSampleRate(static_cast<float>(kRate));
  }
  void set(int entry, int32_t value) { ASSERT_TRUE(builder.set(entry, value)) << entry << " " << value; }
  int32_t tag(int entry) {
    Part_c* part = nullptr;
    int parameter = -1, copy = 0;
    synth->resolveMapEntry(entry, part, parameter, copy);
    return part != nullptr ? part->getValue(0, parameter) : -99;
  }
  int destination(const char* text) {
    const int d = builder.destinationValue(text);
    EXPECT_GE(d, -1) << "no destination " << text;
    return d;
  }
  void row(int r, int source, int amount, const char* dest) {
    ASSERT_TRUE(builder.setRow(r, source, amount / 10000.0, dest)) << dest;
  }
  ProgramBuilder builder;
  Veltrane_c* synth = nullptr;
};

}  // namespace

// ---- In the product ----------------------------------------------------------------------------

TEST_F(Reactions, VoicesSetThePolyphonyAndTheMonoFlag) {
  struct Case {
    int value, polyphony;
    bool mono;
  };
  for (const Case c : {Case{0, 1, true}, Case{1, 1, false}, Case{7, 8, false}, Case{10, 16, false}, Case{13, 32, false},
                       Case{0, 1, true}}) {
    SCOPED_TRACE(c.value);
    set(kVoicesEntry, c.value);
    EXPECT_EQ(synth->instrument().polyphony(), c.polyphony);
    EXPECT_EQ(synth->instrument().isMono(), c.mono);
  }
}

TEST_F(Reactions, AnFxTypeMakesItsInstanceTheSlotsEffectAndListsItsDestinations) {
  VeltraneInst_c& inst = synth->instrument();
  // After open every slot runs the instance of its type, and only that one is enabled.
  for (int s = 0; s < 6; ++s)
    for (int type = 0; type <= kFxTypeMax; ++type) {
      const bool chosen = type == synth->globals().getValue(0, VeltraneGlo_c::fxTypeIndex(s));
      EXPECT_EQ(inst.effectInstance(type, s)->isEnabled(), chosen) << s << " " << type;
      if (chosen) {
        EXPECT_EQ(inst.currentEffect(s), inst.effectInstance(type, s));
      }
    }
  const VariatorInst_c* before = inst.currentEffect(3);
  set(fxEntry(3, FxType), kTypeReverb);
  EXPECT_FALSE(before->isEnabled());
  EXPECT_EQ(inst.currentEffect(3), inst.effectInstance(kTypeReverb, 3));
  EXPECT_TRUE(inst.currentEffect(3)->isEnabled());
  EXPECT_GE(destination("Fx4 Revrb$Room-Size "), 175);
  // The same type again rebuilds the list but keeps the instance running.
  const int retired = synth->matrix().retiredLists();
  set(fxEntry(3, FxType), kTypeReverb);
  EXPECT_EQ(synth->matrix().retiredLists(), retired + 1);
  EXPECT_EQ(inst.currentEffect(3), inst.effectInstance(kTypeReverb, 3));
  EXPECT_TRUE(inst.currentEffect(3)->isEnabled());
  // A pasted module names its type by part id.
  synth->setEffectSlotTypeById(2, VeltraneInst_c::kEffectIds[kTypeEq]);
  EXPECT_EQ(synth->globals().getValue(0, VeltraneGlo_c::fxTypeIndex(2)), kTypeEq);
  EXPECT_EQ(inst.currentEffect(2), inst.effectInstance(kTypeEq, 2));
}

// What the matrix's effect rows are bound to: the destination list, every row's value and
// text, the 24 effect targets and the input each slot's running effect reads.
struct EffectRowState {
  std::string codes;
  std::vector<int32_t> values;
  std::vector<std::string> texts;
  std::vector<std::string> targets;
  std::vector<const void*> inputs;
  bool operator==(const EffectRowState&) const = default;
};

EffectRowState effectRowState(Veltrane_c& s) {
  EffectRowState st;
  VeltraneMatrix_c& m = s.matrix();
  st.codes = m.currentDestinations().getCodes();
  for (int r = 0; r < Matrix_c::kRows; ++r) {
    const Parameter_c* p = m.getParameter(0, Matrix_c::kDestParam + r);
    st.values.push_back(p->value);
    st.texts.emplace_back(p->textBuffer());
  }
  for (int n = 0; n < VeltraneMatrix_c::kEffectTargets; ++n) {
    const VeltraneMatrix_c::EffectTarget& t = m.effectTarget(n);
    st.targets.push_back(t.name + "/" + std::to_string(t.slot) + "/" + std::to_string(t.type) + "/" +
                         std::to_string(t.parameter) + "/" + std::to_string(s.effectTargetInput(n)));
    st.inputs.push_back(s.effectTargetEffect(n));
  }
  for (int slot = 0; slot < 6; ++slot)
    for (int i = 0; i < VariatorInst_c::kMaxModInputs; ++i) st.inputs.push_back(s.instrument().currentEffect(slot)->modInputStart(i));
  return st;
}

// A load sets all six slots before it rebuilds the destinations once: the rows of later slots
// (whose values count the rows of the slots before them) end up as a fresh rebuild puts them,
// and as they were when the program was made, whether it comes alone or in a bank.
TEST_F(Reactions, ALoadThatChangesEverySlotBindsTheRowsAsAFreshRebuild) {
  set(fxEntry(0, FxType), kTypeFilter);
  set(fxEntry(2, FxType), kTypeReverb);
  set(fxEntry(5, FxType), kTypeEq);
  row(0, kSourceConstant, 5000, "Fx1 Filtr$Cutoff    ");
  row(1, kSourceLfo1, 3000, "Fx3 Revrb$Room-Size ");
  row(2, kSourceLfo1, 3000, "Fx6 ParEQ$Gain 2    ");
  row(3, kSourceModWheel, 2000, "Fx2 Crush$Cutoff    ");
  row(4, kSourceLfo1, 3000, "Fx6 ParEQ$Gain 2    ");
  row(5, kSourceVelocity, 1000, "Osc 2    $Pitch     ");
  const EffectRowState made = effectRowState(*synth);
  ASSERT_EQ(made.values[0], destination("Fx1 Filtr$Cutoff    "));
  ASSERT_EQ(made.values[2], destination("Fx6 ParEQ$Gain 2    "));
  std::vector<uint8_t> program = builder.chunk();
  void* data = nullptr;
  const int32_t size = synth->getChunk(&data, false);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

  int32_t types[6] = {};
  for (int slot = 0; slot < 6; ++slot) types[slot] = synth->globals().getValue(0, VeltraneGlo_c::fxTypeIndex(slot));
  // The program alone, in a bank, and the after-load steps alone (as a load that waited for
  // the render lock runs them, after the parse set the types without their reactions); last
  // a program whose effects the slots already run (the list stays, the rows change).
  for (const char* way : {"program", "bank", "after-load steps", "same effects"}) {
    SCOPED_TRACE(way);
    if (way[0] == 's') {
      row(1, kSourceLfo1, 3000, "Fx3 Revrb$Damp      ");
      row(6, kSourceLfo1, 3000, "Fx6 ParEQ$Q 1       ");
      way = "program";
    } else {
      for (int slot = 0; slot < 6; ++slot) set(fxEntry(slot, FxType), slot % 2 == 0 ? 4 : kTypeChorus2);
    }
    ASSERT_NE(effectRowState(*synth), made);
    if (way[0] == 'a') {
      for (int slot = 0; slot < 6; ++slot) synth->globals().getParaSet()->setValue(0, VeltraneGlo_c::fxTypeIndex(slot), types[slot]);
      synth->afterInstrumentProgramLoad(0);
    } else {
      std::vector<uint8_t>& chunk = way[0] == 'b' ? bank : program;
      ASSERT_GT(synth->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), way[0] == 'p'), 0);
    }
    const EffectRowState loaded = effectRowState(*synth);
    EXPECT_EQ(loaded.codes, made.codes);
    EXPECT_EQ(loaded.values, made.values);
    EXPECT_EQ(loaded.texts, made.texts);
    EXPECT_EQ(loaded.targets, made.targets);
    EXPECT_EQ(loaded.inputs, made.inputs);
    synth->matrix().rebuildDestinations();
    EXPECT_TRUE(effectRowState(*synth) == loaded);
  }
}

TEST_F(Reactions, RowsOnAnEffectInputShareATargetThatConnectsTheInput) {
  set(fxEntry(0, FxType), kTypeFilter);
  VariatorInst_c* filter = synth->getEffectInstance(kTypeFilter, 0);
  constexpr int kCutoffInput = 2;  // "Wet;Drive;Cutoff;..."
  row(0, kSourceConstant, 5000, "Fx1 Filtr$Cutoff    ");
  row(1, kSourceLfo1, 3000, "Fx1 Filtr$Cutoff    ");
  row(2, kSourceLfo1, 3000, "Fx1 Filtr$Resonance ");
  EXPECT_EQ(synth->effectTargetEffect(0), filter);
  EXPECT_EQ(synth->effectTargetInput(0), kCutoffInput);
  EXPECT_EQ(synth->effectTargetInput(1), 3);
  EXPECT_EQ(synth->effectTargetEffect(2), nullptr);
  EXPECT_EQ(filter->modInputStart(kCutoffInput), synth->effectRecord(0));
  EXPECT_EQ(filter->modInputStart(3), synth->effectRecord(1));
  EXPECT_EQ(synth->tone(31).boundEffectTargets(), 24);
  // Another type in the slot: the filter's inputs read their default blocks again.
  set(fxEntry(0, FxType), kTypeEq);
  EXPECT_EQ(filter->modInputStart(kCutoffInput), SharedZeroBlock);
  EXPECT_EQ(filter->modInputStart(3), SharedZeroBlock);
  EXPECT_NE(synth->effectTargetEffect(0), filter);
  EXPECT_EQ(synth->effectTargetInput(0), -1);  // no name of the equaliser is in the kept text
  // A seventh slot binds nothing.
  synth->setEffectTarget(5, kTypeFilter, 6, kCutoffInput);
  EXPECT_EQ(synth->effectTargetEffect(5), nullptr);
}

TEST_F(Reactions, AmountRangeFollowsDepthRowsToAPitch) {
  row(0, kSourceLfo1, 1000, "Matrix   $Depth 6   ");
  row(5, kSourceLfo1, 1000, "Osc 2    $Pitch     ");
  row(1, kSourceLfo1, 1000, "Matrix   $Depth 3   ");
  row(2, kSourceLfo1, 1000, "Matrix   $Depth 2   ");
  row(3, kSourceLfo1, 1000, "Filter 1 $Frequency ");
  row(4, kSourceLfo1, 1000, "Main     $Pitch     ");
  const int expected[] = {48, 0, 0, 0, 48, 48};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(synth->matrixAmountRange(r), expected[r]) << r;
}

TEST_F(Reactions, LfoModeMonFillsTheSharedRecordAndNrmClearsIt) {
  set(lfoEntry(1, LfoFrequency), 400);
  set(lfoEntry(1, LfoMode), 1);
  LfoSyncInfo info;
  synth->tone(0).lfo[1].syncInfo(info);
  EXPECT_GT(info.rate, 0.0);
  EXPECT_DOUBLE_EQ(synth->instrument().lfoSync(1).rate, info.rate);
  EXPECT_NEAR(synth->instrument().lfoSync(1).rate * kRate, 4.0, 1e-9);
  // A change of the rate reaches the shared record.
  set(lfoEntry(1, LfoFrequency), 200);
  EXPECT_NEAR(synth->instrument().lfoSync(1).rate * kRate, 2.0, 1e-9);
  EXPECT_EQ(synth->instrument().lfoSync(0).rate, 0.0);
  set(lfoEntry(1, LfoMode), 0);
  EXPECT_EQ(synth->instrument().lfoSync(1).rate, 0.0);
}

TEST_F(Reactions, OscFmHighPassModeReachesEveryGenerator) {
  for (int mode : {2, 1, 0}) {
    set(kFmHighPassTag, mode);
    for (int v = 0; v < 32; ++v) EXPECT_EQ(synth->tone(v).generator.fmHighPassMode(), mode) << v;
  }
}

TEST_F(Reactions, UsageMarksAndControllerLamps) {
  constexpr int kOscUsedTag = 1272, kFilUsedTag = 1276, kLfoUsedTag = 1283;
  constexpr int kLampVelocity = tags::kUsageVelocity, kLampModWheel = tags::kUsageModWheel;
  // The default program: oscillator 1 with its filter.
  EXPECT_EQ(tag(kOscUsedTag), 1);
  EXPECT_EQ(tag(kOscUsedTag + 1), 0);
  EXPECT_EQ(tag(kFilUsedTag), 1);
  set(oscEntry(1, OscOn), 1);
  EXPECT_EQ(tag(kOscUsedTag + 1), 1);
  EXPECT_EQ(tag(kFilUsedTag + 1), 1);
  set(filterEntry(1, FilOn), 0);
  EXPECT_EQ(tag(kFilUsedTag + 1), 0);
  EXPECT_EQ(tag(kLfoUsedTag + 2), 0);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::MatrixPageBUsed), 0);
  row(14, kSourceLfo1 + 2, 2000, "Osc 1    $Wave Mix  ");
  EXPECT_EQ(tag(kLfoUsedTag + 2), 1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::MatrixPageBUsed), 1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::MatrixPageAUsed), 0);

  EXPECT_EQ(tag(kLampModWheel), 0);
  row(3, kSourceModWheel, 2000, "Osc 1    $Wave Mix  ");
  EXPECT_EQ(tag(kLampModWheel), 1);
  set(matrixAmountEntry(3), 0);  // a row without amount uses nothing
  EXPECT_EQ(tag(kLampModWheel), 0);
  // Velocity: "Vel->Vol", a filter's velocity tracking, or a row.
  set(1235, 0);
  for (int k = 0; k < 4; ++k) set(filterEntry(k, 5), 0);
  EXPECT_EQ(tag(kLampVelocity), 0);
  row(4, kSourceVelocity, 2000, "Osc 1    $Wave Mix  ");
  EXPECT_EQ(tag(kLampVelocity), 1);
}

// ---- Through the built library ----------------------------------------------------------------

TEST(ReactionsSound, VoicesZeroPlaysOneVoiceLegatoAndReturnsToTheHeldKey) {
  for (int voices : {0, 10}) {
    SCOPED_TRACE(voices);
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    p.host.setParameter(kVoicesEntry, static_cast<float>(voices) / kVoicesMax);
    EXPECT_EQ(p.host.parameterDisplay(kVoicesEntry), voices == 0 ? "mono" : " 16 ");
    const Channels out =
        p.host.render({noteOn(0, 60, 100), noteOn(at(0.3), 67, 100), noteOff(at(0.7), 67)}, at(1.2));
    ASSERT_EQ(out.size(), 2u);
    const double low = amplitude(out[0], 0.05, 0.28, hz(60));
    ASSERT_GT(low, 0.05);
    EXPECT_GT(amplitude(out[0], 0.4, 0.68, hz(67)), 0.5 * low);
    if (voices == 0) {
      EXPECT_LT(amplitude(out[0], 0.4, 0.68, hz(60)), 0.01 * low);  // one voice: the upper key took it
      EXPECT_GT(amplitude(out[0], 0.85, 1.15, hz(60)), 0.5 * low);   // and hands it back
    } else {
      EXPECT_GT(amplitude(out[0], 0.4, 0.68, hz(60)), 0.5 * low);
    }
    EXPECT_LT(amplitude(out[0], 0.85, 1.15, hz(67)), 0.05 * low);
  }
}

// "Voices" set while the plug-in runs: one note more than the voices steals the oldest.
TEST(ReactionsSound, VoicesChangedWhileRunningSetHowManyNotesSound) {
  struct Case {
    int value, voices;
  };
  for (const Case c : {Case{3, 3}, Case{10, 16}, Case{13, 32}}) {
    SCOPED_TRACE(c.voices);
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    p.host.render({}, 2048);
    p.host.setParameter(kVoicesEntry, static_cast<float>(c.value) / kVoicesMax);
    const int notes = std::min(c.voices + 1, 32);
    std::vector<TimedMidi> events;
    std::vector<double> f;
    for (int i = 0; i < notes; ++i) {
      const int note = 40 + 2 * i;
      f.push_back(hz(note));
      events.push_back(noteOn(i < notes - 1 ? 0 : at(0.5), note, 100));
    }
    const Channels out = p.host.render(events, at(1.2));
    ASSERT_EQ(out.size(), 2u);
    std::vector<double> a;
    for (double x : f) a.push_back(amplitude(out[0], 0.7, 1.2, x));
    const double top = *std::max_element(a.begin(), a.end());
    ASSERT_GT(top, 0.01);
    const int sounding = static_cast<int>(std::count_if(a.begin(), a.end(), [&](double x) { return x > 0.25 * top; }));
    EXPECT_EQ(sounding, c.voices);
    EXPECT_GT(a.back(), 0.25 * top);  // the newest note always sounds
  }
}

// Switching an FX slot's type while audio runs hands the slot to the new type's effect: a flat
// equaliser leaves the tone as it was, the effect filter at its lowest cutoff silences it.
TEST(ReactionsSound, FxTypeSwitchedWhileAudioRunsTakesOverTheSlot) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  p.host.setParameter(kRouteBalanceEntry, 0.0f);
  p.host.render({noteOn(0, 69, 100)}, at(0.5));
  Channels out = p.host.render({}, at(0.3));
  const double dry = rms(out[0], 0, out[0].size());
  ASSERT_GT(dry, 0.01);
  // The parametric equaliser with its flat defaults: the dry level.
  p.host.setParameter(fxEntry(0, FxType), static_cast<float>(kTypeEq) / kFxTypeMax);
  p.host.setParameter(fxEntry(0, FxOn), 1.0f);
  out = p.host.render({}, at(0.3));
  EXPECT_NEAR(rms(out[0], 0, out[0].size()), dry, dry * 0.01);
  // The effect filter as a low-pass at its lowest cutoff, without its sweep.
  p.host.setParameter(fxEntry(0, FxType), static_cast<float>(kTypeFilter) / kFxTypeMax);
  EXPECT_EQ(p.host.parameterDisplay(fxEntry(0, FxType)), "FILTER         ");
  p.host.setParameter(kFilterModDepthEntry, 0.0f);
  p.host.setParameter(kFilterCutoffEntry, 0.0f);
  p.host.render({}, at(0.2));
  out = p.host.render({}, at(0.3));
  EXPECT_LT(rms(out[0], 0, out[0].size()), dry * 0.05);
  EXPECT_EQ(nonFiniteCount(out[0], 0, out[0].size()), 0u);
  // Back to the flat equaliser: the dry tone again.
  p.host.setParameter(fxEntry(0, FxType), static_cast<float>(kTypeEq) / kFxTypeMax);
  p.host.render({}, at(0.1));
  out = p.host.render({}, at(0.3));
  EXPECT_NEAR(rms(out[0], 0, out[0].size()), dry, dry * 0.01);
}

// A row from "Constant" on the effect filter's cutoff input opens the filter: +0.375, doubled
// for a unipolar source, moves the cutoff from 20 Hz three quarters up its range.
TEST(ReactionsSound, MatrixRowOnAnEffectInputModulatesThatEffect) {
  std::vector<double> level;
  for (double amount : {0.0, 0.375}) {
    ProgramBuilder b;
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(b.set(fxEntry(0, FxType), kTypeFilter) && b.set(fxEntry(0, FxOn), 1));
    ASSERT_TRUE(b.set(kFilterModDepthEntry, 0) && b.set(kFilterCutoffEntry, 20) && b.set(kRouteBalanceEntry, -100));
    ASSERT_TRUE(b.setRow(0, kSourceConstant, amount, "Fx1 Filtr$Cutoff    "));
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    ASSERT_TRUE(p.load(b.chunk()));
    const Channels out = p.host.render({noteOn(0, 69, 100)}, at(0.8));
    level.push_back(rms(out[0], at(0.4), out[0].size()));
    EXPECT_EQ(nonFiniteCount(out[0], 0, out[0].size()), 0u);
  }
  EXPECT_GT(level[1], 0.01);
  EXPECT_LT(level[0], level[1] * 0.05);
}

namespace {

// The phase (radians, absolute time) of the amplitude modulation at `rate` Hz of a tone at f.
double modulationPhase(const std::vector<float>& x, double from, double to, double f, double rate) {
  constexpr double kWindow = 0.01;
  double s = 0.0, c = 0.0;
  for (double t = from; t + kWindow <= to; t += kWindow) {
    const double e = amplitude(x, t, t + kWindow * 2.0, f);
    const double mid = t + kWindow;
    s += e * std::sin(2.0 * std::numbers::pi * rate * mid);
    c += e * std::cos(2.0 * std::numbers::pi * rate * mid);
  }
  return std::atan2(s, c);
}

double phaseDistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2.0 * std::numbers::pi);
  return d > std::numbers::pi ? 2.0 * std::numbers::pi - d : d;
}

}  // namespace

// LFO 1 at 4 Hz on the main volume; the second note starts 16.5 cycles after the first, when
// the first voice has long ended (so there is no running LFO to copy). In "Mon" both follow
// the instrument's one phase; in "Nrm" each starts its own, half a cycle apart.
TEST(ReactionsSound, LfoModeMonSharesOnePhaseAcrossVoices) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    ProgramBuilder b;
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(b.set(lfoEntry(0, LfoFrequency), 400) && b.set(lfoEntry(0, LfoWave), 0) &&
                b.set(lfoEntry(0, LfoMode), mode));
    ASSERT_TRUE(b.setRow(0, kSourceLfo1, 0.5, "Main     $Volume    "));
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    ASSERT_TRUE(p.load(b.chunk()));
    const Channels out =
        p.host.render({noteOn(0, 69, 100), noteOff(at(0.6), 69), noteOn(at(4.125), 76, 100)}, at(4.9));
    const double first = modulationPhase(out[0], 0.1, 0.6, hz(69), 4.0);
    const double second = modulationPhase(out[0], 4.25, 4.85, hz(76), 4.0);
    if (mode == 1)
      EXPECT_LT(phaseDistance(first, second), 0.2);
    else
      EXPECT_GT(phaseDistance(first, second), std::numbers::pi - 0.3);
  }
}

// The FX slot's type switched from another thread while the audio thread renders: every
// switch waits for the block in progress, and the sound stays finite throughout.
TEST(ReactionsRace, FxTypeSwitchedFromAnotherThreadWhileRendering) {
  Player p(64);
  ASSERT_TRUE(p.ok) << p.host.error();
  p.host.setParameter(fxEntry(0, FxOn), 1.0f);
  p.host.setParameter(fxEntry(1, FxOn), 1.0f);
  std::atomic<bool> done{false};
  std::atomic<size_t> bad{0};
  std::thread audio([&] {
    p.host.processBlock({noteOn(0, 69, 100), noteOn(0, 76, 100)}, 64);
    while (!done.load()) {
      p.host.processBlock({}, 64);
      for (const auto& channel : p.host.blockOutputs())
        for (int i = 0; i < 64; ++i) bad += std::isfinite(channel[i]) ? 0 : 1;
    }
  });
  const int types[] = {kTypeFilter, kTypeChorus2, 11, kTypeEq, 13, kTypeReverb, kTypeFilter};
  for (int round = 0; round < 3; ++round)
    for (int type : types) {
      p.host.setParameter(fxEntry(round % 2, FxType), static_cast<float>(type) / kFxTypeMax);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0u);
  EXPECT_EQ(p.host.parameterDisplay(fxEntry(0, FxType)), "FILTER         ");
  // The last switch holds: the filter runs in slot 1.
  const Channels out = p.host.render({}, 4096);
  EXPECT_EQ(nonFiniteCount(out[0], 0, out[0].size()), 0u);
}

TEST(ReactionsSound, HeaviestProgramLoadsAndSounds) {
  std::string error;
  const std::vector<uint8_t> chunk = heaviestProgram(&error);
  ASSERT_FALSE(chunk.empty()) << error;
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  ASSERT_TRUE(p.load(chunk));
  EXPECT_EQ(p.host.parameterDisplay(kVoicesEntry), " 32 ");
  for (int s = 0; s < 6; ++s) EXPECT_EQ(p.host.parameterDisplay(fxEntry(s, FxOn)), "On ") << s;
  // All four low-pass stages of every filter stage run: "LP+24", and an offset short of its
  // infinite end (which switches the stages off).
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.host.parameterDisplay(filterEntry(k, FilLpType)), "LP+24") << k;
    EXPECT_EQ(p.host.parameterDisplay(filterEntry(k, FilLpOffset)), "12") << k;
  }
  std::vector<TimedMidi> chord;
  for (int i = 0; i < 8; ++i) chord.push_back(noteOn(0, 36 + 5 * i, 100));
  const Channels out = p.host.render(chord, at(0.5));
  EXPECT_EQ(nonFiniteCount(out[0], 0, out[0].size()), 0u);
  EXPECT_GT(rms(out[0], at(0.2), out[0].size()), 0.01);
}

}  // namespace veltrane_reactions_test
