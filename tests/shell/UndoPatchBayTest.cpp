// The edit history through the synth's map, and the audio patch bay's route tables.
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "QuietHost.h"
#include "shell/AudioPatchBay_c.h"
#include "shell/CmdBuffer_c.h"
#include "shell/UndoBuffer_c.h"

namespace undo_patch_bay_test {

using namespace fixture;

namespace {

// Each test gets its own freshly opened synth. Recording is switched on after open has finished,
// and the tests count on the first change they make getting index 0.
class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<FixtureSynth>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->undoRecording = true;
  }
  float value(int entry) { return synth->getMappedValue(entry); }
  UndoBuffer_c& undo() { return synth->undoBuffer(); }
  std::unique_ptr<FixtureSynth> synth;
};

// The single parameterTouched opens one entry, and the ten writes from 0.05 to 0.50 all fold into
// it: the old value stays the one before the first write, the new value follows the last. So one
// undo goes back to start, a second has nothing left to do, and redo lands on 0.5. The tolerance
// leaves room for the value being stored as an integer.
TEST_F(Undo, TenStepsWhileHeldUndoInOneStepAndRedoToTheLast) {
  const float start = value(kEntryCurve);
  synth->parameterTouched(kEntryCurve);
  for (int i = 1; i <= 10; ++i) synth->setMappedParameter(kEntryCurve, i * 0.05f, true);
  // head is the index of the newest entry, so 0 means one entry, not ten.
  EXPECT_EQ(undo().head(), 0);
  undo().undo();
  EXPECT_FLOAT_EQ(value(kEntryCurve), start);
  undo().undo();  // nothing further
  EXPECT_FLOAT_EQ(value(kEntryCurve), start);
  undo().redo();
  EXPECT_NEAR(value(kEntryCurve), 0.5f, 0.011f);
  // Taking hold again starts another entry.
  synth->parameterTouched(kEntryCurve);
  synth->setMappedParameter(kEntryCurve, 0.9f, true);
  EXPECT_EQ(undo().head(), 1);
}

// Undo (26) and redo (27) posted to the idle ring step the history at the next idle.
TEST(UndoCommands, IdleCodesStepTheHistory) {
  // Makes stopIdleTimer reachable from the test, so that the history moves when the test calls
  // runIdle and not on a timer tick in between.
  struct QuietSynth : FixtureSynth {
    QuietSynth() : FixtureSynth(&quietHost) {}
    void quiet() { stopIdleTimer(); }
  };
  QuietSynth synth;
  synth.open();
  ASSERT_TRUE(synth.isOpened());
  synth.quiet();
  synth.undoRecording = true;
  const float start = synth.getMappedValue(kEntryCurve);
  synth.parameterTouched(kEntryCurve);
  synth.setMappedParameter(kEntryCurve, 0.25f, true);
  const float after = synth.getMappedValue(kEntryCurve);
  // Without a clear difference between the two values, the comparisons below could not tell an
  // undone state from a redone one.
  ASSERT_GT(std::fabs(start - after), 0.05f);
  // The lambda has to return void, because a failing ASSERT_TRUE leaves the enclosing function
  // with a plain return.
  const auto post = [&synth](int code) {
    RingCommand c;
    c.code = static_cast<uint8_t>(code);
    ASSERT_TRUE(synth.pushIdleCommand(c, CmdBuffer_c::PushPlain));
  };
  post(26);
  EXPECT_FLOAT_EQ(synth.getMappedValue(kEntryCurve), after);  // nothing before the idle
  synth.runIdle();
  EXPECT_FLOAT_EQ(synth.getMappedValue(kEntryCurve), start);
  post(27);
  synth.runIdle();
  EXPECT_FLOAT_EQ(synth.getMappedValue(kEntryCurve), after);
  EXPECT_EQ(synth.undoBuffer().head(), 0);  // replaying records nothing
}

// Touching before every write keeps the writes apart, so 130 changes get indices 0 to 129. With
// room for 128, the oldest one left is 129 - 127 = 2. Of the 130 undo calls 128 find something to
// undo, and current stops at 1, one below the oldest entry. The value is then what change 1 wrote,
// 0.01.
TEST_F(Undo, OnlyTheLast128ChangesAreKept) {
  for (int i = 0; i < 130; ++i) {
    synth->parameterTouched(kEntryCurve);
    synth->setMappedParameter(kEntryCurve, (i % 100) * 0.01f, true);
  }
  EXPECT_EQ(undo().head(), 129);
  EXPECT_EQ(undo().oldest(), 2);
  int undone = 0;
  for (int i = 0; i < 130; ++i) {
    if (undo().canUndo()) ++undone;
    undo().undo();
  }
  EXPECT_EQ(undone, 128);
  EXPECT_EQ(undo().current(), 1);
  EXPECT_NEAR(value(kEntryCurve), 0.01f, 0.011f);  // the value before change 2
}

// A gets index 0 and B index 1; undoing B leaves A as the current entry. C has the same target and
// no new touch, yet it must not fold into A, or undoing C would also take back 0.2. Recording C
// drops B, so the redo leaves the pan as it is.
TEST_F(Undo, AChangeAfterAnUndoDropsTheRedo) {
  synth->setMappedParameter(kEntryCurve, 0.2f, true);  // A
  synth->setMappedParameter(kEntryPan, 0.3f, true);    // B
  undo().undo();
  synth->setMappedParameter(kEntryCurve, 0.7f, true);  // C, same entry as A: still a new entry
  EXPECT_FALSE(undo().canRedo());
  const float pan = value(kEntryPan);
  undo().redo();
  EXPECT_FLOAT_EQ(value(kEntryPan), pan);
  undo().undo();
  EXPECT_NEAR(value(kEntryCurve), 0.2f, 0.011f);  // C undone to A's value, A kept
}

TEST_F(Undo, TextChangesUndoAndRedo) {
  std::string text;
  synth->getMappedText(kEntryLongText, text);
  synth->setMappedText(kEntryLongText, "second");
  undo().undo();
  std::string now;
  synth->getMappedText(kEntryLongText, now);
  EXPECT_EQ(now, text);
  undo().redo();
  synth->getMappedText(kEntryLongText, now);
  EXPECT_EQ(now, "second");
}

// The pan write falls between two curve writes of one hold. Had it been recorded, or had it closed
// the open entry, head would be 1 or more and entry 0 would still hold 0.1.
TEST_F(Undo, ExcludedEntriesAreNeverRecordedAndDoNotEndTheEntry) {
  undo().addExcluded(kEntryPan);
  synth->parameterTouched(kEntryCurve);
  synth->setMappedParameter(kEntryCurve, 0.1f, true);
  synth->setMappedParameter(kEntryPan, 0.9f, true);
  synth->setMappedParameter(kEntryCurve, 0.4f, true);
  EXPECT_EQ(undo().head(), 0);
  EXPECT_NEAR(undo().entryAt(0)->newValue, 0.4f, 1e-6f);
}

TEST_F(Undo, TakingInAProgramEmptiesTheHistory) {
  synth->setMappedParameter(kEntryCurve, 0.1f, true);
  void* p = nullptr;
  const int32_t n = synth->getProgramChunk(0, &p);
  // The chunk is copied out first, so that the load does not depend on the memory the synth handed
  // out for it.
  const std::vector<uint8_t> d(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  ASSERT_EQ(synth->setProgramChunk(0, d.data(), n), n);
  EXPECT_EQ(undo().head(), -1);
  EXPECT_FALSE(undo().canUndo());
}

// A synth whose idle runs only when the test says, with nothing else shared between the
// threads than what the history and the parameters share.
struct RaceSynth : FixtureSynth {
  RaceSynth() : FixtureSynth(&quietHost) {}
  // The base version takes a mutex and appends to a list on each call. That lock would put the two
  // threads in order and could hide a race from the test.
  void onGlobalParameterChanged(int, Part_c*, int) override {}
  // Stopping the timer leaves runIdle to the test thread. The editor is unlinked because its
  // markDirty takes a lock as well, with the same masking effect.
  void quiet() {
    stopIdleTimer();
    setEditorLink(nullptr);
  }
};

// The push result is ignored: in the loop of the race test a command that finds no room merely
// means one step fewer.
void postIdle(Synth& synth, int code) {
  RingCommand c;
  c.code = static_cast<uint8_t>(code);
  synth.pushIdleCommand(c, CmdBuffer_c::PushPlain);
}

// Host automation arrives on the audio thread while the idle records texts and steps the
// history back and forth. The audio thread only posts; the idle takes its changes in.
TEST(UndoRace, HostAutomationOnTheAudioThreadWhileTheIdleUndoesAndRedoes) {
  RaceSynth synth;
  synth.open();
  ASSERT_TRUE(synth.isOpened());
  synth.quiet();
  synth.undoRecording = true;
  // Touching before each text keeps the four changes apart, giving entries 0 to 3 for the idle to
  // step through before any automation arrives.
  for (int i = 0; i < 4; ++i) {
    synth.parameterTouched(kEntryLongText);
    synth.setMappedText(kEntryLongText, "text " + std::to_string(i));
  }
  ASSERT_EQ(synth.undoBuffer().head(), 3);

  std::atomic<bool> done{false};
  std::thread host([&] {
    AudioThreadScope audio;
    // Odd rounds write the curve and even rounds the pan, so neighbouring changes differ in their
    // target.
    for (int i = 0; i < 3000; ++i) synth.setParameter((i & 1) != 0 ? kEntryCurve : kEntryPan, (i % 100) * 0.01f);
    done.store(true);
  });
  UndoBuffer_c& history = synth.undoBuffer();
  // Runs as long as the host thread does, and for 50 steps at least if that thread finishes early.
  // The commands go undo, undo, redo, and every fifth step records a new text on top.
  for (int step = 0; !done.load() || step < 50; ++step) {
    postIdle(synth, step % 3 == 2 ? 27 : 26);
    synth.runIdle();
    if (step % 5 == 0) {
      synth.parameterTouched(kEntryLongText);
      synth.setMappedText(kEntryLongText, "idle " + std::to_string(step));
    }
    // These bounds must hold after every idle: current lies between oldest - 1, with everything
    // undone, and head, and the span from oldest to head stays within the capacity.
    ASSERT_LE(history.current(), history.head());
    ASSERT_GE(history.current(), history.oldest() - 1);
    ASSERT_LT(history.head() - history.oldest(), UndoBuffer_c::kCapacity);
  }
  host.join();
  // Takes in what the audio thread posted after the last idle of the loop, so that the counts
  // below start from a settled history.
  synth.runIdle();

  // Two more changes on the audio thread: posted, not taken in, until the next idle.
  synth.parameterTouched(kEntryPan);
  const int32_t head = history.head();
  const float pan = synth.getMappedValue(kEntryPan);
  const float curve = synth.getMappedValue(kEntryCurve);
  std::thread last([&] {
    AudioThreadScope audio;
    // The new value is picked on the far side of 0.5, so it is a real change wherever the race
    // left the parameter: from 0.7 it goes to 0.1, from 0.3 to 0.9.
    synth.setParameter(kEntryPan, pan > 0.5f ? 0.1f : 0.9f);
    synth.setParameter(kEntryCurve, curve > 0.5f ? 0.2f : 0.8f);
  });
  last.join();
  EXPECT_EQ(history.head(), head);
  const int32_t base = history.current();  // entries undone after it are dropped by the next
  synth.runIdle();
  // The two changes go in after current, not after head. With head at 9 and current at 7 they
  // become entries 8 and 9, so head + 2 would be the wrong expectation.
  ASSERT_EQ(history.head(), base + 2);
  EXPECT_EQ(history.entryAt(base + 2)->entry, kEntryCurve);
  EXPECT_FLOAT_EQ(history.entryAt(base + 2)->oldValue, curve);
  postIdle(synth, 26);
  postIdle(synth, 26);
  // One idle run handles both undo commands, newest entry first: the curve, then the pan.
  synth.runIdle();
  EXPECT_FLOAT_EQ(synth.getMappedValue(kEntryCurve), curve);
  EXPECT_FLOAT_EQ(synth.getMappedValue(kEntryPan), pan);
}

// A part that records the buses it is handed.
struct Routed : public Part_c {
  // Routes for the whole part and routes for a single copy are kept apart, so a test can see which
  // of the two calls the bay made.
  void setOutputBuses(InBuffer2_c* a, InBuffer2_c* b) override {
    all[0] = a;
    all[1] = b;
  }
  void setOutputBusesForCopy(int copy, InBuffer2_c* a, InBuffer2_c* b) override {
    if (copy == 0) {
      slot0[0] = a;
      slot0[1] = b;
    }
  }
  int32_t getId() const override { return 0x52544431; }
  InBuffer2_c* all[2] = {};
  InBuffer2_c* slot0[2] = {};
};

class PatchBay : public Undo {
 protected:
  void SetUp() override {
    Undo::SetUp();
    synth->registerPart(&row, &part, 5, 1, 0);
    part.setInstanceIndex(0);
  }
  // The addresses serve as identities to compare. There is no bus object behind them, so nothing
  // in these tests may read through one.
  InBuffer2_c* bus(int i) { return reinterpret_cast<InBuffer2_c*>(&fakeBuses[i]); }
  AudioPatchBay_c& bay() { return synth->patchBay(); }
  int row = -1;
  Routed part;
  long fakeBuses[4] = {};
};

// The second call differs from the first in its second bus alone and is taken as a duplicate. The
// loop starts at 1 because that one route is already in, and uses a new row each time so that no
// add is dropped as a duplicate. Once the table is full, add answers kCapacity instead of 0 and
// the count stays.
TEST_F(PatchBay, DirectRoutesApplyAtOnceAndDuplicatesAreKeptOnce) {
  ASSERT_TRUE(bay().isReady());
  bay().addUnconditional("A", row, bus(0), bus(1), nullptr, -1, 0);
  EXPECT_EQ(part.all[0], bus(0));
  EXPECT_EQ(part.all[1], bus(1));
  bay().addUnconditional("A again", row, bus(0), bus(2), nullptr, -1, 0);  // bus 2 not compared
  EXPECT_EQ(bay().directCount(), 1);
  for (int i = 1; i < AudioPatchBay_c::kCapacity; ++i)
    EXPECT_EQ(bay().add("n", 1000 + i, -1, -1, bus(0), nullptr, nullptr, -1, 0), 0);
  EXPECT_EQ(bay().directCount(), AudioPatchBay_c::kCapacity);
  EXPECT_EQ(bay().add("701st", 2000, -1, -1, bus(0), nullptr, nullptr, -1, 0), AudioPatchBay_c::kCapacity);
  EXPECT_EQ(bay().directCount(), AudioPatchBay_c::kCapacity);
}

// Mode is 1, so the first route does not apply. Later both "mode 1" and "slot 0" match, and fire
// applies them in the order they were added, which leaves buses 2 and 3. fireFor stops at its
// first match instead and so gives bus 1.
TEST_F(PatchBay, ConditionalRoutesFollowTheConditionAndTheLaterOneWins) {
  synth->tiny.setValue(0, TinyPart::Mode, 1);
  bay().add("mode 2", row, -1, -1, bus(0), nullptr, &synth->tiny, TinyPart::Mode, 2);
  bay().fire(0);
  EXPECT_EQ(part.slot0[0], nullptr);  // condition not met
  bay().add("mode 1", row, -1, -1, bus(1), nullptr, &synth->tiny, TinyPart::Mode, 1);
  bay().add("slot 0", row, 0, 0, bus(2), bus(3), nullptr, -1, 0);
  bay().fire(0);
  EXPECT_EQ(part.slot0[0], bus(2));
  EXPECT_EQ(part.slot0[1], bus(3));
  part.slot0[0] = nullptr;
  bay().fireFor(&part, 0);
  EXPECT_EQ(part.slot0[0], bus(1));  // the first matching route that holds the part
}

}  // namespace

}  // namespace undo_patch_bay_test
