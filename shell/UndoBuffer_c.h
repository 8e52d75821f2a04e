#pragma once
// The edit history: a ring of 128 entries, each a map entry with its old and new normalized
// value (or old and new text). Successive changes of one entry while a control is held merge
// into one entry; taking hold of a control starts a new one. Undo and redo replay through the
// synth without being recorded again.
#include <cstdint>
#include <memory>
#include <string>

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

  explicit UndoBuffer_c(Synth* synth);
  virtual ~UndoBuffer_c() = default;
  UndoBuffer_c(const UndoBuffer_c&) = delete;
  UndoBuffer_c& operator=(const UndoBuffer_c&) = delete;

  virtual void openEntry(int32_t entry, Part_c* part, int32_t parameter);
  virtual void recordValue(int32_t entry, Part_c* part, int32_t parameter, float value);
  virtual void recordText(int32_t entry, Part_c* part, int32_t parameter, const std::string& text);
  virtual void undo();
  virtual void redo();
  void clear();

  // Further exclusions beyond 128 are ignored.
  void addExcluded(int32_t entry);
  bool isExcluded(int32_t entry) const;
  void startNewEntry() { newEntry_ = true; }

  int32_t head() const { return head_; }
  int32_t current() const { return current_; }
  int32_t oldest() const { return oldest_; }
  bool canUndo() const { return entries_ && current_ >= oldest_ && current_ >= 0; }
  bool canRedo() const { return entries_ && current_ < head_; }
  const UndoEntry* entryAt(int32_t sequence) const;  // null when not valid

 private:
  UndoEntry& at(int32_t sequence) { return entries_[static_cast<size_t>(sequence % kCapacity)]; }

  std::unique_ptr<UndoEntry[]> entries_;
  Synth* synth_;
  int32_t head_ = -1;
  int32_t current_ = -1;
  int32_t oldest_ = 0;
  bool newEntry_ = false;
  bool replaying_ = false;
  int32_t excluded_[kMaxExcluded] = {};
  int32_t excludedCount_ = 0;
};
