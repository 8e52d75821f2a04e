#include "oscillator/FrameStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/Lock_c.h"
#include "oscillator/SampleOps.h"
#include "platform/os/Clock.h"
#include "platform/os/LargeMemory.h"

#include "framework/Sse2.h"
#if defined(__SANITIZE_THREAD__)
#define VELTRANE_FRAMES_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELTRANE_FRAMES_TSAN 1
#endif
#endif

namespace {
// From here on a block comes straight from the system (a few frames come from the heap).
constexpr size_t kLargeBytes = size_t(1) << 20;
// The voices read a point and the one after it in one load, the last point of a level too
// (its neighbour then is not used): the last slot's last level needs a readable float beyond
// the frames, so every block has a cache line more.
constexpr size_t kTailBytes = 64;

// The last large block given back, kept for the next one of at most its size: one for frame
// blocks, one for the memory builds work in.
struct Spare {
  Lock_c& (*lock)();
  void* block = nullptr;
  size_t bytes = 0;
  uint32_t since = 0;
};
struct SpareTag {};
struct WorkSpareTag {};
// Plain globals without a destructor of their own: blocks of stores held in static objects
// may still be given back while the process or the library goes away. Their locks are
// lasting locks for the same reason (made at first use, never destroyed).
constinit Spare theSpare{&lastingLock<SpareTag>};
constinit Spare theWorkSpare{&lastingLock<WorkSpareTag>};
Spare& spare() { return theSpare; }

// Without the lock (held past the bounded wait by a hung thread, or no mutex) the spare is
// left alone: the block comes fresh from the system.
void* takeLarge(size_t bytes, size_t& got, Spare& s = spare()) {
  void* old = nullptr;
  size_t oldBytes = 0;
  {
    ScopedLock_c hold(s.lock());
    if (hold.held()) {
      if (s.block != nullptr && s.bytes >= bytes && s.bytes - bytes <= s.bytes / 2) {
        got = s.bytes;
        void* b = s.block;
        s.block = nullptr;
        return b;
      }
      std::swap(old, s.block);  // too small or far too large: the system takes it back
      std::swap(oldBytes, s.bytes);
    }
  }
  plat::freeLarge(old, oldBytes);
  got = bytes;
  return plat::allocateLarge(bytes);
}

// Without the lock the block goes straight back to the system and the spare stays as it is.
void giveLarge(void* block, size_t bytes, Spare& s = spare()) {
  if (block == nullptr) return;
  void* old = block;
  size_t oldBytes = bytes;
  {
    ScopedLock_c hold(s.lock());
    if (hold.held()) {
      old = s.block;
      oldBytes = s.bytes;
      s.block = block;
      s.bytes = bytes;
      s.since = plat::timeMs();
    }
  }
  plat::freeLarge(old, oldBytes);
}
}  // namespace

namespace frames {
namespace {
constexpr int kDecimation[kBandLevels] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16, 16, 16, 32, 32, 32, 32, 32, 32};
// The frame sums and the voices' positions take a sample of a level with a mask and a shift.
constexpr bool powersOfTwo() {
  for (int d : kDecimation)
    if (d < 1 || (d & (d - 1)) != 0) return false;
  return true;
}
static_assert(powersOfTwo(), "every decimation is a power of two");

struct Table {
  BandLevel b[kBandLevels];
  Table() {
    static const int harmonics[kBandLevels] = {256, 203, 161, 128, 101, 80, 64, 50, 40, 32, 25,
                                               20,  16,  12,  10,  8,   6,  4,  3,  2,  1};
    const int* decimation = kDecimation;
    int offset = 0;
    for (int i = 0; i < kBandLevels; ++i) {
      b[i].harmonics = harmonics[i];
      b[i].decimation = decimation[i];
      b[i].length = kPeriod / decimation[i];
      b[i].offset = offset;
      b[i].upperBound = 2048.0 / (harmonics[i] * 4.04);
      b[i].stepFactor = 1.0f / static_cast<float>(decimation[i]);
      offset += b[i].length;
    }
  }
};
}  // namespace
const BandLevel* bandLevels() {
  static const Table t;
  return t.b;
}
}  // namespace frames

FrameStore::FrameStore(int slots) {
  slots_ = std::clamp(slots, 1, frames::kFrames);
  if (bytes() >= kLargeBytes) {
    large_ = takeLarge(bytes() + kTailBytes, largeBytes_);
    data_ = static_cast<float*>(large_);
  } else {
    // 64 bytes more than the frames and their tail, so the first one can start on a cache line.
    small_.reset(new (std::nothrow) unsigned char[bytes() + kTailBytes + 64]);
    if (small_) {
      const auto at = reinterpret_cast<uintptr_t>(small_.get());
      data_ = reinterpret_cast<float*>(small_.get() + ((64 - at % 64) % 64));
    }
  }
  if (data_ != nullptr) std::memset(data_ + static_cast<size_t>(slots_) * frames::kFrameFloats, 0, kTailBytes);
  for (int i = 0; i < frames::kFrames; ++i) slot_[i] = static_cast<uint8_t>(std::min(i, slots_ - 1));
  notePairs();
}

FrameStore::FrameStore(float* frame) : data_(frame), slots_(1) {
  for (uint8_t& s : slot_) s = 0;
  notePairs();
}

FrameStore::~FrameStore() { giveLarge(large_, largeBytes_); }

void FrameStore::trimSpare(uint32_t idleMs) {
  for (Spare* s : {&theSpare, &theWorkSpare}) {
    void* old = nullptr;
    size_t oldBytes = 0;
    {
      ScopedLock_c hold(s->lock());
      if (!hold.held()) continue;  // the next idle tries again
      if (s->block == nullptr || plat::msDiff(plat::timeMs(), s->since) < static_cast<int32_t>(idleMs)) continue;
      std::swap(old, s->block);
      std::swap(oldBytes, s->bytes);
    }
    plat::freeLarge(old, oldBytes);
  }
}

WorkMemory::WorkMemory(size_t bytes) {
  data_ = takeLarge(bytes, bytes_, theWorkSpare);
  if (data_ == nullptr) bytes_ = 0;
}

WorkMemory::~WorkMemory() { giveLarge(data_, bytes_, theWorkSpare); }

size_t FrameStore::spareBytes() {
  ScopedLock_c hold(spare().lock());
  return hold.held() && spare().block != nullptr ? spare().bytes : 0;
}

Lock_c& FrameStore::spareLockForTesting() { return spare().lock(); }

void FrameStore::setSlot(int frame, int slot) {
  slot_[clampFrame(frame)] = static_cast<uint8_t>(std::clamp(slot, 0, slots_ - 1));
  notePairs();
}

void FrameStore::setSlots(const uint8_t slotOf[frames::kFrames]) {
  for (int i = 0; i < frames::kFrames; ++i) slot_[i] = static_cast<uint8_t>(std::min<int>(slotOf[i], slots_ - 1));
  notePairs();
}

void FrameStore::notePairs() {
  for (int m = 0; m < frames::kFrames; ++m) {
    const int lo = std::clamp(m, 1, frames::kLastFrame), hi = std::clamp(m + 1, 1, frames::kLastFrame);
    pairSlots_[m] = static_cast<uint16_t>(slot_[lo] | slot_[hi] << 8);
  }
  onePair_ = std::all_of(pairSlots_, pairSlots_ + frames::kFrames, [&](uint16_t p) { return p == pairSlots_[0]; });
}

void FrameStore::clear() {
  if (data_) std::memset(data_, 0, bytes());
}

void FrameStore::writeBlock(float* dst, const float* src, size_t count) {
  size_t i = 0;
#if !defined(VELTRANE_FRAMES_TSAN)
  for (; i < count && reinterpret_cast<uintptr_t>(dst + i) % 16 != 0; ++i) write(dst + i, src[i]);
  for (; i + 8 <= count; i += 8) {
    const __m128 a = _mm_loadu_ps(src + i);
    const __m128 b = _mm_loadu_ps(src + i + 4);
    _mm_store_ps(dst + i, a);
    _mm_store_ps(dst + i + 4, b);
  }
#endif
  for (; i < count; ++i) write(dst + i, src[i]);
}

void FrameStore::scaleBlock(float* p, size_t count, float gain) {
  size_t i = 0;
#if !defined(VELTRANE_FRAMES_TSAN)
  for (; i < count && reinterpret_cast<uintptr_t>(p + i) % 16 != 0; ++i) write(p + i, p[i] * gain);
  const __m128 g = _mm_set1_ps(gain);
  for (; i + 8 <= count; i += 8) {
    const __m128 a = _mm_mul_ps(_mm_load_ps(p + i), g);
    const __m128 b = _mm_mul_ps(_mm_load_ps(p + i + 4), g);
    _mm_store_ps(p + i, a);
    _mm_store_ps(p + i + 4, b);
  }
#endif
  for (; i < count; ++i) write(p + i, p[i] * gain);
}

float FrameStore::peakOf(const float* p, size_t count) {
  // Running maxima side by side (sixteen, or four), so that no compare waits for the one
  // before; the result is the same maximum. (maxps(a, m) is a > m ? a : m, a NaN included.)
  float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  size_t i = 0;
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
  for (; i + 16 <= count; i += 16) {
    m0 = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(p + i)), m0);
    m1 = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(p + i + 4)), m1);
    m2 = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(p + i + 8)), m2);
    m3 = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(p + i + 12)), m3);
  }
  // Folded lane by lane as the loop below compares (no lane holds a NaN).
  _mm_storeu_ps(m, _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3)));
  for (; i + 4 <= count; i += 4)
    for (int j = 0; j < 4; ++j) {
      float a = std::fabs(p[i + j]);
      m[j] = a > m[j] ? a : m[j];
    }
  for (; i < count; ++i) {
    float a = std::fabs(p[i]);
    m[0] = a > m[0] ? a : m[0];
  }
  float r = m[0];
  for (int j = 1; j < 4; ++j) r = m[j] > r ? m[j] : r;
  return r;
}

float FrameStore::normalizeFrames(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, frames::kLastFrame);
  if (!data_ || first > last) return 1.0f;
  bool used[frames::kFrames] = {};
  for (int i = first; i <= last; ++i) used[slot_[i]] = true;
  float peak = 0.0f;
  for (int s = 0; s < slots_; ++s)
    if (used[s]) peak = std::max(peak, peakOf(slotData(s), frames::kFrameFloats));
  const float gain = sampleops::monoNormalizeGain(peak);
  if (gain != 1.0f)
    for (int s = 0; s < slots_; ++s)
      if (used[s]) scaleBlock(slotData(s), frames::kFrameFloats, gain);
  return gain;
}
