#pragma once
#include <cstdint>

#include "voice/Modulator_c.h"

// The sister format's LFO.
// A parameter container of the preset import: it reads records of part id 'ML01' and is never
// registered, given a sample rate, sent notes or rendered.
class AdvLFO_c : public Modulator_c {
 public:
  static constexpr int32_t kPartId = partId("ML01");
  static constexpr int kParameterCount = 13;

  ~AdvLFO_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
