/*
 * Gives the base-class tests an effect whose output can be worked out by hand. A parameter change
 * sets the wet target, a control tick fetches both inputs and aims the smoothed wet level, and
 * each frame then uses those values. With lines held, the ring is allocated, cleared and freed
 * through the overrides below, and the effect is active only while it exists.
 */
#pragma once
// A tiny effect on the base skeleton: output = input x wet x (1 + input 0) x input 1, plus an
// echo read from a delay line when it holds lines. Records where its control ticks fell.
#include <atomic>
#include <vector>

#include "effects/VariatorInst_c.h"

namespace fxtest {

class TestEffect : public VariatorInst_c {
public:
  static constexpr int kRing = 1024;
  enum Param : int { kVersion = 0, kWet, kParamCount };

  // Done here and not left to the base constructor, where a virtual call would not yet reach this
  // class's isModInputAdditive.
  explicit TestEffect(bool withLines = false) {
    setModInputCount(2);
    resetModInputs();
    if (withLines) setHoldsLines(true);
  }
  ~TestEffect() override { freeLineMemory(); }

  bool isModInputAdditive(int i) const override { return i != 1; }
  int32_t getId() const override { return partId("TFX1"); }

  void declareParameters(ParaSet_c** slot, int copies) override {
    createParaSet(slot, copies, kParamCount);
    if (paraSet == nullptr || paraSet->isInitialised()) return;
    Parameter_c* p = paraSet->getCopy(0);
    p[kVersion].declareVersion();
    p[kWet].declareNumber(ParamType::Integer, "Wet", "%", 0, 100, 100, 2);
    paraSet->initCopies();
  }
  void update(int, int, int) override {
    if (copyParams != nullptr) wetTarget = copyParams[kWet].scaled;
  }
  void updateActive(int) override {
    active = holdsLines() ? (ring != nullptr && sampleRate > 11000.0f) : true;
  }
  void clearBuffers() override {
    if (ring == nullptr) return;
    for (int i = 0; i < kRing; ++i) ring[i] = 0.0f;
    write = kRing;
  }
  void controlTick() override {
    mod0 = nextModValue(0);
    mod1 = nextModValue(1);
    if (trace) {
      tickSamples.push_back(controlCounter());
      modSeen.push_back(mod0);
    }
    wet.aim(wetBlock, kWetSlewLimit);
  }
  // Reads before it writes, so the echo is the left input 100 frames ago: at write = 1024 it reads
  // slot 924 and fills slot 0. The mask needs kRing to be a power of two. The echo skips the gain.
  void processFrame(float inL, float inR, float, float*& outL, float*& outR) override {
    float echo = 0.0f;
    if (ring != nullptr) {
      echo = ring[(write - 100) & (kRing - 1)];
      ring[write & (kRing - 1)] = inL;
      ++write;
    }
    const float g = wet.value * (1.0f + mod0) * mod1;
    addSample(outL, inL * g + echo);
    addSample(outR, inR * g);
  }

  // Poisons the ring before it goes, so a block still reading it would show NaN.
  void freeLineMemory() override {
    float* r = ring;
    if (r == nullptr) return;
    for (int i = 0; i < kRing + 16; ++i) r[i] = NAN;
    ring = nullptr;
    freeFloatBuffer(r);
  }
  bool allocateLineMemory(float) override {
    ring = allocFloatBuffer(kRing);
    ++allocations;
    return ring != nullptr;
  }

  void clearTrace() {
    tickSamples.clear();
    modSeen.clear();
  }
  // Sets level, block value and target together and stops the ramp, so no glide is left over.
  void setWet(float w) { wet.value = wetBlock = wetTarget = w; wet.increment = 0.0f; }
  float targetWet() const { return wetTarget; }
  float* lines() const { return ring; }

  bool trace = true;
  std::vector<int32_t> tickSamples;
  std::vector<float> modSeen;
  float mod0 = 0.0f, mod1 = 1.0f;
  int allocations = 0;

private:
  float* ring = nullptr;
  int64_t write = 0;
};

}  // namespace fxtest
