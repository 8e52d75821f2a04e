#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "DelayEffectRig.h"

namespace delay_effects_race_test {

namespace {

// The host changes parameters, the tempo refreshes the synced values and the slot switches a
// delay off and on again, all while the audio thread runs blocks through it: the output stays
// finite and no block touches freed lines.
TEST(DelayEffectRace, ParameterChangesAndSwitchingWhileAudioRuns) {
  for (const auto& k : fxtest::delayEffectKinds()) {
    SCOPED_TRACE(k.name);
    fxtest::EffectDriver d;
    d.make(k.make());
    const bool holdsLines = d.fx->holdsLines();
    const int count = d.fx->getParaSet()->getCount();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio([&] {
      std::vector<float> x(64);
      for (int b = 0; !done.load() || b < 200; ++b) {
        for (int i = 0; i < 64; ++i) x[size_t(i)] = std::sin(float(b * 64 + i) * 0.05f);
        const auto out = d.run(x, x);
        for (float y : out.first) finite = finite && std::isfinite(y);
        blocks.fetch_add(1);
      }
    });
    std::mt19937 rng(5);
    for (int change = 0; change < 600; ++change) {
      const int i = 1 + int(rng() % unsigned(count - 1));
      const Parameter_c* p = d.fx->getParameter(0, i);
      d.set(i, p->desc->min + int32_t(rng() % uint32_t(p->desc->max - p->desc->min + 1)));
      if (change % 10 == 0) d.fx->refresh();
      if (holdsLines && change % 200 == 199) {
        d.fx->disable();
        d.fx->enable();
      }
      if (change % 50 == 0)
        while (blocks.load() < change / 50) std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(d.fx->isActive());
  }
}

}  // namespace

}  // namespace delay_effects_race_test
