// The voices of the whole Veltrane plug-in through the binary interface: 1, 8 and 32 notes of
// the default program (or of a stored program) held at 44.1 and 48 kHz in blocks of 64, 128
// and 256 samples, after the notes have started. For each: the real-time factor (seconds of
// audio per second of processor time, over the whole run) and how long single blocks took as a
// percentage of their time slot: the median, the 99th percentile and the slowest block (the
// rendering thread's processor time), then the 99th percentile and the slowest in wall-clock
// time (which a busy machine lengthens). A block over 100 % is a dropout in a host.
//
//   bench_voices [PLUGIN] [--program-chunk FILE] [--notes N] [--seconds S] [--rate HZ]...
//                [--block N]... [--runs R] [--slowest K] [--block-log FILE]
//   (vprogram heaviest FILE writes a program; --notes, --rate and --block measure one case
//   only, e.g. to profile it. --runs renders each case R times in fresh instances: the factor
//   is their median, the distribution pools their blocks. --slowest lists the K blocks whose
//   fastest run was slowest, i.e. the blocks that are slow every time, where the sound itself
//   puts work rather than the machine: their numbers since the notes started, the time into
//   the notes and the percentage of the slot; with more than one run it also counts the blocks
//   that took over 1.25x their own fastest run, and in how many stretches. --block-log writes
//   every block of the last case's first run, one a line: number, start and end on the steady
//   clock in nanoseconds (Linux: CLOCK_MONOTONIC, which `perf record -k mono` stamps its
//   samples with), percentage of the slot, so a profile can be cut into blocks)
//   env: VELTRANE_ISA=sse2|avx2|avx512 narrows the instruction set of the render kernels
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "BenchFiles.h"
#include "framework/InstructionSets.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

const char kUsage[] =
    "usage: bench_voices [PLUGIN] [--program-chunk FILE] [--notes N] [--seconds S] [--rate HZ]...\n"
    "                    [--block N]... [--runs R] [--slowest K] [--block-log FILE]\n"
    "Held notes of the default program (or of the program chunk FILE) through the plug-in\n"
    "(default: this build's): 1, 8 and 32 notes at 44.1 and 48 kHz in blocks of 64, 128 and 256.\n"
    "  --notes N, --rate HZ, --block N   measure these cases only (--rate, --block repeatable)\n"
    "  --seconds S           seconds held after the attacks (default 5)\n"
    "  --runs R              each case R times in fresh instances (the factor: their median)\n"
    "  --slowest K           the K blocks whose fastest run was slowest, and the blocks\n"
    "                        over 1.25x their fastest run\n"
    "  --block-log FILE      every block of the last case's first run: number, start and end\n"
    "                        (steady clock, ns), percentage of the slot\n"
    "  -h, --help            this text\n"
    "env: VELTRANE_ISA=sse2|avx2|avx512 narrows the instruction set of the render kernels\n";

struct Case {
  float rate;
  int block;
  int notes;
};

struct Result {
  double factor = -1.0;
  BlockTimes times;
};

Result heldNotes(const char* path, const Case& c, const std::vector<uint8_t>& program, double seconds) {
  Result r;
  TestHost host;
  if (!host.load(path)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, host.error().c_str());
    return r;
  }
  host.recordCalls(false);  // no record growing inside the timed blocks
  host.start(c.rate, c.block);
  if (!program.empty() && host.setChunk(program, true) <= 0) {
    std::fprintf(stderr, "the plug-in refused the program chunk\n");
    return r;
  }
  // "Voices" at 32 (host parameter 1237): the default program's 16 would let later notes
  // take the places of earlier ones.
  if (c.notes > 16) host.setParameter(1237, 1.0f);
  std::vector<TimedMidi> on;
  for (int i = 0; i < c.notes; ++i) on.push_back(noteOn(0, 36 + (i * 7) % 60, 100));
  host.processBlock(on, c.block);
  // Past the attacks (about 0.23 s, whatever the block size).
  const long attack = static_cast<long>(0.232 * c.rate / c.block);
  for (long i = 1; i < attack; ++i) host.processBlock({}, c.block);
  const long blocks = static_cast<long>(seconds * c.rate / c.block);
  r.times = BlockTimes(c.block / static_cast<double>(c.rate));
  r.times.cpu.reserve(static_cast<size_t>(blocks));
  r.times.wall.reserve(static_cast<size_t>(blocks));
  r.times.index.reserve(static_cast<size_t>(blocks));
  const double start = cpuSeconds();
  for (long b = 0; b < blocks; ++b) r.times.time(attack + b, [&] { host.processBlock({}, c.block); });
  const double cpu = cpuSeconds() - start;
  r.factor = cpu > 0.0 ? static_cast<double>(blocks) * c.block / c.rate / cpu : 0.0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = VELTRANE_PLUGIN_PATH, chunkFile;
  std::vector<int> counts = {1, 8, 32}, blocks;
  std::vector<float> rates;
  double seconds = 5.0;
  int slowest = 0, runs = 1;
  std::string blockLog;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program-chunk" && i + 1 < argc) chunkFile = argv[++i];
    else if (a == "--notes" && i + 1 < argc) counts = {std::max(1, std::atoi(argv[++i]))};
    else if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.1, std::atof(argv[++i]));
    else if (a == "--rate" && i + 1 < argc) rates.push_back(static_cast<float>(std::max(8000.0, std::atof(argv[++i]))));
    else if (a == "--block" && i + 1 < argc) blocks.push_back(std::clamp(std::atoi(argv[++i]), 1, 8192));
    else if (a == "--slowest" && i + 1 < argc) slowest = std::max(0, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--block-log" && i + 1 < argc) blockLog = argv[++i];
    else if (const int status = bench::helpOrUnknownOption("bench_voices", a, kUsage); status >= 0) return status;
    else path = a;
  }
  if (rates.empty()) rates = {44100.0f, 48000.0f};
  if (blocks.empty()) blocks = {64, 128, 256};
  std::vector<uint8_t> program;
  if (!readProgramChunk(chunkFile, program)) return 1;
  if (const char* value = isa::unknownRequest()) {
    std::fprintf(stderr, "VELTRANE_ISA=%s names no instruction set (sse2, avx2, avx512)\n", value);
    return 1;
  }
  std::printf("Veltrane, %s, notes held for %.1f s after their attacks, the kernels in %s\n",
              chunkFile.empty() ? "default program" : chunkFile.c_str(), seconds, isa::name(isa::widest()));
  std::printf("%7s %6s %6s %12s   %-28s %-16s\n", "rate", "block", "notes", "x real time",
              "% of slot: median  p99   max", "wall: p99   max");
  for (float rate : rates)
    for (int block : blocks)
      for (int notes : counts) {
        const Case c{rate, block, notes};
        std::vector<double> factors;
        BlockTimes t(block / static_cast<double>(rate)), fastest(t.slot);
        std::vector<std::vector<double>> perRun;  // each run's block times, to set against the fastest
        for (int run = 0; run < runs; ++run) {
          const Result r = heldNotes(path.c_str(), c, program, seconds);
          if (r.factor < 0.0) return 1;
          factors.push_back(r.factor);
          t.cpu.insert(t.cpu.end(), r.times.cpu.begin(), r.times.cpu.end());
          t.wall.insert(t.wall.end(), r.times.wall.begin(), r.times.wall.end());
          if (slowest > 0) perRun.push_back(r.times.cpu);
          if (run == 0) fastest = r.times;
          if (run == 0 && !blockLog.empty()) {
            std::ofstream log(blockLog);
            for (size_t i = 0; i < r.times.cpu.size(); ++i)
              log << r.times.index[i] << ' ' << static_cast<long long>(r.times.start[i] * 1e9) << ' '
                  << static_cast<long long>((r.times.start[i] + r.times.wall[i] * r.times.slot) * 1e9) << ' '
                  << 100.0 * r.times.cpu[i] << '\n';
          }
          for (size_t i = 0; i < fastest.cpu.size() && i < r.times.cpu.size(); ++i)
            fastest.cpu[i] = std::min(fastest.cpu[i], r.times.cpu[i]);
        }
        std::printf("%7.0f %6d %6d %11.2fx   %17.1f %5.1f %5.1f %11.1f %5.1f\n", rate, block, notes, median(factors),
                    100.0 * BlockTimes::quantile(t.cpu, 0.5), 100.0 * BlockTimes::quantile(t.cpu, 0.99),
                    100.0 * BlockTimes::maximum(t.cpu), 100.0 * BlockTimes::quantile(t.wall, 0.99),
                    100.0 * BlockTimes::maximum(t.wall));
        if (slowest > 0) {
          std::printf("    fastest of the runs, block by block: median %.1f %%, p99 %.1f %%, max %.1f %%\n",
                      100.0 * BlockTimes::quantile(fastest.cpu, 0.5), 100.0 * BlockTimes::quantile(fastest.cpu, 0.99),
                      100.0 * BlockTimes::maximum(fastest.cpu));
          if (runs > 1) {
            // A block well over its own fastest run was interrupted (the machine, not the sound);
            // on a shared host such blocks come in stretches.
            size_t over = 0, all = 0, stretches = 0;
            for (const std::vector<double>& cpu : perRun) {
              bool in = false;
              for (size_t i = 0; i < cpu.size() && i < fastest.cpu.size(); ++i, ++all) {
                const bool slow = cpu[i] > 1.25 * fastest.cpu[i];
                over += slow ? 1 : 0;
                stretches += slow && !in ? 1 : 0;
                in = slow;
              }
            }
            std::printf("    over 1.25x their fastest run: %.1f %% of the blocks, in %zu stretches (%.1f blocks each)\n",
                        all > 0 ? 100.0 * static_cast<double>(over) / static_cast<double>(all) : 0.0, stretches,
                        stretches > 0 ? static_cast<double>(over) / static_cast<double>(stretches) : 0.0);
          }
          std::printf("    slow in every run (number, seconds into the notes, %% of slot):");
          for (const auto& [fraction, index] : fastest.slowest(static_cast<size_t>(slowest)))
            std::printf(" %ld@%.3fs:%.0f", index, static_cast<double>(index) * block / rate, 100.0 * fraction);
          std::printf("\n");
        }
        std::fflush(stdout);
      }
  return 0;
}
