// Two builds of the plug-in in one process, block for block: A, B, B, A, A, B... (who goes first
// alternates), each with its own notes held. On a machine whose speed drifts with its
// neighbours' load (a virtual one moves by a quarter within minutes) two separate runs
// differ by more than most changes to the render code; here both builds meet the same
// moments, and the ratio of their times tells a change of a percent.
//
//   bench_paired A.so B.so [--program-chunk FILE] [--notes N] [--rate HZ] [--block N]
//                [--seconds S] [--rounds R]
//
// Prints each build's median and 99th percentile (processor time, % of the slot), B's time
// over A's (in all, and the median of the per-block ratios), and the same for the blocks that
// hold a sixteenth of the tempo grid (the instrument cuts those in two, so they cost more)
// and for the others apart. Defaults: the default program, 32 notes, 48 kHz, 64-sample
// blocks, 5 s, 3 rounds (fresh instances each).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "BenchFiles.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

const char kUsage[] =
    "usage: bench_paired A.so B.so [--program-chunk FILE] [--notes N] [--rate HZ] [--block N]\n"
    "                    [--seconds S] [--rounds R]\n"
    "Two builds of the plug-in block for block in one process; B's time over A's.\n"
    "Defaults: the default program, 32 notes, 48 kHz, 64-sample blocks, 5 s, 3 rounds.\n"
    "  -h, --help   this text\n";

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

struct Times {
  std::vector<double> a, b;  // fractions of the slot, block by block
  void add(double ta, double tb) {
    a.push_back(ta);
    b.push_back(tb);
  }
  double ratio() const { return sum(a) > 0.0 ? sum(b) / sum(a) : 0.0; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string paths[2], chunkFile;
  int notes = 32, block = 64, rounds = 3, given = 0;
  float rate = 48000.0f;
  double seconds = 5.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program-chunk" && i + 1 < argc) chunkFile = argv[++i];
    else if (a == "--notes" && i + 1 < argc) notes = std::clamp(std::atoi(argv[++i]), 1, 128);
    else if (a == "--rate" && i + 1 < argc) rate = static_cast<float>(std::max(8000.0, std::atof(argv[++i])));
    else if (a == "--block" && i + 1 < argc) block = std::clamp(std::atoi(argv[++i]), 1, 8192);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.1, std::atof(argv[++i]));
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (const int status = bench::helpOrUnknownOption("bench_paired", a, kUsage); status >= 0) return status;
    else if (given < 2) paths[given++] = a;
    else {
      std::fprintf(stderr, "bench_paired: a third plug-in %s\n%s", a.c_str(), kUsage);
      return bench::kUsageError;
    }
  }
  if (given < 2) {
    std::fputs(kUsage, stderr);
    return bench::kUsageError;
  }
  std::vector<uint8_t> program;
  if (!readProgramChunk(chunkFile, program)) return 1;
  const double slot = block / static_cast<double>(rate);
  Times all, grid, other;
  std::vector<double> perBlock;
  for (int round = 0; round < rounds; ++round) {
    TestHost host[2];
    for (int k = 0; k < 2; ++k) {
      if (!host[k].load(paths[k])) {
        std::fprintf(stderr, "cannot load %s: %s\n", paths[k].c_str(), host[k].error().c_str());
        return 1;
      }
      host[k].recordCalls(false);  // no record growing inside the timed blocks
      host[k].start(rate, block);
      if (!program.empty() && host[k].setChunk(program, true) <= 0) {
        std::fprintf(stderr, "%s refused the program chunk\n", paths[k].c_str());
        return 1;
      }
      // "Voices" at 32 (host parameter 1237), as bench_voices sets it.
      if (notes > 16) host[k].setParameter(1237, 1.0f);
    }
    // The tempo grid's sixteenths, in samples since the notes started.
    const double sixteenth = rate * 15.0 / host[0].timeInfo().tempo;
    std::vector<TimedMidi> on;
    for (int i = 0; i < notes; ++i) on.push_back(noteOn(0, 36 + (i * 7) % 60, 100));
    for (int k = 0; k < 2; ++k) host[k].processBlock(on, block);
    // Past the attacks (about 0.23 s).
    const long attack = static_cast<long>(0.232 * rate / block);
    for (long i = 1; i < attack; ++i)
      for (int k = 0; k < 2; ++k) host[k].processBlock({}, block);
    const long blocks = static_cast<long>(seconds * rate / block);
    for (long b = 0; b < blocks; ++b) {
      double t[2];
      for (int s = 0; s < 2; ++s) {
        const int k = s ^ static_cast<int>(b & 1);
        const double c0 = cpuSeconds();
        host[k].processBlock({}, block);
        t[k] = (cpuSeconds() - c0) / slot;
      }
      all.add(t[0], t[1]);
      if (t[0] > 0.0) perBlock.push_back(t[1] / t[0]);
      const double first = static_cast<double>(attack + b) * block;
      const bool cut = static_cast<long>((first + block) / sixteenth) != static_cast<long>(first / sixteenth);
      (cut ? grid : other).add(t[0], t[1]);
    }
  }
  std::printf("A %s\nB %s\n%s, %d notes, %.0f Hz, %d-sample blocks, %d x %.1f s\n", paths[0].c_str(),
              paths[1].c_str(), chunkFile.empty() ? "default program" : chunkFile.c_str(), notes, rate, block,
              rounds, seconds);
  std::printf("%% of slot: A median %.1f p99 %.1f | B median %.1f p99 %.1f\n",
              100.0 * BlockTimes::quantile(all.a, 0.5), 100.0 * BlockTimes::quantile(all.a, 0.99),
              100.0 * BlockTimes::quantile(all.b, 0.5), 100.0 * BlockTimes::quantile(all.b, 0.99));
  std::printf("B / A: %.4f in all, block median %.4f; grid blocks (%zu) %.4f, others %.4f\n", all.ratio(),
              BlockTimes::quantile(perBlock, 0.5), grid.a.size(), grid.ratio(), other.ratio());
  if (!grid.a.empty() && !other.a.empty())
    std::printf("grid blocks cost x the others: A %.3f, B %.3f\n",
                sum(grid.a) / grid.a.size() / (sum(other.a) / other.a.size()),
                sum(grid.b) / grid.b.size() / (sum(other.b) / other.b.size()));
  return 0;
}
