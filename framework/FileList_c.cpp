/*
 * Lists one folder as a sorted set of names, looks entries up by name or full path, and reads and
 * rewrites the rating stored inside each preset file. A scan sets the folder, collects, sorts and
 * reads ratings last, since each step works on what the one before left in the shared members.
 * Ratings are matched to entries by index alone, so code that reorders or removes entries must do
 * the same to both vectors.
 */
#include "framework/FileList_c.h"

#include <algorithm>
#include <cstdio>

#include "framework/LibraryFolder.h"
#include "framework/TextUtil.h"
#include "platform/os/Files.h"

void FileList_c::sort() {
  // Names that compare equal keep the order in which they were collected. Ratings are not moved
  // along, so sorting has to come before readRatings.
  std::stable_sort(entries.begin(), entries.end(), [](const PathName_c& a, const PathName_c& b) {
    return compareNamesNoCase(a.text(), b.text());
  });
}

int FileList_c::findName(const std::string& name) const {
  // The file itself first; a name differing only in case where no file has it exactly (a
  // path typed or stored in another case on a system that ignores case).
  int loose = -1;
  for (int i = 0; i < count(); ++i) {
    const std::string& e = entries[static_cast<size_t>(i)].text();
    if (e == name) return i;
    // Only the first loose match is kept, and the loop goes on because an exact one may follow:
    // with "Kick.fxp" then "kick.fxp", a search for "kick.fxp" answers 1, not 0.
    if (loose < 0 && compareNoCase(e, name) == 0) loose = i;
  }
  return loose;
}

bool FileList_c::isExcluded(const std::string& name) const {
  for (const std::string& e : excluded)
    if (compareNoCase(e, name) == 0) return true;
  return false;
}

void FileList_c::addExcluded(const std::string& name) {
  if (int(excluded.size()) < kMaxExcluded) excluded.push_back(name);
}

void FileList_c::scanFolder(const PathName_c& folderToScan, bool folders) {
  // An empty path leaves the previous folder and entries in place.
  if (folderToScan.empty()) return;
  folder = folderToScan;
  // Saves cut short (the host ended mid-write) leave hidden temporaries: they go now.
  plat::files::removeStaleTemporaries(folder.text());
  collectFiles(folders);
  sort();
  if (ratingsEnabled) readRatings();
}

void FileList_c::collectFiles(bool folders) {
  entries.clear();
  FolderWalker walker;
  cut = !walker.listFolder(*this, folder, folders, patterns, maximum);
  if (folders && banksOnly) {
    // This filter runs after the walk, so maximum limits the sub-folders collected, not the banks
    // left: the list can be shorter than maximum while cut is set.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [this](const PathName_c& name) {
                                   return !library::holdsPresets(joinPath(folder, name));
                                 }),
                  entries.end());
  }
}

PathName_c FileList_c::entryPath(int i) const {
  // The text "empty" is an ordinary non-empty path, so callers can't detect a bad index with
  // empty().
  if (i < 0 || i >= count()) return PathName_c("empty");
  if (folder.empty()) return entries[static_cast<size_t>(i)];
  PathName_c p = folder;
  return p.append(entries[static_cast<size_t>(i)]);
}

std::string FileList_c::entryTitle(int i) const {
  if (i < 0 || i >= count()) return std::string();
  return entries[static_cast<size_t>(i)].withoutExtension().text();
}

int FileList_c::indexOf(const PathName_c& path) const {
  int loose = -1;
  for (int i = 0; i < count(); ++i) {
    const std::string p = entryPath(i).text();
    if (p == path.text()) return i;
    if (loose < 0 && compareNoCase(p, path.text()) == 0) loose = i;
  }
  return loose;
}

int32_t FileList_c::ratingOf(const PathName_c& path) const {
  const int i = indexOf(path);
  // The second test covers a list without ratings. An unrated entry also gives -1, so the answer
  // alone doesn't tell whether the path is listed.
  if (i < 0 || static_cast<size_t>(i) >= ratings.size()) return -1;
  return ratings[static_cast<size_t>(i)];
}

int FileList_c::rescanAndFind(const PathName_c& path, bool folderOfFolder) {
  if (path.empty()) return -4;
  PathName_c wanted;
  if (folderOfFolder) {
    // For C:\lib\bank\a.fxp this scans C:\lib for sub-folders and looks for "bank". Either way the
    // scan replaces the list, so indices held from before no longer apply.
    const PathName_c own = path.folder();
    scanFolder(own.folder(), true);
    wanted = own.fileName();
  } else {
    scanFolder(path.folder(), false);
    wanted = path.fileName();
  }
  return findName(wanted.text());
}

std::optional<int32_t> FileList_c::fileRating(const PathName_c& path) {
  std::FILE* f = plat::files::openFile(path.text(), "rb");
  if (f == nullptr) return std::nullopt;
  uint8_t head[kRatingHeaderBytes];
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got != sizeof head) return std::nullopt;
  // The word is stored high byte first: bytes 0, 0, 0, 5 read as 5, which is rating 3. Stored
  // values outside 1..6 count as unrated.
  const uint8_t* p = head + kRatingOffset;
  return ratingFromStored(
      static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3])));
}

void FileList_c::readRatings() {
  ratings.assign(entries.size(), -1);
  std::vector<PathName_c> keptEntries;
  std::vector<int32_t> keptRatings;
  for (int i = 0; i < count(); ++i) {
    int32_t r = ratings[static_cast<size_t>(i)];
    if (const std::optional<int32_t> own = fileRating(entryPath(i))) {
      r = *own;
      // The filter sees only ratings really read, so a file that gave none stays listed as -1. A
      // wrapped range such as low 3, high 0 keeps -1, 0, 3 and 4.
      if (!keepsRating(r)) continue;
    }
    keptEntries.push_back(entries[static_cast<size_t>(i)]);
    keptRatings.push_back(r);
  }
  entries.swap(keptEntries);
  ratings.swap(keptRatings);
}

bool FileList_c::setRating(int i, int32_t rating) {
  if (ratings.empty() || i < 0 || i >= count() || static_cast<size_t>(i) >= ratings.size()) return false;
  rating = std::clamp(rating, -1, 4);
  const PathName_c path = entryPath(i);
  std::vector<uint8_t> bytes;
  // A file too large for the rewrite is refused by the reader and left alone.
  if (!plat::files::readFile(path.text(), bytes, kMaxRewriteBytes - 1)) return false;
  if (bytes.size() < static_cast<size_t>(kRatingOffset + 4)) return false;
  // After the clamp this is 1..6, never negative, and the bytes go out in the order fileRating
  // reads them.
  const uint32_t stored = static_cast<uint32_t>(rating + 2);
  bytes[kRatingOffset] = static_cast<uint8_t>(stored >> 24);
  bytes[kRatingOffset + 1] = static_cast<uint8_t>(stored >> 16);
  bytes[kRatingOffset + 2] = static_cast<uint8_t>(stored >> 8);
  bytes[kRatingOffset + 3] = static_cast<uint8_t>(stored);
  if (!plat::files::writeFileAtomic(path.text(), bytes.data(), bytes.size())) return false;
  // Changed only once the file is written, so a failure leaves the old rating here too. The filter
  // is not applied again until the next scan.
  ratings[static_cast<size_t>(i)] = rating;
  return true;
}
