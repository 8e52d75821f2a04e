/*
 * Checks how synth modules built on Part_c behave, how PartGroup_c passes calls to its children,
 * and how the float buffer helpers treat sizes. A fake synth logs the calls modules make outward
 * and a small module logs the hooks called on it, so a test acts on the module and then compares
 * the logs with expected tuples. The fixture joins the two around a parameter set of three copies,
 * while tests needing an unattached module or one without a set build their own. Many tests go on
 * from values left by their earlier steps, so the order of statements inside them matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

#include "ParamFixtures.h"
#include "framework/Part_c.h"

namespace part_test {

namespace {

// Records what modules ask of the synth.
class FakeSynth : public SynthServices {
public:
  // Entries run copy, part, index, whereas notices run part, index, copy. The std::get positions
  // and make_tuple calls in the tests depend on these orders.
  std::vector<std::tuple<int, Part_c*, int>> hub;
  std::vector<std::tuple<Part_c*, int, int>> notices;
  std::vector<std::pair<Part_c*, int>> routes;
  // Stands in for the tempo: the synced case of the delay test multiplies it by the sample rate,
  // whatever selector is passed.
  double noteSeconds = 0.5;
  void updateInstanceOfPart(int copy, Part_c* part, int index) override { hub.emplace_back(copy, part, index); }
  void notifyPartParameterChanged(Part_c* part, int index, int copy, int, int) override {
    notices.emplace_back(part, index, copy);
  }
  void fireAudioRoutesFor(Part_c* part, int copy) override { routes.emplace_back(part, copy); }
  double noteLengthSeconds(int) override { return noteSeconds; }
};

// A small module: Version, a 0..100 amount, a 0..10 "link target" whose minimum means off,
// two paired 0..50 values, delay time in ms and a sync selector.
class TestPart : public Part_c {
public:
  std::vector<std::tuple<int, int, int>> updates;
  std::vector<std::pair<int, int>> willChange, changed;
  int starts = 0;
  int ticks = 0;
  int32_t getId() const override { return 0x4D453035; }
  void update(int reason, int copy, int index) override { updates.emplace_back(reason, copy, index); }
  void parameterWillChange(int copy, int index) override { willChange.emplace_back(copy, index); }
  // Logs first and then calls the base class, so the recording does not replace the module's
  // normal handling of a change.
  void parameterChanged(int copy, int index) override {
    changed.emplace_back(copy, index);
    Part_c::parameterChanged(copy, index);
  }
  void tick() override {
    ++ticks;
    Part_c::tick();
  }
  // Declares seven parameters on copy 0 and leaves it to initCopies() to carry them to the others.
  // The early return covers a missing set and a slot whose set is already initialised, which a
  // second module shares without declaring its values over again.
  void declareParameters(ParaSet_c** slot, int copies) override {
    createParaSet(slot, copies, 7);
    if (paraSet == nullptr || paraSet->isInitialised()) return;
    Parameter_c* p = paraSet->getCopy(0);
    declareNumeric(p[0], ParamType::Integer, 200, 9900, 200, 2);
    declareNumeric(p[1], ParamType::Integer, 0, 100, 0);
    declareNumeric(p[2], ParamType::Integer, 0, 10, 0);
    declareNumeric(p[3], ParamType::Integer, 0, 50, 10);
    declareNumeric(p[4], ParamType::Integer, 0, 50, 20);
    declareNumeric(p[5], ParamType::Integer, 0, 10000, 3000);
    declareNumeric(p[6], ParamType::Integer, 0, 38, 0);
    paraSet->initCopies();
  }
  void setActiveForTest() { activate(UpdateReset); }
  bool processingFlag() const { return processing.load(); }
};

// Supplies an attached module with a set of three copies. Members are destroyed in reverse order,
// so the module goes before the slot pointer and the synth it was given.
struct PartFixture : ::testing::Test {
  FakeSynth synth;
  ParaSet_c* set = nullptr;
  TestPart part;
  void SetUp() override {
    part.setSynth(&synth);
    part.declareParameters(&set, 3);
    part.attach(&synth, nullptr);
    part.setSampleRate(44100.0f);
    // Drops whatever the set-up steps logged, so that a test sees the updates it caused itself.
    part.updates.clear();
  }
};

// Indices are clamped to 0..127: 200 lands in slot 127 and -4 in slot 0. The count is the highest
// used index plus one, so a single child at 127 gives 128.
TEST(PartGroup, ChildIndicesAndCounts) {
  PartGroup_c g;
  TestPart a, b;
  g.addChild(200, &a);
  EXPECT_EQ(g.getChild(127), &a);
  EXPECT_EQ(g.getChildCount(), 128);
  EXPECT_EQ(a.getParent(), &g);
  PartGroup_c h;
  for (int i = 0; i < 6; ++i) h.addChild(i, &b);
  // Removing a child cuts the list at its index: six children with slot 2 removed leave a count of
  // 2, not 5.
  h.removeChild(2);
  EXPECT_EQ(h.getChildCount(), 2);
  EXPECT_EQ(h.getChild(2), nullptr);
  h.addChild(-4, &a);
  EXPECT_EQ(h.getChild(0), &a);
}

// Slot 1 stays empty on purpose, so the fan-out also has to step over a gap between children.
TEST(PartGroup, FanOutSkipsDisabledChildrenForNotesAndTicks) {
  PartGroup_c g;
  TestPart a, b;
  g.addChild(0, &a);
  g.addChild(2, &b);
  b.disable();
  Note_c n(64, 90);
  g.noteOn(1, n, true, false);
  g.tick();
  EXPECT_TRUE(a.isNoteActive());
  EXPECT_FALSE(b.isNoteActive());
  EXPECT_EQ(a.ticks, 1);
  EXPECT_EQ(b.ticks, 0);
  g.setSampleRate(48000.0f);  // every child
  EXPECT_EQ(a.getSampleRate(), 48000.0f);
  EXPECT_EQ(b.getSampleRate(), 48000.0f);
  g.noteOff(1, n);
  EXPECT_FALSE(a.isNoteActive());
  // Clearing the log first ties the entry checked below to the reset, which reaches the disabled
  // child as well.
  b.updates.clear();
  g.reset();
  EXPECT_TRUE(b.isResetPending());
  ASSERT_FALSE(b.updates.empty());
  EXPECT_EQ(b.updates.back(), std::make_tuple(3, 0, -1));
}

// The first module to declare creates the set and owns it; a later one given the same slot borrows
// it. The id text is the four bytes of the numeric id read as ASCII, highest byte first.
TEST_F(PartFixture, DeclarationOwnsOrSharesTheSet) {
  EXPECT_TRUE(part.ownsParaSet());
  EXPECT_EQ(part.getParaSet(), set);
  EXPECT_STREQ(part.getIdText(), "ME05");
  EXPECT_EQ(set->getPartId(), 0x4D453035);
  EXPECT_EQ(part.getCopyParameters(), set->getCopy(0));
  {
    TestPart second;
    second.declareParameters(&set, 3);
    EXPECT_FALSE(second.ownsParaSet());
    EXPECT_EQ(second.getParaSet(), set);
  }
  // The sharing module is gone; the set lives on.
  EXPECT_EQ(set->getValue(0, 0), 200);
}

TEST_F(PartFixture, DeclaringAgainIntoItsOwnSetKeepsOwningIt) {
  // A plug-in closed and opened again declares into the slot that still holds the set:
  // losing ownership there would leak the set when the part goes.
  ParaSet_c* const before = set;
  part.declareParameters(&set, 3);
  EXPECT_EQ(set, before);
  EXPECT_EQ(part.getParaSet(), before);
  EXPECT_TRUE(part.ownsParaSet());
}

TEST_F(PartFixture, SampleRateFactors) {
  part.setSampleRate(96000.0f);
  // The factor is 44100 / 96000 = 0.459375, the inverse of the ratio checked two lines below.
  EXPECT_FLOAT_EQ(part.getRateFactor(), 0.459375f);
  EXPECT_NEAR(part.getRateFactorPow(), 0.4851f, 1e-4f);
  EXPECT_NEAR(part.getRateRatio(), 96000.0f / 44100.0f, 1e-5f);
  EXPECT_EQ(part.updates.back(), std::make_tuple(6, 0, -1));
  // A rate as low as 8000 is stored, but the factor keeps its value from 96000 instead of becoming
  // 44100 / 8000 = 5.5125.
  part.setSampleRate(8000.0f);
  EXPECT_FLOAT_EQ(part.getRateFactor(), 0.459375f);
  EXPECT_EQ(part.getSampleRate(), 8000.0f);
  // A zero rate yields a large finite inverse, not a division by zero.
  part.setSampleRate(0.0f);
  EXPECT_EQ(part.getInverseRate(), 1e9f);
}

// The velocity factor climbs from about a quarter at 0, through about 1 at 64, to about 4 at 127.
TEST_F(PartFixture, NoteStartFactors) {
  struct Case { int note, velocity; float velocityFactor; };
  for (const Case c : {Case{60, 0, 0.2508f}, Case{60, 64, 1.0110f}, Case{60, 127, 4.0240f}}) {
    part.startNote(0, Note_c(c.note, c.velocity), true);
    EXPECT_NEAR(part.getVelocityFactor(), c.velocityFactor, 5e-4f) << c.velocity;
  }
  // Out-of-range input is clamped: copy 500 becomes 439 and velocity 300 becomes 127. Key 72 lies
  // 12 above 60, so the key factor is 12 / 96 = 0.125.
  part.startNote(500, Note_c(72, 300), false);
  EXPECT_EQ(part.getCurrentCopy(), 439);
  EXPECT_EQ(part.getCopyParameters(), nullptr);  // the set has 3 copies
  EXPECT_EQ(part.getNote().velocity, 127);
  EXPECT_FLOAT_EQ(part.getKeyFactor(), 0.125f);
  float v = 3.0f;
  // Full tracking doubles per octave: 12 keys above 60 give a factor of 2, which is returned and
  // also multiplied into v, taking 3 to 6.
  EXPECT_FLOAT_EQ(part.applyKeyTracking(v, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(v, 6.0f);
  v = 1.0f;
  // The sign of the amount picks the direction: -1 divides by the velocity factor and 1 multiplies
  // by it.
  part.applyVelocity(v, -1.0f);
  EXPECT_NEAR(v, 1.0f / 4.024f, 1e-3f);
  v = 1.0f;
  part.applyVelocity(v, 1.0f);
  EXPECT_NEAR(v, 4.024f, 1e-3f);
  part.startNote(2, Note_c(48, 100), false);
  EXPECT_EQ(part.getCopyParameters(), set->getCopy(2));
  EXPECT_NEAR(part.getKeyFactor(), -12.0f / 96.0f, 1e-6f);
}

// Without automatic binding a note start asks for no routes, and it clears the modulation input
// set just before.
TEST_F(PartFixture, NoteStartBindsBusesOnlyWhenAskedAndUnbound) {
  part.setModInput(3, 0.7f);
  part.startNote(1, Note_c(60, 100), false);
  EXPECT_TRUE(synth.routes.empty());
  EXPECT_EQ(part.getModInput(3), 0.0f);
  part.setAutoBindBuses(true);
  part.startNote(1, Note_c(60, 100), false);
  ASSERT_EQ(synth.routes.size(), 1u);
  EXPECT_EQ(synth.routes[0], std::make_pair(static_cast<Part_c*>(&part), 1));
  // Setting the buses explicitly counts as binding them, even with null pointers, so the next note
  // start asks for no further routes.
  part.setOutputBuses(nullptr, nullptr);
  part.startNote(1, Note_c(60, 100), false);
  EXPECT_EQ(synth.routes.size(), 1u);
}

TEST_F(PartFixture, SettersRunHooksAndReachTheHub) {
  // Parameter 1 spans 0..100, so 500 is stored as 100. The hooks and the hub receive the copy and
  // index, not the value.
  part.setValue(1, 1, 500);
  EXPECT_EQ(part.getValue(1, 1), 100);
  ASSERT_EQ(part.willChange.size(), 1u);
  EXPECT_EQ(part.changed.back(), std::make_pair(1, 1));
  ASSERT_EQ(synth.hub.size(), 1u);
  EXPECT_EQ(synth.hub[0], std::make_tuple(1, static_cast<Part_c*>(&part), 1));

  TestPart idle;  // not active: no hub
  ParaSet_c* own = nullptr;
  idle.setSynth(&synth);
  idle.declareParameters(&own, 1);
  idle.setValue(0, 1, 5);
  EXPECT_EQ(idle.getValue(0, 1), 5);
  EXPECT_EQ(synth.hub.size(), 1u);

  TestPart noSet;  // no set: nothing at all
  noSet.setValue(0, 1, 5);
  EXPECT_TRUE(noSet.willChange.empty());
  EXPECT_EQ(noSet.getValue(0, 1), 0);
  std::string s = "left";
  noSet.getText(0, 1, s);
  EXPECT_EQ(s, "left");
}

TEST_F(PartFixture, LinkedPairFollowsOnlyWhileBIsOn) {
  // A is parameter 1 (0..100) and B is parameter 2 (0..10, where 0 means off). Setting one moves
  // the other by position within its range, and the synth is notified of the partner that was
  // moved.
  part.linkParameters(9, 1, 2);  // pair limited to 3
  EXPECT_EQ(part.getLink(3).a, 1);
  // B at its minimum: moving A leaves B alone.
  part.setValue(0, 1, 80);
  EXPECT_EQ(part.getValue(0, 2), 0);
  // Moving B above its minimum pulls A to B's position.
  part.setValue(0, 2, 5);
  EXPECT_EQ(part.getValue(0, 1), 50);
  EXPECT_EQ(std::get<1>(synth.notices.back()), 1);
  // Now A drives B over the part of B's range above its minimum.
  synth.notices.clear();
  part.setValue(0, 1, 100);
  EXPECT_EQ(part.getValue(0, 2), 10);
  ASSERT_EQ(synth.notices.size(), 1u);
  EXPECT_EQ(std::get<1>(synth.notices[0]), 2);
  part.setValue(0, 1, 0);  // s = 1/11: B stays at its first value above off
  EXPECT_EQ(part.getValue(0, 2), 1);

  // Reusing pair 3 replaces the direct link. Inverted, B at its top of 10 puts A at its bottom of
  // 0.
  part.linkParametersInverted(3, 1, 2);
  part.setValue(0, 2, 10);
  EXPECT_EQ(part.getValue(0, 1), 0);
}

// Entry 3 pairs parameter 3 (left, default 10) with the one after it, parameter 4 (right, default
// 20). The last argument picks the side: 1 writes or saves the right, 0 writes the left.
TEST_F(PartFixture, PairedValuesCopySaveRestore) {
  const int32_t list[] = {3, -1, 99};
  part.setPairedParameters(list);
  part.copyPairedValues(1, 1);  // right takes left
  EXPECT_EQ(part.getValue(1, 4), 10);
  part.setValue(1, 4, 40);
  part.copyPairedValues(1, 0);  // left takes right
  EXPECT_EQ(part.getValue(1, 3), 40);
  part.savePairedValues(1, 1);
  part.setValue(1, 4, 0);
  part.restorePairedValues(1, 1);
  EXPECT_EQ(part.getValue(1, 4), 40);
  part.copyPairedValues(7, 1);  // no such copy: nothing
}

TEST_F(PartFixture, DelaySamplesHalvesToTheMaximum) {
  Parameter_c* p = set->getCopy(0);
  // 3000 ms at 44100 Hz is 132300 samples. Halving gives 66150, then 33075, the first value within
  // the maximum of 44100; a maximum of 200000 needs no halving.
  EXPECT_EQ(part.delaySamples(p, 5, 6, 44100), 33075);
  EXPECT_EQ(part.delaySamples(p, 5, 6, 200000), 132300);
  EXPECT_EQ(part.delaySamples(nullptr, 5, 6, 44100), 0);
  EXPECT_EQ(part.delaySamples(p, -1, 6, 44100), 0);
  // With a negative maximum, halving would settle at 0 and still exceed it, so the loop needs
  // another way to stop.
  EXPECT_EQ(part.delaySamples(p, 5, 6, -5), 0);  // terminates
  set->setValue(0, 6, 4);  // synced: seconds from the synth's note length
  // The synth's 0.5 s at 44100 Hz gives 22050, and the 3000 ms value plays no part.
  EXPECT_EQ(part.delaySamples(p, 5, 6, 100000), 22050);
  part.setSampleRate(11000.0f);
  // At 11000 Hz the result is 0, although 0.5 s would be 5500 samples and fit the maximum.
  EXPECT_EQ(part.delaySamples(p, 5, 6, 100000), 0);
}

TEST_F(PartFixture, ResetCopiesRunsHooksAroundTheReset) {
  set->setValue(2, 1, 70);
  set->setValue(1, 1, 70);
  // The range (2, 3) resets copy 2 and leaves copy 1 at 70. The hooks run with index -1, as the
  // change is not about a single parameter.
  part.resetCopies(2, 3);
  EXPECT_EQ(set->getValue(2, 1), 0);
  EXPECT_EQ(set->getValue(1, 1), 70);
  EXPECT_EQ(part.willChange.back(), std::make_pair(2, -1));
  EXPECT_EQ(part.changed.back(), std::make_pair(2, -1));
}

TEST_F(PartFixture, EnableUpdatesRefreshOnlyWhenActive) {
  part.enable();
  // The first field is the update reason: 3 after enabling, 5 after a refresh.
  EXPECT_EQ(part.updates.back(), std::make_tuple(3, -1, -1));
  part.refresh();
  EXPECT_EQ(part.updates.back(), std::make_tuple(5, -1, -1));
  part.disable();
  part.updates.clear();
  part.refresh();
  EXPECT_TRUE(part.updates.empty());
}

TEST_F(PartFixture, CopyParameterToUsesTheTargetsHooks) {
  TestPart target;
  ParaSet_c* tset = nullptr;
  target.declareParameters(&tset, 3);
  part.setValue(1, 1, 25);
  // The second argument is a filter on the parameter index: -1 lets the copy through, 4 blocks it
  // for parameter 1. Values travel by position, so 25 of 0..100 becomes 2500 of 0..10000.
  part.copyParameterTo(1, -1, 1, &target, 5);
  EXPECT_EQ(target.getValue(1, 5), 2500);
  EXPECT_EQ(target.changed.back(), std::make_pair(1, 5));
  part.copyParameterTo(1, 4, 1, &target, 2);  // filtered out
  EXPECT_EQ(target.getValue(1, 2), 0);
}

// The audio thread sets ended just before endBlock(), so finding it true after disable() shows
// that disable() waited. The wait on inBlock makes sure the block has begun first; otherwise
// disable() would have nothing to wait for.
TEST(PartDisable, WaitsForTheBlockInProgress) {
  TestPart part;
  std::atomic<bool> inBlock{false};
  std::atomic<bool> ended{false};
  std::thread audio([&] {
    part.beginBlock();
    inBlock = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ended = true;
    part.endBlock();
  });
  while (!inBlock) std::this_thread::yield();
  part.disable();
  EXPECT_TRUE(ended.load());
  EXPECT_FALSE(part.isEnabled());
  EXPECT_FALSE(part.processingFlag());
  audio.join();
}

// Each size served gets its n + 16 zeroed floats; a size that cannot be served (negative, or
// one whose count would not fit the int and size types) is refused before anything is allocated.
TEST(PartBuffers, AllocFloatBufferServesOrRefusesEverySize) {
  struct Case {
    int n;
    bool served;
  };
  // INT_MAX + 16 would overflow an int, so the limit has to be tested before the extra floats are
  // added. Zero is a valid size and still yields the 16 extra floats.
  const Case cases[] = {
      {-1, false},
      {INT_MIN, false},
      {0, true},
      {1, true},
      {10, true},
      {kMaxFloatBufferLength + 1, false},
      {INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    float* b = allocFloatBuffer(c.n);
    if (!c.served) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < c.n + 16; ++i) EXPECT_EQ(b[i], 0.0f) << i;
    b[c.n + 16] = 1.0f;  // the 17th extra float belongs to the buffer too
    freeFloatBuffer(b);
  }
}

// Both calls advance the caller's cursor by one. The first adds to what is there (1 + 2 = 3), the
// second overwrites it with 5.
TEST(PartBuffers, AddAndPutSample) {
  float out[3] = {1.0f, 1.0f, 1.0f};
  float* cur = out;
  TestPart p;
  p.addSample(cur, 2.0f);
  p.putSample(cur, 5.0f);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 5.0f);
  EXPECT_EQ(cur, out + 2);
}

}  // namespace

}  // namespace part_test
