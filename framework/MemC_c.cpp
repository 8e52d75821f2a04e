/*
 * Allocates or wraps a byte block and fills it with bounded copies.
 */
#include "framework/MemC_c.h"

#include <cstring>
#include <new>

MemC_c::MemC_c(int32_t size) {
  const int32_t usable = size < 0 ? 0 : size;
  // The spare byte is left out of size_, and gives even a block of size 0 a non-null pointer, so
  // copyIn succeeds on it.
  data_ = new (std::nothrow) uint8_t[static_cast<size_t>(usable) + 1]();
  if (data_ != nullptr) {
    size_ = usable;
    owned_ = true;
  }
}

MemC_c::MemC_c(uint8_t* memory, int32_t size)
    : data_(memory), size_(memory != nullptr && size > 0 ? size : 0), owned_(false) {}

MemC_c::~MemC_c() {
  if (owned_) delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

bool MemC_c::copyIn(const void* source, int32_t length) {
  if (source == nullptr || data_ == nullptr) return false;
  const int32_t n = length < 0 ? 0 : (length > size_ ? size_ : length);
  // Clears old bytes behind a short copy: 3 bytes into a block of 8 leave bytes 3 to 7 zero.
  if (n < size_) std::memset(data_, 0, static_cast<size_t>(size_));
  if (n > 0) std::memcpy(data_, source, static_cast<size_t>(n));
  return true;
}
