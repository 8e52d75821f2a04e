/*
 * Fills in parameter descriptors for the tests and supplies a parameter bundled with its own
 * descriptor. Declaring writes to the descriptor itself, so when several parameters share one, the
 * declaration changes the limits for all of them.
 */
#pragma once
#include <string>

#include "framework/ParaDesc_c.h"
#include "framework/Parameter_c.h"

// Declares one parameter the way a module's declaration does, on a parameter whose
// descriptor is given.
inline void declareNumeric(Parameter_c& p, ParamType type, int32_t min, int32_t max, int32_t def,
                           int decimals = 0, uint32_t flags = 0, const char* unit = "", float curve = 0.0f,
                           int displayLength = 0) {
  // Curve goes before flags here, the reverse of this function's own order; each converts silently
  // to the other's type, so a swap would still compile.
  p.declareNumber(type, "Param", unit, min, max, def, decimals, curve, flags, displayLength);
}

inline void declareEnum(Parameter_c& p, ParamType type, const char* entries, int width, int32_t min,
                        int32_t max, int32_t def, const char* const* aliases = nullptr, uint32_t flags = 0) {
  p.declareList(type, "Enum", "", entries, width, min, max, def, aliases, flags);
}

inline void declareText(Parameter_c& p, const char* def, uint32_t flags = 0) {
  ParaDesc_c& d = *p.desc;
  d.type = ParamType::Text;
  d.name = "Text";
  d.entryTexts = def;
  d.flags = flags;
  p.value = 0;
  // A null default still leaves the parameter with an empty text.
  p.setText(def != nullptr ? def : "");
}

inline void declareString(Parameter_c& p) {
  ParaDesc_c& d = *p.desc;
  d.type = ParamType::String;
  d.name = "String";
  d.unit = "";
  d.min = d.max = 0;
  p.value = 0;
}

// A standalone parameter with its own descriptor (released before the descriptor goes).
struct LoneParam {
  // After an override p.desc points elsewhere, while this one keeps the declared limits.
  ParaDesc_c desc;
  Parameter_c p;
  LoneParam() { p.setDesc(&desc); }
  ~LoneParam() { p.release(); }
  std::string show(int32_t v) const {
    std::string s;
    p.formatValue(v, s);
    return s;
  }
};
