#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// One precomputed wave of a wave store: 217 pitch frames of 12,288 floats, each frame
// holding 21 band-limited copies of one period (BandLevels) with fewer harmonics and
// shorter tables. Frame 0 is the wave as drawn, frame i the wave with the Filter applied
// for a fundamental i semitones higher.
//
// Hand-over between the building thread and the voices: a block is allocated once and
// never moved or freed while its store lives; a rebuild only changes sample values in
// place. Every write after construction goes through write() and every read by another
// thread through read(), both relaxed atomic accesses of one float: a voice may see a mix
// of old and new samples during a rebuild (never a torn float), nothing waits, and there
// is no data race. On x86 both compile to plain moves.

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
constexpr size_t kStoreBytes = kStoreFloats * sizeof(float) + 4;  // 10,665,988
// The 21 BandLevels, computed once from the harmonic counts and decimations.
const BandLevel* bandLevels();
}  // namespace frames

class FrameStore {
public:
  FrameStore();  // allocates and zeroes the block; ok() tells whether that worked
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  bool ok() const { return data_ != nullptr; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  float* frame(int i) { return data_ ? data_ + static_cast<size_t>(i) * frames::kFrameFloats : nullptr; }
  const float* frame(int i) const {
    return data_ ? data_ + static_cast<size_t>(i) * frames::kFrameFloats : nullptr;
  }

  // Relaxed atomic access to one sample of any frame block (see the header comment).
  static float read(const float* p) {
    return std::atomic_ref<float>(*const_cast<float*>(p)).load(std::memory_order_relaxed);
  }
  static void write(float* p, float v) { std::atomic_ref<float>(*p).store(v, std::memory_order_relaxed); }
  static void writeBlock(float* dst, const float* src, int count);
  static void scaleBlock(float* p, size_t count, float gain);
  // Peak |x| of a block; the building thread is the only writer, so it may read directly.
  static float peakOf(const float* p, size_t count);

  // Frames first..last now hold samples as built (no gain applied yet). Every writer of
  // whole frames calls this, so normalizeFrames knows what each frame already carries.
  void markBuilt(int first, int last);

  // normalizeMono over frames first..last together, as if they all held samples as built:
  // the peak is taken after undoing each frame's own gain, and every frame ends with the
  // one gain the block needs. Returns that gain (relative to frames as built).
  float normalizeFrames(int first, int last);

private:
  float* data_ = nullptr;
  // Gain each frame carries since it was last built. A stepped rebuild can be overtaken by a
  // full one, so frames built raw may sit next to normalised ones when a block is
  // normalised; without this the already-normalised frames would set the peak and the raw
  // ones would stay far too quiet.
  float gain_[frames::kFrames];
};
