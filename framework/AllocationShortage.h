#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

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

// The one way owned memory is had where a refusal must not throw: an empty owner when the
// memory is refused (the refusal counted above), the owner of the new object otherwise. What
// the object's own construction throws goes on to the caller, its memory given back.
template <typename T, typename... Args>
std::unique_ptr<T> makeOwned(Args&&... args) {
  return std::unique_ptr<T>(AllocationShortage::check(new (std::nothrow) T(std::forward<Args>(args)...)));
}

// n elements, value-initialised (numbers and pointers zero).
template <typename T>
std::unique_ptr<T[]> makeOwnedArray(size_t n) {
  return std::unique_ptr<T[]>(AllocationShortage::check(new (std::nothrow) T[n]()));
}

// n elements default-initialised (numbers left as they come): for buffers written before
// they are read.
template <typename T>
std::unique_ptr<T[]> makeOwnedBuffer(size_t n) {
  return std::unique_ptr<T[]>(AllocationShortage::check(new (std::nothrow) T[n]));
}
