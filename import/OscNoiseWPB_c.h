#pragma once
#include <cstdint>

#include "oscillator/Generator_c.h"

// The sister format's noise oscillator.
// A parameter container of the preset import: it reads records of part id 'GCN1' and is never
// registered, given a sample rate, sent notes or rendered.
class OscNoiseWPB_c : public Generator_c {
 public:
  static constexpr int32_t kPartId = partId("GCN1");
  static constexpr int kParameterCount = 3;

  ~OscNoiseWPB_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
  // Active only when it could play: declared, bound to its input, with a rate above 22000 Hz.
  void updateActive(int reason) override;
};
