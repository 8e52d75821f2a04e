/*
 * Runs an insert effect block by block: after the active test the wet level is smoothed, the
 * modulation cursors are rewound, and runs of up to 8 samples pair a control tick with per-sample
 * work. advanceSkeleton takes the same path without audio, so smoothing and ticks keep moving in
 * silence. A buffer given to connectModInput is read only from the next rewind on, since the ticks
 * read through modRead and not modStart. Delay-line memory is freed or replaced only after quiesce
 * has seen the running block end.
 */
#include "effects/VariatorInst_c.h"

#include <algorithm>

#include "platform/os/Sleep.h"
#include "voice/SharedBlocks.h"
#include "voice/InBuffer2_c.h"

VariatorInst_c::VariatorInst_c() {
  setAutoBindBuses(true);
  for (auto& s : modStart) s.store(SharedZeroBlock);
  // A virtual call in a constructor reaches the base's isModInputAdditive, so every input starts
  // as additive here. A derived class with a multiplying input has to call resetModInputs again
  // from its own constructor.
  resetModInputs();
}

VariatorInst_c::~VariatorInst_c() = default;

// ---- modulation inputs -------------------------------------------------------------------

bool VariatorInst_c::isModInputAdditive(int) const { return true; }

void VariatorInst_c::resetModInputs() {
  for (int i = 0; i < kMaxModInputs; ++i) {
    const float* d = isModInputAdditive(i) ? SharedZeroBlock : SharedOneBlock;
    modStart[i].store(d);
    modRead[i] = d;
    modLeft[i] = kMaxBlock;
  }
}

void VariatorInst_c::connectModInput(int i, const float* buffer) {
  // The test is against modCount, so setModInputCount must have run first: with the initial count
  // of 0 every connection is dropped.
  if (i < 0 || i >= modCount || synth == nullptr || buffer == nullptr) return;
  modStart[i].store(buffer);
}

void VariatorInst_c::disconnectModInput(int i) {
  if (i < 0 || i >= kMaxModInputs) return;
  modStart[i].store(isModInputAdditive(i) ? SharedZeroBlock : SharedOneBlock);
}

const float* VariatorInst_c::modInputStart(int i) const {
  return (i >= 0 && i < kMaxModInputs) ? modStart[i].load() : nullptr;
}

void VariatorInst_c::declareVersionOnly(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, 1);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  p[0].declareVersion();
  paraSet->initCopies();
}

void VariatorInst_c::setModInputCount(int n) { modCount = std::clamp(n, 0, kMaxModInputs); }

void VariatorInst_c::rewindModInputs() {
  counter = 0;
  for (int i = 0; i < kMaxModInputs; ++i) {
    modRead[i] = modStart[i].load(std::memory_order_acquire);
    modLeft[i] = kMaxBlock;
  }
}

float VariatorInst_c::nextModValue(int i) {
  if (i < 0 || i >= kMaxModInputs) return 0.0f;
  // A block holds at most 8 ticks; a caller that takes more keeps reading the last value
  // instead of running past the 64 values of the buffer.
  const float* p = modRead[i];
  if (modLeft[i] > 1) {
    --modLeft[i];
    modRead[i] = p + 1;
  }
  return *p;
}

void VariatorInst_c::controlTick() {}

// Moves the glide on as a side effect, so it has to run exactly once per sample, in silent runs
// too.
float VariatorInst_c::sampleTick() { return 1.0f - wet.step(); }

float* VariatorInst_c::addSum(float*& out, float a, float b) { return addSample(out, a + b); }

double VariatorInst_c::onePoleCoefficient(double p) const {
  // At p = 0.5 the exponent is 0 and the result is 0.03 times the rate factor; p = 0 and p = 1
  // give about 1/32 and 32 times that.
  return 0.03 * pow32Approx(2.0 * p - 1.0) * static_cast<double>(rateFactorPow);
}

// ---- block skeleton ----------------------------------------------------------------------

void VariatorInst_c::smoothBlock() { smoothPerBlock(wetBlock, wetTarget.load(std::memory_order_relaxed)); }
void VariatorInst_c::controlUpdate(int) {}
void VariatorInst_c::processFrame(float, float, float, float*&, float*&) {}
void VariatorInst_c::afterBlock() {}

void VariatorInst_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  for (int k = 0; k < count; ++k) {
    const float dry = sampleTick();
    processFrame(*inL++, *inR++, dry, outL, outR);
  }
}

void VariatorInst_c::advanceRun(int count) {
  for (int k = 0; k < count; ++k) sampleTick();
}

bool VariatorInst_c::beginStereoBlock(int& n, float*& inL, float*& inR, float*& outL, float*& outR) {
  beginBlock();
  if (!active.load()) {
    endBlock();
    return false;
  }
  // Comes before the bus test, so the wet level goes on gliding through a block without usable
  // buses.
  smoothBlock();
  outL = outR = inL = inR = nullptr;
  if (outputA == nullptr || inputA == nullptr || !outputA->stereoWritePointers(&outL, &outR) ||
      !inputA->stereoReadPointers(&inL, &inR) || !outL || !outR || !inL || !inR) {
    endBlock();
    return false;
  }
  n = boundedCount(n, inputA, outputA);
  rewindModInputs();
  linesUsed.store(true, std::memory_order_relaxed);
  return true;
}

void VariatorInst_c::processBlock(int n) {
  float *outL, *outR, *inL, *inR;
  if (!beginStereoBlock(n, inL, inR, outL, outR)) return;
  const float* readL = inL;
  const float* readR = inR;
  for (int done = 0; done < n;) {
    // A block of 20 samples runs as 8, 8 and 4, each with one control tick; a full block of 64
    // takes 8 ticks.
    const int run = std::min(n - done, kControlPeriod);
    controlTick();
    controlUpdate(n - done);
    // Moved on only after the tick, so the counter reads 0 during the first tick of a block and an
    // effect can do its once-per-block work there.
    counter += run;
    processRun(readL, readR, outL, outR, run);
    done += run;
  }
  outputA->commitStereo();
  // The rebase touches the lines' positions: it belongs inside the block, before the
  // processing flag drops and a disable or rate change may free or replace the lines.
  afterBlock();
  endBlock();
}

void VariatorInst_c::advanceSilent(int) {}

void VariatorInst_c::advanceSkeleton(int n) {
  beginBlock();
  if (!active.load()) {
    endBlock();
    return;
  }
  smoothBlock();
  n = std::clamp(n, 0, kMaxBlock);
  rewindModInputs();
  for (int done = 0; done < n;) {
    const int run = std::min(n - done, kControlPeriod);
    controlTick();
    controlUpdate(n - done);
    counter += run;
    advanceRun(run);
    done += run;
  }
  afterBlock();
  endBlock();
}

// ---- lifecycle and delay-line memory -----------------------------------------------------

void VariatorInst_c::restart() {
  clearBuffers();
  resetPending = true;
}

void VariatorInst_c::setHoldsLines(bool on) {
  linesHeldWhileEnabled = on;
  if (on) enabled = false;
}

bool VariatorInst_c::quiesce() {
  active.store(false);
  for (uint32_t waited = 0; processing.load(); waited += kDisablePollMs) {
    // After a timeout `active` stays false, so no signal work is done until the effect is
    // activated again.
    if (waited >= kDisableWaitMs) return false;
    plat::sleepMs(kDisablePollMs);
  }
  return true;
}

bool VariatorInst_c::allocateLineMemory(float) { return true; }
void VariatorInst_c::freeLineMemory() {}

bool VariatorInst_c::allocateLines(float rate) {
  // The block in progress may be reading the old lines: they go only after it has ended.
  if (!quiesce()) return false;
  freeLineMemory();
  const bool ok = allocateLineMemory(rate);
  // Has to precede clearBuffers: one that asks linesMayHoldSound could otherwise take the new
  // memory for zeros and skip it.
  linesUsed.store(true, std::memory_order_relaxed);  // fresh memory holds anything
  clearBuffers();
  // Comes last because quiesce left the effect inactive: blocks may use the lines only once they
  // are allocated and cleared.
  activate(UpdateReset);
  return ok;
}

void VariatorInst_c::enable() {
  enabled = true;
  update(UpdateReset, -1, -1);
  if (linesHeldWhileEnabled && sampleRate > 11000.0f) allocateLines(sampleRate);
}

void VariatorInst_c::disable() {
  enabled = false;
  if (!linesHeldWhileEnabled) {
    Part_c::disable();
    return;
  }
  // A block that never ends keeps its lines: freeing them under it would be worse than the leak.
  if (quiesce()) freeLineMemory();
}

void VariatorInst_c::setSampleRate(float rate) {
  // Runs before Part_c is given the new rate, so allocateLineMemory must size the lines from its
  // argument and not from the sampleRate member.
  if (linesHeldWhileEnabled && enabled.load()) allocateLines(rate);
  Part_c::setSampleRate(rate);
}
