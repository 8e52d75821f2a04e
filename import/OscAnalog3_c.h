#pragma once
#include <cstdint>

#include "oscillator/Generator_c.h"

// The sister format's analog oscillator.
// A parameter container of the preset import: it reads records of part id 'GO02' and is never
// registered, given a sample rate, sent notes or rendered.
class OscAnalog3_c : public Generator_c {
 public:
  static constexpr int32_t kPartId = partId("GO02");
  static constexpr int kParameterCount = 15;

  ~OscAnalog3_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
