#pragma once
#include <cstdint>

#include "import/VariatorTone_c.h"

// The sister format's comb filter.
// A parameter container of the preset import: it reads records of part id 'VCM0' and is never
// registered, given a sample rate, sent notes or rendered.
class FilterCM_c : public VariatorTone_c {
 public:
  static constexpr int32_t kPartId = partId("VCM0");
  static constexpr int kParameterCount = 5;

  ~FilterCM_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
