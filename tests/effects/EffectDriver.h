#pragma once
// Drives one insert effect on its own buses block by block and collects what it adds to its
// output bus.
#include <algorithm>
#include <functional>
#include <vector>

#include "EffectRig.h"
#include "effects/VariatorInst_c.h"

namespace fxtest {

class Driver {
public:
  // Declares the effect's parameters at `rate` and selects it as a slot's effect (enable).
  explicit Driver(VariatorInst_c& effect, float rate = 44100.0f, bool enable = true) : fx(effect), in(64), out(64) {
    setUp(fx, &in, &out, rate, &synth);
    if (enable) fx.enable();
  }
  void set(int index, int32_t value) { fx.setValue(0, index, value); }
  // Frames of x(i, channel) (i counts every frame fed so far) in blocks of `block`.
  void run(int frames, const std::function<float(int64_t, int)>& x, int block = 64) {
    for (int done = 0; done < frames;) {
      const int n = std::min(block, frames - done);
      std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        l[size_t(i)] = x(fed + i, 0);
        r[size_t(i)] = x(fed + i, 1);
      }
      in.begin(n);
      out.begin(n);
      in.write(l, r);
      fx.processBlock(n);
      append(n);
      fed += n;
      done += n;
    }
  }
  void run(const std::vector<float>& l, const std::vector<float>& r, int block = 64) {
    const int64_t start = fed;
    run(int(l.size()), [&](int64_t i, int c) { return (c == 0 ? l : r)[size_t(i - start)]; }, block);
  }
  void clearOutput() {
    left.clear();
    right.clear();
  }

  RigSynth synth;
  VariatorInst_c& fx;
  Bus in, out;
  std::vector<float> left, right;
  int64_t fed = 0;

private:
  void append(int n) {
    if (out.bus.content() == InBuffer2_c::Content::Empty) {
      left.insert(left.end(), size_t(n), 0.0f);
      right.insert(right.end(), size_t(n), 0.0f);
      return;
    }
    const auto l = out.read(0, n);
    const auto r = out.read(1, n);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  }
};

}  // namespace fxtest

