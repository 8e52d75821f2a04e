#pragma once
// CPU time of this thread where the platform has it (the machine may be shared), else wall time.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

inline double cpuSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(_WIN32)
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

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
