#pragma once
#include <atomic>

// A value that one thread writes while others read it, with no ordering between them:
// parameter forms are set by host and editor threads and read by the audio thread once per
// block. Loads and stores are relaxed (plain moves on x86), so readers see a whole old or
// new value and the hot loops pay nothing; the wrapper reads and assigns like the plain type.
template <typename T>
class Relaxed {
public:
  constexpr Relaxed(T v = T()) noexcept : v_(v) {}
  Relaxed(const Relaxed& o) noexcept : v_(o.load()) {}
  Relaxed& operator=(const Relaxed& o) noexcept { store(o.load()); return *this; }
  Relaxed& operator=(T v) noexcept { store(v); return *this; }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }

private:
  std::atomic<T> v_;
};
