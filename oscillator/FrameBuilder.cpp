#include "oscillator/FrameBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include <xmmintrin.h>

#include "oscillator/FrameSumKernel.h"
#include "oscillator/LevelArray_c.h"
#include "platform/os/Processors.h"

void SemitoneMap::build() {
  bin_[0] = -1;
  weight_[0] = 1.0f;
  double a = 1.0;
  int s = 0;
  for (int k = 1; k <= frames::kHarmonics; ++k) {
    while (a < k) {
      ++s;
      a *= 1.0594630943593;
    }
    bin_[k] = std::clamp(s, 0, 120);
    double w = 1.0 - (a / k - 1.0) * 16.8171537451058;
    weight_[k] = static_cast<float>(std::clamp(w, 0.0, 1.0));
  }
}

namespace {

std::atomic<int> lanesWanted{16};
std::atomic<int> threadsWanted{0};

// Threads a sum may share its groups of frames among. A program change builds up to eight
// waves of 217 frames one after another on the loading thread; a few processors cut the wait
// nearly by their number, more gain little. One processor is always left to the host, whose
// audio thread may not run at a priority above ours.
constexpr int kMaxSumThreads = 4;
// Fewer groups than this to a thread do not pay for starting it (one group's sum takes about
// a millisecond; a thread starts and ends in tens of microseconds).
constexpr size_t kMinGroupsPerThread = 3;

int sumThreads(size_t groups) {
  int n = threadsWanted.load(std::memory_order_relaxed);
  if (n <= 0) n = plat::usableProcessors() - 1;
  n = std::min(n, kMaxSumThreads);
  return static_cast<int>(std::clamp<size_t>(groups / kMinGroupsPerThread, 1, static_cast<size_t>(std::max(n, 1))));
}

constexpr int kAmps = frames::kHarmonics + 1;

constexpr size_t lineUp(size_t bytes) { return (bytes + 63) & ~size_t(63); }
// The amplitude rows of all frames, at the start of the work memory.
constexpr size_t kRowsBytes = lineUp(sizeof(float) * kAmps * frames::kFrames);

// A sum's memory for groups of `group` frames: each group's harmonics, its amplitudes, then
// the tile's sine samples (room for the widest form), each on cache lines of its own.
struct SumLayout {
  size_t active, packed, tile, bytes;
  explicit constexpr SumLayout(int group)
      : active(0),
        packed(lineUp(sizeof(framesum::ActiveHarmonics) * groupsOf(group))),
        tile(packed + lineUp(sizeof(float) * groupsOf(group) * framesum::ampStride(group))),
        bytes(tile + kMaxSumThreads * tileBytes()) {}
  static constexpr size_t tileBytes() {
    return lineUp(sizeof(float) * std::max({framesum::tileFloats<16>(), framesum::tileFloats<8>(),
                                            framesum::tileFloats<4, framesum::kRows4>()}));
  }
  static constexpr size_t groupsOf(int group) { return (frames::kFrames + group - 1) / group; }
};
constexpr SumLayout kSumLayout(framesum::kGroup), kSumLayout512(framesum::kGroup512),
    kSumLayout4(framesum::kGroup4);

// The harmonics that sound in any of the group's frames, BandLevel group by group.
void findActive(int count, const float* const* amp, framesum::ActiveHarmonics& active) {
  const BandLevel* bl = frames::bandLevels();
  int n = 0;
  for (int b = frames::kBandLevels - 1; b >= 0; --b) {
    const int lo = b == frames::kBandLevels - 1 ? 1 : bl[b + 1].harmonics + 1;
    for (int k = lo; k <= bl[b].harmonics; ++k) {
      bool sounds = false;
      for (int f = 0; f < count && !sounds; ++f) sounds = amp[f][k] != 0.0f;
      if (sounds) active.list[n++] = static_cast<short>(k);
    }
    active.end[b] = static_cast<short>(n);
  }
}

}  // namespace

int FrameBuilder::widestLanes() {
  return framesum::wide512::available() ? 16 : framesum::wide::available() ? 8 : 4;
}
void FrameBuilder::useLanes(int lanes) { lanesWanted.store(lanes); }
void FrameBuilder::useThreads(int threads) { threadsWanted.store(threads); }

size_t FrameBuilder::sumWorkBytes() { return std::max({kSumLayout.bytes, kSumLayout512.bytes, kSumLayout4.bytes}); }

void FrameBuilder::sumFrames(int count, const float* const* amp, const int* shift, const float* const* sines,
                             float* const* out, unsigned char* work) {
  if (count <= 0) return;
  const int wanted = lanesWanted.load(std::memory_order_relaxed);
  const int form = wanted >= 16 && framesum::wide512::available() ? 16
                   : wanted >= 8 && framesum::wide::available()   ? 8
                                                                  : 4;
  const int group = form == 16 ? framesum::kGroup512 : form == 8 ? framesum::kGroup : framesum::kGroup4;
  const SumLayout& at = form == 16 ? kSumLayout512 : form == 8 ? kSumLayout : kSumLayout4;
  auto* const active = reinterpret_cast<framesum::ActiveHarmonics*>(work + at.active);
  float* const packed = reinterpret_cast<float*>(work + at.packed);  // all that is read is written below
  float* const tile = reinterpret_cast<float*>(work + at.tile);
  const size_t stride = static_cast<size_t>(framesum::ampStride(group));
  const size_t groups = static_cast<size_t>((count + group - 1) / group);
  for (size_t g = 0; g < groups; ++g) {
    const int first = static_cast<int>(g) * group;
    const int n = std::min(group, count - first);
    findActive(n, amp + first, active[g]);
    float* to = packed + g * stride;
    for (int i = 0; i < active[g].end[0]; ++i) {
      const int k = active[g].list[i];
      for (int f = 0; f < group; ++f) *to++ = f < n ? amp[first + f][k] : 0.0f;
    }
  }
  // Groups g0..g1 - 1 with a tile of their own: each frame's sum is the same whichever thread
  // makes it, and no two shares write the same frame.
  auto share = [&](size_t g0, size_t g1, float* ownTile) {
    const int first = static_cast<int>(g0) * group;
    const int n = std::min(count, static_cast<int>(g1) * group) - first;
    const float* a = packed + g0 * stride;
    if (form == 16) framesum::wide512::sumFrames(n, a, shift, sines, active + g0, out + first, ownTile);
    else if (form == 8) framesum::wide::sumFrames(n, a, shift, sines, active + g0, out + first, ownTile);
    else framesum::sumFrames<4, framesum::kGroup4, framesum::kRows4>(n, a, shift, sines, active + g0, out + first, ownTile);
  };
  const int threads = sumThreads(groups);
  auto bounds = [&](int t) { return groups * static_cast<size_t>(t) / static_cast<size_t>(threads); };
  auto tileOf = [&](int t) { return tile + static_cast<size_t>(t) * (SumLayout::tileBytes() / sizeof(float)); };
  // A new thread starts with the system's default rounding and denormal modes: the helpers take
  // the caller's, so that their sums are the caller's bit for bit.
  const unsigned int modes = _mm_getcsr();
  std::thread helpers[kMaxSumThreads];
  for (int t = 1; t < threads; ++t) {
    try {
      helpers[t] = std::thread([&share, &bounds, &tileOf, modes, t] {
        _mm_setcsr(modes);
        share(bounds(t), bounds(t + 1), tileOf(t));
      });
    } catch (const std::exception&) {
      share(bounds(t), bounds(t + 1), tileOf(t));  // no thread to be had: this one sums the share
    }
  }
  share(bounds(0), bounds(1), tileOf(0));
  for (std::thread& h : helpers)
    if (h.joinable()) h.join();
}

FrameBuilder::FrameBuilder(const LevelArray_c& wave, const LevelArray_c& filter, const SemitoneMap& map)
    : map_(map) {
  waveGain_[0] = 0.0f;
  shift_[0] = 0;
  for (int k = 1; k <= frames::kHarmonics; ++k) {
    waveGain_[k] = wave.levelLinear(k);
    float p = wave.phaseAt(k);
    if (p < 0.0f) p = 0.0f;
    double x = static_cast<double>(static_cast<float>(p * 2048.0f));
    shift_[k] = static_cast<int>(x / k + 0.25);
  }
  for (int i = 0; i < 241; ++i) filterGain_[i] = filter.levelLinear(i);
}

FrameBuilder::~FrameBuilder() { delete work_; }

float* FrameBuilder::rows() const {
  if (work_ == nullptr) {
    work_ = new (std::nothrow) WorkMemory(kRowsBytes + sumWorkBytes());
    if (work_ == nullptr) return nullptr;
  }
  return static_cast<float*>(work_->data());
}

void FrameBuilder::frameAmplitudes(int frame, const float* waveGain, const float* filterGain,
                                   const SemitoneMap& map, float* t) {
  t[0] = 0.0f;
  for (int k = 1; k <= frames::kHarmonics; ++k) {
    float a = waveGain[k];
    if (frame >= 1) {
      int d = map.bin(k) + frame - 96;
      float g;
      if (d < 0) {
        g = filterGain[60];
      } else if (d >= 121) {
        g = filterGain[180];
      } else {
        float v = std::clamp(map.weight(k), 0.0f, 1.0f);
        g = v * filterGain[d + 60] + (1.0f - v) * filterGain[d == 0 ? 60 : d + 59];
      }
      a *= g;
    }
    a *= 0.01f;
    t[k] = (a > 1e-7f || a < -1e-7f) ? a : 0.0f;
  }
}

void FrameBuilder::amplitudes(int frame, float* t) const { frameAmplitudes(frame, waveGain_, filterGain_, map_, t); }

bool FrameBuilder::sumFrame(const float* t, const int* shift, const float* const* sines, float* out) {
  const WorkMemory work(sumWorkBytes());
  if (work.data() == nullptr) return false;
  sumFrames(1, &t, shift, sines, &out, static_cast<unsigned char*>(work.data()));
  return true;
}

int FrameBuilder::planSlots(uint8_t slotOf[frames::kFrames]) const {
  // Into the rows the build reads, where there is memory for them.
  float* const kept = rows();
  float spare[2][kAmps];
  auto row = [&](int i) { return kept != nullptr ? kept + static_cast<size_t>(i) * kAmps : spare[i & 1]; };
  slotOf[0] = 0;
  int slots = 1;
  for (int i = 1; i <= frames::kLastFrame; ++i) {
    float* t = row(i);
    amplitudes(i, t);
    if (i > 1 && std::memcmp(t, row(i - 1), sizeof(float) * kAmps) == 0) {
      slotOf[i] = slotOf[i - 1];
    } else {
      slotOf[i] = static_cast<uint8_t>(slots++);
    }
  }
  if (kept != nullptr) {
    amplitudes(0, row(0));
    rowsFirst_ = 0;
    rowsLast_ = frames::kLastFrame;
  }
  return slots;
}

int FrameBuilder::build(FrameStore& store, const float* const* sines, int first, int last) const {
  if (!store.ok() || !sines) return -1;
  first = std::clamp(first, 0, frames::kLastFrame);
  last = std::clamp(last, first, frames::kLastFrame);
  float* const kept = rows();
  if (kept == nullptr) return -1;
  auto row = [&](int i) { return kept + static_cast<size_t>(i) * kAmps; };
  if (first < rowsFirst_ || last > rowsLast_) {
    for (int i = first; i <= last; ++i) amplitudes(i, row(i));
    rowsFirst_ = first;
    rowsLast_ = last;
  }
  int source[frames::kFrames];  // the summed frame that frame i equals
  int summed[frames::kFrames];
  int sums = 0;
  for (int i = first; i <= last; ++i) {
    if (i == first || std::memcmp(row(i), row(i - 1), sizeof(float) * kAmps) != 0) {
      summed[sums++] = i;
      source[i] = i;
    } else {
      source[i] = source[i - 1];
    }
  }
  const float* amp[frames::kFrames] = {};  // the first `sums` are read
  float* out[frames::kFrames];
  for (int f = 0; f < sums; ++f) {
    amp[f] = row(summed[f]);
    out[f] = store.frame(summed[f]);
  }
  sumFrames(sums, amp, shift_, sines, out, reinterpret_cast<unsigned char*>(kept) + kRowsBytes);
  for (int i = first; i <= last; ++i) {
    float* to = store.frame(i);
    const float* from = store.frame(source[i]);
    if (to != from) FrameStore::writeBlock(to, from, frames::kFrameFloats);
  }
  return sums;
}
