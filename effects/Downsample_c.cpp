#include "effects/Downsample_c.h"

#include <algorithm>
#include <cmath>
#include "framework/Sse2.h"

#include "voice/InBuffer2_c.h"

void Downsample_c::setSampleRate(float rate) {
  if (!(rate > 0.0f)) return;
  dc = 60.0f / rate;
  Part_c::setSampleRate(rate);
}

void Downsample_c::declareParameters(ParaSet_c** slot, int copies) { declareVersionOnly(slot, copies); }

void Downsample_c::clearBuffers() { highL = highR = bandL = bandR = lowL = lowR = dcL = dcR = 0.0f; }

void Downsample_c::startNote(int, Note_c, bool) { clearBuffers(); }

bool Downsample_c::open(int n, Block& b) {
  beginBlock();
  InBuffer2_c* in = inputA;
  InBuffer2_c* out = outputA;
  // A silent input with a settled DC blocker leaves the output bus untouched.
  const bool settled = std::fabs(dcL) <= 1e-4f && std::fabs(dcR) <= 1e-4f;
  if (in == nullptr || (in->content() == InBuffer2_c::Content::Empty && settled) || out == nullptr ||
      !in->stereoReadPointers(&b.inL, &b.inR) || !out->stereoWritePointers(&b.outL, &b.outR)) {
    endBlock();
    return false;
  }
  // n output frames take 2n input frames; neither bus may be read or written past its block.
  n = std::clamp(n, 0, kMaxBlock);
  b.n = std::min({n, in->blockLength() / 2, out->blockLength()});
  return true;
}

void Downsample_c::close() {
  outputA->commitStereo();
  endBlock();
}

namespace {

// One channel's state; step() is the filter's equations in their order.
struct State {
  float high, band, low, dc;
};

inline float step(const float* x, State& s, float f, float c) {
  s.high = x[0] - s.low - s.band;
  s.band += f * s.high;
  s.low += f * s.band;
  const float l1 = s.low;
  s.high = x[1] - s.low - s.band;
  s.band += f * s.high;
  s.low += f * s.band;
  const float m = 0.5f * (l1 + s.low);
  const float v = m - s.dc;
  s.dc += c * v;
  return v;
}

}  // namespace

// The two channels go through one loop: each chain waits on its own last result, so side by
// side they take the time of one.
void Downsample_c::run(const Block& b) {
  const float f = kDamping, c = dc;
  State l{highL, bandL, lowL, dcL}, r{highR, bandR, lowR, dcR};
  for (int i = 0; i < b.n; ++i) {
    const float yl = step(b.inL + 2 * i, l, f, c);
    const float yr = step(b.inR + 2 * i, r, f, c);
    b.outL[i] = yl;
    b.outR[i] = yr;
  }
  highL = l.high, bandL = l.band, lowL = l.low, dcL = l.dc;
  highR = r.high, bandR = r.band, lowR = r.low, dcR = r.dc;
}

void Downsample_c::runPair(Downsample_c& a, const Block& ba, Downsample_c& b, const Block& bb) {
  // Lanes: a left, a right, b left, b right; each lane does step()'s operations in its order.
  const int n = std::min(ba.n, bb.n);
  const __m128 f = _mm_set1_ps(kDamping), half = _mm_set1_ps(0.5f);
  const __m128 c = _mm_setr_ps(a.dc, a.dc, b.dc, b.dc);
  __m128 high = _mm_setr_ps(a.highL, a.highR, b.highL, b.highR);
  __m128 band = _mm_setr_ps(a.bandL, a.bandR, b.bandL, b.bandR);
  __m128 low = _mm_setr_ps(a.lowL, a.lowR, b.lowL, b.lowR);
  __m128 dc = _mm_setr_ps(a.dcL, a.dcR, b.dcL, b.dcR);
  for (int i = 0; i < n; ++i) {
    const int j = 2 * i;
    const __m128 x0 = _mm_setr_ps(ba.inL[j], ba.inR[j], bb.inL[j], bb.inR[j]);
    const __m128 x1 = _mm_setr_ps(ba.inL[j + 1], ba.inR[j + 1], bb.inL[j + 1], bb.inR[j + 1]);
    high = _mm_sub_ps(_mm_sub_ps(x0, low), band);
    band = _mm_add_ps(band, _mm_mul_ps(f, high));
    low = _mm_add_ps(low, _mm_mul_ps(f, band));
    const __m128 l1 = low;
    high = _mm_sub_ps(_mm_sub_ps(x1, low), band);
    band = _mm_add_ps(band, _mm_mul_ps(f, high));
    low = _mm_add_ps(low, _mm_mul_ps(f, band));
    const __m128 v = _mm_sub_ps(_mm_mul_ps(half, _mm_add_ps(l1, low)), dc);
    dc = _mm_add_ps(dc, _mm_mul_ps(c, v));
    alignas(16) float y[4];
    _mm_store_ps(y, v);
    ba.outL[i] = y[0];
    ba.outR[i] = y[1];
    bb.outL[i] = y[2];
    bb.outR[i] = y[3];
  }
  alignas(16) float t[4][4];
  _mm_store_ps(t[0], high);
  _mm_store_ps(t[1], band);
  _mm_store_ps(t[2], low);
  _mm_store_ps(t[3], dc);
  a.highL = t[0][0], a.highR = t[0][1], b.highL = t[0][2], b.highR = t[0][3];
  a.bandL = t[1][0], a.bandR = t[1][1], b.bandL = t[1][2], b.bandR = t[1][3];
  a.lowL = t[2][0], a.lowR = t[2][1], b.lowL = t[2][2], b.lowR = t[2][3];
  a.dcL = t[3][0], a.dcR = t[3][1], b.dcL = t[3][2], b.dcR = t[3][3];
  // A shorter bus on one side: the other finishes alone.
  auto rest = [n](Downsample_c& d, const Block& k) {
    if (k.n <= n) return;
    d.run({k.inL + 2 * n, k.inR + 2 * n, k.outL + n, k.outR + n, k.n - n});
  };
  rest(a, ba);
  rest(b, bb);
}

void Downsample_c::processBlock(int n) {
  Block b;
  if (!open(n, b)) return;
  run(b);
  close();
}

void Downsample_c::processBlocks(Downsample_c* list, int count, int n) {
  Downsample_c* waiting = nullptr;
  Block first;
  for (int i = 0; i < count; ++i) {
    Downsample_c& d = list[i];
    Block b;
    if (!d.open(n, b)) continue;
    if (waiting == nullptr) {
      waiting = &d;
      first = b;
      continue;
    }
    runPair(*waiting, first, d, b);
    waiting->close();
    d.close();
    waiting = nullptr;
  }
  if (waiting != nullptr) {
    waiting->run(first);
    waiting->close();
  }
}
