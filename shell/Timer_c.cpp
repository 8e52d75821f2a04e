#include "shell/Timer_c.h"

#include <mutex>

namespace {

// Guards the slot table. Never taken on the audio thread: timers are started and stopped by
// the host's other threads only.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
Timer_c* gSlots[Timer_c::kSlots] = {};

}  // namespace

Timer_c::~Timer_c() {
  stop();
  callback_ = nullptr;
}

void Timer_c::trampoline(int slot) {
  Timer_c* timer = nullptr;
  {
    std::lock_guard<std::mutex> lock(slotMutex());
    timer = gSlots[slot];
  }
  // stop() waits for a tick in progress before it clears the slot, so the timer outlives
  // this call.
  if (timer != nullptr && timer->callback_ != nullptr) timer->callback_(timer->user_);
}

bool Timer_c::start(Callback callback, void* user) {
  if (running_.load()) return true;
  if (callback == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(slotMutex());
    if (slot_ < 0) {
      for (int k = 0; k < kSlots && slot_ < 0; ++k)
        if (gSlots[k] == nullptr) {
          gSlots[k] = this;
          slot_ = k;
        }
    }
    if (slot_ < 0) return false;
    user_ = user;
    callback_ = callback;
    period_ = kPeriodMs;
  }
  const int k = slot_;
  const bool ok = timer_.start(static_cast<uint32_t>(period_), [k] { trampoline(k); });
  running_.store(ok);
  if (!ok) {
    std::lock_guard<std::mutex> lock(slotMutex());
    gSlots[slot_] = nullptr;
    slot_ = -1;
  }
  return ok;
}

void Timer_c::stop() {
  timer_.stop();
  running_.store(false);
  std::lock_guard<std::mutex> lock(slotMutex());
  if (slot_ >= 0 && gSlots[slot_] == this) gSlots[slot_] = nullptr;
  slot_ = -1;
}

int Timer_c::slotsInUse() {
  std::lock_guard<std::mutex> lock(slotMutex());
  int n = 0;
  for (Timer_c* t : gSlots) n += t != nullptr ? 1 : 0;
  return n;
}
