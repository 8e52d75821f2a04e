// The built library under load, through the binary interface: programs and banks loaded
// while the audio thread plays, instances made on several threads at once, and the host
// calls of the first blocks. The thread sanitizer runs the tests named *Race* (CI's TSan stage).
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/Timer.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

namespace load_under_play_test {

using namespace vhost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 64;

bool loadVeltrane(TestHost& host, int block = kBlock) {
  if (!host.load(VELTRANE_PLUGIN_PATH)) return false;
  host.start(kRate, block);
  return true;
}

size_t nonFinite(const Channels& out, int n) {
  size_t bad = 0;
  for (const auto& channel : out)
    for (int i = 0; i < n && i < static_cast<int>(channel.size()); ++i) bad += std::isfinite(channel[i]) ? 0 : 1;
  return bad;
}

double peak(const Channels& out) {
  double p = 0.0;
  for (const auto& channel : out)
    for (float v : channel) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

// The chunks a session loads into a playing instance: the default program and bank, the
// heaviest program, and a bank holding it.
struct Sounds {
  std::vector<uint8_t> defaultProgram, defaultBank, heavyProgram, heavyBank;
  bool ok = false;
  Sounds() {
    std::string error;
    heavyProgram = vprog::heaviestProgram(&error);
    TestHost h;
    if (heavyProgram.empty() || !loadVeltrane(h)) return;
    defaultProgram = h.getChunk(true);
    defaultBank = h.getChunk(false);
    if (h.setChunk(heavyProgram, true) <= 0) return;
    heavyBank = h.getChunk(false);
    ok = !defaultProgram.empty() && !defaultBank.empty() && !heavyBank.empty();
  }
};

}  // namespace

// Programs and banks loaded on the host's thread while its audio thread plays notes, bends,
// pedals and controllers in 64-sample blocks: every load succeeds, no sample is ever other
// than a number, and afterwards the last sound loaded plays. Under the thread sanitizer: the
// loads and the blocks share nothing unguarded.
TEST(LoadWhilePlayingRace, ProgramsAndBanksLoadWhileTheAudioThreadPlays) {
  const Sounds sounds;
  ASSERT_TRUE(sounds.ok);
  TestHost host;
  ASSERT_TRUE(loadVeltrane(host)) << host.error();
  std::atomic<bool> done{false};
  std::atomic<size_t> bad{0};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::mt19937 random(7);
    int held = -1;
    while (!done.load()) {
      std::vector<TimedMidi> events;
      const int offset = static_cast<int>(random() % kBlock);
      switch (random() % 6) {
        case 0:
          if (held >= 0) events.push_back(noteOff(offset, held));
          held = 36 + static_cast<int>(random() % 48);
          events.push_back(noteOn(offset, held, 40 + static_cast<int>(random() % 80)));
          break;
        case 1: events.push_back(TimedMidi{offset, {0xB0, 64, static_cast<unsigned char>(random() % 2 ? 127 : 0)}}); break;
        case 2: events.push_back(TimedMidi{offset, {0xB0, 1, static_cast<unsigned char>(random() % 128)}}); break;
        case 3: events.push_back(TimedMidi{offset, {0xE0, 0, static_cast<unsigned char>(random() % 128)}}); break;
        default: break;
      }
      host.processBlock(events, kBlock);
      bad += nonFinite(host.blockOutputs(), kBlock);
      blocks.fetch_add(1);
    }
  });
  const std::vector<uint8_t>* programs[] = {&sounds.heavyProgram, &sounds.defaultProgram};
  const std::vector<uint8_t>* banks[] = {&sounds.heavyBank, &sounds.defaultBank};
  for (int i = 0; i < 12; ++i) {
    const int before = blocks.load();
    while (blocks.load() < before + 3) std::this_thread::yield();  // some playing between loads
    const bool bank = i % 3 == 2;
    const std::vector<uint8_t>& chunk = bank ? *banks[i % 2] : *programs[i % 2];
    EXPECT_EQ(host.setChunk(chunk, !bank), static_cast<VstIntPtr>(chunk.size())) << i;
  }
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0u);
  // The last load was the default program (i = 11): it plays as in a fresh instance.
  const Channels out = host.render({noteOn(0, 69, 100)}, 8192);
  EXPECT_EQ(nonFinite(out, 8192), 0u);
  EXPECT_GT(peak(out), 0.01);
}

// A program load, a suspend and resume or a new sample rate cuts what the last sound left in
// the effects: the echoes and the reverb tail of notes played before it are not heard after it.
TEST(TailsCut, NothingPlayedBeforeALoadASuspendOrARateChangeIsHeardAfterIt) {
  const Sounds sounds;
  ASSERT_TRUE(sounds.ok);
  TestHost host;
  ASSERT_TRUE(loadVeltrane(host)) << host.error();
  ASSERT_GT(host.setChunk(sounds.heavyProgram, true), 0);
  const struct {
    const char* what;
    std::function<void()> cut;
  } cases[] = {
      {"a program load", [&] { EXPECT_GT(host.setChunk(sounds.heavyProgram, true), 0); }},
      {"two program loads in a row",
       [&] {
         EXPECT_GT(host.setChunk(sounds.heavyProgram, true), 0);
         EXPECT_GT(host.setChunk(sounds.heavyProgram, true), 0);
       }},
      {"suspend and resume",
       [&] {
         host.suspend();
         host.resume();
       }},
      {"a new sample rate",
       [&] {
         host.suspend();
         host.setSampleRate(host.sampleRate() == kRate ? 48000.0f : kRate);
         host.resume();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TimedMidi> notes;
    for (int n : {48, 55, 60, 67}) notes.push_back(noteOn(0, n, 110));
    for (int n : {48, 55, 60, 67}) notes.push_back(noteOff(22050, n));
    host.render(notes, 26460);  // the notes and 0.1 s of their release and echoes
    // Left alone, the effects ring on: the tail that must be cut.
    EXPECT_GT(peak(host.render({}, 2048)), 1e-3);
    c.cut();
    EXPECT_EQ(peak(host.render({}, 88200)), 0.0);
  }
}

// A host that changes the sample rate or the block size, or suspends and resumes, while its
// audio thread plays (hosts should stop processing first; not all do): the heaviest program's
// filters keep reading their level curves, which a rate change replaces and, for the last
// instance at a rate, frees; the effects reallocate their lines; a suspend clears every voice.
// No block may run while that happens; afterwards the instrument plays in tune at the last
// rate set.
TEST(SettingsChangedWhilePlayingRace, RateBlockSizeAndSuspendChangeWhileTheAudioThreadPlaysTheHeaviestProgram) {
  const Sounds sounds;
  ASSERT_TRUE(sounds.ok);
  TestHost host;
  ASSERT_TRUE(loadVeltrane(host)) << host.error();
  ASSERT_EQ(host.setChunk(sounds.heavyProgram, true), static_cast<VstIntPtr>(sounds.heavyProgram.size()));
  std::atomic<bool> done{false};
  std::atomic<size_t> bad{0};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    // Eight notes, struck again every 16 blocks (a resume ends them), so that the voices'
    // filters run through the changes.
    std::vector<TimedMidi> chord;
    for (int k = 0; k < 8; ++k) chord.push_back(noteOn(k, 40 + 5 * k, 100));
    const std::vector<TimedMidi> none;
    for (int n = 0; !done.load(); ++n) {
      host.processBlock(n % 16 == 0 ? chord : none, kBlock);
      bad += nonFinite(host.blockOutputs(), kBlock);
      blocks.fetch_add(1);
    }
  });
  // Straight to the plug-in: the test host's own clock belongs to its audio thread here.
  const float rates[] = {48000.0f, 96000.0f, 44100.0f, 48000.0f};
  for (int i = 0; i < 24; ++i) {
    const int before = blocks.load();
    while (blocks.load() < before + 2) std::this_thread::yield();
    switch (i % 3) {
      case 0: host.dispatch(effSetSampleRate, 0, 0, nullptr, rates[(i / 3) % 4]); break;
      case 1: host.dispatch(effSetBlockSize, 0, i % 2 ? 256 : 128); break;
      default:
        host.dispatch(effMainsChanged, 0, 0);
        host.dispatch(effMainsChanged, 0, 1);
        break;
    }
  }
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0u);
  // The last rate set was 48 kHz: the default program's A4 sounds at 440 Hz there.
  host.setSampleRate(48000.0f);
  ASSERT_EQ(host.setChunk(sounds.defaultProgram, true), static_cast<VstIntPtr>(sounds.defaultProgram.size()));
  const Channels out = host.render({noteOn(0, 69, 100)}, 16384);
  EXPECT_EQ(nonFinite(out, 16384), 0u);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(out[0], 4096, 16384, 48000.0), 440.0, 4.0);
}

// Instances made, opened, played and closed on four threads at once, as hosts that scan or
// load plug-ins in parallel do: every one works, and under the thread sanitizer they share
// nothing unguarded (the error log's name, the shared blocks, the sine bank, the timers).
TEST(ParallelCreationRace, InstancesMadeOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  // The library is loaded first, as a host loads a module once before it makes instances: the
  // system loader runs its static constructors under a lock of its own, which the thread
  // sanitizer does not see, so first loads on several threads would be reported against them.
  TestHost module;
  ASSERT_TRUE(loadVeltrane(module)) << module.error();
  std::atomic<int> playing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&playing] {
      for (int round = 0; round < 2; ++round) {
        TestHost host;
        if (!loadVeltrane(host)) continue;
        const Channels out = host.render({noteOn(0, 60 + round, 100)}, 2048);
        if (peak(out) > 0.001 && nonFinite(out, 2048) == 0) playing.fetch_add(1);
        host.unload();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(playing.load(), 2 * kThreads);
}

// A host that processes on the thread that made the plug-in (an offline renderer) gets no
// call from inside its process calls but the real-time ones; what the blocks want of the
// host (the pin probe after a bank load, the display update it brings) the idle makes.
TEST(FirstBlocks, HostCallsThatAreNotRealTimeSafeWaitForTheIdleOnTheCreatingThreadToo) {
  TestHost host;
  ASSERT_TRUE(loadVeltrane(host)) << host.error();
  const std::vector<uint8_t> bank = host.getChunk(false);
  const std::thread::id self = std::this_thread::get_id();
  for (bool afterBank : {false, true}) {
    SCOPED_TRACE(afterBank ? "after a bank load" : "first blocks");
    if (afterBank) {
      ASSERT_EQ(host.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    } else {
      host.unload();
      ASSERT_TRUE(loadVeltrane(host));
    }
    host.clearCalls();
    host.render({noteOn(0, 60, 100)}, 4 * kBlock);
    for (const RecordedCall& c : host.calls()) {
      if (c.thread != self) continue;
      EXPECT_TRUE(c.opcode == audioMasterGetTime || c.opcode == audioMasterProcessEvents ||
                  c.opcode == audioMasterGetCurrentProcessLevel)
          << "opcode " << c.opcode << " from inside a block";
    }
    if (!afterBank) continue;
    // The idle makes them (the timer's, or the host's idle call here): it asks for the pins,
    // the next block takes the answer in, and the idle after it updates the host's display.
    host.dispatch(effIdle);
    host.render({}, kBlock);
    host.dispatch(effIdle);
    plat::pumpThreadMessages(60);
    EXPECT_GT(host.countCalls(audioMasterPinConnected), 0u);
    EXPECT_GT(host.countCalls(audioMasterUpdateDisplay), 0u);
  }
}

}  // namespace load_under_play_test

namespace load_under_play_test {

// An FX slot's type, a parameter of the new type and the voice count, automated on the audio
// thread, wait for the idle to be made; the host already reads their values back, and a chunk
// it takes at once (a project saved right then) holds them: a fresh instance given it has them.
TEST(DeferredAutomation, AChunkTakenRightAfterTheAudioThreadsTypeAndVoiceAutomationHoldsThem) {
  constexpr int kFxOn = 503, kFxType = 504, kFxFirst = 509, kVoices = 1237;
  TestHost host;
  ASSERT_TRUE(loadVeltrane(host)) << host.error();
  host.render({}, 640);
  // The type whose name starts "DELAY (MOD)", and what the host reads for its first parameter.
  float delayMod = -1.0f;
  for (int k = 0; k <= 13; ++k) {
    host.setParameter(kFxType, k / 13.0f);
    if (host.parameterDisplay(kFxType).rfind("DELAY (MOD)", 0) == 0) delayMod = k / 13.0f;
  }
  ASSERT_GE(delayMod, 0.0f);
  host.setParameter(kFxType, 1.0f / 13.0f);
  AEffect* e = host.effect();
  const float voicesBefore = host.getParameter(kVoices);
  std::thread audio([&] {
    host.processBlock({}, kBlock);
    e->setParameter(e, kFxOn, 1.0f);
    e->setParameter(e, kFxType, delayMod);
    e->setParameter(e, kFxFirst, 0.7f);
    e->setParameter(e, kVoices, 0.2f);
    host.processBlock({}, kBlock);
  });
  audio.join();
  ASSERT_FLOAT_EQ(host.getParameter(kFxType), delayMod);
  for (const bool preset : {true, false}) {
    SCOPED_TRACE(preset ? "program chunk" : "bank chunk");
    const std::vector<uint8_t> chunk = host.getChunk(preset);
    TestHost fresh;
    ASSERT_TRUE(loadVeltrane(fresh)) << fresh.error();
    ASSERT_NE(fresh.setChunk(chunk, preset), 0);
    EXPECT_EQ(fresh.parameterDisplay(kFxType).rfind("DELAY (MOD)", 0), 0u) << fresh.parameterDisplay(kFxType);
    EXPECT_FLOAT_EQ(fresh.getParameter(kFxType), delayMod);
    EXPECT_NEAR(fresh.getParameter(kFxFirst), 0.7f, 0.01f);
    // (The idle may have made the change already, the value then on its step.)
    EXPECT_NE(fresh.getParameter(kVoices), voicesBefore);
    EXPECT_EQ(fresh.parameterDisplay(kVoices), host.parameterDisplay(kVoices));
    EXPECT_FLOAT_EQ(fresh.getParameter(kVoices), host.getParameter(kVoices));
  }
}

}  // namespace load_under_play_test
