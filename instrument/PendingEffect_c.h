#pragma once
// An FX slot's effect whose type is not written yet: it carries the type's part id, so the
// part registry and the effect bank keep their final layout, but it declares no parameters
// and does no signal work. A slot choosing it is bypassed.
#include <cstdint>

#include "effects/VariatorInst_c.h"

class PendingEffect_c : public VariatorInst_c {
 public:
  void setPartId(int32_t id) { id_ = id; }
  int32_t getId() const override { return id_; }
  // Switched on in a slot it passes the slot's signal on, as a slot switched off does.
  void processBlock(int n) override { bypass(n); }

 private:
  int32_t id_ = 0x20202020;
};
