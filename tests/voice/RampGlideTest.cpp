/*
 * Tests the pitch glide between notes: its start offset, duration, curve and end. A fixture
 * connects the glide to a tuning table and a modulation owner and then plays notes in a fixed
 * order: start key, note on, ramp start, steps. The offset starts at the distance from the
 * previous key, or at the bend, with one semitone as 1/48, and runs to zero. Alongside it the
 * glide supplies an increment that takes a progress value from 1 to 0, which the fixture adds up
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModTestSupport.h"
#include "voice/NoteFreqTable_c.h"
#include "voice/RampGlide_c.h"

namespace ramp_glide_test {

namespace {

using P = RampGlide_c::Param;

// Stands in for a voice: it owns the tuning and the glide and integrates the progress. The glide
// writes through the address of progressIncrement, so a fixture must stay where it was built and
// not be copied.
struct GlideFixture {
  ParaSet_c* ps = nullptr;  // owned by the glide
  ParaSet_c* tuningSet = nullptr;  // owned by the tuning
  NoteFreqTable_c tuning;
  RampGlide_c glide;
  ModOwner owner;
  float progressIncrement = 0.0f;
  float progress = 1.0f;  // integrated by the test like the voice does
  explicit GlideFixture(float ownerRate) {
    glide.declareParameters(&ps, 1);
    glide.setSampleRate(ownerRate);
    owner.bind(glide);
    tuning.declareGlobalParameters(&tuningSet);
    glide.bindVoice(&tuning, &progressIncrement);
  }
  void set(int index, int32_t v) { glide.setValue(0, index, v); }
  // The order matters. The note on turns the previous key into the start offset, so that key must
  // be set before it, and the ramp start then takes the time and works out the sample count.
  void play(int previousKey, int key, bool legato = false) {
    glide.setGlideStart(previousKey, legato);
    glide.noteOn(0, Note_c(key, 100), false, legato);
    glide.startRamp();
    progress = 1.0f;
  }
  void run(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      // The increment is added before the step because the last step sets it to zero. The other
      // way round, the final sample would be missing and the progress would stop short of 0.
      progress += progressIncrement;
      owner.step();
    }
  }
};

TEST(RampGlide, ParameterTableIsExact) {
  GlideFixture f(48000.0f);
  EXPECT_EQ(f.glide.getId(), 0x4d524730);  // 'MRG0'
  const char* names[] = {"Version", "Glide Mode", "Bend", "Time", "Const", "Time Sync", "Curve"};
  // A time sync of -13, lowest value and default alike, means no sync: the time in milliseconds
  // applies.
  const int32_t mins[] = {200, 0, -48, 1, 0, -13, 10};
  const int32_t maxs[] = {9900, 3, 48, 4000, 1, 26, 190};
  const int32_t defs[] = {200, 0, 0, 30, 0, -13, 100};
  ASSERT_EQ(f.ps->getCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(f.ps->getDesc(i)->name, names[i]);
    EXPECT_EQ(f.ps->getDesc(i)->min, mins[i]) << i;
    EXPECT_EQ(f.ps->getDesc(i)->max, maxs[i]) << i;
    EXPECT_EQ(f.ps->getDesc(i)->defaultValue, defs[i]) << i;
  }
  // The texts are packed in cells of four characters without separators: "OFF ", "HELD", " ON "
  // and "BEND". The blanks are part of the cells, so the spacing must not be tidied.
  EXPECT_STREQ(f.ps->getDesc(P::kGlideMode)->entryTexts, "OFF HELD ON BEND");
  EXPECT_STREQ(f.ps->getDesc(P::kConst)->entryTexts, "TimeRate");
  EXPECT_STREQ(f.ps->getDesc(P::kTime)->unit, "sec");
  EXPECT_STREQ(f.ps->getDesc(P::kBend)->unit, "semi");
  // The alias texts select the same modes.
  const struct {
    const char* text;
    int32_t mode;
  } texts[] = {{"Held", 1}, {"Bend", 3}, {" ON ", 2}, {"OFF", 0}};
  for (const auto& t : texts) {
    f.glide.setText(0, P::kGlideMode, t.text);
    EXPECT_EQ(f.glide.getValue(0, P::kGlideMode), t.mode) << t.text;
  }
}

TEST(RampGlide, IntervalGlidesToZeroOverTheTime) {
  for (const RateCase& rc : kRates) {
    GlideFixture f(rc.ownerRate);
    f.set(P::kGlideMode, RampGlide_c::kOn);
    f.set(P::kTime, 100);  // 0.1 s
    f.play(72, 60);
    // Twelve semitones down from key 72 to 60 give 12 / 48 = 0.25. The sign is that of previous
    // key minus new key.
    EXPECT_FLOAT_EQ(f.owner.out.value, 0.25f);
    EXPECT_TRUE(f.glide.isGliding());
    EXPECT_FALSE(f.glide.isFinished());
    // Adding 0.5 before cutting off rounds to the nearest sample; a rate of 6000 Hz gives 600.
    const int32_t n = static_cast<int32_t>(std::trunc(rc.modRate * 0.1 + 0.5));
    EXPECT_EQ(f.owner.out.count, n);
    EXPECT_EQ(f.glide.getSegmentCount(), 0);  // straight: one segment
    f.run(n / 2);
    // Written as n - n / 2 so that it also holds for an odd count: 551 samples split into 275 done
    // and 276 left.
    EXPECT_NEAR(f.owner.out.value, 0.25f * static_cast<float>(n - n / 2) / static_cast<float>(n), 1e-5);
    EXPECT_NEAR(f.progress, static_cast<float>(n - n / 2) / static_cast<float>(n), 1e-5);
    f.run(n - n / 2);
    EXPECT_EQ(f.owner.out.value, 0.0f);
    // At the end the ramp is replaced by an endless hold at zero, and the progress stops moving
    // with it.
    EXPECT_EQ(f.owner.out.count, kEndlessCount);
    EXPECT_EQ(f.progressIncrement, 0.0f);
    EXPECT_TRUE(f.glide.isFinished());
    EXPECT_FALSE(f.glide.isGliding());
    EXPECT_EQ(f.glide.getStage(), 1);
  }
}

TEST(RampGlide, StartOffsetsByMode) {
  struct Case {
    int32_t mode;
    int32_t bend;
    int previous, key;
    bool legato;
    float offset;
    bool finished;
  } cases[] = {
      {RampGlide_c::kOn, 0, 72, 60, false, 0.25f, false},
      {RampGlide_c::kOn, 0, 60, 72, false, -0.25f, false},
      {RampGlide_c::kOn, 0, 100, 30, false, 1.25f, false},   // 70 semitones, limited
      {RampGlide_c::kOn, 0, 0, 127, false, -1.25f, false},
      {RampGlide_c::kOn, 0, 60, 60, false, 0.0f, false},     // no interval, still active
      {RampGlide_c::kOn, 0, -1, 60, false, 0.0f, false},     // no previous key
      {RampGlide_c::kHeld, 0, 72, 60, false, 0.0f, true},    // not legato: no glide
      {RampGlide_c::kHeld, 0, 72, 60, true, 0.25f, false},
      {RampGlide_c::kBendMode, -12, -1, 60, false, -0.25f, false},
      {RampGlide_c::kBendMode, 48, 40, 60, false, 1.0f, false},
      {RampGlide_c::kBendMode, 0, 40, 60, false, 0.0f, true},
      {RampGlide_c::kOff, 12, 72, 60, true, 0.0f, true},
  };
  // The interval is limited to 60 semitones, so 100 to 30 gives 60 / 48 = 1.25. Bend mode ignores
  // the previous key. A zero interval in the on mode still counts as a running glide, while a zero
  // bend is finished at once.
  for (const Case& c : cases) {
    GlideFixture f(48000.0f);
    f.set(P::kGlideMode, c.mode);
    f.set(P::kBend, c.bend);
    f.glide.setGlideStart(c.previous, c.legato);
    // No ramp is started here, which shows that the note on alone sets the offset and the finished
    // state.
    f.glide.noteOn(0, Note_c(c.key, 100), false, c.legato);
    EXPECT_FLOAT_EQ(f.owner.out.value, c.offset) << c.mode << " " << c.previous << "->" << c.key;
    EXPECT_EQ(f.glide.isFinished(), c.finished) << c.mode << " " << c.previous << "->" << c.key;
  }
}

TEST(RampGlide, TuningFactorScalesTheOffset) {
  GlideFixture f(48000.0f);
  // 19 equal steps per octave: one step is 12/19 of a semitone.
  for (int k = 0; k < tuning::kTableSize; ++k)
    tuning::setEntry(f.tuning.table(), k, static_cast<float>(440.0 * std::pow(2.0, (k - 69) / 19.0)));
  // The entries were written straight into the table, so the factor has to be measured again
  // before the glide can use it.
  f.tuning.analyseScale();
  ASSERT_NEAR(f.tuning.semitoneFactor(), 12.0f / 19.0f, 1e-4);
  f.set(P::kGlideMode, RampGlide_c::kOn);
  f.play(79, 60);
  // 19 keys at 12/19 of a semitone are 12 semitones, so the offset is 0.25 as for a plain octave.
  EXPECT_NEAR(f.owner.out.value, 19.0f * f.tuning.semitoneFactor() * RampGlide_c::kSemitoneUnit, 1e-6);
  // Without a tuning table the glide does nothing.
  ParaSet_c* ps = nullptr;
  RampGlide_c lone;
  lone.declareParameters(&ps, 1);
  lone.setSampleRate(48000.0f);
  ModOwner owner;
  owner.bind(lone);
  lone.setValue(0, P::kGlideMode, RampGlide_c::kOn);
  // A value the glide would not produce itself; finding it unchanged shows that the note on wrote
  // nothing.
  owner.out.value = 0.3f;
  lone.setGlideStart(72, false);
  lone.noteOn(0, Note_c(60, 100), false, false);
  EXPECT_FLOAT_EQ(owner.out.value, 0.3f);
}

TEST(RampGlide, GlideTimes) {
  TempoGuard tempo;
  // The synced case needs a known tempo: at 120 beats per minute a quarter note lasts 0.5 s.
  CurrentTempo::set(120.0);
  struct Case {
    int32_t mode, time, constant, sync;
    int previous, key;
    double seconds;
  } cases[] = {
      {RampGlide_c::kOn, 100, RampGlide_c::kConstRate, -13, 65, 60, 0.5},   // 0.1 s x 5 semitones
      {RampGlide_c::kOn, 100, RampGlide_c::kConstRate, -13, 48, 60, 1.2},
      {RampGlide_c::kOn, 100, RampGlide_c::kConstTime, -13, 65, 60, 0.1},
      {RampGlide_c::kOn, 100, RampGlide_c::kConstTime, 7, 65, 60, 0.5},     // 1/4 at 120 BPM
      {RampGlide_c::kBendMode, 100, RampGlide_c::kConstRate, -13, 65, 60, 0.1},  // rate only for intervals
  };
  for (const Case& c : cases) {
    for (const RateCase& rc : kRates) {
      GlideFixture f(rc.ownerRate);
      f.set(P::kGlideMode, c.mode);
      // The bend is 5 semitones in each case. If constant rate also scaled bends, the last case
      // would take 0.5 s and not 0.1 s.
      f.set(P::kBend, 5);
      f.set(P::kTime, c.time);
      f.set(P::kConst, c.constant);
      f.set(P::kTimeSync, c.sync);
      f.play(c.previous, c.key);
      EXPECT_NEAR(f.glide.getGlideTime(), c.seconds, 1e-6);
      EXPECT_EQ(f.owner.out.count, static_cast<int32_t>(std::trunc(rc.modRate * c.seconds + 0.5)));
    }
  }
}

TEST(RampGlide, TimeModulationByInputZero) {
  GlideFixture f(48000.0f);
  f.set(P::kGlideMode, RampGlide_c::kOn);
  f.set(P::kTime, 100);
  // play() is not used because the modulation has to arrive after the note on and before the ramp
  // start, which is where the time is read.
  f.glide.setGlideStart(72, false);
  f.glide.noteOn(0, Note_c(60, 100), false, false);
  f.glide.setModInput(0, 1.0f);  // x = 0.75: about 16^0.75 = 8
  f.glide.startRamp();
  // 600 samples times about 8 give 4800. The product is cut to float before the multiplication so
  // that the exact count agrees; the next check shows the size in plain numbers.
  EXPECT_EQ(f.owner.out.count, static_cast<int32_t>(std::trunc(6000.0 * static_cast<float>(0.1f * Envelope_c::power16(0.75)) + 0.5)));
  EXPECT_NEAR(f.owner.out.count, 4800, 60);
}

TEST(RampGlide, CurvedGlideAndItsProgress) {
  GlideFixture f(48000.0f);
  f.set(P::kGlideMode, RampGlide_c::kOn);
  f.set(P::kTime, 400);  // 2400 samples: 32 segments
  f.set(P::kCurve, 50);
  f.play(72, 60);
  EXPECT_EQ(f.glide.getSegmentCount(), 32);
  // Fast at first: (1 - r)^2 of the offset is left after r = 1/4 of the time.
  f.run(600);
  // After 600 of 2400 samples r is 1/4, so 0.75 squared = 0.5625 of the offset is left, about
  // 0.1406.
  EXPECT_NEAR(f.owner.out.value, 0.25f * 0.5625f, 1e-4);
  // The progress follows the offset's shape scaled to a unit start.
  EXPECT_NEAR(f.progress, f.owner.out.value / 0.25f, 1e-4);
  f.run(1800);
  EXPECT_EQ(f.owner.out.value, 0.0f);
  EXPECT_TRUE(f.glide.isFinished());
  // A straight glide after a curved legato one does not reuse the old segments.
  f.set(P::kCurve, 100);
  // Legato and in the other direction, so the new glide follows directly on the curved one and
  // starts from a negative offset.
  f.play(60, 72, true);
  EXPECT_EQ(f.glide.getSegmentCount(), 0);
  f.run(2400);
  EXPECT_EQ(f.owner.out.value, 0.0f);
  EXPECT_TRUE(f.glide.isFinished());
}

// Slow glides over a small interval have a tiny offset increment per sample; their curved
// progress must still run from 1 to 0, or the slid start values snap back at the end.
TEST(RampGlide, SlowCurvedGlideProgressEndsAtZero) {
  struct Case {
    int32_t time;
    int32_t curve;
  } cases[] = {{2000, 50}, {4000, 50}, {4000, 150}, {500, 50}};
  for (const Case& c : cases) {
    // One semitone is an offset of about 0.0208. Spread over 48000 samples for the 4 s cases, that
    // is some 4e-7 per sample.
    GlideFixture f(96000.0f);  // 12000 Hz
    f.set(P::kGlideMode, RampGlide_c::kOn);
    f.set(P::kTime, c.time);
    f.set(P::kCurve, c.curve);
    f.play(61, 60);
    int64_t n = 0;
    // The longest glide here takes 48000 samples; the limit only keeps one that never finishes
    // from hanging the test.
    while (!f.glide.isFinished() && n < 1000000) {
      f.run(1);
      ++n;
    }
    EXPECT_TRUE(f.glide.isFinished()) << c.time << " " << c.curve;
    EXPECT_NEAR(f.progress, 0.0f, 1e-3) << c.time << " " << c.curve;
  }
}

TEST(RampGlide, TinyBendIsClearedInOneSample) {
  GlideFixture f(48000.0f);
  f.set(P::kGlideMode, RampGlide_c::kBendMode);
  f.set(P::kBend, 0);
  // A small rest in the output, as if left by an earlier note. Bend mode with zero bend has no
  // glide of its own, so the ramp start only has to remove this rest.
  f.owner.out.value = 0.0005f;
  f.play(60, 60);
  EXPECT_TRUE(f.glide.isFinished());
  EXPECT_EQ(f.owner.out.count, 1);
  f.run(1);
  EXPECT_EQ(f.owner.out.value, 0.0f);
}

TEST(RampGlide, TickFadesAndEnds) {
  GlideFixture f(44100.0f);
  f.set(P::kGlideMode, RampGlide_c::kOn);
  f.set(P::kTime, 4000);
  f.play(72, 60);
  f.run(100);
  // Cuts a 4 s glide short. What is left of the offset fades to zero in 55 samples instead of
  // jumping there, and the glide then counts as finished.
  f.glide.tick();
  EXPECT_EQ(f.owner.out.count, 55);
  f.run(55);
  EXPECT_EQ(f.owner.out.value, 0.0f);
  EXPECT_TRUE(f.glide.isFinished());
}

}  // namespace

}  // namespace ramp_glide_test
