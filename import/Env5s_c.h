#pragma once
#include <cstdint>

#include "voice/Envelope_c.h"

// The sister format's five-stage envelope (four breakpoints and a release).
// A parameter container of the preset import: it reads records of part id 'ME07' and is never
// registered, given a sample rate, sent notes or rendered.
class Env5s_c : public Envelope_c {
 public:
  static constexpr int32_t kPartId = partId("ME07");
  static constexpr int kParameterCount = 21;

  ~Env5s_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
