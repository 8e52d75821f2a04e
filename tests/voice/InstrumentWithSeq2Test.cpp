// Notes through the instrument's event intake, the chord memory and the sequencer to the
// note starts, with the sample times at which they start and stop.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "voice/InstrumentHost.h"
#include "voice/InstrumentWithSeq2_c.h"
#include "voice/NoteLengthTable.h"

namespace instrument_with_seq2_test {

namespace {

// One object plays the three roles that the instrument, its parts and the sequencer need from the
// synth. barOffset is the running song position, which the fixture's blocks() advances so that
// song time and rendered time stay together.
struct SeqSynth : InstrumentHost, SynthServices, SequencerSynthLink {
  int32_t stamp = 0;
  int32_t barOffset = 0;  // song position at the start of the next block
  int resyncs = 0;
  // Adds before returning, so the ids run 100, 200 and so on, and a test can tell from the id
  // which note a stop belongs to.
  int32_t instrumentNoteId() override { return stamp += 100; }
  bool instrumentAcceptsNote(int, const NoteC_c&) override { return true; }
  void instrumentSystemMessage(const unsigned char[4]) override {}
  void instrumentSpecialController(int, const unsigned char[4]) override {}
  bool instrumentAcceptsProgramChange() override { return false; }
  bool instrumentPostIdle(int, int, int, int) override { return true; }
  void instrumentMidiReceived(int) override {}
  void instrumentKillVoices(int) override {}
  // Passes a changed parameter straight to the part, so a setValue in a test takes effect without
  // a real synth in between.
  void updateInstanceOfPart(int copy, Part_c* part, int index) override {
    if (part != nullptr) part->update(UpdateParameterChanged, copy, index);
  }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  // The leading :: is needed: without it the name would find this member and call itself without
  // end.
  double noteLengthSeconds(int i) override { return ::noteLengthSeconds(i); }
  // Splits the running position into bar and offset. 96000 samples are a 4/4 bar at 120 BPM and
  // 48000 Hz, so a sixteenth is 6000 samples.
  bool songPosition(int32_t& length, int32_t& offset, int32_t& bar) override {
    length = 96000;
    offset = barOffset % 96000;
    bar = barOffset / 96000;
    return true;
  }
  bool postArpeggiatorResync(int) override {
    ++resyncs;
    return true;
  }
};

// Records each note start and stop with its absolute sample time instead of making sound, and
// installs one sequencer in slot 0.
class SeqInstrument : public InstrumentWithSeq2_c {
 public:
  struct Event {
    int64_t time;
    bool on;
    int key;
    int id;
  };
  // The initialisers of seqSet and chordSet run before this body although they stand below it, so
  // they cannot overwrite what declareParameters stores.
  SeqInstrument() {
    auto* s = new StepSeq2_c;
    s->attach(0, this, 32);
    s->declareParameters(&seqSet, 1);
    setSequencer(0, s);
    chordMem_.declareParameters(&chordSet, 1);
  }
  // blockStart is the start of the current block and renderPosition() the offset within it; their
  // sum is comparable across blocks.
  void playNote(NoteC_c& n) override { events.push_back({blockStart + renderPosition(), true, n.note, n.noteId}); }
  void stopNote(NoteC_c& n) override { events.push_back({blockStart + renderPosition(), false, n.note, n.noteId}); }
  void renderSubBlock(int n) override { rendered += n; }
  std::vector<int64_t> times(bool on) const {
    std::vector<int64_t> t;
    for (const Event& e : events)
      if (e.on == on) t.push_back(e.time);
    return t;
  }
  int64_t blockStart = 0;
  int64_t rendered = 0;
  std::vector<Event> events;
  ParaSet_c* seqSet = nullptr;
  ParaSet_c* chordSet = nullptr;
};

class SeqInstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tempo is shared by the whole program, so it is set here rather than taken from whatever
    // ran before.
    CurrentTempo::set(120.0);
    inst.attachToSynth(&synth, 0, 8, false);
    // Only the sequencer and the chord memory get a rate here; a test that checks the instrument's
    // own sixteenth counter sets that rate itself.
    inst.sequencer(0)->setSampleRate(48000.0f);
    inst.chordMemory().setSampleRate(48000.0f);
  }
  void mode(ArpMode m) { inst.sequencer(0)->setValue(0, StepSeq2_c::kMode, static_cast<int>(m)); }
  // frame counts from the start of the next block to be processed, and status carries the channel
  // in its low four bits.
  void queue(int frame, int status, int key, int velocity) {
    const unsigned char b[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(key),
                                static_cast<unsigned char>(velocity)};
    inst.queueMidiEvent(frame, b);
  }
  // Both positions move on only after the block has run. Advancing them first would stamp every
  // event one block late.
  void blocks(int count, int n = 512) {
    for (int i = 0; i < count; ++i) {
      inst.processEvents(n);
      inst.blockStart += n;
      synth.barOffset += n;
    }
  }
  SeqSynth synth;
  SeqInstrument inst;
};

TEST_F(SeqInstrumentTest, SequencerOffPassesTheNoteInTheSamePiece) {
  queue(100, 0x90, 60, 100);
  queue(300, 0x80, 60, 0);
  blocks(1);
  ASSERT_EQ(inst.events.size(), 2u);
  EXPECT_EQ(inst.events[0].time, 100);
  EXPECT_EQ(inst.events[0].id, 100);
  EXPECT_EQ(inst.events[1].time, 300);
  EXPECT_EQ(inst.events[1].id, 100);
  EXPECT_EQ(inst.rendered, 512);
}

TEST_F(SeqInstrumentTest, UpArpeggioOnTheSixteenthGrid) {
  mode(ArpMode::Up);
  inst.sequencer(0)->setValue(0, StepSeq2_c::kOctaves, 2);
  synth.barOffset = 0;
  queue(0, 0x90, 60, 100);
  queue(0, 0x90, 64, 100);
  queue(0, 0x90, 67, 100);
  // 70 * 512 = 35840 stops just short of the seventh step at 36000, so exactly one pass over three
  // keys and two octaves is seen.
  blocks(70);  // 35840 samples
  std::vector<int> keys;
  for (const auto& e : inst.events)
    if (e.on) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<int>{60, 64, 67, 72, 76, 79}));
  EXPECT_EQ(inst.times(true), (std::vector<int64_t>{0, 6000, 12000, 18000, 24000, 30000}));
  // Each note stops 3000 samples after its start, half of the 6000-sample step.
  EXPECT_EQ(inst.times(false), (std::vector<int64_t>{3000, 9000, 15000, 21000, 27000, 33000}));
  EXPECT_EQ(inst.rendered, 70 * 512);
  EXPECT_EQ(inst.renderPosition(), 512);
}

TEST_F(SeqInstrumentTest, StepsLockToTheSongPosition) {
  mode(ArpMode::Up);
  synth.barOffset = 1000;  // the block starts 1000 samples into the bar
  queue(200, 0x90, 60, 100);
  blocks(30);
  // Pressed at song position 1200: the first step is cut to end on the next sixteenth line.
  EXPECT_EQ(inst.times(true), (std::vector<int64_t>{200, 5000, 11000}));
}

TEST_F(SeqInstrumentTest, NoteOnPutsTheSixteenthCounterOnTheSongGrid) {
  inst.setSampleRate(48000.0f);  // 6000 samples per sixteenth at 120 BPM
  ASSERT_DOUBLE_EQ(inst.samplesPerSixteenth(), 6000.0);
  // A bar holds exactly 16 sixteenths, so the bar number does not change the remainder.
  synth.barOffset = 96000 * 3 + 13000;  // bar 3, 13000 samples in
  // Without the synchronisation the counter would simply run on to 5512, so the expected value can
  // come only from the note.
  inst.setStepCounter(5000.0);
  queue(200, 0x90, 60, 100);
  blocks(1);
  // Synchronised at song position 13200 (1200 past a sixteenth line, plus the tick offset
  // of 2), then advanced by the 312 samples rendered after the note.
  EXPECT_DOUBLE_EQ(inst.stepCounter(), 1200.0 + 2.0 + 312.0);
}

// Holds the render lock from a second thread. Blocks that cannot take it render nothing, yet the
// sequencer keeps stepping: the steps at 6000 and 12000 both fall in the skipped stretch and still
// start on time.
TEST_F(SeqInstrumentTest, BusyRenderLockKeepsTheStepGrid) {
  mode(ArpMode::Up);
  queue(0, 0x90, 60, 100);
  blocks(4);
  std::atomic<bool> held{false}, done{false};
  std::thread other([&] {
    inst.renderLock().lock();
    held = true;
    while (!done) std::this_thread::yield();
    inst.renderLock().unlock();
  });
  while (!held) std::this_thread::yield();
  blocks(20);  // samples 2048..12288 skipped
  // Set before the join, since the other thread releases the lock only once it sees this flag.
  // After the join the last ten blocks are sure to find the lock free.
  done = true;
  other.join();
  blocks(10);
  EXPECT_EQ(inst.times(true), (std::vector<int64_t>{0, 6000, 12000}));
  // Only the 4 blocks before and the 10 after the locked stretch count as rendered.
  EXPECT_EQ(inst.rendered, 14 * 512);
  EXPECT_EQ(inst.renderPosition(), 512);
}

TEST_F(SeqInstrumentTest, ChordMemoryNotesEachReachTheSequencer) {
  ChordMem_c& cm = inst.chordMemory();
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
  queue(0, 0x90, 60, 100);
  // Pressed before key 60 is released, so the two keys are learned as one chord with an interval
  // of 4.
  queue(1, 0x90, 64, 100);
  queue(2, 0x80, 60, 0);
  queue(3, 0x80, 64, 0);
  blocks(1);
  ASSERT_EQ(inst.events.size(), 4u);  // learned notes are played too
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kPlay);
  // Drops the events of the learning phase, so the balance below covers only the chord played from
  // one key.
  inst.events.clear();
  mode(ArpMode::Chord);
  queue(0, 0x90, 62, 100);
  blocks(12);
  std::vector<int> keys;
  for (const auto& e : inst.events)
    if (e.on) keys.push_back(e.key);
  // Key 62 brings 66 with it, and 12 blocks (6144 samples) reach the steps at 0 and 6000, so the
  // pair starts twice.
  EXPECT_EQ(keys, (std::vector<int>{62, 66, 62, 66}));
  queue(0, 0x80, 62, 0);
  blocks(30);
  // Every chord note started was stopped once the key was up.
  int balance = 0;
  for (const auto& e : inst.events) balance += e.on ? 1 : -1;
  EXPECT_EQ(balance, 0);
  EXPECT_EQ(inst.sequencer(0)->heldCount(), 0);
}

TEST_F(SeqInstrumentTest, SwitchingOffAndAllNotesOffStopTheSequencer) {
  mode(ArpMode::Up);
  queue(0, 0x90, 60, 100);
  blocks(1);
  // At sample 512 the first note is still sounding, as its normal stop would come at 3000. The
  // second event is therefore caused by this call.
  inst.allNotesOff(0);
  EXPECT_EQ(inst.sequencer(0)->heldCount(), 0);
  EXPECT_EQ(inst.sequencer(0)->stepCounter(), -1);
  ASSERT_EQ(inst.events.size(), 2u);
  EXPECT_FALSE(inst.events[1].on);
  queue(0, 0x90, 62, 100);
  blocks(1);
  // Does not stop the notes by itself; the sequencer is emptied while the next block is processed.
  inst.setActive(false);
  blocks(1);  // the audio thread stops the sequencer
  EXPECT_EQ(inst.sequencer(0)->heldCount(), 0);
  EXPECT_EQ(inst.events.size(), 4u);
  EXPECT_FLOAT_EQ(inst.sequencerPhase(false, 13), 0.0f);
}

TEST_F(SeqInstrumentTest, AllNotesOffOnOneChannelKeepsTheOthersReleasable) {
  queue(0, 0x90, 60, 100);   // channel 1
  queue(10, 0x91, 62, 100);  // channel 2
  queue(20, 0xB1, 123, 0);   // all notes off on channel 2 only
  queue(30, 0x80, 60, 0);
  blocks(1);
  // Two starts and the stop of key 60. The controller on channel 2 clears the chord memory's entry
  // for key 62 without a stopNote call.
  ASSERT_EQ(inst.events.size(), 3u);
  EXPECT_FALSE(inst.events[2].on) << "channel 1's note-off found no chord note";
  EXPECT_EQ(inst.events[2].key, 60);
  EXPECT_EQ(inst.events[2].id, 100);
  EXPECT_EQ(inst.events[2].time, 30);
  EXPECT_EQ(inst.chordMemory().trackedCount(), 0);
}

TEST_F(SeqInstrumentTest, PedalHoldsNoteOffsUntilAPedalGoesUp) {
  queue(0, 0xB0, 64, 127);  // pedals down on channels 1 and 2
  queue(0, 0xB1, 64, 127);
  queue(10, 0x90, 60, 100);
  queue(20, 0x91, 62, 100);
  queue(30, 0x80, 60, 0);
  queue(40, 0x81, 62, 0);
  blocks(1);
  EXPECT_TRUE(inst.times(false).empty()) << "a note-off under a held pedal stopped its note";
  // Both note-offs are kept as pending, one for each channel.
  EXPECT_EQ(inst.pedalNoteCount(), 2);
  queue(100, 0xB0, 64, 0);  // channel 1's pedal up lets go of both channels' notes
  blocks(1);
  ASSERT_EQ(inst.events.size(), 4u);
  EXPECT_FALSE(inst.events[2].on);
  EXPECT_EQ(inst.events[2].key, 60);
  EXPECT_EQ(inst.events[2].id, 100);
  // The pedal goes up at frame 100 of the second block: 512 + 100 = 612.
  EXPECT_EQ(inst.events[2].time, 612);
  EXPECT_FALSE(inst.events[3].on);
  EXPECT_EQ(inst.events[3].key, 62);
  EXPECT_EQ(inst.events[3].id, 200);
  EXPECT_EQ(inst.pedalNoteCount(), 0);
  EXPECT_FALSE(inst.sustainPedal(0));
  // Only the pending notes are let go; channel 2's pedal itself still counts as down.
  EXPECT_TRUE(inst.sustainPedal(1));
  EXPECT_EQ(inst.chordMemory().trackedCount(), 0);
}

TEST_F(SeqInstrumentTest, PedalUpStopsTheArpeggioOfAHeldKey) {
  mode(ArpMode::Up);
  queue(0, 0xB0, 64, 127);
  queue(0, 0x90, 60, 100);
  queue(100, 0x80, 60, 0);
  blocks(30);  // 15360 samples: steps at 0, 6000 and 12000 play on under the pedal
  EXPECT_EQ(inst.times(true), (std::vector<int64_t>{0, 6000, 12000}));
  // The key is up, but its note-off waits for the pedal, so the sequencer still sees it as held.
  EXPECT_EQ(inst.sequencer(0)->heldCount(), 1);
  queue(0, 0xB0, 64, 0);
  blocks(30);
  EXPECT_EQ(inst.sequencer(0)->heldCount(), 0);
  // The second 30 blocks run to sample 30720 and would have held steps at 18000, 24000 and 30000
  // had the key stayed.
  EXPECT_EQ(inst.times(true), (std::vector<int64_t>{0, 6000, 12000}));
  int balance = 0;
  for (const auto& e : inst.events) balance += e.on ? 1 : -1;
  EXPECT_EQ(balance, 0);
}

TEST_F(SeqInstrumentTest, LiveControllersAndTieFlag) {
  mode(ArpMode::ModOnly);
  queue(0, 0x90, 60, 100);
  blocks(1);
  // The note's velocity of 100, scaled to 0..1.
  EXPECT_FLOAT_EQ(inst.liveController(0), 100.0f / 127.0f);
  EXPECT_FLOAT_EQ(inst.liveController(2), 0.5f);
  EXPECT_FALSE(inst.tieFlag());
  EXPECT_FLOAT_EQ(inst.macroValue(), 0.5f);
}

}  // namespace

}  // namespace instrument_with_seq2_test
