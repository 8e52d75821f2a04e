// A full reload gives the same sound: a bank loaded into an instance that has been played
// hard (notes, pedal, controllers, bends, aftertouch) renders a phrase as the same bank does
// in a fresh instance. Made in the test through the plug-in's entry, so the random generator
// can be seeded alike for both renders (the random generator and free-running LFO phases may
// persist across loads; everything else of the performance must not).
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "platform/os/Random.h"
#include "tests/shell/QuietHost.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace reload_determinism_test {

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 64;
constexpr int kLfos = 5;
constexpr int kLfoModeEntry = 400 + 3;     // "LFO n Mode" is entry 400 + 11 n + 3
constexpr int kLfoFreeRunEntry = 400 + 8;  // "LFO n Free-Run"
constexpr int kVoicesEntry = 1237;

struct Midi {
  int frame;
  unsigned char bytes[3];
};

// One plug-in made through the entry and driven as a host drives it.
class Instance {
 public:
  Instance() {
    e_ = pluginEntry(&quietHost, &makeVeltrane);
    if (e_ == nullptr) return;
    call(effOpen);
    call(effSetSampleRate, 0, 0, nullptr, kRate);
    call(effSetBlockSize, 0, kBlock);
    call(effMainsChanged, 0, 1);
  }
  ~Instance() {
    if (e_ == nullptr) return;
    call(effMainsChanged, 0, 0);
    call(effClose);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  bool ok() const { return e_ != nullptr; }

  VstIntPtr call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return e_->dispatcher(e_, op, index, value, ptr, opt);
  }
  void setParameter(int index, float value) { e_->setParameter(e_, index, value); }
  std::vector<uint8_t> bank() {
    void* p = nullptr;
    const VstIntPtr n = call(effGetChunk, 0, 0, &p);
    return n > 0 ? std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : std::vector<uint8_t>{};
  }
  VstIntPtr loadBank(std::vector<uint8_t> bank) {
    return call(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data());
  }
  std::vector<uint8_t> chunk(bool program) {
    void* p = nullptr;
    const VstIntPtr n = call(effGetChunk, program ? 1 : 0, 0, &p);
    return n > 0 ? std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : std::vector<uint8_t>{};
  }
  VstIntPtr load(std::vector<uint8_t> chunk, bool program) {
    return call(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
  }
  // Renders `frames` samples (left and right interleaved by block) with the events at their frames.
  std::vector<float> render(const std::vector<Midi>& events, int frames) {
    std::vector<float> out;
    float left[kBlock], right[kBlock];
    float* outs[2] = {left, right};
    for (int at = 0; at < frames; at += kBlock) {
      std::vector<VstMidiEvent> block;
      for (const Midi& m : events)
        if (m.frame >= at && m.frame < at + kBlock) {
          VstMidiEvent v{};
          v.type = kVstMidiType;
          v.byteSize = sizeof v;
          v.deltaFrames = m.frame - at;
          std::memcpy(v.midiData, m.bytes, 3);
          block.push_back(v);
        }
      if (!block.empty()) {
        std::vector<VstIntPtr> list(2 + block.size());
        auto* head = reinterpret_cast<VstEvents*>(list.data());
        head->numEvents = static_cast<VstInt32>(block.size());
        for (size_t i = 0; i < block.size(); ++i) head->events[i] = reinterpret_cast<VstEvent*>(&block[i]);
        call(effProcessEvents, 0, 0, head);
      }
      e_->processReplacing(e_, nullptr, outs, kBlock);
      out.insert(out.end(), left, left + kBlock);
      out.insert(out.end(), right, right + kBlock);
    }
    return out;
  }

 private:
  AEffect* e_ = nullptr;
};

// Eight notes, overlapping, over two seconds.
std::vector<Midi> phrase() {
  std::vector<Midi> p;
  const int keys[8] = {60, 64, 67, 72, 71, 67, 62, 55};
  for (int i = 0; i < 8; ++i) {
    const int on = i * 10000;
    p.push_back({on, {0x90, static_cast<unsigned char>(keys[i]), static_cast<unsigned char>(70 + 7 * i)}});
    p.push_back({on + 15000, {0x80, static_cast<unsigned char>(keys[i]), 0}});
  }
  return p;
}

// Two seconds of playing: notes, pedal, modulation wheel, breath, expression, aftertouch,
// key pressure, bends, volume and pan, as a player and a host send them.
std::vector<Midi> playing(std::mt19937& random) {
  std::vector<Midi> m;
  for (int frame = 0; frame < 88200; frame += 1 + static_cast<int>(random() % 900)) {
    const auto v = static_cast<unsigned char>(random() % 128);
    const auto key = static_cast<unsigned char>(30 + random() % 70);
    switch (random() % 10) {
      case 0: case 1: case 2: m.push_back({frame, {0x90, key, static_cast<unsigned char>(1 + v % 127)}}); break;
      case 3: m.push_back({frame, {0x80, key, 0}}); break;
      case 4: m.push_back({frame, {0xB0, 64, static_cast<unsigned char>(v < 64 ? 0 : 127)}}); break;
      case 5: m.push_back({frame, {0xB0, static_cast<unsigned char>(random() % 2 ? 1 : 2), v}}); break;
      case 6: m.push_back({frame, {0xB0, static_cast<unsigned char>(random() % 2 ? 11 : 4), v}}); break;
      case 7: m.push_back({frame, {0xD0, v, 0}}); break;
      case 8: m.push_back({frame, {0xE0, static_cast<unsigned char>(random() % 128), v}}); break;
      default: m.push_back({frame, {0xB0, static_cast<unsigned char>(random() % 2 ? 7 : 10), v}}); break;
    }
  }
  // What a host sends when its transport stops: pedal up, all notes off, controllers reset,
  // bend centred.
  m.push_back({88200, {0xB0, 64, 0}});
  m.push_back({88200, {0xB0, 123, 0}});
  m.push_back({88200, {0xB0, 121, 0}});
  m.push_back({88200, {0xE0, 0, 64}});
  return m;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = a.size() == b.size() ? 0.0 : INFINITY;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(static_cast<double>(a[i]) - b[i]));
  return d;
}

}  // namespace

// Probes of random sounds: each sound's bank is rendered once in a fresh instance and once
// reloaded into an instance that played it first; the two renders are the same.
TEST(ReloadDeterminism, AReloadedBankSoundsAsInAFreshInstance) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Instance played;
    ASSERT_TRUE(played.ok());
    // A random sound. Its LFOs start with each voice: shared and free-running ones run on
    // through a load by design.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 1241; ++i) played.setParameter(i, unit(random));
    for (int l = 0; l < kLfos; ++l) {
      played.setParameter(kLfoModeEntry + 11 * l, 0.0f);
      played.setParameter(kLfoFreeRunEntry + 11 * l, 0.0f);
    }
    played.setParameter(kVoicesEntry, 0.5f);
    const std::vector<uint8_t> bank = played.bank();
    ASSERT_FALSE(bank.empty());
    ASSERT_EQ(played.loadBank(bank), static_cast<VstIntPtr>(bank.size()));

    Instance fresh;
    ASSERT_TRUE(fresh.ok());
    // The generator is seeded before each load: a load draws the voices' start phases anew.
    plat::seedRand15(seed);
    ASSERT_EQ(fresh.loadBank(bank), static_cast<VstIntPtr>(bank.size()));
    const std::vector<float> first = fresh.render(phrase(), 44100);

    played.render(playing(random), 88200 + kBlock);
    plat::seedRand15(seed);
    ASSERT_EQ(played.loadBank(bank), static_cast<VstIntPtr>(bank.size()));
    const std::vector<float> again = played.render(phrase(), 44100);
    EXPECT_EQ(largestDifference(first, again), 0.0);
  }
}


// Random sounds over the whole host map, every effect slot and LFO mode included: the chunk an
// instance hands out, loaded back after it has been played hard, renders what a fresh instance
// given the same chunk renders, sample for sample. What the sound asks to be random (free-running
// phases, random sources) draws from the generator, which both loads start alike.
TEST(ReloadDeterminism, AChunkLoadedBackIntoAPlayedInstanceSoundsAsInAFreshInstance) {
  for (const bool program : {true, false}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(program ? "program" : "bank") + " of sound " + std::to_string(seed));
      std::mt19937 random(1000 + seed);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      Instance played;
      ASSERT_TRUE(played.ok());
      for (int i = 0; i < 1241; ++i) played.setParameter(i, unit(random));
      played.setParameter(kVoicesEntry, 0.5f);
      played.render(playing(random), 88200 + kBlock);
      const std::vector<uint8_t> chunk = played.chunk(program);
      ASSERT_FALSE(chunk.empty());
      // The generator is seeded before each load: a load draws the voices' start phases anew.
      plat::seedRand15(seed);
      ASSERT_EQ(played.load(chunk, program), static_cast<VstIntPtr>(chunk.size()));
      const std::vector<float> again = played.render(phrase(), 44100);

      Instance fresh;
      ASSERT_TRUE(fresh.ok());
      plat::seedRand15(seed);
      ASSERT_EQ(fresh.load(chunk, program), static_cast<VstIntPtr>(chunk.size()));
      const std::vector<float> first = fresh.render(phrase(), 44100);
      // The effects' and the shared LFOs' running state, the start phases, the LFO start pairs
      // and the voices' tick phases start afresh (without the tick phases up to 3e-3 here,
      // without the rest up to 0.07).
      EXPECT_EQ(largestDifference(first, again), 0.0);
    }
  }
}

// Through the built plug-in in a host that reports its tempo while its transport stands (as
// hosts do between takes): the instance then keeps its own song position, whose grid places
// the control steps, and a load starts it again as a new instance's. Before, a chunk loaded
// back into a played instance rendered the phrase with the grid where the played instance's
// clock had got to (up to 2e-3 off).
TEST(ReloadDeterminism, AChunkLoadedBackSoundsAsInAFreshInstanceWhileTheTransportStands) {
  std::vector<vhost::TimedMidi> notes;
  for (const Midi& m : phrase()) notes.push_back(vhost::midiMessage(m.frame, m.bytes[0], m.bytes[1], m.bytes[2]));
  constexpr int64_t kFrames = 60000;
  for (const bool program : {true, false}) {
    SCOPED_TRACE(program ? "program" : "bank");
    vhost::TestHost played;
    ASSERT_TRUE(played.load(VELTRANE_PLUGIN_PATH)) << played.error();
    played.start(kRate, 256);
    played.setParameter(1, 0.6f);  // Osc 1 Semi: a sound of the host's making
    const std::vector<uint8_t> chunk = played.getChunk(program);
    ASSERT_FALSE(chunk.empty());
    played.render(notes, kFrames);
    ASSERT_EQ(played.setChunk(chunk, program), static_cast<VstIntPtr>(chunk.size()));
    const vhost::Channels again = played.render(notes, kFrames);

    vhost::TestHost fresh;
    ASSERT_TRUE(fresh.load(VELTRANE_PLUGIN_PATH)) << fresh.error();
    fresh.start(kRate, 256);
    ASSERT_EQ(fresh.setChunk(chunk, program), static_cast<VstIntPtr>(chunk.size()));
    const vhost::Channels first = fresh.render(notes, kFrames);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_GT(vhost::peak(first[0], 0, first[0].size()), 0.05);
    for (size_t c = 0; c < 2; ++c) EXPECT_EQ(largestDifference(first[c], again[c]), 0.0) << "channel " << c;
  }
}

}  // namespace reload_determinism_test
