/*
 * Keeps two tables of routes that send the parts of a registry row to a pair of buses. add files a
 * route as direct or conditional: a direct one is applied on the spot, a conditional one waits
 * until fire or fireFor is called for a slot. Rows and their count are read through pointers at
 * each use, so both must outlive this object.
 */
#include "shell/AudioPatchBay_c.h"

#include <new>

#include "framework/AllocationShortage.h"

#include "framework/Part_c.h"
#include "shell/Synth.h"

AudioPatchBay_c::AudioPatchBay_c(const PartRegistryRow* rows, const int32_t* rowCount)
    : direct_(AllocationShortage::check(new (std::nothrow) PatchRoute[kCapacity])),
      conditional_(AllocationShortage::check(new (std::nothrow) PatchRoute[kCapacity])),
      rows_(rows),
      rowCount_(rowCount) {
  // If either table could not be allocated or a pointer is null, this stays false and the
  // operations do nothing.
  ready_ = direct_ && conditional_ && rows_ != nullptr && rowCount_ != nullptr;
}

void AudioPatchBay_c::addUnique(PatchRoute* table, int32_t& count, const PatchRoute& route) {
  if (!ready_ || table == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const PatchRoute& r = table[i];
    // The last line tests for overlap: a stored 0..7 and a new 8..15 are both kept, as 8 <= 7
    // fails. Two direct routes both hold -1..-1 and so overlap.
    if (r.row == route.row && r.bus1 == route.bus1 && r.conditionPart == route.conditionPart &&
        r.conditionParameter == route.conditionParameter && r.conditionValue == route.conditionValue &&
        r.lowest <= route.highest && route.lowest <= r.highest)
      return;
  }
  if (count < kCapacity) table[count++] = route;
}

int32_t AudioPatchBay_c::add(const char* name, int row, int lowest, int highest, InBuffer2_c* bus1,
                             InBuffer2_c* bus2, Part_c* conditionPart, int conditionParameter,
                             int conditionValue) {
  if (!ready_) return 0;
  PatchRoute r;
  r.name = name;
  r.row = static_cast<int16_t>(row);
  r.bus1 = bus1;
  r.bus2 = bus2;
  r.lowest = static_cast<int16_t>(lowest);
  r.highest = static_cast<int16_t>(highest);
  r.conditionPart = conditionPart;
  r.conditionParameter = static_cast<int16_t>(conditionParameter);
  r.conditionValue = static_cast<int16_t>(conditionValue);
  // All three must be -1, so addUnconditional with a condition parameter of 3 still lands in the
  // conditional table.
  const bool direct = lowest == -1 && highest == -1 && conditionParameter == -1;
  PatchRoute* table = direct ? direct_.get() : conditional_.get();
  int32_t& count = direct ? directCount_ : conditionalCount_;
  if (count >= kCapacity) return kCapacity;
  addUnique(table, count, r);
  if (direct && count > 0) callTargets(direct_.get(), -1, count - 1);
  return 0;
}

int32_t AudioPatchBay_c::addUnconditional(const char* name, int row, InBuffer2_c* bus1, InBuffer2_c* bus2,
                                          Part_c* conditionPart, int conditionParameter, int conditionValue) {
  return add(name, row, -1, -1, bus1, bus2, conditionPart, conditionParameter, conditionValue);
}

bool AudioPatchBay_c::matches(const PatchRoute& r, int slot) const {
  if (r.conditionParameter != -1) {
    // The value is read afresh for this slot; a condition without a part never holds.
    if (r.conditionPart == nullptr || r.conditionPart->getValue(slot, r.conditionParameter) != r.conditionValue)
      return false;
  }
  // A lowest of -1 admits every slot; otherwise both ends count, so 4..7 takes 7 but not 8.
  return r.lowest == -1 || (r.lowest <= slot && slot <= r.highest);
}

void AudioPatchBay_c::fire(int slot) {
  if (!ready_) return;
  // Runs in the order of adding, so of two matching routes for the same part the later one is
  // applied last.
  for (int i = 0; i < conditionalCount_; ++i)
    if (matches(conditional_[i], slot)) callTargets(conditional_.get(), slot, i);
}

void AudioPatchBay_c::fireFor(Part_c* part, int slot) {
  if (!ready_ || part == nullptr) return;
  for (int i = 0; i < conditionalCount_; ++i) {
    const PatchRoute& r = conditional_[i];
    if (!matches(r, slot) || r.row < 0 || r.row >= *rowCount_) continue;
    const PartRegistryRow& row = rows_[r.row];
    for (int k = 0; row.parts != nullptr && k < row.count; ++k) {
      if (row.parts[k] == part) {
        part->setOutputBusesForCopy(slot, r.bus1, r.bus2);
        return;
      }
    }
  }
}

void AudioPatchBay_c::callTargets(const PatchRoute* table, int slot, int index) {
  // The bound is the capacity, not the fill count: an unused entry keeps its default row of -1 and
  // is stopped by the next test.
  if (!ready_ || table == nullptr || index < 0 || index >= kCapacity) return;
  const PatchRoute& r = table[index];
  if (r.row < 0 || r.row >= *rowCount_) return;
  const PartRegistryRow& row = rows_[r.row];
  if (row.parts == nullptr) return;
  for (int k = row.count - 1; k >= 0; --k) {
    Part_c* p = row.parts[k];
    if (p == nullptr) continue;
    if (slot == -1)
      p->setOutputBuses(r.bus1, r.bus2);
    else
      p->setOutputBusesForCopy(slot, r.bus1, r.bus2);
  }
}
