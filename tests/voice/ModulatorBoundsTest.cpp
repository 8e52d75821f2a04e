/*
 * Feeds modulators extreme, random and non-finite values and checks that their output stays
 * finite. Each test hands exercise() a factory for one class, together with what its owner calls
 * after note on and the extra calls to disturb it with. exercise() then builds a new object per
 * round, sets parameters both raw and limited, plays three notes through ModOwner and checks the
 * output along the way. The triangle function is tested separately at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "ModTestSupport.h"
#include "voice/EnvAHDSFR_c.h"
#include "voice/EnvLFOA_c.h"
#include "voice/LFO5_c.h"
#include "voice/LFOSimp_c.h"
#include "voice/NoteFreqTable_c.h"
#include "voice/RampGlide_c.h"

namespace modulator_bounds_test {

namespace {

// Zeros, extremes, negative and random parameter values, inputs and rates: every modulator
// must keep a finite output and a count of at least 1 once asked for a segment.
struct WildPair : LfoStartSource {
  std::mt19937* rng = nullptr;
  void getLfoStartValues(int32_t, bool, float& a, float& b) override {
    const float wild[] = {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    a = wild[(*rng)() % 5];
    b = wild[(*rng)() % 5];
  }
};

// Half of the cases ignore the declared range on purpose. The last one stays inside it: with 4 to
// 96 the span is 93, so the remainder 0 to 92 gives 4 to 96. The subtraction is done in 64 bits
// because max - min can exceed an int32_t.
int32_t wildValue(std::mt19937& rng, const ParaDesc_c* d) {
  switch (rng() % 8) {
    case 0: return d->min;
    case 1: return d->max;
    case 2: return 0;
    case 3: return -1;
    case 4: return INT32_MIN;
    case 5: return INT32_MAX;
    case 6: return static_cast<int32_t>(rng());
    default: return d->min + static_cast<int32_t>(rng() % static_cast<uint32_t>(int64_t{d->max} - d->min + 1));
  }
}

float wildInput(std::mt19937& rng) {
  const float v[] = {0.0f, 1.0f, -1.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), 0.37f};
  return v[rng() % 8];
}

// start and poke hold a plain pointer to the object that mod owns, so they may only be called
// while the Subject lives. Moving the unique_ptr leaves the object where it is, which keeps that
// pointer good.
struct Subject {
  std::unique_ptr<Modulator_c> mod;
  std::function<void()> start;  // what the owner calls after note on
  std::function<void(std::mt19937&)> poke;  // class-specific calls with wild arguments
};

// A failed ASSERT returns from this helper only, so exercise() carries on; the round number in the
// message tells the failures apart.
void checkFinite(const ModOwner& o, const char* what, int round) {
  ASSERT_TRUE(std::isfinite(o.out.value)) << what << " round " << round;
  ASSERT_TRUE(std::isfinite(o.out.increment)) << what << " round " << round;
}

void exercise(const char* what, const std::function<Subject()>& make) {
  const float rates[] = {0.0f, -48000.0f, 1.0f, 600.0f, 11025.0f, 44100.0f, 48000.0f, 1e9f};
  // The fixed seed makes every run draw the same sequence, so a failing round can be repeated. One
  // more draw anywhere shifts all the values after it.
  std::mt19937 rng(1234);
  WildPair pair;
  pair.rng = &rng;
  for (int round = 0; round < 200; ++round) {
    Subject s = make();
    Modulator_c& m = *s.mod;
    ParaSet_c* ps = nullptr;
    m.declareParameters(&ps, 1);
    ASSERT_NE(ps, nullptr);
    // The pair is declared outside the loop and so outlives each LFO that is given its address.
    if (auto* lfo = dynamic_cast<LFO5_c*>(&m)) lfo->bindShared(static_cast<int32_t>(rng() % 5), &pair);
    m.setSampleRate(rates[rng() % 8]);
    ModOwner owner;
    owner.bind(m);
    for (int i = 1; i < ps->getCount(); ++i) {
      Parameter_c* p = ps->getParameter(0, i);
      if (rng() % 2) p->setValue(wildValue(rng, p->desc));  // raw: past the range too
      else m.setValue(0, i, wildValue(rng, p->desc));       // through the set: limited
    }
    // Raw writes go past the modulator's setValue, so it has to be told afterwards that parameters
    // changed.
    m.update(UpdateParameterChanged, 0, -1);
    for (int note = 0; note < 3; ++note) {
      // Keys and velocities run from -40 to 159, past both ends of the MIDI range 0 to 127.
      const int key = static_cast<int>(rng() % 200) - 40;
      m.noteOn(0, Note_c(key, static_cast<int>(rng() % 200) - 40), rng() % 4 == 0, rng() % 4 == 0);
      for (int i = 0; i < Part_c::kModInputs; ++i) m.setModInput(i, wildInput(rng));
      s.start();
      checkFinite(owner, what, round);
      for (int k = 0; k < 4; ++k) {
        // The length may be 0. run() still fetches a segment that is due before it counts, so the
        // check for a count of at least 1 holds in that case too.
        owner.run(static_cast<int64_t>(rng() % 3000));
        checkFinite(owner, what, round);
        ASSERT_GE(owner.out.count, 1) << what << " round " << round;
        s.poke(rng);
        checkFinite(owner, what, round);
      }
      m.noteOff(0, Note_c(key, 0));
      owner.run(static_cast<int64_t>(rng() % 3000));
      checkFinite(owner, what, round);
      // About one note in three ends in a fade, and the next note then starts on the same object
      // in whatever state that left.
      if (rng() % 3 == 0) {
        m.tick();
        owner.run(static_cast<int64_t>(rng() % 200));
        checkFinite(owner, what, round);
      }
    }
  }
}

TEST(ModulatorBounds, EnvAHDSFR) {
  exercise("ME05", [] {
    auto e = std::make_unique<EnvAHDSFR_c>();
    EnvAHDSFR_c* p = e.get();
    p->setEndlessRelease(true);
    return Subject{std::move(e), [p] { p->enterStage(0); },
                   [p](std::mt19937& rng) {
                     // Stages run from -2 to 6, so negative numbers are tried as well.
                     p->enterStage(static_cast<int32_t>(rng() % 9) - 2);
                     p->jumpToLevel(wildInput(rng), wildInput(rng));
                   }};
  });
}

TEST(ModulatorBounds, EnvLFOA) {
  exercise("MELA", [] {
    auto e = std::make_unique<EnvLFOA_c>();
    EnvLFOA_c* p = e.get();
    return Subject{std::move(e), [p] { p->startAttack(); }, [p](std::mt19937&) { p->startAttack(); }};
  });
}

TEST(ModulatorBounds, LFO5) {
  exercise("ML05", [] {
    auto e = std::make_unique<LFO5_c>();
    LFO5_c* p = e.get();
    // The start function is empty because noteOn alone sets this LFO going.
    return Subject{std::move(e), [] {},
                   [p](std::mt19937& rng) {
                     p->setRateModulation(wildInput(rng));
                     if (rng() % 2) p->jumpToPhase(static_cast<double>(wildInput(rng)));
                     p->addPhaseOffset(static_cast<double>(rng() % 100) * 0.01);
                     p->setOneShot(rng() % 5 == 0);
                   }};
  });
}

TEST(ModulatorBounds, LFOSimp) {
  exercise("ML02", [] {
    auto e = std::make_unique<LFOSimp_c>();
    LFOSimp_c* p = e.get();
    return Subject{std::move(e), [] {},
                   [p](std::mt19937& rng) {
                     if (rng() % 2) p->jumpToPhase(static_cast<double>(wildInput(rng)));
                     EXPECT_TRUE(std::isfinite(p->frequency(0)));
                   }};
  });
}

TEST(ModulatorBounds, RampGlide) {
  static ParaSet_c* tuningSet = nullptr;
  static NoteFreqTable_c table;
  if (tuningSet == nullptr) table.declareGlobalParameters(&tuningSet);
  static float progress = 0.0f;
  exercise("MRG0", [] {
    auto e = std::make_unique<RampGlide_c>();
    RampGlide_c* p = e.get();
    p->bindVoice(&table, &progress);
    static int32_t key = -100;
    // The start key climbs in steps of 37 from -100 to 233, the first value above 200, and then
    // returns to -100, so successive rounds begin at different keys without using the generator.
    key = key > 200 ? -100 : key + 37;
    p->setGlideStart(key, true);
    return Subject{std::move(e), [p] { p->startRamp(); },
                   [p](std::mt19937& rng) {
                     p->setGlideStart(static_cast<int32_t>(rng() % 300) - 100, rng() % 2 == 0);
                     EXPECT_TRUE(std::isfinite(progress));
                   }};
  });
}

TEST(ModulatorBounds, TriangleOfPhaseStaysInRange) {
  std::mt19937 rng(99);
  const double wild[] = {0.0, -1e300, 1e300, std::numeric_limits<double>::quiet_NaN(), -3.5, 7.25};
  for (int i = 0; i < 1000; ++i) {
    const double phase = wild[rng() % 6];
    const double r = triangleOfPhase(&phase, wild[rng() % 6]);
    // A NaN result fails here too, since both comparisons are false for it.
    ASSERT_TRUE(r >= -1.0 && r <= 1.0) << phase;
  }
  EXPECT_EQ(triangleOfPhase(nullptr, 0.25), 0.0);
}

}  // namespace

}  // namespace modulator_bounds_test
