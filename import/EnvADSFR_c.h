#pragma once
#include <cstdint>

#include "voice/Envelope_c.h"

// The sister format's attack, decay, sustain, fall and release envelope.
// A parameter container of the preset import: it reads records of part id 'ME03' and is never
// registered, given a sample rate, sent notes or rendered.
class EnvADSFR_c : public Envelope_c {
 public:
  static constexpr int32_t kPartId = partId("ME03");
  static constexpr int kParameterCount = 19;

  ~EnvADSFR_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
};
