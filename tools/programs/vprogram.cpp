// Writes a program made in code into a file, as the chunk a host stores, for the benchmarks
// (bench_voices and bench_peers take it with --program-chunk) and for renders to compare
// (vhost render --chunk FILE).
//
//   vprogram heaviest FILE
//   vprogram dense VARIANT FILE           the default sound with dense curves (VARIANT 0, 1, ...)
//   vprogram dense-all VARIANT FILE       the same with all four oscillators on
//   vprogram heaviest-dense VARIANT FILE  the heaviest sound with those dense curves
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/programs/ProgramBuilder.h"

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  const bool variantGiven = kind == "dense" || kind == "dense-all" || kind == "heaviest-dense";
  char* end = nullptr;
  const long variant = variantGiven && argc == 4 ? std::strtol(argv[2], &end, 10) : 0;
  const bool ok = (kind == "heaviest" && argc == 3) ||
                  (variantGiven && argc == 4 && end != argv[2] && *end == '\0' && variant >= 0 && variant < 100000);
  if (!ok) {
    std::fprintf(stderr, "usage: vprogram heaviest FILE\n"
                         "       vprogram dense VARIANT FILE\n"
                         "       vprogram dense-all VARIANT FILE\n"
                         "       vprogram heaviest-dense VARIANT FILE\n");
    return 2;
  }
  std::string error;
  const std::vector<uint8_t> chunk = kind == "heaviest" ? vprog::heaviestProgram(&error)
                                     : kind == "dense"  ? vprog::denseProgram(static_cast<int>(variant), &error)
                                     : kind == "dense-all" ? vprog::denseProgram(static_cast<int>(variant), &error, true)
                                                        : vprog::heaviestProgram(&error, static_cast<int>(variant));
  if (chunk.empty()) {
    std::fprintf(stderr, "vprogram: %s\n", error.c_str());
    return 1;
  }
  const char* file = argv[argc - 1];
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  if (!out) {
    std::fprintf(stderr, "vprogram: cannot write %s\n", file);
    return 1;
  }
  std::printf("%s: %zu bytes\n", file, chunk.size());
  return 0;
}
