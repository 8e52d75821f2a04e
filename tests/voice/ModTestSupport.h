#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "voice/Modulator_c.h"
#include "voice/NoteLengthTable.h"

// The owner side of the modulator contract: per modulator sample add the increment, count
// down, and ask for the next segment when the count drops below 1.
struct ModOwner {
  ModulatorOutput out;
  Modulator_c* mod = nullptr;
  int64_t segmentCalls = 0;

  void bind(Modulator_c& m) {
    mod = &m;
    m.bindOutputs(out);
  }
  void fetchWhileDue() {
    // A modulator always hands out a count of at least 1; the guard keeps a broken one
    // from hanging the test.
    for (int guard = 0; out.count < 1 && guard < 64; ++guard) {
      mod->nextSegment();
      ++segmentCalls;
    }
  }
  // One modulator sample.
  void step() {
    out.value += out.increment;
    out.count -= 1;
    fetchWhileDue();
  }
  // n samples, a whole segment at a time where possible.
  void run(int64_t n) {
    fetchWhileDue();
    while (n > 0) {
      const int64_t k = out.count < n ? (out.count > 0 ? out.count : 1) : n;
      out.value += out.increment * static_cast<float>(k);
      out.count -= static_cast<int32_t>(k);
      n -= k;
      fetchWhileDue();
    }
  }
  // Values after each of n samples.
  std::vector<float> trace(int n) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      step();
      v.push_back(out.value);
    }
    return v;
  }
  // Samples until the modulator starts its next segment (the current count).
  int32_t remaining() const { return out.count; }
};

// The owner rates the tests run at, with the modulator rate they give.
struct RateCase {
  float ownerRate;
  double modRate;
};
inline const RateCase kRates[] = {{44100.0f, 5512.5}, {48000.0f, 6000.0}};

// Restores the process-wide tempo after a test changes it.
struct TempoGuard {
  double saved = CurrentTempo::bpm();
  ~TempoGuard() { CurrentTempo::set(saved); }
};
