#pragma once
// A bounded ring that carries records from any number of posting threads to one taker,
// without a lock or an allocation on either side (the audio thread may post and take).
// Each cell's sequence tells posters and the taker whose turn it is. The taker side (front,
// pop) belongs to one thread at a time; its owner keeps it so (a lock or a flag it tries).
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "framework/AllocationShortage.h"

template <typename T>
class PostRing_c {
 public:
  // The capacity is rounded up to a power of two; valid() is false when the cells could not
  // be allocated (every post then fails and nothing is taken).
  explicit PostRing_c(uint32_t capacity) {
    uint32_t n = 1;
    while (n < capacity && n < (1u << 30)) n <<= 1;
    cells_.reset(AllocationShortage::check(new (std::nothrow) Cell[n]));
    if (!cells_) return;
    mask_ = n - 1;
    for (uint32_t i = 0; i < n; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  PostRing_c(const PostRing_c&) = delete;
  PostRing_c& operator=(const PostRing_c&) = delete;

  bool valid() const { return cells_ != nullptr; }
  uint32_t capacity() const { return cells_ ? mask_ + 1 : 0; }

  // False when the ring is full (the taker has not caught up).
  bool post(const T& record) {
    if (!cells_) return false;
    uint32_t pos = enqueue_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos & mask_];
      const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
      const auto lead = static_cast<int32_t>(seq - pos);
      if (lead == 0) {
        if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.record = record;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (lead < 0) {
        return false;
      } else {
        pos = enqueue_.load(std::memory_order_relaxed);
      }
    }
  }

  // Taker only. The oldest record, left in place; false when none is complete yet.
  bool front(T& out) const {
    if (!cells_) return false;
    const Cell& cell = cells_[dequeue_ & mask_];
    if (static_cast<int32_t>(cell.sequence.load(std::memory_order_acquire) - (dequeue_ + 1)) < 0) return false;
    out = cell.record;
    return true;
  }

  // Taker only. The oldest record, removed.
  bool pop(T& out) {
    if (!front(out)) return false;
    cells_[dequeue_ & mask_].sequence.store(dequeue_ + mask_ + 1, std::memory_order_release);
    ++dequeue_;
    return true;
  }

 private:
  struct Cell {
    std::atomic<uint32_t> sequence{0};
    T record{};
  };

  std::unique_ptr<Cell[]> cells_;
  uint32_t mask_ = 0;
  std::atomic<uint32_t> enqueue_{0};
  uint32_t dequeue_ = 0;  // the taker's
};
