#pragma once
#include <cstdint>

class Part_c;

// One entry of the host-parameter map: which part, parameter and instrument copy a host
// index or an editor control tag addresses. Entries are filled once by the product while it
// opens; an entry is valid only while its index equals its position in the map.
class EPAS_c {
 public:
  static constexpr int kMaxName = 32;  // characters kept of a name

  EPAS_c() = default;
  virtual ~EPAS_c();
  EPAS_c(const EPAS_c&) = delete;
  EPAS_c& operator=(const EPAS_c&) = delete;

  // Fills the entry; nothing for a null name. code: the copy as code mod 1000 (-1 = the
  // edit instrument); codes below 1000 also make setting the entry select that instrument.
  // An empty name leaves the entry without a name.
  void set(int32_t index, const char* name, bool valueHint, int32_t code, Part_c* part, int32_t parameter,
           bool hidden);

  int32_t index = 0;
  char* name = nullptr;  // owned, at most kMaxName characters
  bool valueHint = false;
  int32_t copy = 0;      // -1 = the edit instrument
  int32_t group = 0;
  bool select = false;
  Part_c* part = nullptr;
  int32_t parameter = 0; // -1 = none
  bool hidden = false;
};
