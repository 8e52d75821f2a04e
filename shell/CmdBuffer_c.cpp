/*
 * Carries commands between threads through a ring guarded by a short lock, with a second,
 * lock-free queue for the audio thread when it cannot take that lock. Operations on the ring go
 * through acquire(), which first applies the side queue, then move read_ and write_ and call
 * release(). A set-aside push can stay behind when the ring is full, so push, removePending and
 * cancelNoteOns check sideWaiting() and queue behind it, which keeps the audio thread's order. The
 * methods ending in Locked need the lock held.
 */
#include "shell/CmdBuffer_c.h"

#include <cstring>
#include <new>

#include "framework/AllocationShortage.h"
#include "framework/CommandCodes.h"

namespace {
// Kept per thread and counted, so an inner scope that ends leaves the outer one in force.
thread_local int audioScopeDepth = 0;
}  // namespace

bool RingCommand::equals(const RingCommand& o) const {
  // Compared by code alone, so a PushReplace of a program change drops the earlier ones still
  // waiting, whatever their other fields hold.
  if (code == cmd::kHostProgram && o.code == cmd::kHostProgram) return true;
  return code == o.code && a == o.a && b == o.b && c == o.c && d == o.d &&
         std::memcmp(midi, o.midi, sizeof midi) == 0;
}

AudioThreadScope::AudioThreadScope() { ++audioScopeDepth; }
AudioThreadScope::~AudioThreadScope() { --audioScopeDepth; }
bool AudioThreadScope::active() { return audioScopeDepth > 0; }

CmdBuffer_c::CmdBuffer_c(int capacity) {
  // One slot stays free to tell full from empty, so a ring of one could never hold a command.
  // items_ stays null and the operations refuse.
  if (capacity < 2) return;
  items_ = AllocationShortage::check(new (std::nothrow) RingCommand[static_cast<size_t>(capacity) + 1]);
  if (items_ != nullptr) capacity_ = capacity;
}

CmdBuffer_c::~CmdBuffer_c() { delete[] items_; }

// ---- Lock and side queue --------------------------------------------------------------------

bool CmdBuffer_c::acquire() {
  if (!(AudioThreadScope::active() ? lock_.tryLock() : lock_.lock())) return false;
  applySide();
  return true;
}

void CmdBuffer_c::release() { lock_.unlock(); }

void CmdBuffer_c::applySide() {
  uint32_t tail = sideTail_.load(std::memory_order_relaxed);
  const uint32_t head = sideHead_.load(std::memory_order_acquire);
  while (tail != head) {
    const SideEntry& e = side_[tail % kSideCapacity];
    switch (e.op) {
      case SidePush:
        if (!pushLocked(e.command, e.mode)) {  // full: it and what follows wait, in order
          // The tail stops at the refused entry, so the next acquire() tries it again; the slots
          // before it are free for sidePut().
          sideTail_.store(tail, std::memory_order_release);
          return;
        }
        break;
      case SideRemove: removePendingLocked(e.command); break;
      case SideCancelNoteOns: cancelNoteOnsLocked(); break;
    }
    ++tail;
  }
  sideTail_.store(tail, std::memory_order_release);
}

bool CmdBuffer_c::sideWaiting() const {
  // Only the audio thread puts into the side queue, so only it has to stay behind it.
  return AudioThreadScope::active() &&
         sideHead_.load(std::memory_order_relaxed) != sideTail_.load(std::memory_order_acquire);
}

bool CmdBuffer_c::sidePut(const RingCommand& command, int mode, SideOp op) {
  const uint32_t head = sideHead_.load(std::memory_order_relaxed);
  // Unsigned subtraction stays right when the counters wrap: head 2 and tail 4294967294 give 4
  // waiting.
  if (head - sideTail_.load(std::memory_order_acquire) >= static_cast<uint32_t>(kSideCapacity)) return false;
  SideEntry& e = side_[head % kSideCapacity];
  e.command = command;
  e.mode = mode;
  e.op = op;
  // Stored last with release order, so applySide(), which loads the head with acquire, finds the
  // entry complete.
  sideHead_.store(head + 1, std::memory_order_release);
  return true;
}

// ---- Operations -----------------------------------------------------------------------------

bool CmdBuffer_c::push(const RingCommand* command, int mode) {
  if (command == nullptr || command->code == 0 || items_ == nullptr) return false;
  if (mode < PushReplace || mode > PushPlain) return false;
  // Only the audio thread puts into the side queue (it has a single producer); another thread
  // that could not get the lock within its wait is refused.
  if (!acquire()) return AudioThreadScope::active() && sidePut(*command, mode, SidePush);
  // Set-aside commands that still wait (the ring was full) stay ahead of this one.
  const bool ok = sideWaiting() ? sidePut(*command, mode, SidePush) : pushLocked(*command, mode);
  release();
  return ok;
}

bool CmdBuffer_c::hasPending(const RingCommand& command) {
  if (items_ == nullptr || !acquire()) return false;
  const bool found = hasPendingLocked(command);
  release();
  return found;
}

bool CmdBuffer_c::removePending(const RingCommand& command) {
  if (items_ == nullptr) return false;
  if (!acquire()) return AudioThreadScope::active() && sidePut(command, 0, SideRemove);
  bool ok = true;
  // Removing directly would miss an equal push still set aside, which would then enter the ring
  // later.
  if (sideWaiting())
    ok = sidePut(command, 0, SideRemove);
  else
    removePendingLocked(command);
  release();
  return ok;
}

bool CmdBuffer_c::cancelNoteOns() {
  if (items_ == nullptr) return false;
  if (!acquire()) return AudioThreadScope::active() && sidePut(RingCommand{}, 0, SideCancelNoteOns);
  bool ok = true;
  if (sideWaiting())
    ok = sidePut(RingCommand{}, 0, SideCancelNoteOns);
  else
    cancelNoteOnsLocked();
  release();
  return ok;
}

bool CmdBuffer_c::pop(RingCommand& out) {
  if (items_ == nullptr || !acquire()) return false;
  const bool any = read_ != write_;
  if (any) {
    out = items_[read_];
    read_ = next(read_);
  }
  release();
  return any;
}

bool CmdBuffer_c::popIf(RingCommand& out, bool (*accept)(const RingCommand&)) {
  if (items_ == nullptr || accept == nullptr || !acquire()) return false;
  const bool taken = read_ != write_ && accept(items_[read_]);
  if (taken) {
    out = items_[read_];
    read_ = next(read_);
  }
  release();
  return taken;
}

int CmdBuffer_c::pendingCount() {
  if (items_ == nullptr || !acquire()) return 0;
  // After a wrap the difference is negative and capacity_ corrects it: capacity 4, read_ 3, write_
  // 1 gives 2, slots 3 and 0.
  const int n = write_ >= read_ ? write_ - read_ : write_ + capacity_ - read_;
  release();
  return n;
}

// ---- Under the lock -------------------------------------------------------------------------

bool CmdBuffer_c::pushLocked(const RingCommand& command, int mode) {
  // Removing first can make room, so a full ring still takes a command that replaces an equal one.
  if (mode == PushReplace) removePendingLocked(command);
  if (mode == PushSkip && hasPendingLocked(command)) return true;
  const int w = next(write_);
  if (w == read_) return false;  // full: at most capacity - 1 commands wait
  items_[write_] = command;
  write_ = w;
  return true;
}

bool CmdBuffer_c::hasPendingLocked(const RingCommand& command) const {
  for (int i = read_; i != write_; i = next(i))
    if (items_[i].equals(command)) return true;
  return false;
}

// Compacts in place: kept commands slide back to `to`, which never passes `from`. With capacity 4,
// read_ 3 and A, B, A in slots 3, 0, 1, removing A moves B to slot 3 and sets write_ to 0.
void CmdBuffer_c::removePendingLocked(const RingCommand& command) {
  int to = read_;
  for (int from = read_; from != write_; from = next(from)) {
    if (items_[from].equals(command)) continue;
    if (to != from) items_[to] = items_[from];
    to = next(to);
  }
  write_ = to;
}

void CmdBuffer_c::cancelNoteOnsLocked() {
  if (read_ < 0 || read_ >= capacity_ || write_ < 0 || write_ >= capacity_) return;
  // Only the code changes, so these slots still count as pending and pop() hands them out with
  // code 0.
  for (int i = read_; i != write_; i = next(i))
    if (items_[i].code == cmd::kGuiNoteOn) items_[i].code = 0;
}
