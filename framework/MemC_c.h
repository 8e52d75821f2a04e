#pragma once
#include <cstdint>

// A byte block with its usable size, either owned (freed with the object) or borrowed from
// its creator. Holds one slot's program store.
class MemC_c {
public:
  // Owned block of `size` usable bytes (one spare byte after them), zeroed. A failed
  // allocation leaves a null block of size 0; a negative size counts as 0.
  explicit MemC_c(int32_t size);
  // Borrowed block: wraps memory that the caller keeps alive and frees.
  MemC_c(uint8_t* memory, int32_t size);
  virtual ~MemC_c();
  MemC_c(const MemC_c&) = delete;
  MemC_c& operator=(const MemC_c&) = delete;

  // Copies min(max(length, 0), size) bytes from `source`; when that is less than the block,
  // the whole block is zeroed first. False (nothing changed) for a null source or block.
  bool copyIn(const void* source, int32_t length);

  uint8_t* data() const { return data_; }
  int32_t size() const { return size_; }
  bool isOwned() const { return owned_; }

private:
  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  bool owned_ = false;
};
