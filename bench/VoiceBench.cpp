// The voices of the whole Veltrane plug-in through the binary interface: 1, 8 and 32 notes of
// the default program held at 44.1 kHz in 256-sample blocks; the real-time factor (seconds of
// audio per second of processor time) of each, after the notes have started.
#include <cstdio>
#include <ctime>
#include <vector>

#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr double kSeconds = 10.0;

double heldNotes(const char* path, int notes) {
  TestHost host;
  if (!host.load(path)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, host.error().c_str());
    return -1.0;
  }
  host.start(kRate, kBlock);
  // "Voices" at 32 (host parameter 1237) once the host map carries it; until then the
  // default program's 16 voices sound and later notes take their places.
  if (notes > 16) host.setParameter(1237, 1.0f);
  std::vector<TimedMidi> on;
  for (int i = 0; i < notes; ++i) on.push_back(noteOn(0, 36 + (i * 7) % 60, 100));
  host.processBlock(on, kBlock);
  for (int i = 0; i < 40; ++i) host.processBlock({}, kBlock);  // past the attacks
  const int blocks = static_cast<int>(kSeconds * kRate / kBlock);
  const std::clock_t start = std::clock();
  for (int i = 0; i < blocks; ++i) host.processBlock({}, kBlock);
  const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  const double audio = static_cast<double>(blocks) * kBlock / kRate;
  return cpu > 0.0 ? audio / cpu : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VELTRANE_PLUGIN_PATH;
  std::printf("Veltrane, default program, notes held, 44.1 kHz, %d-sample blocks\n", kBlock);
  for (int notes : {1, 8, 32}) {
    const double f = heldNotes(path, notes);
    if (f < 0.0) return 1;
    std::printf("  %2d notes: %8.1fx real time\n", notes, f);
  }
  return 0;
}
