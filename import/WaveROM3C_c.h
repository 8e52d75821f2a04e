#pragma once
#include <cstdint>

#include "framework/CodedEnuData_c.h"
#include "oscillator/WaveBase_c.h"

// The sister format's wave store; nothing of it is used beyond its derived wave set.
class WaveROM3_c : public WaveBase_c {
 public:
  ~WaveROM3_c() override = default;
};

// The sister format's wave set: two of its 101 named stock waves, an octave range for each
// and the balance between them. A parameter container of the preset import ('TM01'
// records); it holds no wave data and is never registered or rendered.
class WaveROM3C_c : public WaveROM3_c {
 public:
  static constexpr int32_t kPartId = partId("TM01");
  static constexpr int kParameterCount = 6;
  static constexpr int kWaves = 101;
  static constexpr int kWaveWidth = 18;

  enum Param : int { Version = 0, Wave1, Range1, Wave2, Range2, Balance };

  ~WaveROM3C_c() override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }

  // Code text ("Classic  $Sawtooth") and display name ("Sawtooth          ") of wave 0..100.
  static const char* waveCode(int wave);
  static const char* waveName(int wave);
  const CodedEnuData_c& waveList() const { return waveList_; }

 private:
  CodedEnuData_c waveList_;
};
