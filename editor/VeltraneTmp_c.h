#pragma once
// The editor-state part: the editor's page, selections and blend controls. Its values are
// never written into programs. Until the editor exists it declares no parameters; the plug-in
// registers it and hands it to the wave stores as their editor state.
#include <cstdint>

#include "framework/Part_c.h"

class VeltraneTmp_c : public Part_c {
 public:
  static constexpr int32_t kId = 0x53544733;  // 'STG3'
  int32_t getId() const override { return kId; }
};
