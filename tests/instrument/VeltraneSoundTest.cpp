// The default program played through the built library and the real binary interface:
// pitch, level and channel balance of single notes, block-size independence, repeatability,
// voice stealing, the silent tail and the pitch bend.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/instrument/ProductProgram.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_sound_test {

using namespace vhost;

namespace {

constexpr double kRate = 44100.0;

struct Player {
  explicit Player(int block = 256) {
    ok = host.load(VELTRANE_PLUGIN_PATH);
    if (ok) host.start(static_cast<float>(kRate), block);
  }
  TestHost host;
  bool ok = false;
};

// One held note of the default program, rendered for `seconds`.
Channels holdNote(int note, int block = 256, double seconds = 1.0) {
  Player p(block);
  EXPECT_TRUE(p.ok) << p.host.error();
  if (!p.ok) return {};
  return p.host.render({noteOn(0, note, 100)}, static_cast<int64_t>(seconds * kRate));
}

double frequencyOf(const std::vector<float>& x) {
  return zeroCrossingFrequency(x, static_cast<size_t>(0.3 * kRate), x.size(), kRate);
}

double levelOf(const std::vector<float>& x) { return rms(x, static_cast<size_t>(0.3 * kRate), x.size()); }

}  // namespace

TEST(VeltraneSound, DefaultProgramPlaysTheNoteAtItsPitchWithEqualChannels) {
  struct Case {
    int note;
    double hz;
  };
  for (const Case c : {Case{69, 440.0}, Case{60, 261.6256}}) {
    SCOPED_TRACE(c.note);
    const Channels out = holdNote(c.note);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(frequencyOf(out[0]), c.hz, c.hz * 0.001);
    EXPECT_NEAR(toneAmplitude(out[0], static_cast<size_t>(0.3 * kRate), out[0].size(), c.hz, kRate) /
                    std::sqrt(2.0),
                levelOf(out[0]), levelOf(out[0]) * 0.05);  // a clean tone at that pitch
    EXPECT_GT(levelOf(out[0]), 0.01);
    EXPECT_NEAR(levelOf(out[0]), levelOf(out[1]), levelOf(out[0]) * 1e-4);
  }
}

TEST(VeltraneSound, BlockSizesKeepPitchAndLevel) {
  const Channels reference = holdNote(69, 256);
  ASSERT_EQ(reference.size(), 2u);
  for (int block : {1, 13, 64, 512}) {
    SCOPED_TRACE(block);
    const Channels out = holdNote(69, block);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(frequencyOf(out[0]), 440.0, 0.44);
    EXPECT_NEAR(levelOf(out[0]), levelOf(reference[0]), levelOf(reference[0]) * 0.002);
    EXPECT_NEAR(levelOf(out[1]), levelOf(reference[1]), levelOf(reference[1]) * 0.002);
  }
}

TEST(VeltraneSound, RepeatedRendersOfTheSameEventsAreBitIdentical) {
  const std::vector<TimedMidi> events = {noteOn(0, 60, 90),     noteOn(1000, 64, 100), noteOn(5003, 67, 110),
                                         noteOff(20000, 60),    noteOff(30001, 64),    noteOn(31000, 72, 64),
                                         noteOff(40000, 67),    noteOff(50000, 72)};
  Channels first, second;
  for (Channels* out : {&first, &second}) {
    Player p(128);
    ASSERT_TRUE(p.ok) << p.host.error();
    *out = p.host.render(events, 70000);
  }
  ASSERT_EQ(first.size(), 2u);
  EXPECT_GT(levelOf(first[0]), 0.01);
  EXPECT_EQ(first, second);
}

// Sixteen voices: a seventeenth held note takes the place of one of the sixteen.
TEST(VeltraneSound, SeventeenthNoteStealsAVoice) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  std::vector<TimedMidi> events;
  std::vector<double> hz;
  for (int i = 0; i < 17; ++i) {
    const int note = 40 + 2 * i;
    hz.push_back(440.0 * std::pow(2.0, (note - 69) / 12.0));
    events.push_back(noteOn(i < 16 ? 0 : static_cast<int64_t>(0.5 * kRate), note, 100));
  }
  const Channels out = p.host.render(events, static_cast<int64_t>(1.2 * kRate));
  ASSERT_EQ(out.size(), 2u);
  auto sounding = [&](double from, double to) {
    int n = 0;
    for (double f : hz)
      n += toneAmplitude(out[0], static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate), f, kRate) > 0.1;
    return n;
  };
  EXPECT_EQ(sounding(0.05, 0.5), 16);
  EXPECT_EQ(sounding(0.65, 1.2), 16);
  EXPECT_GT(toneAmplitude(out[0], static_cast<size_t>(0.65 * kRate), out[0].size(), hz[16], kRate), 0.1);
}

TEST(VeltraneSound, ReleaseAndTailEndInExactZeros) {
  Player p(64);
  ASSERT_TRUE(p.ok) << p.host.error();
  const Channels out = p.host.render({noteOn(0, 69, 100), noteOff(static_cast<int64_t>(0.5 * kRate), 69)},
                                     static_cast<int64_t>(5.0 * kRate));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_GT(levelOf(out[0]), 0.0);
  for (const auto& channel : out) {
    size_t nonZero = 0;
    for (size_t i = static_cast<size_t>(3.5 * kRate); i < channel.size(); ++i) nonZero += channel[i] != 0.0f;
    EXPECT_EQ(nonZero, 0u);
  }
}

TEST(VeltraneSound, PitchBendAfterABendRangeOfTwelveDoublesTheFrequency) {
  Player p;
  ASSERT_TRUE(p.ok) << p.host.error();
  const std::vector<TimedMidi> events = {midiMessage(0, 0xB0, 101, 0), midiMessage(0, 0xB0, 100, 0),
                                         midiMessage(0, 0xB0, 6, 12),   midiMessage(0, 0xB0, 38, 0),
                                         noteOn(10, 69, 100),
                                         midiMessage(static_cast<int64_t>(0.2 * kRate), 0xE0, 0x7F, 0x7F)};
  const Channels out = p.host.render(events, static_cast<int64_t>(1.0 * kRate));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(zeroCrossingFrequency(out[0], static_cast<size_t>(0.02 * kRate), static_cast<size_t>(0.2 * kRate), kRate),
              440.0, 0.5);
  // The generator's power law is a cubic fit of 2^x, 0.3 % high at an octave.
  EXPECT_NEAR(zeroCrossingFrequency(out[0], static_cast<size_t>(0.6 * kRate), out[0].size(), kRate), 880.0, 4.4);
}

// An amplitude envelope's "R Time" at its maximum holds its release for ever ("oo"), so the
// "Main" envelope alone ends a released note; the other envelopes' longest release is 15 s.
TEST(VeltraneSound, AmplitudeEnvelopesAtTheirLongestReleaseHoldTheNote) {
  // "Release" of envelope m is host parameter 112 + 24 m + 5: Amp 1..4 are envelopes 0..3.
  const auto release = [](int m) { return 112 + 24 * m + 5; };
  struct Case {
    int32_t ampRelease;  // "R Time" of "Amp 1" in ms; 15000 is the maximum
    double level4s;      // the level 4 s after the note off, over the endless case's
  };
  double endless = 0.0;
  for (const Case c : {Case{15000, 1.0}, Case{14000, 0.0}}) {
    SCOPED_TRACE(c.ampRelease);
    Player p;
    ASSERT_TRUE(p.ok) << p.host.error();
    const std::vector<uint8_t> program = programOf([&](Veltrane_c& v) {
      VeltraneTone_c& voice = v.tone(0);
      voice.envelope[VeltraneTone_c::kMainEnvelope].setValue(0, EnvAHDSFR_c::kRTime, 15000);
      voice.envelope[4].setValue(0, EnvAHDSFR_c::kRTime, 15000);
      voice.envelope[0].setValue(0, EnvAHDSFR_c::kRTime, c.ampRelease);
      voice.envelope[0].setValue(0, EnvAHDSFR_c::kRCurve, 100);  // a straight release
    });
    ASSERT_GT(p.host.setChunk(program, true), 0);
    EXPECT_EQ(p.host.parameterDisplay(release(0)), c.ampRelease == 15000 ? "oo" : "14.000");
    for (int m = 1; m < 4; ++m) EXPECT_EQ(p.host.parameterDisplay(release(m)), "oo") << m;
    EXPECT_EQ(p.host.parameterDisplay(release(4)), "15.000");   // "Cut 1"
    EXPECT_EQ(p.host.parameterDisplay(release(11)), "15.000");  // "Main"
    const Channels out = p.host.render({noteOn(0, 69, 100), noteOff(static_cast<int64_t>(0.5 * kRate), 69)},
                                       static_cast<int64_t>(4.6 * kRate));
    ASSERT_EQ(out.size(), 2u);
    const double held = rms(out[0], static_cast<size_t>(0.3 * kRate), static_cast<size_t>(0.5 * kRate));
    const double late = rms(out[0], static_cast<size_t>(4.4 * kRate), static_cast<size_t>(4.6 * kRate));
    ASSERT_GT(held, 0.005);
    if (c.ampRelease == 15000) {
      endless = late;
      EXPECT_GT(late, 0.0);
    } else {
      // Both envelopes fall: at least 2 dB more than the "Main" release alone.
      EXPECT_LT(20.0 * std::log10(std::max(late, 1e-12) / endless), -2.0);
    }
  }
}

// A matrix row on an envelope time is applied by the voice itself each tick: with the row,
// every note of the voice gets the same longer release (nothing piles up from tick to tick or
// note to note); once the row's amount is turned to zero, the voice's next note ends as a
// fresh one's.
TEST(VeltraneSound, ARowOnTheMainReleaseActsAloneOnEachNoteAndLeavesNoTrace) {
  constexpr int kMainRelease = 89 + 5 * VeltraneTone_c::kMainEnvelope + 4;
  constexpr int kFirstAmount = 455;  // host parameter "Matrix Amount 1"
  const auto program = [](bool routed) {
    return programOf([&](Veltrane_c& v) {
      // The list's value of "Constant", looked up as the editor's menu does.
      Parameter_c& source = *v.matrix().getParaSet()->getParameter(0, Matrix_c::kSourceParam);
      const int32_t was = source.value;
      source.setEnumByText("Constant");
      const int32_t kConstant = source.value;
      source.value = was;
      v.globals().setValue(0, VeltraneGlo_c::Voices, 1);  // "1": every note on the same voice
      v.tone(0).envelope[VeltraneTone_c::kMainEnvelope].setValue(0, EnvAHDSFR_c::kRTime, 50);
      if (!routed) return;
      v.matrix().setValue(0, Matrix_c::kSourceParam, kConstant);
      v.matrix().setValue(0, Matrix_c::kDestParam, kMainRelease);
      v.matrix().setValue(0, Matrix_c::kAmountParam, 1000);
    });
  };
  const std::vector<uint8_t> routed = program(true), plain = program(false);
  ASSERT_FALSE(routed.empty());
  ASSERT_FALSE(plain.empty());
  const int64_t second = static_cast<int64_t>(2.0 * kRate), length = static_cast<int64_t>(0.5 * kRate);
  // Samples from a note's off until a 64-sample window falls below a quarter of its held level.
  const auto fall = [&](const std::vector<float>& x, int64_t on) {
    const size_t off = static_cast<size_t>(on + length);
    const double quarter = 0.25 * rms(x, off - 4410, off);
    for (size_t i = off; i + 64 <= x.size(); i += 16)
      if (rms(x, i, i + 64) < quarter) return static_cast<int64_t>(i - off);
    return int64_t{-1};
  };
  const auto twoNotes = [&](const std::vector<uint8_t>* prog, Player& p) {
    if (prog != nullptr) {
      EXPECT_GT(p.host.setChunk(*prog, true), 0);
    }
    const std::vector<float> out =
        p.host.render({noteOn(0, 69, 100), noteOff(length, 69), noteOn(second, 69, 100), noteOff(second + length, 69)},
                      2 * second)[0];
    return std::vector<int64_t>{fall(out, 0), fall(out, second)};
  };
  Player fresh, used;
  ASSERT_TRUE(fresh.ok && used.ok);
  const std::vector<int64_t> plainFalls = twoNotes(&plain, fresh);
  const std::vector<int64_t> routedFalls = twoNotes(&routed, used);
  used.host.setParameter(kFirstAmount, 0.5f);
  ASSERT_EQ(used.host.parameterDisplay(kFirstAmount), "0.0000");
  const std::vector<int64_t> afterFalls = twoNotes(nullptr, used);
  ASSERT_GT(plainFalls[0], 0);
  EXPECT_NEAR(plainFalls[1], plainFalls[0], 16);
  EXPECT_GT(routedFalls[0], plainFalls[0] * 2) << "the row lengthens the release";
  EXPECT_NEAR(routedFalls[1], routedFalls[0], 16);
  for (const int64_t f : afterFalls) EXPECT_NEAR(f, plainFalls[0], 16);
}

}  // namespace veltrane_sound_test
