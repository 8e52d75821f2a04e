// Three host threads at once on one instance, as a session plays: the audio thread renders
// blocks with notes, controllers, program changes and junk SysEx (and automates two entries
// before each block, as hosts send automation on their audio thread); a second thread
// automates every host entry; a third loads sounds of every kind the product takes (a program
// chunk, a bank chunk, a preset file as the editor opens it, the host's program change read
// back at once, the MIDI program change the audio thread sends, an arpeggiator module file, and the command that
// resets the unused modules) and idles as hosts idle the editor. Nothing
// may touch freed or half-reset state: the thread and address sanitizers run it in CI, and
// natively it soaks for as long as VELTRANE_STRESS_SECONDS says (6 s by default), e.g.
//   VELTRANE_STRESS_SECONDS=600 build/tests/tests_instrument --gtest_filter='AutomationLoadRace*'
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/CommandCodes.h"
#include "instrument/Veltrane_c.h"
#include "platform/os/Dialogs.h"
#include "shell/CmdBuffer_c.h"
#include "shell/ModuleManager_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/shell/QuietHost.h"

namespace automation_load_race_test {

// Not in the Windows build: under Wine each of its timed lock waits is a trip to the Wine
// server, and the run did not reach its sixteen loads in 15 minutes.
#ifndef _WIN32

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 64;
constexpr int kEntries = Synth::kHostParameters;  // 0..1240
constexpr int kFirstEffectEntry = 506;            // effects and the global sound part

double stressSeconds() {
  const char* text = std::getenv("VELTRANE_STRESS_SECONDS");
  const double s = text != nullptr ? std::atof(text) : 0.0;
  return s > 0.0 ? s : 6.0;
}

struct Counts {
  std::atomic<long> blocks{0}, changes{0}, loads{0}, idles{0}, nonFinite{0};
};

class AutomationLoadRace : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    // Whatever a load or a setting asks is answered at once, as a user would dismiss it.
    plat::setMessageBoxResponder(
        [](const plat::MessageBoxRequest& r) { return r.kind == plat::BoxKind::YesNo ? plat::kAnswerNo : plat::kAnswerOk; });
    e = pluginEntry(&quietHost, &makeVeltrane);
    ASSERT_NE(e, nullptr);
    synth = static_cast<Veltrane_c*>(static_cast<AudioEffect*>(e->object));
    call(effOpen);
    call(effSetSampleRate, 0, 0, nullptr, kRate);
    call(effSetBlockSize, 0, kBlock);
    call(effMainsChanged, 0, 1);
  }
  void TearDown() override {
    if (e != nullptr) {
      call(effMainsChanged, 0, 0);
      call(effClose);
    }
    IsolatedSettings::TearDown();
  }
  VstIntPtr call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  }
  std::vector<uint8_t> chunk(bool preset) {
    void* p = nullptr;
    const VstIntPtr n = call(effGetChunk, preset ? 1 : 0, 0, &p);
    return n > 0 ? std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : std::vector<uint8_t>{};
  }
  AEffect* e = nullptr;
  Veltrane_c* synth = nullptr;
};

// A random sound over the whole host map (the "Voices" entry somewhere in the middle).
void randomSound(AEffect* e, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < kEntries; ++i) e->setParameter(e, i, unit(random));
}

// One block's events: notes, pedal, wheels, bends, now and then a program change, and SysEx
// that means nothing to the product (some of it cut short, some of it empty).
struct BlockEvents {
  std::vector<VstMidiEvent> midi;
  std::vector<VstMidiSysexEvent> sysex;
  std::vector<std::vector<char>> dumps;
  std::vector<VstIntPtr> list;
  void make(std::mt19937& random, int& held) {
    midi.clear();
    sysex.clear();
    dumps.clear();
    auto add = [&](unsigned char a, unsigned char b, unsigned char c) {
      VstMidiEvent v{};
      v.type = kVstMidiType;
      v.byteSize = sizeof v;
      v.deltaFrames = static_cast<VstInt32>(random() % kBlock);
      v.midiData[0] = static_cast<char>(a);
      v.midiData[1] = static_cast<char>(b);
      v.midiData[2] = static_cast<char>(c);
      midi.push_back(v);
    };
    const auto v7 = [&] { return static_cast<unsigned char>(random() % 128); };
    switch (random() % 8) {
      case 0:
      case 1:
        if (held >= 0) add(0x80, static_cast<unsigned char>(held), 0);
        held = 30 + static_cast<int>(random() % 70);
        add(0x90, static_cast<unsigned char>(held), static_cast<unsigned char>(1 + random() % 127));
        break;
      case 2: add(0xB0, 64, random() % 2 ? 127 : 0); break;
      case 3: add(0xB0, static_cast<unsigned char>(random() % 2 ? 1 : 11), v7()); break;
      case 4: add(0xE0, v7(), v7()); break;
      case 5:
        if (random() % 64 == 0) add(0xC0, static_cast<unsigned char>(random() % 2), 0);
        break;
      default: break;
    }
    if (random() % 4 == 0) {
      std::vector<char> dump(random() % 40);
      for (char& c : dump) c = static_cast<char>(random());
      if (!dump.empty() && random() % 2) dump.front() = static_cast<char>(0xF0);
      dumps.push_back(std::move(dump));
      VstMidiSysexEvent s{};
      s.type = kVstSysExType;
      s.byteSize = sizeof s;
      s.deltaFrames = static_cast<VstInt32>(random() % kBlock);
      s.dumpBytes = static_cast<VstInt32>(dumps.back().size());
      s.sysexDump = dumps.back().data();
      sysex.push_back(s);
    }
    list.assign(2 + midi.size() + sysex.size(), 0);
    auto* head = reinterpret_cast<VstEvents*>(list.data());
    head->numEvents = static_cast<VstInt32>(midi.size() + sysex.size());
    size_t k = 0;
    for (VstMidiEvent& m : midi) head->events[k++] = reinterpret_cast<VstEvent*>(&m);
    for (VstMidiSysexEvent& s : sysex) head->events[k++] = reinterpret_cast<VstEvent*>(&s);
  }
  VstEvents* events() { return reinterpret_cast<VstEvents*>(list.data()); }
};

}  // namespace

TEST_F(AutomationLoadRace, LoadsOfEveryKindWhileTheHostAutomatesEveryEntryAndPlays) {
  std::mt19937 setup(56);
  // Two sounds of the product's own making as preset files in a bank folder of a library, so
  // that the program changes (the host's and MIDI's) find presets to load.
  const auto lib = dir / "Library" / "Bank A";
  std::filesystem::create_directories(lib);
  std::vector<PathName_c> files;
  std::vector<std::vector<uint8_t>> programs, banks;
  for (int k = 0; k < 2; ++k) {
    randomSound(e, setup);
    files.emplace_back(utiltest::sys(lib / ("Sound" + std::to_string(k) + ".fxp")));
    ASSERT_TRUE(synth->saveFxp(0, files.back()));
    programs.push_back(chunk(true));
    banks.push_back(chunk(false));
    ASSERT_FALSE(programs.back().empty());
    ASSERT_FALSE(banks.back().empty());
  }
  ASSERT_TRUE(synth->loadFxp(0, files.front()));  // the preset list now holds the bank folder
  // The arpeggiator's settings as a module file, which its Load dialog answers with.
  Part_c* arp = synth->instrument().sequencer(0);
  const PathName_c module(utiltest::sys(dir / "arp.mod"));
  ASSERT_TRUE(synth->moduleManager()->saveFile(arp, module, 0));
  plat::setFileDialogResponder([&module](const plat::FileDialogRequest&, std::string& chosen) {
    chosen = module.text();
    return true;
  });

  const double seconds = stressSeconds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Counts n;
  // At least a few loads of every kind, however slow a sanitizer makes them.
  constexpr long kLeastLoads = 16;
  const auto running = [&] { return std::chrono::steady_clock::now() < end || n.loads.load() < kLeastLoads; };
  std::atomic<bool> done{false};

  std::thread audio([&] {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float left[kBlock], right[kBlock];
    float* outs[2] = {left, right};
    BlockEvents block;
    int held = -1;
    while (!done.load()) {
      // Automation on the audio thread, before the block it belongs to.
      for (int k = 0; k < 2; ++k) {
        const int entry = static_cast<int>(kFirstEffectEntry + random() % (kEntries - kFirstEffectEntry));
        e->setParameter(e, entry, unit(random));
      }
      block.make(random, held);
      call(effProcessEvents, 0, 0, block.events());
      e->processReplacing(e, nullptr, outs, kBlock);
      for (int i = 0; i < kBlock; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) n.nonFinite.fetch_add(1);
      n.blocks.fetch_add(1);
    }
  });
  std::thread automation([&] {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    while (!done.load()) {
      // Half the changes on the effects and global entries, where the effect types and the
      // polyphony are.
      const int entry = random() % 2 ? static_cast<int>(random() % kEntries)
                                     : static_cast<int>(kFirstEffectEntry + random() % (kEntries - kFirstEffectEntry));
      e->setParameter(e, entry, unit(random));
      if (n.changes.fetch_add(1) % 8 == 7) std::this_thread::yield();
    }
  });
  std::thread loads([&] {
    std::mt19937 random(3);
    while (running()) {
      // Some playing and automating between loads (the loads hold both out while they run).
      const long blocks = n.blocks.load(), changes = n.changes.load();
      while (!done.load() && (n.blocks.load() < blocks + 4 || n.changes.load() < changes + 32)) std::this_thread::yield();
      const int which = static_cast<int>(random() % 2);
      switch (random() % 6) {
        case 0: {
          std::vector<uint8_t> c = programs[which];
          EXPECT_EQ(call(effSetChunk, 1, static_cast<VstIntPtr>(c.size()), c.data()), static_cast<VstIntPtr>(c.size()));
          break;
        }
        case 1: {
          std::vector<uint8_t> c = banks[which];
          EXPECT_EQ(call(effSetChunk, 0, static_cast<VstIntPtr>(c.size()), c.data()), static_cast<VstIntPtr>(c.size()));
          break;
        }
        case 2:
          // The editor's open command, on the thread that idles the editor.
          synth->loadFxp(0, files[static_cast<size_t>(which)]);
          break;
        case 3: {
          call(effSetProgram, 0, which);
          // Read back at once, as a host that shows the name and saves: the reads apply it.
          char name[kVstMaxProgNameLen + 1] = {};
          call(effGetProgramName, 0, 0, name);
          chunk(random() % 2 == 0);
          break;
        }
        case 4: synth->moduleFileOperation(arp, 0, ModuleManager_c::Load, "Arpeggiator"); break;
        default: {
          // As the editor sends it: into the idle ring, which the idle below drains.
          RingCommand tidy;
          tidy.code = cmd::kTidyModules;
          EXPECT_TRUE(synth->pushIdleCommand(tidy, CmdBuffer_c::PushPlain));
          break;
        }
      }
      n.loads.fetch_add(1);
      call(effEditIdle);
      call(effIdle);
      n.idles.fetch_add(1);
    }
    done = true;
  });
  loads.join();
  automation.join();
  audio.join();
  plat::setFileDialogResponder(nullptr);
  std::printf("[ stress   ] %.0f s: %ld loads, %ld automated changes (+%ld on the audio thread), %ld blocks\n",
              seconds, n.loads.load(), n.changes.load(), 2 * n.blocks.load(), n.blocks.load());
  EXPECT_EQ(n.nonFinite.load(), 0);
  EXPECT_GT(n.loads.load(), 0);
  EXPECT_GT(n.blocks.load(), 0);

  // Afterwards the instance still takes a sound.
  std::vector<uint8_t> c = programs[0];
  ASSERT_EQ(call(effSetChunk, 1, static_cast<VstIntPtr>(c.size()), c.data()), static_cast<VstIntPtr>(c.size()));
}

// The module actions that change a playing instrument from the idle, each while a chord plays:
// the arpeggiator's settings loaded from a module file (its Load dialog answering), and the
// command that resets the unused modules. They reset and update whole modules, and so hold
// the blocks out as a load does; under the thread sanitizer the blocks and they share nothing
// unguarded.
TEST_F(AutomationLoadRace, ModuleLoadsAndTheTidyCommandWhileAChordPlays) {
  Part_c* arp = synth->instrument().sequencer(0);
  const PathName_c module(utiltest::sys(dir / "arp.mod"));
  ASSERT_TRUE(synth->moduleManager()->saveFile(arp, module, 0));
  // An LFO no matrix row uses, moved from its default: the tidy command resets it.
  ParaSet_c& lfo5 = *synth->tone(0).lfo[4].getParaSet();
  const float lfoDefault = lfo5.getNormalizedValue(0, LFO5_c::kFrequency);
  lfo5.setNormalizedValue(0, LFO5_c::kFrequency, lfoDefault > 0.5f ? 0.25f : 0.75f);
  std::atomic<int> asked{0};
  plat::setFileDialogResponder([&](const plat::FileDialogRequest&, std::string& chosen) {
    asked.fetch_add(1);
    chosen = module.text();
    return true;
  });
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0}, nonFinite{0};
  std::thread audio([&] {
    float left[kBlock], right[kBlock];
    float* outs[2] = {left, right};
    std::vector<VstMidiEvent> chord(4);
    std::vector<VstIntPtr> list(2 + chord.size(), 0);
    auto* head = reinterpret_cast<VstEvents*>(list.data());
    for (int n = 0; !done.load(); ++n) {
      // Struck again every 32 blocks: a load ends the notes.
      head->numEvents = 0;
      if (n % 32 == 0) {
        for (size_t k = 0; k < chord.size(); ++k) {
          chord[k] = VstMidiEvent{};
          chord[k].type = kVstMidiType;
          chord[k].byteSize = sizeof chord[k];
          chord[k].midiData[0] = static_cast<char>(0x90);
          chord[k].midiData[1] = static_cast<char>(48 + 4 * k);
          chord[k].midiData[2] = 100;
          head->events[k] = reinterpret_cast<VstEvent*>(&chord[k]);
        }
        head->numEvents = static_cast<VstInt32>(chord.size());
        call(effProcessEvents, 0, 0, head);
      }
      e->processReplacing(e, nullptr, outs, kBlock);
      for (int i = 0; i < kBlock; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) nonFinite.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 40; ++i) {
    const long before = blocks.load();
    while (blocks.load() < before + 2) std::this_thread::yield();
    if (i % 2 == 0) {
      synth->moduleFileOperation(arp, 0, ModuleManager_c::Load, "Arpeggiator");
    } else {
      RingCommand tidy;
      tidy.code = cmd::kTidyModules;
      EXPECT_TRUE(synth->pushIdleCommand(tidy, CmdBuffer_c::PushPlain));
    }
    call(effEditIdle);
    call(effIdle);
  }
  done = true;
  audio.join();
  plat::setFileDialogResponder(nullptr);
  EXPECT_EQ(asked.load(), 20);
  EXPECT_EQ(lfo5.getNormalizedValue(0, LFO5_c::kFrequency), lfoDefault);
  EXPECT_EQ(nonFinite.load(), 0);
}

#endif  // _WIN32

}  // namespace automation_load_race_test
