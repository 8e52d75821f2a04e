#pragma once
#include <cstdint>

#include "effects/VariatorInst_c.h"

// Brings one bus rendered at twice the host rate back to the host rate: a state-variable
// low-pass at the double rate, the average of each pair of its outputs, then a DC blocker.
// Its input bus holds 2n frames for n output frames. No user parameters.
class Downsample_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VDO1");
  static constexpr float kDamping = 0.70711f;

  Downsample_c() = default;

  void setSampleRate(float rate) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void clearBuffers() override;
  int32_t getId() const override { return kId; }
  void startNote(int copy, Note_c note, bool retrigger) override;
  void processBlock(int n) override;
  // The blocks of `count` downsamplers, as each one's processBlock would run them; two at a
  // time where the processor has four float lanes (their four chains then run side by side).
  static void processBlocks(Downsample_c* list, int count, int n);

  float dcCoefficient() const { return dc; }
  float dcState(int channel) const { return channel == 0 ? dcL : dcR; }

private:
  // One block's buses and length; open() returns false (block ended) when there is nothing to do.
  struct Block {
    float* inL = nullptr;
    float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    int n = 0;
  };
  bool open(int n, Block& b);
  void close();
  void run(const Block& b);
  static void runPair(Downsample_c& a, const Block& ba, Downsample_c& b, const Block& bb);

  float dc = 0.001f;  // DC-blocker coefficient, 60 / rate
  float highL = 0.0f, highR = 0.0f;
  float bandL = 0.0f, bandR = 0.0f;
  float lowL = 0.0f, lowR = 0.0f;
  float dcL = 0.0f, dcR = 0.0f;
};
