#pragma once
#include "effects/VariatorBase_c.h"

// Base of the per-voice processors of the sister format (its filters and pan). In this
// system they only hold the parameters the preset import reads from their records.
class VariatorTone_c : public VariatorBase_c {
 public:
  ~VariatorTone_c() override = default;
};
