/*
 * Records parameter and text changes as a bounded history and replays them through the synth. The
 * record methods only post to a pending ring; flush(), undo() and redo() take the records in under
 * the history lock, where apply() merges them into entries. Entries are numbered by a running
 * sequence, and head, current and oldest mark the newest, the last one in effect and the earliest
 * still held. During a replay replayer_ holds the thread's id, so the changes that the replay
 * itself causes are not recorded.
 */
#include "shell/UndoBuffer_c.h"

#include <algorithm>
#include <new>

#include "framework/AllocationShortage.h"

#include "framework/Part_c.h"
#include "shell/Synth.h"

UndoBuffer_c::UndoBuffer_c(Synth* synth)
    : entries_(AllocationShortage::check(new (std::nothrow) UndoEntry[kCapacity])), synth_(synth) {}

// Text records still waiting own their string pair, so the ring has to be drained by hand.
UndoBuffer_c::~UndoBuffer_c() {
  Pending p;
  while (pending_.pop(p)) delete p.texts;
}

// ---- Posting --------------------------------------------------------------------------------

bool UndoBuffer_c::replayingHere() const { return replayer_.load() == std::this_thread::get_id(); }

void UndoBuffer_c::recordValue(int32_t entry, Part_c* part, int32_t parameter, float value) {
  if (!entries_ || isExcluded(entry) || replayingHere()) return;
  Pending r;
  r.kind = PendingKind::Value;
  r.entry = entry;
  r.part = part;
  r.parameter = parameter;
  r.oldValue = part != nullptr ? part->getNormalizedValue(0, parameter) : 0.0f;
  r.newValue = value;
  // When the ring is full the record is dropped; unlike a text record it owns nothing that would
  // have to be freed.
  pending_.post(r);
}

void UndoBuffer_c::recordText(int32_t entry, Part_c* part, int32_t parameter, const std::string& text) {
  if (!entries_ || isExcluded(entry) || replayingHere()) return;
  auto* texts = new (std::nothrow) TextPair;
  if (texts == nullptr) return;
  if (part != nullptr) part->getString(0, parameter, texts->oldText);
  texts->newText = text;
  Pending r;
  r.kind = PendingKind::Text;
  r.entry = entry;
  r.part = part;
  r.parameter = parameter;
  r.texts = texts;
  // The ring owns the strings only once the post has succeeded.
  if (!pending_.post(r)) delete texts;
}

void UndoBuffer_c::startNewEntry() {
  if (!entries_ || replayingHere()) return;
  // A default Pending is a Touch, which makes the next change open a new entry.
  pending_.post(Pending{});
}

// ---- The history ----------------------------------------------------------------------------

void UndoBuffer_c::addExcluded(int32_t entry) {
  if (excludedCount_ < kMaxExcluded) excluded_[excludedCount_++] = entry;
}

bool UndoBuffer_c::isExcluded(int32_t entry) const {
  return std::find(excluded_, excluded_ + excludedCount_, entry) != excluded_ + excludedCount_;
}

const UndoEntry* UndoBuffer_c::entryAt(int32_t sequence) const {
  if (!entries_ || sequence < oldest() || sequence > head() || sequence < 0) return nullptr;
  // Sequence numbers keep growing and only the slot wraps: with head at 130, oldest is 3 and entry
  // 130 lies in slot 2.
  return &entries_[static_cast<size_t>(sequence % kCapacity)];
}

void UndoBuffer_c::openEntry(int32_t entry, Part_c* part, int32_t parameter) {
  if (!entries_) return;
  if (isExcluded(entry)) {
    newEntry_ = false;
    return;
  }
  // Some entries undone: the ones after current are dropped.
  const int32_t head = current() == this->head() ? this->head() + 1 : current() + 1;
  head_.store(head, std::memory_order_relaxed);
  // oldest never moves back here: if head falls from 130 to 101 after undos, the formula gives
  // -26, but entries 0 to 2 are already overwritten, so 3 stays.
  oldest_.store(std::max(oldest(), head + 1 - kCapacity), std::memory_order_relaxed);
  UndoEntry& e = at(head);
  // Clears the slot's former strings and sets oldValue to -1, which a text change leaves in place
  // as its mark.
  e = UndoEntry{};
  e.entry = entry;
  e.part = part;
  e.parameter = parameter;
  newEntry_ = false;
}

void UndoBuffer_c::apply(const Pending& r) {
  if (r.kind == PendingKind::Touch) {
    newEntry_ = true;
    return;
  }
  const int32_t h = head();
  // Otherwise the change merges: moving a control from 0.2 over 0.3 to 0.5 leaves one entry with
  // old value 0.2 and new value 0.5.
  const bool fresh = newEntry_ || h < 0 || at(h).entry != r.entry || current() != h;
  const bool text = r.kind == PendingKind::Text;
  if (fresh) {
    openEntry(r.entry, r.part, r.parameter);
    if (text)
      at(head()).oldText = r.texts->oldText;
    else
      at(head()).oldValue = r.oldValue;
  }
  if (text)
    at(head()).newText = r.texts->newText;
  else
    at(head()).newValue = r.newValue;
  current_.store(head(), std::memory_order_relaxed);
}

void UndoBuffer_c::takeInPending() {
  // A postponed clear goes first and also discards the records waiting at that moment.
  if (clearWanted_.exchange(false)) clearLocked();
  Pending r;
  while (pending_.pop(r)) {
    if (entries_ != nullptr && (r.kind != PendingKind::Text || r.texts != nullptr)) apply(r);
    delete r.texts;
  }
}

bool UndoBuffer_c::flush() {
  // Mid-replay the entry being replayed must not move.
  if (replayingHere()) return false;
  ScopedLock_c hold(historyLock_, ScopedLock_c::Mode::Try);
  if (!hold.held()) return false;
  takeInPending();
  return true;
}

void UndoBuffer_c::clearLocked() {
  Pending r;
  while (pending_.pop(r)) delete r.texts;  // changes made to what is being replaced
  // Only the indices are reset; old entries keep their strings until openEntry() reuses the slot.
  head_.store(-1, std::memory_order_relaxed);
  current_.store(-1, std::memory_order_relaxed);
  oldest_.store(0, std::memory_order_relaxed);
  newEntry_ = false;
  clearAfterReplay_ = false;
}

void UndoBuffer_c::clear() {
  if (replayingHere()) {
    // The replay loaded a program: the entry it replays is still in use, so the history is
    // emptied once the replay has finished.
    clearAfterReplay_ = true;
    return;
  }
  ScopedLock_c hold(historyLock_);
  if (!hold.held()) {
    clearWanted_.store(true);
    return;
  }
  // Cancels an earlier postponed clear, which would otherwise wipe changes made after this one.
  clearWanted_.store(false);
  clearLocked();
}

void UndoBuffer_c::endReplay() {
  // Has to be reset, or this thread's later changes would be ignored as part of the replay.
  replayer_.store(std::thread::id{});
  if (clearAfterReplay_) clearLocked();
  takeInPending();  // what other threads changed meanwhile
}

void UndoBuffer_c::undo() {
  if (!entries_ || replayingHere()) return;
  ScopedLock_c hold(historyLock_);
  if (!hold.held()) return;
  // Changes still waiting are taken in first, so that undo starts from the latest one.
  takeInPending();
  newEntry_ = false;
  const int32_t c = current();
  if (c >= oldest() && c >= 0) {
    const UndoEntry e = at(c);
    current_.store(c - 1, std::memory_order_relaxed);
    replayer_.store(std::this_thread::get_id());
    if (synth_ != nullptr) {
      // Normalized values are not negative and text entries hold -1, so -0.5 separates the two
      // without an exact float comparison.
      if (e.oldValue > -0.5f)
        synth_->setMappedParameter(e.entry, e.oldValue, false);
      else
        synth_->replayUndoText(e.entry, e.part, e.parameter, e.oldText);
    }
    endReplay();
  }
}

void UndoBuffer_c::redo() {
  if (!entries_ || replayingHere()) return;
  ScopedLock_c hold(historyLock_);
  if (!hold.held()) return;
  takeInPending();
  newEntry_ = false;
  if (current() < head()) {
    // Redo replays the entry after current: with head 5 and current 3 it applies the new value of
    // entry 4.
    const int32_t c = current() + 1;
    current_.store(c, std::memory_order_relaxed);
    const UndoEntry e = at(c);
    replayer_.store(std::this_thread::get_id());
    if (synth_ != nullptr) {
      if (e.oldValue <= -0.5f)
        synth_->replayUndoText(e.entry, e.part, e.parameter, e.newText);
      else
        synth_->setMappedParameter(e.entry, e.newValue, false);
    }
    endReplay();
  }
}
