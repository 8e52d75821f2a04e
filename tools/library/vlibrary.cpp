// Builds the factory library from its recipes, or lists the names a recipe may use.
//
//   vlibrary build <recipe folder> <library folder> <manifest file>
//       (the library folder is the build's own: it is emptied first)
//       every *.vlib of the recipe folder (in name order) becomes a bank folder of FXP files
//       in the library folder; one-cycle audio files that recipes import are looked for in
//       "waves" beside the recipes. The manifest lists the presets (see manifestLine).
//   vlibrary names
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/library/LibraryRecipe.h"
#include "tools/programs/ProgramBuilder.h"

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

int build(const fs::path& recipes, const fs::path& library, const fs::path& manifest) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(recipes, ec))
    if (e.path().extension() == ".vlib") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "vlibrary: no recipes in %s\n", recipes.string().c_str());
    return 1;
  }
  // The library is made whole each time: banks and presets no recipe lists any more go.
  fs::remove_all(library, ec);
  fs::create_directories(library, ec);
  std::string lines;
  int count = 0;
  for (const fs::path& file : files) {
    vlib::SoundSet set;
    std::string error;
    if (!vlib::readRecipe(file.string(), set, error)) {
      std::fprintf(stderr, "vlibrary: %s\n", error.c_str());
      return 1;
    }
    const fs::path bank = library / set.folder;
    if (fs::exists(bank)) {
      std::fprintf(stderr, "vlibrary: two recipes name the bank folder %s\n", set.folder.c_str());
      return 1;
    }
    fs::create_directories(bank, ec);
    for (const vlib::Preset& preset : set.presets) {
      vprog::ProgramBuilder builder;  // every preset starts from the instrument's defaults
      if (!vlib::applyPreset(builder, set, preset, (recipes / "waves").string(), error)) {
        std::fprintf(stderr, "vlibrary: %s\n", error.c_str());
        return 1;
      }
      const std::vector<uint8_t> chunk = builder.chunk();
      if (chunk.empty() || !writeFile(bank / (preset.name + ".fxp"), vlib::fxpFile(chunk, preset.name, preset.stars))) {
        std::fprintf(stderr, "vlibrary: %s could not be written\n", preset.name.c_str());
        return 1;
      }
      lines += vlib::manifestLine(builder, set, preset) + "\n";
      ++count;
    }
  }
  if (!writeFile(manifest, std::vector<uint8_t>(lines.begin(), lines.end()))) {
    std::fprintf(stderr, "vlibrary: %s could not be written\n", manifest.string().c_str());
    return 1;
  }
  std::printf("vlibrary: %d presets in %zu banks\n", count, files.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build" && argc == 5) return build(argv[2], argv[3], argv[4]);
  if (command == "names" && argc == 2) {
    vprog::ProgramBuilder builder;
    std::fputs(vlib::parameterNames(builder).c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: vlibrary build <recipe folder> <library folder> <manifest>\n       vlibrary names\n");
  return 2;
}
