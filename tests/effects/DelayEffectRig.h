#pragma once
// Drives one of the delay-based insert effects block by block at a sample rate.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "EffectRig.h"
#include "effects/Chorus6_c.h"
#include "effects/DelayMd6_c.h"
#include "effects/DelayPP6_c.h"
#include "effects/DelaySt6_c.h"
#include "effects/Flanger6_c.h"
#include "voice/NoteLengthTable.h"

namespace fxtest {

// Note lengths at the process tempo, as the synth gives them.
class TempoSynth : public RigSynth {
public:
  double noteLengthSeconds(int index) override { return ::noteLengthSeconds(index); }
};

struct EffectKind {
  const char* name;  // the "Fx Type" text
  std::function<std::unique_ptr<VariatorInst_c>()> make;
};

inline const std::vector<EffectKind>& delayEffectKinds() {
  static const std::vector<EffectKind> kinds = {
      {"CHORUS 1", [] { return std::make_unique<Chorus6_c>(false); }},
      {"CHORUS 2", [] { return std::make_unique<Chorus6_c>(true); }},
      {"DELAY (MOD)", [] { return std::make_unique<DelayMd6_c>(); }},
      {"DELAY PING PONG", [] { return std::make_unique<DelayPP6_c>(); }},
      {"DELAY STEREO", [] { return std::make_unique<DelaySt6_c>(); }},
      {"FLANGER", [] { return std::make_unique<Flanger6_c>(); }},
  };
  return kinds;
}

class EffectDriver {
public:
  // A fresh effect at `rate`, switched on as an FX slot switches it on.
  void make(std::unique_ptr<VariatorInst_c> e, float rate = 44100.0f) {
    fx = std::move(e);
    setUp(*fx, &in, &out, rate, &synth);
    fx->enable();
  }
  void set(int index, int32_t value) { fx->setValue(0, index, value); }
  // Runs the input through in blocks of `block` frames; returns left and right output.
  std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& left,
                                                        const std::vector<float>& right, int block = 64) {
    std::vector<float> ol, orr;
    ol.reserve(left.size());
    orr.reserve(left.size());
    for (size_t done = 0; done < left.size();) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), left.size() - done));
      in.begin(n);
      out.begin(n);
      in.write(left.data() + done, right.data() + done, n);
      if (beforeBlock) beforeBlock(static_cast<int>(done / static_cast<size_t>(block)));
      fx->processBlock(n);
      const auto l = out.read(0, n), r = out.read(1, n);
      if (l.empty()) {
        ol.insert(ol.end(), static_cast<size_t>(n), 0.0f);
        orr.insert(orr.end(), static_cast<size_t>(n), 0.0f);
      } else {
        ol.insert(ol.end(), l.begin(), l.end());
        orr.insert(orr.end(), r.begin(), r.end());
      }
      done += static_cast<size_t>(n);
    }
    return {ol, orr};
  }
  std::pair<std::vector<float>, std::vector<float>> silence(size_t n) {
    const std::vector<float> z(n, 0.0f);
    return run(z, z);
  }

  TempoSynth synth;
  Bus in{128, "in"}, out{128, "out"};
  std::unique_ptr<VariatorInst_c> fx;
  std::function<void(int)> beforeBlock;  // called with the block number before each block
};

}  // namespace fxtest
