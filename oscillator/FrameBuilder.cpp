#include "oscillator/FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oscillator/LevelArray_c.h"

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

// dst[n] += t * src[n] for n < len, four lanes at a time. With contraction off this is the
// same multiply and add per sample as the scalar loop, so results are identical.
typedef float v4sf __attribute__((vector_size(16)));

inline void addScaled(float* __restrict dst, const float* __restrict src, float t, int len) {
  const v4sf tv = {t, t, t, t};
  int n = 0;
  for (; n + 8 <= len; n += 8) {
    v4sf d0, d1, s0, s1;
    std::memcpy(&d0, dst + n, 16);
    std::memcpy(&d1, dst + n + 4, 16);
    std::memcpy(&s0, src + n, 16);
    std::memcpy(&s1, src + n + 4, 16);
    d0 = d0 + tv * s0;
    d1 = d1 + tv * s1;
    std::memcpy(dst + n, &d0, 16);
    std::memcpy(dst + n + 4, &d1, 16);
  }
  for (; n < len; ++n) dst[n] = dst[n] + t * src[n];
}

// acc[n] += t * table[(n + u) mod 2048]
inline void addHarmonic(float* acc, const float* table, int u, float t) {
  u &= frames::kPeriod - 1;
  addScaled(acc, table + u, t, frames::kPeriod - u);
  addScaled(acc + (frames::kPeriod - u), table, t, u);
}

}  // namespace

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

void FrameBuilder::sumFrame(const float* t, const int* shift, const float* const* sines, float* out) {
  const BandLevel* bl = frames::bandLevels();
  float* acc = out;  // BandLevel 0 is the accumulator itself
  std::memset(acc, 0, sizeof(float) * frames::kPeriod);
  for (int b = frames::kBandLevels - 1; b >= 0; --b) {
    int lo = b == frames::kBandLevels - 1 ? 1 : bl[b + 1].harmonics + 1;
    for (int k = lo; k <= bl[b].harmonics; ++k)
      if (t[k] != 0.0f) addHarmonic(acc, sines[k - 1], shift[k], t[k]);
    if (b >= 1) {
      float* dst = out + bl[b].offset;
      const int dec = bl[b].decimation;
      for (int j = 0; j < bl[b].length; ++j) dst[j] = acc[j * dec];
    }
  }
}

void FrameBuilder::build(FrameStore& store, const LevelArray_c& wave, const LevelArray_c& filter,
                         const SemitoneMap& map, const float* const* sines, int first, int last) {
  if (!store.ok() || !sines) return;
  first = std::clamp(first, 0, frames::kLastFrame);
  last = std::clamp(last, first, frames::kLastFrame);

  float waveGain[frames::kHarmonics + 1];
  int shift[frames::kHarmonics + 1];
  float filterGain[241];
  waveGain[0] = 0.0f;
  shift[0] = 0;
  for (int k = 1; k <= frames::kHarmonics; ++k) {
    waveGain[k] = wave.levelLinear(k);
    float p = wave.phaseAt(k);
    if (p < 0.0f) p = 0.0f;
    double x = static_cast<double>(static_cast<float>(p * 2048.0f));
    shift[k] = static_cast<int>(x / k + 0.25);
  }
  for (int i = 0; i < 241; ++i) filterGain[i] = filter.levelLinear(i);

  float t[frames::kHarmonics + 1];
  float prev[frames::kHarmonics + 1];
  bool havePrev = false;
  for (int i = first; i <= last; ++i) {
    frameAmplitudes(i, waveGain, filterGain, map, t);
    if (!havePrev || std::memcmp(t, prev, sizeof t) != 0) {
      sumFrame(t, shift, sines, frame_);
      std::memcpy(prev, t, sizeof t);
      havePrev = true;
    }
    FrameStore::writeBlock(store.frame(i), frame_, frames::kFrameFloats);
    store.markBuilt(i, i);
  }
}
