#pragma once
#include <cstdint>

#include "effects/VariatorInst_c.h"

// The sister format's chorus.
// A parameter container of the preset import: it reads records of part id 'VCH1' and is never
// registered, given a sample rate, sent notes or rendered.
class Chorus2_c : public VariatorInst_c {
 public:
  static constexpr int32_t kPartId = partId("VCH1");
  static constexpr int kParameterCount = 9;

  ~Chorus2_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
