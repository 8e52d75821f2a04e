// Time of wave-store rebuilds (both waves, 217 frames, 21 band levels, normalisation, mix and
// filter display), as a program load runs them on the loading thread: curves that must be
// built, curves that did not change, and curves another store has built already. Processor
// time of the whole process (a build shares its sums among threads), the best of a few runs;
// for the dense builds the wall clock beside it, and the same with the sums on one thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "framework/ParaSet_c.h"
#include "oscillator/FrameBuilder.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace {

struct Loaded {
  ParaSet_c* set = nullptr;
  std::unique_ptr<WaveROMVeltrane_c> store = std::make_unique<WaveROMVeltrane_c>();
  explicit Loaded(int osc) {
    static int editorState;
    store->declareParameters(&set, 1);
    store->bind(osc, nullptr, reinterpret_cast<VeltraneTmp_c*>(&editorState));
  }
};

// Dense curves: every harmonic sounding and a filter whose gain differs at every band, so
// no frame can be copied from the one before. Variants differ in their phases and filter.
void denseCurves(WaveROMVeltrane_c& s, int variant) {
  LevelArray_c w(257, true), f(241, false);
  for (int k = 1; k <= 256; ++k) {
    w.setLevelDb(k, -0.15f * k);
    w.setPhase(k, 0.37f * k * (variant + 1));
  }
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.25f * i - 0.5f * variant);
  s.setCurveText(CurveWaveA, w.textString());
  w.setPhase(1, 0.5f);  // Wave B differs from Wave A
  s.setCurveText(CurveWaveB, w.textString());
  s.setCurveText(CurveFilter, f.textString());
}

// The best processor time of `runs` calls of timed(), each after an untimed setup(); the best
// wall clock to wall (when given).
template <typename S, typename F>
double best(int runs, S&& setup, F&& timed, double* wall = nullptr) {
  double b = 1e9, w = 1e9;
  for (int r = 0; r < runs; ++r) {
    setup();
    const double t0 = processCpuSeconds(), w0 = wallSeconds();
    timed();
    b = std::min(b, processCpuSeconds() - t0);
    w = std::min(w, wallSeconds() - w0);
  }
  if (wall != nullptr) *wall = w;
  return b;
}

const char kUsage[] =
    "usage: bench_wavestore\n"
    "Time of the wave stores' rebuilds, as a program load runs them.\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 0, "bench_wavestore", kUsage); status >= 0) return status;
  Loaded stores[4] = {Loaded(0), Loaded(1), Loaded(2), Loaded(3)};
  std::printf("frames of one wave: at most %zu bytes (217 frames), shared by every store with its curves\n",
              static_cast<size_t>(frames::kFrames) * frames::kFrameBytes);
  const int widest = FrameBuilder::widestLanes();
  const auto form = [](int lanes) { return lanes == 16 ? "AVX-512" : lanes == 8 ? "AVX2" : "SSE2"; };
  std::printf("frame sum: %d lanes (%s)\n", widest, form(widest));

  // Each run takes other curves than the run before, so every run builds.
  int variant = 0;
  auto newCurves = [&] {
    variant += 4;
    for (int i = 0; i < 4; ++i) denseCurves(*stores[i].store, variant + i);
  };
  auto rebuildFour = [&] {
    for (auto& s : stores) s.store->parameterChanged(0, -1);  // what a program load runs
  };
  for (const int threads : {0, 1}) {
    FrameBuilder::useThreads(threads);
    std::printf(threads == 0 ? "sums shared among threads (one fewer than the processors, at most 4):\n"
                             : "sums on one thread:\n");
    double wall = 0.0;
    const double dense = best(5, newCurves, rebuildFour, &wall);
    std::printf("four stores, dense curves, built:          %8.2f ms (wall clock %.2f ms)\n", dense * 1e3, wall * 1e3);
    for (int lanes = widest / 2; lanes >= 4; lanes /= 2) {
      FrameBuilder::useLanes(lanes);
      const double narrower = best(3, newCurves, rebuildFour, &wall);
      std::printf("  the same in %2d lanes (%s):%*s%8.2f ms (wall clock %.2f ms)\n", lanes, form(lanes),
                  static_cast<int>(17 - std::strlen(form(lanes))), "", narrower * 1e3, wall * 1e3);
    }
    FrameBuilder::useLanes(widest);
  }
  FrameBuilder::useThreads(0);

  // The sum alone: one dense wave's 217 frames into a block already in memory.
  {
    LevelArray_c w(257, true), f(241, false);
    for (int k = 1; k <= 256; ++k) {
      w.setLevelDb(k, -0.15f * k);
      w.setPhase(k, 0.37f * k);
    }
    for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.25f * i);
    w.normalize();
    f.normalize();
    SemitoneMap map;
    map.build();
    const FrameBuilder builder(w, f, map);
    FrameStore block;
    block.clear();
    for (const int threads : {0, 1})
      for (int lanes = widest; lanes >= 4; lanes /= 2) {
        FrameBuilder::useThreads(threads);
        FrameBuilder::useLanes(lanes);
        double wall = 0.0;
        const double sum = best(
            lanes == widest ? 5 : 3, [] {}, [&] { builder.build(block, HarmonicSineBank::tables(), 0, 216); }, &wall);
        const std::string what = std::string(form(lanes)) + (threads == 1 ? ", one thread" : "");
        std::printf("one wave's 217 frames summed, %s:%*s%8.2f ms (wall clock %.2f ms)\n", what.c_str(),
                    static_cast<int>(std::max<size_t>(1, 13 - std::min<size_t>(13, what.size()))), "", sum * 1e3,
                    wall * 1e3);
      }
    FrameBuilder::useThreads(0);
    FrameBuilder::useLanes(widest);
  }

  const double unchanged = best(20, [] {}, rebuildFour);
  std::printf("four stores, curves unchanged:             %8.3f ms\n", unchanged * 1e3);

  // A second set of stores taking the first set's curves finds every wave built.
  Loaded others[4] = {Loaded(0), Loaded(1), Loaded(2), Loaded(3)};
  const double shared = best(
      5,
      [&] {
        for (int i = 0; i < 4; ++i) {
          denseCurves(*others[i].store, 1000 + variant++);
          others[i].store->parameterChanged(0, -1);
          for (int c : {CurveFilter, CurveWaveA, CurveWaveB})
            others[i].store->setCurveText(c, stores[i].store->curveText(c));
        }
      },
      [&] {
        for (auto& s : others) s.store->parameterChanged(0, -1);
      });
  std::printf("four stores, curves another store built:   %8.3f ms\n", shared * 1e3);
  return 0;
}
