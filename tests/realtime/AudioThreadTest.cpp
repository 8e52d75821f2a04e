// The built plug-in on the host's audio thread, through the binary interface: while it plays,
// is automated and takes MIDI program changes, its own work there never allocates or frees
// memory, waits on a lock, sleeps or opens a file (AudioThreadWatch.h notes every such call,
// and where it came from).
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/instrument/ScopedConfigHome.h"
#include "tests/library/LibraryFixture.h"
#include "tests/realtime/AudioThreadWatch.h"
#include "tests/tools/NeedsWindowSystem.h"
#include "tools/testhost/EditorHostWindow.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

namespace audio_thread_test {

using namespace vhost;
using rtwatch::Kind;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;

// What a musician plays through a sound in about a second and a half: a chord, the wheels,
// the pedal, pressure, then the release and its tail. Returns the energy of what sounded.
double playPhrase(TestHost& host) {
  const int chord[] = {48, 55, 60, 64, 67, 72};
  double energy = 0.0;
  for (int b = 0; b < 1100; ++b) {
    std::vector<TimedMidi> events;
    if (b == 0)
      for (int k = 0; k < 6; ++k) events.push_back(noteOn(7 * k, chord[k], 70 + 8 * k));
    if (b >= 40 && b < 400 && b % 8 == 0) {
      const int bend = 8192 + static_cast<int>(4000 * std::sin(b * 0.05));
      events.push_back(midiMessage(3, 0xE0, bend & 127, bend >> 7));
      events.push_back(midiMessage(9, 0xB0, 1, (b / 4) & 127));
      events.push_back(midiMessage(17, 0xD0, (b / 3) & 127, 0));
      events.push_back(midiMessage(21, 0xA0, 60, (b / 2) & 127));
    }
    if (b == 200) events.push_back(midiMessage(5, 0xB0, 64, 127));
    if (b == 500) {
      for (int k = 0; k < 6; ++k) events.push_back(noteOff(2 * k, chord[k]));
      events.push_back(noteOn(30, 79, 110));
    }
    if (b == 600) events.push_back(midiMessage(11, 0xB0, 64, 0));
    if (b == 700) events.push_back(noteOff(0, 79));
    host.processBlock(events, kBlock);
    for (const auto& channel : host.blockOutputs())
      for (int i = 0; i < kBlock; ++i) energy += static_cast<double>(channel[i]) * channel[i];
  }
  return energy;
}

// The host's audio thread: not the thread that made the instance (a host makes it on its GUI
// thread), which the plug-in never takes for its audio thread.
template <class F>
void onAudioThread(F&& work) {
  std::thread audio(std::forward<F>(work));
  audio.join();
}

bool startHost(TestHost& host) {
  if (!host.load(VELTRANE_PLUGIN_PATH)) return false;
  host.start(kRate, kBlock);
  host.setTransport(true, 133.0, 0.0, 4, 4, 0.0);
  return true;
}

bool clean() {
  for (Kind k : {Kind::Allocation, Kind::Release, Kind::Wait, Kind::FileOpen})
    if (rtwatch::count(k) != 0) return false;
  return true;
}

std::string noted() {
  return "allocations " + std::to_string(rtwatch::count(Kind::Allocation)) + ", releases " +
         std::to_string(rtwatch::count(Kind::Release)) + ", waits " + std::to_string(rtwatch::count(Kind::Wait)) +
         ", file opens " + std::to_string(rtwatch::count(Kind::FileOpen)) + "\n" + rtwatch::report();
}

}  // namespace

// The watch itself: what it must see inside the audio thread's work, and nothing outside it
// nor inside the host's answer to the plug-in (a watch that saw nothing would pass every test).
TEST(AudioThreadWatch, NotesWhatTheAudioThreadDoesAndNothingElse) {
  std::mutex lock;
  auto everything = [&] {
    void* volatile p = std::malloc(24);
    std::free(p);
    delete new std::string(100, 'x');
    { const std::lock_guard<std::mutex> hold(lock); }
    if (FILE* f = std::fopen("/dev/null", "rb")) std::fclose(f);
  };
  rtwatch::reset();
  everything();
  EXPECT_TRUE(clean()) << noted();
  {
    const TestHost::AudioCall audio;
    everything();
  }
  // malloc; the string and its text; fopen's stream.
  EXPECT_EQ(rtwatch::count(Kind::Allocation), 4) << noted();
  EXPECT_EQ(rtwatch::count(Kind::Release), 4) << noted();
  EXPECT_EQ(rtwatch::count(Kind::Wait), 1) << noted();
  EXPECT_EQ(rtwatch::count(Kind::FileOpen), 1) << noted();
  EXPECT_NE(rtwatch::report().find("allocation (malloc):"), std::string::npos);

  // The plug-in's calls to the host while it renders: the host's own business.
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  rtwatch::reset();
  {
    const TestHost::AudioCall audio;
    TestHost::hostCallback(host.effect(), audioMasterGetTime, 0, 0, nullptr, 0.0f);
  }
  EXPECT_TRUE(clean()) << noted();
}

// Every factory preset, loaded on the host's thread as the browser or the host loads it, then
// played: chord, wheels, pedal, pressure, release.
TEST(AudioThread, EveryFactoryPresetPlaysWithoutAllocatingWaitingOrOpeningFiles) {
  const auto presets = libtest::manifest();
  ASSERT_GT(presets.size(), 50u);
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  int sounding = 0;
  for (const auto& p : presets) {
    const auto chunk =
        libtest::fxpChunk(libtest::readFile(libtest::fs::path(VELTRANE_LIBRARY_DIR) / p.folder / (p.name + ".fxp")));
    ASSERT_FALSE(chunk.empty()) << p.name;
    ASSERT_NE(host.setChunk(chunk, true), 0) << p.name;
    rtwatch::reset();
    double energy = 0.0;
    onAudioThread([&] { energy = playPhrase(host); });
    sounding += energy > 1e-3 ? 1 : 0;
    ASSERT_TRUE(clean()) << p.folder << "/" << p.name << ": " << noted();
  }
  // The watch saw the sounds themselves, not silence.
  EXPECT_EQ(sounding, static_cast<int>(presets.size()));
}

// Every parameter moved by the host's automation on its audio thread between blocks, to its
// ends, its middle and back, while notes sound: in the default program and in the heaviest.
TEST(AudioThread, EveryParameterAutomatedWhilePlayingStaysOffTheAllocatorLocksAndFiles) {
  std::string error;
  const std::vector<uint8_t> heaviest = vprog::heaviestProgram(&error);
  ASSERT_FALSE(heaviest.empty()) << error;
  for (bool heavy : {false, true}) {
    TestHost host;
    ASSERT_TRUE(startHost(host)) << host.error();
    if (heavy) {
      ASSERT_NE(host.setChunk(heaviest, true), 0);
    }
    const int params = host.numParams();
    ASSERT_EQ(params, 1241);
    std::vector<float> original(static_cast<size_t>(params));
    for (int i = 0; i < params; ++i) original[static_cast<size_t>(i)] = host.getParameter(i);
    rtwatch::reset();
    int failed = -1;
    onAudioThread([&] {
      host.processBlock({noteOn(0, 48, 100), noteOn(1, 60, 90), noteOn(2, 67, 80)}, kBlock);
      for (int i = 0; i < params && failed < 0; ++i) {
        for (float v : {1.0f, 0.0f, 0.5f, original[static_cast<size_t>(i)]}) {
          {
            const TestHost::AudioCall audio;
            host.effect()->setParameter(host.effect(), i, v);
          }
          host.processBlock({}, kBlock);
        }
        if (!clean()) failed = i;
      }
    });
    EXPECT_TRUE(clean()) << (heavy ? "heaviest" : "default") << " program, parameter " << failed << " ("
                         << (failed >= 0 ? host.parameterName(failed) : "") << "): " << noted();
  }
}

// Presets loaded on the host's thread while its audio thread plays on: the blocks that meet a
// load in progress, and those after it that take up the new sound, do none of it either.
TEST(AudioThread, BlocksDuringAndAfterLoadsOnAnotherThreadStayOffTheAllocatorLocksAndFiles) {
  const auto presets = libtest::manifest();
  ASSERT_GT(presets.size(), 50u);
  std::vector<std::vector<uint8_t>> chunks;
  for (size_t i = 0; i < presets.size(); i += 6)
    chunks.push_back(libtest::fxpChunk(libtest::readFile(libtest::fs::path(VELTRANE_LIBRARY_DIR) /
                                                         presets[i].folder / (presets[i].name + ".fxp"))));
  std::string error;
  chunks.push_back(vprog::heaviestProgram(&error));
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  rtwatch::reset();
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    for (int b = 0; !done.load(); ++b) {
      std::vector<TimedMidi> events;
      if (b % 40 == 0) events = {noteOn(0, 48 + (b / 40) % 24, 100), noteOn(5, 60 + (b / 40) % 12, 90)};
      if (b % 40 == 30) events = {noteOff(0, 48 + (b / 40) % 24), noteOff(5, 60 + (b / 40) % 12)};
      host.processBlock(events, kBlock);
      blocks.fetch_add(1);
    }
  });
  int loaded = 0;
  for (int round = 0; round < 2; ++round)
    for (const auto& chunk : chunks) {
      loaded += host.setChunk(chunk, true) != 0 ? 1 : 0;
      const int until = blocks.load() + 20;  // the new sound played for a few blocks
      while (blocks.load() < until) std::this_thread::yield();
    }
  done.store(true);
  audio.join();
  EXPECT_EQ(loaded, 2 * static_cast<int>(chunks.size()));
  EXPECT_TRUE(clean()) << noted();
}

// A host that runs its blocks on a pool of audio threads: each block, and the automation just
// before it, on whichever thread of the pool is free, so that the thread automating is often
// not the one that ran the block before. Every oscillator and filter switch, the FX types and
// the voice count moved that way still do nothing of the kind on those threads.
TEST(AudioThread, APoolOfAudioThreadsTakingTurnsStaysOffTheAllocatorLocksAndFiles) {
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  std::vector<int> switches;
  for (int i = 0; i < host.numParams(); ++i) {
    const std::string name = host.parameterName(i);
    if (name.find("On/Off") != std::string::npos || name.find("Type") != std::string::npos ||
        name.find("Voices") != std::string::npos)
      switches.push_back(i);
  }
  ASSERT_GE(switches.size(), 8u);
  rtwatch::reset();
  constexpr int kPool = 3;
  std::atomic<int> turn{-kPool};
  const int rounds = static_cast<int>(switches.size()) * 4;
  auto worker = [&](int me) {
    // Each thread of the pool ran blocks before (a thread's very first call may be automation,
    // which nothing tells apart from any other thread's).
    while (turn.load() != -kPool + me) std::this_thread::yield();
    host.processBlock({}, kBlock);
    turn.store(-kPool + me + 1);
    for (int t = me; t < rounds; t += kPool) {
      while (turn.load() != t) std::this_thread::yield();
      const int p = switches[static_cast<size_t>(t / 4)];
      {
        const TestHost::AudioCall audio;
        host.effect()->setParameter(host.effect(), p, (t % 4) == 0 ? 1.0f : (t % 4) == 1 ? 0.0f : 0.5f);
      }
      std::vector<TimedMidi> events;
      if (t % 16 == 0) events = {noteOn(0, 48 + (t / 16) % 24, 100)};
      if (t % 16 == 12) events = {noteOff(0, 48 + (t / 16) % 24)};
      host.processBlock(events, kBlock);
      turn.store(t + 1);
    }
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < kPool; ++k) pool.emplace_back(worker, k);
  for (auto& t : pool) t.join();
  EXPECT_EQ(turn.load(), rounds);
  EXPECT_TRUE(clean()) << noted();
}

// Program and bank changes by MIDI, tempo changes and transport jumps while notes sound.
TEST(AudioThread, MidiProgramChangesAndTransportJumpsStayOffTheAllocatorLocksAndFiles) {
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  rtwatch::reset();
  onAudioThread([&] {
    for (int step = 0; step < 24; ++step) {
      std::vector<TimedMidi> events = {noteOn(0, 50 + step, 100)};
      if (step % 3 == 0) events.push_back(midiMessage(4, 0xB0, 0, step % 2));
      events.push_back(midiMessage(8, 0xC0, (step * 7) % 128, 0));
      host.processBlock(events, kBlock);
      if (step % 4 == 0) {
        host.timeInfo().tempo = 90.0 + 10.0 * step;
        host.timeInfo().ppqPos = 4.0 * step;
        host.timeInfo().flags |= kVstTransportChanged;
      }
      for (int b = 0; b < 60; ++b) host.processBlock({}, kBlock);
      host.processBlock({noteOff(0, 50 + step)}, kBlock);
    }
  });
  EXPECT_TRUE(clean()) << noted();
}

// A host that chooses a program from its audio thread between blocks, as program automation
// does: the choice is only noted there (no file read, nothing allocated or waited for) and the
// program loads on another thread, where the host's next read of what plays finds it.
TEST(AudioThread, AProgramChosenOnTheAudioThreadLoadsOffIt) {
  const libtest::fs::path dir = libtest::freshInstall("audio-thread-program");
  ASSERT_FALSE(dir.empty()) << "the install script failed";
  const ScopedConfigHome settings((dir / "settings").string());
  constexpr int kChosen = 5;
  TestHost reference;
  ASSERT_TRUE(reference.load(libtest::pluginIn(dir).string())) << reference.error();
  reference.start(kRate, kBlock);
  reference.setProgram(kChosen);
  reference.dispatch(effIdle);
  const std::vector<uint8_t> chosen = reference.getChunk(true);

  TestHost host;
  ASSERT_TRUE(host.load(libtest::pluginIn(dir).string())) << host.error();
  host.start(kRate, kBlock);
  ASSERT_NE(host.getChunk(true), chosen);
  const std::string nameBefore = host.programName();
  char nameOnAudioThread[kVstMaxProgNameLen + 1] = {};
  rtwatch::reset();
  onAudioThread([&] {
    host.processBlock({noteOn(0, 60, 100)}, kBlock);
    {
      const TestHost::AudioCall audio;
      host.setProgram(kChosen);
      // A read of the name there does not load the program either: it names the one playing.
      AEffect* e = host.effect();
      e->dispatcher(e, effGetProgramName, 0, 0, nameOnAudioThread, 0.0f);
    }
    for (int b = 0; b < 20; ++b) host.processBlock({}, kBlock);
  });
  EXPECT_TRUE(clean()) << noted();
  EXPECT_STREQ(nameOnAudioThread, nameBefore.c_str());
  EXPECT_EQ(host.program(), kChosen);
  EXPECT_EQ(host.getChunk(true), chosen);
  EXPECT_EQ(host.programName(), reference.programName());
}

// With the editor open on the host's GUI thread, which runs its idle all along: the audio
// thread's automation of every parameter and its notes, which the editor shows, still do
// none of it on the audio thread. (Named for CI's window-system stage, under Xvfb.)
TEST(EditorWindowAudioThread, AutomationWithTheEditorOpenStaysOffTheAllocatorLocksAndFiles) {
  VELTRANE_NEEDS_WINDOW_SYSTEM();
  // Declared before the host: an early stop unloads the plug-in while its parent still exists.
  std::optional<EditorHostWindow> window;
  TestHost host;
  ASSERT_TRUE(startHost(host)) << host.error();
  ERect* r = nullptr;
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &r), 1);
  ASSERT_NE(r, nullptr);
  window.emplace(r->right - r->left, r->bottom - r->top);
  ASSERT_TRUE(window->valid());
  ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window->handle()), 1);
  const int params = host.numParams();
  std::vector<float> original(static_cast<size_t>(params));
  for (int i = 0; i < params; ++i) original[static_cast<size_t>(i)] = host.getParameter(i);
  rtwatch::reset();
  std::atomic<bool> done{false};
  std::atomic<int> reached{0}, idles{0};
  std::thread audio([&] {
    host.processBlock({noteOn(0, 48, 100), noteOn(1, 60, 90), noteOn(2, 67, 80)}, kBlock);
    for (int i = 0; i < params; ++i) {
      for (float v : {1.0f, 0.0f, 0.5f, original[static_cast<size_t>(i)]}) {
        {
          const TestHost::AudioCall call;
          host.effect()->setParameter(host.effect(), i, v);
        }
        host.processBlock({}, kBlock);
      }
      reached.store(i + 1);
      // Every 16 parameters the editor draws what changed before the automation goes on.
      if (i % 16 == 15)
        for (const int seen = idles.load(); idles.load() < seen + 2;) std::this_thread::yield();
    }
    done.store(true);
  });
  while (!done.load()) {
    host.dispatch(effEditIdle);
    window->pump();
    idles.fetch_add(1);
  }
  audio.join();
  host.dispatch(effEditClose);
  window->pump();
  EXPECT_EQ(reached.load(), params);
  EXPECT_GT(idles.load(), params / 8);  // the editor ran beside the automation
  EXPECT_TRUE(clean()) << noted();
}

}  // namespace audio_thread_test
