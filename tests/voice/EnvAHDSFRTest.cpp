/*
 * Checks the timing, levels and stage changes of two envelope modulators, and the note length
 * table used for tempo sync. The envelopes are bound to a ModOwner, whose output holds the current
 * value, the increment and the samples left in the running segment; running the owner is what
 * moves an envelope from one stage to the next. Parameters are stored as scaled integers, and
 * expected lengths are worked out separately from seconds and the modulator rate, then compared as
 * whole sample counts. A note needs two calls, noteOn and then the call that enters the first
 * stage. Tempo is shared outside the envelopes, so the tests that depend on it set it explicitly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ModTestSupport.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/EnvLFOA_c.h"

namespace env_ahdsfr_test {

namespace {

using P = EnvAHDSFR_c::Param;

struct EnvFixture {
  ParaSet_c* ps = nullptr;  // owned by the envelope
  EnvAHDSFR_c env;
  ModOwner owner;
  // The endless release option is chosen before the parameters are declared, because it shows up
  // as a flag in the "R Time" descriptor. Binding comes last, once the parameters and the rate are
  // in place.
  explicit EnvFixture(float ownerRate, bool endlessRelease = false) {
    env.setEndlessRelease(endlessRelease);
    env.declareParameters(&ps, 1);
    env.setSampleRate(ownerRate);
    owner.bind(env);
  }
  void set(int index, int32_t v) { env.setValue(0, index, v); }
  // noteOn alone does not begin the attack; enterStage does. Stages of zero length are passed at
  // once, so with the default "A Time" and "H Time" of 0 the envelope is already in the decay when
  // this returns.
  void start(int key = 60, int velocity = 100) {
    env.noteOn(0, Note_c(key, velocity), false, false);
    env.enterStage(EnvAHDSFR_c::kAttack);
  }
  // Samples until the stage changes from `s` (runs them).
  int64_t samplesInStage(int32_t s, int64_t limit = 100000000) {
    // Returns 0 if the envelope is not in `s` to begin with, so a wrong stage shows up as a wrong
    // count or in the checks that follow.
    int64_t n = 0;
    // The limit is tested between segments only, so the result can exceed it. It stops the loop in
    // a stage that holds endlessly.
    while (env.getStage() == s && n < limit) {
      // Running exactly the samples left in the segment lands on its boundary, so the stage change
      // is seen on the right sample without stepping one by one. The count is copied first because
      // it is added to the total after the run has changed it.
      const int64_t k = owner.out.count;
      owner.run(k);
      n += k;
    }
    return n;
  }
};

int32_t stageSamples(double seconds, double modRate) { return static_cast<int32_t>(std::trunc(seconds * modRate)); }

TEST(EnvAHDSFR, ParameterTableIsExact) {
  EnvFixture f(48000.0f);
  // Rows stand in parameter index order, since one index reads both this table and the
  // descriptors. Limits are stored integers, for example 1000 for 1 s in "A Time", 500 for 50 % in
  // "S Level" and 400 for 4 sixteenths in "A Sync".
  struct Row {
    const char* name;
    const char* unit;
    int32_t min, max, def;
  } rows[] = {{"Version", "", 200, 9900, 200},  {"A Time", "sec", 0, 15000, 0},  {"H Time", "sec", 0, 5000, 0},
              {"D Time", "sec", 0, 15000, 1},   {"S Level", "%", 0, 1000, 1000}, {"F Time", "", -1000, 1000, 0},
              {"R Time", "sec", 4, 15000, 40},  {"Pit Scale", "%", -100, 100, 0}, {"Vel Scale", "%", -100, 100, 0},
              {"A c", "", 20, 180, 100},        {"D c", "", 20, 180, 100},      {"F c", "", 20, 180, 100},
              {"R c", "", 20, 180, 100},        {"Sync", "", 0, 1, 0},          {"A Sync", "16th", 0, 3200, 0},
              {"H Sync", "16th", 0, 3200, 0},   {"D Sync", "16th", 0, 3200, 0}, {"F Sync", "16th", -6400, 6400, 0},
              {"R Sync", "16th", 0, 3200, 100}, {"Ignore MIDI Note Off", "", 0, 1, 0}};
  // A fatal check, because the loop below reads 20 rows and 20 descriptors.
  ASSERT_EQ(f.ps->getCount(), 20);
  EXPECT_EQ(f.env.getId(), 0x4d453035);  // 'ME05'
  for (int i = 0; i < 20; ++i) {
    const ParaDesc_c* d = f.ps->getDesc(i);
    EXPECT_STREQ(d->name, rows[i].name);
    EXPECT_STREQ(d->unit, rows[i].unit) << rows[i].name;
    EXPECT_EQ(d->min, rows[i].min) << rows[i].name;
    EXPECT_EQ(d->max, rows[i].max) << rows[i].name;
    EXPECT_EQ(d->defaultValue, rows[i].def) << rows[i].name;
  }
  EXPECT_EQ(f.ps->getDesc(P::kSync)->type, ParamType::OnOff);
  // Entry texts are packed in cells of equal width, so "On" needs its trailing space to fill three
  // characters.
  EXPECT_STREQ(f.ps->getDesc(P::kSync)->entryTexts, "OffOn ");
  EXPECT_EQ(f.ps->getDesc(P::kATime)->width, 3);
  EXPECT_EQ(f.ps->getDesc(P::kFTime)->width, 2);
  EXPECT_FLOAT_EQ(f.ps->getDesc(P::kATime)->curve, 7.0f);
  EXPECT_EQ(f.ps->getDesc(P::kRTime)->flags & ParaDesc_c::FlagInfinity, 0u);

  EnvFixture g(48000.0f, true);
  EXPECT_NE(g.ps->getDesc(P::kRTime)->flags & ParaDesc_c::FlagInfinity, 0u);
}

TEST(EnvAHDSFR, StagesRunForTheirTimesAndReleaseEnds) {
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate);
    f.set(P::kATime, 100);   // 0.1 s
    f.set(P::kHTime, 50);    // 0.05 s
    f.set(P::kDTime, 200);   // 0.2 s
    f.set(P::kSLevel, 500);  // 50 %
    f.set(P::kRTime, 300);   // 0.3 s
    f.start();
    EXPECT_FALSE(f.env.isFinished());
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kAttack);
    const int32_t a = stageSamples(0.1, rc.modRate);
    f.owner.run(a / 2);
    EXPECT_NEAR(f.owner.out.value, 0.5f, 0.02f);
    // The three runs add up to exactly `a`: with a = 1200 they are 600, 599 and 1. The attack must
    // still be running one sample before its end and be over on the last one.
    f.owner.run(a - a / 2 - 1);
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kAttack);
    f.owner.step();
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kHold);
    EXPECT_FLOAT_EQ(f.owner.out.value, 1.0f);
    EXPECT_EQ(f.samplesInStage(EnvAHDSFR_c::kHold), stageSamples(0.05, rc.modRate));
    EXPECT_EQ(f.samplesInStage(EnvAHDSFR_c::kDecay), stageSamples(0.2, rc.modRate));
    EXPECT_FLOAT_EQ(f.owner.out.value, 0.5f);
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kSustain);
    // With "F Time" at 0 the sustain has no end of its own, so a long run must change neither
    // level nor stage.
    f.owner.run(10000);
    EXPECT_FLOAT_EQ(f.owner.out.value, 0.5f);
    f.env.noteOff(0, Note_c(60, 0));
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
    // Released from the sustain at 0.5, the envelope still takes the whole "R Time", unlike a
    // release during the attack, which is shortened by its level.
    EXPECT_EQ(f.samplesInStage(EnvAHDSFR_c::kRelease), stageSamples(0.3, rc.modRate));
    EXPECT_TRUE(f.env.isFinished());
    EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kDone);
    EXPECT_EQ(f.owner.out.value, 0.0f);
    EXPECT_EQ(f.owner.out.count, kEndlessCount);
  }
}

TEST(EnvAHDSFR, SyncedLengthsFollowTheTempo) {
  TempoGuard tempo;
  CurrentTempo::set(120.0);
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate);
    f.set(P::kSync, 1);
    f.set(P::kASync, 400);     // 4 sixteenths = 0.5 s at 120 BPM
    f.set(P::kPitScale, 100);  // no key scaling when synced
    // Key 84 is two octaves above 60, so a key scale of +100 % would cut the attack to a quarter,
    // 0.125 s, if it applied.
    f.start(84);
    EXPECT_EQ(f.samplesInStage(EnvAHDSFR_c::kAttack), stageSamples(0.5, rc.modRate));
    CurrentTempo::set(60.0);
    // The length follows the new tempo with no new note or parameter change: at 60 BPM a sixteenth
    // is 0.25 s, so four make 1 s.
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), stageSamples(1.0, rc.modRate));
    // The next pass of the loop again expects 0.5 s, which holds only at 120 BPM.
    CurrentTempo::set(120.0);
  }
}

// Every stored time that is a whole number of modulator samples gives exactly that count
// (12000 Hz: 12 samples per millisecond, 120 per hundredth of a second).
TEST(EnvAHDSFR, EveryStoredTimeGivesItsWholeSampleCount) {
  TempoGuard tempo;
  EnvFixture f(96000.0f);
  f.start();
  // Every value is tried because lengths are cut to whole samples: a product that comes out just
  // below a whole number would lose one sample.
  for (int32_t v = 0; v <= 15000; ++v) {
    f.set(P::kATime, v);
    ASSERT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), v * 12) << v;
  }
  for (int32_t v = -1000; v <= 1000; ++v) {
    // F = 0 means no rise or fall at all, so there is no length to compare.
    if (v == 0) continue;
    f.set(P::kFTime, v);  // 10.01 s - |F|
    // A larger |F| is faster: 1 gives 1000 * 120 samples, or 10 s, and -1000 gives 120 samples, or
    // 0.01 s. The sign sets the direction, not the length.
    ASSERT_EQ(f.env.stageLength(EnvAHDSFR_c::kSustain), (1001 - std::abs(v)) * 120) << v;
  }
  CurrentTempo::set(120.0);  // a sixteenth is 0.125 s: 15 samples per stored hundredth
  f.set(P::kSync, 1);
  for (int32_t v = 0; v <= 3200; ++v) {
    f.set(P::kASync, v);
    ASSERT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), v * 15) << v;
  }
}

TEST(EnvAHDSFR, TimeModulationIsSixtyFourToThePowerClampedTo300Seconds) {
  // The time is multiplied by 64 to the power of the input: 0.5 gives a factor of 8, and -1 gives
  // 1/64. 10 s at +1 would be 640 s and is held to 300 s, while -50 leaves less than one sample.
  struct Case {
    int32_t aTime;  // ms
    float mod;
    double seconds;
  } cases[] = {{1000, 1.0f, 64.0}, {1000, -1.0f, 1.0 / 64.0}, {10000, 1.0f, 300.0}, {1000, 0.5f, 8.0}, {1000, -50.0f, 0.0}};
  for (const RateCase& rc : kRates) {
    for (const Case& c : cases) {
      EnvFixture f(rc.ownerRate);
      f.set(P::kATime, c.aTime);
      f.env.noteOn(0, Note_c(60, 100), false, false);
      f.env.setModInput(0, c.mod);
      EXPECT_NEAR(f.env.stageLength(EnvAHDSFR_c::kAttack), c.seconds * rc.modRate, 2.0) << c.mod;
    }
  }
}

TEST(EnvAHDSFR, EndlessReleaseAtTheMaximum) {
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate, true);
    f.set(P::kRTime, 15000);
    f.start();
    // The endless setting is really a release of three hours. It is read from stageLength and not
    // run, since at 12000 samples per second it is 129.6 million samples, beyond the default limit
    // of samplesInStage.
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kRelease), stageSamples(10800.0, rc.modRate));
    std::string shown;
    f.env.getDisplayText(0, P::kRTime, shown);
    EXPECT_EQ(shown, "oo");
    // One step below the maximum is an ordinary time again.
    f.set(P::kRTime, 14999);
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kRelease), stageSamples(14.999, rc.modRate));
    // Without the option the maximum is 15 s.
    EnvFixture g(rc.ownerRate);
    g.set(P::kRTime, 15000);
    g.start();
    EXPECT_EQ(g.env.stageLength(EnvAHDSFR_c::kRelease), stageSamples(15.0, rc.modRate));
  }
}

TEST(EnvAHDSFR, SustainThresholdsAndFallStage) {
  for (const RateCase& rc : kRates) {
    {  // S Level 0, F = 0: finishes after the decay with the key held
      EnvFixture f(rc.ownerRate);
      f.set(P::kSLevel, 0);
      f.set(P::kDTime, 100);
      f.start();
      f.samplesInStage(EnvAHDSFR_c::kDecay);
      EXPECT_TRUE(f.env.isFinished());
      EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kDone);
    }
    {  // F = 0 with note off ignored: release right after the decay
      EnvFixture f(rc.ownerRate);
      f.set(P::kSLevel, 600);
      f.set(P::kIgnoreNoteOff, 1);
      f.start();
      f.samplesInStage(EnvAHDSFR_c::kDecay);
      EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
      // The release begins at the sustain level, without a jump.
      EXPECT_NEAR(f.owner.out.value, 0.6f, 1e-6);
      f.env.noteOff(0, Note_c(60, 0));  // ignored
      EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
    }
    {  // F = +5.00 rises to 1.0 in 5.01 s, then holds exactly 1.0
      EnvFixture f(rc.ownerRate);
      f.set(P::kSLevel, 200);
      f.set(P::kFTime, 500);
      f.start();
      f.samplesInStage(EnvAHDSFR_c::kDecay);
      ASSERT_EQ(f.env.getStage(), EnvAHDSFR_c::kSustain);
      const int32_t rise = stageSamples(5.01, rc.modRate);
      f.owner.run(rise / 2);
      // Halfway from 0.2 to 1.0 is 0.6.
      EXPECT_NEAR(f.owner.out.value, 0.6f, 0.01f);
      f.owner.run(rise - rise / 2);
      // Compared exactly, because this level is held for as long as the key is down; a small
      // leftover increment would make it drift.
      EXPECT_EQ(f.owner.out.value, 1.0f);
      EXPECT_EQ(f.owner.out.increment, 0.0f);
      EXPECT_EQ(f.owner.out.count, kEndlessCount);
      EXPECT_FALSE(f.env.isFinished());
      f.env.noteOff(0, Note_c(60, 0));
      EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
    }
    {  // F = -10.00 falls in 0.01 s and finishes
      EnvFixture f(rc.ownerRate);
      f.set(P::kFTime, -1000);
      f.start();
      f.samplesInStage(EnvAHDSFR_c::kDecay);
      // "S Level" is at its default of 100 %, so this is a fall over the full range, and its
      // length is 10.01 s - 10.00 s.
      EXPECT_EQ(f.samplesInStage(EnvAHDSFR_c::kSustain), stageSamples(0.01, rc.modRate));
      EXPECT_TRUE(f.env.isFinished());
    }
  }
}

TEST(EnvAHDSFR, ReleaseDuringAttackKeepsTheFullScaleSlope) {
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate);
    f.set(P::kATime, 1000);
    f.set(P::kRTime, 2000);
    f.start();
    const int32_t a = stageSamples(1.0, rc.modRate);
    // Stops 30 % into a straight rise, so the level is about 0.3. The release falls at the slope
    // of a full-scale one, so 0.3 of 2 s leaves about 0.6 s.
    f.owner.run(static_cast<int64_t>(a * 0.3));
    const float level = f.owner.out.value;
    EXPECT_NEAR(level, 0.3f, 0.01f);
    f.env.noteOff(0, Note_c(60, 0));
    EXPECT_FLOAT_EQ(f.owner.out.value, level);
    const int64_t left = f.samplesInStage(EnvAHDSFR_c::kRelease);
    // Segment counts are whole samples, so the level-to-time map is exact only to a few samples.
    EXPECT_NEAR(static_cast<double>(left), level * stageSamples(2.0, rc.modRate), 8.0);
  }
}

TEST(EnvAHDSFR, KeyAndVelocityScaleTheTimes) {
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate);
    f.set(P::kATime, 1000);
    f.set(P::kPitScale, 100);
    f.start(72);  // +100 %: every octave up halves the times
    EXPECT_FLOAT_EQ(f.env.getKeyScale(), 0.5f);
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), stageSamples(0.5, rc.modRate));
    f.start(48);  // an octave down doubles them
    EXPECT_FLOAT_EQ(f.env.getKeyScale(), 2.0f);
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), stageSamples(2.0, rc.modRate));
    f.set(P::kPitScale, -100);  // the other way round
    // Scales are worked out per note, so a new note is started after each change of the scale
    // parameters.
    f.start(72);
    EXPECT_FLOAT_EQ(f.env.getKeyScale(), 2.0f);
    EXPECT_EQ(f.env.stageLength(EnvAHDSFR_c::kAttack), stageSamples(2.0, rc.modRate));
    f.set(P::kPitScale, 0);
    f.set(P::kVelScale, 100);
    f.start(60, 127);
    // Full velocity at +100 % applies the whole velocity factor. The check ties the two getters
    // together and does not fix the factor's value.
    EXPECT_NEAR(f.env.getVelocityScale(), f.env.getVelocityFactor(), 1e-5);
  }
}

TEST(EnvAHDSFR, SwitchingNoteOffHandlingReleasesAHeldNote) {
  EnvFixture f(48000.0f);
  f.start();
  f.samplesInStage(EnvAHDSFR_c::kDecay);
  ASSERT_EQ(f.env.getStage(), EnvAHDSFR_c::kSustain);
  f.env.activate(UpdateReset);
  f.set(P::kIgnoreNoteOff, 1);
  f.env.update(UpdateParameterChanged, 0, P::kIgnoreNoteOff);
  EXPECT_FALSE(f.env.isNoteOffAccepted());
  // The held note moves on by itself: with note off ignored and "F Time" at 0, nothing else would
  // end its sustain.
  EXPECT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
}

// An early release of one note must not shape the release of the next: with note off ignored
// the second note runs from its sustain level into a plain release of the full "R Time".
TEST(EnvAHDSFR, EarlyReleaseOfAnOlderNoteLeavesTheNextReleaseAlone) {
  for (const RateCase& rc : kRates) {
    EnvFixture f(rc.ownerRate);
    f.set(P::kATime, 1000);
    f.set(P::kDTime, 100);
    f.set(P::kSLevel, 500);
    f.set(P::kRTime, 1000);
    f.start();
    // 100 samples into a one second attack the level is still close to 0, so this release is very
    // short. That makes any carry-over into the next note easy to see.
    f.owner.run(100);
    f.env.noteOff(0, Note_c(60, 0));  // released during the attack
    f.samplesInStage(EnvAHDSFR_c::kRelease);
    ASSERT_TRUE(f.env.isFinished());
    f.set(P::kIgnoreNoteOff, 1);
    f.env.update(UpdateParameterChanged, 0, P::kIgnoreNoteOff);
    f.start();
    f.samplesInStage(EnvAHDSFR_c::kAttack);
    f.samplesInStage(EnvAHDSFR_c::kHold);
    f.samplesInStage(EnvAHDSFR_c::kDecay);
    ASSERT_EQ(f.env.getStage(), EnvAHDSFR_c::kRelease);
    EXPECT_NEAR(f.owner.out.value, 0.5f, 1e-4);
    // The full second is expected although the level starts at 0.5; the slope rule for early
    // releases would give about half of it.
    EXPECT_NEAR(static_cast<double>(f.samplesInStage(EnvAHDSFR_c::kRelease)), stageSamples(1.0, rc.modRate), 1.0);
  }
}

TEST(EnvAHDSFR, TickFadesAndEnds) {
  EnvFixture f(48000.0f);
  f.start();
  f.env.tick();
  // tick replaces the running segment with a fade of 60 samples and needs no note off.
  EXPECT_EQ(f.owner.out.count, 60);
  f.owner.run(60);
  EXPECT_TRUE(f.env.isFinished());
  EXPECT_EQ(f.owner.out.value, 0.0f);
}

// The fixture is not used here because its constructor sets a sample rate. Without one no stage
// has a length, so a single enterStage call goes through to the end with no samples run.
TEST(EnvAHDSFR, NoSampleRateRunsThroughToTheEnd) {
  ParaSet_c* set = nullptr;
  EnvAHDSFR_c env;
  env.declareParameters(&set, 1);
  ModOwner owner;
  owner.bind(env);
  env.noteOn(0, Note_c(60, 100), false, false);
  env.enterStage(0);
  EXPECT_TRUE(env.isFinished());
  EXPECT_EQ(env.getStage(), EnvAHDSFR_c::kDone);
}

TEST(EnvLFOA, RisesStraightThenHoldsOne) {
  for (const RateCase& rc : kRates) {
    ParaSet_c* set = nullptr;
    EnvLFOA_c env;
    env.declareParameters(&set, 1);
    ASSERT_EQ(set->getCount(), 2);
    EXPECT_STREQ(set->getDesc(1)->name, "Attack");
    EXPECT_EQ(set->getDesc(1)->max, 8000);
    EXPECT_EQ(env.getId(), 0x4d454c41);  // 'MELA'
    env.setSampleRate(rc.ownerRate);
    ModOwner owner;
    owner.bind(env);
    env.setValue(0, EnvLFOA_c::kAttack, 500);
    env.noteOn(0, Note_c(60, 100), false, false);
    // After noteOn the envelope waits, with an endless segment, until startAttack is called.
    EXPECT_EQ(owner.out.count, kEndlessCount);
    EXPECT_FALSE(env.isFinished());
    env.startAttack();
    const int32_t n = stageSamples(0.5, rc.modRate);
    EXPECT_EQ(owner.out.count, n);
    owner.run(n / 4);
    EXPECT_NEAR(owner.out.value, 0.25f, 0.002f);
    owner.run(n - n / 4);
    EXPECT_EQ(owner.out.value, 1.0f);
    // Finished means here that the ramp is complete and the value stays at 1, whereas EnvAHDSFR_c
    // finishes at 0.
    EXPECT_TRUE(env.isFinished());
    EXPECT_EQ(env.getStage(), EnvLFOA_c::kHolding);

    env.setValue(0, EnvLFOA_c::kAttack, 0);
    env.noteOn(0, Note_c(60, 100), false, false);
    env.startAttack();
    // With no attack time startAttack sets the final value itself, before a sample is run.
    EXPECT_EQ(owner.out.value, 1.0f);
    EXPECT_TRUE(env.isFinished());
  }
  // Every stored attack that is a whole number of samples gives exactly that count.
  ParaSet_c* set = nullptr;
  EnvLFOA_c env;
  env.declareParameters(&set, 1);
  env.setSampleRate(96000.0f);  // 12 samples per millisecond
  ModOwner owner;
  owner.bind(env);
  // Starts at 1 because an attack of 0 has no ramp whose count could be compared.
  for (int32_t v = 1; v <= 8000; ++v) {
    env.setValue(0, EnvLFOA_c::kAttack, v);
    env.noteOn(0, Note_c(60, 100), false, false);
    env.startAttack();
    ASSERT_EQ(owner.out.count, v * 12) << v;
  }
}

TEST(NoteLengths, TableTextsAndTempo) {
  TempoGuard tempo;
  CurrentTempo::set(120.0);
  EXPECT_DOUBLE_EQ(noteLengthSeconds(7), 0.5);
  EXPECT_DOUBLE_EQ(noteLengthRate(7), 2.0);
  // Values from -12 to 26 have a length; those on either side fall back to a quarter note.
  EXPECT_DOUBLE_EQ(noteLengthSeconds(27), 0.5);   // outside: one quarter
  EXPECT_DOUBLE_EQ(noteLengthSeconds(-13), 0.5);
  EXPECT_DOUBLE_EQ(noteLengthSeconds(-12), 48.0);  // 96 quarters
  // The tolerance is tight enough to tell the two apart: an exact 8/3 would be off by about
  // 0.00003 s.
  EXPECT_NEAR(noteLengthSeconds(2), 2.6666 * 0.5, 1e-6);  // stored decimals, not thirds
  EXPECT_NEAR(noteLengthSeconds(14), 0.16666 * 0.5, 1e-7);
  EXPECT_NEAR(noteLengthSeconds(17), 0.083333 * 0.5, 1e-7);
  EXPECT_NEAR(noteLengthSeconds(26), 3.75 * 0.5, 1e-7);
  CurrentTempo::set(90.0);
  // Value 13 is a sixteenth, so at 90 BPM there are 90 * 4 / 60 = 6 per second.
  EXPECT_NEAR(noteLengthRate(13), 90.0 / 15.0, 1e-9);
  EXPECT_NEAR(CurrentTempo::reciprocal(), 1.0 / 90.0, 1e-15);

  const std::string texts = NoteLengthTable::kEnumTexts;
  // 40 texts of 5 characters each, for the values -13 to 26.
  ASSERT_EQ(texts.size(), 200u);
  struct Entry {
    int32_t value;
    const char* text;
  } entries[] = {{-13, "Off  "}, {-12, "16/1*"}, {-8, " 8/1 "}, {7, " 1/4 "}, {14, "1/16T"},
                 {18, " 1/64"},  {22, " 5/8 "}, {23, "11/16"}, {24, "13/16"}, {26, "15/16"}};
  // The table starts at -13, so value 7 is entry 20 and its text begins at character 100.
  for (const Entry& e : entries) EXPECT_EQ(texts.substr(static_cast<size_t>(e.value + 13) * 5, 5), e.text);
}

}  // namespace

}  // namespace env_ahdsfr_test
