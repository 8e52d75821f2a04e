// Writes a program made in code into a file, as the chunk a host stores, for the benchmarks
// (bench_voices and bench_peers take it with --program-chunk) and for renders to compare.
//
//   vprogram heaviest FILE
//   vprogram dense FILE [VARIANT]     (every harmonic sounding under a sloping Filter; default 1)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/programs/ProgramBuilder.h"

int main(int argc, char** argv) {
  const std::string kind = argc >= 3 ? argv[1] : "";
  if (!((kind == "heaviest" && argc == 3) || (kind == "dense" && (argc == 3 || argc == 4)))) {
    std::fprintf(stderr, "usage: vprogram heaviest FILE\n       vprogram dense FILE [VARIANT]\n");
    return 2;
  }
  std::string error;
  const std::vector<uint8_t> chunk = kind == "heaviest" ? vprog::heaviestProgram(&error)
                                                         : vprog::denseProgram(argc == 4 ? std::atoi(argv[3]) : 1);
  if (chunk.empty()) {
    std::fprintf(stderr, "vprogram: %s\n", error.empty() ? "the program could not be made" : error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  if (!out) {
    std::fprintf(stderr, "vprogram: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[2], chunk.size());
  return 0;
}
