// The arpeggiator of the built plug-in through the binary interface: with a chord held it
// plays its steps after a program load, a preset file load and a sister program with a 'SEQ1'
// record (the mode chosen through the editor is played in the editor-window test), each step's
// onset and key measured in the rendered audio; and a "MOD-ONLY" arpeggiator steers the
// notes that sound through the matrix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/instrument/ArpeggioSteps.h"
#include "tests/instrument/ProductProgram.h"
#include "tests/instrument/ScopedConfigHome.h"
#include "instrument/Veltrane_c.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "tests/import/SisterRecord.h"
#include "tests/shell/QuietHost.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"
#include "voice/StepString.h"

namespace veltrane_arp_test {

namespace fs = std::filesystem;

namespace {

using namespace arpsteps;

void arpeggiate(Veltrane_c& p, ArpMode mode) {
  p.instrument().sequencer(0)->setValue(0, StepSeq2_c::kMode, static_cast<int32_t>(mode));
}

// The built plug-in at 48 kHz with the transport playing at 120 BPM from the bar start.
struct Player {
  vhost::TestHost host;
  bool ok = false;
  explicit Player(const std::string& path = VELTRANE_PLUGIN_PATH) {
    ok = host.load(path);
    if (!ok) return;
    host.start(static_cast<float>(kRate), 256);
    host.render({}, 256);  // audio has started
  }
  // The C major triad held from the next block for `steps` sixteenths.
  std::vector<float> holdChord(int steps) {
    host.setTransport(true, 120.0, 0.0, 4, 4, 0.0);
    std::vector<vhost::TimedMidi> on;
    for (int key : kChord) on.push_back(vhost::noteOn(0, key));
    return host.render(on, static_cast<int64_t>(steps) * kSixteenth)[0];
  }
};

constexpr int kSteps = 7;

}  // namespace

// The editor's controls of the arpeggiator's and the chord memory's modes reach them: the
// parts follow the copy the instrument plays.
TEST(VeltraneArp, TheModesChosenInTheEditorReachTheArpeggiatorAndTheChordMemory) {
  auto product = std::make_unique<Veltrane_c>(&quietHost);
  Veltrane_c& v = *product;
  v.open();
  Synth::DispatchScope dispatch(v);
  constexpr int kArpModeTag = 1574, kChordModeTag = 1499;
  const auto edit = [&](int tag, int value) {
    const Parameter_c* p = v.getMappedParameter(tag);
    ASSERT_NE(p, nullptr);
    Synth::HostCallScope gui(v);
    v.setParameterAutomated(tag, static_cast<float>(value - p->desc->min) / static_cast<float>(p->desc->max - p->desc->min));
  };
  for (ArpMode m : {ArpMode::Up, ArpMode::ModOnly, ArpMode::Chord, ArpMode::Off}) {
    edit(kArpModeTag, static_cast<int>(m));
    EXPECT_EQ(v.instrument().sequencer(0)->mode(), m);
  }
  for (int mode : {2, 1, 0}) {
    edit(kChordModeTag, mode);
    EXPECT_EQ(v.instrument().chordMemory().getMode(), mode);
  }
}

// Without an arpeggio the three keys sound together all along: no step stands out.
TEST(VeltraneArp, AChordWithTheArpeggiatorOffSoundsWhole) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  const std::vector<Step> s = stepsOf(p.holdChord(4), 4);
  for (const Step& step : s) EXPECT_LT(step.dominance, 4.0);
}

TEST(VeltraneArp, PlaysAfterAProgramLoad) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  const std::vector<uint8_t> program = programOf([](Veltrane_c& v) { arpeggiate(v, ArpMode::Up); });
  ASSERT_FALSE(program.empty());
  ASSERT_GT(p.host.setChunk(program, true), 0);
  expectUpArpeggio(p.holdChord(kSteps), kSteps);
}

#ifndef _WIN32  // the plug-in's settings are the registry there, which a test must not write

// The startup sound a fresh instance loads from its file when it is resumed.
TEST(VeltraneArp, PlaysAfterAPresetFileLoad) {
  const fs::path dir = fs::path(scratchFolder("VeltraneArpFxp"));
  const fs::path preset = dir / "Library" / "Bank A" / "Arp Up.fxp";
  fs::create_directories(preset.parent_path());
  {
    auto maker = std::make_unique<Veltrane_c>(&quietHost);
    maker->open();
    Synth::DispatchScope dispatch(*maker);
    arpeggiate(*maker, ArpMode::Up);
    ASSERT_TRUE(maker->saveFxp(0, PathName_c(plat::files::fromNative(preset.string()))));
  }
  const ScopedConfigHome settings((dir / "xdg").string());
  ASSERT_TRUE(plat::settings::writeString("Software\\Tarnwel", "Veltrane_SPP",
                                          plat::files::fromNative(preset.string())));
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  char name[kVstMaxProgNameLen + 1] = {};
  p.host.dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Arp Up");
  expectUpArpeggio(p.holdChord(kSteps), kSteps);
}

#endif

// A sister program whose sequencer record asks for "Up" arpeggios of sixteenths.
TEST(VeltraneArp, PlaysAfterASisterProgramWithASequencerRecord) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  // Steps: position, length, then 128 pairs of note offset and velocity, each byte + 1.
  std::string steps = {1, 17};
  for (int k = 0; k < 128; ++k) steps += {static_cast<char>(61), static_cast<char>(101)};
  // Version, on, mode, resolution, length, octaves, swing, played velocity, fixed note and
  // velocity, the steps, note length, file menu, restart.
  const Bytes sequencer = SisterRecord(partId("SEQ1")).value(200).value(1).text("Up      ").text("1/16 ").value(16)
                              .value(1).value(0).value(50).value(60).value(100).text(steps).value(50).text("Load ")
                              .value(1).bytes();
  Bytes program = GlobalRecord().bytes();
  program.insert(program.end(), sequencer.begin(), sequencer.end());
  ASSERT_GT(p.host.setChunk(packedProgram(program), true), 0);
  expectUpArpeggio(p.holdChord(kSteps), kSteps);
}

// "MOD-ONLY": the arpeggiator plays no notes but its steps' transpose runs through a matrix
// row to the main pitch of the note that sounds: a held A4 moves an octave up on every
// second sixteenth.
TEST(VeltraneArp, ModOnlyStepsReachTheHeldNoteThroughTheMatrix) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  const std::vector<uint8_t> program = programOf([](Veltrane_c& v) {
    StepSeq2_c& arp = *v.instrument().sequencer(0);
    arpeggiate(v, ArpMode::ModOnly);
    arp.setValue(0, StepSeq2_c::kLength, 2);
    for (int i = 0; i < 2; ++i) {
      StepFields f;
      f.length = 2;
      f.noteOffset = i == 0 ? 0 : 12;
      char text[StepString::kLength + 1];
      StepString::format(f, text);
      arp.setText(0, StepSeq2_c::kFirstStep + i, text);
    }
    constexpr int kArpTranspose = 10, kMainPitch = 80;
    v.matrix().setValue(0, Matrix_c::kSourceParam, kArpTranspose);
    v.matrix().setValue(0, Matrix_c::kDestParam, kMainPitch);
    v.matrix().setValue(0, Matrix_c::kAmountParam, 10000);  // +48 semitones at 1
  });
  ASSERT_FALSE(program.empty());
  ASSERT_GT(p.host.setChunk(program, true), 0);
  p.host.setTransport(true, 120.0, 0.0, 4, 4, 0.0);
  const int steps = 8;
  const std::vector<float> out = p.host.render({vhost::noteOn(0, 69)}, static_cast<int64_t>(steps) * kSixteenth)[0];
  // (The modulated pitch goes through the oscillators' fast exponential: an octave up lands
  // within a few cents of it.)
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE(testing::Message() << "step " << k);
    const size_t from = static_cast<size_t>(k) * kSixteenth;
    const double f = vhost::fundamentalFrequency(out, from + 1500, from + 5500, kRate);
    EXPECT_NEAR(f / 440.0, k % 2 == 0 ? 1.0 : 2.0, 0.01) << f << " Hz";
  }
}

}  // namespace veltrane_arp_test
