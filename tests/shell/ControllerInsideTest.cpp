// The synth's controller handling on an object made in the test: special NRPNs stepping
// presets and banks through the idle ring, learning by touch and controller, clear mode, the
// editor's remove command, stepped controllers and their speed, stored entries that name no
// target of this synth, and learned controllers that never wait for a slot's lock.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "QuietHost.h"
#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "tests/framework/UtilTestSupport.h"
#include "voice/ECS3_c.h"
#include "voice/ModalGuard_c.h"

namespace controller_inside_test {

using namespace fixture;

namespace {

uint32_t gNow = 500000;
uint32_t fakeClock() { return gNow; }

class StepSynth : public FixtureSynth {
 public:
  using FixtureSynth::FixtureSynth;
  ~StepSynth() override { stopIdleTimer(); }
  // The test runs the idle routine itself, on its own thread.
  void stopTimer() { stopIdleTimer(); }
  bool loadPresetFromList(int slot, int n) override {
    presetLoads.push_back({slot, n});
    return true;
  }
  bool selectListEntry(int slot, int n) override {
    bankSelects.push_back({slot, n});
    return true;
  }
  std::vector<std::pair<int, int>> presetLoads, bankSelects;
};

class Controllers : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    gNow = 500000;
    plat::setClockSource(&fakeClock);
    synth = std::make_unique<StepSynth>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->stopTimer();
    table = synth->controllerTable();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->getParaSet(), nullptr);
  }
  void TearDown() override {
    synth.reset();
    plat::setClockSource(nullptr);
    IsolatedSettings::TearDown();
  }
  void cc(int channel, int controller, int value) { synth->handleSpecialController(0, channel, controller, value); }
  void assign(int i, int controller, int mapEntry, int slot = 0, int channel = 0) {
    ControllerAssignment a;
    a.mode = 1;
    a.controller = controller;
    a.mapEntry = mapEntry;
    a.slot = slot;
    a.channel = channel;
    table->writeEntry(i, a);
  }
  float cutoff() { return synth->tiny.getNormalizedValue(0, TinyPart::Cutoff); }
  std::unique_ptr<StepSynth> synth;
  ECS3_c* table = nullptr;
};

TEST_F(Controllers, SpecialNrpnsStepPresetsAndBanksAfterTheNextIdle) {
  synth->synGloIns().setValue(0, SynGloIns_c::Program, 5);
  synth->synGloIns().setValue(0, SynGloIns_c::Bank, 3);
  struct Case {
    int lsb;
    bool preset;
    int expected;
  } cases[] = {{0, true, 4}, {1, true, 6}, {2, false, 2}, {3, false, 4}};
  for (const Case& c : cases) {
    synth->presetLoads.clear();
    synth->bankSelects.clear();
    cc(0, 99, 8);
    cc(0, 98, c.lsb);
    cc(0, 6, 100);
    EXPECT_TRUE(synth->presetLoads.empty());  // not on the MIDI thread
    synth->runIdle();
    const auto& calls = c.preset ? synth->presetLoads : synth->bankSelects;
    ASSERT_EQ(calls.size(), 1u) << c.lsb;
    EXPECT_EQ(calls[0], std::make_pair(0, c.expected));
    EXPECT_TRUE((c.preset ? synth->bankSelects : synth->presetLoads).empty());
  }
}

TEST_F(Controllers, LateSmallOrRegisteredDataEntriesStepNothing) {
  cc(0, 99, 8);
  cc(0, 98, 0);
  gNow += 1000;
  cc(0, 6, 100);  // a second late
  cc(1, 99, 8);
  cc(1, 98, 0);
  cc(1, 6, 63);   // below 64
  cc(2, 99, 8);
  cc(2, 98, 0);
  cc(2, 101, 0);  // an RPN selection in between
  cc(2, 100, 0);
  cc(2, 6, 100);
  synth->runIdle();
  EXPECT_TRUE(synth->presetLoads.empty());
  EXPECT_TRUE(synth->bankSelects.empty());
}

TEST_F(Controllers, TouchThenControllerLearnsAndTheControllerAppliesAtOnce) {
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  synth->parameterTouched(kEntryInteger);
  cc(2, 21, 64);
  ControllerAssignment a;
  table->readEntry(0, a);
  EXPECT_EQ(a.mode, 1);
  EXPECT_EQ(a.controller, 21);
  EXPECT_EQ(a.channel, 2);
  EXPECT_EQ(a.mapEntry, kEntryInteger);
  EXPECT_EQ(a.slot, 0);
  EXPECT_NEAR(cutoff(), 0.5f, 1e-4f);
  cc(2, 22, 0);  // the pending target was used up
  EXPECT_EQ(table->usedEntries(), 1);

  // The learn-excluded entry is never a target.
  synth->learnExcludedEntry = kEntryDecimals;
  synth->parameterTouched(kEntryDecimals);
  cc(2, 23, 0);
  EXPECT_EQ(table->usedEntries(), 1);

  // Off saves; Clear mode removes the touched control's assignments.
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeOff);
  std::string hex;
  EXPECT_TRUE(readRegistryString("VeltraneECS2", hex));
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeClear);
  synth->parameterTouched(kEntryInteger);
  EXPECT_EQ(table->usedEntries(), 0);
}

// The editor's remove button (command 62) in Learn mode takes the assignments of the control
// touched last, and only those.
TEST_F(Controllers, RemoveCommandDeletesTheAssignmentsOfTheLearnTarget) {
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  synth->parameterTouched(kEntryInteger);
  cc(2, 21, 64);
  synth->parameterTouched(kEntryPan);
  cc(2, 22, 64);
  ASSERT_EQ(table->usedEntries(), 2);
  // No control touched since the last learn: nothing to remove.
  EXPECT_TRUE(synth->handleCommand(62, -1, 0, nullptr));
  EXPECT_EQ(table->usedEntries(), 2);

  synth->parameterTouched(kEntryInteger);
  EXPECT_TRUE(synth->handleCommand(62, -1, 0, nullptr));
  ASSERT_EQ(table->usedEntries(), 1);
  ControllerAssignment a;
  table->readEntry(0, a);
  EXPECT_EQ(a.mapEntry, kEntryPan);
  EXPECT_EQ(a.controller, 22);
}

TEST_F(Controllers, SteppedControllersSpeedUpWhenRepeatedQuickly) {
  assign(0, 40, kEntryInteger);  // controller 96 with value 40 steps it (nothing selected)
  synth->tiny.setNormalizedValue(0, TinyPart::Cutoff, 0.5f);
  const double slow = 1.00001 / 512;  // range 20..20000 counts as 512 steps
  struct Step {
    uint32_t gapMs;
    double expectedStep;
  } steps[] = {{0, slow}, {20, 0.05}, {50, (1 - 0.22438) * slow + 0.22438 * 0.05}, {600, slow}, {25, 0.05}};
  double expected = cutoff();
  for (const Step& s : steps) {
    gNow += s.gapMs;
    cc(0, 96, 40);
    expected += s.expectedStep;
    EXPECT_NEAR(cutoff(), expected, 1.0 / 19980 + 1e-5) << s.gapMs;
    expected = cutoff();
  }
  gNow += 10;
  cc(0, 97, 40);  // decrement, fast
  EXPECT_NEAR(cutoff(), expected - 0.05, 1.0 / 19980 + 1e-5);
}

TEST_F(Controllers, StoredEntriesBeyondTheMapOrSlotsAreSkipped) {
  assign(0, 30, 5000);          // beyond the map
  assign(1, 30, kEntryInteger, 7);  // no slot 7
  assign(2, 30, kEntryInteger, 0);
  cc(0, 30, 127);
  EXPECT_NEAR(cutoff(), 1.0f, 1e-4f);  // the valid entry after them still applies
  Synth::ControllerAssignment out;
  ASSERT_TRUE(synth->Synth::controllerAssignment(0, out));
  EXPECT_EQ(out.slot, -1);
  ASSERT_TRUE(synth->Synth::controllerAssignment(1, out));
  EXPECT_EQ(out.slot, -1);
  ASSERT_TRUE(synth->Synth::controllerAssignment(2, out));
  EXPECT_EQ(out.slot, 0);
  EXPECT_FALSE(synth->Synth::controllerAssignment(128, out));
}

TEST_F(Controllers, ALearnedControllerDoesNotWaitForTheSlotLock) {
  assign(0, 30, kEntryInteger);
  std::atomic<bool> held{false}, returned{false}, returnedWhileHeld{false};
  std::thread editor([&] {
    synth->stubs[0]->lock.lock();  // an edit in progress
    held = true;
    // Held until the controller's change has returned. The bound, well inside the lock's own
    // time-out, only lets a controller that waits for the lock get it, and fail below.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!returned && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    returnedWhileHeld = returned.load();
    synth->stubs[0]->lock.unlock();
  });
  while (!held) std::this_thread::yield();
  cc(0, 30, 127);  // the audio thread
  returned = true;
  editor.join();
  EXPECT_TRUE(returnedWhileHeld);
  // Not made under the edit's feet: it waits for the lock, and reads as made meanwhile.
  EXPECT_NEAR(cutoff(), 0.049f, 1e-3f);
  EXPECT_NEAR(synth->getMappedValue(kEntryInteger), 1.0f, 1e-6f);
  synth->runIdle();  // the lock is free now
  EXPECT_NEAR(cutoff(), 1.0f, 1e-4f);
}

// Controllers learned and applied on the audio thread while the GUI thread touches controls,
// edits entry fields and deletes and sorts entries. Run under ThreadSanitizer too.
TEST_F(Controllers, LearningWhileTheEditorEditsTheTableIsSafe) {
  plat::setClockSource(nullptr);
  table->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    ModalGuard_c::QuietScope quiet;
    for (int n = 0; !stop.load(); ++n) cc(n % 4, 20 + n % 50, n % 128);
  });
  const int entries[] = {kEntryInteger, kEntryDecimals, kEntryPan, kEntryCurve};
  for (int round = 0; round < 300; ++round) {
    synth->parameterTouched(entries[round % 4]);
    table->setValue(0, ECS3_c::parameterIndex(round % 8, ECS3_c::Curve), round % 7 - 3);
    if (round % 13 == 0) table->deleteEntry(0);
    if (round % 17 == 0) table->sortEntries(round % 3);
    std::this_thread::yield();
  }
  stop.store(true);
  audio.join();
  for (int i = 0; i < table->usedEntries(); ++i) {
    ControllerAssignment a;
    table->readEntry(i, a);
    EXPECT_EQ(a.mode, 1);
    EXPECT_TRUE(a.mapEntry == kEntryInteger || a.mapEntry == kEntryDecimals || a.mapEntry == kEntryPan ||
                a.mapEntry == kEntryCurve)
        << a.mapEntry;
    EXPECT_GE(a.controller, 20);
    EXPECT_LT(a.controller, 70);
  }
}

}  // namespace

}  // namespace controller_inside_test
