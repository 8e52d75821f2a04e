#pragma once
// The edit history: a ring of 128 entries, each a map entry with its old and new normalized
// value (or old and new text). Successive changes of one entry while a control is held merge
// into one entry; taking hold of a control starts a new one. Undo and redo replay through the
// synth without being recorded again.
//
// Threads. Changes arrive from any thread, the host's audio thread included (automation), so
// recording only posts: a value or a touch goes into a fixed ring of pending records without
// a lock or an allocation; a text (never from the audio thread) carries its two strings in a
// block its poster allocates. The history itself is only touched by whoever holds the
// history lock: `flush`, `undo`, `redo` and `clear`, which first take in what was posted, in
// order. The audio thread never calls those. A replay that ends up emptying the history (it
// loaded a program) has the history emptied when the replay is over, not under its feet.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "framework/Lock_c.h"
#include "framework/PostRing_c.h"

class Part_c;
class Synth;

struct UndoEntry {
  int32_t entry = -1;
  Part_c* part = nullptr;
  int32_t parameter = -1;
  float oldValue = -1.0f;  // -1.0 marks a text entry
  float newValue = -1.0f;
  std::string oldText;
  std::string newText;
};

class UndoBuffer_c {
 public:
  static constexpr int32_t kCapacity = 128;
  static constexpr int32_t kMaxExcluded = 128;
  // Records posted and not yet taken in; further ones are dropped until the next flush.
  static constexpr int32_t kPendingCapacity = 256;

  explicit UndoBuffer_c(Synth* synth);
  virtual ~UndoBuffer_c();
  UndoBuffer_c(const UndoBuffer_c&) = delete;
  UndoBuffer_c& operator=(const UndoBuffer_c&) = delete;

  // Posting, from any thread. The old value (copy 0 of the part) is read now, before the
  // change is applied. Records the thread running a replay makes meanwhile are ignored.
  virtual void recordValue(int32_t entry, Part_c* part, int32_t parameter, float value);
  // Not from the audio thread: it allocates.
  virtual void recordText(int32_t entry, Part_c* part, int32_t parameter, const std::string& text);
  void startNewEntry();

  // Under the history lock; never from the audio thread. `flush` only tries the lock (false
  // when another thread holds it: the records wait for that thread's next flush).
  bool flush();
  virtual void undo();
  virtual void redo();
  void clear();
  virtual void openEntry(int32_t entry, Part_c* part, int32_t parameter);

  // Further exclusions beyond 128 are ignored. Added while the product opens.
  void addExcluded(int32_t entry);
  bool isExcluded(int32_t entry) const;

  int32_t head() const { return head_.load(std::memory_order_relaxed); }
  int32_t current() const { return current_.load(std::memory_order_relaxed); }
  int32_t oldest() const { return oldest_.load(std::memory_order_relaxed); }
  bool canUndo() const { return entries_ && current() >= oldest() && current() >= 0; }
  bool canRedo() const { return entries_ && current() < head(); }
  const UndoEntry* entryAt(int32_t sequence) const;  // null when not valid

 private:
  struct TextPair {
    std::string oldText;
    std::string newText;
  };
  enum class PendingKind : uint8_t { Value, Text, Touch };
  struct Pending {
    PendingKind kind = PendingKind::Touch;
    int32_t entry = -1;
    Part_c* part = nullptr;
    int32_t parameter = -1;
    float oldValue = 0.0f;
    float newValue = 0.0f;
    TextPair* texts = nullptr;  // owned while pending
  };
  UndoEntry& at(int32_t sequence) { return entries_[static_cast<size_t>(sequence % kCapacity)]; }
  bool replayingHere() const;
  // Under the history lock.
  void takeInPending();
  void apply(const Pending& record);
  void clearLocked();
  void endReplay();

  std::unique_ptr<UndoEntry[]> entries_;
  Synth* synth_;
  std::atomic<int32_t> head_{-1};
  std::atomic<int32_t> current_{-1};
  std::atomic<int32_t> oldest_{0};
  bool newEntry_ = false;
  bool clearAfterReplay_ = false;
  std::atomic<bool> clearWanted_{false};  // a clear that could not get the lock in time
  std::atomic<std::thread::id> replayer_{};
  int32_t excluded_[kMaxExcluded] = {};
  int32_t excludedCount_ = 0;

  Lock_c historyLock_;
  PostRing_c<Pending> pending_{kPendingCapacity};  // taken under the history lock
};
