#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/ParaSet_c.h"
#include "oscillator/render/GenVeltraneRig.h"
#include "platform/os/Random.h"
#include "voice/Modulator_c.h"
#include "voice/Tone_c.h"

namespace tone_test {

namespace {

struct FakeInstrument : ToneInstrument {
  float pressureValue = 0.0f;
  float alternate = -1.0f;
  float cells[6][2] = {};  // per ControllerInput: value, value - 1
  float channelPressure() const override { return pressureValue; }
  float alternatingValue() const override { return alternate; }
  const float* controllerInput(ControllerInput which, bool minusOne) const override {
    return &cells[static_cast<int>(which)][minusOne ? 1 : 0];
  }
};

struct FakeSynth : ToneSynth {
  FakeInstrument instrument;
  float velCurve = 0.0f;
  int32_t mwSource = 0;
  int32_t atSource = 1;
  float bendUp = 2.0f;
  float bendDown = -1.0f;
  float semitone = 1.0f;
  ToneInstrument* toneInstrument(int32_t index) override { return index == 0 || index == 1 ? &instrument : nullptr; }
  float velocityCurve() override { return velCurve; }
  int32_t controllerSourceSetting(int32_t, bool aftertouch) override { return aftertouch ? atSource : mwSource; }
  float pitchBendUpAmount(int32_t) override { return bendUp; }
  float pitchBendDownAmount(int32_t) override { return bendDown; }
  float tuningSemitoneFactor() override { return semitone; }
};

// A part with integer parameters 0..count-1 ranging -1..300, two copies (instruments 0, 1).
class IntPart : public Part_c {
public:
  explicit IntPart(int count) {
    createParaSet(nullptr, 2, count);
    Parameter_c* p = paraSet->getCopy(0);
    for (int i = 0; i < count; ++i) Modulator_c::declareNumber(p[i], "P", "", -1, 300, -1, 0, 0.0f);
    paraSet->initCopies();
  }
};

// The matrix layout the product uses: sources at 2.., amounts at 26.., destinations at 50..
struct Matrix : IntPart {
  Matrix() : IntPart(74) {
    for (int r = 0; r < 24; ++r) row(r, -1, -1);
  }
  void row(int r, int source, int dest, int copy = 0) {
    setValue(copy, 2 + r, source);
    setValue(copy, 50 + r, dest);
  }
};

struct RecordingPart : Part_c {
  int noteOns = 0;
  int ticks = 0;
  int copy = -2;
  Note_c note;
  bool retrigger = false;
  bool legato = false;
  void noteOn(int c, Note_c n, bool r, bool l) override {
    ++noteOns;
    copy = c;
    note = n;
    retrigger = r;
    legato = l;
  }
  void tick() override { ++ticks; }
};

// A voice with a working block of 90 floats, as a derived voice registers it.
struct TestTone : Tone_c {
  float block[90] = {};
  float blockSnapshot[90] = {};
  void bindTo(ToneSynth* s, Part_c* part, int32_t rowBytes = 96) {
    bind(s, part, 3, block, blockSnapshot, static_cast<int32_t>(sizeof block), rowBytes);
  }
  using Tone_c::isSlowRow;
  // As the Veltrane voice: its own work between ticks writes nothing the ticks restore.
  void quietTicks() { tickWorkWritesBlock_ = false; }
};

constexpr int kDepth = 150;  // first row-depth destination

class ToneTest : public ::testing::Test {
protected:
  void SetUp() override {
    tone.bindTo(&synth, &bound);
    tone.setSampleRate(44100.0f);
  }
  void start(int key, int velocity, int instrument = 0) {
    tone.startVoice(instrument, NoteC_c(key, velocity, 0, 100), false, false);
  }
  void build() { tone.buildModulationOrder(&matrix, 2, 26, 50, kDepth, 24, 24); }
  // Rows of a list in order, found through the row-amount pointer of each entry.
  std::vector<int> rowsOf(Tone_c::ModList list) {
    std::vector<int> rows;
    for (const Tone_c::ModEntry* e = tone.modulationList(list); e->source != nullptr; ++e)
      for (int r = 0; r < 24; ++r)
        if (e->amount == tone.sourceValues(r)) rows.push_back(r);
    return rows;
  }

  FakeSynth synth;
  IntPart bound{4};
  Matrix matrix;
  TestTone tone;
};

TEST_F(ToneTest, ConstructedValues) {
  TestTone t;
  EXPECT_EQ(t.instrumentIndex(), -1);
  EXPECT_EQ(t.playedNote().note, -1);
  EXPECT_FLOAT_EQ(t.bipolarKey(), -1.0f);
  EXPECT_FLOAT_EQ(t.keyCurve(), -1.0f);
  EXPECT_FLOAT_EQ(t.velocityValue(), 0.0f);
  EXPECT_FLOAT_EQ(t.bipolarVelocity(), -1.0f);
  EXPECT_FLOAT_EQ(t.pressure(), 0.0f);
  EXPECT_FLOAT_EQ(t.pressureMinusOne(), -1.0f);
  EXPECT_FLOAT_EQ(t.pressureCoefficient(), 0.0025f);
  EXPECT_FLOAT_EQ(t.bendUpRange(), -1.0f);
  EXPECT_FLOAT_EQ(t.bendDownRange(), -1.0f);
  EXPECT_EQ(t.modulationList(Tone_c::TickAdditive)->source, nullptr);
  // Unregistered destinations write into a dummy cell; unset sources read 1.0.
  ASSERT_NE(t.destination(17), nullptr);
  EXPECT_FLOAT_EQ(*t.destination(17), 0.0f);
  EXPECT_FLOAT_EQ(*t.sourcePointer(40), 1.0f);
  // Unbound: a start does nothing.
  t.startVoice(0, NoteC_c(60, 100, 0, 100), false, false);
  EXPECT_EQ(t.instrumentIndex(), -1);
}

TEST_F(ToneTest, NoteStartValues) {
  struct Case {
    int key;
    int velocity;
    float curveSetting;
    float bipolarKey;
    float keyCurve;
    float from60;
    float from63;
    float velocityValue;
  };
  const Case cases[] = {
      {60, 127, 0.0f, -0.0551181f, -0.00607601f, 0.0f, -0.0625f, 1.0f},
      {60, 1, 0.0f, -0.0551181f, -0.00607601f, 0.0f, -0.0625f, 0.00183630f},  // e^-6.3
      {60, 1, 1.0f, -0.0551181f, -0.00607601f, 0.0f, -0.0625f, 1.0f / 127.0f},
      {0, 64, 0.5f, -1.0f, -1.0f, -1.25f, -1.3125f, 0.5f * std::exp(-3.15f) + 0.5f * 64.0f / 127.0f},
      {127, 127, 0.3f, 1.0f, 1.0f, 1.39583333f, 1.33333333f, 1.0f},
      {96, 100, 0.0f, 0.511811f, 0.523902f, 0.75f, 0.6875f, std::exp(-1.35f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " velocity " << c.velocity);
    synth.velCurve = c.curveSetting;
    start(c.key, c.velocity);
    EXPECT_NEAR(tone.bipolarKey(), c.bipolarKey, 1e-6);
    EXPECT_NEAR(tone.keyCurve(), c.keyCurve, 1e-6);
    EXPECT_NEAR(tone.keyFrom60(), c.from60, 1e-6);
    EXPECT_NEAR(tone.keyFrom63(), c.from63, 1e-6);
    EXPECT_NEAR(tone.velocityValue(), c.velocityValue, 1e-6);
    EXPECT_NEAR(tone.bipolarVelocity(), 2.0f * c.velocityValue - 1.0f, 1e-6);
  }
}

// The oscillator bank's filter velocity tracking takes the voice's velocity value, which
// follows the velocity curve, through the binding the voice gives the bank: at velocity 64
// and "Vel Curve" 0 that is e^-3.15 = 0.043, where the note's velocity / 127 would be 0.504.
TEST_F(ToneTest, TheOscillatorBankTracksTheVelocityValue) {
  using G = GenVeltrane_c;
  synth.velCurve = 0.0f;
  // The level of note 72 (523.25 Hz) through four low-pass stages at a cutoff of 640 Hz
  // ("Fil Freq" at position 0.5) moved up by `shift` and by the velocity tracking: the
  // cutoff alone sets the level.
  auto level = [&](int velTrack, float shift) {
    bankrig::Rig r;
    r.bank.bindVoice(nullptr, bankrig::sharedStores(), r.streams, bankrig::Rig::kStride, r.busTable, r.usageFlags,
                     tone.velocityValueSource());
    r.setParam(G::PLpOffset, 0);
    r.setParam(G::PLpType, 3);
    r.setParam(G::PFilVelTrack, velTrack);
    r.overrideStream(G::RowCutoff, 0.5f + shift);
    tone.addChild(0, &r.bank);
    tone.startVoice(0, NoteC_c(72, 64, 0, 100), false, false);
    tone.removeChild(0);
    r.render(8820);  // the cutoff settles within the first tenth
    return bankrig::toneAmplitude(r.out[0][0], 88200.0, 523.2511, 8820);
  };
  const double tracked = level(100, 0.0f);
  EXPECT_NEAR(tone.velocityValue(), std::exp(-3.15f), 1e-6);
  // Full tracking moves the cutoff position by half the velocity value.
  const double expected = level(0, 0.5f * std::exp(-3.15f));
  EXPECT_NEAR(tracked, expected, expected * 0.002);
  // The note's velocity / 127 would open the filter about 28 semitones further.
  EXPECT_LT(tracked, 0.7 * level(0, 0.5f * 64.0f / 127.0f));
}

TEST_F(ToneTest, StartTakesInstrumentNoteAndBoundCopy) {
  synth.instrument.alternate = 1.0f;
  bound.setValue(1, 2, 77);
  tone.startVoice(1, NoteC_c(64, 90, 5, 1200), true, false);
  EXPECT_EQ(tone.instrumentIndex(), 1);
  EXPECT_EQ(tone.instrument(), &synth.instrument);
  EXPECT_EQ(tone.playedNote().noteId, 1200);
  EXPECT_EQ(tone.playedNote().channel, 5);
  EXPECT_FLOAT_EQ(tone.alternating(), 1.0f);
  ASSERT_NE(tone.boundParameters(), nullptr);
  EXPECT_EQ(tone.boundParameters()[2].value, 77);
  EXPECT_EQ(tone.voiceIndex(), 3);
  // A copy the bound part does not have: no parameters.
  tone.startVoice(5, NoteC_c(64, 90, 5, 1300), false, false);
  EXPECT_EQ(tone.boundParameters(), nullptr);
  EXPECT_EQ(tone.instrument(), nullptr);
}

TEST_F(ToneTest, RandomValuesComeFromTwoDraws) {
  plat::seedRand15(4242);
  const float r1 = static_cast<float>(plat::rand15());
  const float r2 = static_cast<float>(plat::rand15());
  plat::seedRand15(4242);
  start(60, 100);
  EXPECT_FLOAT_EQ(tone.randomUnipolar(), r1 / 32767.0f);
  EXPECT_FLOAT_EQ(tone.randomBipolar(), r2 / 32767.0f * 2.0f - 1.0f);
  EXPECT_GE(tone.randomBipolar(), -1.0f);
  EXPECT_LE(tone.randomBipolar(), 1.0f);
}

TEST_F(ToneTest, ChildrenGetTheClampedNoteAndFlags) {
  RecordingPart child;
  tone.addChild(0, &child);
  tone.startVoice(1, NoteC_c(60, 200, 0, 100), true, true);
  EXPECT_EQ(child.noteOns, 1);
  EXPECT_EQ(child.copy, 1);
  EXPECT_EQ(child.note.note, 60);
  EXPECT_EQ(child.note.velocity, 127);
  EXPECT_TRUE(child.retrigger);
  EXPECT_TRUE(child.legato);
  // A freed voice passes the fade-out tick to its modulators.
  tone.tick();
  EXPECT_EQ(child.ticks, 1);
  tone.removeChild(0);
}

TEST_F(ToneTest, PitchBendRanges) {
  struct Case {
    float up;
    float down;
    float semitone;
    float expectedUp;
    float expectedDown;
  };
  const Case cases[] = {
      {2.0f, -1.0f, 1.0f, 2.0f / 48.0f, 2.0f / 48.0f},  // -1: down follows up
      {2.0f, 5.0f, 1.0f, 2.0f / 48.0f, 5.0f / 48.0f},
      {12.0f, 0.0f, 1.0f, 0.25f, 0.0f},
      {12.0f, 24.0f, 0.5f, 0.125f, 0.25f},
  };
  for (const Case& c : cases) {
    synth.bendUp = c.up;
    synth.bendDown = c.down;
    synth.semitone = c.semitone;
    start(60, 100);
    EXPECT_NEAR(tone.bendUpRange(), c.expectedUp, 1e-6);
    EXPECT_NEAR(tone.bendDownRange(), c.expectedDown, 1e-6);
  }
}

TEST_F(ToneTest, PressureSmoothing) {
  struct RateCase {
    float rate;
    float k;
  };
  for (const RateCase& c : {RateCase{44100.0f, 1400.0f / 44100.0f}, RateCase{1000.0f, 0.25f},
                            RateCase{1e6f, 0.0025f}, RateCase{0.0f, 0.25f}}) {
    tone.setSampleRate(c.rate);
    EXPECT_FLOAT_EQ(tone.pressureCoefficient(), c.k);
  }
  tone.setSampleRate(44100.0f);
  const float k = 1400.0f / 44100.0f;

  synth.instrument.pressureValue = 0.5f;
  start(60, 100);
  EXPECT_FLOAT_EQ(tone.pressure(), 0.5f);  // no glide from the previous note
  EXPECT_FLOAT_EQ(tone.pressureMinusOne(), -0.5f);
  tone.setPressure(1.0f);
  EXPECT_FLOAT_EQ(tone.pressure(), 0.5f);
  // 16 ticks of 8 samples = 128 samples: smoothed at 0 and 64 only.
  std::vector<float> seen;
  for (int i = 0; i < 16; ++i) {
    tone.smoothPressure();
    seen.push_back(tone.pressure());
  }
  const float p1 = (1.0f - k) * 0.5f + k * 1.0f;
  const float p2 = (1.0f - k) * p1 + k * 1.0f;
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(seen[static_cast<size_t>(i)], i < 8 ? p1 : p2) << i;
  EXPECT_FLOAT_EQ(tone.pressureMinusOne(), p2 - 1.0f);
  EXPECT_EQ(tone.tickCounter(), 128);
}

// Two working values: 0 additive, 1 multiplicative; two sources: 0 slow, 1 per tick.
class ToneModulationTest : public ToneTest {
protected:
  void SetUp() override {
    ToneTest::SetUp();
    tone.registerDestination(10, 0, true);
    tone.registerDestination(11, 1, false);
    tone.setSource(0, &slowSource, true, false, false);
    tone.setSource(1, &tickSource, false, true, false);
    tone.setDestination(20, &derivedCell, true, true);
    // Depth destinations add to the row amounts, as the product wires them.
    for (int r = 0; r < 24; ++r) tone.setDestination(kDepth + r, tone.sourceValues(r), true, false);
    start(60, 100);
  }
  float slowSource = 0.5f;
  float tickSource = 0.25f;
  float derivedCell = 0.0f;
};

TEST_F(ToneModulationTest, RowsGoToTheListOfTheirRateAndOperation) {
  matrix.row(0, 0, 10);   // slow, additive -> block additive
  matrix.row(1, 1, 10);   // tick, additive -> tick additive
  matrix.row(2, 0, 11);   // slow, multiplicative -> block multiplicative
  matrix.row(3, 1, 11);   // tick, multiplicative -> tick multiplicative
  matrix.row(4, 1, 20);   // derived destination -> derived additive
  matrix.row(5, -1, 10);  // no source: no entry
  matrix.row(6, 0, -1);   // no destination: no entry
  matrix.row(7, 1, 12);   // unregistered destination: goes nowhere, multiplicative
  build();
  EXPECT_EQ(rowsOf(Tone_c::BlockAdditive), std::vector<int>({0}));
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({1}));
  EXPECT_EQ(rowsOf(Tone_c::BlockMultiplicative), std::vector<int>({2}));
  EXPECT_EQ(rowsOf(Tone_c::TickMultiplicative), std::vector<int>({3, 7}));
  EXPECT_EQ(rowsOf(Tone_c::DerivedAdditive), std::vector<int>({4}));
  EXPECT_TRUE(rowsOf(Tone_c::DerivedMultiplicative).empty());
  const Tone_c::ModEntry* e = tone.modulationList(Tone_c::DerivedAdditive);
  EXPECT_EQ(e->dest, &derivedCell);
  EXPECT_EQ(e->source, &tickSource);
}

TEST_F(ToneModulationTest, DepthRowsComeBeforeTheRowsTheyScale) {
  matrix.row(0, 1, 10);
  matrix.row(3, 1, 10);
  matrix.row(5, 1, kDepth + 3);  // scales row 3's amount
  matrix.row(9, 1, kDepth + 5);  // scales row 5's amount
  build();
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({9, 5, 0, 3}));
  // Two rows that scale each other both reach the cap and keep their row order.
  matrix.row(9, -1, -1);
  matrix.row(2, 1, kDepth + 4);
  matrix.row(4, 1, kDepth + 2);
  build();
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({2, 4, 5, 0, 3}));
}

TEST_F(ToneModulationTest, OutOfRangeSourcesAndDestinationsStayInsideTheTables) {
  float lastSource = 0.75f;
  float lastDest = 0.0f;
  tone.setSource(47, &lastSource, false, false, false);
  tone.setDestination(255, &lastDest, true, false);
  matrix.row(0, 60, 10);   // above 47: reads source 47
  matrix.row(1, 1, 300);   // above 255: writes destination 255
  matrix.row(2, -1, 300);
  matrix.row(3, 1, -1);
  build();
  ASSERT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({0, 1}));
  const Tone_c::ModEntry* e = tone.modulationList(Tone_c::TickAdditive);
  EXPECT_EQ(e[0].source, &lastSource);
  EXPECT_EQ(e[1].dest, &lastDest);
  // A bad row count or depth window reads nothing outside.
  tone.buildModulationOrder(&matrix, 2, 26, 50, kDepth, 500, 900);
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({0, 1}));
  // No matrix, or no matrix copy for the instrument: the lists stay as they are.
  tone.buildModulationOrder(nullptr, 2, 26, 50, kDepth, 24, 24);
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({0, 1}));
  tone.startVoice(5, NoteC_c(60, 100, 0, 200), false, false);
  build();
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({0, 1}));
}

TEST_F(ToneModulationTest, SlowRowFollowsTheRowsThatScaleIt) {
  matrix.row(0, 0, 10);          // slow source
  matrix.row(1, 0, kDepth + 0);  // slow scaler
  build();
  EXPECT_TRUE(tone.isSlowRow(0, 0));
  EXPECT_EQ(rowsOf(Tone_c::BlockAdditive), std::vector<int>({1, 0}));
  matrix.row(2, 1, kDepth + 0);  // a per-tick scaler, last in row order
  build();
  EXPECT_FALSE(tone.isSlowRow(0, 0));
  EXPECT_EQ(rowsOf(Tone_c::BlockAdditive), std::vector<int>({1}));
  EXPECT_EQ(rowsOf(Tone_c::TickAdditive), std::vector<int>({2, 0}));
  EXPECT_TRUE(tone.isSlowRow(2, 7));  // beyond depth 6 everything counts as slow
}

TEST_F(ToneModulationTest, BlockAndTickStepsApplyAndRestore) {
  matrix.row(0, 0, 10);
  matrix.row(1, 0, 11);
  matrix.row(2, 1, 10);
  matrix.row(3, 1, 11);
  build();
  *tone.sourceValues(0) = 0.5f;
  *tone.sourceValues(1) = 2.0f;
  *tone.sourceValues(2) = 4.0f;
  *tone.sourceValues(3) = -2.0f;
  tone.block[5] = 3.0f;
  tone.updateControlRate();
  const float blockAdd = 0.5f * 0.5f;        // 0 + src x amount
  const float blockMul = 1.0f + 0.5f * 2.0f;  // 1 x (1 + src x amount)
  EXPECT_FLOAT_EQ(tone.workingValue(0), blockAdd);
  EXPECT_FLOAT_EQ(tone.workingValue(1), blockMul);
  for (int i = 0; i < 3; ++i) {
    tone.block[5] += 10.0f;      // the derived voice's tick work
    *tone.sourceValues(2) += 1;  // depth modulation within a tick
    tone.applyTickModulation();
    EXPECT_FLOAT_EQ(tone.workingValue(0), blockAdd + 0.25f * 4.0f) << i;
    EXPECT_FLOAT_EQ(tone.workingValue(1), blockMul * (1.0f + 0.25f * -2.0f)) << i;
    EXPECT_FLOAT_EQ(tone.block[5], 3.0f) << i;
    EXPECT_FLOAT_EQ(tone.rowAmount(2), 4.0f) << i;
  }
}

// A voice whose ticks skip copying back an untouched block-rate state: what tick routes
// write still never accumulates, and when the routes go, the next tick brings back the
// block-rate values.
TEST_F(ToneModulationTest, QuietTicksStillUndoWhatTickRoutesWrote) {
  tone.quietTicks();
  matrix.row(0, 0, 10);  // block additive
  matrix.row(2, 1, 10);  // tick additive
  matrix.row(3, 1, 11);  // tick multiplicative
  build();
  *tone.sourceValues(0) = 0.5f;
  *tone.sourceValues(2) = 4.0f;
  *tone.sourceValues(3) = -2.0f;
  tone.updateControlRate();
  const float blockAdd = 0.5f * 0.5f;
  for (int i = 0; i < 3; ++i) {
    tone.applyTickModulation();
    EXPECT_FLOAT_EQ(tone.workingValue(0), blockAdd + 0.25f * 4.0f) << i;
    EXPECT_FLOAT_EQ(tone.workingValue(1), 1.0f + 0.25f * -2.0f) << i;
  }
  matrix.row(2, -1, -1);
  matrix.row(3, -1, -1);
  build();
  for (int i = 0; i < 2; ++i) {
    tone.applyTickModulation();
    EXPECT_FLOAT_EQ(tone.workingValue(0), blockAdd) << i;
    EXPECT_FLOAT_EQ(tone.workingValue(1), 1.0f) << i;
  }
}

TEST_F(ToneModulationTest, RowSnapshotIsLimitedToTheRowAmounts) {
  TestTone t;
  t.bindTo(&synth, &bound, 4000);
  t.startVoice(0, NoteC_c(60, 100, 0, 100), false, false);
  t.setRowAmount(23, 2.0f);
  t.updateControlRate();
  t.setRowAmount(23, 9.0f);
  t.applyTickModulation();
  EXPECT_FLOAT_EQ(t.rowAmount(23), 2.0f);
}

TEST_F(ToneTest, BindRejectsIncompleteArguments) {
  float a[4];
  struct Case {
    const char* name;
    ToneSynth* synth;
    Part_c* part;
    void* block;
    void* snapshot;
    int32_t length;
    bool bound;
  };
  const Case cases[] = {
      {"no synth", nullptr, &bound, a, a, 16, false},
      {"no part", &synth, nullptr, a, a, 16, false},
      {"length without block", &synth, &bound, nullptr, a, 16, false},
      {"length without snapshot", &synth, &bound, a, nullptr, 16, false},
      {"no working block at all", &synth, &bound, nullptr, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTone t;
    t.bind(c.synth, c.part, 1, c.block, c.snapshot, c.length, 96);
    EXPECT_EQ(t.boundSynth() != nullptr, c.bound);
  }
}

TEST_F(ToneTest, DefensiveTableAccess) {
  EXPECT_EQ(tone.sourceValues(-1), nullptr);
  EXPECT_EQ(tone.sourceValues(24), nullptr);
  EXPECT_NE(tone.sourceValues(23), nullptr);
  EXPECT_FALSE(tone.isUnipolarSource(48));
  EXPECT_FALSE(tone.isNegativeSource(-1));
  EXPECT_FALSE(tone.isAdditiveDestination(256));
  EXPECT_EQ(tone.destination(256), nullptr);
  EXPECT_EQ(tone.destination(-1), nullptr);
  float* before = tone.destination(5);
  tone.registerDestination(300, 0, true);
  tone.registerDestination(5, 24, true);
  EXPECT_EQ(tone.destination(5), before);
  tone.registerDestination(5, 2, false);
  EXPECT_FALSE(tone.isAdditiveDestination(5));
  EXPECT_FLOAT_EQ(tone.neutralValue(2), 1.0f);
  tone.registerDestination(5, 2, true);
  EXPECT_TRUE(tone.isAdditiveDestination(5));
  EXPECT_FLOAT_EQ(tone.neutralValue(2), 0.0f);
}

TEST_F(ToneTest, ControllerSourcesFollowTheSettings) {
  FakeInstrument& in = synth.instrument;
  struct Case {
    int32_t setting;
    const float* positive;
    const float* negative;
  };
  const auto cell = [&](ControllerInput c, bool minusOne) { return in.controllerInput(c, minusOne); };
  for (bool aftertouch : {false, true}) {
    const ControllerInput assignable = aftertouch ? ControllerInput::Source2 : ControllerInput::Source1;
    const Case cases[] = {
        {0, cell(ControllerInput::ModWheel, false), cell(ControllerInput::ModWheel, true)},
        {2, cell(ControllerInput::Breath, false), cell(ControllerInput::Breath, true)},
        {3, cell(ControllerInput::Foot, false), cell(ControllerInput::Foot, true)},
        {4, cell(ControllerInput::Expression, false), cell(ControllerInput::Expression, true)},
        {5, cell(assignable, false), cell(assignable, true)},
        {8, cell(assignable, false), cell(assignable, true)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (aftertouch ? "AT" : "MW") << " setting " << c.setting);
      TestTone t;
      t.bindTo(&synth, &bound);
      (aftertouch ? synth.atSource : synth.mwSource) = c.setting;
      t.connectControllerSources(&in, 0, 2, 3, 4, 5);
      const int pos = aftertouch ? 4 : 2;
      EXPECT_EQ(t.sourcePointer(pos), c.positive);
      EXPECT_EQ(t.sourcePointer(pos + 1), c.negative);
      EXPECT_TRUE(t.isSlowSource(pos));
      EXPECT_TRUE(t.isUnipolarSource(pos));
      EXPECT_FALSE(t.isNegativeSource(pos));
      EXPECT_TRUE(t.isSlowSource(pos + 1));
      EXPECT_TRUE(t.isUnipolarSource(pos + 1));
      EXPECT_TRUE(t.isNegativeSource(pos + 1));
    }
  }
  synth.mwSource = 1;  // aftertouch: the voice's own smoothed pressure
  synth.atSource = 9;  // nothing
  TestTone t;
  t.bindTo(&synth, &bound);
  t.connectControllerSources(&in, 0, 2, -1, 4, 60);
  t.setPressure(0.5f);
  in.pressureValue = 0.3f;
  t.startVoice(0, NoteC_c(60, 100, 0, 100), false, false);
  EXPECT_FLOAT_EQ(*t.sourcePointer(2), 0.3f);
  EXPECT_FLOAT_EQ(*t.sourcePointer(3), 1.0f);  // negative index -1: unconnected
  EXPECT_FLOAT_EQ(*t.sourcePointer(4), 1.0f);  // setting 9: unconnected
  EXPECT_FALSE(t.isSlowSource(4));
}

}  // namespace

}  // namespace tone_test
