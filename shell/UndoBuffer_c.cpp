#include "shell/UndoBuffer_c.h"

#include <algorithm>
#include <new>

#include "framework/Part_c.h"
#include "shell/Synth.h"

UndoBuffer_c::UndoBuffer_c(Synth* synth) : entries_(new (std::nothrow) UndoEntry[kCapacity]), synth_(synth) {}

void UndoBuffer_c::clear() {
  head_ = current_ = -1;
  oldest_ = 0;
  newEntry_ = replaying_ = false;
}

void UndoBuffer_c::addExcluded(int32_t entry) {
  if (excludedCount_ < kMaxExcluded) excluded_[excludedCount_++] = entry;
}

bool UndoBuffer_c::isExcluded(int32_t entry) const {
  return std::find(excluded_, excluded_ + excludedCount_, entry) != excluded_ + excludedCount_;
}

const UndoEntry* UndoBuffer_c::entryAt(int32_t sequence) const {
  if (!entries_ || sequence < oldest_ || sequence > head_ || sequence < 0) return nullptr;
  return &entries_[static_cast<size_t>(sequence % kCapacity)];
}

void UndoBuffer_c::openEntry(int32_t entry, Part_c* part, int32_t parameter) {
  if (!entries_) return;
  if (isExcluded(entry)) {
    newEntry_ = false;
    return;
  }
  if (current_ == head_) {
    ++head_;
    oldest_ = std::max(oldest_, head_ + 1 - kCapacity);
  } else {
    head_ = current_ + 1;  // the undone entries after it are dropped
    oldest_ = std::max(oldest_, head_ + 1 - kCapacity);
  }
  UndoEntry& e = at(head_);
  e = UndoEntry{};
  e.entry = entry;
  e.part = part;
  e.parameter = parameter;
  newEntry_ = false;
}

void UndoBuffer_c::recordValue(int32_t entry, Part_c* part, int32_t parameter, float value) {
  if (!entries_ || isExcluded(entry)) return;
  const bool fresh = newEntry_ || head_ < 0 || at(head_).entry != entry || current_ != head_;
  if (replaying_) return;
  if (fresh) {
    const float old = part != nullptr ? part->getNormalizedValue(0, parameter) : 0.0f;
    openEntry(entry, part, parameter);
    at(head_).oldValue = old;
  }
  at(head_).newValue = value;
  current_ = head_;
}

void UndoBuffer_c::recordText(int32_t entry, Part_c* part, int32_t parameter, const std::string& text) {
  if (!entries_ || isExcluded(entry)) return;
  const bool fresh = newEntry_ || head_ < 0 || at(head_).entry != entry || current_ != head_;
  if (replaying_) return;
  if (fresh) {
    std::string old;
    if (part != nullptr) part->getString(0, parameter, old);
    openEntry(entry, part, parameter);
    at(head_).oldText = old;
  }
  at(head_).newText = text;
  current_ = head_;
}

void UndoBuffer_c::undo() {
  if (!entries_) return;
  replaying_ = true;
  newEntry_ = false;
  if (current_ >= oldest_ && current_ >= 0) {
    const UndoEntry e = at(current_);
    if (synth_ != nullptr) {
      if (e.oldValue > -0.5f)
        synth_->setMappedParameter(e.entry, e.oldValue, false);
      else
        synth_->setMappedText(e.entry, e.oldText);
    }
    --current_;
  }
  replaying_ = false;
}

void UndoBuffer_c::redo() {
  if (!entries_) return;
  replaying_ = true;
  newEntry_ = false;
  if (current_ < head_) {
    ++current_;
    const UndoEntry e = at(current_);
    if (synth_ != nullptr) {
      if (e.oldValue <= -0.5f)
        synth_->setMappedText(e.entry, e.newText);
      else
        synth_->setMappedParameter(e.entry, e.newValue, false);
    }
  }
  replaying_ = false;
}
