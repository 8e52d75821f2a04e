#pragma once
#include <cstdint>

#include "framework/Part_c.h"

// One row of an insert effect's parameter table, in declaration order: numbers give their
// decimals in `width`, lists the width of one entry text and their entries.
struct EffectParamRow {
  ParamType type;
  const char* name;
  const char* unit;
  int32_t min, max, def;
  int width;
  float curve;
  const char* entries;  // lists only
  uint32_t flags = 0;
};

// Declares rows 0..count-1 into p (copy 0 of a fresh set).
inline void declareEffectRows(Parameter_c* p, const EffectParamRow* rows, int count) {
  if (p == nullptr || rows == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const EffectParamRow& r = rows[i];
    if (r.type == ParamType::Enumeration || r.type == ParamType::OnOff || r.type == ParamType::Text)
      p[i].declareList(r.type, r.name, r.unit, r.entries, r.width, r.min, r.max, r.def, nullptr, r.flags);
    else
      p[i].declareNumber(r.type, r.name, r.unit, r.min, r.max, r.def, r.width, r.curve, r.flags);
  }
}

// A parameter's stored value held to its declared range (a value from outside data may lie
// beyond it), and its scaled form.
inline int32_t valueInRange(const Parameter_c& p) {
  const int32_t v = p.value;
  if (p.desc == nullptr) return v;
  return v < p.desc->min ? p.desc->min : (v > p.desc->max ? p.desc->max : v);
}
inline float scaledInRange(const Parameter_c& p) {
  return p.desc == nullptr ? p.scaled.load() : static_cast<float>(valueInRange(p)) * p.desc->scale;
}

// Creates the part's parameter set and, unless it was initialised already, declares copy 0
// from the rows (then `extra`, for what rows cannot say) and copies it to the others.
// Returns copy 0 (null without a set), for effects that adjust it before activating.
inline Parameter_c* declareEffectRowsOnce(Part_c& part, ParaSet_c** slot, int copies, const EffectParamRow* rows,
                                          int count, void (*extra)(Parameter_c*) = nullptr) {
  part.createParaSet(slot, copies, count);
  ParaSet_c* set = part.getParaSet();
  if (set == nullptr) return nullptr;
  Parameter_c* p = set->getCopy(0);
  if (p == nullptr || set->isInitialised()) return p;
  declareEffectRows(p, rows, count);
  if (extra != nullptr) extra(p);
  set->initCopies();
  return p;
}

// An effect's declareParameters: declares the rows once, then activates. Returns copy 0.
inline Parameter_c* declareEffectParameters(Part_c& part, ParaSet_c** slot, int copies, const EffectParamRow* rows,
                                            int count, void (*extra)(Parameter_c*) = nullptr) {
  Parameter_c* p = declareEffectRowsOnce(part, slot, copies, rows, count, extra);
  if (p != nullptr) part.activate(UpdateReset);
  return p;
}
