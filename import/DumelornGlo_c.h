#pragma once
#include <cstdint>

#include "framework/CodedEnuData_c.h"
#include "framework/Part_c.h"

// The sister format's global record ('SYG2'): program name, main volume, the 24 modulation
// slots, the types, switches, routes and volumes of its four generators, its two filters,
// the kinds of its eight envelopes, its four effect slots, voices and spreads. A parameter
// container of the preset import, never registered; only reading a record changes it.
class DumelornGlo_c : public Part_c {
 public:
  static constexpr int32_t kPartId = partId("SYG2");
  static constexpr int kParameterCount = 170;
  static constexpr int kModSlots = 24;
  static constexpr int kGenerators = 4;
  static constexpr int kFilters = 2;
  static constexpr int kEnvelopes = 8;

  enum Param : int {
    Version = 0,
    PrgName = 1,
    MainVol = 2,
    ScaleCentre = 3,
    ModSource = 4,    // + slot
    ModAmount = 28,   // + slot
    ModDest = 52,     // + slot
    LfoPerm = 81,     // + LFO 0..3
    GenType = 85,     // + 4 n
    GenOn = 86,       // + 4 n
    GenRoute = 87,    // + 4 n
    GenVolume = 88,   // + 4 n
    VarType = 101,    // + 3 k
    VarOn = 102,      // + 3 k
    VarRoute = 103,   // + 3 k
    EnvDepth = 108,   // + 2 k
    EnvInvert = 109,  // + 2 k
    EnvType = 115,    // + e
    EffType = 123,    // + 2 e, effects 0 and 1
    EffOn = 124,      // + 2 e, effects 0 and 1
    Exactness = 127,
    Voices = 132,
    EnvLegato = 133,
    VarPan = 134,     // + k
    VelToVol = 136,
    VelToFilCut = 137,  // + k
    VarBalance = 142,
    LfoPermRetrigger = 149,  // + LFO 0..3
    FxRoute = 154,    // + e, effects 0..2 ("Fx 2" / "Out ")
    LateEffType = 161,  // + 2 (e - 2), effects 2 and 3
    LateEffOn = 162,    // + 2 (e - 2), effects 2 and 3
    Spread = 165,       // + oscillator 0..3
    MatrixSel = 169,
  };
  static constexpr int genType(int n) { return GenType + 4 * n; }
  static constexpr int genOn(int n) { return GenOn + 4 * n; }
  static constexpr int genRoute(int n) { return GenRoute + 4 * n; }
  static constexpr int genVolume(int n) { return GenVolume + 4 * n; }
  static constexpr int varType(int k) { return VarType + 3 * k; }
  static constexpr int varOn(int k) { return VarOn + 3 * k; }
  static constexpr int varRoute(int k) { return VarRoute + 3 * k; }
  // Effects 0..3: 0 and 1 early in the table, 2 and 3 near its end.
  static constexpr int effType(int e) { return e < 2 ? EffType + 2 * e : LateEffType + 2 * (e - 2); }
  static constexpr int effOn(int e) { return effType(e) + 1; }

  ~DumelornGlo_c() override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kPartId; }

  const CodedEnuData_c& sourceRows() const { return sources_; }
  const CodedEnuData_c& destinationRows() const { return destinations_; }

 private:
  CodedEnuData_c sources_;
  CodedEnuData_c destinations_;
};
