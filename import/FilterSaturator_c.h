#pragma once
#include <cstdint>

#include "import/VariatorTone_c.h"

// The sister format's saturator.
// A parameter container of the preset import: it reads records of part id 'VSD1' and is never
// registered, given a sample rate, sent notes or rendered.
class FilterSaturator_c : public VariatorTone_c {
 public:
  static constexpr int32_t kPartId = partId("VSD1");
  static constexpr int kParameterCount = 4;

  ~FilterSaturator_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
