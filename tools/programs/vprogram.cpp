// Writes a program made in code into a file, as the chunk a host stores, for the benchmarks
// (bench_voices and bench_peers take it with --program-chunk).
//
//   vprogram heaviest FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/programs/ProgramBuilder.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "heaviest") {
    std::fprintf(stderr, "usage: vprogram heaviest FILE\n");
    return 2;
  }
  std::string error;
  const std::vector<uint8_t> chunk = vprog::heaviestProgram(&error);
  if (chunk.empty()) {
    std::fprintf(stderr, "vprogram: %s\n", error.c_str());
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
