// The instrument's event intake: the timed queue, the block loop around it, the MIDI decode,
// note ids, pitch bend, the RPN completion flag and the queue lock seen from two threads.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "voice/Instrument_c.h"
#include "voice/InstrumentHost.h"

namespace instrument_intake_test {

namespace {

struct FakeHost : InstrumentHost {
  int32_t stamp = 0;
  bool listens = true;
  bool acceptProgram = true;
  std::vector<std::string> calls;
  int32_t instrumentNoteId() override { return stamp += 100; }
  bool instrumentAcceptsNote(int, const NoteC_c&) override { return listens; }
  void instrumentSystemMessage(const unsigned char b[4]) override { calls.push_back("sys " + std::to_string(b[0])); }
  void instrumentSpecialController(int slot, const unsigned char b[4]) override {
    calls.push_back("special " + std::to_string(slot) + " " + std::to_string(b[1]));
  }
  bool instrumentAcceptsProgramChange() override { return acceptProgram; }
  bool instrumentPostIdle(int code, int a, int b, int mode) override {
    calls.push_back("idle " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(mode));
    return true;
  }
  void instrumentMidiReceived(int) override { ++received; }
  void instrumentKillVoices(int slot) override { calls.push_back("kill " + std::to_string(slot)); }
  int received = 0;
};

// Logs every decoded message with the render position it was decoded at, and every piece.
class LogInstrument : public Instrument_c {
 public:
  struct Decoded {
    int position;
    int status, d1, d2;
  };
  void handleMidiMessage(const unsigned char b[3], bool check) override {
    decoded.push_back({renderPosition(), b[0], b[1], b[2]});
    Instrument_c::handleMidiMessage(b, check);
  }
  void renderSubBlock(int n) override { subBlocks.push_back(n); }
  void midiNoteOn(NoteC_c& note) override { notes.push_back("on " + std::to_string(note.note) + " id " + std::to_string(note.noteId)); }
  void midiNoteOff(NoteC_c& note) override { notes.push_back("off " + std::to_string(note.note) + " id " + std::to_string(note.noteId)); }
  void handleControlChange(int channel, int controller, int value) override {
    notes.push_back("cc " + std::to_string(channel) + " " + std::to_string(controller) + " " + std::to_string(value));
  }
  void setChannelPressure(float v) override { pressure = v; }
  void allNotesOff(int channel) override { notes.push_back("all off " + std::to_string(channel)); }
  std::vector<Decoded> decoded;
  std::vector<int> subBlocks;
  std::vector<std::string> notes;
  float pressure = -1.0f;
  using Instrument_c::count_;
  using Instrument_c::queue_;
};

class Intake : public ::testing::Test {
 protected:
  void SetUp() override { inst.attachToSynth(&host, 0, 8, false); }
  void queue(int frame, int status, int d1, int d2) {
    const unsigned char b[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(d1),
                                static_cast<unsigned char>(d2)};
    inst.queueMidiEvent(frame, b);
  }
  void decode(int status, int d1, int d2, bool check = true) {
    const unsigned char b[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(d1),
                                static_cast<unsigned char>(d2)};
    inst.handleMidiMessage(b, check);
  }
  FakeHost host;
  LogInstrument inst;
};

TEST_F(Intake, EventsAreDecodedInFrameOrderAfterTheAudioUpToThem) {
  queue(10, 0x90, 60, 100);
  queue(5, 0x90, 61, 100);
  queue(5, 0x90, 62, 100);
  queue(0, 0x90, 63, 100);
  inst.processEvents(64);
  ASSERT_EQ(inst.decoded.size(), 4u);
  const int expectKey[] = {63, 61, 62, 60};
  const int expectPos[] = {0, 5, 5, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inst.decoded[i].d1, expectKey[i]) << i;
    EXPECT_EQ(inst.decoded[i].position, expectPos[i]) << i;
  }
  EXPECT_EQ(inst.subBlocks, (std::vector<int>{5, 5, 54}));
  EXPECT_EQ(inst.renderPosition(), 64);
  EXPECT_EQ(inst.queuedCount(), 0);
}

TEST_F(Intake, PiecesAreCutIntoSubBlocksOfAtMost64) {
  struct Case {
    int n;
    std::vector<int> blocks;
  };
  const Case cases[] = {{200, {64, 64, 64, 8}}, {128, {64, 64}}, {65, {64, 1}}, {1, {1}}};
  for (const Case& c : cases) {
    inst.subBlocks.clear();
    inst.processEvents(c.n);
    EXPECT_EQ(inst.subBlocks, c.blocks) << c.n;
    EXPECT_EQ(inst.renderPosition(), c.n);
  }
}

TEST_F(Intake, EventsBeyondTheBlockAreDecodedAtItsEndWithoutRenderingPastIt) {
  queue(1000, 0x90, 60, 100);
  queue(20, 0x90, 61, 100);
  queue(-3, 0x90, 62, 100);
  inst.processEvents(64);
  ASSERT_EQ(inst.decoded.size(), 3u);
  EXPECT_EQ(inst.decoded[0].d1, 62);
  EXPECT_EQ(inst.decoded[0].position, 0);
  EXPECT_EQ(inst.decoded[1].position, 20);
  EXPECT_EQ(inst.decoded[2].d1, 60);
  EXPECT_EQ(inst.decoded[2].position, 64);
  int total = 0;
  for (int n : inst.subBlocks) total += n;
  EXPECT_EQ(total, 64);
  EXPECT_EQ(inst.queuedCount(), 0);
}

// A full queue (1023 events) gives up the earliest value that a later one replaces (a
// controller's position, a bend), never a note: a note-off that fell off left its note
// sounding.
TEST_F(Intake, AFullQueueGivesUpTheEarliestControllerValueNeverANote) {
  for (int i = 0; i < 1023; ++i) queue(100 + i, 0xB0, 7, i % 128);
  EXPECT_EQ(inst.queuedCount(), 1023);
  queue(5000, 0x80, 60, 0);  // a note-off after all of them: the value at frame 100 goes
  EXPECT_EQ(inst.queuedCount(), 1023);
  EXPECT_EQ(inst.queue_[0].frame, 101);
  EXPECT_EQ(inst.queue_[1022].frame, 5000);
  EXPECT_EQ(inst.queue_[1022].status, 0x80);
  queue(0, 0xB0, 64, 127);  // the pedal, before all: the value at frame 101 goes
  EXPECT_EQ(inst.queue_[0].frame, 0);
  EXPECT_EQ(inst.queue_[1].frame, 102);
}

// Of notes alone the latest falls off, as before, and a controller value that finds no room is
// dropped itself.
TEST_F(Intake, AFullQueueOfNotesDropsTheLatestEvent) {
  for (int i = 0; i < 1023; ++i) queue(100 + i, 0x90, i % 128, 100);
  queue(50, 0xE0, 0, 64);  // a bend: no room, dropped
  EXPECT_EQ(inst.queuedCount(), 1023);
  EXPECT_EQ(inst.queue_[0].frame, 100);
  queue(0, 0x80, 1, 0);  // a note-off: the latest note-on falls off
  EXPECT_EQ(inst.queuedCount(), 1023);
  EXPECT_EQ(inst.queue_[0].frame, 0);
  EXPECT_EQ(inst.queue_[1022].frame, 1121);
}

TEST_F(Intake, NoteIdsTieNoteOffsToTheirNoteOn) {
  decode(0x90, 60, 100);
  decode(0x91, 60, 100);  // another channel: its own id
  decode(0x90, 60, 90);   // same channel and key still sounding: dropped
  decode(0x90, 60, 0);    // velocity 0 is a note-off
  decode(0x80, 60, 0);    // no id left: dropped
  decode(0x81, 60, 64);
  EXPECT_EQ(inst.notes, (std::vector<std::string>{"on 60 id 100", "on 60 id 200", "off 60 id 100", "off 60 id 200"}));
  EXPECT_FLOAT_EQ(inst.lastNoteOnKey(), 60 * 0.007874016f);
  EXPECT_EQ(inst.noteIdOf(0, 60), -1);
}

TEST_F(Intake, NoteOnsOfAChannelTheSlotIgnoresAreDroppedUnlessUnchecked) {
  host.listens = false;
  decode(0x95, 40, 100);
  EXPECT_TRUE(inst.notes.empty());
  decode(0x95, 40, 100, false);
  EXPECT_EQ(inst.notes, (std::vector<std::string>{"on 40 id 100"}));
}

TEST_F(Intake, ClaimAndTakeNoteIds) {
  NoteC_c n(64, 100, 3, 700);
  EXPECT_TRUE(inst.claimNoteId(n));
  NoteC_c again(64, 100, 3, 800);
  EXPECT_FALSE(inst.claimNoteId(again));
  NoteC_c noId(65, 100, 3, -1);
  EXPECT_FALSE(inst.claimNoteId(noId));
  NoteC_c outside(64, 100, 16, 900);
  EXPECT_FALSE(inst.claimNoteId(outside));
  NoteC_c off(64, 0, 3, -1);
  EXPECT_TRUE(inst.takeNoteId(off));
  EXPECT_EQ(off.noteId, 700);
  EXPECT_FALSE(inst.takeNoteId(off));
  inst.claimNoteId(n);
  inst.clearNoteIdMap();
  EXPECT_EQ(inst.noteIdOf(3, 64), -1);
}

TEST_F(Intake, PitchBendScalesBelowAndAboveTheCentre) {
  struct Case {
    int value;
    float expect;
  };
  const Case cases[] = {{0, -1.0f}, {8192, 0.0f}, {16383, 1.0f}, {8191, -0.0001220703125f}, {8193, 0.00012208521548f},
                        {4096, -0.5f}};
  for (const Case& c : cases) {
    decode(0xE0, c.value & 0x7F, c.value >> 7);
    EXPECT_FLOAT_EQ(inst.pitchBendTarget(), c.expect) << c.value;
    EXPECT_FLOAT_EQ(Instrument_c::pitchBendTarget(c.value), c.expect) << c.value;
  }
  EXPECT_EQ(Instrument_c::pitchBendTarget(16383), 1.0f);
}

TEST_F(Intake, ControllersProgramChangesAndSystemMessages) {
  decode(0xB2, 0, 5);    // controller 0: nothing
  decode(0xB2, 32, 9);   // bank select: idle command 78
  decode(0xB2, 123, 0);  // all notes off of the channel
  decode(0xB2, 74, 99);  // assignments first (instrument 0), then the controller logic
  decode(0xC3, 12, 0);   // program change: idle command 77
  decode(0xF8, 0, 0);    // clock: to the synth
  decode(0xD0, 127, 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"idle 78 0 9 2", "special 0 74", "idle 77 0 12 2", "sys 248"}));
  EXPECT_EQ(inst.notes, (std::vector<std::string>{"all off 2", "cc 2 74 99"}));
  EXPECT_FLOAT_EQ(inst.pressure, 1.0f);
  EXPECT_EQ(host.received, 7);

  host.calls.clear();
  host.acceptProgram = false;
  decode(0xB0, 32, 1);
  decode(0xC0, 1, 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Intake, OnlyMessagesOtherThanControllersCompleteAnRpn) {
  // The flag is the note logic's to clear; here it is read after each kind of message.
  struct Step {
    int status, d1, d2;
    bool complete;
  };
  class Rpn : public LogInstrument {
   public:
    void handleControlChange(int, int controller, int) override {
      if (controller == 101 || controller == 100) rpnComplete_ = false;
    }
  } rpn;
  rpn.attachToSynth(&host, 1, 8, false);
  const Step steps[] = {{0xB0, 101, 0, false}, {0xB0, 0, 0, false}, {0xB0, 6, 2, false},
                        {0x90, 60, 1, true},  {0xB0, 100, 0, false}, {0x05, 0, 0, true}};
  for (const Step& s : steps) {
    const unsigned char b[3] = {static_cast<unsigned char>(s.status), static_cast<unsigned char>(s.d1),
                                static_cast<unsigned char>(s.d2)};
    rpn.handleMidiMessage(b, true);
    EXPECT_EQ(rpn.rpnComplete(), s.complete) << s.status << " " << s.d1;
  }
  EXPECT_TRUE(host.calls.empty());  // instrument 1 leaves the assignments alone
}

TEST_F(Intake, NothingHappensUnboundOrWithMidiOff) {
  LogInstrument unbound;
  const unsigned char on[3] = {0x90, 60, 100};
  unbound.handleMidiMessage(on, true);
  EXPECT_TRUE(unbound.notes.empty());
  inst.setMidiActive(false);
  inst.handleMidiMessage(on, true);
  queue(0, 0x90, 60, 100);
  EXPECT_EQ(inst.queuedCount(), 0);
  EXPECT_TRUE(inst.notes.empty());
  EXPECT_EQ(host.received, 0);
}

TEST_F(Intake, SwitchingOffEmptiesTheQueueAndTheNextBlockKillsVoicesOnce) {
  queue(3, 0x90, 60, 100);
  queue(4, 0x90, 61, 100);
  inst.setActive(false);
  EXPECT_EQ(inst.queuedCount(), 0);
  inst.setActive(false);
  inst.requestVoiceKill();
  EXPECT_TRUE(host.calls.empty()) << "the voices belong to the audio thread";
  inst.setActive(true);
  queue(3, 0x90, 62, 100);
  EXPECT_EQ(inst.queuedCount(), 1);
  inst.processEvents(64);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"kill 0"}));
  EXPECT_EQ(inst.notes, (std::vector<std::string>{"on 62 id 100"}));
  inst.processEvents(64);
  EXPECT_EQ(host.calls.size(), 1u);
  // A kill alone, asked from another thread, also waits for the block.
  inst.requestVoiceKill();
  EXPECT_EQ(host.calls.size(), 1u);
  inst.processEvents(64);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"kill 0", "kill 0"}));
}

// The alternating value flips with every note; a switch-off (a program load) starts it where a
// new instrument's starts, so the next program's first note is the same after any past.
TEST(IntakeSwitchOff, TheAlternatingValueStartsAsInANewInstrument) {
  const float start = Instrument_c{}.alternatingValue();
  for (const int notesBefore : {1, 2, 3}) {
    SCOPED_TRACE(notesBefore);
    FakeHost host;
    Instrument_c inst;
    inst.attachToSynth(&host, 0, 8, false);
    for (int i = 0; i < notesBefore; ++i) {
      const unsigned char on[3] = {0x90, static_cast<unsigned char>(60 + i), 100};
      inst.handleMidiMessage(on, true);
    }
    EXPECT_EQ(inst.alternatingValue(), notesBefore % 2 == 1 ? -start : start);
    inst.setActive(false);
    inst.setActive(true);
    inst.processEvents(64);
    EXPECT_EQ(inst.alternatingValue(), start);
  }
}

TEST_F(Intake, KillBeforeTheEventsOfTheBlock) {
  struct OrderHost : FakeHost {
    LogInstrument* inst = nullptr;
    size_t notesAtKill = 99;
    void instrumentKillVoices(int) override { notesAtKill = inst->notes.size(); }
  } order;
  LogInstrument own;
  own.attachToSynth(&order, 0, 8, false);
  order.inst = &own;
  own.setActive(false);
  own.setActive(true);
  const unsigned char on[3] = {0x90, 60, 100};
  own.queueMidiEvent(0, on);
  own.processEvents(64);
  EXPECT_EQ(order.notesAtKill, 0u);
  EXPECT_EQ(own.notes.size(), 1u);
}

// ---- The queue lock with real threads -------------------------------------------------------

// Holds the queue lock on a thread of its own until told to let go.
class Holder {
 public:
  explicit Holder(Lock_c& lock)
      : thread_([this, &lock] {
          held_.store(lock.lock());
          while (!release_.load()) std::this_thread::yield();
          if (held_.load()) lock.unlock();
        }) {
    while (!held_.load()) std::this_thread::yield();
  }
  ~Holder() {
    release_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

TEST_F(Intake, ABusyQueueSkipsTheBlockAndKeepsItsEventsAheadOfTheNextOnes) {
  queue(40, 0x90, 60, 100);  // note-on late in the block that will be skipped
  {
    Holder holder(inst.queueLock());
    inst.processEvents(64);
    EXPECT_TRUE(inst.decoded.empty());
    EXPECT_TRUE(inst.subBlocks.empty());
  }
  queue(5, 0x80, 60, 0);  // the next block's note-off comes earlier in its block
  inst.processEvents(64);
  ASSERT_EQ(inst.decoded.size(), 2u);
  EXPECT_EQ(inst.decoded[0].status, 0x90);
  EXPECT_EQ(inst.decoded[0].position, 0);
  EXPECT_EQ(inst.decoded[1].status, 0x80);
  EXPECT_EQ(inst.decoded[1].position, 5);
  EXPECT_EQ(inst.notes, (std::vector<std::string>{"on 60 id 100", "off 60 id 100"}));
}

TEST_F(Intake, ASwitchOffThatFindsTheQueueBusyEmptiesItLater) {
  queue(1, 0x90, 60, 100);
  {
    Holder holder(inst.queueLock());
    // From this thread the wait would time out only after 5 s; the audio side never waits.
    inst.resetPerformanceState();
  }
  EXPECT_EQ(inst.queuedCount(), 0);
}

TEST_F(Intake, ResetClearsVolumePanPedalsAndChannelRecords) {
  Instrument_c plain;
  plain.attachToSynth(&host, 1, 8, false);
  Tone_c voice;
  const unsigned char messages[][3] = {{0xB0, 7, 0}, {0xB0, 10, 0}, {0xB3, 64, 127}};
  for (const auto& m : messages) plain.handleMidiMessage(m, true);
  plain.setFirstKeyOfChannel(2, true);
  plain.setLastVoiceOfChannel(0, &voice);
  EXPECT_FLOAT_EQ(plain.volumeOffset(), -1.0f);
  EXPECT_FLOAT_EQ(plain.pan(), -1.0f);
  EXPECT_TRUE(plain.sustainPedal(3));
  plain.resetAll();
  EXPECT_FLOAT_EQ(plain.volumeOffset(), 0.0f);
  EXPECT_FLOAT_EQ(plain.receivedVolumeOffset(), 0.0f);
  EXPECT_FLOAT_EQ(plain.pan(), 0.0f);
  EXPECT_FALSE(plain.sustainPedal(3));
  EXPECT_FALSE(plain.isFirstKeyOfChannel(2));
  int key = 0;
  Tone_c* last = &voice;
  EXPECT_FALSE(plain.lastVoiceOfChannel(0, key, last));
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(key, -1);
}

TEST_F(Intake, EventsFromAnotherThreadAllArriveInOrder) {
  // A host thread queues while the audio thread renders blocks; every event is decoded once
  // and those of one frame keep their arrival order.
  constexpr int kEvents = 3000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < kEvents; ++i) {
      while (inst.queuedCount() > 500) std::this_thread::yield();  // no drops: the queue never fills
      queue(i % 7, 0xB0, 20 + i % 7, (i / 7) % 128);
    }
    done.store(true);
  });
  while (!done.load()) inst.processEvents(32);
  producer.join();
  inst.processEvents(32);
  ASSERT_EQ(inst.decoded.size(), static_cast<size_t>(kEvents));
  int next[7] = {};
  for (const LogInstrument::Decoded& d : inst.decoded) {
    const int frame = d.d1 - 20;
    ASSERT_TRUE(frame >= 0 && frame < 7);
    EXPECT_EQ(d.d2, next[frame] % 128) << "frame " << frame;
    ++next[frame];
  }
}

}  // namespace

}  // namespace instrument_intake_test
