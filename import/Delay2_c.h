#pragma once
#include <cstdint>

#include "effects/VariatorInst_c.h"

// The sister format's modulated delay.
// A parameter container of the preset import: it reads records of part id 'VD02' and is never
// registered, given a sample rate, sent notes or rendered.
class Delay2_c : public VariatorInst_c {
 public:
  static constexpr int32_t kPartId = partId("VD02");
  static constexpr int kParameterCount = 12;

  ~Delay2_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
