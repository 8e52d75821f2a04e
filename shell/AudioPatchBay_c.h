#pragma once
// Routes of part-registry rows to audio buses. A route without a slot range or condition
// applies once, when it is added; the others apply whenever they are fired for an instrument
// slot (after a program load, or when a routing parameter changes). Later routes win.
#include <cstdint>
#include <memory>

class InBuffer2_c;
class Part_c;
struct PartRegistryRow;

struct PatchRoute {
  const char* name = nullptr;
  int16_t row = -1;
  InBuffer2_c* bus1 = nullptr;
  InBuffer2_c* bus2 = nullptr;
  int16_t lowest = -1;
  int16_t highest = -1;
  Part_c* conditionPart = nullptr;
  int16_t conditionParameter = -1;
  int16_t conditionValue = 0;
};

class AudioPatchBay_c {
 public:
  static constexpr int32_t kCapacity = 700;

  // The rows and their count live in the synth and are read at each call.
  AudioPatchBay_c(const PartRegistryRow* rows, const int32_t* rowCount);
  virtual ~AudioPatchBay_c() = default;
  AudioPatchBay_c(const AudioPatchBay_c&) = delete;
  AudioPatchBay_c& operator=(const AudioPatchBay_c&) = delete;

  // The six operations in their fixed order.
  virtual void addUnique(PatchRoute* table, int32_t& count, const PatchRoute& route);
  // The table's capacity when that table was full (the route is dropped), else 0.
  virtual int32_t add(const char* name, int row, int lowest, int highest, InBuffer2_c* bus1, InBuffer2_c* bus2,
                      Part_c* conditionPart, int conditionParameter, int conditionValue);
  virtual int32_t addUnconditional(const char* name, int row, InBuffer2_c* bus1, InBuffer2_c* bus2,
                                   Part_c* conditionPart, int conditionParameter, int conditionValue);
  virtual void fire(int slot);
  virtual void fireFor(Part_c* part, int slot);
  virtual void callTargets(const PatchRoute* table, int slot, int index);

  bool isReady() const { return ready_; }
  int32_t directCount() const { return directCount_; }
  int32_t conditionalCount() const { return conditionalCount_; }
  const PatchRoute* directRoute(int i) const { return i >= 0 && i < directCount_ ? &direct_[i] : nullptr; }
  const PatchRoute* conditionalRoute(int i) const {
    return i >= 0 && i < conditionalCount_ ? &conditional_[i] : nullptr;
  }

 private:
  bool matches(const PatchRoute& r, int slot) const;

  std::unique_ptr<PatchRoute[]> direct_;
  std::unique_ptr<PatchRoute[]> conditional_;
  int32_t directCount_ = 0;
  int32_t conditionalCount_ = 0;
  const PartRegistryRow* rows_;
  const int32_t* rowCount_;
  bool ready_ = false;
};
