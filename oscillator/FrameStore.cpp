#include "oscillator/FrameStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "oscillator/SampleOps.h"

namespace frames {
namespace {
struct Table {
  BandLevel b[kBandLevels];
  Table() {
    static const int harmonics[kBandLevels] = {256, 203, 161, 128, 101, 80, 64, 50, 40, 32, 25,
                                               20,  16,  12,  10,  8,   6,  4,  3,  2,  1};
    static const int decimation[kBandLevels] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8,
                                                8, 16, 16, 16, 32, 32, 32, 32, 32, 32};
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

FrameStore::FrameStore() {
  data_ = new (std::nothrow) float[frames::kStoreBytes / sizeof(float)];
  if (data_) std::memset(data_, 0, frames::kStoreBytes);
  std::fill(std::begin(gain_), std::end(gain_), 1.0f);
}

FrameStore::~FrameStore() { delete[] data_; }

void FrameStore::writeBlock(float* dst, const float* src, int count) {
  for (int i = 0; i < count; ++i) write(dst + i, src[i]);
}

void FrameStore::scaleBlock(float* p, size_t count, float gain) {
  for (size_t i = 0; i < count; ++i) write(p + i, p[i] * gain);
}

float FrameStore::peakOf(const float* p, size_t count) {
  // Four running maxima so the loop vectorises; the result is the same maximum.
  float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  size_t i = 0;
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

void FrameStore::markBuilt(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, frames::kLastFrame);
  for (int i = first; i <= last; ++i) gain_[i] = 1.0f;
}

float FrameStore::normalizeFrames(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, frames::kLastFrame);
  if (!data_ || first > last) return 1.0f;
  float peak = 0.0f;  // of the frames as built
  for (int i = first; i <= last; ++i) {
    const float p = peakOf(frame(i), frames::kFrameFloats);
    peak = std::max(peak, gain_[i] > 0.0f ? p / gain_[i] : p);
  }
  const float gain = sampleops::monoNormalizeGain(peak);
  for (int i = first; i <= last; ++i) {
    // Frames all as built (the usual case) get exactly the block's gain.
    const float g = gain_[i] > 0.0f ? gain / gain_[i] : gain;
    if (g != 1.0f) scaleBlock(frame(i), frames::kFrameFloats, g);
    gain_[i] = gain;
  }
  return gain;
}
