#pragma once
// CPU time of this thread where the platform has it (the machine may be shared), else wall time.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

inline double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

#if defined(CLOCK_THREAD_CPUTIME_ID) && defined(CLOCK_PROCESS_CPUTIME_ID) && !defined(_WIN32)
inline double clockSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
inline double cpuSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }
// CPU time of every thread of this process (work the product hands to threads of its own
// included), else wall time.
inline double processCpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
#else
inline double cpuSeconds() { return wallSeconds(); }
inline double processCpuSeconds() { return wallSeconds(); }
#endif

// Seconds of audio per second of processor time for `blocks` calls of `render`, each
// rendering `frames` frames at `rate` Hz (0 where the clock saw no time pass).
template <class Render>
double realTimeFactor(int blocks, int frames, double rate, Render&& render) {
  const double start = cpuSeconds();
  for (int i = 0; i < blocks; ++i) render();
  const double cpu = cpuSeconds() - start;
  const double audio = static_cast<double>(blocks) * frames / rate;
  return cpu > 0.0 ? audio / cpu : 0.0;
}

// The middle of the figures (the mean of the two middle ones for an even count); 0 if none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// How long each block took, as a fraction of its duration (the time slot a host's audio thread
// has for it): the median says what a block usually costs, the 99th percentile and the maximum
// what a listener hears as a dropout when they pass 1. Processor time of the rendering thread
// (what the block itself cost, whatever else the machine ran) and wall-clock time beside it.
struct BlockTimes {
  double slot = 0.0;                 // seconds of audio per block
  std::vector<double> cpu, wall;     // one fraction per block
  std::vector<long> index;           // the block's number since the start of the run
  std::vector<double> start;         // when each block began: steady clock, seconds

  explicit BlockTimes(double slotSeconds = 0.0) : slot(slotSeconds) {}
  void clear() {
    cpu.clear();
    wall.clear();
    index.clear();
    start.clear();
  }
  // Runs one block through `render` and records its times.
  template <class Render>
  void time(long blockIndex, Render&& render) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    render();
    const double c = cpuSeconds() - c0;
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    start.push_back(std::chrono::duration<double>(w0.time_since_epoch()).count());
    cpu.push_back(slot > 0.0 ? c / slot : 0.0);
    wall.push_back(slot > 0.0 ? w / slot : 0.0);
    index.push_back(blockIndex);
  }
  // The q-quantile (0..1, nearest rank) of the fractions; 0 if none.
  static double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
  }
  static double maximum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
  // The `count` slowest blocks by processor time: (fraction, block number), slowest first.
  std::vector<std::pair<double, long>> slowest(size_t count) const {
    std::vector<std::pair<double, long>> all;
    for (size_t i = 0; i < cpu.size(); ++i) all.emplace_back(cpu[i], index[i]);
    count = std::min(count, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<long>(count), all.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    all.resize(count);
    return all;
  }
};
