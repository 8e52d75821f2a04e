// What a player does with keys and pedals, heard through the built library and the real
// binary interface: keys let go by "all notes off" in mono, "reset all controllers" under a
// held pedal and under a note its wheels and pressure have moved, and mono under the pedal.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/VeltraneMatrix_c.h"
#include "tests/instrument/ProductProgram.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_playing_test {

using namespace vhost;

namespace {

constexpr double kRate = 44100.0;
constexpr int kVoices = 1237;  // host parameter "Voices"; its first value is mono

int64_t at(double seconds) { return static_cast<int64_t>(seconds * kRate); }

double hzOf(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Player {
  Player() {
    ok = host.load(VELTRANE_PLUGIN_PATH);
    if (ok) host.start(static_cast<float>(kRate), 256);
  }
  double level(const Channels& out, double from, double to, int note) const {
    return toneAmplitude(out[0], static_cast<size_t>(at(from)), static_cast<size_t>(at(to)), hzOf(note), kRate);
  }
  TestHost host;
  bool ok = false;
};

}  // namespace

// "All notes off" in mono lets go of every key it ends: a key pressed and released afterwards
// must not bring an earlier one back, whose note-off was answered by "all notes off" already.
TEST(VeltranePlaying, MonoAllNotesOffLeavesNoKeyToComeBack) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  p.host.setParameter(kVoices, 0.0f);
  ASSERT_EQ(p.host.parameterDisplay(kVoices), "mono");
  const std::vector<TimedMidi> events = {
      noteOn(0, 57, 100),          noteOn(at(0.1), 60, 100),
      midiMessage(at(0.3), 0xB0, 123, 0),                    // the host stops: all notes off
      noteOff(at(0.35), 57),       noteOff(at(0.35), 60),     // late note-offs change nothing
      noteOn(at(0.6), 64, 100),    noteOff(at(0.8), 64),
  };
  const Channels out = p.host.render(events, at(4.5));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_GT(p.level(out, 0.65, 0.8, 64), 0.01);
  EXPECT_LT(peak(out[0], static_cast<size_t>(at(4.0)), out[0].size()), 1e-4);
  EXPECT_LT(peak(out[1], static_cast<size_t>(at(4.0)), out[1].size()), 1e-4);
}

// "Reset all controllers", which hosts send when they stop, puts the pedal up: the note it
// held ends, and a note played afterwards ends at its note-off.
TEST(VeltranePlaying, ResetAllControllersPutsThePedalUp) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  const std::vector<TimedMidi> events = {
      midiMessage(0, 0xB0, 64, 127),  noteOn(10, 69, 100),   noteOff(at(0.2), 69),
      midiMessage(at(0.3), 0xB0, 121, 0),                      // the pedal note ends here
      noteOn(at(0.5), 64, 100),       noteOff(at(0.7), 64),   // and this one at its note-off
  };
  const Channels out = p.host.render(events, at(4.5));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_GT(p.level(out, 0.1, 0.2, 69), 0.01);
  EXPECT_GT(p.level(out, 0.55, 0.7, 64), 0.01);
  EXPECT_LT(peak(out[0], static_cast<size_t>(at(4.0)), out[0].size()), 1e-4);
  EXPECT_LT(peak(out[1], static_cast<size_t>(at(4.0)), out[1].size()), 1e-4);
}

// "Reset all controllers" brings a sounding note back to where the wheels and the pressure
// at rest put it: with a matrix row from each to Osc 1's pitch, the bent A4 plays 440 Hz again.
TEST(VeltranePlaying, ResetAllControllersBringsASoundingNoteBackFromEachController) {
  const struct {
    const char* what;
    int source;  // the matrix row's source
    TimedMidi move;
  } cases[] = {
      {"mod wheel", 2, midiMessage(at(0.2), 0xB0, 1, 127)},
      {"aftertouch", 4, midiMessage(at(0.2), 0xD0, 127, 0)},
      {"key pressure", 4, midiMessage(at(0.2), 0xA0, 69, 127)},
      {"pitch wheel", 6, midiMessage(at(0.2), 0xE0, 0, 0x60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> program = programOf([&](Veltrane_c& v) {
      v.matrix().setValue(0, Matrix_c::kSourceParam, c.source);
      v.matrix().setValue(0, Matrix_c::kDestParam, 0);  // "Osc 1 Pitch"
      v.matrix().setValue(0, Matrix_c::kAmountParam, 1000);
    });
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    ASSERT_GT(p.host.setChunk(program, true), 0);
    const Channels out = p.host.render({noteOn(0, 69, 100), c.move, midiMessage(at(1.0), 0xB0, 121, 0)}, at(2.0));
    ASSERT_EQ(out.size(), 2u);
    const auto hz = [&](double from, double to) {
      return fundamentalFrequency(out[0], static_cast<size_t>(at(from)), static_cast<size_t>(at(to)), kRate);
    };
    ASSERT_GT(hz(0.5, 0.95), 500.0);  // the controller moved the pitch
    EXPECT_NEAR(hz(1.4, 1.9), 440.0, 0.5);
  }
}

// Mono under the pedal: when the pedal goes up the voice goes back to a key still pressed, never
// to one let go under the pedal, which would sound again in the release of the latest key; nor
// does "all notes off" give it to one.
TEST(VeltranePlaying, MonoPedalUpGivesTheVoiceOnlyToAKeyStillPressed) {
  const struct {
    const char* what;
    bool firstKeyHeld;
    int controller;  // what comes at 1 s: the pedal up, or "all notes off"
    int sounds;      // the key heard after it
  } cases[] = {{"the first key let go under the pedal", false, 64, 64},
               {"the first key still pressed", true, 64, 60},
               {"all notes off after the first key let go under the pedal", false, 123, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    p.host.setParameter(kVoices, 0.0f);
    std::vector<TimedMidi> events = {
        noteOn(0, 60, 100),  midiMessage(at(0.1), 0xB0, 64, 127),  noteOn(at(0.3), 64, 100),
        noteOff(at(0.5), 64), midiMessage(at(1.0), 0xB0, c.controller, 0), noteOff(at(2.0), 60)};
    if (!c.firstKeyHeld) events.push_back(noteOff(at(0.6), 60));  // held on by the pedal
    const Channels out = p.host.render(events, at(2.2));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(fundamentalFrequency(out[0], static_cast<size_t>(at(0.6)), static_cast<size_t>(at(0.95)), kRate),
                hzOf(64), 0.5);
    EXPECT_GT(rms(out[0], static_cast<size_t>(at(1.01)), static_cast<size_t>(at(1.1))), 0.01);
    EXPECT_NEAR(fundamentalFrequency(out[0], static_cast<size_t>(at(1.01)), static_cast<size_t>(at(1.1)), kRate),
                hzOf(c.sounds), 0.5);
  }
}

}  // namespace veltrane_playing_test
