#include "shell/Timer_c.h"

#include "framework/Lock_c.h"

namespace {

// The slot table, one atomic pointer per slot, so that a tick reads its slot without a lock
// and a stop always gives its slot back (also past a hung holder of the lock). Plain atomics
// without a destructor: a timer of a static object may still give its slot back while the
// process goes away. Starts and stops are serialised by a lasting lock (a start claims a slot
// and sets the timer's callback, a stop gives them back); never taken on the audio thread:
// timers are started and stopped by the host's other threads only.
std::atomic<Timer_c*> gSlots[Timer_c::kSlots] = {};
struct SlotTag {};
Lock_c& slotLock() { return lastingLock<SlotTag>(); }

}  // namespace

Timer_c::~Timer_c() {
  stop();
  callback_ = nullptr;
}

void Timer_c::trampoline(int slot) {
  Timer_c* timer = gSlots[slot].load();
  // stop() waits for a tick in progress before it clears the slot, so the timer outlives
  // this call.
  if (timer != nullptr && timer->callback_ != nullptr) timer->callback_(timer->user_);
}

bool Timer_c::start(Callback callback, void* user) {
  if (running_.load()) return true;
  if (callback == nullptr) return false;
  ScopedLock_c hold(slotLock());
  if (!hold.held()) return false;  // a hung holder of the lock: no timer, and the caller is told
  if (slot_ < 0) {
    for (int k = 0; k < kSlots && slot_ < 0; ++k) {
      Timer_c* free = nullptr;
      if (gSlots[k].compare_exchange_strong(free, this)) slot_ = k;
    }
  }
  if (slot_ < 0) return false;
  user_ = user;
  callback_ = callback;
  period_ = kPeriodMs;
  const int k = slot_;
  const bool ok = timer_.start(static_cast<uint32_t>(period_), [k] { trampoline(k); });
  running_.store(ok);
  if (!ok) {
    Timer_c* self = this;
    gSlots[slot_].compare_exchange_strong(self, nullptr);
    slot_ = -1;
  }
  return ok;
}

void Timer_c::stop() {
  timer_.stop();
  running_.store(false);
  // Without the lock the slot is given back all the same: it holds this timer alone.
  ScopedLock_c hold(slotLock());
  if (slot_ >= 0) {
    Timer_c* self = this;
    gSlots[slot_].compare_exchange_strong(self, nullptr);
  }
  slot_ = -1;
}

int Timer_c::slotsInUse() {
  int n = 0;
  for (const auto& t : gSlots) n += t.load() != nullptr ? 1 : 0;
  return n;
}
