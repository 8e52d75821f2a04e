/*
 * Exercises a step sequencer from outside: settings and step texts go in through setValue and
 * setText, and the results are read back from accessors or from what a recording host collected.
 * Most tests share a fixture whose setup order matters, because the step limit given on attaching
 * shapes the parameters declared next. The step text runs through much of it: parsed into notes
 * and velocities, rewritten when the length changes, and exported as short per-step strings for a
 * newer parameter layout. The guard tests use static state and separate threads to show which
 * callers may start file operations or ask questions. Random texts with fixed seeds cover odd
 * lengths and byte values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "SeqTestSupport.h"
#include "platform/os/Dialogs.h"
#include "voice/ModalGuard_c.h"
#include "voice/Modulator_c.h"
#include "voice/NoteLengthTable.h"
#include "voice/StepSeq_c.h"
#include "voice/StepString.h"

namespace step_seq_test {

namespace {

// Builds a step text: a byte of 1, the length, then a note and velocity pair for each step, so
// step i has its note at 2 + 2 * i and its velocity at 3 + 2 * i. Values are stored plus one,
// since a zero byte would end the C string; a velocity of 0 becomes byte 1. stepData(16, 72, 30)
// starts 01 11 49 1F.
std::string stepData(int length, int note, int velocity) {
  std::string s;
  s += static_cast<char>(1);
  s += static_cast<char>(length + 1);
  for (int i = 0; i < StepSeq_c::kMaxSteps; ++i) {
    s += static_cast<char>(note + 1);
    s += static_cast<char>(velocity + 1);
  }
  return s;
}

// Reaches the clock state the sequencer keeps for the newer one's queries.
class ClockedSeq : public StepSeq_c {
public:
  // Sets both counters directly, so stepPhase can be checked at an exact sample position without
  // rendering up to it.
  void setClock(int32_t counter, int32_t atRender) {
    counter_ = counter;
    counterAtRender_ = atRender;
  }
  // Puts a note on the sounding list without playing it, which lets a test choose values such as
  // note 200.
  void addSoundingNote(const NoteC_c& n) { addSounding(n); }
};

// The members' order matters: seq is declared last and so destroyed first, while the host and
// synth it was attached to still exist.
class SeqFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to precede declareParameters: the 128 given here becomes the upper end of the Length
    // range.
    seq.attach(0, &host, 128);
    // Two copies, so a test can change copy 1 and compare it with copy 0.
    seq.declareParameters(&set, 2);
    seq.attach(&synth, nullptr);
    seq.setSampleRate(48000.0f);  // active, and the first update
  }
  // The tempo is static and outlives the fixture, so it is put back for whichever test runs next.
  void TearDown() override {

    CurrentTempo::set(120.0);
  }
  // Returns the stored text, which may differ from the steps in use: after setting "abc" it gives
  // "abc", while stepNote still reports the last text that parsed.
  std::string text(int copy = 0) {
    std::string s;
    seq.getText(copy, StepSeq_c::kStepData, s);
    return s;
  }

  HubSynth synth;
  RecordingHost host;
  ParaSet_c* set = nullptr;
  ClockedSeq seq;
};

TEST_F(SeqFixture, Declaration) {
  EXPECT_EQ(seq.getId(), 0x53455131);  // 'SEQ1'
  EXPECT_EQ(set->getCount(), 14);
  struct Case {
    int index;
    const char* name;
    const char* unit;
    ParamType type;
    int min, max, def, width;
  };
  // Indices 1 and 13 share the name "On/Off", so a parameter has to be identified by its index,
  // not by its name.
  const Case cases[] = {
      {0, "Version", "", ParamType::Integer, 200, 9900, 200, 2},
      {1, "On/Off", "", ParamType::OnOff, 0, 1, 1, 3},
      {2, "Op.Mode", "", ParamType::Enumeration, 0, 10, 0, 8},
      {3, "Resolution", "", ParamType::Enumeration, 1, 18, 13, 5},
      {4, "Length", "Steps", ParamType::Integer, 2, 128, 16, 0},
      {5, "Octaves", "Oct", ParamType::Integer, 1, 4, 1, 0},
      {6, "Swing", "%", ParamType::Integer, 0, 100, 0, 0},
      {7, "Played Veloc", "%", ParamType::Integer, 0, 100, 50, 0},
      {8, "FixNote", "", ParamType::Note, 0, 127, 60, 0},
      {9, "FixVelo", "", ParamType::Integer, 0, 127, 100, 0},
      {10, "StepData", "", ParamType::Text, 0, 0, 0, 0},
      {11, "Note Length", "%", ParamType::Integer, 0, 100, 50, 0},
      {12, "File IO", "", ParamType::Enumeration, 0, 4, 0, 5},
      {13, "On/Off", "", ParamType::OnOff, 0, 1, 1, 3},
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
  EXPECT_EQ(set->getDesc(10)->flags, 0u);
  // Entry texts are one string of fixed-width cells without separators, so the size is entries
  // times width: modes 0 to 10 give 11 * 8 = 88, resolutions 1 to 18 give 18 * 5 = 90. An entry of
  // another width would shift those after it.
  EXPECT_EQ(std::strlen(set->getDesc(2)->entryTexts), 88u);
  EXPECT_EQ(std::strlen(set->getDesc(3)->entryTexts), 90u);
  // Five cells of five characters; "Paste" fills its cell, which is why it runs straight into
  // "Init".
  EXPECT_STREQ(set->getDesc(12)->entryTexts, "Load Save Copy PasteInit ");
  struct Shown {
    int index, value;
    const char* text;
  };
  // Expected texts have no trailing padding, because the loop below strips it, but they keep
  // leading blanks such as the one in " 1/1".
  const Shown shown[] = {{2, 0, "Off"}, {2, 1, "Mod-Only"}, {2, 5, "Up/Down+"}, {2, 10, "AsPlayed"},
                         {3, 1, " 1/1"}, {3, 13, "1/16"}, {3, 14, "1/16T"}, {3, 18, " 1/64"},
                         {12, 3, "Paste"}, {12, 4, "Init"}};
  for (const Shown& s : shown) {
    set->setValue(1, s.index, s.value);
    std::string out;
    seq.getDisplayText(1, s.index, out);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    EXPECT_EQ(out, s.text) << s.index << "=" << s.value;
  }
}

TEST_F(SeqFixture, DefaultStepDataBytes) {
  const std::string d = StepSeq_c::defaultStepData();
  ASSERT_EQ(d.size(), 258u);
  EXPECT_EQ(d[0], 0x01);
  // 0x11 is length 16 plus one; in the pairs below 0x3D is note 60 plus one and 0x65 is velocity
  // 100 plus one.
  EXPECT_EQ(d[1], 0x11);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(d[2 + 2 * i], 0x3D);
    EXPECT_EQ(d[3 + 2 * i], 0x65);
  }
  const std::string m = StepSeq_c::modOnlyStepData();
  ASSERT_EQ(m.size(), 258u);
  // The mod-only text has velocity 60 instead of 100. Offsets 3 and 257 are the velocity bytes of
  // the first and the last step, 3 + 2 * 127 = 257.
  EXPECT_EQ(m[3], 0x3D);
  EXPECT_EQ(m[257], 0x3D);
  // A newly declared copy holds the default text and has already been parsed, as the step
  // accessors below show.
  EXPECT_EQ(text(), d);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(seq.stepNote(i), 60);
    EXPECT_EQ(seq.stepVelocity(i), 100);
  }
}

TEST_F(SeqFixture, StepDataOfExactLengthOnly) {
  std::string good = stepData(16, 72, 30);
  good[2 + 2 * 5] = static_cast<char>(49);   // step 5: note 48
  good[3 + 2 * 127] = static_cast<char>(1);  // step 127: rest
  seq.setText(0, StepSeq_c::kStepData, good.c_str());
  EXPECT_EQ(seq.stepNote(0), 72);
  EXPECT_EQ(seq.stepVelocity(0), 30);
  EXPECT_EQ(seq.stepNote(5), 48);
  EXPECT_EQ(seq.stepVelocity(127), 0);
  // 257 and 259 lie one byte either side of the accepted 258. The rejected texts carry note 50 and
  // velocity 10, so a partly applied one would show up against the 72 and 30 set before.
  for (int n : {0, 1, 2, 257, 259, 300, 319}) {
    const std::string bad = n <= 258 ? stepData(16, 50, 10).substr(0, static_cast<size_t>(n))
                                     : stepData(16, 50, 10) + std::string(static_cast<size_t>(n - 258), 'x');
    seq.setText(0, StepSeq_c::kStepData, bad.c_str());
    EXPECT_EQ(seq.stepNote(0), 72) << n;
    EXPECT_EQ(seq.stepVelocity(0), 30) << n;
    EXPECT_EQ(seq.stepNote(5), 48) << n;
    EXPECT_EQ(seq.stepVelocity(127), 0) << n;
  }
}

TEST(StepDataParse, NeverReadsPastTheText) {
  uint8_t notes[128], velocities[128];
  // Texts at the very end of their own allocation: a read beyond them is an error the
  // sanitizers report.
  for (int n : {0, 1, 100, 257, 259, 400}) {
    std::unique_ptr<char[]> t(new char[static_cast<size_t>(n) + 1]);
    std::memset(t.get(), 0x22, static_cast<size_t>(n));
    t[static_cast<size_t>(n)] = '\0';
    // The 7 is a marker: finding it afterwards shows that a refused text wrote nothing to the
    // first note.
    std::memset(notes, 7, sizeof notes);
    EXPECT_FALSE(StepSeq_c::parseStepData(t.get(), notes, velocities)) << n;
    EXPECT_EQ(notes[0], 7) << n;
  }
  EXPECT_FALSE(StepSeq_c::parseStepData(nullptr, notes, velocities));
  // 258 data bytes plus the terminator, so the accepted text also ends exactly at its allocation.
  std::unique_ptr<char[]> t(new char[259]);
  std::memset(t.get(), 0x22, 258);
  t[258] = '\0';
  EXPECT_TRUE(StepSeq_c::parseStepData(t.get(), notes, velocities));
  // The fill byte 0x22 less the one added in storage.
  EXPECT_EQ(notes[127], 0x21);
}

TEST(StepDataParse, BoundedRandomTexts) {
  std::mt19937 rng(11);
  uint8_t notes[128], velocities[128];
  for (int round = 0; round < 2000; ++round) {
    const size_t n = rng() % 320;
    std::string s(n, '\0');
    // Bytes run from 1 to 255. A zero would shorten the C string, and n would no longer be the
    // length the parser sees.
    for (char& c : s) c = static_cast<char>(1 + rng() % 255);
    const bool ok = StepSeq_c::parseStepData(s.c_str(), notes, velocities);
    EXPECT_EQ(ok, n == 258);
    if (ok) {
      // Step 9 has its note at 2 + 2 * 9 = 20 and its velocity at 21. The cast to unsigned char
      // matters for bytes from 0x80 up, which are negative where char is signed: 0xFF must give
      // 254.
      EXPECT_EQ(notes[9], static_cast<uint8_t>(static_cast<unsigned char>(s[20]) - 1));
      EXPECT_EQ(velocities[9], static_cast<uint8_t>(static_cast<unsigned char>(s[21]) - 1));
    }
  }
}

TEST_F(SeqFixture, LengthIsWrittenIntoStepData) {
  // The length exists twice, as a parameter and as byte 1 of the text, and a change has to reach
  // both: 9 is stored as 10.
  seq.setValue(0, StepSeq_c::kLength, 9);
  EXPECT_EQ(seq.length(), 9);
  EXPECT_EQ(text()[1], 10);
  EXPECT_EQ(text().size(), 258u);
  // Foreign text of another length is left as it is.
  seq.setText(0, StepSeq_c::kStepData, "abc");
  seq.setValue(0, StepSeq_c::kLength, 12);
  EXPECT_EQ(text(), "abc");
}

TEST_F(SeqFixture, CachedSettings) {
  seq.setValue(0, StepSeq_c::kSwing, 40);
  seq.setValue(0, StepSeq_c::kNoteLength, 75);
  seq.setValue(0, StepSeq_c::kOctaves, 3);
  seq.setValue(0, StepSeq_c::kRestart, 0);
  // Percent settings are read back as fractions, so 40 becomes 0.4 and 75 becomes 0.75.
  EXPECT_FLOAT_EQ(seq.swing(), 0.4f);
  EXPECT_FLOAT_EQ(seq.noteLength(), 0.75f);
  EXPECT_EQ(seq.octaves(), 3);
  EXPECT_FALSE(seq.restartOnNewChord());
}

TEST(StepSeqAttach, MaximumStepsClamped) {
  struct Case {
    int asked, expected;
  };
  // The step limit is held between 2 and 128: 200 falls to 128, while 1 and -5 rise to 2.
  for (const Case c : {Case{200, 128}, Case{1, 2}, Case{-5, 2}, Case{64, 64}}) {
    RecordingHost host;
    StepSeq_c s;
    s.attach(1, &host, c.asked);
    EXPECT_EQ(s.maximumSteps(), c.expected) << c.asked;
    EXPECT_EQ(s.sequencerIndex(), 1);
  }
  StepSeq_c s;
  s.attach(1, nullptr, 50);
  // Without a host the attach leaves the maximum at -1; the 50 asked for is not taken over.
  EXPECT_EQ(s.maximumSteps(), -1);
  EXPECT_EQ(s.instrument(), nullptr);
}

TEST(StepSeqAttach, LengthRangeFollowsMaximum) {
  RecordingHost host;
  StepSeq_c s;
  s.attach(0, &host, 8);
  ParaSet_c* set = nullptr;
  s.declareParameters(&set, 1);
  EXPECT_EQ(set->getDesc(StepSeq_c::kLength)->max, 8);
  // The usual default of 16 would lie outside a range ending at 8, so the default comes down with
  // the maximum.
  EXPECT_EQ(set->getDesc(StepSeq_c::kLength)->defaultValue, 8);

}

TEST_F(SeqFixture, ModeChangesRestartAndResync) {
  struct Case {
    int to;
    int resyncs;  // after this change, cumulative
  };
  // Into an arpeggiating mode from OFF or MOD-ONLY resyncs; the rest need a running clock.
  const Case cases[] = {{StepSeq_c::kModOnly, 0}, {StepSeq_c::kUp, 1},   {StepSeq_c::kChord, 1},
                        {StepSeq_c::kOff, 1},     {StepSeq_c::kDown, 2}, {StepSeq_c::kRandom, 2}};
  // The cases build on each other, each starting from the mode the one before left. Up to Chord
  // and Down to Random add no resync, while Off to Down raises the total from 1 to 2.
  for (const Case& c : cases) {
    seq.setValue(0, StepSeq_c::kMode, c.to);
    EXPECT_EQ(seq.mode(), c.to);
    EXPECT_EQ(host.resyncs, c.resyncs) << c.to;
  }
  // With the clock running, leaving the arpeggio stops and resyncs.
  seq.setClock(100, 0);
  seq.addSoundingNote(NoteC_c(64, 90, 2, 700));
  seq.addSoundingNote(NoteC_c(200, 90, 2, 701));
  // This goes from Random to Chord, both arpeggiating, which added no resync above. With the
  // counter at 100 it does: the counter drops to -1, the sounding notes are stopped and the total
  // rises to 3.
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kChord);
  EXPECT_EQ(host.resyncs, 3);
  EXPECT_EQ(seq.stepCounter(), -1);
  EXPECT_EQ(seq.soundingCount(), 0);
  ASSERT_EQ(host.stopped.size(), 2u);
  EXPECT_EQ(host.stopped[0].note, 64);
  // A stop is sent as a note with velocity 0 on the original channel, but with id -1 instead of
  // the 700 it was added with.
  EXPECT_EQ(host.stopped[0].velocity, 0);
  EXPECT_EQ(host.stopped[0].channel, 2);
  EXPECT_EQ(host.stopped[0].noteId, -1);
  // Note 200 is above the MIDI range, so its stop goes out limited to 127.
  EXPECT_EQ(host.stopped[1].note, 127);
}

TEST_F(SeqFixture, OnlyTheFirstSequencerStopsNotes) {
  // Attaching again with index 1 makes this the second sequencer. It still empties its own
  // sounding list, but the host gets neither stops nor a resync.
  seq.attach(1, &host, 128);
  seq.addSoundingNote(NoteC_c(64, 90, 0, 1));
  seq.clear();
  EXPECT_TRUE(host.stopped.empty());
  EXPECT_EQ(seq.soundingCount(), 0);
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kUp);
  EXPECT_EQ(host.resyncs, 0);
}

TEST_F(SeqFixture, ResetKeepsModeAndModOnlyGetsItsSteps) {
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kModOnly);
  seq.setValue(0, StepSeq_c::kSwing, 70);
  seq.setValue(1, StepSeq_c::kMode, StepSeq_c::kUp);
  seq.setValue(1, StepSeq_c::kSwing, 70);
  // The reset covers both copies. Each keeps its mode, and that mode picks the step text:
  // modOnlyStepData for copy 0, defaultStepData for copy 1.
  seq.resetCopies(0, 2);
  EXPECT_EQ(seq.getValue(0, StepSeq_c::kMode), StepSeq_c::kModOnly);
  EXPECT_EQ(seq.getValue(0, StepSeq_c::kSwing), 0);
  EXPECT_EQ(text(0), StepSeq_c::modOnlyStepData());
  EXPECT_EQ(seq.getValue(1, StepSeq_c::kMode), StepSeq_c::kUp);
  EXPECT_EQ(text(1), StepSeq_c::defaultStepData());
}

TEST_F(SeqFixture, StepPhase) {
  CurrentTempo::set(120.0);
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kUp);
  seq.setValue(0, StepSeq_c::kResolution, 13);  // 1/16: 6000 samples at 48 kHz, 120 BPM
  struct Case {
    int32_t counter, atRender;
    bool previous;
    int resolution;
    float expected;
  };
  // The phase is minus the samples elapsed in the current step, with the step size taken from the
  // resolution passed in. At 120 BPM a beat is 24000 samples and a 1/16 is 6000, so 8000 leaves
  // 2000 and gives -2000; for a 1/32, 7000 modulo 3000 gives -1000. With previous set, the counter
  // kept at render time is used, hence -1200. A counter of -1 gives 0.
  const Case cases[] = {
      {2500, 0, false, 13, -2500.0f}, {8000, 0, false, 13, -2000.0f}, {0, 0, false, 13, 0.0f},
      {-1, 0, false, 13, 0.0f},       {2500, 1200, true, 13, -1200.0f}, {2500, 0, false, 12, 0.0f},
      {7000, 0, false, 16, -1000.0f},  // 1/32: 3000 samples
  };
  for (const Case& c : cases) {
    seq.setClock(c.counter, c.atRender);
    EXPECT_FLOAT_EQ(seq.stepPhase(c.previous, c.resolution), c.expected) << c.counter << " " << c.resolution;
  }
  // Off gives 0 even with the counter at 2500, the position that gave -2500 in mode Up.
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kOff);
  seq.setClock(2500, 0);
  EXPECT_EQ(seq.stepPhase(false, 13), 0.0f);
}

TEST_F(SeqFixture, TransferToTheNewerSequencer) {
  std::string data = stepData(16, 60, 100);
  data[2 + 2 * 0] = static_cast<char>(68);  // step 0: note 67 -> offset +7
  data[3 + 2 * 0] = static_cast<char>(81);  // velocity 80
  data[3 + 2 * 1] = static_cast<char>(1);   // step 1: rest
  data[2 + 2 * 2] = static_cast<char>(1);   // step 2: note 0 -> offset limited to -48
  data[2 + 2 * 31] = static_cast<char>(49);  // step 31: note 48 -> -12
  data[2 + 2 * 32] = static_cast<char>(100);  // beyond step 31: not carried
  seq.setText(0, StepSeq_c::kStepData, data.c_str());
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kUpDown);
  seq.setValue(0, StepSeq_c::kResolution, 10);
  // Longer than the 32 steps a transfer holds, so it is exported as 32, both in t.length and in
  // byte 1 of each step string.
  seq.setValue(0, StepSeq_c::kLength, 48);
  seq.setValue(0, StepSeq_c::kOctaves, 2);
  seq.setValue(0, StepSeq_c::kSwing, 25);
  seq.setValue(0, StepSeq_c::kPlayedVelocity, 80);
  seq.setValue(0, StepSeq_c::kNoteLength, 90);
  seq.setValue(0, StepSeq_c::kRestart, 0);
  StepSeqTransfer t;
  ASSERT_TRUE(seq.exportTransfer(0, t));
  EXPECT_EQ(t.mode, 4);
  EXPECT_EQ(t.resolution, 10);
  EXPECT_EQ(t.length, 32);
  EXPECT_EQ(t.octaves, 2);
  EXPECT_EQ(t.swing, 25);
  EXPECT_EQ(t.veloBlend, 80);
  EXPECT_EQ(t.noteLength, 90);
  EXPECT_EQ(t.restartOnNewChord, 0);
  struct Case {
    int step;
    const char bytes[8];
  };
  // Bytes in order: position, length, note offset, velocity, value, note index and tie. The offset
  // is stored plus 61, so +7 is 0x44, -48 is 0x0D and -12 is 0x31; the others are stored plus one,
  // making length 32 0x21 and value 50 0x33.
  const Case cases[] = {
      {0, {0x01, 0x21, 0x44, 0x51, 0x33, 0x01, 0x01, 0}}, {1, {0x01, 0x21, 0x3D, 0x01, 0x33, 0x01, 0x01, 0}},
      {2, {0x01, 0x21, 0x0D, 0x65, 0x33, 0x01, 0x01, 0}}, {3, {0x01, 0x21, 0x3D, 0x65, 0x33, 0x01, 0x01, 0}},
      {31, {0x01, 0x21, 0x31, 0x65, 0x33, 0x01, 0x01, 0}},
  };
  for (const Case& c : cases) EXPECT_STREQ(t.steps[c.step], c.bytes) << c.step;
}

TEST_F(SeqFixture, TransferOfADefaultSequencerGivesDefaultSteps) {
  StepSeqTransfer t;
  ASSERT_TRUE(seq.exportTransfer(1, t));
  // Notes of 60 become offset 0, and velocity 100 and length 16 carry over, so untouched steps
  // match the codec's own default string.
  for (int i = 0; i < 32; ++i) EXPECT_STREQ(t.steps[i], StepString::kDefault) << i;
  EXPECT_EQ(t.length, 16);
  EXPECT_EQ(t.resolution, 13);
  EXPECT_EQ(t.restartOnNewChord, 1);
  StepSeq_c bare;
  // With no parameters declared there is nothing to export, and the call reports that by returning
  // false.
  EXPECT_FALSE(bare.exportTransfer(0, t));
}

// A part with the newer sequencer's parameter layout receives a transfer.
class Seq2Layout : public Part_c {
public:
  std::vector<int> order;
  void declareParameters(ParaSet_c** slot, int copies) override {
    createParaSet(slot, copies, 45);
    Parameter_c* p = paraSet->getCopy(0);
    for (int i = 0; i < 45; ++i) Modulator_c::declareNumber(p[i], "X", "", -1000, 1000, 0, 0, 0.0f);
    // Indices 7 to 38 are the 32 step strings. They are first declared as numbers with the rest,
    // then turned into texts here.
    for (int i = 7; i <= 38; ++i) {
      p[i].desc->type = ParamType::Text;
      p[i].desc->entryTexts = StepString::kDefault;
      p[i].setText(StepString::kDefault);
    }
    paraSet->initCopies();
  }
  // Records the index before passing the change on, so the order in which a transfer writes its
  // values can be checked.
  void parameterChanged(int copy, int index) override {
    order.push_back(index);
    Part_c::parameterChanged(copy, index);
  }
};

TEST_F(SeqFixture, TransferAppliesToTheNewerLayout) {
  seq.setValue(0, StepSeq_c::kMode, StepSeq_c::kChord);
  seq.setValue(0, StepSeq_c::kLength, 5);
  StepSeqTransfer t;
  ASSERT_TRUE(seq.exportTransfer(0, t));
  Seq2Layout target;
  ParaSet_c* tset = nullptr;
  target.declareParameters(&tset, 1);
  t.applyTo(target, 0);
  EXPECT_EQ(target.getValue(0, 1), StepSeq_c::kChord);
  EXPECT_EQ(target.getValue(0, 3), 5);
  EXPECT_EQ(target.getValue(0, 39), 50);
  EXPECT_EQ(target.getValue(0, 41), 1);
  std::string s;
  target.getText(0, 7 + 31, s);
  // Index 38 is the last step string. Its second byte is length 5 plus one; the rest are the
  // default step's bytes.
  EXPECT_EQ(s, std::string("\x01\x06\x3D\x65\x33\x01\x01"));
  ASSERT_FALSE(target.order.empty());
  EXPECT_EQ(target.order.back(), 1);  // the mode comes last

}

// File operations: every value goes to the synth, without a question, from an editor
// thread only.
TEST_F(SeqFixture, FileOperationsReachTheSynth) {
  int asked = 0;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest&) {
    ++asked;
    return plat::kAnswerYes;
  });
  // Operation 0 equals the parameter's default, so setting a value that is already there must
  // still start the operation.
  for (int op : {0, 1, 2, 3, 4}) seq.setValue(1, StepSeq_c::kFileIO, op);
  // The responder refers to the local counter, so it has to be removed before this test returns.
  plat::setMessageBoxResponder({});
  ASSERT_EQ(host.fileOps.size(), 5u);
  for (int op = 0; op < 5; ++op) {
    EXPECT_EQ(host.fileOps[op].operation, op);
    EXPECT_EQ(host.fileOps[op].copy, 1);
    EXPECT_EQ(host.fileOps[op].part, &seq);
    EXPECT_EQ(host.fileOps[op].name, "Arpeggiator");
  }
  EXPECT_EQ(asked, 0);
  seq.setValue(0, StepSeq_c::kSwing, 10);
  EXPECT_EQ(host.fileOps.size(), 5u);
}

TEST_F(SeqFixture, FileOperationsNeverFromAudioOrLoad) {
  // The refusal count is static and may already hold refusals from elsewhere in the process, so
  // only the difference is checked.
  const int refusedBefore = ModalGuard_c::refusedCount();
  {
    ModalGuard_c::QuietScope audio;
    seq.setValue(0, StepSeq_c::kFileIO, 0);
    // Another thread (the editor) is not held back by the audio thread's mark.
    std::thread editor([&] { seq.setValue(0, StepSeq_c::kFileIO, 2); });
    editor.join();
  }
  {
    // Unlike the quiet mark, which holds for its own thread, the loading mark holds for every
    // thread: operation 1 from the editor thread is refused as well as operation 4 from this one.
    ModalGuard_c::LoadingScope loading;
    std::thread editor([&] { seq.setValue(0, StepSeq_c::kFileIO, 1); });
    editor.join();
    seq.setValue(0, StepSeq_c::kFileIO, 4);
  }
  seq.setValue(0, StepSeq_c::kFileIO, 3);
  // Operations 2 and 3 get through; 0, 1 and 4 are dropped, which gives the three counted below.
  ASSERT_EQ(host.fileOps.size(), 2u);
  EXPECT_EQ(host.fileOps[0].operation, 2);
  EXPECT_EQ(host.fileOps[1].operation, 3);
  EXPECT_EQ(seq.droppedFileOperations(), 3);
  EXPECT_EQ(ModalGuard_c::refusedCount() - refusedBefore, 3);
}

TEST(ModalGuard, QuestionsGoThroughThePlatformUnlessGuarded) {
  std::vector<plat::MessageBoxRequest> seen;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    seen.push_back(r);
    return plat::kAnswerYes;
  });
  EXPECT_TRUE(ModalGuard_c::mayAsk());
  EXPECT_TRUE(ModalGuard_c::askYesNo("Initialize", "Initialize the whole Arpeggiator ?"));
  {
    ModalGuard_c::QuietScope outer;
    {
      ModalGuard_c::QuietScope inner;
      EXPECT_FALSE(ModalGuard_c::askYesNo("Initialize", "Initialize the whole Matrix ?"));
    }
    // Quiet marks nest: leaving the inner scope must not lift the outer one, so a plain flag
    // cleared on exit would fail here.
    EXPECT_FALSE(ModalGuard_c::mayAsk());  // still inside the outer mark
  }
  {
    ModalGuard_c::LoadingScope loading;
    // Starts as true so that the false below can only come from the call. The join has to come
    // before the read.
    bool other = true;
    std::thread t([&] { other = ModalGuard_c::askYesNo("Initialize", "x"); });
    t.join();
    EXPECT_FALSE(other);
  }
  EXPECT_TRUE(ModalGuard_c::mayAsk());
  plat::setMessageBoxResponder({});
  // Refused questions return false without reaching the responder, so only the first one was seen.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(seen[0].title, "Initialize");
  EXPECT_EQ(seen[0].text, "Initialize the whole Arpeggiator ?");
}

TEST(StepStringCodec, RoundTripAndLimits) {
  StepFields f;
  ASSERT_TRUE(StepString::parse(StepString::kDefault, f));
  EXPECT_EQ(f.position, 0);
  EXPECT_EQ(f.length, 16);
  EXPECT_EQ(f.noteOffset, 0);
  EXPECT_EQ(f.velocity, 100);
  EXPECT_EQ(f.value, 50);
  EXPECT_EQ(f.noteIndex, 0);
  EXPECT_FALSE(f.tie);
  ASSERT_TRUE(StepString::parse(StepString::kModOnlyDefault, f));
  EXPECT_EQ(f.velocity, 60);
  struct Case {
    StepFields in;
    const char bytes[8];
  };
  // Out-of-range fields are limited, not rejected: position -1 becomes 0x01, offset -100 becomes
  // 0x01 like -60 would, and 400 and 999 stop at 0xFF. A tie is written as 2, no tie as 1.
  const Case cases[] = {
      {{-1, 32, -12, 128, 100, 3, true}, {0x01, 0x21, 0x31, static_cast<char>(0x81), 0x65, 0x04, 0x02, 0}},
      {{5, 2, 48, 0, 0, 0, false}, {0x06, 0x03, 0x6D, 0x01, 0x01, 0x01, 0x01, 0}},
      {{0, 16, -100, -5, 400, 999, false}, {0x01, 0x11, 0x01, 0x01, static_cast<char>(0xFF), static_cast<char>(0xFF), 0x01, 0}},
  };
  for (const Case& c : cases) {
    char out[8];
    StepString::format(c.in, out);
    EXPECT_STREQ(out, c.bytes);
  }
  // Lengths 0, 2, 6 and 8 are refused, as a step string has exactly seven bytes. The -7 shows that
  // a failed parse leaves the velocity alone.
  for (const char* bad : {"", "\x01\x02", "\x01\x02\x03\x04\x05\x06", "\x01\x02\x03\x04\x05\x06\x07\x08"}) {
    StepFields g;
    g.velocity = -7;
    EXPECT_FALSE(StepString::parse(bad, g)) << std::strlen(bad);
    EXPECT_EQ(g.velocity, -7);
  }
  StepFields t;
  // Tie byte 9 also reads as a tie, although format writes 2.
  ASSERT_TRUE(StepString::parse("\x01\x11\x3D\x65\x33\x01\x09", t));
  EXPECT_TRUE(t.tie);
}

}  // namespace

namespace {

// The step texts a loaded program may carry: any bytes of any length up to the largest
// free text, set through the parameter.
TEST_F(SeqFixture, BoundedRandomStepDataThroughTheParameter) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 1500; ++round) {
    // Every third round has the valid length, so the accepting path runs at least 500 times; by
    // chance alone it would be rare.
    const size_t n = (round % 3 == 0) ? 258 : rng() % 330;
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(1 + rng() % 255);
    const int before = seq.stepNote(7);
    seq.setText(0, StepSeq_c::kStepData, s.c_str());
    if (n == 258)
      EXPECT_EQ(seq.stepNote(7), static_cast<unsigned char>(s[16]) - 1);
    else
      EXPECT_EQ(seq.stepNote(7), before);
    StepSeqTransfer t;
    // The export has to succeed whatever was parsed. A note byte of 255 is note 254, 194 above 60,
    // and has to come out as offset 48; velocities must stay within 128.
    ASSERT_TRUE(seq.exportTransfer(0, t));
    for (const auto& step : t.steps) {
      StepFields g;
      ASSERT_TRUE(StepString::parse(step, g));
      EXPECT_GE(g.noteOffset, -48);
      EXPECT_LE(g.noteOffset, 48);
      EXPECT_LE(g.velocity, 128);
    }
  }
}

}  // namespace

}  // namespace step_seq_test
