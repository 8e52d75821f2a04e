// The voices of the whole Veltrane plug-in through the binary interface: 1, 8 and 32 notes of
// the default program (or of a stored program) held at 44.1 kHz in 256-sample blocks; the
// real-time factor (seconds of audio per second of processor time) of each, after the notes
// have started.
//
//   bench_voices [PLUGIN] [--program-chunk FILE] [--notes N] [--seconds S]
//   (vprogram heaviest FILE writes a program; --notes measures one count only, e.g. to profile it)
//   env: VELTRANE_ISA=sse2|avx2|avx512 narrows the instruction set of the render kernels
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "framework/InstructionSets.h"
#include "tools/testhost/TestHost.h"

using namespace vhost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

double heldNotes(const char* path, int notes, const std::vector<uint8_t>& program, double seconds) {
  TestHost host;
  if (!host.load(path)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, host.error().c_str());
    return -1.0;
  }
  host.start(kRate, kBlock);
  if (!program.empty() && host.setChunk(program, true) <= 0) {
    std::fprintf(stderr, "the plug-in refused the program chunk\n");
    return -1.0;
  }
  // "Voices" at 32 (host parameter 1237): the default program's 16 would let later notes
  // take the places of earlier ones.
  if (notes > 16) host.setParameter(1237, 1.0f);
  std::vector<TimedMidi> on;
  for (int i = 0; i < notes; ++i) on.push_back(noteOn(0, 36 + (i * 7) % 60, 100));
  host.processBlock(on, kBlock);
  for (int i = 0; i < 40; ++i) host.processBlock({}, kBlock);  // past the attacks
  const int blocks = static_cast<int>(seconds * kRate / kBlock);
  return realTimeFactor(blocks, kBlock, kRate, [&] { host.processBlock({}, kBlock); });
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = VELTRANE_PLUGIN_PATH, chunkFile;
  std::vector<int> counts = {1, 8, 32};
  double seconds = 10.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program-chunk" && i + 1 < argc) chunkFile = argv[++i];
    else if (a == "--notes" && i + 1 < argc) counts = {std::max(1, std::atoi(argv[++i]))};
    else if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.1, std::atof(argv[++i]));
    else path = a;
  }
  std::vector<uint8_t> program;
  if (!chunkFile.empty()) {
    std::ifstream in(chunkFile, std::ios::binary);
    program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (program.empty()) {
      std::fprintf(stderr, "cannot read %s\n", chunkFile.c_str());
      return 1;
    }
  }
  if (const char* value = isa::unknownRequest()) {
    std::fprintf(stderr, "VELTRANE_ISA=%s names no instruction set (sse2, avx2, avx512)\n", value);
    return 1;
  }
  std::printf("Veltrane, %s, notes held, 44.1 kHz, %d-sample blocks, the kernels in %s\n",
              chunkFile.empty() ? "default program" : chunkFile.c_str(), kBlock, isa::name(isa::widest()));
  for (int notes : counts) {
    const double f = heldNotes(path.c_str(), notes, program, seconds);
    if (f < 0.0) return 1;
    std::printf("  %2d notes: %8.2fx real time\n", notes, f);
  }
  return 0;
}
