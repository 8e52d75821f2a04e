// Veltrane against the instruments a user would pick instead: amsynth and ZynAddSubFX, the
// VST 2.4 builds Debian ships in /usr/lib/vst (packages amsynth, zynaddsubfx-vst). Each plays
// its default program at 44.1 kHz in 256-sample blocks while it holds 1, 8 and 32 notes; the
// plug-ins take turns in short stretches, so a busy machine slows all of them alike. Reports
// each real-time factor (seconds of audio per second of the rendering thread's processor
// time; the median over the turns), the wall-clock factor, the output level (to show the
// notes sound) and Veltrane's factor over each peer's. A peer that is not installed is skipped.
//
// Every note held must sound: Veltrane's "Voices" goes up to at least the number of notes
// (its default program has 16). amsynth's and ZynAddSubFX's plug-ins offer no voice count;
// both play every note held here (ZynAddSubFX's default sound dies away within two seconds).
//
// --baseline PLUGIN measures a second Veltrane build in the same turns (e.g. the one before a
// change), with the same program and parameters. --heaviest FILE adds rows for a program chunk
// of Veltrane's heaviest sound (vprogram heaviest FILE), for Veltrane and the baseline only:
// the peers have nothing like it.
//
//   bench_peers [--veltrane PLUGIN] [--baseline PLUGIN] [--peers DIR] [--seconds S] [--turns N]
//               [--program-chunk FILE] [--heaviest FILE]
//               [--param INDEX=VALUE]...   (Veltrane's host parameters, e.g. 1237=1: 32 voices)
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchClock.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kNoteCounts[] = {1, 8, 32};

struct Instrument {
  Instrument(std::string n, std::string p) : name(std::move(n)), path(std::move(p)) {}
  std::string name, path;
  std::unique_ptr<TestHost> host;
  std::vector<double> factors, wallFactors;  // one per turn of the current note count
  double level = 0.0;                         // rms of the last turn, both channels
  std::string voices;                         // Veltrane's "Voices" for the current count
};

// Processor time of the calling thread in seconds (what a host's audio thread spends).
double threadSeconds() {
#if defined(_WIN32)
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
#endif
}

// Distinct keys spread over five octaves from C1 upwards (steps of a fifth, folded).
std::vector<TimedMidi> chord(int count, bool on) {
  std::vector<TimedMidi> events;
  for (int i = 0; i < count; ++i) {
    const int key = 24 + (i * 7) % 64;
    events.push_back(on ? noteOn(0, key, 100) : noteOff(0, key));
  }
  return events;
}

void run(TestHost& host, const std::vector<TimedMidi>& events, double seconds) {
  const int blocks = static_cast<int>(seconds * kRate / kBlock);
  for (int b = 0; b < blocks; ++b) host.processBlock(b == 0 ? events : std::vector<TimedMidi>{}, kBlock);
}

void measure(Instrument& inst, double seconds) {
  TestHost& host = *inst.host;
  const int blocks = static_cast<int>(seconds * kRate / kBlock);
  double sum = 0.0;
  const double cpu0 = threadSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    host.processBlock({}, kBlock);
    for (const auto& channel : host.blockOutputs())
      for (int i = 0; i < kBlock; ++i) sum += static_cast<double>(channel[i]) * channel[i];
  }
  const double cpu = threadSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double audio = static_cast<double>(blocks) * kBlock / kRate;
  inst.factors.push_back(cpu > 0.0 ? audio / cpu : 0.0);
  inst.wallFactors.push_back(wall > 0.0 ? audio / wall : 0.0);
  const size_t outs = std::max<size_t>(1, host.blockOutputs().size());
  inst.level = std::sqrt(sum / (static_cast<double>(blocks) * kBlock * static_cast<double>(outs)));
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

int usage() {
  std::fprintf(stderr,
               "usage: bench_peers [--veltrane PLUGIN] [--baseline PLUGIN] [--peers DIR] [--seconds S] [--turns N] "
               "[--program-chunk FILE] [--heaviest FILE] [--param INDEX=VALUE]...\n");
  return 2;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

// Loads one instrument (a chunk and parameters for Veltrane's builds); false with a message
// when it is missing or refuses.
bool open(Instrument& inst, const std::vector<uint8_t>& chunk, const std::vector<std::pair<int, float>>& params) {
  std::error_code ec;
  if (!std::filesystem::exists(inst.path, ec)) {
    std::printf("%s: skipped, %s is not installed%s\n", inst.name.c_str(), inst.path.c_str(),
                isVeltrane(inst) ? " (build it first)" : " (scripts/install-deps peers)");
    return false;
  }
  inst.host = std::make_unique<TestHost>();
  inst.host->keepLibraryLoaded(true);  // the peers leave threads behind
  if (!inst.host->load(inst.path)) {
    std::printf("%s: skipped, cannot load %s: %s\n", inst.name.c_str(), inst.path.c_str(), inst.host->error().c_str());
    inst.host.reset();
    return false;
  }
  inst.host->start(kRate, kBlock);
  if (isVeltrane(inst)) {
    if (!chunk.empty() && !inst.host->setChunk(chunk, true)) {
      std::fprintf(stderr, "bench_peers: %s refused the program chunk\n", inst.name.c_str());
      inst.host.reset();
      return false;
    }
    for (const auto& [index, value] : params) {
      inst.host->setParameter(index, value);
      std::printf("%s: %s = %s\n", inst.name.c_str(), inst.host->parameterName(index).c_str(),
                  inst.host->parameterDisplay(index).c_str());
    }
  }
  run(*inst.host, {}, 0.5);  // past the first blocks' one-off work
  return true;
}

// One table: every instrument holds each count of notes in turns; factors and ratios.
void table(const char* title, std::vector<Instrument*>& present, double seconds, int turns) {
  std::printf("\n%s, 44.1 kHz, %d-sample blocks, %d turns of %.1f s each, median\n", title, kBlock, turns, seconds);
  std::printf("%5s  %-18s %14s %12s %10s %8s\n", "notes", "plug-in", "x real time", "(wall)", "rms", "voices");
  for (int notes : kNoteCounts) {
    for (Instrument* inst : present) {
      inst->factors.clear();
      inst->wallFactors.clear();
      inst->voices.clear();
      if (isVeltrane(*inst)) {
        if (!enoughVoices(*inst->host, notes)) std::printf("%s: fewer voices than %d notes\n", inst->name.c_str(), notes);
        inst->voices = inst->host->parameterDisplay(kVoicesParameter);
      }
      run(*inst->host, chord(notes, true), 0.3);  // the attacks
    }
    for (int t = 0; t < turns; ++t)
      for (Instrument* inst : present) measure(*inst, seconds);
    for (Instrument* inst : present)
      std::printf("%5d  %-18s %14.2f %12.2f %10.4f %8s%s\n", notes, inst->name.c_str(), median(inst->factors),
                  median(inst->wallFactors), inst->level, inst->voices.c_str(),
                  inst->level == 0.0 ? "  (silent)" : "");
    for (const Instrument* v : present) {
      if (v->name != "Veltrane") continue;
      for (const Instrument* other : present) {
        if (other == v) continue;
        const double p = median(other->factors);
        const std::string label = "Veltrane / " + other->name;
        std::printf("%5d  %-33s %.2fx\n", notes, label.c_str(), p > 0.0 ? median(v->factors) / p : 0.0);
      }
    }
    for (Instrument* inst : present) run(*inst->host, chord(notes, false), 0.1);
    // Let every release end before the next count.
    for (Instrument* inst : present) run(*inst->host, {}, 4.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string veltrane = VELTRANE_PLUGIN_PATH, baseline, peerDir = "/usr/lib/vst", chunkFile, heaviestFile;
  double seconds = 1.0;
  int turns = 7;
  std::vector<std::pair<int, float>> params;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--veltrane") veltrane = v;
    else if (a == "--baseline") baseline = v;
    else if (a == "--peers") peerDir = v;
    else if (a == "--seconds") seconds = std::atof(v);
    else if (a == "--turns") turns = std::atoi(v);
    else if (a == "--program-chunk") chunkFile = v;
    else if (a == "--heaviest") heaviestFile = v;
    else if (a == "--param" && std::strchr(v, '=') != nullptr)
      params.emplace_back(std::atoi(v), static_cast<float>(std::atof(std::strchr(v, '=') + 1)));
    else return usage();
  }
  if (!(seconds > 0.0) || turns < 1) return usage();
  std::vector<uint8_t> chunk, heaviest;
  for (const auto& [file, data] : {std::pair{&chunkFile, &chunk}, std::pair{&heaviestFile, &heaviest}}) {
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
    if (open(inst, chunk, params)) present.push_back(&inst);
  if (present.empty()) return 1;
  table(chunkFile.empty() ? "default programs" : "default programs (Veltrane: the program chunk given)", present,
        seconds, turns);

  if (!heaviest.empty()) {
    // The heaviest program in fresh instances of Veltrane's builds.
    std::vector<Instrument> heavy;
    for (const Instrument& inst : instruments)
      if (isVeltrane(inst) && inst.host) heavy.push_back({inst.name, inst.path});
    std::vector<Instrument*> heavyPresent;
    for (Instrument& inst : heavy)
      if (open(inst, heaviest, params)) heavyPresent.push_back(&inst);
    if (!heavyPresent.empty()) table("heaviest program (Veltrane only)", heavyPresent, seconds, turns);
  }
  return 0;
}
