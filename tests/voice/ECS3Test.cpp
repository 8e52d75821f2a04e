// The controller assignment table: layout, mappings, learning, deletion, sorting, the stored
// table, the clear-all question, and learning on two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "framework/RegistryStore.h"
#include "tests/framework/UtilTestSupport.h"
#include "voice/ECS3_c.h"
#include "voice/ModalGuard_c.h"

namespace ecs3_test {

namespace {

// Records the module-file and editor requests of the table.
class RecordingEcs : public ECS3_c {
 public:
  // Holds the operations in the order they were asked for, so a test can compare the whole list.
  std::vector<int> moduleRequests;
  int editorRequests = 0;
  int modeSeenAtModuleRequest = -1;

 protected:
  void requestModuleFile(int operation) override {
    moduleRequests.push_back(operation);
    modeSeenAtModuleRequest = getValue(0, Mode);
  }
  void requestControllerEditor() override { ++editorRequests; }
};

class Ecs : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    ecs.declareGlobalParameters(&set);
    ASSERT_NE(set, nullptr);
  }
  ControllerAssignment entry(int i) {
    ControllerAssignment a;
    ecs.readEntry(i, a);
    return a;
  }
  // Reads the entry, changes the ranges and the curve, and writes it back, so the controller,
  // target, channel and mode of a learned entry stay as they were.
  void setRange(int i, int lo, int hi, int curve = 0, float minPar = 0.0f, float maxPar = 1.0f) {
    ControllerAssignment a = entry(i);
    a.minCC = lo;
    a.maxCC = hi;
    a.curve = curve;
    a.minPar = minPar;
    a.maxPar = maxPar;
    ecs.writeEntry(i, a);
  }
  // Goes through decodeController as incoming controllers do. A plain number such as 20 comes back
  // unchanged, while 96 to 99 depend on the numbers decoded before.
  void learn(int channel, int controller, int slot, int mapEntry) {
    int kind = 0;
    const int number = ecs.decodeController(controller, 0, kind);
    ecs.learnAssignment(channel, number, slot, mapEntry);
  }
  RecordingEcs ecs;
  ParaSet_c* set = nullptr;
};

TEST_F(Ecs, DeclaresIdSevenGlobalsAnd128RowsOfEleven) {
  EXPECT_EQ(ecs.getId(), 0x45435332);
  // Seven globals and 128 rows of 11 fields: 7 + 1408 = 1415. Field f of row d is at index 7 + 11
  // * d + f, which the loop below checks for the first and the last row.
  EXPECT_EQ(set->getCount(), 1415);
  std::string name;
  const char* globals[] = {"Version", "On/Off Unused", "Mode", "Unused", "Glo Reserved1", "Glo Reserved Sw0",
                           "Glo Reserved Sw1"};
  for (int i = 0; i < 7; ++i) {
    set->getName(0, i, name);
    EXPECT_EQ(name, globals[i]);
  }
  const char* fields[] = {"CCIdx", "EditIdx", "Min Par", "Max Par", "Ins Idx", "MIDI Ch",
                          "Curve", "Mode",    "Min CC",  "Max CC",  "Unused"};
  for (int d : {0, 127})
    for (int f = 0; f < 11; ++f) {
      set->getName(0, 7 + 11 * d + f, name);
      EXPECT_EQ(name, fields[f]) << d << " " << f;
    }
  EXPECT_EQ(set->getValue(0, ECS3_c::Version), 202);
  // A free entry: map entry -1, parameter range 0..1, controller range 0..127 (stored 0).
  const ControllerAssignment a = entry(5);
  EXPECT_EQ(a.mode, 0);
  EXPECT_EQ(a.mapEntry, -1);
  EXPECT_FLOAT_EQ(a.minPar, 0.0f);
  EXPECT_FLOAT_EQ(a.maxPar, 1.0f);
  EXPECT_EQ(a.minCC, 0);
  EXPECT_EQ(a.maxCC, 127);
  // The upper controller limit is stored as 127 minus its value, so a row filled with zeros
  // already stands for the full range 0..127.
  EXPECT_EQ(set->getValue(0, ECS3_c::parameterIndex(5, ECS3_c::MaxCC)), 0);
  EXPECT_EQ(a.slot, 0);
}

// Values out of range are limited, not refused: controller 20000 becomes 16384, channel 20 becomes
// 15 and curve -12 becomes -9. The limit 100 is stored as 127 - 100 = 27 and reads back as 100.
TEST_F(Ecs, WriteEntryLimitsValuesAndStoresMaxCcInverted) {
  ControllerAssignment a;
  a.mode = 1;
  a.controller = 20000;
  a.mapEntry = 123;
  a.minPar = 0.25f;
  a.maxPar = 0.75f;
  a.minCC = 10;
  a.maxCC = 100;
  a.slot = 2;
  a.channel = 20;
  a.curve = -12;
  ecs.writeEntry(3, a);
  ecs.writeEntry(128, a);  // ignored
  const ControllerAssignment b = entry(3);
  EXPECT_EQ(b.controller, 16384);
  EXPECT_EQ(b.mapEntry, 123);
  EXPECT_FLOAT_EQ(b.minPar, 0.25f);
  EXPECT_FLOAT_EQ(b.maxPar, 0.75f);
  EXPECT_EQ(set->getValue(0, ECS3_c::parameterIndex(3, ECS3_c::MaxCC)), 27);
  EXPECT_EQ(b.maxCC, 100);
  EXPECT_EQ(b.channel, 15);
  EXPECT_EQ(b.curve, -9);
}

// The range 0..127 has 128 values and so no exact middle. The value 64 is taken as 0.5, and the 63
// steps above it share the upper half: 65 gives 0.5 + 0.5 / 63. In 10..21 the middle is 16. A
// range with an odd number of values, such as 0..10, is plainly linear, so 3 gives 0.3. Equal
// limits give 0.5 for any controller value.
TEST_F(Ecs, ControllerToPositionKeepsTheMiddleOfEvenRanges) {
  struct Case {
    int lo, hi, value;
    float expected;
  } cases[] = {
      {0, 127, 64, 0.5f},  {0, 127, 0, 0.0f},     {0, 127, 127, 1.0f}, {0, 127, 65, (1.0f / 63 + 1) * 0.5f},
      {10, 21, 10, 0.0f},  {10, 21, 16, 0.5f},    {10, 21, 21, 1.0f},  {10, 21, 5, 0.0f},
      {0, 10, 5, 0.5f},    {0, 10, 3, 0.3f},      {20, 20, 0, 0.5f},   {20, 20, 127, 0.5f},
      {100, 20, 60, 0.0f},  // reversed: a negative position, limited by the curve
  };
  for (const Case& c : cases) {
    setRange(0, c.lo, c.hi);
    EXPECT_NEAR(ecs.controllerToNormalized(0, c.value), c.expected, 1e-5f) << c.lo << ".." << c.hi << " " << c.value;
  }
}

// The curve bends the position first, and the result is then spread from minPar to maxPar. Curve 5
// turns 0.5 into 0.5 to the power 2.5, about 0.177, and curve -5 mirrors this to 1 - 0.177. With
// curve 0 and the range 0.2..0.6, 0.5 gives 0.2 + 0.5 * 0.4 = 0.4. A minPar above maxPar reverses
// the direction, and positions outside 0..1 end at the limits.
TEST_F(Ecs, CurveBendsThePositionBetweenMinAndMaxPar) {
  struct Case {
    int curve;
    float x, minPar, maxPar, expected;
  } cases[] = {
      {5, 0.5f, 0.0f, 1.0f, 0.1767767f},  {-5, 0.5f, 0.0f, 1.0f, 0.8232233f}, {0, 0.3f, 0.0f, 1.0f, 0.3f},
      {0, 0.5f, 0.2f, 0.6f, 0.4f},        {0, 1.0f, 0.8f, 0.2f, 0.2f},        {9, 1.5f, 0.0f, 1.0f, 1.0f},
      {-9, -0.5f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    setRange(0, 0, 127, c.curve, c.minPar, c.maxPar);
    EXPECT_NEAR(ecs.applyCurve(0, c.x), c.expected, 2e-3f) << c.curve << " " << c.x;
  }
  // Equal controller limits put any value at position 0.5, and the curve still applies to that, so
  // the result is the same 0.177 as above.
  setRange(0, 20, 20, 5);
  EXPECT_NEAR(ecs.controllerToNormalized(0, 3), 0.1767767f, 1e-5f);
}

TEST_F(Ecs, PositionToControllerForFeedback) {
  struct Case {
    int lo, hi;
    float minPar, maxPar, position;
    int expected;
  } cases[] = {
      {0, 127, 0.0f, 1.0f, 1.0f, 127}, {0, 127, 0.0f, 1.0f, 0.0f, 0},  {0, 127, 0.0f, 1.0f, 0.5f, 64},
      {0, 127, 0.0f, 1.0f, 0.75f, 95}, {0, 10, 0.0f, 1.0f, 1.0f, 10},  {0, 10, 0.0f, 1.0f, 0.5f, 5},
      {10, 21, 0.0f, 1.0f, 0.5f, 16},  {10, 21, 0.0f, 1.0f, 1.0f, 21}, {0, 127, 0.2f, 0.6f, 0.9f, 127},
      {0, 127, 0.2f, 0.6f, 0.0f, 0},   {5, 5, 0.0f, 1.0f, 0.3f, 5},    {0, 127, 0.4f, 0.4f, 0.0f, 127},
  };
  for (const Case& c : cases) {
    setRange(0, c.lo, c.hi, 0, c.minPar, c.maxPar);
    EXPECT_EQ(ecs.normalizedToController(0, c.position), c.expected)
        << c.lo << ".." << c.hi << " par " << c.minPar << ".." << c.maxPar << " at " << c.position;
  }
}

// The speed falls as the gap grows: it is full at 25 and below, about 0.22 at 50, and zero from
// 500 on. A gap of 0 counts as fast.
TEST_F(Ecs, StepSpeedFollowsTheGapBetweenSteps) {
  EXPECT_NEAR(ECS3_c::stepSpeed(50), 0.2244f, 1e-3f);
  EXPECT_FLOAT_EQ(ECS3_c::stepSpeed(25), 1.0f);
  EXPECT_FLOAT_EQ(ECS3_c::stepSpeed(1), 1.0f);
  EXPECT_FLOAT_EQ(ECS3_c::stepSpeed(0), 1.0f);
  EXPECT_FLOAT_EQ(ECS3_c::stepSpeed(500), 0.0f);
  EXPECT_FLOAT_EQ(ECS3_c::stepSpeed(5000), 0.0f);
}

// The order of the calls matters, because the table remembers the last number decoded and the
// increment and decrement controllers 96 and 97 refer to it.
TEST_F(Ecs, DecodingTracksTheNrpnNumber) {
  int kind = -1;
  EXPECT_EQ(ecs.decodeController(96, 40, kind), 40);  // nothing selected yet: the value
  EXPECT_EQ(kind, ECS3_c::KindIncrement);
  EXPECT_EQ(ecs.decodeController(97, 41, kind), 41);
  EXPECT_EQ(kind, ECS3_c::KindDecrement);
  // Controller 99 sets the high part and keeps the low seven bits left from the call before, 41,
  // so the number is 1065 until 98 brings its own low part: 8 * 128 + 3 = 1027.
  EXPECT_EQ(ecs.decodeController(99, 8, kind), 8 * 128 + 41 % 128);
  EXPECT_EQ(kind, ECS3_c::KindNone);
  EXPECT_EQ(ecs.decodeController(98, 3, kind), 8 * 128 + 3);
  EXPECT_EQ(ecs.decodeController(96, 40, kind), 1027);  // now the selected number
  EXPECT_EQ(ecs.decodeController(7, 40, kind), 7);
  EXPECT_EQ(kind, ECS3_c::KindAbsolute);
  EXPECT_EQ(ecs.decodeController(96, 40, kind), 7);     // the last plain controller
  // Numbers above 127 are limited before they are decoded, so 300 counts as the plain controller
  // 127.
  EXPECT_EQ(ecs.decodeController(300, 300, kind), 127); // both limited
}

TEST_F(Ecs, LearningFillsFreeEntriesAndRelearnsTheSameTarget) {
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  ASSERT_TRUE(ecs.isLearning());
  learn(1, 20, 0, 300);
  learn(2, 21, 0, 301);
  setRange(0, 10, 20, 3);
  // The target, made of slot and map entry, decides whether a row is reused. The controller and
  // the channel do not.
  learn(5, 22, 0, 300);  // same target again: one entry, new controller, ranges kept
  EXPECT_EQ(ecs.usedEntries(), 2);
  ControllerAssignment a = entry(0);
  EXPECT_EQ(a.mode, 1);
  EXPECT_EQ(a.controller, 22);
  EXPECT_EQ(a.channel, 5);
  EXPECT_EQ(a.mapEntry, 300);
  EXPECT_EQ(a.minCC, 10);
  EXPECT_EQ(a.curve, 3);
  EXPECT_EQ(entry(1).controller, 21);
  // A full table learns nothing new.
  for (int i = 2; i < 128; ++i) learn(0, 1, 0, 400 + i);
  EXPECT_EQ(ecs.usedEntries(), 128);
  // kEntries is one past the last row and means that no row was assigned. A target that is in the
  // table can still be relearned when it is full, and the call returns its row, here 0.
  EXPECT_EQ(ecs.learnAssignment(0, 5, 0, 2000), ECS3_c::kEntries);
  EXPECT_EQ(ecs.learnAssignment(0, 5, 0, 300), 0);
}

TEST_F(Ecs, ClearModeAndDeletionCloseTheGaps) {
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  learn(0, 20, 0, 10);
  // The same map entry in another slot is a different target, so the deletion for slot 0 below
  // must leave this row.
  learn(0, 21, 1, 10);
  learn(0, 22, 0, 11);
  learn(0, 23, 0, 12);
  ecs.deleteMatching(0, -10);  // magnitude of the entry
  ASSERT_EQ(ecs.usedEntries(), 3);
  // The rows after a deleted one move up, so the used entries stay together at the start, and the
  // row freed at the end goes back to map entry -1.
  EXPECT_EQ(entry(0).controller, 21);
  EXPECT_EQ(entry(1).controller, 22);
  EXPECT_EQ(entry(2).controller, 23);
  EXPECT_EQ(entry(3).mapEntry, -1);
  // Clear mode: the next controller for a learned target removes it.
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeClear);
  ecs.parameterChanged(0, ECS3_c::Mode);
  EXPECT_TRUE(ecs.isClearMode());
  // The row for target 11 was learned with controller 22. The removal goes by slot and map entry,
  // so a different controller removes it too.
  learn(0, 99, 0, 11);
  ASSERT_EQ(ecs.usedEntries(), 2);
  EXPECT_EQ(entry(1).controller, 23);
  EXPECT_TRUE(ecs.hasUnsavedChanges());
  ecs.deleteEntry(0);
  ASSERT_EQ(ecs.usedEntries(), 1);
  EXPECT_EQ(entry(0).controller, 23);
  // Outside learning deleteMatching does nothing.
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeOff);
  ecs.parameterChanged(0, ECS3_c::Mode);
  // Target 12 is the one still in the table, so the unchanged count shows that the mode, and not a
  // missing match, prevents the deletion.
  ecs.deleteMatching(0, 12);
  EXPECT_EQ(ecs.usedEntries(), 1);
}

// Each sort orders the used entries by its first key, then its second, and keeps the order of
// entries equal in both (a stable sort); the free rows after them stay free.
TEST_F(Ecs, SortsUsedEntriesStablyByTheirFirstKeyThenTheirSecond) {
  struct Row {
    int channel, controller, target;
  };
  struct Case {
    const char* what;
    ECS3_c::SortKind kind;
    std::vector<Row> before;
    std::vector<int> after;  // targets in their new order
  };
  const std::vector<Row> oneChannel = {{0, 30, 1}, {0, 10, 2}, {0, 20, 3}, {0, 10, 4}};
  const std::vector<Row> oneController = {{3, 7, 1}, {1, 7, 2}, {2, 7, 3}, {1, 7, 4}};
  // No target occurs twice, so the list of targets names the order of the rows exactly. Targets 20
  // and 60 share channel 1 and controller 3, and 20 must stay ahead of 60 in the sorts by channel
  // and by controller.
  const std::vector<Row> mixed = {{2, 5, 30}, {1, 7, 10}, {1, 3, 20}, {0, 9, 40}, {0, 2, 50}, {1, 3, 60}};
  const Case cases[] = {
      {"CC/Ch on one channel: by number, equal numbers kept in order", ECS3_c::SortByController, oneChannel,
       {2, 4, 3, 1}},
      {"Ch/CC on one channel: by number", ECS3_c::SortByChannel, oneChannel, {2, 4, 3, 1}},
      {"Ch/CC on one controller: by channel, equal channels kept in order", ECS3_c::SortByChannel, oneController,
       {2, 4, 3, 1}},
      {"CC/Ch on one controller: by channel", ECS3_c::SortByController, oneController, {2, 4, 3, 1}},
      {"Ch/CC: channel first, then number", ECS3_c::SortByChannel, mixed, {50, 40, 20, 60, 10, 30}},
      {"CC/Ch: number first, then channel", ECS3_c::SortByController, mixed, {50, 20, 60, 30, 10, 40}},
      {"by target", ECS3_c::SortByTarget, mixed, {10, 20, 30, 40, 50, 60}},
      {"already in order: unchanged", ECS3_c::SortByChannel, {{0, 1, 9}, {0, 2, 8}, {1, 1, 7}}, {9, 8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees all the rows first, so nothing from the previous case is sorted along.
    for (int i = 0; i < ECS3_c::kEntries; ++i) ecs.writeEntry(i, ControllerAssignment{});
    int row = 0;
    for (const Row& r : c.before) {
      ControllerAssignment a;
      a.mode = 1;
      a.channel = r.channel;
      a.controller = r.controller;
      a.mapEntry = r.target;
      a.slot = 0;
      ecs.writeEntry(row++, a);
    }
    ecs.sortEntries(c.kind);
    std::vector<int> order;
    for (int i = 0; i < ecs.usedEntries(); ++i) order.push_back(entry(i).mapEntry);
    EXPECT_EQ(order, c.after);
    // The row right after the used ones must still be free once the sort is done.
    EXPECT_EQ(entry(static_cast<int>(c.before.size())).mode, 0);
  }
}

TEST_F(Ecs, StoredTableRoundTripsAsHexValueAndOldTablesAreUpgraded) {
  EXPECT_EQ(ecs.registryValueName(), "VeltraneECS2");
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  learn(3, 74, 0, 1200);
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeOff);
  ecs.parameterChanged(0, ECS3_c::Mode);  // learning ended: saved
  std::string hex;
  ASSERT_TRUE(readRegistryString("VeltraneECS2", hex));
  const std::vector<uint8_t> bytes0 = ecs.chunk();
  ASSERT_EQ(bytes0.size(), 7220u);
  EXPECT_EQ(hex, blobToHex(bytes0.data(), bytes0.size()));
  // Both header words are little-endian: the size 7220 is 0x1C34 and appears as 34 1C 00 00, and
  // the four letters appear in reverse.
  EXPECT_EQ(hex.substr(0, 16), "32534345341C0000");  // 'ECS2', 7220 bytes

  // A second table that shares no memory with the first, so what it reads back can only come from
  // the stored value.
  RecordingEcs other;
  ParaSet_c* otherSet = nullptr;
  other.declareGlobalParameters(&otherSet);
  EXPECT_FALSE(other.isLoaded());
  ASSERT_TRUE(other.loadFromRegistry());
  ControllerAssignment a;
  other.readEntry(0, a);
  EXPECT_EQ(a.controller, 74);
  EXPECT_EQ(a.channel, 3);
  EXPECT_EQ(a.mapEntry, 1200);

  // A table from before version 202: free entries get map entry -1.
  ControllerAssignment stale;
  stale.mapEntry = 55;  // a free entry with a target, as tables before 202 kept them
  ecs.writeEntry(7, stale);
  std::vector<uint8_t> bytes = ecs.chunk();
  // The version 202 fits in one byte, so changing this low byte is enough to make the table look
  // older.
  bytes[12] = 201;  // Version
  ASSERT_TRUE(writeRegistryBlob("VeltraneECS2", bytes.data(), bytes.size()));
  other.loadFromRegistry();
  other.readEntry(7, a);
  EXPECT_EQ(a.mapEntry, -1);
  // Loading also raises the version, so the upgraded table is not taken for an old one again.
  EXPECT_EQ(otherSet->getValue(0, ECS3_c::Version), 202);
}

TEST_F(Ecs, DamagedOrForeignStoredTablesLeaveTheTableAlone) {
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  learn(0, 20, 0, 10);
  std::vector<uint8_t> good = ecs.chunk();
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  std::vector<uint8_t> longer = good;
  // The low byte of the size goes from 0x34 to 0xFF, so the header claims 7423 bytes while the
  // blob has 7220.
  longer[4] = 0xFF;  // size word beyond the blob
  // Eight bytes hold just the signature and the size, with no table behind them.
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 8);
  for (const auto* blob : {&foreign, &longer, &tiny}) {
    EXPECT_FALSE(ecs.loadChunk(blob->data(), blob->size()));
    // A refused blob must be rejected before anything is copied, so the learned row is still
    // there.
    EXPECT_EQ(entry(0).controller, 20);
  }
  EXPECT_TRUE(ecs.loadChunk(good.data(), good.size()));
}

TEST_F(Ecs, RandomStoredTablesNeverBreakTheReader) {
  // A fixed seed gives the same blobs on each run, so a failing round can be repeated.
  std::mt19937 random(14);
  const std::vector<uint8_t> good = ecs.chunk();
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> blob = good;
    // The new length may be anything from 0 to 15 bytes more than a good table, and bytes added at
    // the end are zero.
    if (round % 3 == 0) blob.resize(random() % (good.size() + 16));
    for (int k = 0; k < 40 && !blob.empty(); ++k) blob[random() % blob.size()] = static_cast<uint8_t>(random());
    if (round % 2 == 0 && blob.size() >= 8) {  // keep the header plausible half of the time
      // Restores the four signature bytes only. The size word after them may still be random, so
      // the length checks are reached as well.
      blob[0] = 0x32, blob[1] = 0x53, blob[2] = 0x43, blob[3] = 0x45;
    }
    // The result is not checked, because both refusing and loading are allowed here. Whatever ends
    // up in the table, the limits below must hold for each row, and what one round loads stays in
    // place for the next.
    ecs.loadChunk(blob.data(), blob.size());
    for (int i = 0; i < ECS3_c::kEntries; ++i) {
      const ControllerAssignment a = entry(i);
      EXPECT_GE(a.channel, 0);
      EXPECT_LE(a.channel, 15);
      EXPECT_GE(a.slot, 0);
      const int cc = ecs.normalizedToController(i, 0.5f);
      EXPECT_GE(cc, 0);
      EXPECT_LE(cc, 127);
      const float y = ecs.controllerToNormalized(i, static_cast<int>(random() % 128));
      EXPECT_GE(y, 0.0f);
      EXPECT_LE(y, 1.0f);
    }
  }
}

TEST_F(Ecs, ClearAllAsksFirstAndOnlyClearsOnYes) {
  std::vector<plat::MessageBoxRequest> asked;
  int answer = plat::kAnswerNo;
  // Answers in place of a real message box. It captures answer by reference, so assigning it later
  // changes the reply to the next question.
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    asked.push_back(r);
    return answer;
  });
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  learn(0, 20, 0, 10);
  // Goes through ecs.setValue, which carries out the action of the mode, while set->setValue alone
  // just stores the number.
  ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Clear ECS");
  EXPECT_EQ(asked[0].text, "Do you want to clear all Controller Assigments ?");
  EXPECT_EQ(asked[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(ecs.usedEntries(), 1);
  // The answer No keeps the entries but still ends the mode: it returns to Off and learning stops.
  EXPECT_EQ(set->getValue(0, ECS3_c::Mode), ECS3_c::ModeOff);
  EXPECT_FALSE(ecs.isLearning());

  answer = plat::kAnswerYes;
  ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  EXPECT_EQ(ecs.usedEntries(), 0);
  std::string hex;
  EXPECT_TRUE(readRegistryString("VeltraneECS2", hex));

  // Never from a thread that must not block, nor during a load: no question, nothing cleared.
  learn(0, 20, 0, 10);
  {
    ModalGuard_c::LoadingScope loading;
    ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  }
  {
    ModalGuard_c::QuietScope quiet;
    ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  }
  // The count is still the two questions from before, so neither scope let a new one through.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(entry(0).mapEntry, 10);
}

TEST_F(Ecs, ModesLoadSaveAndEditAskTheSynthAndReturnToOff) {
  ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeSave);
  ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeLoad);
  // Each request is passed on once, in the order the modes were set, and the mode is back at Off
  // afterwards.
  EXPECT_EQ(ecs.moduleRequests, (std::vector<int>{ECS3_c::ModuleSave, ECS3_c::ModuleLoad}));
  EXPECT_EQ(set->getValue(0, ECS3_c::Mode), ECS3_c::ModeOff);
  ecs.setValue(0, ECS3_c::Mode, ECS3_c::ModeEdit);
  EXPECT_EQ(ecs.editorRequests, 1);
  EXPECT_EQ(set->getValue(0, ECS3_c::Mode), ECS3_c::ModeOff);
  EXPECT_FALSE(ecs.isLearning());
}

TEST_F(Ecs, PendingTargetIsTakenOnlyWhenUnchanged) {
  int slot = -1, mapEntry = -1;
  EXPECT_FALSE(ecs.pendingTarget(slot, mapEntry));
  ecs.setPendingTarget(1, 2000);
  ASSERT_TRUE(ecs.pendingTarget(slot, mapEntry));
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(mapEntry, 2000);
  ecs.setPendingTarget(0, 5);  // a newer touch
  // Taking names the target that the caller saw. A newer one has replaced it, so the call fails
  // and leaves the newer one pending, and the next call can take it.
  EXPECT_FALSE(ecs.takePendingTarget(1, 2000));
  EXPECT_TRUE(ecs.takePendingTarget(0, 5));
  EXPECT_FALSE(ecs.pendingTarget(slot, mapEntry));
}

// The GUI thread edits the table (deletion, sorting, direct writes of whole entries) while
// the audio thread learns and reads: every entry read is one that some thread wrote whole.
// Run under ThreadSanitizer too (a build with -DVELTRANE_SANITIZE=thread).
TEST_F(Ecs, LearningOnTwoThreadsNeverTearsAnEntry) {
  set->setValue(0, ECS3_c::Mode, ECS3_c::ModeLearn);
  ecs.parameterChanged(0, ECS3_c::Mode);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // A whole entry always has controller == target % 100 and channel == target % 16.
  auto consistent = [](const ControllerAssignment& a) {
    // Ties the controller and the channel to the target, so a row mixed from two writes almost
    // surely breaks the rule. Free rows are left out, since they have no target to compare with.
    return a.mode == 0 || (a.controller == a.mapEntry % 100 && a.channel == a.mapEntry % 16);
  };
  std::thread audio([&] {
    ModalGuard_c::QuietScope quiet;
    for (int n = 0; !stop.load(); ++n) {
      // These targets run from 100 to 999 and those of the other thread from 1000 to 1399, so the
      // two threads do not write the same target.
      const int target = 100 + n % 900;
      ecs.learnAssignment(target % 16, target % 100, 0, target);
      for (int i = 0; i < 8; ++i) {
        // Only tries the lock, so this thread does not wait for the other one. A row whose lock is
        // busy is skipped, and the next pass comes back to it.
        ScopedLock_c hold(ecs.tableLock(), ScopedLock_c::Mode::Try);
        if (!hold.held()) continue;
        ControllerAssignment a;
        ecs.readEntry(i, a);
        if (!consistent(a)) torn.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 400; ++round) {
    const int target = 1000 + round;
    ControllerAssignment a;
    a.mode = 1;
    a.mapEntry = target;
    a.controller = target % 100;
    a.channel = target % 16;
    a.slot = 0;
    ecs.writeEntry(round % 128, a);
    // Deleting and sorting move whole rows while the other thread learns, which is where a
    // half-copied row would show up.
    if (round % 7 == 0) ecs.deleteEntry(round % 5);
    if (round % 11 == 0) ecs.sortEntries(round % 3);
    ControllerAssignment b;
    ecs.readEntry(round % 128, b);
    // The other thread may have changed or moved this row since it was written, so the test asks
    // whether it is whole, not whether it equals a.
    if (!consistent(b)) torn.fetch_add(1);
  }
  stop.store(true);
  // After the join no other thread touches the table, so the last pass over the rows can read them
  // without the lock.
  audio.join();
  EXPECT_EQ(torn.load(), 0);
  for (int i = 0; i < ECS3_c::kEntries; ++i) EXPECT_TRUE(consistent(entry(i))) << i;
}

}  // namespace

}  // namespace ecs3_test
