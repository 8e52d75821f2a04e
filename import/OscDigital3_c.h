#pragma once
#include <cstdint>

#include "oscillator/Generator_c.h"

class WaveROM3C_c;

// The sister format's digital (wavetable) oscillator.
// A parameter container of the preset import: it reads records of part id 'GOD2' and is never
// registered, given a sample rate, sent notes or rendered.
class OscDigital3_c : public Generator_c {
 public:
  static constexpr int32_t kPartId = partId("GOD2");
  static constexpr int kParameterCount = 9;

  ~OscDigital3_c() override = default;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }
  // Active only when it could play: declared, bound to its input and waves, with a rate.
  void updateActive(int reason) override;

  void setWaveSource(WaveROM3C_c* waves) { waves_ = waves; }
  WaveROM3C_c* waveSource() const { return waves_; }

 private:
  WaveROM3C_c* waves_ = nullptr;
};
