// Notes through the binary interface into the note product: onsets at their frames,
// velocity-0 note-ons, repeated note-ons and the pitch-bend range RPN, measured in the output.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NotesFixture.h"
#include "tools/testhost/TestHost.h"

namespace note_end_to_end_test {

namespace {

std::string notesPluginPath() {
  if (const char* env = std::getenv("VELTRANE_NOTESPLUGIN"); env && *env) return env;
  return VELTRANE_NOTESPLUGIN_PATH;
}

class NotesHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(notesPluginPath())) << host.error();
    host.start(48000.0f, 256);
    host.render({}, 256);  // audio has started
  }
  VstIntPtr probe(notesfixture::Probe p) { return host.dispatch(effVendorSpecific, notesfixture::kNotesProbe, p); }
  vhost::TestHost host;
};

int firstNonZero(const std::vector<float>& v, size_t from = 0) {
  for (size_t i = from; i < v.size(); ++i)
    if (v[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

// Frequency from the zero crossings of a stretch of samples.
double measuredFrequency(const std::vector<float>& v, size_t from, size_t to, double rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = at;
      else ++crossings;
      last = at;
    }
  }
  return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

}  // namespace

TEST_F(NotesHost, NotesStartAtTheirFramesAcrossBlocks) {
  const vhost::Channels one = host.render({vhost::noteOn(10, 60, 100)}, 2048);
  host.render({vhost::noteOff(0, 60)}, 4096);  // released and ended
  const vhost::Channels two = host.render({vhost::noteOn(10, 60, 100), vhost::noteOn(500, 67, 100)}, 2048);
  ASSERT_EQ(firstNonZero(one[0]), 10);
  EXPECT_EQ(firstNonZero(two[0]), 10);
  // The second note changes the output exactly 490 samples after the first one began.
  EXPECT_EQ(firstDifference(one[0], two[0]), 500);
  EXPECT_EQ(firstDifference(one[0], two[0]) - firstNonZero(two[0]), 490);
}

TEST_F(NotesHost, VelocityZeroNoteOnActsAsNoteOff) {
  const vhost::Channels off = host.render({vhost::noteOn(0, 64), vhost::noteOff(700, 64)}, 2048);
  EXPECT_EQ(probe(notesfixture::kSounding), 0);
  host.render({}, 1024);
  const vhost::Channels zero = host.render({vhost::noteOn(0, 64), vhost::midiMessage(700, 0x90, 64, 0)}, 2048);
  EXPECT_EQ(probe(notesfixture::kSounding), 0);
  EXPECT_EQ(firstDifference(off[0], zero[0]), -1);
  // Silent once the 256-sample release is over.
  EXPECT_EQ(firstNonZero(zero[0], 700 + CosineTone::kReleaseSamples + 1), -1);
  EXPECT_NE(zero[0][700 + CosineTone::kReleaseSamples - 10], 0.0f);
}

TEST_F(NotesHost, SecondNoteOnOfAHeldKeyAddsNoVoice) {
  const vhost::Channels once = host.render({vhost::noteOn(0, 62)}, 1024);
  EXPECT_EQ(probe(notesfixture::kHeld), 1);
  host.render({vhost::noteOff(0, 62)}, 2048);
  const vhost::Channels twice = host.render({vhost::noteOn(0, 62), vhost::noteOn(300, 62)}, 1024);
  EXPECT_EQ(probe(notesfixture::kHeld), 1);
  EXPECT_EQ(probe(notesfixture::kSounding), 1);
  EXPECT_EQ(firstDifference(once[0], twice[0]), -1);
  // Its note-off still releases the one voice.
  host.render({vhost::noteOff(0, 62)}, 1024);
  EXPECT_EQ(probe(notesfixture::kSounding), 0);
}

TEST_F(NotesHost, FullBendAfterRangeRpnOf12DoublesTheFrequency) {
  const double rate = 48000.0;
  // Range 12 semitones: RPN 0 (101 then 100), data entry 12; then full bend up, then a note.
  const vhost::Channels out = host.render({vhost::midiMessage(0, 0xB0, 101, 0), vhost::midiMessage(1, 0xB0, 100, 0),
                                           vhost::midiMessage(2, 0xB0, 6, 12), vhost::midiMessage(3, 0xE0, 127, 127),
                                           vhost::noteOn(100, 57, 100)},
                                          48000);
  // A 220 Hz key plays at 440 Hz: the controllers snap to their targets at the first note.
  EXPECT_NEAR(measuredFrequency(out[0], 200, 8000, rate), 440.0, 0.5);
  // Back to the centre: smoothing reaches 220 Hz within a fraction of a second.
  const vhost::Channels back = host.render({vhost::midiMessage(0, 0xE0, 0, 64)}, 48000);
  EXPECT_NEAR(measuredFrequency(back[0], 30000, 48000, rate), 220.0, 0.3);
}

TEST_F(NotesHost, PitchBendWithTheDefaultRangeIsTwoSemitones) {
  const vhost::Channels out = host.render({vhost::midiMessage(0, 0xE0, 127, 127), vhost::noteOn(100, 57, 100)}, 24000);
  EXPECT_NEAR(measuredFrequency(out[0], 200, 24000, 48000.0), 220.0 * std::pow(2.0, 2.0 / 12.0), 0.5);
}

// ---- Program loads --------------------------------------------------------------------------

namespace {

// A host's event delivery without a block after it: the events wait in the queue.
void deliverOnly(vhost::TestHost& host, const vhost::TimedMidi& m) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof e;
  e.deltaFrames = static_cast<VstInt32>(m.frame);
  for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(m.bytes[b]);
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&e);
  host.dispatch(effProcessEvents, 0, 0, &list);
}

// The program chunk with the note product's transposition set to `semitones`.
std::vector<uint8_t> transposedProgram(vhost::TestHost& host, int semitones) {
  host.dispatch(effVendorSpecific, notesfixture::kNotesCommand, notesfixture::kSetTranspose, nullptr,
                static_cast<float>(semitones));
  return host.getChunk(true);
}

class NotesHostRace : public NotesHost {};

}  // namespace

TEST_F(NotesHost, NoteQueuedBeforeAProgramLoadDoesNotSoundOnTheNewProgram) {
  const std::vector<uint8_t> up = transposedProgram(host, 12);
  const std::vector<uint8_t> flat = transposedProgram(host, 0);
  ASSERT_FALSE(up.empty());
  ASSERT_NE(up, flat);
  deliverOnly(host, vhost::noteOn(0, 57, 100));
  ASSERT_EQ(host.setChunk(up, true), static_cast<VstIntPtr>(up.size()));
  const vhost::Channels after = host.render({}, 4096);
  EXPECT_EQ(firstNonZero(after[0]), -1);
  EXPECT_EQ(probe(notesfixture::kStarts), 0);
  // The next note plays on the new program: key 57 an octave up, 440 Hz.
  const vhost::Channels next = host.render({vhost::noteOn(0, 57, 100)}, 9600);
  EXPECT_EQ(firstNonZero(next[0]), 0);
  EXPECT_NEAR(measuredFrequency(next[0], 0, 9600, 48000.0), 440.0, 0.5);
}

// The host loads programs on a thread of its own while its audio thread renders and plays.
TEST_F(NotesHostRace, ProgramLoadsFromAnotherThreadWhileRendering) {
  const std::vector<uint8_t> programs[2] = {transposedProgram(host, 12), transposedProgram(host, 0)};
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> loaded{0};
    std::thread loader([&] {
      for (int i = 0; i < 16; ++i) {
        if (host.setChunk(programs[i % 2], true) > 0) loaded.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    for (int b = 0; b < 80; ++b) {
      std::vector<vhost::TimedMidi> events = {vhost::noteOn(b % 256, 40 + (b * 7) % 48)};
      if (b >= 3) events.push_back(vhost::noteOff((b * 5) % 256, 40 + ((b - 3) * 7) % 48));
      host.render(events, 256);
    }
    loader.join();
    EXPECT_EQ(loaded.load(), 16);
    host.render({}, 256);  // the last load's switch-off
    EXPECT_EQ(probe(notesfixture::kCountsAgree), 1) << "round " << round;
    host.render({vhost::midiMessage(0, 0xB0, 123, 0)}, 2048);  // all notes off; the releases end
    EXPECT_EQ(probe(notesfixture::kSounding), 0) << "round " << round;
    EXPECT_EQ(probe(notesfixture::kHeld), 0) << "round " << round;
    EXPECT_EQ(probe(notesfixture::kCountsAgree), 1) << "round " << round;
  }
}

}  // namespace note_end_to_end_test
