/*
 * Keeps the rings and read heads shared by the delays: a write index that counts up without
 * wrapping and fractional read positions that trail it. A concrete delay works out head targets,
 * steerHeads turns them into speeds, and advanceHeads applies those speeds sample by sample. Rings
 * must be allocated and parameters declared before updateActive lets the effect run. A pending
 * reset set here is used up by the next steerHeads.
 */
#include "effects/DelayEffect_c.h"

#include <algorithm>
#include <cstdint>
#include <utility>

template <int Lines, int Heads>
DelayEffect_c<Lines, Heads>::DelayEffect_c(const DelayLayout& l) : layout(l) {
  for (double& s : speed) s = 1.0;
}

template <int Lines, int Heads>
DelayEffect_c<Lines, Heads>::~DelayEffect_c() = default;

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::declareParameters(ParaSet_c** slot, int copies) {
  values = declareEffectParameters(*this, slot, copies, layout.rows, layout.rowCount);
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::restartHeads() {
  // Starting one full ring in keeps write minus a delay from going negative: with 65536 samples
  // and a delay of 65520, a head lands at 16.
  write = lines[0].length();
  for (int h = 0; h < Heads; ++h) {
    pos[h] = 0.0;
    speed[h] = 1.0;
  }
}

template <int Lines, int Heads>
bool DelayEffect_c<Lines, Heads>::allocateLineMemory(float rate) {
  // New lines mean a new start: nothing smoothed or filtered before carries over, and the
  // reset it asks for puts the heads where they belong instead of gliding from 0.
  resetState();
  const double r = std::max(static_cast<double>(rate), 11025.0);
  const int32_t n = ringSizeFor(layout.ringFrames(r));
  bool ok = true;
  for (DelayLine_c& l : lines) ok = ok && l.allocate(n);
  // After a failure the remaining lines are not tried, and those already allocated are released,
  // so the effect holds all its rings or none.
  if (!ok) {
    freeLineMemory();
    return false;
  }
  maxDelay = static_cast<float>((layout.halfRingDelay ? n / 2 : n) - 16);
  if (!layout.headsRestartOnClear) restartHeads();
  return true;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::freeLineMemory() {
  for (DelayLine_c& l : lines) l.release();
  maxDelay = 0.0f;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::updateActive(int) {
  bool lined = true;
  for (const DelayLine_c& l : lines) lined = lined && l.valid();
  active = lined && values != nullptr && sampleRate > 11000.0f;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::clearBuffers() {
  if (linesMayHoldSound())
    for (DelayLine_c& l : lines) l.clear();
  linesNowClear();
  if (!layout.headsRestartOnClear) return;
  restartHeads();
  // Heads at 0 would glide from there through stale samples: the next tick puts them in place.
  resetPending = true;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::resetSmoothing() {
  resetPending = true;
  wet = SmoothedValue{};
  dry = SmoothedValue{};
  wetBlock = wetTarget;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::aimWetAndDry(float mod) {
  float wetGoal = 0.0f, dryGoal = 1.0f;
  // Without modulation, a wetBlock of 0.25 gives wet 0.5 and dry 1, and 0.75 gives wet 1 and dry
  // 0.5.
  delayWetDryGoals(wetBlock, mod, wetGoal, dryGoal);
  wet.aim(wetGoal, kWetSlewLimit);
  dry.aim(dryGoal, kWetSlewLimit);
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::steerHeads(const double (&targets)[Heads], Follow follow) {
  if (resetPending) {
    resetPending = false;
    // A distance of 8 closed over 8 samples is speed 1, so a head placed here keeps pace with the
    // write index.
    for (int h = 0; h < Heads; ++h) pos[h] = targets[h] - 8.0;
    wet.value = 0.0f;
  }
  for (int h = 0; h < Heads; ++h)
    speed[h] = follow == Follow::Glide ? glideSpeed(targets[h], pos[h], speed[h]) : (targets[h] - pos[h]) * 0.125;
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::advanceSilent(int n) {
  advanceSkeleton(n);
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::advanceRun(int count) {
  for (int k = 0; k < count; ++k) {
    sampleTick();
    advanceHeads();
  }
}

template <int Lines, int Heads>
void DelayEffect_c<Lines, Heads>::afterBlock() {
  [this]<int... H>(std::integer_sequence<int, H...>) {
    rebaseReadPositions(lines[0].length(), write, pos[H]...);
  }(std::make_integer_sequence<int, Heads>{});
}

// The member bodies are visible in this unit alone, so another Lines/Heads pair needs a line here
// and a matching extern in the header.
template class DelayEffect_c<2, 2>;
template class DelayEffect_c<4, 3>;
