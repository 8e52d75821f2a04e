// The synth's command rings, their drains and dispatch, the idle routine with its re-entry
// guard and GUI size countdown, the 25 ms timer over many instances, and the channel filter.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/Timer.h"
#include "FixtureSynth.h"

namespace synth_idle_test {

using namespace fixture;

namespace {

// Answers the version and keeps the controller changes the plug-in sends.
std::vector<std::vector<int>> sentEvents;
VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  if (opcode == audioMasterProcessEvents && ptr != nullptr) {
    const auto* list = static_cast<const VstEvents*>(ptr);
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const auto* m = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
      sentEvents.push_back({m->byteSize, static_cast<unsigned char>(m->midiData[0]), m->midiData[1], m->midiData[2]});
    }
  }
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

template <typename F>
bool eventually(F condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    // Windows timers tick from the starting thread's message loop, as a host's GUI thread runs it.
    plat::pumpThreadMessages(5);
  }
  return condition();
}

// Records what the idle dispatch reaches.
class IdleSynth : public FixtureSynth {
 public:
  explicit IdleSynth(int slots = 1) : FixtureSynth(&quietHost, slots) {}
  ~IdleSynth() override { stopIdleTimer(); }
  void programChange(int n) override { programs.push_back(n); }
  bool loadPresetFromList(int slot, int n) override {
    lists.push_back("load " + std::to_string(slot) + " " + std::to_string(n));
    return true;
  }
  bool selectListEntry(int slot, int n) override {
    lists.push_back("select " + std::to_string(slot) + " " + std::to_string(n));
    return true;
  }
  bool handleCommand(int code, int a, int b, void* item) override {
    commands.push_back({code, a, b, item});
    handled.fetch_add(1);
    if (onCommand) onCommand();
    return true;
  }
  void undoStep(bool redo) override { undos.push_back(redo); }
  void resyncArpeggiators(int) override { ++resyncs; }

  // Without the timer the idle runs only when a test calls it.
  void quiet() { stopIdleTimer(); }
  void setGuiCountdown(int n) { guiSizeCountdown_ = n; }
  void setCcMode(int m) { midiCcMode_ = m; }
  void setEditField(int slot) { editInstrument_ = slot; }
  void drainAudio() { drainAudioCommands(); }
  void post(int code, int a, int b) { postIdleCommand(code, a, b); }
  bool postAudio(int code, int a, int b) { return postAudioCommand(code, a, b); }

  struct Seen {
    int code, a, b;
    void* item;
  };
  std::vector<int> programs;
  std::vector<std::string> lists;
  std::vector<Seen> commands;
  std::vector<bool> undos;
  std::atomic<int> handled{0};
  int resyncs = 0;
  std::function<void()> onCommand;
};

class Idle : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<IdleSynth>();
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->quiet();
  }
  std::unique_ptr<IdleSynth> synth;
};

TEST_F(Idle, OnlyTheNewestHostProgramChangeRuns) {
  synth->setProgram(5);
  synth->setProgram(7);
  EXPECT_EQ(synth->idleRing().pendingCount(), 1);
  synth->runIdle();
  EXPECT_EQ(synth->programs, (std::vector<int>{7}));
  EXPECT_TRUE(synth->idleRing().empty());
}

TEST_F(Idle, IdleCodesReachTheirHandlers) {
  synth->post(74, 0, 3);
  synth->post(75, 0, 4);
  synth->post(77, 0, 5);
  synth->post(78, 0, 6);
  synth->post(26, 0, 0);
  synth->post(27, 0, 0);
  synth->post(61, 2, 9);  // unknown here: the command dispatcher
  synth->post(0, 1, 1);   // never queued
  synth->post(89, -1, -1);  // feedback before any block: not queued
  synth->runIdle();
  EXPECT_EQ(synth->lists, (std::vector<std::string>{"load 0 3", "select 0 4", "load 0 5", "select 0 6"}));
  EXPECT_EQ(synth->undos, (std::vector<bool>{false, true}));
  ASSERT_EQ(synth->commands.size(), 1u);
  EXPECT_EQ(synth->commands[0].code, 61);
  EXPECT_EQ(synth->commands[0].b, 9);
}

TEST_F(Idle, ParameterCommandsSetTheirTargets) {
  double half = 1.0;
  RingCommand set;
  set.code = 28;
  set.a = 0;
  set.b = TinyPart::Cutoff;
  set.c = &synth->tiny;
  set.d = &half;
  synth->pushIdleCommand(set, CmdBuffer_c::PushPlain);
  synth->runIdle();
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 20000);
  synth->post(29, kEntryInteger, 440);
  synth->runIdle();
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 440);
}

TEST_F(Idle, AudioCommandsTheAudioSideDoesNotKnowGoOnToTheIdleWithoutTheSecondPointer) {
  RingCommand c;
  c.code = 61;
  c.a = 3;
  c.b = 4;
  c.c = &synth->tiny;
  c.d = &synth->tiny;
  c.midi[0] = 0x90;
  synth->pushAudioCommand(c, CmdBuffer_c::PushPlain);
  synth->postAudio(83, 0, 0);
  synth->drainAudio();
  EXPECT_EQ(synth->resyncs, 1);
  EXPECT_TRUE(synth->commands.empty());
  ASSERT_EQ(synth->idleRing().pendingCount(), 1);
  RingCommand forwarded;
  ASSERT_TRUE(synth->idleRing().pop(forwarded));
  EXPECT_EQ(forwarded.code, 61);
  EXPECT_EQ(forwarded.a, 3);
  EXPECT_EQ(forwarded.b, 4);
  EXPECT_EQ(forwarded.c, &synth->tiny);
  EXPECT_EQ(forwarded.d, nullptr);
  EXPECT_EQ(forwarded.midi[0], 0);
}

TEST_F(Idle, ACancelledTestNoteOnDoesNotSoundButItsNoteOffStillRuns) {
  RingCommand on;
  on.code = 81;
  on.midi[0] = 0x90;
  on.midi[1] = 60;
  on.midi[2] = 100;
  RingCommand off = on;
  off.code = 88;
  off.midi[0] = 0x80;
  synth->pushAudioCommand(on, CmdBuffer_c::PushPlain);
  synth->pushAudioCommand(off, CmdBuffer_c::PushPlain);
  synth->audioRing().cancelNoteOns();
  synth->drainAudio();
  const EventLog& log = synth->stubs[0]->log;
  ASSERT_EQ(log.count, 1);
  EXPECT_EQ(log.bytes[0][0], 0x80);

  synth->pushAudioCommand(on, CmdBuffer_c::PushPlain);  // not cancelled: decoded
  synth->drainAudio();
  EXPECT_EQ(synth->stubs[0]->log.count, 2);
  EXPECT_GT(synth->stubs[0]->noteIdOf(0, 60), 0);
}

TEST_F(Idle, FeedbackForAllAssignmentsRunsOnTheAudioDrain) {
  sentEvents.clear();
  synth->setParameter(kEntryPan, 1.0f);
  synth->setParameter(kEntryInteger, 0.0f);
  synth->pushAudioCommand(RingCommand{89, -1, -1}, CmdBuffer_c::PushReplace);
  synth->drainAudio();
  EXPECT_TRUE(sentEvents.empty());  // receive only
  synth->setCcMode(1);
  synth->pushAudioCommand(RingCommand{89, -1, -1}, CmdBuffer_c::PushReplace);
  synth->pushAudioCommand(RingCommand{89, -1, -1}, CmdBuffer_c::PushReplace);  // one is enough
  synth->drainAudio();
  const std::vector<std::vector<int>> expect = {
      {32, 0xB1, kFeedbackController, 0}, {32, 0xB2, kFeedbackController, 0}, {32, 0xB0, 10, 127}};
  EXPECT_EQ(sentEvents, expect);
}

// The feedback mode, the level meter and the edit instrument change on the host's threads
// while the audio thread reads them (the thread sanitizer run checks the accesses).
TEST_F(Idle, ModeMeterAndEditInstrumentChangeWhileBlocksSendFeedback) {
  sentEvents.clear();
  synth->setSampleRate(48000.0f);
  synth->resume();
  synth->quiet();
  synth->setParameter(kEntryPan, 1.0f);
  synth->setCcMode(1);
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      synth->pushAudioCommand(RingCommand{89, -1, -1}, CmdBuffer_c::PushReplace);
      synth->processReplacing(nullptr, outs, 64);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 5) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    synth->setCcMode(i % 2);
    synth->setLevelMeter(i % 3 != 0);
    synth->setEditField(0);
    EXPECT_GE(synth->levelPeak(), 0.0f);
  }
  synth->setCcMode(1);
  const int seen = blocks.load();
  while (blocks.load() < seen + 3) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_FALSE(sentEvents.empty());
  EXPECT_EQ(sentEvents.back(), (std::vector<int>{32, 0xB0, 10, 127}));  // the last assignment: pan
}

TEST_F(Idle, TheGuiSizeIsAppliedOnThe21stIdleAfterTheChange) {
  synth->editorObject->guiSize = 2;
  synth->setGuiCountdown(20);
  for (int i = 0; i < 20; ++i) synth->runIdle();
  EXPECT_EQ(synth->editorObject->guiSize, 2);
  synth->runIdle();
  EXPECT_EQ(synth->editorObject->guiSize, 0);  // the system setting (0 while it does not exist)
  synth->editorObject->guiSize = 1;
  for (int i = 0; i < 30; ++i) synth->runIdle();
  EXPECT_EQ(synth->editorObject->guiSize, 1);  // once only
}

TEST_F(Idle, ANestedIdleReturnsAtOnce) {
  int nested = 0;
  synth->onCommand = [&] {
    if (nested++ == 0) {
      synth->post(62, 0, 2);
      synth->runIdle();  // returns at once
    }
  };
  synth->post(62, 0, 1);
  synth->runIdle();
  // The second command was handled by the same drain, not by the nested call.
  ASSERT_EQ(synth->commands.size(), 2u);
  EXPECT_EQ(synth->commands[1].b, 2);
}

TEST_F(Idle, AnIdleOnAnotherThreadWaitsForNothingWhileOneRuns) {
  std::atomic<bool> inside{false}, release{false};
  synth->onCommand = [&] {
    inside.store(true);
    while (!release.load()) std::this_thread::yield();
  };
  synth->post(62, 0, 1);
  std::thread first([&] { synth->runIdle(); });
  while (!inside.load()) std::this_thread::yield();
  synth->post(62, 0, 2);
  synth->runIdle();  // the first idle still runs: returns without draining
  EXPECT_EQ(synth->handled.load(), 1);
  release.store(true);
  first.join();
  EXPECT_EQ(synth->handled.load(), 2);  // the first drain took the later command as well
}


// A load on a host thread owns the part state for as long as it runs (under a sanitizer, or on a
// starved machine, longer than the idle's bounded wait). An idle that did not get the state in
// time leaves its commands for a later idle instead of changing parameters beside the load.
TEST_F(Idle, CommandsWaitForAnotherThreadsLoadHoweverLongItHoldsThePartState) {
  synth->post(62, 0, 1);
  {
    const Synth::StateScope load(*synth);
    ASSERT_TRUE(load.held());
    std::thread idle([&] { synth->runIdle(); });  // waits Lock_c::kTimeoutMs, then gives up
    idle.join();
    EXPECT_EQ(synth->handled.load(), 0);
  }
  synth->runIdle();
  ASSERT_EQ(synth->commands.size(), 1u);
  EXPECT_EQ(synth->commands[0].b, 1);
}
// A tick holds the dispatch lock through the whole idle: program loads, message boxes. The
// host's audio thread (program automation, or any other call between blocks) must not wait.
TEST_F(Idle, CallsFromTheHostsAudioThreadDoNotWaitForARunningTick) {
  std::atomic<bool> held{false}, done{false}, doneWhileHeld{false};
  std::thread tick([&] {
    const Synth::DispatchScope hold(*synth, ScopedLock_c::Mode::Try);  // as a tick takes it
    held.store(hold.held());
    // A ceiling far below the lock's own bounded wait: a call that waited cannot count as done.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    doneWhileHeld.store(done.load());
  });
  while (!held.load()) std::this_thread::yield();
  VstIntPtr program = -1, version = 0;
  std::thread audio([&] {
    std::vector<float> left(64), right(64);
    float* outs[2] = {left.data(), right.data()};
    synth->processReplacing(nullptr, outs, 64);  // the host's audio thread
    synth->dispatcher(effSetProgram, 0, 3, nullptr, 0.0f);
    program = synth->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f);
    version = synth->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f);  // a call outside the program calls
    done.store(true);
  });
  audio.join();
  tick.join();
  EXPECT_TRUE(doneWhileHeld.load());
  EXPECT_EQ(program, 3);  // the number the host chose, at once
  EXPECT_EQ(version, 1310);
  EXPECT_EQ(synth->idleRing().pendingCount(), 1);  // the program change waits for the idle
  synth->runIdle();
  EXPECT_EQ(synth->programs, (std::vector<int>{3}));
}

// An offline renderer processes on the thread that made the plug-in; its calls still keep
// the ticks out.
TEST_F(Idle, AHostProcessingOnTheThreadThatMadeThePlugInWaitsForARunningTick) {
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  synth->processReplacing(nullptr, outs, 64);
  std::atomic<bool> held{false}, calling{false}, released{false};
  std::thread tick([&] {
    const Synth::DispatchScope hold(*synth, ScopedLock_c::Mode::Try);
    held.store(hold.held());
    while (!calling.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a call that did not wait returns meanwhile
    released.store(true);
  });
  while (!held.load()) std::this_thread::yield();
  calling.store(true);
  EXPECT_EQ(synth->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 1310);
  EXPECT_TRUE(released.load());
  tick.join();
}

TEST(IdleTimer, RunsTheIdleEvery25MsAndStopsWithClose) {
  IdleSynth synth;
  synth.open();
  ASSERT_TRUE(synth.idleTimer().running());
  synth.post(62, 0, 1);
  EXPECT_TRUE(eventually([&] { return synth.handled.load() == 1; }));
  EXPECT_EQ(synth.fxIdle(), 1);
  synth.close();
  EXPECT_FALSE(synth.idleTimer().running());
  EXPECT_EQ(Timer_c::slotsInUse(), 0);
}

// A host call that takes a while; the ticks the idle timer would make meanwhile must wait.
class SlowCallSynth : public IdleSynth {
 public:
  bool getEffectName(char* name) override {
    const int before = idles.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // six timer periods
    idlesDuringCall = idles.load() - before;
    return IdleSynth::getEffectName(name);
  }
  struct Counter : IdleClient {
    std::atomic<int>& n;
    explicit Counter(std::atomic<int>& count) : n(count) {}
    void onIdle() override { n.fetch_add(1); }
  };
  std::atomic<int> idles{0};
  int idlesDuringCall = -1;
};

TEST(IdleTimer, TicksStayOutOfTheHostsDispatcherCalls) {
  SlowCallSynth s;
  SlowCallSynth::Counter counter(s.idles);
  ASSERT_TRUE(s.addIdleClient(&counter));
  s.open();
  ASSERT_TRUE(eventually([&] { return s.idles.load() > 0; }));
  char name[kVstMaxEffectNameLen + 1] = {};
  AEffect* e = s.getAeffect();
  e->dispatcher(e, effGetEffectName, 0, 0, name, 0.0f);
  EXPECT_EQ(s.idlesDuringCall, 0);
  const int after = s.idles.load();
  EXPECT_TRUE(eventually([&] { return s.idles.load() > after; }));  // and tick again after it
  s.close();
  s.removeIdleClient(&counter);
}

TEST(IdleTimer, InstancesComingAndGoingAlwaysGetATimer) {
  // Two instances opened and closed three times each, then many more one after another.
  IdleSynth a, b;
  for (int round = 0; round < 3; ++round) {
    a.open();
    b.open();
    EXPECT_TRUE(a.idleTimer().running());
    EXPECT_TRUE(b.idleTimer().running());
    EXPECT_EQ(Timer_c::slotsInUse(), 2);
    a.close();
    b.close();
  }
  for (int i = 0; i < 12; ++i) {
    auto s = std::make_unique<IdleSynth>();
    s->open();
    EXPECT_TRUE(s->idleTimer().running()) << i;
  }
  EXPECT_EQ(Timer_c::slotsInUse(), 0);
}

TEST(IdleTimer, AtMostFourRunAtOnceAndABlockNeverStartsOne) {
  std::vector<std::unique_ptr<IdleSynth>> synths;
  for (int i = 0; i < 5; ++i) {
    synths.push_back(std::make_unique<IdleSynth>());
    synths.back()->open();
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(synths[i]->idleTimer().running());
  IdleSynth& fifth = *synths[4];
  EXPECT_FALSE(fifth.idleTimer().running());
  synths[0]->close();
  // A block finds the timer stopped: it only asks; the next idle starts it on its thread.
  fifth.setSampleRate(44100.0f);
  float left[64], right[64];
  float* outs[2] = {left, right};
  fifth.processReplacing(nullptr, outs, 64);
  EXPECT_FALSE(fifth.idleTimer().running());
  fifth.fxIdle();
  EXPECT_TRUE(fifth.idleTimer().running());
}

// ---- Channel filter --------------------------------------------------------------------------

TEST(ChannelFilter, NotesReachTheSlotsListeningOnTheirChannelAndSystemMessagesSlotZero) {
  IdleSynth synth(3);
  synth.open();
  synth.quiet();
  synth.synGloIns().setValue(0, SynGloIns_c::InsChIdx, 5);
  synth.synGloIns().setValue(1, SynGloIns_c::InsChIdx, 16);
  synth.synGloIns().setValue(2, SynGloIns_c::InsChIdx, 4);
  const unsigned char note[4] = {0x95, 60, 100, 0};
  const unsigned char clock[4] = {0xF8, 0, 0, 0};
  synth.dispatchMidiEvent(3, note);
  synth.dispatchMidiEvent(4, clock);
  EXPECT_EQ(synth.stubs[0]->queuedCount(), 2);
  EXPECT_EQ(synth.stubs[1]->queuedCount(), 1);
  EXPECT_EQ(synth.stubs[2]->queuedCount(), 0);
}

TEST(ChannelFilter, SysExIsIgnoredAndTheAnswerIsAlwaysOne) {
  IdleSynth synth;
  synth.open();
  synth.quiet();
  VstMidiEvent midi{};
  midi.type = kVstMidiType;
  midi.byteSize = sizeof midi;
  midi.deltaFrames = 2;
  midi.midiData[0] = static_cast<char>(0x90);
  midi.midiData[1] = 60;
  midi.midiData[2] = 100;
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof sysex;
  struct {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
  } list{2, 0, {reinterpret_cast<VstEvent*>(&sysex), reinterpret_cast<VstEvent*>(&midi)}};
  EXPECT_EQ(synth.processEvents(reinterpret_cast<VstEvents*>(&list)), 1);
  EXPECT_EQ(synth.stubs[0]->queuedCount(), 1);
  list.numEvents = 0;
  EXPECT_EQ(synth.processEvents(reinterpret_cast<VstEvents*>(&list)), 1);
}

}  // namespace

}  // namespace synth_idle_test
