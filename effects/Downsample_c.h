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

  float dcCoefficient() const { return dc; }
  float dcState(int channel) const { return channel == 0 ? dcL : dcR; }

private:
  float dc = 0.001f;  // DC-blocker coefficient, 60 / rate
  float highL = 0.0f, highR = 0.0f;
  float bandL = 0.0f, bandR = 0.0f;
  float lowL = 0.0f, lowR = 0.0f;
  float dcL = 0.0f, dcR = 0.0f;
};
