#pragma once
// A ring of fixed-size commands that carries work from one thread to another: the audio
// ring (drained by the audio thread at the start of every block) and the idle ring (drained
// by the idle routine).
//
// Threads. Producers run on any thread, the audio thread included; each ring has a single
// consumer at a time. Every operation that touches the pending commands runs under a short
// internal lock. A thread marked as the audio thread (AudioThreadScope) never waits for it:
// its pops give up when the lock is taken (the commands stay for the next drain), and its
// pushes and cancels that find the lock taken go into a small side queue of its own, which
// the next holder of the lock applies, in order, before anything else. A set-aside push that
// finds the ring full waits there (with everything the audio thread sets aside after it)
// until the consumer makes room. Any other thread waits for the lock within its bounded wait;
// past it (a hung holder) the operation is refused and says so: push answers false, and so do
// removePending and cancelNoteOns (nothing removed or cancelled); pop and pendingCount find none.
#include <atomic>
#include <cstdint>

#include "framework/Lock_c.h"

#include "voice/ModalGuard_c.h"

// One command: 40 bytes on a 64-bit build.
struct RingCommand {
  uint8_t code = 0;  // 0 = empty or cancelled
  int32_t a = 0;     // instrument slot, map entry or channel, by code
  int32_t b = 0;     // value, program number, list position or map entry, by code
  void* c = nullptr; // a part, a text, or null, by code
  void* d = nullptr; // a second text or a pointer to a double value, by code
  uint8_t midi[4] = {0, 0, 0, 0};  // status, data 1, data 2, spare (test notes)

  // All fields equal; any two host program changes (cmd::kHostProgram) count as equal.
  bool equals(const RingCommand& o) const;
};

// Marks the calling thread as the audio thread for the scope's life (nesting allowed).
class AudioThreadScope {
 public:
  AudioThreadScope();
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;
  static bool active();

 private:
  // The audio thread must never block on a modal question or dialog.
  ModalGuard_c::QuietScope quiet_;
};

class CmdBuffer_c {
 public:
  static constexpr int kSideCapacity = 64;

  enum PushMode : int {
    PushReplace = 0,  // every pending equal command is removed first
    PushSkip = 1,     // nothing is added while an equal command is pending (answers true)
    PushPlain = 2,
  };

  explicit CmdBuffer_c(int capacity);
  virtual ~CmdBuffer_c();
  CmdBuffer_c(const CmdBuffer_c&) = delete;
  CmdBuffer_c& operator=(const CmdBuffer_c&) = delete;

  bool valid() const { return items_ != nullptr; }
  int capacity() const { return capacity_; }

  // False (nothing added) for a null command, code 0, a missing item array, a full ring or
  // an unknown mode. On the audio thread with the lock taken the command is handed to the
  // side queue and the answer is true (false when that is full as well).
  bool push(const RingCommand* command, int mode);
  bool push(const RingCommand& command, int mode) { return push(&command, mode); }
  bool hasPending(const RingCommand& command);
  // Drops every pending command equal to the given one; the rest keep their order.
  // False when it could not be done (off the audio thread, the lock not had within its wait;
  // on it, the side queue full as well).
  bool removePending(const RingCommand& command);
  // Pending test note-ons (code 81) become code 0: they stay in place and do nothing. False
  // as removePending.
  bool cancelNoteOns();

  // The oldest pending command, removed; false when none (or, on the audio thread, when the
  // lock is taken: the commands wait for the next drain).
  bool pop(RingCommand& out);
  // pop, only when the oldest pending command is one that `accept` takes; false (nothing
  // removed) otherwise.
  bool popIf(RingCommand& out, bool (*accept)(const RingCommand&));
  int pendingCount();
  bool empty() { return pendingCount() == 0; }

 protected:
  Lock_c lock_;  // held briefly; tests hold it to stand for a busy or a hung producer

 private:
  enum SideOp : uint8_t { SidePush, SideRemove, SideCancelNoteOns };
  struct SideEntry {
    RingCommand command;
    int32_t mode = 0;
    SideOp op = SidePush;
  };

  // Takes the lock: waiting within the bounded wait off the audio thread, trying on it.
  // Applies the side queue. False when the lock was not had.
  bool acquire();
  void release();
  void applySide();
  bool sidePut(const RingCommand& command, int mode, SideOp op);
  bool sideWaiting() const;

  // Under the lock.
  bool pushLocked(const RingCommand& command, int mode);
  bool hasPendingLocked(const RingCommand& command) const;
  void removePendingLocked(const RingCommand& command);
  void cancelNoteOnsLocked();
  int next(int i) const { return i + 1 >= capacity_ ? 0 : i + 1; }

  int32_t capacity_ = 0;
  RingCommand* items_ = nullptr;  // capacity + 1 commands
  int32_t write_ = 0;
  int32_t read_ = 0;

  // Side queue: written by the audio thread only, read by the holder of the lock.
  SideEntry side_[kSideCapacity];
  std::atomic<uint32_t> sideHead_{0};
  std::atomic<uint32_t> sideTail_{0};
};
