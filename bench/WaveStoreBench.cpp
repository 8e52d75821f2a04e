// Time of full wave-store rebuilds (both waves, 217 frames, 21 band levels, normalisation,
// mix and filter display), as a program load runs them on the loading thread.
#include <chrono>
#include <cstdio>
#include <memory>

#include "framework/ParaSet_c.h"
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

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Dense curves: every harmonic sounding and a filter whose gain differs at every band, so
// no frame can be copied from the one before.
void denseCurves(WaveROMVeltrane_c& s, int variant) {
  LevelArray_c w(257, true), f(241, false);
  for (int k = 1; k <= 256; ++k) {
    w.setLevelDb(k, -0.15f * k);
    w.setPhase(k, 0.37f * k * (variant + 1));
  }
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.25f * i - 0.5f * variant);
  s.setCurveText(CurveWaveA, w.textString());
  s.setCurveText(CurveWaveB, w.textString());
  s.setCurveText(CurveFilter, f.textString());
}

template <typename F>
double best(int runs, F&& f) {
  double b = 1e9;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    b = std::min(b, seconds(std::chrono::steady_clock::now() - t0));
  }
  return b;
}

}  // namespace

int main() {
  Loaded stores[4] = {Loaded(0), Loaded(1), Loaded(2), Loaded(3)};
  std::printf("frame store: %zu bytes each, %zu bytes per store, %zu per plug-in\n", frames::kStoreBytes,
              3 * frames::kStoreBytes, 12 * frames::kStoreBytes);

  double oneDefault = best(5, [&] { stores[0].store->rebuildAll(); });
  std::printf("one store, default curves (sine, flat filter): %8.2f ms\n", oneDefault * 1e3);

  for (int i = 0; i < 4; ++i) stores[i].store->loadStockWave(0, 2), stores[i].store->setFilterPreset(2);
  double oneSaw = best(5, [&] { stores[0].store->rebuildAll(); });
  std::printf("one store, saw + low-pass preset:              %8.2f ms\n", oneSaw * 1e3);

  for (int i = 0; i < 4; ++i) denseCurves(*stores[i].store, i);
  double oneDense = best(5, [&] { stores[0].store->rebuildAll(); });
  double fourDense = best(3, [&] {
    for (auto& s : stores) s.store->rebuildAll();
  });
  std::printf("one store, dense worst case:                   %8.2f ms\n", oneDense * 1e3);
  std::printf("four stores, dense worst case:                 %8.2f ms\n", fourDense * 1e3);
  return 0;
}
