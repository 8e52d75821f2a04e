#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class Lock_c;

// One precomputed wave of a wave store: 217 pitch frames of 12,288 floats, each frame
// holding 21 band-limited copies of one period (BandLevels) with fewer harmonics and
// shorter tables. Frame 0 is the wave as drawn, frame i the wave with the Filter applied
// for a fundamental i semitones higher.
//
// Frames that come out the same (a sparse wave below the Filter's window, a flat Filter)
// are kept once: the block holds as many distinct frames (slots) as its builder planned,
// and a map gives each of the 217 frames its slot. The block is allocated without zeroing:
// whoever plans the slots builds every one of them.
//
// Hand-over to the voices: a block is written before it is handed to them (see
// WaveFrameCache) and never changes while they read it, except when a store had no memory
// for a new block and rebuilt its own in place. Writes that may meet a reader go through
// write(), writeBlock() and scaleBlock() and reads by another thread through read(): one
// float at a time never tears (relaxed atomic accesses; the block forms use aligned vector
// stores, which do not tear a float on x86 either). Under ThreadSanitizer the block forms
// write float by float so that the checker sees the same atomic accesses.

struct BandLevel {
  int harmonics;      // highest harmonic held
  int decimation;     // every decimation-th point of the 2048-point period
  int length;         // 2048 / decimation
  int offset;         // first float within a frame
  double upperBound;  // increments below this use this level: 2048 / (harmonics * 4.04)
  float stepFactor;   // 1 / decimation
};

namespace frames {
constexpr int kFrames = 217;
constexpr int kLastFrame = 216;
constexpr int kFrameFloats = 12288;
constexpr int kBandLevels = 21;
constexpr int kPeriod = 2048;
constexpr int kHarmonics = 256;
constexpr size_t kStoreFloats = static_cast<size_t>(kFrames) * kFrameFloats;
constexpr size_t kStoreBytes = kStoreFloats * sizeof(float) + 4;  // 10,665,988: a full block
constexpr size_t kFrameBytes = kFrameFloats * sizeof(float);
// The 21 BandLevels, computed once from the harmonic counts and decimations.
const BandLevel* bandLevels();
}  // namespace frames

class FrameStore {
public:
  // A block of `slots` frames (1..217), 64-byte aligned, not zeroed, with a zeroed cache line
  // after the last (a voice reads each point with the one after it) (a large one comes from
  // the system and is given back when the block goes: see plat::allocateLarge); frame i is in slot i
  // (the last slot for frames beyond it) until setSlot says otherwise. ok() tells whether
  // the allocation worked.
  explicit FrameStore(int slots = frames::kFrames);
  // One frame of memory that stays the caller's (every frame maps to it).
  explicit FrameStore(float* frame);
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  bool ok() const { return data_ != nullptr; }
  int slotCount() const { return slots_; }
  size_t bytes() const { return static_cast<size_t>(slots_) * frames::kFrameBytes; }
  int slotOf(int frame) const { return slot_[clampFrame(frame)]; }
  void setSlot(int frame, int slot);
  void setSlots(const uint8_t slotOf[frames::kFrames]);  // setSlot for every frame
  // The slots of the frame pair a pitch position reads, by its whole part limited to 0..216
  // (see WaveROMVeltrane_c::frameNeighbours): the lower frame's slot | the upper's << 8. Two
  // positions with the same entry read the same tables, so a voice whose frame moves fetches
  // new tables only where the entry changes; where every entry is one (onePair), never.
  const uint16_t* pairSlots() const { return pairSlots_; }
  bool onePair() const { return onePair_; }
  // The first float of frame i (limited to 0..216), or null without memory.
  float* frame(int i) { return data_ ? slotData(slot_[clampFrame(i)]) : nullptr; }
  const float* frame(int i) const { return data_ ? slotData(slot_[clampFrame(i)]) : nullptr; }
  float* slotData(int s) { return data_ + static_cast<size_t>(s) * frames::kFrameFloats; }
  const float* slotData(int s) const { return data_ + static_cast<size_t>(s) * frames::kFrameFloats; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  void clear();  // every slot silent

  // Relaxed atomic access to one sample of any frame block (see the header comment).
  static float read(const float* p) {
    return std::atomic_ref<float>(*const_cast<float*>(p)).load(std::memory_order_relaxed);
  }
  static void write(float* p, float v) { std::atomic_ref<float>(*p).store(v, std::memory_order_relaxed); }
  static void writeBlock(float* dst, const float* src, size_t count);
  static void scaleBlock(float* p, size_t count, float gain);
  // Peak |x| of a block; the building thread is the only writer, so it may read directly.
  static float peakOf(const float* p, size_t count);

  // A large block given back keeps its memory for the next one for a moment (a program change
  // replaces the blocks one after another, and new memory costs the system's zeroing of every
  // page); the store's idle gives it back to the system once no block has been made for
  // `idleMs` milliseconds. The same for the memory builds work in (WorkMemory).
  static void trimSpare(uint32_t idleMs);
  static size_t spareBytes();
  // Test hook: the lock of the frame blocks' spare, for a test to hold it from another thread.
  static Lock_c& spareLockForTesting();

  // normalizeMono over frames first..last together (every slot they use once): one gain
  // from their common peak. Returns the gain.
  float normalizeFrames(int first, int last);

private:
  static int clampFrame(int i) { return i < 0 ? 0 : (i > frames::kLastFrame ? frames::kLastFrame : i); }

  std::unique_ptr<unsigned char[]> small_;  // a frame or a few
  void* large_ = nullptr;                   // more: straight from the system
  size_t largeBytes_ = 0;                   // the size of that memory (a reused one may be larger)
  float* data_ = nullptr;
  int slots_ = 0;
  void notePairs();  // pairSlots_ and onePair_ from slot_

  uint8_t slot_[frames::kFrames];
  uint16_t pairSlots_[frames::kFrames];
  bool onePair_ = true;
};

// Memory a build works in, page-aligned and not zeroed: like a frame block, the last one given
// back is kept for the next build for a moment (see FrameStore::trimSpare), so that the builds
// of a program change reuse one instead of each taking fresh pages from the system.
class WorkMemory {
public:
  explicit WorkMemory(size_t bytes);
  ~WorkMemory();
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;
  void* data() const { return data_; }  // null without memory

private:
  void* data_ = nullptr;
  size_t bytes_ = 0;
};
