/*
 * Fills a host-parameter map entry, which owns a shortened copy of its name.
 */
#include "shell/EPAS_c.h"

#include <cstring>
#include <new>

EPAS_c::~EPAS_c() { delete[] name; }

void EPAS_c::set(int32_t newIndex, const char* newName, bool hint, int32_t code, Part_c* target, int32_t param,
                 bool hide) {
  if (newName == nullptr) return;
  index = newIndex;
  delete[] name;
  name = nullptr;
  size_t n = std::strlen(newName);
  if (n > 0) {
    if (n > static_cast<size_t>(kMaxName)) n = kMaxName;
    name = new (std::nothrow) char[n + 1];
    if (name != nullptr) {
      std::memcpy(name, newName, n);
      name[n] = '\0';
    }
  }
  valueHint = hint;
  // The remainder keeps its sign: code -1 gives copy -1 and selects, while 1002 gives copy 2
  // without selecting.
  copy = code % 1000;
  select = code < 1000;
  group = 0;
  part = target;
  parameter = param;
  hidden = hide;
}
