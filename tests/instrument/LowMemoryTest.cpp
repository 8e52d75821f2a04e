// The product made and opened while memory runs short. Every allocation of this executable
// passes through the hook below: armed on one thread, it refuses the n-th allocation of that
// thread (a throwing new throws, a nothrow new answers null) and counts the bytes every
// thread holds. A creation that cannot get its memory must answer no plug-in and leave the
// count where it was; an opening that cannot must leave a plug-in that closes and goes whole.
// The same hook counts what the host's audio thread allocates: nothing, whatever it automates.
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "platform/os/Random.h"
#include "tests/platform/AddressSpaceLimit.h"
#include "tests/shell/QuietHost.h"

namespace low_memory_test {

namespace {

size_t usableSize(void* p) {
#if defined(_WIN32)
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

std::atomic<int64_t> gHeldBytes{0};

thread_local int64_t tRefuseAt = -1;  // allocations of this thread before the refused one
thread_local int64_t tCount = 0;

void* take(size_t n, bool nothrow) {
  if (tRefuseAt >= 0 && tCount++ == tRefuseAt) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  gHeldBytes.fetch_add(static_cast<int64_t>(usableSize(p)), std::memory_order_relaxed);
  return p;
}

void give(void* p) {
  if (p == nullptr) return;
  gHeldBytes.fetch_sub(static_cast<int64_t>(usableSize(p)), std::memory_order_relaxed);
  std::free(p);
}

// Refuses the n-th allocation of this thread for its life (n counted from 0).
class RefuseAllocation {
 public:
  explicit RefuseAllocation(int64_t n) {
    tCount = 0;
    tRefuseAt = n;
  }
  ~RefuseAllocation() { tRefuseAt = -1; }
  // Whether the refusal came (the armed code made at least n + 1 allocations).
  static bool happened() { return tCount > tRefuseAt; }
  static int64_t count() { return tCount; }
};

}  // namespace

}  // namespace low_memory_test

// The replaced allocation functions must be global.
void* operator new(size_t n) { return low_memory_test::take(n, false); }
void* operator new[](size_t n) { return low_memory_test::take(n, false); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return low_memory_test::take(n, true); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return low_memory_test::take(n, true); }
void operator delete(void* p) noexcept { low_memory_test::give(p); }
void operator delete[](void* p) noexcept { low_memory_test::give(p); }
void operator delete(void* p, size_t) noexcept { low_memory_test::give(p); }
void operator delete[](void* p, size_t) noexcept { low_memory_test::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { low_memory_test::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { low_memory_test::give(p); }

namespace low_memory_test {

namespace {

AEffect* create() {
  return pluginEntry(&quietHost, &makeVeltrane);
}

void destroy(AEffect* e) {
  if (e != nullptr) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// The allocations a whole creation makes on this thread.
int64_t allocationsOfCreation() {
  RefuseAllocation counting(INT64_MAX);
  AEffect* e = create();
  const int64_t n = RefuseAllocation::count();
  destroy(e);
  return n;
}

}  // namespace

// Each allocation of the creation refused in turn: no plug-in, nothing kept; and a later
// creation works. Once while another instance holds what instances share (the sine bank),
// once as the only instance, which builds it.
TEST(LowMemory, ACreationThatCannotGetItsMemoryAnswersNoPluginAndKeepsNothing) {
  destroy(create());  // what a first creation sets up for the whole process
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the only instance" : "beside another instance");
    AEffect* other = alone ? nullptr : create();
    const int64_t total = allocationsOfCreation();
    ASSERT_GT(total, 10);

    // Alone, a creation that gets past the bank builds it again (slow): every seventh then.
    for (int64_t at = 0; at < total; at += alone ? 7 : 1) {
      SCOPED_TRACE(at);
      const int64_t before = gHeldBytes.load();
      AEffect* e = nullptr;
      {
        RefuseAllocation refuse(at);
        e = create();
        ASSERT_TRUE(RefuseAllocation::happened());
      }
      ASSERT_EQ(e, nullptr);
      ASSERT_EQ(gHeldBytes.load(), before);
    }
    destroy(other);
  }
  AEffect* e = create();
  ASSERT_NE(e, nullptr);
  destroy(e);
}

// An opening that cannot get its memory leaves the plug-in unopened; closing it frees all.
TEST(LowMemory, AnOpeningThatCannotGetItsMemoryLeavesAPluginThatGoesWhole) {
  destroy(create());
  int64_t total = 0;
  {
    AEffect* e = create();
    ASSERT_NE(e, nullptr);
    RefuseAllocation counting(INT64_MAX);
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    total = RefuseAllocation::count();
    destroy(e);
  }
  ASSERT_GT(total, 10);
  // Every allocation of the first steps (the synth's tables), then spread over the rest (the
  // parameter sets of every part are many alike allocations).
  for (int64_t at = 0; at < total; at += at < 100 ? 1 : 1 + total / 150) {
    SCOPED_TRACE(at);
    const int64_t before = gHeldBytes.load();
    AEffect* e = create();
    ASSERT_NE(e, nullptr);
    {
      RefuseAllocation refuse(at);
      e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    }
    destroy(e);
    EXPECT_EQ(gHeldBytes.load(), before);
  }
}

// Not under the sanitizers: their shadow memory and allocators do not live within an
// address-space limit.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// As a host sees it: instances made until the address space is used up, then all closed.
// The last creations fail with no plug-in; none crashes.
TEST(LowMemory, InstancesMadeUntilTheAddressSpaceIsUsedUpFailCleanly) {
  EXPECT_EXIT(
      {
        destroy(create());
        if (const int failed = limitAddressSpaceToUsePlus(size_t{96} << 20)) std::_Exit(failed);
        std::vector<AEffect*> made;
        int refused = 0;
        for (int i = 0; i < 64 && refused < 3; ++i) {
          AEffect* e = create();
          if (e == nullptr) {
            ++refused;
            continue;
          }
          e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
          made.push_back(e);
        }
        for (AEffect* e : made) destroy(e);
        std::_Exit(refused > 0 ? 0 : 20);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

// ---- The audio thread allocates nothing -------------------------------------------------------

namespace {

constexpr int kBlock = 64;
constexpr int kFxOnEntry = 503;    // FX slot 1 "On/Off"
constexpr int kFxTypeEntry = 504;  // FX slot 1 "Type"
constexpr int kVoicesEntry = 1237;

// One instance, opened and playing as a host plays it.
struct Player {
  Player() {
    e = create();
    if (e == nullptr) return;
    call(effOpen);
    call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(effSetBlockSize, 0, kBlock);
    call(effMainsChanged, 0, 1);
  }
  ~Player() {
    if (e == nullptr) return;
    call(effMainsChanged, 0, 0);
    destroy(e);
  }
  VstIntPtr call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  }
  Synth& synth() const { return *static_cast<Synth*>(static_cast<AudioEffect*>(e->object)); }
  // Renders one block into `out` (appended), with `events` delivered first when given.
  void block(std::vector<float>& out, VstEvents* events = nullptr) {
    if (events != nullptr) call(effProcessEvents, 0, 0, events);
    float* outs[2] = {left, right};
    e->processReplacing(e, nullptr, outs, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
  AEffect* e = nullptr;
  float left[kBlock] = {}, right[kBlock] = {};
};

// A chord of three notes, made before any block so that playing it allocates nothing.
struct Chord {
  Chord() : list(2 + 3) {
    const unsigned char keys[3] = {48, 55, 64};
    auto* head = reinterpret_cast<VstEvents*>(list.data());
    head->numEvents = 3;
    for (int i = 0; i < 3; ++i) {
      notes[i] = VstMidiEvent{};
      notes[i].type = kVstMidiType;
      notes[i].byteSize = sizeof notes[i];
      notes[i].deltaFrames = 5 * i;
      notes[i].midiData[0] = static_cast<char>(0x90);
      notes[i].midiData[1] = static_cast<char>(keys[i]);
      notes[i].midiData[2] = 100;
      head->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }
  }
  VstEvents* events() { return reinterpret_cast<VstEvents*>(list.data()); }
  VstMidiEvent notes[3];
  std::vector<VstIntPtr> list;
};

constexpr int kBlocksBefore = 64;  // silence around the change
constexpr int kChordBlocks = 200;  // the chord, about 0.3 s

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = a.size() == b.size() ? 0.0 : INFINITY;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(static_cast<double>(a[i]) - b[i]));
  return d;
}

}  // namespace

// An FX slot's type and the voice count, automated on the host's audio thread: that thread
// allocates nothing (not in the automation call, not in the blocks), the change is made at
// the next idle, and then the chord sounds as in an instance whose editor made the change.
TEST(AudioThreadAllocation, TypeAndVoiceAutomationAllocatesNothingThereAndStillTakesEffect) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> sound;  // set on the host's main thread first
    int entry;
    float value;
  };
  const Case cases[] = {
      {"effect type: the crusher into FX slot 1", {{kFxOnEntry, 1.0f}, {kFxTypeEntry, 0.0f}}, kFxTypeEntry, 3.0f / 13.0f},
      {"effect type: the reverb into FX slot 1", {{kFxOnEntry, 1.0f}, {kFxTypeEntry, 3.0f / 13.0f}}, kFxTypeEntry, 12.0f / 13.0f},
      {"voices: one (mono)", {{kVoicesEntry, 0.5f}}, kVoicesEntry, 0.0f},
      {"voices: 32 from one", {{kVoicesEntry, 0.0f}}, kVoicesEntry, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reference: the change made on the host's main thread between the same blocks of silence
    // (the automated change is made at the idle while the audio thread waits at that place),
    // then the chord.
    std::vector<float> reference, unchanged, automated;
    for (const bool change : {true, false}) {
      Player p;
      ASSERT_NE(p.e, nullptr);
      for (const auto& [entry, value] : c.sound) p.e->setParameter(p.e, entry, value);
      Chord chord;
      std::vector<float>& out = change ? reference : unchanged;
      out.reserve(static_cast<size_t>(2 * kBlock * (2 * kBlocksBefore + kChordBlocks)));
      for (int b = 0; b < kBlocksBefore; ++b) p.block(out);
      if (change) p.e->setParameter(p.e, c.entry, c.value);
      for (int b = 0; b < kBlocksBefore; ++b) p.block(out);
      out.clear();
      plat::seedRand15(56);
      p.block(out, chord.events());
      for (int b = 1; b < kChordBlocks; ++b) p.block(out);
    }
    ASSERT_GT(largestDifference(reference, unchanged), 1e-3) << "the change is heard";

    // The same change automated on the audio thread.
    Player p;
    ASSERT_NE(p.e, nullptr);
    for (const auto& [entry, value] : c.sound) p.e->setParameter(p.e, entry, value);
    Chord chord;
    automated.reserve(reference.size() + static_cast<size_t>(2 * kBlock * 2 * kBlocksBefore));
    std::atomic<int> stage{0};
    int64_t allocations = -1;
    std::thread audio([&] {
      RefuseAllocation counting(INT64_MAX);
      for (int b = 0; b < kBlocksBefore; ++b) p.block(automated);
      p.e->setParameter(p.e, c.entry, c.value);
      stage.store(1);
      while (stage.load() != 2) std::this_thread::yield();
      for (int b = 0; b < kBlocksBefore; ++b) p.block(automated);
      automated.clear();
      plat::seedRand15(56);
      p.block(automated, chord.events());
      for (int b = 1; b < kChordBlocks; ++b) p.block(automated);
      allocations = RefuseAllocation::count();
    });
    while (stage.load() != 1) std::this_thread::yield();
    // The host idles: the change is made there.
    for (int i = 0; i < 1000 && p.synth().hasDeferredChanges(); ++i) {
      p.call(effIdle);
      std::this_thread::yield();
    }
    EXPECT_FALSE(p.synth().hasDeferredChanges());
    stage.store(2);
    audio.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(largestDifference(automated, reference), 0.0);
  }
}

}  // namespace low_memory_test

namespace low_memory_test {

// A host that runs its blocks on a pool of threads: an oscillator switched on by automation
// from a pool thread that did not run the block just before (another one did) builds nothing
// on that thread either; the next idle builds it, and the chord then sounds as in an instance
// whose editor switched it on.
TEST(AudioThreadAllocation, AnOscillatorSwitchedOnFromAnotherThreadOfTheHostsPoolBuildsNothingThere) {
  constexpr int kOsc2OnEntry = 15;
  std::vector<float> reference, automated;
  {
    Player p;
    ASSERT_NE(p.e, nullptr);
    Chord chord;
    for (int b = 0; b < kBlocksBefore; ++b) p.block(reference);
    p.e->setParameter(p.e, kOsc2OnEntry, 1.0f);
    for (int b = 0; b < kBlocksBefore; ++b) p.block(reference);
    reference.clear();
    plat::seedRand15(56);
    p.block(reference, chord.events());
    for (int b = 1; b < kChordBlocks; ++b) p.block(reference);
  }
  Player p;
  ASSERT_NE(p.e, nullptr);
  Chord chord;
  automated.reserve(reference.size() + static_cast<size_t>(2 * kBlock * 2 * kBlocksBefore));
  std::atomic<int> stage{0};
  int64_t allocations = -1;
  std::thread first([&] {
    for (int b = 0; b < kBlocksBefore - 1; ++b) p.block(automated);
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    RefuseAllocation counting(INT64_MAX);
    p.e->setParameter(p.e, kOsc2OnEntry, 1.0f);
    allocations = RefuseAllocation::count();
    stage.store(3);
    while (stage.load() != 4) std::this_thread::yield();
    for (int b = 0; b < kBlocksBefore; ++b) p.block(automated);
    automated.clear();
    plat::seedRand15(56);
    p.block(automated, chord.events());
    for (int b = 1; b < kChordBlocks; ++b) p.block(automated);
  });
  while (stage.load() != 1) std::this_thread::yield();
  std::thread second([&] { p.block(automated); });  // the pool's other thread runs one block
  second.join();
  stage.store(2);
  while (stage.load() != 3) std::this_thread::yield();
  for (int i = 0; i < 1000 && p.synth().hasDeferredChanges(); ++i) {
    p.call(effIdle);
    std::this_thread::yield();
  }
  // The oscillator's wave store follows at its own idle step.
  for (int i = 0; i < 4; ++i) p.call(effIdle);
  stage.store(4);
  first.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(largestDifference(automated, reference), 0.0);
}

}  // namespace low_memory_test
