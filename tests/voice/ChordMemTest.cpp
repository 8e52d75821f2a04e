/*
 * Drives a chord memory that turns one played key into several notes and later releases the same
 * notes. The fixture feeds played notes to expandNote and releaseNote, which hand back one output
 * note per call, and collects them in vectors for comparison. Learned notes are stored as
 * parameters, with the first one as the reference for transposing. Started notes stay in a table
 * of 64 entries shared by the channels, so a release must carry the channel and id of its press.
 * The tests cover folding, velocities, mode changes, loading, a full table and forgetting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeqTestSupport.h"
#include "voice/ChordMem_c.h"

namespace chord_mem_test {

namespace {

struct Out {
  int key, velocity, id;
};

class ChordFixture : public ::testing::Test {
protected:
  // declareParameters comes first because it also fills in set, through which the tests read
  // descriptors and write raw values.
  void SetUp() override {
    cm.declareParameters(&set, 1);
    cm.attach(&synth, nullptr);
    cm.reset();  // active, so changes reach the hub
  }


  // Runs the expansion as a loop: the first call passes true to begin the chord, the following
  // calls pass false to fetch the next note, and a false result ends it. A press that starts
  // nothing gives an empty vector.
  std::vector<Out> press(int key, int velocity, int id, int channel = 0) {
    std::vector<Out> out;
    NoteC_c o;
    const NoteC_c played(key, velocity, channel, id);
    for (bool first = true; cm.expandNote(first, played, &o); first = false) {
      EXPECT_EQ(o.channel, channel);
      out.push_back({o.note, o.velocity, o.noteId});
      // A chord has at most eight notes, so this limit is reached only if the expansion fails to
      // end, and it turns a hang into a failed comparison.
      if (out.size() > 16) break;
    }
    return out;
  }
  // Mirrors press for the release. The key, id and channel must be those of the press, or nothing
  // is found and the vector is empty.
  std::vector<Out> lift(int key, int id, int channel = 0) {
    std::vector<Out> out;
    NoteC_c o;
    const NoteC_c played(key, 0, channel, id);
    for (bool first = true; cm.releaseNote(first, played, &o); first = false) {
      EXPECT_EQ(o.velocity, 0);
      out.push_back({o.note, o.velocity, o.noteId});
      // Set above the 64 entries of the table, so a correct release ends before it.
      if (out.size() > 100) break;
    }
    return out;
  }
  // Entering Learn empties the stored chord, so each call starts afresh, and going to Play keeps
  // what was learned. The order of the notes matters: the first is the one the played key stands
  // for.
  void learnChord(const std::vector<std::pair<int, int>>& notes) {
    cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
    for (auto [k, v] : notes) cm.learnNote(Note_c(k, v));
    cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kPlay);
  }
  int value(int index) { return cm.getValue(0, index); }
  static std::vector<int> keys(const std::vector<Out>& v) {
    std::vector<int> k;
    for (const Out& o : v) k.push_back(o.key);
    return k;
  }

  HubSynth synth;
  ParaSet_c* set = nullptr;
  ChordMem_c cm;
};

TEST_F(ChordFixture, Declaration) {
  EXPECT_EQ(cm.getId(), 0x434D4D31);  // 'CMM1'
  struct Case {
    int index;
    const char* name;
    int min, max, def;
    ParamType type;
  };
  // Note n is at index 4 + 2n and its velocity at 5 + 2n, so note 7 has 18 and 19 and the count is
  // 20.
  const Case cases[] = {
      {0, "Version", 200, 9900, 200, ParamType::Integer}, {1, "On/Off", 0, 1, 0, ParamType::OnOff},
      {2, "Op.Mode", 0, 2, 0, ParamType::Enumeration},    {3, "Polyphony", 0, 8, 1, ParamType::Integer},
      {4, "Note 0", 0, 127, 60, ParamType::Note},         {5, "Velo 0", 0, 127, 100, ParamType::Integer},
      {6, "Note 1", 0, 127, 64, ParamType::Note},         {8, "Note 2", 0, 127, 67, ParamType::Note},
      {10, "Note 3", 0, 127, 60, ParamType::Note},        {18, "Note 7", 0, 127, 60, ParamType::Note},
      {19, "Velo 7", 0, 127, 100, ParamType::Integer},
  };
  for (const Case& c : cases) {
    std::string name;
    cm.getName(0, c.index, name);
    EXPECT_EQ(name, c.name) << c.index;
    const ParaDesc_c* d = set->getDesc(c.index);
    EXPECT_EQ(d->min, c.min) << c.index;
    EXPECT_EQ(d->max, c.max) << c.index;
    EXPECT_EQ(d->defaultValue, c.def) << c.index;
    EXPECT_EQ(d->type, c.type) << c.index;
  }
  // The entry texts are one string cut into pieces of equal width, so shorter names are padded
  // with blanks: three entries of five characters here.
  EXPECT_STREQ(set->getDesc(2)->entryTexts, "Off  LearnPlay ");
  EXPECT_EQ(set->getDesc(2)->width, 5);
  EXPECT_STREQ(set->getDesc(1)->entryTexts, "OffOn ");
  EXPECT_EQ(set->getCount(), 20);
  std::string shown;
  cm.getDisplayText(0, 6, shown);
  EXPECT_EQ(shown.empty(), false);
}

TEST_F(ChordFixture, PlaysLearnedChordOnAnyKey) {
  learnChord({{60, 100}, {64, 100}, {67, 100}});
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 3);
  struct Case {
    int key;
    std::vector<int> expected;
  };
  // The chord gives the offsets 0, 4 and 7 from its first note. A result above 127 drops by an
  // octave: key 125 gives 129 and 132, which become 117 and 120.
  const Case cases[] = {
      {62, {62, 66, 69}}, {125, {125, 117, 120}}, {0, {0, 4, 7}}, {127, {127, 119, 122}}, {60, {60, 64, 67}},
  };
  int id = 100;
  for (const Case& c : cases) {
    const std::vector<Out> out = press(c.key, 90, id);
    EXPECT_EQ(keys(out), c.expected) << c.key;
    // The notes of a chord take consecutive ids from the played one, so the presses in these tests
    // are spaced 100 apart to keep their ids from overlapping.
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].id, id + static_cast<int>(k));
    EXPECT_EQ(keys(lift(c.key, id)), c.expected) << c.key;
    id += 100;
  }
  EXPECT_EQ(cm.trackedCount(), 0);
}

TEST_F(ChordFixture, OctaveWrapBothWays) {
  struct Case {
    std::vector<std::pair<int, int>> chord;
    int key;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{{60, 100}, {55, 100}, {50, 100}}, 2, {2, 9, 4}},          // -3 -> 9, -8 -> 4
      {{{60, 100}, {71, 100}, {77, 100}}, 125, {125, 124, 118}},  // 136 -> 124, 142 -> 130 -> 118
      // Two chord notes that fold onto one key: the second is sounding already.
      {{{60, 100}, {48, 100}, {36, 100}}, 5, {5}},
  };
  int id = 100;
  for (const Case& c : cases) {
    learnChord(c.chord);
    EXPECT_EQ(keys(press(c.key, 100, id)), c.expected) << c.key;
    EXPECT_EQ(keys(lift(c.key, id)), c.expected) << c.key;
    id += 100;
  }
}

TEST_F(ChordFixture, Velocities) {
  learnChord({{60, 100}, {64, 80}, {67, 0}});
  struct Case {
    int played;
    std::vector<int> expected;
  };
  // A learned velocity acts as a difference from the first one, here 0, -20 and -100, and the sum
  // is limited to 1..127. Played at 120 this gives 120, 100 and 20; at 10 it gives 10, -10 and
  // -90, so the last two become 1. Even a played 0 comes out as 1.
  const Case cases[] = {{120, {120, 100, 20}}, {10, {10, 1, 1}}, {127, {127, 107, 27}}, {0, {1, 1, 1}}};
  int id = 1000;
  for (const Case& c : cases) {
    const std::vector<Out> out = press(64, c.played, id);
    ASSERT_EQ(out.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k].velocity, c.expected[k]) << c.played << " note " << k;
    lift(64, id);
    id += 100;
  }
}

TEST_F(ChordFixture, SecondPressWithSameIdSendsNothing) {
  learnChord({{60, 100}, {64, 100}});
  EXPECT_EQ(press(50, 100, 700).size(), 2u);
  // The notes are tracked under this id already, so none is started twice and a single release is
  // enough to end them.
  EXPECT_TRUE(press(50, 100, 700).empty());
  EXPECT_EQ(lift(50, 700).size(), 2u);
  EXPECT_TRUE(lift(50, 700).empty());
}

TEST_F(ChordFixture, OffAndLearnPassThroughTracked) {
  // Off: the note itself, tracked.
  const std::vector<Out> off = press(70, 33, 300);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].key, 70);
  EXPECT_EQ(off[0].velocity, 33);
  EXPECT_EQ(off[0].id, 300);
  EXPECT_EQ(cm.trackedCount(), 1);
  EXPECT_EQ(keys(lift(70, 300)), std::vector<int>{70});
  // Play with an empty chord plays the key alone as well.
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kPlay);
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 0);
  EXPECT_EQ(keys(press(40, 90, 400)), std::vector<int>{40});
}

TEST_F(ChordFixture, LearningRules) {
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 0);
  EXPECT_EQ(value(ChordMem_c::kOnOff), 1);
  cm.learnNote(Note_c(60, 90));
  cm.learnNote(Note_c(64, 80));
  cm.learnNote(Note_c(60, 70));  // a duplicate is dropped
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 2);
  EXPECT_EQ(value(4), 60);
  EXPECT_EQ(value(5), 90);
  EXPECT_EQ(value(6), 64);
  EXPECT_EQ(value(7), 80);
  // Two notes are stored, so six of these seven fit: 61 takes note 2 and 67 takes note 7, at index
  // 18.
  for (int k : {61, 62, 63, 65, 66, 67, 68}) cm.learnNote(Note_c(k, 200));
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 8);
  EXPECT_EQ(value(18), 67);  // the ninth note (68) is ignored
  EXPECT_EQ(value(19), 127);  // velocity clamped to its range
}

TEST_F(ChordFixture, ModeAndSwitchFollowEachOther) {
  cm.setValue(0, ChordMem_c::kOnOff, 1);
  EXPECT_EQ(value(ChordMem_c::kMode), ChordMem_c::kPlay);
  EXPECT_EQ(cm.getMode(), ChordMem_c::kPlay);
  cm.setValue(0, ChordMem_c::kOnOff, 0);
  EXPECT_EQ(value(ChordMem_c::kMode), ChordMem_c::kOff);
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
  EXPECT_EQ(value(ChordMem_c::kOnOff), 1);
  cm.setValue(0, ChordMem_c::kMode, ChordMem_c::kOff);
  EXPECT_EQ(value(ChordMem_c::kOnOff), 0);
}

TEST_F(ChordFixture, LoadedProgramInLearnBecomesOffAndKeepsChord) {
  learnChord({{60, 100}, {63, 100}, {67, 100}});
  // A whole copy replaced while in Learn, with a duplicate among the notes.
  set->setValue(0, ChordMem_c::kMode, ChordMem_c::kLearn);
  set->setValue(0, ChordMem_c::kPolyphony, 4);
  // Index 10 is note 3, which now equals note 1 at index 6, so the count drops from 4 to 3.
  set->setValue(0, 10, 63);
  cm.parameterChanged(0, -1);
  EXPECT_EQ(value(ChordMem_c::kMode), ChordMem_c::kOff);
  EXPECT_EQ(value(ChordMem_c::kOnOff), 0);
  EXPECT_EQ(value(ChordMem_c::kPolyphony), 3);
  EXPECT_EQ(value(6), 63);
}

TEST_F(ChordFixture, FullTableNeverLeavesStuckNotes) {
  learnChord({{60, 100}, {62, 100}, {64, 100}, {65, 100}, {67, 100}, {69, 100}, {71, 100}, {72, 100}});
  std::vector<int> started(12, 0);
  for (int k = 0; k < 12; ++k) started[k] = static_cast<int>(press(30 + k, 100, 100 * (k + 1)).size());
  // Eight keys fill the 64 entries; what does not fit is not started.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(started[k], 8) << k;
  for (int k = 8; k < 12; ++k) EXPECT_EQ(started[k], 0) << k;
  EXPECT_EQ(cm.trackedCount(), 64);
  // Four keys of eight notes each found no room, and the counter goes up by one for each note, not
  // for each key.
  EXPECT_EQ(cm.refusedCount(), 32);
  // Every started note is found again by its key's release.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(static_cast<int>(lift(30 + k, 100 * (k + 1)).size()), started[k]) << k;
  EXPECT_EQ(cm.trackedCount(), 0);
  // With room again the chord plays in full.
  EXPECT_EQ(press(50, 100, 5000).size(), 8u);
}

TEST_F(ChordFixture, PartlyFullTableTracksWhatItStarts) {
  learnChord({{60, 100}, {64, 100}, {67, 100}});
  for (int k = 0; k < 21; ++k) press(20 + k, 100, 100 * (k + 1));  // 63 entries
  EXPECT_EQ(cm.trackedCount(), 63);
  const std::vector<Out> last = press(90, 100, 9900);
  // One entry is left, so the first chord note, the played key itself, starts and the other two
  // are refused.
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].key, 90);
  EXPECT_EQ(keys(lift(90, 9900)), std::vector<int>{90});
}

TEST_F(ChordFixture, ClearForgetsTrackedNotes) {
  press(60, 100, 100);
  EXPECT_EQ(cm.trackedCount(), 1);
  cm.clear();
  EXPECT_EQ(cm.trackedCount(), 0);
  EXPECT_TRUE(lift(60, 100).empty());
}

TEST_F(ChordFixture, ForgettingAChannelKeepsTheOthers) {
  learnChord({{60, 100}, {67, 100}});
  press(60, 100, 100, 0);
  press(62, 100, 200, 3);
  press(64, 100, 300, 15);
  EXPECT_EQ(cm.trackedCount(), 6);
  // Forgetting drops the entries without handing out releases, so the later lift on channel 3
  // finds nothing.
  cm.forgetChannel(3);
  EXPECT_EQ(cm.trackedCount(), 4);
  EXPECT_TRUE(lift(62, 200, 3).empty());
  EXPECT_EQ(keys(lift(60, 100, 0)), (std::vector<int>{60, 67}));
  cm.forgetChannel(16);  // every channel
  EXPECT_EQ(cm.trackedCount(), 0);
  EXPECT_TRUE(lift(64, 300, 15).empty());
}

TEST_F(ChordFixture, ChannelsAndIdsKeepChordsApart) {
  learnChord({{60, 100}, {67, 100}});
  press(60, 100, 100, 0);
  press(60, 100, 100, 5);
  press(60, 100, 200, 0);
  EXPECT_EQ(cm.trackedCount(), 6);
  EXPECT_EQ(lift(60, 100, 5).size(), 2u);
  EXPECT_EQ(cm.trackedCount(), 4);
  // Id 100 is still tracked for the same key and channel, so this shows that the release goes by
  // id as well.
  const std::vector<Out> rest = lift(60, 200, 0);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].id, 200);
  EXPECT_EQ(rest[1].id, 201);
}

TEST(ChordBare, NothingWithoutSynthOrOutput) {
  ChordMem_c cm;
  ParaSet_c* set = nullptr;
  cm.declareParameters(&set, 1);
  NoteC_c o;
  // Without an attached synth nothing is expanded, even with a valid output.
  EXPECT_FALSE(cm.expandNote(true, NoteC_c(60, 100, 0, 100), &o));
  HubSynth s;
  cm.attach(&s, nullptr);
  EXPECT_FALSE(cm.expandNote(true, NoteC_c(60, 100, 0, 100), nullptr));
  EXPECT_TRUE(cm.expandNote(true, NoteC_c(60, 100, 0, 100), &o));

}

}  // namespace

}  // namespace chord_mem_test
