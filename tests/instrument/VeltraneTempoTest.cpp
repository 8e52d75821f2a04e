// Several instances of the built plug-in in one process, played block by block in turn as a
// host plays its tracks: a host tempo change reaches every one of them, and an instance opened
// while they play leaves their tempo alone. A track holds a tone through a tempo-synced gate,
// whose openings are measured in the rendered audio, or arpeggiates a chord, whose steps' keys
// and onsets are.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/VeltraneGlo_c.h"
#include "instrument/Veltrane_c.h"
#include "tests/instrument/ArpeggioSteps.h"
#include "tests/instrument/ProductProgram.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_tempo_test {

namespace {

using arpsteps::kRate;
using arpsteps::kSixteenth;  // at 120 BPM
constexpr int kSlowSixteenth = 2 * kSixteenth;  // at 60 BPM
constexpr int kBlock = 240;
// The gate's default pattern opens on every second sixteenth.
constexpr int64_t kFastOpening = 2 * kSixteenth;
constexpr int64_t kSlowOpening = 2 * kSlowSixteenth;

// The default sound through a gator in the first effect slot (its defaults: sixteenths,
// "1010...", fully wet).
std::vector<uint8_t> gatedProgram() {
  vprog::ProgramBuilder b;
  if (!b.ok() || !b.set(vprog::fxEntry(0, vprog::FxType), VeltraneGlo_c::Gator) || !b.set(vprog::fxEntry(0, vprog::FxOn), 1))
    return {};
  return b.chunk();
}

// The default sound arpeggiated "Up" in sixteenths.
std::vector<uint8_t> arpeggioProgram() {
  return programOf([](Veltrane_c& v) {
    v.instrument().sequencer(0)->setValue(0, StepSeq2_c::kMode, static_cast<int32_t>(ArpMode::Up));
  });
}

// A track: the built plug-in at 48 kHz holding its keys from its first block, the transport
// playing at 120 BPM; what it rendered so far.
struct Track {
  vhost::TestHost host;
  std::vector<int> keys;
  std::vector<float> out;
  bool ok = false;
  Track(const std::vector<uint8_t>& program, std::vector<int> held) : keys(std::move(held)) {
    ok = !program.empty() && host.load(VELTRANE_PLUGIN_PATH);
    if (!ok) return;
    host.start(static_cast<float>(kRate), kBlock);
    ok = host.setChunk(program, true) > 0;
    host.setTransport(true, 120.0, 0.0, 4, 4, 0.0);
  }
  void play() {
    std::vector<vhost::TimedMidi> on;
    if (out.empty())
      for (int key : keys) on.push_back(vhost::noteOn(0, key));
    host.processBlock(on, kBlock);
    out.insert(out.end(), host.blockOutputs()[0].begin(), host.blockOutputs()[0].begin() + kBlock);
  }
  void setTempo(double bpm) { host.timeInfo().tempo = bpm; }
};

std::unique_ptr<Track> gatedTone() { return std::make_unique<Track>(gatedProgram(), std::vector<int>{69}); }
std::unique_ptr<Track> arpeggio() {
  return std::make_unique<Track>(arpeggioProgram(), std::vector<int>(std::begin(arpsteps::kChord), std::end(arpsteps::kChord)));
}

// Where the held tone comes up through the gate in [from, to): the sample at which its level
// (over two periods of A4) rises through three quarters of its open level (closed, it is about
// half).
std::vector<int64_t> gateOpenings(const std::vector<float>& out, size_t from, size_t to) {
  constexpr size_t kWindow = 218, kStep = 8;
  std::vector<double> level;
  for (size_t at = from; at + kWindow <= to; at += kStep) level.push_back(vhost::rms(out, at, at + kWindow));
  const double open = level.empty() ? 0.0 : *std::max_element(level.begin(), level.end());
  std::vector<int64_t> result;
  for (size_t k = 1; k < level.size(); ++k)
    if (level[k - 1] < 0.75 * open && level[k] >= 0.75 * open)
      result.push_back(static_cast<int64_t>(from + k * kStep + kWindow / 2));
  return result;
}

// The gate opens in [from, to) every `period` samples from `first` on, each opening within a
// few hundred samples (the gate's look-ahead and slope, the measuring window), and nowhere
// else: at the other tempo one would fall halfway between two of them.
void expectOpenings(const std::vector<float>& out, size_t from, size_t to, int64_t first, int64_t period) {
  std::vector<int64_t> expected;
  for (int64_t at = first; at < static_cast<int64_t>(to); at += period) expected.push_back(at);
  const std::vector<int64_t> found = gateOpenings(out, from, to);
  std::string text;
  for (int64_t at : found) text += " " + std::to_string(at);
  SCOPED_TRACE("openings:" + text);
  ASSERT_EQ(found.size(), expected.size());
  for (size_t k = 0; k < found.size(); ++k)
    EXPECT_NEAR(static_cast<double>(found[k]), static_cast<double>(expected[k]), 300.0) << k;
}

// The arpeggio's steps from sample `start` on, `length` samples each: step k (counted over the
// whole arpeggio from `first`) plays the chord's key k % 3 and sets in where it begins.
void expectSteps(const std::vector<float>& out, size_t start, int length, int first, int count) {
  using arpsteps::kChord;
  const std::vector<double> hz = {arpsteps::keyHz(kChord[0]), arpsteps::keyHz(kChord[1]), arpsteps::keyHz(kChord[2])};
  for (int k = 0; k < count; ++k) {
    const size_t from = start + static_cast<size_t>(k) * static_cast<size_t>(length);
    SCOPED_TRACE(testing::Message() << "step " << first + k << " at sample " << from);
    ASSERT_LE(from + static_cast<size_t>(length), out.size());
    const size_t key = static_cast<size_t>((first + k) % 3);
    double dominance = 0.0;
    EXPECT_EQ(vhost::loudestTone(out, from + 600, from + 2900, hz, kRate, &dominance), static_cast<int>(key));
    EXPECT_GT(dominance, 4.0);
    const double level = vhost::toneAmplitude(out, from + 600, from + 2900, hz[key], kRate);
    const int64_t at = vhost::toneOnset(out, from >= 512 ? from - 512 : 0, from + 2900, hz[key], kRate, 0.5 * level);
    EXPECT_GE(at - static_cast<int64_t>(from), -64);
    EXPECT_LE(at - static_cast<int64_t>(from), 320);
  }
}

}  // namespace

// Both tracks are told 60 BPM after 24000 samples at 120: from there each one's gate opens every
// 24000 samples, whichever of them plays its block first.
TEST(VeltraneTempo, EveryInstanceFollowsAHostTempoChange) {
  auto a = gatedTone();
  auto b = gatedTone();
  ASSERT_TRUE(a->ok) << a->host.error();
  ASSERT_TRUE(b->ok) << b->host.error();
  constexpr int64_t kChange = 2 * kFastOpening;
  constexpr int64_t kEnd = kChange + 4 * kSlowOpening;
  for (int64_t at = 0; at < kEnd; at += kBlock) {
    if (at == kChange) {
      a->setTempo(60.0);
      b->setTempo(60.0);
    }
    a->play();
    b->play();
  }
  for (Track* t : {a.get(), b.get()}) {
    SCOPED_TRACE(t == a.get() ? "first instance" : "second instance");
    expectOpenings(t->out, kSixteenth, kChange + kSixteenth, kFastOpening, kFastOpening);
    expectOpenings(t->out, kChange + kSixteenth, kEnd, kChange + kSlowOpening, kSlowOpening);
  }
}

// An arpeggio and a gated tone go to 60 BPM together; later a third instance is opened and
// given a program between their blocks, and plays from a while after. The arpeggio keeps
// stepping every 12000 samples, the gate opening every 24000, and the new instance's gate
// opens at its host's 60 BPM too.
TEST(VeltraneTempo, AnInstanceOpenedWhileOthersPlayLeavesTheirTempo) {
  auto arp = arpeggio();
  auto gate = gatedTone();
  ASSERT_TRUE(arp->ok) << arp->host.error();
  ASSERT_TRUE(gate->ok) << gate->host.error();
  constexpr int kFastSteps = 4, kSlowSteps = 12;
  constexpr int64_t kChange = kFastSteps * kSixteenth;
  constexpr int64_t kThird = kChange + kSlowOpening + kSlowOpening / 4;
  constexpr int64_t kThirdPlays = kThird + kSlowOpening;  // as a host adds it to its graph later
  constexpr int64_t kEnd = kChange + kSlowSteps * kSlowSixteenth;
  std::unique_ptr<Track> third;
  for (int64_t at = 0; at < kEnd; at += kBlock) {
    if (at == kChange) {
      arp->setTempo(60.0);
      gate->setTempo(60.0);
    }
    arp->play();
    if (at == kThird) {
      third = gatedTone();
      ASSERT_TRUE(third->ok) << third->host.error();
      third->setTempo(60.0);
    }
    gate->play();
    if (at >= kThirdPlays) third->play();
  }
  {
    SCOPED_TRACE("arpeggio");
    expectSteps(arp->out, 0, kSixteenth, 0, kFastSteps);
    expectSteps(arp->out, kChange, kSlowSixteenth, kFastSteps, kSlowSteps);
  }
  {
    SCOPED_TRACE("gate");
    expectOpenings(gate->out, kSixteenth, kChange + kSixteenth, kFastOpening, kFastOpening);
    expectOpenings(gate->out, kChange + kSixteenth, kEnd, kChange + kSlowOpening, kSlowOpening);
  }
  SCOPED_TRACE("third instance");
  ASSERT_TRUE(third != nullptr);
  expectOpenings(third->out, kSixteenth, third->out.size(), kSlowOpening, kSlowOpening);
}

}  // namespace veltrane_tempo_test
