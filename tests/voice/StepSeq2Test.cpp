/*
 * Drives a StepSeq2_c with a simulated sample clock and checks when, at which pitch and in what
 * order it starts and stops notes. The fixture wires the sequencer to a HubSynth, which feeds
 * parameter changes back into its update, and to a ClockHost, whose sample count moves only when
 * the sequencer asks it to render. Tests set parameters and steps, press keys, run the clock and
 * then compare the recorded events with exact sample times. Since the events, the clock and the
 * sequencer state outlive a single case, table-driven tests restart the sequencer and clear the
 * record before each row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SeqTestSupport.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Random.h"
#include "voice/ModalGuard_c.h"
#include "voice/NoteLengthTable.h"
#include "voice/StepSeq2_c.h"
#include "voice/StepString.h"

namespace step_seq2_test {

namespace {

// An instrument that renders nothing but counts samples, and records every note with the
// sample time at which the sequencer asked for it.
struct ClockHost : Sequencer2Host {
  struct Event {
    int64_t time;
    bool on;
    int key;
    int velocity;
    int id;
    bool tie;
  };
  // Sample time of the simulated instrument. Only renderSamples moves it, so an event's time tells
  // how much audio the sequencer had rendered before it asked for the note.
  int64_t now = 0;
  std::vector<Event> events;
  std::vector<std::pair<int, int>> positions;  // (sequencer, position)
  std::vector<RecordingHost::FileOp> fileOps;
  // Starts at a value no test expects, so a controller the sequencer never wrote cannot pass for a
  // correct one.
  float controllers[3] = {-9.0f, -9.0f, -9.0f};
  bool tie = false;
  float macro = 0.5f;
  int voices = 0;
  float phase = 0.0f;
  int resyncs = 0;

  int32_t instrumentIndex() const override { return 0; }
  void playNote(const NoteC_c& n, const NoteC_c&) override {
    // The tie flag is copied at the moment of the call because the sequencer raises it around a
    // tied start and lowers it again. Reading host.tie after the run would miss it.
    events.push_back({now, true, n.note, n.velocity, n.noteId, tie});
  }
  void stopNote(const NoteC_c& n) override { events.push_back({now, false, n.note, n.velocity, n.noteId, tie}); }
  void requestSequencerResync() override { ++resyncs; }
  void moduleFileOperation(Part_c* part, int copy, int op, const char* name) override {
    fileOps.push_back({part, copy, op, name});
  }
  void renderSamples(int n) override { now += n; }
  void setLiveController(int i, float v, bool) override {
    if (i >= 0 && i < 3) controllers[i] = v;
  }
  void setTieFlag(bool t) override { tie = t; }
  float macroValue() override { return macro; }
  int soundingVoiceCount() override { return voices; }
  // Follows the sign convention of stepPhase: minus the number of samples already spent in the
  // current step, or 0 for nothing to align to.
  float otherSequencerPhase(int) override { return phase; }
  void notifyStepPosition(int s, int p) override { positions.emplace_back(s, p); }

  std::vector<int64_t> onTimes() const {
    std::vector<int64_t> t;
    for (const Event& e : events)
      if (e.on) t.push_back(e.time);
    return t;
  }
  std::vector<int> onKeys() const {
    std::vector<int> k;
    for (const Event& e : events)
      if (e.on) k.push_back(e.key);
    return k;
  }
};

// Builds the text form of a step, which is how steps reach the sequencer. Velocity 0 makes a rest
// and 128, one above the highest playable velocity, holds the previous note. Note index 0 leaves
// the choice of key to the mode, while 1 and up pick a key by the order of pressing.
std::string stepText(int offset, int velocity, int value, int noteIndex = 0, bool tie = false) {
  StepFields f;
  f.position = 0;
  f.length = 16;
  f.noteOffset = offset;
  f.velocity = velocity;
  f.value = value;
  f.noteIndex = noteIndex;
  f.tie = tie;
  // One byte more than the step text for the terminator, since the result is returned as a C
  // string.
  char t[StepString::kLength + 1];
  StepString::format(f, t);
  return t;
}

class Seq2Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    CurrentTempo::set(120.0);
    // The maximum step count has to be known before the parameters are declared, because it
    // becomes the upper bound of the Length parameter.
    seq.attach(0, &host, 32);
    seq.declareParameters(&set, 2);
    // From here on a setValue goes through HubSynth back into the sequencer's own update, which is
    // what makes the param and stepAt helpers take effect.
    seq.attach(&synth, nullptr);
    seq.setSampleRate(48000.0f);  // active, and the first update
    // Leaving OFF asks the host for one resync, so every test starts with host.resyncs at 1.
    seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::Up));
  }
  // The tempo is shared by the whole process, so a test that changes it, such as the one at 90
  // BPM, must not pass it on to the next.
  void TearDown() override { CurrentTempo::set(120.0); }

  void param(int index, int value) { seq.setValue(0, index, value); }
  void stepAt(int i, const std::string& t) { seq.setText(0, StepSeq2_c::kFirstStep + i, t.c_str()); }
  // The id is derived from the key, 60 giving 6000, so press, lift and the voice callbacks in the
  // tests name the same note even when the sequencer sounds it at another pitch.
  void press(int key, int velocity = 100) {
    const NoteC_c n(key, velocity, 0, key * 100);
    seq.noteOn(n, n);
  }
  void lift(int key) { seq.noteOff(NoteC_c(key, 0, 0, key * 100)); }
  // Renders in pieces of `piece` samples, as the instrument would between events.
  void run(int64_t samples, int piece = 64) {
    while (samples > 0) {
      // The last piece is cut to what remains, so exactly the requested number of samples is run
      // whatever the piece size.
      const int n = samples < piece ? static_cast<int>(samples) : piece;
      seq.runClock(n);
      samples -= n;
    }
  }

  // The sequencer keeps pointers to the synth and the host. It is declared after them and is
  // therefore destroyed first.
  HubSynth synth;
  ClockHost host;
  ParaSet_c* set = nullptr;
  StepSeq2_c seq;
};

TEST_F(Seq2Fixture, Declaration) {
  EXPECT_EQ(seq.getId(), 0x53455132);  // 'SEQ2'
  ASSERT_EQ(set->getCount(), 45);
  struct Case {
    int index;
    const char* name;
    const char* unit;
    ParamType type;
    int min, max, def, width;
  };
  const Case cases[] = {
      {0, "Version", "", ParamType::Integer, 200, 9900, 200, 2},
      {1, "Op.Mode", "", ParamType::Enumeration, 0, 10, 0, 8},
      {2, "Resolution", "Notes", ParamType::Enumeration, 1, 18, 13, 5},
      {3, "Length", "Steps", ParamType::Integer, 2, 32, 16, 0},
      {4, "Octaves", "Oct", ParamType::Integer, 1, 4, 1, 0},
      {5, "Swing", "%", ParamType::Integer, 0, 100, 0, 0},
      {6, "Velo Blend", "% as Played", ParamType::Integer, 0, 100, 50, 0},
      {7, "Step 0 Data", "", ParamType::Text, 0, 0, 0, 0},
      {38, "Step 31 Data", "", ParamType::Text, 0, 0, 0, 0},
      {39, "Note Length", "%", ParamType::Integer, 0, 100, 50, 0},
      {40, "File IO", "", ParamType::Enumeration, 0, 4, 0, 5},
      {41, "On/Off", "", ParamType::OnOff, 0, 1, 1, 3},
      {42, "Note Active", "", ParamType::Integer, 0, 31, 0, 0},
      {43, "On/Off", "", ParamType::OnOff, 0, 1, 1, 3},
      {44, "On/Off", "", ParamType::OnOff, 0, 1, 1, 3},
  };
  for (const Case& c : cases) {
    const ParaDesc_c* d = set->getDesc(c.index);
    std::string name, unit;
    seq.getName(0, c.index, name);
    seq.getUnit(0, c.index, unit);
    EXPECT_EQ(name, c.name) << c.index;
    EXPECT_EQ(unit, c.unit) << c.index;
    EXPECT_EQ(d->type, c.type) << c.index;
    EXPECT_EQ(d->min, c.min) << c.index;
    EXPECT_EQ(d->max, c.max) << c.index;
    EXPECT_EQ(d->defaultValue, c.def) << c.index;
    EXPECT_EQ(d->width, c.width) << c.index;
  }
  EXPECT_EQ(set->getDesc(7)->flags, 0u);
  // Entries are packed without separators at the width given above: 11 modes of 8 characters make
  // 88, and 18 resolutions of 5 make 90. A text of the wrong length would shift every entry after
  // it.
  EXPECT_EQ(std::strlen(StepSeq2_c::kModeTexts), 88u);
  EXPECT_EQ(std::strlen(StepSeq2_c::kResolutionTexts), 90u);
  EXPECT_STREQ(set->getDesc(40)->entryTexts, "Load Save Copy PasteInit ");

  struct Shown {
    int index, value;
    const char* text;
  };
  const Shown shown[] = {{1, 0, "OFF"},   {1, 1, "MOD-ONLY"}, {1, 5, "UP/DOWN+"}, {1, 10, "ASPLAYED"},
                         {2, 1, " 1/1"},  {2, 13, "1/16"},    {2, 14, "1/16T"},   {2, 18, " 1/64"},
                         {40, 4, "Init"}, {41, 0, "Off"},     {44, 1, "On"}};
  // Uses copy 1, which leaves the mode of the playing copy 0 alone. Displayed entries are padded
  // to their fixed width, so trailing blanks are cut before comparing.
  for (const Shown& s : shown) {
    set->setValue(1, s.index, s.value);
    std::string out;
    seq.getDisplayText(1, s.index, out);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    EXPECT_EQ(out, s.text) << s.index << "=" << s.value;
  }
  // Modes are found by their text and by the mixed-case alias.
  set->setText(1, 1, "DOWN/UP+");
  EXPECT_EQ(set->getValue(1, 1), 7);
  set->setText(1, 1, "AsPlayed");
  EXPECT_EQ(set->getValue(1, 1), 10);

  std::string t;
  seq.getText(1, 7, t);
  EXPECT_EQ(t, std::string("\x01\x11\x3D\x65\x33\x01\x01"));
}

TEST(StepSeq2Attach, MaximumStepsBoundTheLength) {
  // The requested maximum is limited to 2 through 32. The default length is 16 unless the maximum
  // is smaller, so a maximum of 8 also gives a default of 8.
  const std::pair<int, int> cases[] = {{8, 8}, {1, 2}, {99, 32}};
  for (const auto& [asked, got] : cases) {
    ClockHost host;
    StepSeq2_c s;
    ParaSet_c* set = nullptr;
    s.attach(1, &host, asked);
    s.declareParameters(&set, 1);
    EXPECT_EQ(s.maximumSteps(), got);
    EXPECT_EQ(set->getDesc(StepSeq2_c::kLength)->max, got);
    EXPECT_EQ(set->getDesc(StepSeq2_c::kLength)->defaultValue, got < 16 ? got : 16);
  }
  StepSeq2_c s;
  s.attach(0, nullptr, 8);  // ignored without an instrument
  EXPECT_EQ(s.maximumSteps(), -1);
}

// 120 BPM, 48 kHz, sixteenth notes: one step is 6000 samples.
TEST_F(Seq2Fixture, StepTiming) {
  struct Case {
    const char* what;
    int swing, noteLength, stepGate, stepValue;
    std::vector<int64_t> onsets;
    int64_t firstGate, secondGate;
  };
  // Swing lengthens the first step of each pair and shortens the second by the same amount: at 100
  // the 6000 samples become 9000 and 3000, at 50 they become 7500 and 4500. The note length is a
  // share of the swung step, hence gates of 4500 and 1500 at 50 %. With step gate on and the note
  // length at 50, the step value 25 gives 1500 of 6000 samples.
  const Case cases[] = {
      {"straight", 0, 50, 0, 50, {0, 6000, 12000, 18000}, 3000, 3000},
      {"swing 100", 100, 50, 0, 50, {0, 9000, 12000, 21000}, 4500, 1500},
      {"swing 50", 50, 100, 0, 50, {0, 7500, 12000, 19500}, 7500, 4500},
      {"step gate, value 25", 0, 50, 1, 25, {0, 6000, 12000, 18000}, 1500, 1500},
      {"step gate at 100 %", 0, 100, 1, 25, {0, 6000, 12000, 18000}, 6000, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seq.restart(true);
    // Cleared after the restart, because a restart may still stop a sounding note, and that event
    // belongs to the previous case.
    host.events.clear();
    host.now = 0;
    param(StepSeq2_c::kSwing, c.swing);
    param(StepSeq2_c::kNoteLength, c.noteLength);
    param(StepSeq2_c::kStepGate, c.stepGate);
    for (int i = 0; i < 16; ++i) stepAt(i, stepText(0, 100, c.stepValue));
    press(60);
    // Pieces of 37 samples do not divide the 6000-sample step, so onsets fall inside a piece. They
    // only come out exact if the sequencer splits its rendering at each event.
    run(c.onsets.back() + 100, 37);
    EXPECT_EQ(host.onTimes(), c.onsets);
    // Each note is released at its step's gate.
    std::vector<int64_t> offs;
    for (const auto& e : host.events)
      if (!e.on) offs.push_back(e.time);
    ASSERT_GE(offs.size(), 2u);
    EXPECT_EQ(offs[0], c.firstGate);
    // The second gate counts from the second onset. With swing 100 that is 9000 + 1500 = 10500.
    EXPECT_EQ(offs[1], c.onsets[1] + c.secondGate);
    lift(60);
  }
}

TEST_F(Seq2Fixture, TempoAndResolutionSetTheGrid) {
  CurrentTempo::set(90.0);
  param(StepSeq2_c::kResolution, 10);  // 1/8: 48000 * 0.5 * 60 / 90 = 16000 samples
  press(60);
  run(50000, 64);
  EXPECT_EQ(host.onTimes(), (std::vector<int64_t>{0, 16000, 32000, 48000}));
}

TEST_F(Seq2Fixture, NoteOrderOfTheModes) {
  struct Case {
    ArpMode mode;
    int octaves;
    std::vector<int> keys;  // in the order pressed
    std::vector<int> played;
  };
  // UpDown turns at the ends without repeating them, while UpDownPlus plays both end notes twice.
  // Down starts from the first key pressed, in the top octave: with 60 and 64 over two octaves it
  // begins at 60 + 12 = 72, descends through 64 and 60, then wraps to 64 + 12 = 76. AsPlayed
  // finishes all keys in pressing order before moving up an octave.
  const Case cases[] = {
      {ArpMode::Up, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60, 64}},
      {ArpMode::UpDown, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
      {ArpMode::UpDownPlus, 1, {60, 64, 67}, {60, 64, 67, 67, 64, 60, 60, 64}},
      {ArpMode::UpDown, 2, {60, 67}, {60, 67, 72, 79, 72, 67, 60, 67}},
      {ArpMode::Down, 1, {64, 60, 67}, {64, 60, 67, 64, 60}},  // starts on the first key
      {ArpMode::Down, 2, {60, 64}, {72, 64, 60, 76, 72, 64}},
      {ArpMode::DownUp, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64}},
      {ArpMode::UpDown, 2, {60}, {60, 72, 60, 72, 60}},
      {ArpMode::UpDownPlus, 2, {60}, {60, 72, 72, 60, 60, 72}},
      {ArpMode::AsPlayed, 1, {67, 60, 64}, {67, 60, 64, 67, 60}},
      {ArpMode::AsPlayed, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // The keys of the previous case are never lifted here. Passing through OFF and restarting
    // drops them, whereas a direct change between two arpeggiating modes would let the old pattern
    // run on.
    seq.setValue(0, StepSeq2_c::kMode, 0);
    seq.restart(true);
    host.events.clear();
    host.now = 0;
    param(StepSeq2_c::kOctaves, c.octaves);
    seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(c.mode));
    for (int k : c.keys) press(k);
    // Stops 10 samples before the next onset, so exactly one note per expected entry has started.
    run(6000 * static_cast<int64_t>(c.played.size()) - 10);
    EXPECT_EQ(host.onKeys(), c.played);
  }
}

TEST_F(Seq2Fixture, NoteIndexPlaysTheKthKeyInPlayingOrder) {
  // Note indices count from 1 in pressing order, not in pitch order: index 2 is 60, the second key
  // pressed, although it is the lowest.
  stepAt(1, stepText(0, 100, 50, 2));
  press(67);
  press(60);
  press(64);
  run(12000 - 10);
  EXPECT_EQ(host.onKeys(), (std::vector<int>{67, 60}));  // step 1 plays the second key pressed
}

TEST_F(Seq2Fixture, StepTransposeVelocityBlendAndChannel) {
  param(StepSeq2_c::kVeloBlend, 25);
  stepAt(0, stepText(7, 40, 50));
  press(60, 120);
  run(10);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].key, 67);
  EXPECT_EQ(host.events[0].velocity, 60);  // trunc(40 * 0.75 + 120 * 0.25)
  // The id stays that of the pressed key 60, although the note sounds at 67.
  EXPECT_EQ(host.events[0].id, 6000);
  // The controllers take the step's own values: the unblended velocity 40 over 127, the offset 7
  // over 48 and the value 50 as a fraction of 100.
  EXPECT_FLOAT_EQ(host.controllers[0], 40.0f / 127.0f);
  EXPECT_FLOAT_EQ(host.controllers[1], 7.0f / 48.0f);
  EXPECT_FLOAT_EQ(host.controllers[2], 0.5f);
  // With step transpose off the offset is not added.
  lift(60);
  seq.restart(true);
  host.events.clear();
  param(StepSeq2_c::kStepTranspose, 0);
  press(60, 120);
  run(10);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].key, 60);
}

TEST_F(Seq2Fixture, RestHoldAndTie) {
  // Step 1 rests: nothing plays, step 2 plays again at its time.
  stepAt(1, stepText(0, 0, 50));
  // Step 3 holds: step 2's note sounds on through step 3's gate.
  stepAt(3, stepText(0, 128, 50));
  press(60);
  press(64);
  run(20000);
  // A reference rather than a copy, so the events added by the second run below show up in it too.
  const auto& e = host.events;
  ASSERT_EQ(host.onTimes(), (std::vector<int64_t>{0, 12000}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_FALSE(e[1].on);
  EXPECT_EQ(e[1].time, 3000);
  EXPECT_EQ(e[2].time, 12000);  // the held note has not ended at its own gate
  // Brings the clock to 23990, past the held note's end at 21000 but short of step 4 at 24000, so
  // only the release is added.
  run(3990);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_FALSE(e[3].on);
  EXPECT_EQ(e[3].time, 18000 + 3000);  // the end of the hold step's gate
}

TEST_F(Seq2Fixture, TiedStepChangesTheNoteWithoutAGap) {
  // At 100 % the gate reaches the next step, so the first note is still sounding when the tied
  // step begins.
  param(StepSeq2_c::kNoteLength, 100);
  stepAt(1, stepText(0, 100, 50, 0, true));
  press(60);
  press(64);
  run(6000 + 10);
  const auto& e = host.events;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[0].on);
  EXPECT_FALSE(e[0].tie);
  // The new note starts first (flagged as tied), then the old one ends at the same sample.
  EXPECT_TRUE(e[1].on);
  EXPECT_EQ(e[1].key, 64);
  EXPECT_TRUE(e[1].tie);
  EXPECT_EQ(e[1].time, 6000);
  EXPECT_FALSE(e[2].on);
  EXPECT_EQ(e[2].key, 60);
  EXPECT_EQ(e[2].time, 6000);
  // The flag must be down again after the tied start, or the next ordinary note would be taken as
  // tied.
  EXPECT_FALSE(host.tie);
  EXPECT_EQ(seq.soundingCount(), 1);
}

TEST_F(Seq2Fixture, StepsLockToTheHostGrid) {
  struct Case {
    int64_t pressAt;
    std::vector<int64_t> onsets;
  };
  // Bars of 96000 samples (4/4 at 120 BPM); key presses off the sixteenth grid.
  const Case cases[] = {
      {1000, {1000, 6000, 12000, 18000}},   // early in a step: the first step is shortened
      {4000, {4000, 12000, 18000, 24000}},  // late: the first step is lengthened to the line after
      {96000 + 6000 * 3 + 2500, {116500, 120000, 126000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressAt);
    seq.restart(true);
    host.events.clear();
    host.now = 0;
    // Renders up to the press without any key held, so the host's clock agrees with the song
    // position passed in next. The position has to arrive before the press, which aligns the first
    // step to it.
    run(c.pressAt, 100);
    const int64_t bar = c.pressAt / 96000;
    seq.syncToTransport(96000.0, static_cast<double>(c.pressAt % 96000), static_cast<double>(bar));
    press(60);
    run(c.onsets.back() - c.pressAt + 10, 100);
    EXPECT_EQ(host.onTimes(), c.onsets);
    lift(60);
  }
  // Unlocked: the pattern runs from the key press.
  seq.restart(true);
  host.events.clear();
  host.now = 0;
  seq.setLockToSongPosition(false);
  run(1000);
  // The same position is still reported but must have no effect: the second onset is 1000 + 6000
  // rather than the grid line at 6000.
  seq.syncToTransport(96000.0, 1000.0, 0.0);
  press(60);
  run(6010);
  EXPECT_EQ(host.onTimes(), (std::vector<int64_t>{1000, 7000}));
}

TEST_F(Seq2Fixture, AnotherSlotsPhaseAlignsTheFirstStep) {
  // With 2000 of 6000 samples gone, the other slot's next step is 4000 away. The first step here
  // is shortened to that, and the following ones have full length.
  host.phase = -2000.0f;  // the other slot is 2000 samples into its step
  press(60);
  run(4000 + 6000 + 10);
  EXPECT_EQ(host.onTimes(), (std::vector<int64_t>{0, 4000, 10000}));
}

TEST_F(Seq2Fixture, StepPhaseAndPositions) {
  EXPECT_EQ(seq.stepPhase(false, 13), 0.0f);  // stopped
  press(60);
  run(2500);
  EXPECT_FLOAT_EQ(seq.stepPhase(false, 13), -2500.0f);
  EXPECT_FLOAT_EQ(seq.stepPhase(false, 16), -2500.0f);  // 1/32: 3000 samples
  // One single clock call, so the start of the last render call is at 2500. After it the clock
  // stands at 3500, which is 500 into the second 3000-sample step.
  run(1000, 1000);
  EXPECT_FLOAT_EQ(seq.stepPhase(false, 16), -500.0f);
  EXPECT_FLOAT_EQ(seq.stepPhase(true, 16), -2500.0f);  // at the start of the last render call
  EXPECT_EQ(seq.stepPhase(false, 10), 0.0f);                          // coarser than this pattern
  run(6000);
  EXPECT_EQ(seq.stepPosition(), 1);
  // Step texts show the position and the length.
  std::string t;
  seq.getText(0, StepSeq2_c::kFirstStep + 5, t);
  ASSERT_EQ(t.size(), 7u);
  // Position and length are stored one higher than their values: step 1 shows as 2 and length 16
  // as 17.
  EXPECT_EQ(t[0], 2);
  EXPECT_EQ(t[1], 17);
  ASSERT_FALSE(host.positions.empty());
  EXPECT_EQ(host.positions.back(), std::make_pair(0, 1));
}

TEST_F(Seq2Fixture, StepStringsOfAnotherLengthAreIgnored) {
  stepAt(2, stepText(5, 70, 10, 3, true));
  EXPECT_EQ(seq.step(2).noteOffset, 5);
  EXPECT_EQ(seq.step(2).velocity, 70);
  EXPECT_FLOAT_EQ(seq.step(2).value, 0.1f);
  EXPECT_EQ(seq.step(2).noteIndex, 3);
  EXPECT_EQ(seq.step(2).tie, 1);
  // Texts of six, eight and no characters. Only exactly seven are accepted, and anything else
  // leaves the whole step as it was rather than changing part of it.
  for (const char* bad : {"\x01\x11\x3D\x65\x33\x01", "\x01\x11\x3D\x65\x33\x01\x01\x01", ""}) {
    stepAt(2, bad);
    EXPECT_EQ(seq.step(2).velocity, 70);
    EXPECT_EQ(seq.step(2).noteOffset, 5);
  }
}

TEST_F(Seq2Fixture, HeldListKeepsThirtyTwoKeysSorted) {
  param(StepSeq2_c::kRestart, 0);
  // Presses 100 down to 61. The first 32 keys, 100 to 69, fill the list and the last eight are
  // refused, so the lowest entry is 69.
  for (int i = 0; i < 40; ++i) press(100 - i);
  EXPECT_EQ(seq.heldCount(), 32);
  for (int i = 0; i + 1 < 32; ++i) EXPECT_LT(seq.held(i).note.note, seq.held(i + 1).note.note);
  EXPECT_EQ(seq.held(0).note.note, 69);
  lift(80);
  EXPECT_EQ(seq.heldCount(), 31);
  // Removing an entry closes the gap, and the slot freed at the end is marked with note -1.
  EXPECT_EQ(seq.held(31).note.note, -1);
}

TEST(StepSeq2Fold, KeysFoldByPitchClass) {
  // Out-of-range keys move by whole octaves until they fit into 0 to 127, which keeps the pitch
  // class: 140 needs two octaves down to reach 116, and -13 needs two up to reach 11.
  const std::pair<int, int> cases[] = {{127, 127}, {128, 116}, {131, 119}, {140, 116}, {-1, 11}, {-12, 0}, {-13, 11}, {0, 0}};
  for (const auto& [in, out] : cases) EXPECT_EQ(StepSeq2_c::foldKey(in), out) << in;
}

TEST_F(Seq2Fixture, HighKeysFoldAfterOctaveTransposition) {
  param(StepSeq2_c::kOctaves, 2);
  press(125);
  run(12000 - 10);
  EXPECT_EQ(host.onKeys(), (std::vector<int>{125, 125}));  // 137 folds into the top octave, same pitch class
}

TEST_F(Seq2Fixture, ChordModePlaysAllKeysAndAddsLateKeys) {
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::Chord));
  param(StepSeq2_c::kOctaves, 2);
  press(60);
  run(100);
  press(64);  // in the gate of the running step: joins at once
  run(5900 + 10);
  // The late key joins in the octave of the running step. At 6000 the whole chord moves to the
  // second octave, giving 72 and 76.
  EXPECT_EQ(host.onKeys(), (std::vector<int>{60, 64, 72, 76}));
  EXPECT_EQ(host.onTimes(), (std::vector<int64_t>{0, 100, 6000, 6000}));
}

TEST_F(Seq2Fixture, ModOnlyPassesNotesAndRunsTheControllers) {
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  stepAt(1, stepText(-12, 20, 90));
  press(60);
  ASSERT_EQ(host.events.size(), 1u);  // straight through
  EXPECT_EQ(host.events[0].key, 60);
  run(6000 + 10);
  EXPECT_EQ(host.events.size(), 1u);  // the steps play nothing
  EXPECT_FLOAT_EQ(host.controllers[0], 20.0f / 127.0f);
  EXPECT_FLOAT_EQ(host.controllers[1], -0.25f);
  EXPECT_FLOAT_EQ(host.controllers[2], 0.9f);
  // The key is released but its voice still sounds: the pattern runs on.
  lift(60);
  // The note-off goes out at once, but the key stays in the held list until voiceEnded reports it.
  // That entry is what keeps the controllers moving during the release.
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_FALSE(host.events[1].on);
  run(12000);
  EXPECT_GE(seq.stepCounter(), 0);
  EXPECT_EQ(seq.heldCount(), 1);
  // Its voice ends: the next step finds no key and the clock stops.
  seq.voiceEnded(NoteC_c(60, 0, 0, 6000));
  EXPECT_EQ(seq.heldCount(), 0);
  // voiceEnded removes the key immediately, but the clock notices only at a step boundary, so more
  // than one full step of 6000 samples is run.
  run(6010);
  EXPECT_EQ(seq.stepCounter(), -1);
}

TEST_F(Seq2Fixture, ModOnlyKeyWhoseVoiceCameBackWaitsForItsEnd) {
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  press(60);
  press(64);
  // The key is still down, so its entry is only marked and not removed. An entry leaves once the
  // key is released and its voice has ended, in either order.
  seq.voiceEnded(NoteC_c(60, 0, 0, 6000));      // 64 took 60's voice
  seq.voiceRestarted(NoteC_c(64, 0, 0, 6400));  // nothing to clear: 64 never lost its voice
  ASSERT_EQ(seq.heldCount(), 2);
  EXPECT_EQ(seq.held(0).voiceEnded, 1);
  EXPECT_EQ(seq.held(1).voiceEnded, 0);
  // Clears the mark. If it stayed set, lifting 60 would drop the key at once while its new voice
  // was still sounding.
  seq.voiceRestarted(NoteC_c(60, 100, 0, 6000));  // 60 plays again
  EXPECT_EQ(seq.held(0).voiceEnded, 0);
  lift(60);
  EXPECT_EQ(seq.heldCount(), 2) << "a key that sounds again left before its voice ended";
  seq.voiceEnded(NoteC_c(60, 0, 0, 6000));
  EXPECT_EQ(seq.heldCount(), 1);
  EXPECT_EQ(seq.held(0).note.note, 64);
}

TEST_F(Seq2Fixture, OffPassesNotesStraightAndRunsNoClock) {
  seq.setValue(0, StepSeq2_c::kMode, 0);
  press(60);
  run(20000);
  lift(60);
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].time, 0);
  EXPECT_EQ(host.events[1].time, 20000);
  EXPECT_EQ(host.now, 20000);  // every sample rendered
}

TEST_F(Seq2Fixture, ModeChangeFromArpeggiatorStopsAndResyncs) {
  EXPECT_EQ(host.resyncs, 1);  // OFF to UP at set-up
  press(60);
  run(100);
  ASSERT_EQ(seq.soundingCount(), 1);
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::Random));  // between arpeggiating modes: runs on
  EXPECT_EQ(host.resyncs, 1);
  EXPECT_EQ(seq.soundingCount(), 1);
  // Set on another thread: the change only asks for the restart.
  std::thread([&] { seq.setValue(0, StepSeq2_c::kMode, 0); }).join();
  // The resync request goes out from the setting thread, but the notes and lists stay untouched
  // until the audio side carries out the restart.
  EXPECT_EQ(host.resyncs, 2);
  EXPECT_TRUE(seq.restartPending());
  EXPECT_EQ(seq.soundingCount(), 1);
  EXPECT_EQ(host.events.size(), 1u) << "the setting thread stopped a note";
  // The next clock on the audio thread stops the sequencer before it renders.
  run(64);
  EXPECT_FALSE(seq.restartPending());
  EXPECT_EQ(seq.soundingCount(), 0);
  EXPECT_EQ(seq.heldCount(), 0);
  EXPECT_EQ(seq.stepCounter(), -1);
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_FALSE(host.events[1].on);
  // The stop carries time 100, not 164, because the pending restart is handled before the block is
  // rendered.
  EXPECT_EQ(host.events[1].time, 100);
}

TEST_F(Seq2Fixture, ARestartAskedForWithoutAudioComesBeforeTheNextNote) {
  press(60);
  run(100);
  seq.setValue(0, StepSeq2_c::kMode, 0);
  press(62);  // no block in between: the old arpeggio stops, then the key passes straight
  ASSERT_EQ(host.events.size(), 3u);
  EXPECT_FALSE(host.events[1].on);
  EXPECT_EQ(host.events[1].key, 60);
  EXPECT_TRUE(host.events[2].on);
  EXPECT_EQ(host.events[2].key, 62);
  // In OFF the new key goes straight to the host and is not held, and the restart has removed the
  // old one.
  EXPECT_EQ(seq.heldCount(), 0);
  EXPECT_FALSE(seq.restartPending());
}

TEST_F(Seq2Fixture, SwitchingToModOnlyClearsTheKeyFlagsOnTheAudioThread) {
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  press(60);
  lift(60);  // its voice still sounds: the key stays, marked released
  ASSERT_EQ(seq.heldCount(), 1);
  ASSERT_EQ(seq.held(0).released, 1);
  std::thread([&] {
    seq.setValue(0, StepSeq2_c::kMode, 0);
    seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  }).join();
  EXPECT_EQ(seq.held(0).released, 1);
  run(64);
  // The clear is deferred like a restart, but it touches only the flags: the key entry itself
  // survives the trip through OFF.
  EXPECT_EQ(seq.held(0).released, 0);
  EXPECT_EQ(seq.heldCount(), 1);
}

TEST_F(Seq2Fixture, MacroGate) {
  struct Case {
    float macro;
    int64_t gate;
  };
  // Gate 3000, rest 3000 at 50 %.
  const Case cases[] = {{0.5f, 4500}, {2.0f, 6000}, {-0.5f, 1500}, {-2.0f, 9}, {0.0f, 3000}};
  // A positive macro value adds that share of the rest to the gate: 3000 + 0.5 * 3000 = 4500. A
  // negative one takes away a share of the gate: 3000 - 0.5 * 3000 = 1500. Beyond 1 the gate fills
  // the whole step, and below -1 it stops at 9 samples instead of reaching zero.
  seq.setMacroGate(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    seq.restart(true);
    host.events.clear();
    host.now = 0;
    host.macro = c.macro;
    press(60);
    run(5990, 50);
    ASSERT_GE(host.events.size(), 1u);
    int64_t off = -1;
    for (const auto& e : host.events)
      if (!e.on) off = e.time;
    // A gate of 6000 ends after the 5990 samples run here, so no stop is expected. The key is
    // lifted only after this check.
    EXPECT_EQ(off, c.gate == 6000 ? -1 : c.gate);
    lift(60);
  }
}

TEST_F(Seq2Fixture, FileOperationsAskOnlyWhereAQuestionMayBeShown) {
  int asked = 0;
  int answer = plat::kAnswerNo;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    ++asked;
    EXPECT_EQ(r.title, "Initialize");
    EXPECT_EQ(r.text, "Initialize the whole Arpeggiator ?");
    return answer;
  });
  param(StepSeq2_c::kFileIO, 4);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(host.fileOps.empty());
  answer = plat::kAnswerYes;
  // Writing the same value again has to ask again: a file operation is a command, not a state, so
  // an unchanged value must not suppress it.
  param(StepSeq2_c::kFileIO, 4);
  ASSERT_EQ(host.fileOps.size(), 1u);
  EXPECT_EQ(host.fileOps[0].operation, 4);
  EXPECT_EQ(host.fileOps[0].name, "Arpeggiator");
  param(StepSeq2_c::kFileIO, 1);
  ASSERT_EQ(host.fileOps.size(), 2u);
  EXPECT_EQ(asked, 2);  // save asks nothing here (the module files show their own dialog)
  {
    ModalGuard_c::QuietScope audio;  // as on the audio thread
    param(StepSeq2_c::kFileIO, 4);
    param(StepSeq2_c::kFileIO, 0);
  }
  {
    ModalGuard_c::LoadingScope load;  // while a program is applied
    param(StepSeq2_c::kFileIO, 4);
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(host.fileOps.size(), 2u);
  // Two operations in the quiet scope and one in the loading scope. Each is counted and discarded
  // without a question, not postponed until the scope ends.
  EXPECT_EQ(seq.droppedFileOperations(), 3);
  // The responder refers to local variables of this test, so it must not stay installed after
  // them.
  plat::setMessageBoxResponder(nullptr);
}

TEST_F(Seq2Fixture, ResetKeepsTheModeAndGivesModOnlyItsSteps) {
  seq.setValue(1, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  seq.setValue(1, StepSeq2_c::kSwing, 40);
  // Both copies return to their defaults apart from the mode, and the mode then decides which
  // default steps a copy gets.
  seq.resetCopies(0, 2);
  EXPECT_EQ(set->getValue(1, StepSeq2_c::kMode), 1);
  EXPECT_EQ(set->getValue(1, StepSeq2_c::kSwing), 0);
  EXPECT_EQ(set->getValue(0, StepSeq2_c::kMode), static_cast<int>(ArpMode::Up));
  std::string t0, t1;
  seq.getText(0, StepSeq2_c::kFirstStep + 3, t0);
  seq.getText(1, StepSeq2_c::kFirstStep + 3, t1);
  EXPECT_EQ(t0[3], 0x65);
  EXPECT_EQ(t1[3], 0x3D);
}

// Whatever is played, the lists stay bounded and every started note is stopped.
TEST_F(Seq2Fixture, RandomPlayingKeepsListsBoundedAndStopsEveryNote) {
  std::mt19937 rng(1234);
  // Random mode draws from the platform generator rather than from rng, so both need a fixed seed
  // for a repeatable run.
  plat::seedRand15(77);
  for (int round = 0; round < 40; ++round) {
    // Modes 2 to 10, which leaves out OFF and ModOnly, where keys pass straight through to the
    // host.
    seq.setValue(0, StepSeq2_c::kMode, 2 + static_cast<int>(rng() % 9));
    param(StepSeq2_c::kOctaves, 1 + static_cast<int>(rng() % 4));
    param(StepSeq2_c::kSwing, static_cast<int>(rng() % 101));
    param(StepSeq2_c::kNoteLength, static_cast<int>(rng() % 101));
    param(StepSeq2_c::kResolution, 12 + static_cast<int>(rng() % 7));
    for (int i = 0; i < 8; ++i)
      stepAt(static_cast<int>(rng() % 16),
             stepText(static_cast<int>(rng() % 49) - 24, static_cast<int>(rng() % 129), static_cast<int>(rng() % 101),
                      static_cast<int>(rng() % 4), rng() % 2 == 0));
    // May hold the same key more than once. Each press adds an entry and each lift removes one, so
    // the final loop releases whatever is left.
    std::vector<int> down;
    for (int e = 0; e < 300; ++e) {
      const int key = static_cast<int>(rng() % 128);
      if (rng() % 3 != 0) {
        press(key, 1 + static_cast<int>(rng() % 127));
        down.push_back(key);
      } else if (!down.empty()) {
        const size_t i = rng() % down.size();
        lift(down[i]);
        down.erase(down.begin() + static_cast<long>(i));
      }
      run(1 + rng() % 700, 1 + static_cast<int>(rng() % 64));
      ASSERT_LE(seq.soundingCount(), StepSeq2_c::kMaxSounding);
      ASSERT_LE(seq.heldCount(), StepSeq2_c::kMaxHeld);
    }
    for (int k : down) lift(k);
    // Long enough for the pattern to reach a step without keys, end its last gate and stop the
    // clock before the next round.
    run(200000, 64);
  }
  std::map<std::pair<int, int>, int> balance;
  // Counts starts minus stops for each sounded key and id. A positive rest would be a note left
  // hanging, while a surplus stop is tolerated.
  for (const auto& e : host.events) balance[{e.key, e.id}] += e.on ? 1 : -1;
  for (const auto& [note, n] : balance) EXPECT_LE(n, 0) << note.first << " id " << note.second;
  EXPECT_EQ(seq.soundingCount(), 0);
  EXPECT_EQ(seq.stepCounter(), -1);
}

}  // namespace

}  // namespace step_seq2_test
