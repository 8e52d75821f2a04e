// Veltrane against the instruments a user would pick instead: amsynth and ZynAddSubFX, the
// VST 2.4 builds Debian ships in /usr/lib/vst (packages amsynth, zynaddsubfx-vst). Each plays
// its default program while it holds 1, 8 and 32 notes, at 44.1 and 48 kHz in blocks of 64,
// 128 and 256 samples; the plug-ins take turns in short stretches, so a busy machine slows all
// of them alike. Reports, for each: the real-time factor (seconds of audio per second of the
// rendering thread's processor time; the median over the turns), the wall-clock factor, the
// output level, the voices it sounds, the share of a processor each sounding voice costs, and
// the block-time distribution (median, 99th percentile and slowest block, as a percentage of
// the block's time slot, processor time): a block over 100 % is a dropout. Then Veltrane's
// factor over each peer's, as measured and per sounding voice.
//
// Sounding voices: the notes sent are not the voices heard. Veltrane's "Voices" goes up to at
// least the number of notes, so all of them sound; amsynth's and ZynAddSubFX's plug-ins offer
// no voice count and may drop or steal notes beyond a limit of their own. Every instrument's
// voices are therefore counted from its output the same way (SoundingVoices.h): each key
// alone, then the chord, split into the keys heard in it.
//
// The session: 8 instances of each instrument in one thread, each holding 8 notes of its own,
// at 48 kHz in blocks of 64 and 128 samples, as a host's audio thread would run them; the share
// of a processor all of them take and the distribution of the whole session's blocks.
//
// --baseline PLUGIN measures a second Veltrane build in the same turns (e.g. the one before a
// change), with the same program and parameters. --heaviest FILE adds rows for a program chunk
// of Veltrane's heaviest sound (vprogram heaviest FILE), for Veltrane and the baseline only:
// the peers have nothing like it.
//
//   bench_peers [--veltrane PLUGIN] [--baseline PLUGIN] [--peers DIR] [--seconds S] [--turns N]
//               [--program-chunk FILE] [--heaviest FILE] [--rate HZ]... [--block N]...
//               [--session yes|no|only] [--weights] [--param INDEX=VALUE]...
//               (Veltrane's host parameters, e.g. 1237=1: 32 voices; --rate and --block choose
//               the cases of the tables, default both rates and all three block sizes;
//               --weights prints each key's weight in the voice count)
//
// Both peers write settings into $HOME: HOME and XDG_* point at a temporary folder here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "BenchFiles.h"
#include "SoundingVoices.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

constexpr int kNoteCounts[] = {1, 8, 32};
constexpr int kMostNotes = 32;

struct Setup {
  float rate = 44100.0f;
  int block = 256;
};

struct Instrument {
  Instrument(std::string n, std::string p) : name(std::move(n)), path(std::move(p)) {}
  std::string name, path;
  std::unique_ptr<TestHost> host;
  std::vector<double> factors, wallFactors;  // one per turn of the current note count
  BlockTimes times;                           // every block of the current note count's turns
  double level = 0.0;                         // rms of the last turn, both channels
  std::map<int, int> sounding;                // notes held -> voices heard
};

// Distinct keys spread over five octaves from C1 upwards (steps of a fifth, folded): the
// first `count` of them, from the `first`-th on (7 is prime to 64, so 64 keys in all).
std::vector<int> keys(int count, int first = 0) {
  std::vector<int> k;
  for (int i = first; i < first + count; ++i) k.push_back(24 + (i * 7) % 64);
  return k;
}

std::vector<TimedMidi> notes(const std::vector<int>& keyList, bool on) {
  std::vector<TimedMidi> events;
  for (int key : keyList) events.push_back(on ? noteOn(0, key, 100) : noteOff(0, key));
  return events;
}
std::vector<TimedMidi> chord(int count, bool on) { return notes(keys(count), on); }

long blocksIn(const TestHost& host, double seconds) {
  return std::max(1L, static_cast<long>(seconds * host.sampleRate() / host.blockSize()));
}

void run(TestHost& host, const std::vector<TimedMidi>& events, double seconds) {
  const long blocks = blocksIn(host, seconds);
  for (long b = 0; b < blocks; ++b) host.processBlock(b == 0 ? events : std::vector<TimedMidi>{}, host.blockSize());
}

// The sum of the outputs over `seconds` (one buffer: the instruments' stereo images differ).
std::vector<float> capture(TestHost& host, double seconds) {
  std::vector<float> mono;
  const long blocks = blocksIn(host, seconds);
  const int n = host.blockSize();
  for (long b = 0; b < blocks; ++b) {
    host.processBlock({}, n);
    const size_t at = mono.size();
    mono.resize(at + static_cast<size_t>(n), 0.0f);
    for (const auto& channel : host.blockOutputs())
      for (int i = 0; i < n; ++i) mono[at + static_cast<size_t>(i)] += channel[static_cast<size_t>(i)];
  }
  return mono;
}

void measure(Instrument& inst, double seconds) {
  TestHost& host = *inst.host;
  const int n = host.blockSize();
  const long blocks = blocksIn(host, seconds);
  // A turn follows the other instruments' turns: its first block finds the caches (and the
  // processor) theirs, which is no block of a host that runs them all in every block. One
  // block untimed first.
  host.processBlock({}, n);
  double sum = 0.0;
  const double cpu0 = cpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (long b = 0; b < blocks; ++b) {
    inst.times.time(b, [&] { host.processBlock({}, n); });
    for (const auto& channel : host.blockOutputs())
      for (int i = 0; i < n; ++i) sum += static_cast<double>(channel[i]) * channel[i];
  }
  const double cpu = cpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double audio = static_cast<double>(blocks) * n / host.sampleRate();
  inst.factors.push_back(cpu > 0.0 ? audio / cpu : 0.0);
  inst.wallFactors.push_back(wall > 0.0 ? audio / wall : 0.0);
  const size_t outs = std::max<size_t>(1, host.blockOutputs().size());
  inst.level = std::sqrt(sum / (static_cast<double>(blocks) * n * static_cast<double>(outs)));
}

// A private home for the peers' settings, removed at the end.
struct TemporaryHome {
  std::filesystem::path dir;
  TemporaryHome() {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec) /
          ("veltrane-bench-peers-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (const char* sub : {".config", ".local/share", ".local/state", ".cache"})
      std::filesystem::create_directories(dir / sub, ec);
#if !defined(_WIN32)
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / ".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / ".cache").c_str(), 1);
#endif
  }
  ~TemporaryHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const char kUsage[] =
    "usage: bench_peers [--veltrane PLUGIN] [--baseline PLUGIN] [--peers DIR] [--seconds S] [--turns N]\n"
    "                   [--program-chunk FILE] [--heaviest FILE] [--rate HZ]... [--block N]...\n"
    "                   [--session yes|no|only] [--weights] [--param INDEX=VALUE]...\n"
    "Veltrane against amsynth and ZynAddSubFX (their VST builds in --peers, default /usr/lib/vst),\n"
    "each holding 1, 8 and 32 notes of its default program, taking turns.\n"
    "  --baseline PLUGIN     a second Veltrane build measured in the same turns\n"
    "  --heaviest FILE       rows for a program chunk of Veltrane's heaviest sound\n"
    "  --rate HZ, --block N  the cases of the tables (default 44.1 and 48 kHz; 64, 128 and 256)\n"
    "  --session yes|no|only the session of 8 instances of each instrument\n"
    "  --param INDEX=VALUE   a Veltrane host parameter, e.g. 1237=1: 32 voices\n"
    "  --weights             each key's weight in the voice count\n"
    "  -h, --help            this text\n";

// An argument or value the bench cannot take: told with the usage.
int usage() {
  std::fputs(kUsage, stderr);
  return bench::kUsageError;
}

bool isVeltrane(const Instrument& inst) { return inst.name.rfind("Veltrane", 0) == 0; }

// Veltrane's "Voices" (host parameter 1237: 1 .. 32 in steps) up to at least `notes`: the
// whole range is tried from the bottom, so the count stays the smallest that holds them.
constexpr int kVoicesParameter = 1237;
bool enoughVoices(TestHost& host, int notes) {
  auto voices = [&] { return std::atoi(host.parameterDisplay(kVoicesParameter).c_str()); };
  if (voices() >= notes) return true;
  for (int i = 0; i <= 64; ++i) {
    host.setParameter(kVoicesParameter, static_cast<float>(i) / 64.0f);
    if (voices() >= notes) return true;
  }
  return false;
}

// The program and parameters each instance of a Veltrane build starts with.
struct Program {
  std::vector<uint8_t> chunk;
  std::vector<std::pair<int, float>> params;
};

// A fresh instance of the instrument, started at the setup's rate and block size, with the
// program for Veltrane's builds and enough voices for `notes`; null with a message when it is
// missing or refuses.
std::unique_ptr<TestHost> openHost(const Instrument& inst, const Setup& setup, const Program& program, int notes,
                                   bool tell) {
  std::error_code ec;
  if (!std::filesystem::exists(inst.path, ec)) {
    if (tell)
      std::printf("%s: skipped, %s is not installed%s\n", inst.name.c_str(), inst.path.c_str(),
                  isVeltrane(inst) ? " (build it first)" : " (scripts/install-deps peers)");
    return nullptr;
  }
  auto host = std::make_unique<TestHost>();
  host->keepLibraryLoaded(true);  // the peers leave threads behind
  if (!host->load(inst.path)) {
    if (tell) std::printf("%s: skipped, cannot load %s: %s\n", inst.name.c_str(), inst.path.c_str(), host->error().c_str());
    return nullptr;
  }
  host->recordCalls(false);  // no record growing inside the timed blocks
  host->start(setup.rate, setup.block);
  if (isVeltrane(inst)) {
    if (!program.chunk.empty() && !host->setChunk(program.chunk, true)) {
      std::fprintf(stderr, "bench_peers: %s refused the program chunk\n", inst.name.c_str());
      return nullptr;
    }
    for (const auto& [index, value] : program.params) {
      host->setParameter(index, value);
      if (tell)
        std::printf("%s: %s = %s\n", inst.name.c_str(), host->parameterName(index).c_str(),
                    host->parameterDisplay(index).c_str());
    }
    if (!enoughVoices(*host, notes)) std::printf("%s: fewer voices than %d notes\n", inst.name.c_str(), notes);
  }
  run(*host, {}, 0.5);  // past the first blocks' one-off work
  return host;
}

// The voices the instrument sounds while it holds 1, 8 and 32 notes, counted from its output
// (44.1 kHz, 256-sample blocks; every key alone first). Each sound is taken from 0.3 s to
// 1.8 s after its notes start; the releases are let end before the next.
void countSounding(Instrument& inst, const Program& program, bool showWeights) {
  const Setup setup;
  auto host = openHost(inst, setup, program, kMostNotes, false);
  if (!host) return;
  const std::vector<int> all = keys(kMostNotes);
  const std::vector<double> freqs = soundingvoices::probes(all, setup.rate);
  auto sound = [&](const std::vector<int>& keyList) {
    run(*host, notes(keyList, true), 0.3);
    const std::vector<float> x = capture(*host, 1.5);
    run(*host, notes(keyList, false), 0.1);
    run(*host, {}, 4.0);
    return soundingvoices::powers(x, freqs, setup.rate);
  };
  std::vector<std::vector<double>> solos;
  sound({all[0]});  // a first note, which some instruments play differently (their smoothing starts)
  for (int key : all) solos.push_back(sound({key}));
  for (int n : kNoteCounts) {
    const std::vector<double> heard = sound(keys(n));
    const std::vector<std::vector<double>> templates(solos.begin(), solos.begin() + n);
    const auto w = soundingvoices::weights(templates, heard);
    inst.sounding[n] = soundingvoices::count(w);
    if (showWeights) {
      std::printf("\n  %s, %d notes, each key's weight:", inst.name.c_str(), n);
      for (double x : w) std::printf(" %.2g", x);
    }
  }
}

// The share of one processor a sounding voice takes, in percent.
double corePerVoice(double factor, int voices) {
  return factor > 0.0 && voices > 0 ? 100.0 / (factor * voices) : 0.0;
}

// One table: every instrument holds each count of notes in turns; factors, distributions and
// ratios.
void table(const char* title, std::vector<Instrument*>& present, const Setup& setup, const Program& program,
           double seconds, int turns) {
  std::printf("\n%s, %.1f kHz, %d-sample blocks, %d turns of %.1f s each, median\n", title, setup.rate / 1000.0,
              setup.block, turns, seconds);
  std::printf("%5s  %-20s %11s %8s %8s %8s %10s   %-22s\n", "notes", "plug-in", "x real time", "(wall)", "rms",
              "voices", "%core/v", "% of slot: median p99 max");
  for (int notesHeld : kNoteCounts) {
    for (Instrument* inst : present) {
      inst->factors.clear();
      inst->wallFactors.clear();
      inst->times = BlockTimes(setup.block / static_cast<double>(setup.rate));
      inst->host = openHost(*inst, setup, program, notesHeld, false);
      if (inst->host) run(*inst->host, chord(notesHeld, true), 0.3);  // the attacks
    }
    for (int t = 0; t < turns; ++t)
      for (Instrument* inst : present)
        if (inst->host) measure(*inst, seconds);
    for (Instrument* inst : present) {
      if (!inst->host) continue;
      const int voices = inst->sounding.count(notesHeld) ? inst->sounding[notesHeld] : 0;
      std::printf("%5d  %-20s %10.2fx %7.2fx %8.4f %8d %9.3f%%   %12.1f %5.1f %5.1f%s\n", notesHeld, inst->name.c_str(),
                  median(inst->factors), median(inst->wallFactors), inst->level, voices,
                  corePerVoice(median(inst->factors), voices), 100.0 * BlockTimes::quantile(inst->times.cpu, 0.5),
                  100.0 * BlockTimes::quantile(inst->times.cpu, 0.99), 100.0 * BlockTimes::maximum(inst->times.cpu),
                  inst->level == 0.0 ? "  (silent)" : "");
    }
    for (const Instrument* v : present) {
      if (v->name != "Veltrane" || !v->host) continue;
      for (const Instrument* other : present) {
        if (other == v || !other->host) continue;
        const double p = median(other->factors), f = median(v->factors);
        const double perVoice = corePerVoice(f, v->sounding.at(notesHeld));
        const double otherPerVoice = corePerVoice(p, other->sounding.at(notesHeld));
        const std::string label = "Veltrane / " + other->name;
        std::printf("%5d  %-29s %.2fx as measured, %.2fx per sounding voice\n", notesHeld, label.c_str(),
                    p > 0.0 ? f / p : 0.0, perVoice > 0.0 ? otherPerVoice / perVoice : 0.0);
      }
    }
    for (Instrument* inst : present) inst->host.reset();
  }
}

// 8 instances of each instrument, 8 notes each (keys of their own), rendered one after the
// other in each block as a host's audio thread would: the share of a processor the session
// takes and its blocks' distribution, the instruments taking turns.
void session(std::vector<Instrument*>& present, const Program& program, double seconds, int turns) {
  constexpr int kInstances = 8, kNotes = 8;
  for (int block : {64, 128}) {
    const Setup setup{48000.0f, block};
    std::printf("\nsession: %d instances x %d notes, 48 kHz, %d-sample blocks, %d turns of %.1f s each, median\n",
                kInstances, kNotes, block, turns, seconds);
    std::printf("  %-20s %10s %8s %12s   %-22s\n", "plug-in", "% of core", "voices", "%core/v", "% of slot: median p99 max");
    std::vector<std::vector<std::unique_ptr<TestHost>>> hosts(present.size());
    for (size_t p = 0; p < present.size(); ++p)
      for (int m = 0; m < kInstances; ++m) {
        auto host = openHost(*present[p], setup, program, kNotes, false);
        if (!host) break;
        run(*host, notes(keys(kNotes, kNotes * m), true), 0.3);
        hosts[p].push_back(std::move(host));
      }
    std::vector<std::vector<double>> shares(present.size());
    std::vector<BlockTimes> times(present.size(), BlockTimes(block / 48000.0));
    for (int t = 0; t < turns; ++t)
      for (size_t p = 0; p < present.size(); ++p) {
        if (hosts[p].size() != kInstances) continue;
        const long blocks = blocksIn(*hosts[p][0], seconds);
        for (auto& host : hosts[p]) host->processBlock({}, block);  // untimed, as in measure()
        const double cpu0 = cpuSeconds();
        for (long b = 0; b < blocks; ++b)
          times[p].time(b, [&] {
            for (auto& host : hosts[p]) host->processBlock({}, block);
          });
        const double cpu = cpuSeconds() - cpu0;
        shares[p].push_back(100.0 * cpu / (static_cast<double>(blocks) * block / 48000.0));
      }
    for (size_t p = 0; p < present.size(); ++p) {
      if (hosts[p].size() != kInstances) {
        std::printf("  %-20s did not open %d times\n", present[p]->name.c_str(), kInstances);
        continue;
      }
      const int voices = kInstances * (present[p]->sounding.count(kNotes) ? present[p]->sounding.at(kNotes) : 0);
      const double share = median(shares[p]);
      std::printf("  %-20s %9.1f%% %8d %11.3f%%   %12.1f %5.1f %5.1f\n", present[p]->name.c_str(), share, voices,
                  voices > 0 ? share / voices : 0.0, 100.0 * BlockTimes::quantile(times[p].cpu, 0.5),
                  100.0 * BlockTimes::quantile(times[p].cpu, 0.99), 100.0 * BlockTimes::maximum(times[p].cpu));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string veltrane = VELTRANE_PLUGIN_PATH, baseline, peerDir = "/usr/lib/vst", chunkFile, heaviestFile,
              sessionMode = "yes";
  bool showWeights = false;
  double seconds = 1.0;
  int turns = 7;
  std::vector<float> rates;
  std::vector<int> blocks;
  std::vector<std::pair<int, float>> params;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--weights") {
      showWeights = true;
      continue;
    }
    if (i + 1 >= argc) return bench::refuseArgument("bench_peers", a, kUsage);
    const char* v = argv[++i];
    if (a == "--veltrane") veltrane = v;
    else if (a == "--baseline") baseline = v;
    else if (a == "--peers") peerDir = v;
    else if (a == "--seconds") seconds = std::atof(v);
    else if (a == "--turns") turns = std::atoi(v);
    else if (a == "--program-chunk") chunkFile = v;
    else if (a == "--heaviest") heaviestFile = v;
    else if (a == "--rate" && std::atof(v) >= 8000.0) rates.push_back(static_cast<float>(std::atof(v)));
    else if (a == "--block" && std::atoi(v) >= 1 && std::atoi(v) <= 8192) blocks.push_back(std::atoi(v));
    else if (a == "--session" && (std::strcmp(v, "yes") == 0 || std::strcmp(v, "no") == 0 || std::strcmp(v, "only") == 0))
      sessionMode = v;
    else if (a == "--param" && std::strchr(v, '=') != nullptr)
      params.emplace_back(std::atoi(v), static_cast<float>(std::atof(std::strchr(v, '=') + 1)));
    else if (a == "--rate" || a == "--block" || a == "--session" || a == "--param") {
      std::fprintf(stderr, "bench_peers: %s %s: a value it cannot take\n", a.c_str(), v);
      return usage();
    } else return bench::refuseArgument("bench_peers", a, kUsage);
  }
  if (!(seconds > 0.0) || turns < 1) return usage();
  if (rates.empty()) rates = {44100.0f, 48000.0f};
  if (blocks.empty()) blocks = {64, 128, 256};
  Program program{{}, params}, heaviest{{}, params};
  for (const auto& [file, data] : {std::pair{&chunkFile, &program.chunk}, std::pair{&heaviestFile, &heaviest.chunk}}) {
    if (file->empty()) continue;
    *data = readFile(*file);
    if (data->empty()) {
      std::fprintf(stderr, "bench_peers: cannot read %s\n", file->c_str());
      return 1;
    }
  }

  const TemporaryHome home;
  std::vector<Instrument> instruments;
  instruments.push_back({"Veltrane", veltrane});
  if (!baseline.empty()) instruments.push_back({"Veltrane (baseline)", baseline});
  instruments.push_back({"amsynth", peerDir + "/amsynth_vst.so"});
  instruments.push_back({"ZynAddSubFX", peerDir + "/ZynAddSubFX.so"});
  std::vector<Instrument*> present;
  for (Instrument& inst : instruments)
    if (openHost(inst, Setup{}, program, 1, true)) present.push_back(&inst);
  if (present.empty()) return 1;

  std::printf("\nvoices sounding (counted from the output) for the notes held:");
  for (Instrument* inst : present) {
    countSounding(*inst, program, showWeights);
    std::printf("\n  %-20s", inst->name.c_str());
    for (int n : kNoteCounts) std::printf("  %d notes: %d", n, inst->sounding.count(n) ? inst->sounding[n] : 0);
  }
  std::printf("\n");
  std::fflush(stdout);

  if (sessionMode != "only") {
    const char* title = chunkFile.empty() ? "default programs" : "default programs (Veltrane: the program chunk given)";
    for (float rate : rates)
      for (int block : blocks) {
        table(title, present, Setup{rate, block}, program, seconds, turns);
        std::fflush(stdout);
      }
  }
  if (sessionMode != "no") session(present, program, seconds, turns);

  if (!heaviest.chunk.empty() && sessionMode != "only") {
    // The heaviest program in fresh instances of Veltrane's builds; it holds as many voices as
    // notes (32), so every note sounds.
    std::vector<Instrument> heavy;
    for (const Instrument* inst : present)
      if (isVeltrane(*inst)) heavy.push_back({inst->name, inst->path});
    std::vector<Instrument*> heavyPresent;
    for (Instrument& inst : heavy) {
      for (int n : kNoteCounts) inst.sounding[n] = n;
      heavyPresent.push_back(&inst);
    }
    for (float rate : rates)
      for (int block : blocks) {
        table("heaviest program (Veltrane only)", heavyPresent, Setup{rate, block}, heaviest, seconds, turns);
        std::fflush(stdout);
      }
  }
  return 0;
}
