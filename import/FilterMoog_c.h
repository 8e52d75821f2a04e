#pragma once
#include <cstdint>

#include "import/VariatorTone_c.h"

// The sister format's ladder filter.
// A parameter container of the preset import: it reads records of part id 'VF01' and is never
// registered, given a sample rate, sent notes or rendered.
class FilterMoog_c : public VariatorTone_c {
 public:
  static constexpr int32_t kPartId = partId("VF01");
  static constexpr int kParameterCount = 8;

  ~FilterMoog_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
