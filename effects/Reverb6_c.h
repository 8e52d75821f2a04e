#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>

#include "effects/VariatorInst_c.h"

// Stereo reverb: the input summed into a mono predelay line with a gliding, interpolated
// read position; sixteen low-pass feedback combs (eight per output, optionally with a slow
// modulation of each comb's delay); two to six allpass diffusers per channel; added to the
// dry signal. Its lines exist only while it is an FX slot's effect.
class Reverb6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VR05");
  enum Param : int {
    kVersion = 0, kOffOn, kUnused, kRevTime, kDamping, kPredelay, kUnusedWet, kFrequency, kModulation, kDiffusors,
    kModDepth, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInPredelay, kInRoomSize, kInDamp, kInputCount };
  static constexpr int kCombs = 16;
  static constexpr int kAllpasses = 12;
  static constexpr int kMaxDiffusors = 6;
  static constexpr float kMinFeedbackExponent = 0.0005f;

  struct Comb {
    float feedback = 0.0f;
    float* ring = nullptr;
    int32_t length = 0;
    int32_t baseLength = 0;  // at 44100 Hz
    int32_t position = 0;
    float rate = 44100.0f;
    float filter = 0.0f;
    float damping = 0.0f;
    int32_t modOffset = 0;    // whole samples the read runs ahead of the write
    float modFraction = 0.0f;
    float modFrequency = 0.0f;
    float modIncrement = 0.0f;
    int32_t modDepth = 16;

    // One sample: returns what the comb held, stores the damped feedback plus u.
    float process(float u, bool modulated) {
      float y;
      if (modulated) {
        // The offset can step outside 0..depth for a sample through the fraction's rounding:
        // the index wraps into the ring from either side.
        int32_t d = modOffset + position;
        if (d >= length)
          d -= length;
        else if (d < 0)
          d += length;
        if (static_cast<uint32_t>(d) >= static_cast<uint32_t>(length)) d = ((d % length) + length) % length;
        const int32_t e = d + 1 < length ? d + 1 : 0;
        y = (1.0f - modFraction) * ring[d] + modFraction * ring[e];
      } else {
        y = ring[position];
      }
      stepModulation();
      filter = (1.0f - damping) * y + damping * filter;
      ring[position] = filter * feedback + u;
      if (++position >= length) position = 0;
      return y;
    }
    // count samples of u; adds each output to sum.
    void run(const float* u, float* sum, int count, bool modulated);
    // The offset runs as a triangle between 0 and the depth at the modulation frequency.
    void stepModulation() {
      advanceModulation();
      if (modOffset > modDepth) {
        modIncrement = -std::fabs(modIncrement);
        advanceModulation();
      } else if (modOffset < 0) {
        modIncrement = std::fabs(modIncrement);
        advanceModulation();
      }
    }
    void advanceModulation() {
      modFraction += modIncrement;
      if (modFraction >= 1.0f) {
        ++modOffset;
        modFraction -= 1.0f;
      }
      if (modFraction < 0.0f) {
        --modOffset;
        modFraction += 1.0f;
      }
    }
  };
  struct Allpass {
    float* ring = nullptr;
    int32_t length = 0;
    int32_t baseLength = 0;
    int32_t position = 0;
    float rate = 44100.0f;

    float process(float x) {
      const float b = ring[position];
      ring[position] = b * 0.5f + x;
      if (++position >= length) position = 0;
      return b - x;
    }
    void run(float* x, int count) {
      for (int i = 0; i < count; ++i) x[i] = process(x[i]);
    }
  };

  Reverb6_c();
  ~Reverb6_c() override;

  void reset() override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void clearBuffers() override;
  int32_t getId() const override { return kId; }
  bool isTempoSynced() const override { return true; }
  void enable() override;
  void advanceSilent(int n) override;
  void controlTick() override;

  bool hasMemory() const;
  void setModDepth(int32_t a);

  const Comb& comb(int k) const { return combs[k & (kCombs - 1)]; }
  const Allpass& allpass(int k) const { return allpasses[k < 0 || k >= kAllpasses ? 0 : k]; }
  int32_t predelaySize() const { return ringSize; }
  float maxPredelay() const { return predelayMax; }
  int32_t predelaySamples() const { return predelayLength.load(std::memory_order_relaxed); }
  float predelayTarget() const { return target; }
  double readPosition() const { return readPos; }
  double readSpeed() const { return speed; }
  int64_t writeIndex() const { return write; }
  float feedbackExponent() const { return exponent; }
  float inputGain() const { return gainIn.load(std::memory_order_relaxed); }
  int32_t diffusorCount() const { return diffusors.load(std::memory_order_relaxed); }

protected:
  void controlUpdate(int remaining) override;  // comb feedback, damping and the predelay servo
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;
  void advanceRun(int count) override;
  void afterBlock() override;
  bool allocateLineMemory(float rate) override;
  void freeLineMemory() override;

private:
  Comb combs[kCombs];
  Allpass allpasses[kAllpasses];
  float* predelay = nullptr;
  int32_t ringSize = 0;
  uint32_t mask = 0;
  int64_t write = 0;
  double readPos = 0.0;
  double speed = 1.0;
  float predelayMax = 0.0f;

  // From the parameters.
  std::atomic<float> timeCoefficient{0.0f};  // 0.029 / reverb time
  std::atomic<float> dampingParameter{0.0f};
  std::atomic<float> gainIn{0.0f};
  std::atomic<int32_t> diffusors{4};
  std::atomic<bool> modulationOn{false};
  std::atomic<int32_t> predelayLength{0};
  std::atomic<int32_t> modDepthParameter{-1};  // -1: none yet

  // Control values.
  float target = 0.0f;
  float exponent = 0.0f;
  float damping = 0.0f;
  int32_t modDepthApplied = -1;
};
