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
  auto channel = [&](const float* x, float* y, float& high, float& band, float& low, float& state) {
    for (int i = 0; i < n; ++i) {
      high = x[0] - low - band;
      band += f * high;
      low += f * band;
      const float l1 = low;
      high = x[1] - low - band;
      band += f * high;
      low += f * band;
      x += 2;
      const float m = 0.5f * (l1 + low);
      const float v = m - state;
      state += c * v;
      *y++ = v;
    }
  };
  channel(inL, outL, highL, bandL, lowL, dcL);
  channel(inR, outR, highR, bandR, lowR, dcR);
  out->commitStereo();
  endBlock();
}
