#include "shell/HostRequests_c.h"

HostRequests_c::HostRequests_c() {
  for (auto& e : edits_) e.store(kEmpty, std::memory_order_relaxed);
}

void HostRequests_c::postWindowSize(int32_t width, int32_t height) {
  const uint64_t w = static_cast<uint32_t>(width) & 0x7FFFFFFFu;
  const uint64_t h = static_cast<uint32_t>(height);
  size_.store(kSizePending | (w << 32) | h);
}

bool HostRequests_c::takeWindowSize(int32_t& width, int32_t& height) {
  const uint64_t v = size_.exchange(0);
  if ((v & kSizePending) == 0) return false;
  width = static_cast<int32_t>((v >> 32) & 0x7FFFFFFFu);
  height = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool HostRequests_c::postEdit(int32_t index, bool begin) {
  // A slot is claimed only while fewer than kEditCapacity wait, so the claimed slot was
  // emptied by the taker before it advanced past it.
  uint32_t w = editWrite_.load();
  do {
    if (w - editRead_.load() >= static_cast<uint32_t>(kEditCapacity)) return false;
  } while (!editWrite_.compare_exchange_weak(w, w + 1));
  edits_[w % kEditCapacity].store(static_cast<int64_t>(index) * 2 + (begin ? 1 : 0));
  return true;
}

bool HostRequests_c::takeEdit(int32_t& index, bool& begin) {
  const uint32_t r = editRead_.load();
  // An empty slot is one not yet written (or not yet claimed): it is taken next time.
  const int64_t v = edits_[r % kEditCapacity].exchange(kEmpty);
  if (v == kEmpty) return false;
  editRead_.store(r + 1);
  index = static_cast<int32_t>(v >> 1);
  begin = (v & 1) != 0;
  return true;
}
