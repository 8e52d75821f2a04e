/*
 * Tests how a table of voice slots hands slots to notes, fades, steals and releases voices and
 * keeps its counts, with fake instruments and a clock moved by hand. The fixture's on() and off()
 * advance the clock, ask the table for a slot or a release, and return the slot it answers with.
 * The table calls back into FakeInstrument, which records thefts, fades and first-key flags and
 * passes a fade on to markFading. expectCountsConsistent recounts the slots from outside and
 * compares the result with the counts that table and instruments keep.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/os/Clock.h"
#include "voice/VoiceTable_c.h"

namespace voice_table_test {

namespace {

// Milliseconds, read by the table through testClock. Being unsigned and 32 bits wide, it wraps to
// zero when advanced past its end, which the wrap test relies on.
uint32_t gNow = 1000;
uint32_t testClock() { return gNow; }

// An instrument as the synth sees it: fading a voice marks the slot fading, as the synth's
// fade does.
struct FakeInstrument : VoiceOwner {
  // Must be set before a note can make the table fade a voice, because fadeOutVoice goes through
  // it. Assigning a fresh FakeInstrument{} resets it to null, so tests that do so set it again.
  VoiceTable_c* table = nullptr;
  // 32 equals the slot count of a new table, so with this default the table is full before the
  // instrument's own limit is passed.
  int32_t poly = 32;
  bool monoFlag = false;
  std::vector<int32_t> stolen;
  // Copies, since the table passes a reference and the slot goes on to hold the new note.
  std::vector<NoteC_c> stolenNotes;
  std::vector<int32_t> faded;
  // Indexed by channel 0 to 16, hence 17 entries. A 0 means either that the flag was reported
  // false or that nothing was reported yet.
  int firstKey[17] = {};

  int32_t polyphony() const override { return poly; }
  // The flag alone is not enough: an instrument with monoFlag set and poly 3 still counts as
  // polyphonic.
  bool isMono() const override { return poly == 1 && monoFlag; }
  void onVoiceStolen(int32_t slot, const NoteC_c& note) override {
    stolen.push_back(slot);
    stolenNotes.push_back(note);
  }
  void fadeOutVoice(int32_t slot) override {
    faded.push_back(slot);
    // Without this the slot would stay held or released in the table and the counts after a fade
    // would be wrong.
    table->markFading(slot);
  }
  void setFirstKeyOfChannel(int32_t channel, bool first) override {
    if (channel >= 0 && channel <= 16) firstKey[channel] = first ? 1 : 0;
  }
};

class VoiceTableTest : public ::testing::Test {
protected:
  // The clock source is global to the platform layer, so it is installed for each test and taken
  // out again in TearDown. With gNow at 1000, the first on() starts its note at 1001.
  void SetUp() override {
    gNow = 1000;
    plat::setClockSource(&testClock);
    a.table = &table;
    b.table = &table;
  }
  void TearDown() override { plat::setClockSource(nullptr); }

  // Each note starts one millisecond after the previous one unless `sameTime`.
  int32_t on(FakeInstrument& inst, int32_t index, int32_t key, int32_t channel = 0, bool sameTime = false) {
    if (!sameTime) ++gNow;
    bool retrigger = false;
    lastRetrigger = true;
    // Note ids run 100, 200, 300 and so on, so two notes of the same key and channel can still be
    // told apart at note off.
    const int32_t v = table.allocate(index, &inst, NoteC_c(key, 100, channel, nextId += 100), retrigger);
    lastRetrigger = retrigger;
    return v;
  }
  // Releases the note in a slot by sending the table the key, channel and id found there. Returns
  // the slot that matched, or -1 when there is no held voice to release.
  int32_t off(int32_t index, int32_t slot, bool sameTime = false) {
    if (!sameTime) ++gNow;
    const VoiceSlot& s = table.slot(slot);
    return table.findByNote(index, NoteC_c(s.note.note, 0, s.note.channel, s.note.noteId));
  }
  std::vector<VoiceState> states(int n) const {
    std::vector<VoiceState> v;
    for (int i = 0; i < n; ++i) v.push_back(table.slot(i).state);
    return v;
  }

  VoiceTable_c table;
  FakeInstrument a;
  FakeInstrument b;
  int32_t nextId = 0;
  bool lastRetrigger = false;
};

// Recounts the slots and compares with every kept count.
void expectCountsConsistent(const VoiceTable_c& t, const std::vector<std::pair<int32_t, FakeInstrument*>>& owners) {
  // An ended voice keeps its owner but counts as neither sounding nor held, while a fading one
  // still sounds. The ASSERT macros leave only this function, so a caller that must stop at a
  // failure has to check for it.
  int sounding = 0;
  int held = 0;
  for (int i = 0; i < t.slotCount(); ++i) {
    const VoiceState s = t.slot(i).state;
    if (s == VoiceHeld || s == VoiceReleased || s == VoiceFading) ++sounding;
    if (s == VoiceHeld) ++held;
  }
  ASSERT_EQ(t.soundingCount(), sounding);
  ASSERT_EQ(t.heldCount(), held);
  for (const auto& [index, inst] : owners) {
    int os = 0;
    int oh = 0;
    for (int i = 0; i < t.slotCount(); ++i) {
      const VoiceSlot& s = t.slot(i);
      if (s.owner != inst) continue;
      // Checked for ended voices as well, since the owner pointer and the owner index have to
      // agree as long as a slot names an owner.
      ASSERT_EQ(s.ownerIndex, index);
      if (s.state == VoiceHeld || s.state == VoiceReleased || s.state == VoiceFading) ++os;
      if (s.state == VoiceHeld) ++oh;
    }
    ASSERT_EQ(inst->soundingVoiceCount(), os) << "instrument " << index;
    ASSERT_EQ(inst->heldVoiceCount(), oh) << "instrument " << index;
  }
}

TEST_F(VoiceTableTest, InitialisedTableIsEmpty) {
  table.init();
  EXPECT_EQ(table.slotCount(), 32);
  EXPECT_EQ(table.soundingCount(), 0);
  EXPECT_EQ(table.heldCount(), 0);
  // -2 is the cursor's value when no scan is under way. It differs from -1, which the table uses
  // for "no voice".
  EXPECT_EQ(table.scanCursor(), -2);
  for (int i = 0; i < 32; ++i) {
    const VoiceSlot& s = table.slot(i);
    EXPECT_EQ(s.state, VoiceFree);
    EXPECT_EQ(s.ownerIndex, -1);
    EXPECT_EQ(s.owner, nullptr);
    EXPECT_EQ(s.note.note, -1);
    EXPECT_EQ(s.note.velocity, -1);
    EXPECT_EQ(s.note.channel, -1);
    EXPECT_EQ(s.note.noteId, -1);
    EXPECT_EQ(s.startTime, -1);
    EXPECT_EQ(s.releaseTime, -1);
  }
  EXPECT_EQ(table.firstFree(), 0);
}

TEST_F(VoiceTableTest, OccupyRecordsTheNoteAndTimes) {
  gNow = 5000;
  // Starts as true to show that allocate writes the flag itself when it gives out a fresh slot.
  bool retrigger = true;
  const int32_t v = table.allocate(0, &a, NoteC_c(64, 90, 3, 700), retrigger);
  ASSERT_EQ(v, 0);
  EXPECT_FALSE(retrigger);
  const VoiceSlot& s = table.slot(0);
  EXPECT_EQ(s.state, VoiceHeld);
  EXPECT_EQ(s.ownerIndex, 0);
  EXPECT_EQ(s.owner, &a);
  EXPECT_EQ(s.note.note, 64);
  EXPECT_EQ(s.note.velocity, 90);
  EXPECT_EQ(s.note.channel, 3);
  EXPECT_EQ(s.note.noteId, 700);
  EXPECT_EQ(s.startTime, 5000);
  EXPECT_EQ(s.releaseTime, -1);
  EXPECT_TRUE(a.voiceStarted());

  gNow = 5200;
  // The note-off velocity 33 replaces the 90 of the note-on. The voice goes on sounding in its
  // release, so only the held count drops. The reference s reads the live slot, so it shows the
  // change.
  EXPECT_EQ(table.findByNote(0, NoteC_c(64, 33, 3, 700)), 0);
  EXPECT_EQ(s.state, VoiceReleased);
  EXPECT_EQ(s.releaseTime, 5200);
  EXPECT_EQ(s.note.velocity, 33);
  EXPECT_EQ(a.soundingVoiceCount(), 1);
  EXPECT_EQ(a.heldVoiceCount(), 0);
}

TEST_F(VoiceTableTest, PolyphonyFourFifthNoteFadesTheOldest) {
  a.poly = 4;
  // Keys 60 to 63 fill slots 0 to 3 and reach the limit of 4. The next note takes slot 4 and fades
  // slot 0, which leaves five voices sounding but four held.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(on(a, 0, 60 + k), k);
  EXPECT_TRUE(a.faded.empty());
  EXPECT_EQ(on(a, 0, 70), 4);
  EXPECT_FALSE(lastRetrigger);
  EXPECT_TRUE(a.stolen.empty());  // 5 < 16 and the table is not full: nothing is stolen
  EXPECT_EQ(a.faded, std::vector<int32_t>({0}));
  EXPECT_EQ(states(6), std::vector<VoiceState>({VoiceFading, VoiceHeld, VoiceHeld, VoiceHeld, VoiceHeld, VoiceFree}));
  EXPECT_EQ(a.soundingVoiceCount(), 5);
  EXPECT_EQ(a.heldVoiceCount(), 4);
  // A released voice is older than any held one for the fade.
  off(0, 3);
  // Slots 1 to 4 are the four voices not yet fading, so one of them has to go. Slot 3 is released
  // and is chosen before slot 1, although slot 1 started earlier.
  EXPECT_EQ(on(a, 0, 71), 5);
  EXPECT_EQ(a.faded, std::vector<int32_t>({0, 3}));
}

TEST_F(VoiceTableTest, FullTableStealsTheOldestVoiceOfTheInstrument) {
  struct Case {
    const char* name;
    int releaseFirst;   // slot released first (-1 none)
    int releaseSecond;  // slot released later (-1 none)
    int expectedSlot;
  };
  const Case cases[] = {
      {"no released voice: oldest held", -1, -1, 0},
      {"oldest released wins over older held", 7, -1, 7},
      {"earliest release among released", 9, 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is cleared before the instrument is replaced, as its slots still point at a and
    // its counts have to start again from nothing on both sides.
    table.clearAll();
    a = FakeInstrument{};
    a.table = &table;
    a.poly = 32;
    for (int k = 0; k < 32; ++k) ASSERT_EQ(on(a, 0, 30 + k), k);
    if (c.releaseFirst >= 0) off(0, c.releaseFirst);
    if (c.releaseSecond >= 0) off(0, c.releaseSecond);
    // A copy, because the steal puts the new note into this same slot.
    const NoteC_c victim = table.slot(c.expectedSlot).note;
    const int32_t v = on(a, 0, 100);
    EXPECT_EQ(v, c.expectedSlot);
    // A theft is not a retrigger: the voice starts afresh in the slot, and the table stays at 32
    // sounding voices.
    EXPECT_FALSE(lastRetrigger);
    ASSERT_EQ(a.stolen.size(), 1u);
    EXPECT_EQ(a.stolen[0], c.expectedSlot);
    EXPECT_EQ(a.stolenNotes[0].note, victim.note);
    EXPECT_EQ(table.slot(v).note.note, 100);
    EXPECT_EQ(table.soundingCount(), 32);
    expectCountsConsistent(table, {{0, &a}});
  }
}

// Equal clock readings keep the order of the events, whatever slots they landed in: the
// choice must not depend on how many events one millisecond of rendering saw.
TEST_F(VoiceTableTest, EqualTimesPickTheEarlierEvent) {
  a.poly = 32;
  // Slot 0 starts at 1001 and slots 1 to 5 at the same reading, so only the order of the calls can
  // tell them apart.
  for (int k = 0; k < 6; ++k) on(a, 0, 40 + k, 0, /*sameTime=*/k > 0);
  EXPECT_EQ(table.oldestOfInstrument(0, false), 0);
  off(0, 4);
  off(0, 2, /*sameTime=*/true);
  EXPECT_EQ(table.slot(2).releaseTime, table.slot(4).releaseTime);
  // Both were released at 1002, slot 4 first. Picking the lower slot number on a tie would wrongly
  // give 2.
  EXPECT_EQ(table.oldestOfInstrument(0, false), 4);
  EXPECT_EQ(table.stealCandidate(0, 99, 0), 4);
  // A freed slot taken again at the same time is the newest start, not the oldest.
  table.free(0);
  on(a, 0, 50, 0, /*sameTime=*/true);
  // The freed slot 0 is the first free one and is taken again. Its low number must not make it
  // look like the first start.
  EXPECT_EQ(table.newestVoice(), 0);
  EXPECT_EQ(table.oldestOfInstrument(0, false), 4);
}

TEST_F(VoiceTableTest, TimesLaterThanNowDoNotCount) {
  a.poly = 32;
  on(a, 0, 50);            // t = 1001
  gNow = 3000;
  on(a, 0, 51, 0, true);   // t = 3000
  gNow = 2000;             // the clock reads earlier than the second start
  EXPECT_EQ(table.oldestOfInstrument(0, false), 0);
  table.free(0);
  // The remaining voice started at 3000, later than the present 2000, so it has no valid age and
  // there is nothing to choose.
  EXPECT_EQ(table.oldestOfInstrument(0, false), -1);
}

TEST_F(VoiceTableTest, OrderHoldsAcrossTheClockWrap) {
  // The signed turn (after about 24 days) and the unsigned wrap (about 49 days).
  for (uint32_t startAt : {0x7ffffff0u, 0xfffffff0u}) {
    SCOPED_TRACE(startAt);
    table.clearAll();
    a = FakeInstrument{};
    a.table = &table;
    a.poly = 32;
    gNow = startAt;
    for (int k = 0; k < 4; ++k) {
      // on() adds one and the next line nine, so starts lie ten apart: from 0xfffffff0 they are
      // 0xfffffff1, 0xfffffffb, 5 and 15. Compared as plain numbers, the third would look oldest.
      on(a, 0, 60 + k);
      gNow += 0x9;
    }
    for (int k = 0; k < 4; ++k) {
      // With true, the voice returned drops out of the next choice, so four calls walk through the
      // voices in start order.
      EXPECT_EQ(table.oldestOfInstrument(0, true), k);
    }
  }
}

TEST_F(VoiceTableTest, MonoTakesOverTheHeldVoice) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> held;  // key, channel in start order
    std::vector<int> releasedSlots;         // released after starting
    int key;
    int channel;
    int expectedSlot;
  };
  const Case cases[] = {
      {"same key held (pass 3)", {{60, 0}, {64, 0}}, {}, 64, 0, 1},
      {"other key: the channel's held voice (pass 4)", {{60, 0}, {64, 0}}, {}, 67, 0, 0},
      {"released same key before held (pass 1)", {{60, 0}, {64, 0}, {67, 0}}, {2}, 67, 0, 2},
      {"released same channel before held (pass 2)", {{60, 0}, {64, 0}, {67, 0}}, {2}, 72, 0, 2},
      {"channel 16 matches every channel", {{60, 5}, {64, 6}}, {}, 64, 16, 1},
      {"other channel: the instrument's voice (pass 6)", {{60, 5}}, {}, 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.clearAll();
    a = FakeInstrument{};
    a.table = &table;
    a.poly = 32;  // build the situation polyphonically, then switch to mono
    // The slots are filled from 0 up, so the position of a pair in held is also its slot number,
    // which releasedSlots and expectedSlot refer to.
    for (const auto& [key, ch] : c.held) on(a, 0, key, ch);
    for (int s : c.releasedSlots) off(0, s);
    a.poly = 1;
    a.monoFlag = true;
    const int32_t soundingBefore = a.soundingVoiceCount();
    const int32_t v = on(a, 0, c.key, c.channel);
    EXPECT_EQ(v, c.expectedSlot);
    EXPECT_TRUE(lastRetrigger);
    EXPECT_TRUE(a.faded.empty());
    // A take-over is reported through onVoiceStolen like a theft. What sets it apart is the
    // retrigger flag, and the number of sounding voices does not change.
    EXPECT_EQ(a.stolen, std::vector<int32_t>({c.expectedSlot}));
    EXPECT_EQ(table.slot(v).state, VoiceHeld);
    EXPECT_EQ(table.slot(v).note.note, c.key);
    EXPECT_EQ(a.soundingVoiceCount(), soundingBefore);
    expectCountsConsistent(table, {{0, &a}});
  }
}

TEST_F(VoiceTableTest, MonoWithoutHeldKeyFadesTheReleasingVoice) {
  a.poly = 1;
  a.monoFlag = true;
  EXPECT_EQ(on(a, 0, 60), 0);
  EXPECT_FALSE(lastRetrigger);
  off(0, 0);
  // With no key held there is nothing to take over, so the note gets a new slot and the releasing
  // voice fades. In the cases above a released voice was reused because other keys were still
  // down.
  EXPECT_EQ(on(a, 0, 62), 1);
  EXPECT_FALSE(lastRetrigger);
  EXPECT_EQ(a.faded, std::vector<int32_t>({0}));
  EXPECT_EQ(table.slot(0).state, VoiceFading);
  EXPECT_EQ(a.soundingVoiceCount(), 2);
  EXPECT_EQ(a.heldVoiceCount(), 1);
}

TEST_F(VoiceTableTest, MonoNeverTakesAVoiceOfAnotherInstrument) {
  b.poly = 32;
  on(b, 1, 60, 0);
  on(b, 1, 62, 0);
  off(1, 0);
  a.poly = 1;
  a.monoFlag = true;
  on(a, 0, 70, 3);  // a holds a key on channel 3
  // Slot 0 belongs to b, is released and is on channel 0, so it would match by channel if the
  // search did not check the instrument first.
  const int32_t v = on(a, 0, 72, 0);
  EXPECT_EQ(v, 2);  // its own voice, not b's released or held voice
  EXPECT_TRUE(lastRetrigger);
  EXPECT_EQ(b.soundingVoiceCount(), 2);
  EXPECT_EQ(b.heldVoiceCount(), 1);
  expectCountsConsistent(table, {{0, &a}, {1, &b}});
}

TEST_F(VoiceTableTest, PolyphonyZeroPlaysNothingAndTakesNothing) {
  b.poly = 32;
  for (int k = 0; k < 3; ++k) on(b, 1, 60 + k);
  a.poly = 4;
  for (int k = 0; k < 3; ++k) on(a, 0, 70 + k);
  a.poly = 0;
  // The limit of 0 refuses the new note but leaves the three voices a already has sounding.
  EXPECT_EQ(on(a, 0, 80), -1);
  EXPECT_TRUE(a.stolen.empty());
  EXPECT_TRUE(a.faded.empty());
  EXPECT_EQ(a.soundingVoiceCount(), 3);
  EXPECT_EQ(b.soundingVoiceCount(), 3);
  EXPECT_EQ(table.soundingCount(), 6);
}

TEST_F(VoiceTableTest, NullInstrumentAndFullTableGiveNoVoice) {
  bool retrigger = false;
  EXPECT_EQ(table.allocate(0, nullptr, NoteC_c(60, 100, 0, 100), retrigger), -1);
  // The table is full of another instrument's voices: nothing of a's to steal.
  b.poly = 32;
  for (int k = 0; k < 32; ++k) on(b, 1, 20 + k);
  a.poly = 8;
  // Although a is below its own limit of 8, no slot is free and stealing stays within one
  // instrument.
  EXPECT_EQ(on(a, 0, 60), -1);
  EXPECT_TRUE(b.stolen.empty());
  EXPECT_EQ(table.soundingCount(), 32);
}

TEST_F(VoiceTableTest, NoteOffMatchesKeyIdAndChannel) {
  a.poly = 8;
  bool retrigger = false;
  ASSERT_EQ(table.allocate(0, &a, NoteC_c(60, 100, 2, 500), retrigger), 0);
  struct Case {
    const char* name;
    int32_t index;
    NoteC_c note;
    int32_t expected;
  };
  // The cases run in order on one voice. The first four must leave it held, the fifth releases it,
  // and the last depends on that release.
  const Case cases[] = {
      {"other note id", 0, NoteC_c(60, 0, 2, 600), -1},
      {"other key", 0, NoteC_c(61, 0, 2, 500), -1},
      {"other channel", 0, NoteC_c(60, 0, 3, 500), -1},
      {"other instrument", 1, NoteC_c(60, 0, 2, 500), -1},
      {"channel 16 matches", 0, NoteC_c(60, 0, 16, 500), 0},
      {"already released", 0, NoteC_c(60, 0, 2, 500), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.findByNote(c.index, c.note), c.expected);
  }
  EXPECT_EQ(table.slot(0).state, VoiceReleased);
}

TEST_F(VoiceTableTest, FirstKeyFlagOfTheChannel) {
  a.poly = 8;
  on(a, 0, 60, 4);
  EXPECT_EQ(a.firstKey[4], 1);
  on(a, 0, 62, 4);
  EXPECT_EQ(a.firstKey[4], 0);
  on(a, 0, 64, 5);
  EXPECT_EQ(a.firstKey[5], 1);
  off(0, 0);
  off(0, 1);
  // Slots 0 and 1 are released but still sound. Only held keys count, so the next note on channel
  // 4 is a first key again.
  on(a, 0, 65, 4);
  EXPECT_EQ(a.firstKey[4], 1);
}

TEST_F(VoiceTableTest, StateChangesKeepTheCounts) {
  a.poly = 8;
  for (int k = 0; k < 4; ++k) on(a, 0, 60 + k);
  struct Step {
    const char* name;
    void (*apply)(VoiceTable_c&);
    int sounding;
    int held;
  };
  // Each step builds on the one before, starting from four held voices. The two numbers are the
  // sounding and held counts expected after it.
  const Step steps[] = {
      {"note off", [](VoiceTable_c& t) { t.noteOff(0, 0); }, 4, 3},
      {"fade held", [](VoiceTable_c& t) { t.markFading(1); }, 4, 2},
      {"end released", [](VoiceTable_c& t) { t.markEnded(0); }, 3, 2},
      {"end again changes nothing", [](VoiceTable_c& t) { t.markEnded(0); }, 3, 2},
      {"free fading", [](VoiceTable_c& t) { t.free(1); }, 2, 2},
      {"free held", [](VoiceTable_c& t) { t.free(2); }, 1, 1},
      {"fade a free slot changes nothing", [](VoiceTable_c& t) { t.markFading(2); }, 1, 1},
      {"note off of a free slot changes nothing", [](VoiceTable_c& t) { t.noteOff(2, 0); }, 1, 1},
      {"out-of-range slot is clamped", [](VoiceTable_c& t) { t.noteOff(-5, 0); }, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.apply(table);
    EXPECT_EQ(a.soundingVoiceCount(), s.sounding);
    EXPECT_EQ(a.heldVoiceCount(), s.held);
    expectCountsConsistent(table, {{0, &a}});
  }
  // An ended slot taken again counts like a free one.
  table.occupy(0, &a, 0, NoteC_c(70, 100, 0, 900));
  EXPECT_EQ(a.soundingVoiceCount(), 2);
  expectCountsConsistent(table, {{0, &a}});
}

TEST_F(VoiceTableTest, ScanVisitsTheInstrumentsVoicesInOrder) {
  a.poly = 8;
  b.poly = 8;
  on(a, 0, 60);  // 0
  on(b, 1, 61);  // 1
  on(a, 0, 62);  // 2
  on(a, 0, 63);  // 3
  on(b, 1, 64);  // 4
  on(a, 0, 65);  // 5
  table.free(2);
  table.markEnded(3);  // ended voices are still visited
  std::vector<int32_t> seen;
  // scanNext is given no position, so the table itself keeps the place of the walk between calls.
  // The end is reported as -2, which is also why the loop tests for v >= 0.
  for (int32_t v = table.scanFirst(0); v >= 0; v = table.scanNext(0)) seen.push_back(v);
  EXPECT_EQ(seen, std::vector<int32_t>({0, 3, 5}));
  EXPECT_EQ(table.scanCursor(), -2);
  EXPECT_EQ(table.scanNext(0), -2);
  seen.clear();
  for (int32_t v = table.scanFirst(1); v >= 0; v = table.scanNext(1)) seen.push_back(v);
  EXPECT_EQ(seen, std::vector<int32_t>({1, 4}));
  EXPECT_EQ(table.scanFirst(7), -2);
}

TEST_F(VoiceTableTest, NewestVoiceIsTheLatestStartOfAnyOccupiedSlot) {
  EXPECT_EQ(table.newestVoice(), -1);
  a.poly = 8;
  b.poly = 8;
  gNow = 0x7ffffff0u;  // past the signed turn of the clock the order still holds
  on(a, 0, 60);
  on(b, 1, 61);
  gNow += 0x20;
  // This start reads 0x80000013, which is negative as a signed number. A plain signed comparison
  // would call slot 1 the newest.
  on(a, 0, 62);
  on(a, 0, 63, 0, /*sameTime=*/true);
  EXPECT_EQ(table.newestVoice(), 3);  // started after slot 2 in the same millisecond
  table.markEnded(3);
  table.markEnded(2);  // ended voices still count
  EXPECT_EQ(table.newestVoice(), 3);
  table.free(3);
  EXPECT_EQ(table.newestVoice(), 2);
  table.free(2);
  EXPECT_EQ(table.newestVoice(), 1);
}

TEST_F(VoiceTableTest, ClearAllFreesEverySlotAndZeroesOwners) {
  a.poly = 8;
  b.poly = 8;
  on(a, 0, 60);
  on(b, 1, 61);
  off(0, 0);
  table.clearAll();
  EXPECT_EQ(a.soundingVoiceCount(), 0);
  EXPECT_EQ(b.heldVoiceCount(), 0);
  EXPECT_EQ(table.soundingCount(), 0);
  EXPECT_EQ(table.heldCount(), 0);
  EXPECT_EQ(table.slot(0).owner, nullptr);
  EXPECT_EQ(table.slot(1).note.note, -1);
}

TEST_F(VoiceTableTest, SlotsBeyondTheSlotCountAreNeverTouched) {
  table.setSlotCount(4);
  a.poly = 32;
  // The instrument's limit of 32 plays no part here: four slots fill up, and the fifth and sixth
  // notes have to reuse them.
  for (int k = 0; k < 6; ++k) EXPECT_LT(on(a, 0, 60 + k), 4);
  EXPECT_EQ(table.soundingCount(), 4);
  table.setSlotCount(200);
  EXPECT_EQ(table.slotCount(), 128);
}

// Random note on, note off, steal, fade, end and free over two instruments: every count
// matches a recount of the slots after each step.
TEST_F(VoiceTableTest, CountsStayConsistentThroughRandomSequences) {
  // A fixed seed makes mt19937 produce the same sequence on each run, so a failure at a given
  // round and step can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    // Clearing comes before the new slot count, so that no voice is left in a slot beyond the
    // smaller one.
    table.clearAll();
    table.setSlotCount(round % 3 == 0 ? 8 : 32);
    a = FakeInstrument{};
    b = FakeInstrument{};
    a.table = &table;
    b.table = &table;
    for (int step = 0; step < 400; ++step) {
      FakeInstrument& inst = (rng() & 1) ? a : b;
      const int32_t index = &inst == &a ? 0 : 1;
      if (rng() % 50 == 0) {
        // Limits from 0 to 6 cover refusal, mono and fading. The mono flag only takes effect when
        // the limit happens to be 1.
        inst.poly = static_cast<int32_t>(rng() % 7);
        inst.monoFlag = (rng() & 1) != 0;
      }
      const int32_t slot = static_cast<int32_t>(rng() % static_cast<uint32_t>(table.slotCount()));
      const unsigned op = rng() % 10;
      if (rng() % 4 == 0) ++gNow;  // many equal times
      if (op < 4) {
        // Passes true because the clock was already moved above, in about one step out of four.
        on(inst, index, 40 + static_cast<int32_t>(rng() % 12), static_cast<int32_t>(rng() % 3), true);
      } else if (op < 6) {
        const VoiceSlot& s = table.slot(slot);
        // The slot is picked at random, so it may be free, ended or already released, and
        // note-offs with nothing to release are part of the mix.
        table.findByNote(s.ownerIndex, NoteC_c(s.note.note, 0, s.note.channel, s.note.noteId));
      } else if (op == 6) {
        table.markFading(slot);
      } else if (op == 7) {
        table.markEnded(slot);
      } else if (op == 8) {
        table.free(slot);
      } else {
        table.oldestOfInstrument(index, true);
      }
      // An ASSERT inside the helper would only return from the helper. This wrapper ends the whole
      // test at the first step whose counts disagree.
      ASSERT_NO_FATAL_FAILURE(expectCountsConsistent(table, {{0, &a}, {1, &b}}))
          << "round " << round << " step " << step;
    }
  }
}

}  // namespace

}  // namespace voice_table_test
