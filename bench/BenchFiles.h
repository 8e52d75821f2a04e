#pragma once
// A file's bytes (a stored program chunk), empty where it cannot be read.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program chunk a bench was given with --program-chunk into `program` (none: left empty).
// False, having said so, where the file cannot be read or is empty.
inline bool readProgramChunk(const std::string& file, std::vector<uint8_t>& program) {
  if (file.empty()) return true;
  program = readFile(file);
  if (program.empty()) std::fprintf(stderr, "cannot read %s\n", file.c_str());
  return !program.empty();
}
