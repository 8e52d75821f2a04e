// The product made and opened while memory runs short. Every allocation of this executable
// passes through the hook below: armed on one thread, it refuses the n-th allocation of that
// thread (a throwing new throws, a nothrow new answers null) and counts the bytes every
// thread holds. A creation that cannot get its memory must answer no plug-in and leave the
// count where it was; an opening that cannot must leave a plug-in that closes and goes whole.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "tests/platform/AddressSpaceLimit.h"
#include "tests/shell/QuietHost.h"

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

void* operator new(size_t n) { return take(n, false); }
void* operator new[](size_t n) { return take(n, false); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return take(n, true); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return take(n, true); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, size_t) noexcept { give(p); }
void operator delete[](void* p, size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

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
