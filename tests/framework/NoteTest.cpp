/*
 * Checks a plain note and its variant with a channel and an id: how fields are clamped, when a
 * note is valid and how two notes compare. A field that holds nothing is -1. Valid notes and
 * velocities run from 0 to 127 and channels from 0 to 15, while a note-on needs a velocity of at
 * least 1. Several tests go through the base type or a base method to show that the channel is
 * still handled by the derived one.
 */
#include "framework/Note_c.h"

#include <gtest/gtest.h>

#include <vector>

namespace note_test {

namespace {

TEST(Note, NewValuesHoldNone) {
  const Note_c n;
  EXPECT_EQ(n.note, -1);
  EXPECT_EQ(n.velocity, -1);
  const std::vector<NoteC_c> table(4);
  for (const NoteC_c& c : table) {
    EXPECT_EQ(c.note, -1);
    EXPECT_EQ(c.velocity, -1);
    EXPECT_EQ(c.channel, -1);
    EXPECT_EQ(c.noteId, -1);
    EXPECT_FALSE(c.isValid());
  }
}

// One input with the results of both clamps. For 200, -5, 16 both give note 127 and channel 15,
// but the velocity becomes 0 in general and 1 for a note-on.
struct ClampCase {
  int32_t note, velocity, channel;
  // after clampAll / set
  int32_t allNote, allVelocity, allChannel;
  // after clampNoteOn
  int32_t onNote, onVelocity, onChannel;
};

class NoteClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(NoteClamp, ClampsFieldByField) {
  const ClampCase& c = GetParam();
  NoteC_c all;
  // The id has no range, so this value must come through both clamps unchanged.
  all.noteId = 777;
  all.note = c.note;
  all.velocity = c.velocity;
  all.channel = c.channel;
  NoteC_c on = all;
  all.limit();
  on.limitNoteOn();
  EXPECT_EQ(all.note, c.allNote);
  EXPECT_EQ(all.velocity, c.allVelocity);
  EXPECT_EQ(all.channel, c.allChannel);
  EXPECT_EQ(on.note, c.onNote);
  EXPECT_EQ(on.velocity, c.onVelocity);
  EXPECT_EQ(on.channel, c.onChannel);
  EXPECT_EQ(all.noteId, 777);
  EXPECT_EQ(on.noteId, 777);
  EXPECT_TRUE(all.isValid());
  EXPECT_TRUE(on.isValidNoteOn());

  // A plain note clamps the same two fields.
  Note_c plain;
  plain.set(c.note, c.velocity);
  EXPECT_EQ(plain.note, c.allNote);
  EXPECT_EQ(plain.velocity, c.allVelocity);
}

// The rows lie below, above and on the ends of the ranges; the last takes the extremes of int32_t.
// The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int before
// the minus sign is applied.
INSTANTIATE_TEST_SUITE_P(Note, NoteClamp,
                         ::testing::Values(ClampCase{200, -5, 16, 127, 0, 15, 127, 1, 15},
                                           ClampCase{-1, -1, -1, 0, 0, 0, 0, 1, 0},
                                           ClampCase{60, 0, 3, 60, 0, 3, 60, 1, 3},
                                           ClampCase{127, 127, 15, 127, 127, 15, 127, 127, 15},
                                           ClampCase{0, 128, 0, 0, 127, 0, 0, 127, 0},
                                           ClampCase{-2147483647 - 1, 2147483647, 99, 0, 127, 15, 0, 127, 15}));

TEST(Note, SetClampsAndReturnsItself) {
  Note_c n;
  Note_c& r = n.set(200, -5);
  EXPECT_EQ(&r, &n);
  EXPECT_EQ(n.note, 127);
  EXPECT_EQ(n.velocity, 0);
  n.clampNoteOn();
  EXPECT_EQ(n.velocity, 1);
}

TEST(Note, VelocityZeroIsValidButNoNoteOn) {
  Note_c n(60, 0);
  EXPECT_TRUE(n.isValid());
  EXPECT_FALSE(n.isValidNoteOn());
  n.velocity = 1;
  EXPECT_TRUE(n.isValidNoteOn());
  n.note = 128;
  EXPECT_FALSE(n.isValid());
  EXPECT_FALSE(n.isValidNoteOn());
}

TEST(Note, ChannelTakesPartInTheTests) {
  // Channel 16 is one past the top, so the channel alone makes this note invalid.
  NoteC_c c(60, 100, 16);
  EXPECT_FALSE(c.isValid());
  EXPECT_FALSE(c.isValidNoteOn());
  c.channel = 15;
  EXPECT_TRUE(c.isValidNoteOn());
  c.channel = -1;
  EXPECT_FALSE(c.isValid());
}

TEST(Note, SetWithChannel) {
  NoteC_c c;
  c.noteId = 4200;
  NoteC_c& r = c.setWithChannel(60, 100, 16);
  EXPECT_EQ(&r, &c);
  EXPECT_EQ(c.note, 60);
  EXPECT_EQ(c.velocity, 100);
  EXPECT_EQ(c.channel, 15);
  EXPECT_EQ(c.noteId, 4200);

  // Through the base interface a note with a channel still stores the channel.
  Note_c& base = c;
  base.setWithChannel(10, 20, 3);
  EXPECT_EQ(c.channel, 3);

  // A plain note has no channel and keeps its value.
  Note_c plain(61, 90);
  Note_c& same = plain.setWithChannel(1, 2, 3);
  EXPECT_EQ(&same, &plain);
  EXPECT_EQ(plain.note, 61);
  EXPECT_EQ(plain.velocity, 90);
}

TEST(Note, SetKeepsChannelAndId) {
  NoteC_c c(1, 2, 5, 300);
  c.set(70, 200);
  // Only the velocity of 200 is out of range; channel 5 passes through the same limit unchanged.
  EXPECT_EQ(c.note, 70);
  EXPECT_EQ(c.velocity, 127);
  EXPECT_EQ(c.channel, 5);
  EXPECT_EQ(c.noteId, 300);
  // set's limit clamps the channel too, through the virtual table.
  c.channel = 40;
  c.set(70, 100);
  EXPECT_EQ(c.channel, 15);
}

TEST(Note, ClearMakesEverythingNone) {
  NoteC_c c(60, 100, 2, 500);
  c.clear();
  EXPECT_EQ(c.note, -1);
  EXPECT_EQ(c.velocity, -1);
  EXPECT_EQ(c.channel, -1);
  EXPECT_EQ(c.noteId, -1);
  EXPECT_FALSE(c.isValid());
  EXPECT_FALSE(c.isValidNoteOn());

  Note_c n(60, 100);
  n.clear();
  EXPECT_FALSE(n.isValid());
  EXPECT_FALSE(n.isValidNoteOn());
}

TEST(Note, Equality) {
  const NoteC_c a(60, 100, 1, 100);
  const NoteC_c otherChannel(60, 100, 2, 100);
  const NoteC_c otherId(60, 100, 1, 200);
  const NoteC_c otherVelocity(60, 101, 1, 100);
  // equals looks at note and velocity only. equalsWithChannel adds the channel, but two notes that
  // differ just in their id still count as equal.
  EXPECT_TRUE(a.equals(otherChannel));
  EXPECT_FALSE(a.equalsWithChannel(otherChannel));
  EXPECT_TRUE(a.equalsWithChannel(otherId));
  EXPECT_FALSE(a.equals(otherVelocity));
  EXPECT_FALSE(a.equalsWithChannel(otherVelocity));
  EXPECT_TRUE(Note_c(5, 6).equals(Note_c(5, 6)));
  EXPECT_FALSE(Note_c(5, 6).equals(Note_c(6, 6)));
}

}  // namespace

}  // namespace note_test
