#pragma once
#include <cstdint>

// Many objects carry on with less when an allocation of theirs is refused (a ring without
// room, a lock without a mutex, a list without entries). While a plug-in is made, such an
// object is not good enough: each refused allocation is counted on the thread that asked for
// it, and the entry compares the count around a creation and hands no plug-in to the host
// when it moved.
class AllocationShortage {
 public:
  // One allocation refused on this thread.
  static void note();
  // Allocations refused on this thread so far.
  static uint32_t count();
  // Counts a refusal when p is null; answers p.
  template <typename T>
  static T* check(T* p) {
    if (p == nullptr) note();
    return p;
  }
};
