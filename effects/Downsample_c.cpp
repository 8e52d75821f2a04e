#include "effects/Downsample_c.h"

#include <algorithm>
#include <cmath>

#include "voice/InBuffer2_c.h"

void Downsample_c::setSampleRate(float rate) {
  if (!(rate > 0.0f)) return;
  dc = 60.0f / rate;
  Part_c::setSampleRate(rate);
}

void Downsample_c::declareParameters(ParaSet_c** slot, int copies) { declareVersionOnly(slot, copies); }

void Downsample_c::clearBuffers() { highL = highR = bandL = bandR = lowL = lowR = dcL = dcR = 0.0f; }

void Downsample_c::startNote(int, Note_c, bool) { clearBuffers(); }

void Downsample_c::processBlock(int n) {
  beginBlock();
  InBuffer2_c* in = inputA;
  InBuffer2_c* out = outputA;
  // A silent input with a settled DC blocker leaves the output bus untouched.
  const bool settled = std::fabs(dcL) <= 1e-4f && std::fabs(dcR) <= 1e-4f;
  float* inL = nullptr;
  float* inR = nullptr;
  float* outL = nullptr;
  float* outR = nullptr;
  if (in == nullptr || (in->content() == InBuffer2_c::Content::Empty && settled) || out == nullptr ||
      !in->stereoReadPointers(&inL, &inR) || !out->stereoWritePointers(&outL, &outR)) {
    endBlock();
    return;
  }
  // n output frames take 2n input frames; neither bus may be read or written past its block.
  n = std::clamp(n, 0, kMaxBlock);
  n = std::min({n, in->blockLength() / 2, out->blockLength()});
  const float f = kDamping;
  const float c = dc;
  // One channel's step, in the order of the filter's equations. The two channels go through
  // the same loop: each one's chain waits on its own last result, so side by side they take
  // the time of one.
  struct State {
    float high, band, low, dc;
  };
  auto step = [f, c](const float* x, State& s) {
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
  };
  State l{highL, bandL, lowL, dcL}, r{highR, bandR, lowR, dcR};
  for (int i = 0; i < n; ++i) {
    const float yl = step(inL + 2 * i, l);
    const float yr = step(inR + 2 * i, r);
    outL[i] = yl;
    outR[i] = yr;
  }
  highL = l.high, bandL = l.band, lowL = l.low, dcL = l.dc;
  highR = r.high, bandR = r.band, lowR = r.low, dcR = r.dc;
  out->commitStereo();
  endBlock();
}
