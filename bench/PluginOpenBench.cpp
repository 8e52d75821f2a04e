// What opening Veltrane and switching its programs cost, through the binary interface as a
// host sees it: resident memory per instance, the time from loading the library to the
// first rendered block, and program loads whose waves are unchanged or must be built; memory
// with every instance on one dense program, and on a dense program of its own.
//
//   bench_plugin_open [--instances N] [--loads N] [PLUGIN [--as LABEL]]...
//
// Each plug-in given (e.g. a build of an older commit beside this one) is measured in a
// process of its own, so every one opens as the first instance of its process; the table
// puts them side by side. Opens take the processor time of the opening thread (the machine
// may be shared), with wall-clock time beside them; program loads take the wall clock (a load
// shares its wave sums among threads), with the processor time of every thread beside the
// dense switches. Pin the run to one processor with taskset to compare figures; give it four
// to see what the shared sums save. Memory is the process's resident set (Linux; elsewhere n/a).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "BenchArgs.h"
#include "BenchClock.h"
#include "instrument/Veltrane_c.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

const char kUsage[] =
    "usage: bench_plugin_open [--instances N] [--loads N] [PLUGIN [--as LABEL]]...\n"
    "What opening the plug-in (default: this build's) and switching its programs cost: memory\n"
    "per instance, time to the first block, program loads. Each PLUGIN in a process of its own.\n"
    "  --instances N   instances opened (default 16)\n"
    "  --loads N       program loads timed (default 20)\n"
    "  --as LABEL      the previous PLUGIN's name in the table\n"
    "  -h, --help      this text\n";

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
using Bytes = std::vector<uint8_t>;

// Resident memory of this process in MB, or -1 where it cannot be read.
double residentMb() {
#if defined(__linux__)
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
  }
  return resident < 0 ? -1.0 : static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
#else
  return -1.0;
#endif
}

#if !defined(_WIN32)
bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
bool readAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
#endif

// The dense programs: variants 1..count with oscillator 1 on (as by default), then the same
// with all four on; made in a process of their own where there are any: the product made here
// would leave its freed memory in this process's heap, where the instances measured later
// would find it and seem to need less.
Bytes densePrograms(int i, int count) { return vprog::denseProgram(i % count + 1, nullptr, i >= count); }
bool makeDensePrograms(int count, std::vector<Bytes>& out) {
  out.assign(static_cast<size_t>(2 * count), Bytes());
#if defined(_WIN32)
  for (int i = 0; i < 2 * count; ++i) out[static_cast<size_t>(i)] = densePrograms(i, count);
  for (const Bytes& b : out)
    if (b.empty()) return false;
  return true;
#else
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fd[0]);
    for (int i = 0; i < 2 * count; ++i) {
      const Bytes b = densePrograms(i, count);
      const uint64_t n = b.size();
      if (!writeAll(fd[1], &n, sizeof n) || !writeAll(fd[1], b.data(), b.size())) _exit(1);
    }
    _exit(0);
  }
  close(fd[1]);
  bool ok = child > 0;
  for (Bytes& b : out) {
    uint64_t n = 0;
    ok = ok && readAll(fd[0], &n, sizeof n) && n > 0 && n < (uint64_t(1) << 30);
    if (ok) {
      b.resize(static_cast<size_t>(n));
      ok = readAll(fd[0], b.data(), b.size());
    }
  }
  close(fd[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return ok;
#endif
}

using Results = std::map<std::string, double>;

// One plug-in's figures, measured in the calling process.
// dense: count (at least `instances`, and two) distinct dense programs with oscillator 1 on,
// then count with all four on.
Results measure(const std::string& path, int instances, int loads, const std::vector<Bytes>& dense) {
  Results r;
  const size_t count = dense.size() / 2;
  const Bytes& dense1 = dense[0];
  const Bytes& dense2 = dense[1];
  std::vector<std::unique_ptr<TestHost>> hosts;
  const double before = residentMb();
  std::vector<double> laterCpu, laterWall;
  for (int i = 0; i < instances; ++i) {
    auto h = std::make_unique<TestHost>();
    const double c0 = cpuSeconds(), w0 = wallSeconds();
    if (!h->load(path)) {
      std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), h->error().c_str());
      return {};
    }
    h->recordCalls(false);  // no record in the resident memory or the timed loads
    h->start(kRate, kBlock);
    h->processBlock({}, kBlock);
    const double cpu = cpuSeconds() - c0, wall = wallSeconds() - w0;
    if (i == 0) {
      r["open first cpu"] = cpu;
      r["open first wall"] = wall;
      r["memory first"] = residentMb() - before;
    } else {
      laterCpu.push_back(cpu);
      laterWall.push_back(wall);
    }
    hosts.push_back(std::move(h));
  }
  r["open later cpu"] = median(laterCpu);
  r["open later wall"] = median(laterWall);
  r["memory all default"] = residentMb() - before;

  // Program loads into the first instance (the others hold the default program).
  TestHost& h = *hosts[0];
  // The wall clock: what the musician waits for (a load may hand its wave sums to threads of
  // its own). The processor time of every thread beside it, for the dense switches.
  double loadCpu = 0.0;
  std::vector<double> blocksAfter;
  auto timedLoad = [&](const Bytes& program) {
    const double c0 = processCpuSeconds(), w0 = wallSeconds();
    const bool ok = h.setChunk(program, true) > 0;
    const double t = wallSeconds() - w0;
    loadCpu = ok ? processCpuSeconds() - c0 : -1.0;
    // The audio thread's share of a load: the block after it finishes the switch-off.
    const double b0 = wallSeconds();
    h.processBlock({}, kBlock);
    blocksAfter.push_back(wallSeconds() - b0);
    return ok ? t : -1.0;
  };
  const Bytes defaultProgram = h.getChunk(true);
  std::vector<double> again;
  for (int i = 0; i < loads; ++i) again.push_back(timedLoad(defaultProgram));
  r["load default unchanged"] = median(again);
  r["load dense first"] = timedLoad(dense1);
  std::vector<double> same, other;
  for (int i = 0; i < loads; ++i) same.push_back(timedLoad(dense1));
  std::vector<double> otherCpu, allCpu;
  for (int i = 0; i < loads; ++i) {
    other.push_back(timedLoad(i % 2 ? dense1 : dense2));
    otherCpu.push_back(loadCpu);
  }
  r["load unchanged"] = median(same);
  r["load dense switch"] = median(other);
  r["load dense switch cpu"] = median(otherCpu);
  std::vector<double> all;
  for (int i = 0; i < loads; ++i) {
    all.push_back(timedLoad(dense[count + static_cast<size_t>(i % 2)]));
    allCpu.push_back(loadCpu);
  }
  r["load dense all switch"] = median(all);
  r["block after load"] = median(blocksAfter);
  r["load dense all switch cpu"] = median(allCpu);
#if defined(_WIN32)
  // No processor-time clock fine enough here (processCpuSeconds is the wall clock): n/a.
  r["load dense switch cpu"] = r["load dense all switch cpu"] = -1.0;
#endif
  // Every instance on the dense program.
  for (auto& each : hosts) each->setChunk(dense1, true);
  for (auto& each : hosts) each->processBlock({}, kBlock);
  r["memory all dense"] = residentMb() - before;
  // Every instance on a dense program of its own: no wave is shared.
  for (size_t i = 0; i < hosts.size(); ++i) hosts[i]->setChunk(dense[i], true);
  for (auto& each : hosts) each->processBlock({}, kBlock);
  r["memory all distinct"] = residentMb() - before;
  // What each program adds to an instance on the default program.
  const double n = static_cast<double>(instances);
  r["memory per distinct"] = (r["memory all distinct"] - r["memory all default"]) / n;
  // The same with all four oscillators of each program on.
  for (size_t i = 0; i < hosts.size(); ++i) hosts[i]->setChunk(dense[count + i], true);
  for (auto& each : hosts) each->processBlock({}, kBlock);
  r["memory all distinct four"] = residentMb() - before;
  r["memory per distinct four"] = (r["memory all distinct four"] - r["memory all default"]) / n;
  return r;
}

// Runs measure() in a child process where there are any (a fresh process per plug-in), and
// hands its figures back through a pipe.
Results measureApart(const std::string& path, int instances, int loads, const std::vector<Bytes>& dense) {
#if defined(_WIN32)
  return measure(path, instances, loads, dense);
#else
  int fd[2];
  if (pipe(fd) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fd[0]);
    const Results r = measure(path, instances, loads, dense);
    std::string text;
    for (const auto& [k, v] : r) text += k + "=" + std::to_string(v) + "\n";
    _exit(writeAll(fd[1], text.data(), text.size()) ? 0 : 1);
  }
  close(fd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  Results r;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) r[line.substr(0, eq)] = std::atof(line.c_str() + eq + 1);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return r;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  int instances = 16, loads = 20;
  std::vector<std::pair<std::string, std::string>> plugins;  // path, label
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--instances" && i + 1 < argc) {
      instances = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--loads" && i + 1 < argc) {
      loads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--as" && i + 1 < argc && !plugins.empty()) {
      plugins.back().second = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      plugins.emplace_back(a, a);
    } else {
      return bench::refuseArgument("bench_plugin_open", a, kUsage);
    }
  }
  if (plugins.empty()) plugins.emplace_back(VELTRANE_PLUGIN_PATH, "this build");

  std::vector<Bytes> dense;
  if (!makeDensePrograms(std::max(instances, 2), dense)) {
    std::fprintf(stderr, "the dense programs could not be made\n");
    return 1;
  }
  std::vector<Results> all;
  for (const auto& [path, label] : plugins) all.push_back(measureApart(path, instances, loads, dense));

  struct Row {
    const char* key;
    const char* text;
    double scale;
    const char* unit;
  };
  char instancesText[64];
  std::snprintf(instancesText, sizeof instancesText, "resident, %d instances, default program", instances);
  char denseText[64];
  std::snprintf(denseText, sizeof denseText, "resident, %d instances, one dense program", instances);
  char distinctText[80];
  std::snprintf(distinctText, sizeof distinctText, "resident, %d instances, %d distinct dense programs", instances,
                instances);
  const Row rows[] = {
      {"open first cpu", "open + first block, first instance", 1e3, "ms"},
      {"open first wall", "  (wall clock)", 1e3, "ms"},
      {"open later cpu", "open + first block, later instances (median)", 1e3, "ms"},
      {"open later wall", "  (wall clock)", 1e3, "ms"},
      {"memory first", "resident after opening the first instance", 1.0, "MB"},
      {"memory all default", instancesText, 1.0, "MB"},
      {"memory all dense", denseText, 1.0, "MB"},
      {"memory all distinct", distinctText, 1.0, "MB"},
      {"memory per distinct", "  each program, beyond the default program's", 1.0, "MB"},
      {"memory all distinct four", "  the same, each program's four oscillators on", 1.0, "MB"},
      {"memory per distinct four", "  each program, beyond the default program's", 1.0, "MB"},
      {"load default unchanged", "program load, the default program again (median)", 1e3, "ms"},
      {"load unchanged", "program load, the dense program again (median)", 1e3, "ms"},
      {"load dense first", "program load, dense waves built", 1e3, "ms"},
      {"load dense switch", "program load, dense waves built (median)", 1e3, "ms"},
      {"load dense switch cpu", "  (processor time, all threads)", 1e3, "ms"},
      {"load dense all switch", "  the same, four oscillators on (median)", 1e3, "ms"},
      {"load dense all switch cpu", "  (processor time, all threads)", 1e3, "ms"},
      {"block after load", "the first block after a program load (median)", 1e6, "us"},
  };
  std::printf("Veltrane opened %d times, %.0f Hz, %d-sample blocks; opens: processor time of the opening\n"
              "thread, and the wall clock; program loads: the wall clock\n",
              instances, kRate, kBlock);
  std::printf("%-52s", "");
  for (const auto& p : plugins) std::printf(" %14.14s", p.second.c_str());
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-52s", row.text);
    for (const Results& r : all) {
      const auto it = r.find(row.key);
      if (it == r.end() || it->second < 0.0)
        std::printf(" %14s", "n/a");
      else
        std::printf(" %11.1f %-2s", it->second * row.scale, row.unit);
    }
    std::printf("\n");
  }
  return 0;
}
