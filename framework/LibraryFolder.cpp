#include "framework/LibraryFolder.h"

#include <algorithm>

#include "framework/TextUtil.h"
#include "platform/os/Files.h"

namespace library {

namespace {

// The folder and its "my sounds" bank exist and a file can be made in the bank.
bool makeLibrary(const PathName_c& folder) {
  if (folder.empty()) return false;
  const PathName_c mySounds = joinPath(folder, PathName_c(kMySoundsName));
  return plat::files::createFolder(folder.text()) && plat::files::createFolder(mySounds.text()) &&
         plat::files::canWriteIn(mySounds.text());
}

// Creates the folder and any missing folders above it.
bool makeFolders(const PathName_c& folder) {
  std::vector<PathName_c> missing;
  PathName_c f = folder;
  // Each step shortens the path, so its length bounds the walk.
  for (size_t i = 0; i <= folder.length() && !f.empty() &&
                     plat::files::kindOf(f.text()) != plat::files::Kind::Directory; ++i) {
    missing.push_back(f);
    const PathName_c up = f.folder();
    if (up.length() >= f.length()) break;
    f = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!plat::files::createFolder(it->text())) return false;
  return true;
}

bool isPresetName(const std::string& name) { return equalsNoCase(getExtension(name), kPresetExtension); }

// A plug-in installed where its user cannot write (e.g. /usr/local/lib/vst) has its factory
// banks in the folder beside it; the user's own library gets a copy of each preset it lacks, so
// those banks are found and may be changed. A preset already there is never replaced.
void copyMissingBanks(const PathName_c& from, const PathName_c& to) {
  constexpr int64_t kMaxPresetBytes = 4 * 1024 * 1024;
  for (const std::string& bank : bankNames(from)) {
    const PathName_c source = joinPath(from, PathName_c::fromString(bank));
    const PathName_c target = joinPath(to, PathName_c::fromString(bank));
    std::vector<plat::files::Entry> entries;
    if (!plat::files::listFolder(source.text(), entries) || !plat::files::createFolder(target.text())) continue;
    for (const plat::files::Entry& e : entries) {
      if (e.isFolder || !isPresetName(e.name)) continue;
      const PathName_c name = PathName_c::fromString(e.name);
      std::vector<uint8_t> bytes;
      if (!plat::files::readFile(joinPath(source, name).text(), bytes, kMaxPresetBytes)) continue;
      plat::files::writeFileAtomic(joinPath(target, name).text(), bytes.data(), bytes.size(), /*noReplace=*/true);
    }
  }
}

}  // namespace

PathName_c resolveLibraryFolder(const std::string& setting, const PathName_c& pluginFolder) {
  if (!setting.empty()) return PathName_c::fromStored(setting);
  PathName_c beside;
  if (!pluginFolder.empty()) {
    beside = joinPath(pluginFolder, PathName_c(kFolderName));
    if (makeLibrary(beside)) return beside;
  }
  const std::string data = plat::files::userDataFolder();
  if (data.empty()) return PathName_c();
  // The data folder itself (and those above it) may be missing too.
  const PathName_c dataFolder = PathName_c::fromString(data);
  if (!makeFolders(dataFolder)) return PathName_c();
  const PathName_c own = joinPath(dataFolder, PathName_c(kFolderName));
  if (!makeLibrary(own)) return PathName_c();
  if (!beside.empty()) copyMissingBanks(beside, own);
  return own;
}

bool holdsPresets(const PathName_c& folder) {
  std::vector<plat::files::Entry> entries;
  if (folder.empty() || !plat::files::listFolder(folder.text(), entries)) return false;
  for (const plat::files::Entry& e : entries) {
    if (e.isFolder || !isPresetName(e.name)) continue;
    if (plat::files::kindOf(joinPath(folder, PathName_c::fromString(e.name)).text()) == plat::files::Kind::Regular)
      return true;
  }
  return false;
}

std::vector<std::string> bankNames(const PathName_c& library) {
  std::vector<std::string> names;
  std::vector<plat::files::Entry> entries;
  if (library.empty() || !plat::files::listFolder(library.text(), entries)) return names;
  for (const plat::files::Entry& e : entries) {
    if (!e.isFolder || e.name.empty() || e.name[0] == '.') continue;
    if (holdsPresets(joinPath(library, PathName_c::fromString(e.name)))) names.push_back(e.name);
  }
  // The browser's order: the library's first bank is the one it lists first.
  std::sort(names.begin(), names.end(), compareNamesNoCase);
  return names;
}

}  // namespace library
