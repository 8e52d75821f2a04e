#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DelayEffectRig.h"

namespace delay_effects_exact_test {

// The delay family's output to the last bit: each case drives one delay through odd block
// sizes, every modulation input moving, a tempo change, a program load (restart), the slot
// switching away and back, a long silent stretch that moves the heads past a rebase, and hashes
// every sample it adds to its output bus. A refactoring of the family must keep every hash;
// a deliberate change of the sound updates them (the failure prints the new value).

namespace {

using fxtest::EffectDriver;

struct ExactCase {
  const char* what;
  const char* kind;
  float rate;
  std::vector<std::pair<int, int32_t>> settings;
  int inputs;            // inputs 0..inputs-1 follow a moving value
  bool tempoAndReload;   // a tempo change, a restart and a slot switch between the phases
  int64_t silentFrames;  // advanceSilent before the last phase
  int64_t quietFrames;   // processBlock of silence before the last phase
  uint64_t expected;
};

// Exact arithmetic only (no library calls), so the inputs are the same on every build.
class Noise {
public:
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
  }

private:
  uint32_t state = 0x9e3779b9u;
};

struct Hash {
  uint64_t value = 0xcbf29ce484222325ull;
  void add(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      value ^= (bits >> (8 * i)) & 0xffu;
      value *= 0x100000001b3ull;
    }
  }
};

class ExactRun {
public:
  explicit ExactRun(const ExactCase& c) : c(c) {}
  double lastEnergy = 0.0;  // of the last phase: the heads still sound after the silence

  uint64_t run() {
    CurrentTempo::reset();
    d.make(makeKind(), c.rate);
    for (auto [i, v] : c.settings) d.set(i, v);
    for (int i = 0; i < c.inputs; ++i) d.fx->connectModInput(i, held[i]);
    d.fx->reset();
    phase(12000, 3000, 5000, true);
    if (c.tempoAndReload) {
      CurrentTempo::set(93.0);
      d.fx->refresh();
      phase(6000, 0, 1500, true);
      // Far enough on that the heads' positions have doubled before the program load.
      for (int done = 0; done < 150000; done += 64) d.fx->advanceSilent(64);
      for (int done = 0; done < 20000; done += 64) block(64, false, false);
      d.fx->restart();
      phase(3000, 500, 1500, true);
      d.fx->disable();
      d.fx->enable();
      phase(6000, 0, 2000, true);
    }
    for (int64_t done = 0; done < c.silentFrames; done += 64) d.fx->advanceSilent(64);
    for (int64_t done = 0; done < c.quietFrames; done += 64) block(64, false, false);
    lastEnergy = 0.0;
    phase(8000, 0, 3000, true);
    CurrentTempo::reset();
    return hash.value;
  }

private:
  std::unique_ptr<VariatorInst_c> makeKind() {
    for (const auto& k : fxtest::delayEffectKinds())
      if (std::string(k.name) == c.kind) return k.make();
    return nullptr;
  }

  // `frames` frames in odd block sizes: an impulse first, noise in from..to, silence else.
  void phase(int frames, int from, int to, bool record) {
    static constexpr int kBlocks[] = {64, 1, 7, 33, 64, 8, 13, 64, 3, 17, 64, 40};
    int at = 0;
    while (at < frames) {
      const int n = std::min(kBlocks[blockNumber % std::size(kBlocks)], frames - at);
      for (int k = 0; k < n; ++k) {
        const int f = at + k;
        const bool noisy = f >= from && f < to;
        l[k] = f == 0 ? 1.0f : (noisy ? 0.5f * noise.next() : 0.0f);
        r[k] = f == 0 ? 0.5f : (noisy ? 0.5f * noise.next() : 0.0f);
      }
      block(n, true, record);
      at += n;
    }
  }

  void block(int n, bool useInput, bool record) {
    // Each input a ramp of its own slope, -0.6..0.6, one value per control tick.
    for (int i = 0; i < c.inputs; ++i)
      for (int t = 0; t < 64; ++t) {
        const int step = static_cast<int>((tick + t) * (3 + 2 * i) % 240);
        held[i][t] = static_cast<float>(step < 120 ? step - 60 : 180 - step) * 0.01f;
      }
    tick += (n + 7) / 8;
    d.in.begin(n);
    d.out.begin(n);
    if (!useInput) std::fill_n(l, n, 0.0f), std::fill_n(r, n, 0.0f);
    d.in.write(l, r, n);
    d.fx->processBlock(n);
    ++blockNumber;
    if (!record) return;
    const auto ol = d.out.read(0, n), orr = d.out.read(1, n);
    for (int k = 0; k < n; ++k) {
      hash.add(ol.empty() ? 0.0f : ol[size_t(k)]);
      hash.add(orr.empty() ? 0.0f : orr[size_t(k)]);
      if (!ol.empty()) lastEnergy += double(ol[size_t(k)]) * ol[size_t(k)] + double(orr[size_t(k)]) * orr[size_t(k)];
    }
  }

  const ExactCase& c;
  EffectDriver d;
  Noise noise;
  Hash hash;
  float held[8][64] = {};
  float l[64] = {}, r[64] = {};
  int64_t tick = 0;
  size_t blockNumber = 0;
};

const std::vector<ExactCase>& exactCases() {
  using Md = DelayMd6_c;
  using PP = DelayPP6_c;
  using St = DelaySt6_c;
  using Fl = Flanger6_c;
  static const std::vector<ExactCase> cases = {
      {"modulated delay, every input moving", "DELAY (MOD)", 44100.0f,
       {{Md::kTime, 1000}, {Md::kDelaySync, 3}, {Md::kFeed, 60}, {Md::kModDepth, 300}, {Md::kModRate, 200},
        {Md::kStereo, 50}, {Md::kCutLo, 8000}, {Md::kCutHi, 100}, {Md::kWet, 60}},
       8, false, 0, 0, 0xde320181d9c31994ull},
      {"modulated delay, synced time and LFO, tempo change, reload", "DELAY (MOD)", 48000.0f,
       {{Md::kModSpeedSync, 20}, {Md::kModDepth, 200}, {Md::kFeed, 40}, {Md::kWet, 100}}, 2, true, 0, 0, 0x59b1fb90babaea65ull},
      {"modulated delay past a rebase", "DELAY (MOD)", 11025.0f,
       {{Md::kTime, 500}, {Md::kDelaySync, 3}, {Md::kFeed, 80}, {Md::kModDepth, 500}, {Md::kWet, 100}},
       2, false, 4300000, 0, 0xd6e1e6d79781bcf1ull},
      {"ping-pong, every input moving", "DELAY PING PONG", 44100.0f,
       {{PP::kTimeCenter, 10}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 50}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 100},
        {PP::kSyncRight, 3}, {PP::kFeedback, 60}, {PP::kBalance, 70}, {PP::kPanLeft, -50}, {PP::kPanRight, 80},
        {PP::kFeedbackIntermediate, 1}, {PP::kWet, 80}},
       8, false, 0, 0, 0x7eeaafaef864fe69ull},
      {"ping-pong, synced taps, tempo change, reload", "DELAY PING PONG", 48000.0f,
       {{PP::kFeedback, 50}, {PP::kWet, 100}}, 4, true, 0, 0, 0x4261bd85a4c300c8ull},
      {"ping-pong past a rebase", "DELAY PING PONG", 11025.0f,
       {{PP::kTimeCenter, 20}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 70}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 90},
        {PP::kSyncRight, 3}, {PP::kFeedback, 70}, {PP::kWet, 100}},
       4, false, 2200000, 0, 0x8ff9641ec33adad9ull},
      {"stereo delay, every input moving, filters in the loop", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 250}, {St::kSyncR, 3}, {St::kFeedback, 70},
        {St::kFiltersInFeedback, 1}, {St::kCutLo, 5000}, {St::kCutHi, 200}, {St::kStereo, 30}, {St::kWet, 70}},
       7, false, 0, 0, 0x3763ad0115ab8f6eull},
      {"stereo delay, synced, unlinked, tempo change, reload", "DELAY STEREO", 48000.0f,
       {{St::kFeedbackLink, 0}, {St::kFeedback, 60}, {St::kWet, 100}}, 3, true, 0, 0, 0xe5059421ab65e245ull},
      {"stereo delay past a rebase", "DELAY STEREO", 11025.0f,
       {{St::kTimeL, 40}, {St::kSyncL, 3}, {St::kTimeR, 90}, {St::kSyncR, 3}, {St::kFeedback, 80}, {St::kWet, 100}},
       3, false, 2200000, 0, 0x6f96c2d9b829dc37ull},
      {"flanger, every input moving, inverted", "FLANGER", 44100.0f,
       {{Fl::kTime, 300}, {Fl::kFeed, 600}, {Fl::kInvert, 1}, {Fl::kStereo, 60}, {Fl::kModRate, 2000},
        {Fl::kFrequency, -13}, {Fl::kTimeDepth, 700}, {Fl::kPanDepth, 500}, {Fl::kWet, 70}},
       7, false, 0, 0, 0x06fbed805f5c7bb2ull},
      {"flanger, synced LFO, tempo change, reload", "FLANGER", 48000.0f,
       {{Fl::kFrequency, 10}, {Fl::kFeed, 500}, {Fl::kTimeDepth, 400}, {Fl::kWet, 100}}, 2, true, 0, 0, 0xa72db9e2d8093024ull},
      {"flanger past a rebase", "FLANGER", 44100.0f,
       {{Fl::kTime, 500}, {Fl::kFeed, 800}, {Fl::kTimeDepth, 900}, {Fl::kWet, 100}}, 3, false, 0, 1100000, 0xd134ddc8810f058dull},
  };
  return cases;
}

TEST(DelayEffectExact, OutputKeepsEveryBit) {
  for (const ExactCase& c : exactCases()) {
    SCOPED_TRACE(c.what);
    ExactRun run(c);
    const uint64_t h = run.run();
    EXPECT_GT(run.lastEnergy, 1.0);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(h));
    EXPECT_EQ(h, c.expected) << "hash " << text;
  }
}

}  // namespace

}  // namespace delay_effects_exact_test
