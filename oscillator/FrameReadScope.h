#pragma once
#include <algorithm>
#include <atomic>

// The voices of one plug-in raise a wave store's read gate while they read its frames, so
// that the store frees frames it has swapped out only when no voice can still be reading
// them (see WaveROMVeltrane_c::releaseRetired). Raising and lowering never waits.
struct FrameReadGate {
  std::atomic<int> readers{0};
};

// Held by a voice for one block: enters each distinct gate once, leaves them all.
class FrameReadScope {
public:
  static constexpr int kMax = 4;

  void enter(FrameReadGate* const* gates, int count) {
    leave();
    for (int k = 0; k < count; ++k) {
      FrameReadGate* g = gates[k];
      if (g == nullptr || count_ == kMax || std::find(held_, held_ + count_, g) != held_ + count_) continue;
      g->readers.fetch_add(1);  // before any frame pointer is loaded
      held_[count_++] = g;
    }
  }
  void leave() {
    while (count_ > 0) held_[--count_]->readers.fetch_sub(1);  // after the last frame sample
  }

private:
  FrameReadGate* held_[kMax] = {};
  int count_ = 0;
};
