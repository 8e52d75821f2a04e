#pragma once
// Buses and a synth stand-in for driving effect stages block by block.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Part_c.h"
#include "framework/SynthServices.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"

namespace fxtest {

// Forwards a parameter change to the part's update, as the synth's hub does.
class RigSynth : public SynthServices {
public:
  void updateInstanceOfPart(int copy, Part_c* part, int index) override { part->update(1, copy, index); }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  double noteLengthSeconds(int) override { return 0.5; }
};

// A stereo bus of its own buffers.
class Bus {
public:
  explicit Bus(int length = 128, const char* name = "bus") { bus.configure(name, length, 2, SharedZeroBlock, false, true); }
  void begin(int n) { bus.beginBlock(n); }
  // Writes n frames into the bus (begun for at least n) and commits them as stereo.
  void write(const float* left, const float* right, int n) {
    float *l = nullptr, *r = nullptr;
    if (!bus.stereoWritePointers(&l, &r)) return;
    for (int i = 0; i < n; ++i) {
      l[i] = left[i];
      r[i] = right[i];
    }
    bus.commitStereo();
  }
  void write(const std::vector<float>& left, const std::vector<float>& right) {
    write(left.data(), right.data(), static_cast<int>(left.size()));
  }
  // n frames of each channel; empty vectors when the bus gives no reader.
  std::vector<float> read(int channel, int n) {
    float *l = nullptr, *r = nullptr;
    if (!bus.stereoReadPointers(&l, &r)) return {};
    const float* p = channel == 0 ? l : r;
    return std::vector<float>(p, p + n);
  }
  InBuffer2_c bus;
};

// Ties a part to its buses and a rate, declares its parameters (the part owns the set).
inline void setUp(Part_c& part, Bus* in, Bus* out, float rate, RigSynth* synth) {
  if (synth != nullptr) part.attach(synth, nullptr);
  ParaSet_c* slot = nullptr;
  part.declareParameters(&slot, 1);
  part.setInputBus(in != nullptr ? &in->bus : nullptr);
  part.setOutputBuses(out != nullptr ? &out->bus : nullptr, nullptr);
  part.setSampleRate(rate);
}

inline double rms(const std::vector<float>& v, size_t from = 0) {
  double s = 0.0;
  size_t n = 0;
  for (size_t i = from; i < v.size(); ++i, ++n) s += double(v[i]) * v[i];
  return n ? std::sqrt(s / double(n)) : 0.0;
}

inline double toDb(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace fxtest
