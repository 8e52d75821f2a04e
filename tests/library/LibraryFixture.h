#pragma once
// The factory library as the build made it (build/library and its list of presets), installed
// the way a user installs the plug-in: the built Veltrane.so copied into a folder of its own and
// the library put into its library folder by the same script `cmake --install` and
// scripts/install-plugin run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace libtest {

namespace fs = std::filesystem;

struct ManifestPreset {
  int set = 0;
  std::string folder, name;
  int stars = 0;
  bool pattern = false;
  double release = 0.0;  // seconds
};

inline std::vector<ManifestPreset> manifest() {
  std::vector<ManifestPreset> out;
  std::ifstream in(VELTRANE_LIBRARY_MANIFEST);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    ManifestPreset p;
    std::string set, stars, pattern, release;
    if (std::getline(fields, set, '\t') && std::getline(fields, p.folder, '\t') && std::getline(fields, p.name, '\t') &&
        std::getline(fields, stars, '\t') && std::getline(fields, pattern, '\t') && std::getline(fields, release)) {
      p.set = std::atoi(set.c_str());
      p.stars = std::atoi(stars.c_str());
      p.pattern = pattern == "1";
      p.release = std::atof(release.c_str());
      out.push_back(p);
    }
  }
  return out;
}

inline std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The program chunk of an FXP file (after its 60-byte header); empty when it is not one.
inline std::vector<uint8_t> fxpChunk(const std::vector<uint8_t>& file) {
  if (file.size() <= 60) return {};
  const uint32_t n = (uint32_t(file[56]) << 24) | (uint32_t(file[57]) << 16) | (uint32_t(file[58]) << 8) | file[59];
  if (n != file.size() - 60) return {};
  return std::vector<uint8_t>(file.begin() + 60, file.end());
}

inline fs::path freshFolder(const std::string& what) {
  const char* tmp = std::getenv("VELTRANE_TEST_TMP");
  fs::path dir = fs::path(tmp != nullptr ? tmp : fs::temp_directory_path().string()) /
                 ("library-" + what + "-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

// Runs the library's install script into <pluginFolder>/Veltrane; true when it succeeded.
inline bool installLibrary(const fs::path& pluginFolder) {
  const std::string command = std::string("\"") + VELTRANE_CMAKE_COMMAND + "\" \"-DFROM=" + VELTRANE_LIBRARY_DIR +
                              "\" \"-DTO=" + (pluginFolder / "Veltrane").string() + "\" -P \"" + VELTRANE_SOURCE_DIR +
                              "/cmake/InstallLibrary.cmake\" >/dev/null";
  return std::system(command.c_str()) == 0;
}

// A folder with the built plug-in and the installed library, as after a first install.
inline fs::path freshInstall(const std::string& what) {
  const fs::path dir = freshFolder(what);
  fs::copy_file(VELTRANE_PLUGIN_PATH, dir / fs::path(VELTRANE_PLUGIN_PATH).filename());
  if (!installLibrary(dir)) return {};
  return dir;
}

inline fs::path pluginIn(const fs::path& folder) { return folder / fs::path(VELTRANE_PLUGIN_PATH).filename(); }

}  // namespace libtest
