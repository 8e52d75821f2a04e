#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/PathName_c.h"

// The entries of one folder (file or sub-folder names, not full paths), sorted by name
// ignoring case.
class FileList_c {
 public:
  static constexpr int kMaxExcluded = 3;

  int32_t maximum = -1;             // most entries collected by one scan
  std::vector<PathName_c> entries;  // names only
  PathName_c folder;                // the folder last scanned
  ExtensionList patterns;           // extensions a file must have (empty: all)
  std::vector<std::string> excluded;  // names never listed (at most three), any case
  bool ratingsEnabled = false;      // read each file's rating after a scan
  bool banksOnly = false;           // folder scans keep sub-folders holding presets only
  std::vector<int32_t> ratings;     // per entry, -1..4 (-1 unrated); empty without ratings
  int32_t filterLow = -1;           // ratings kept by a scan; high below low wraps
  int32_t filterHigh = 4;
  bool cut = false;                 // the last scan stopped at maximum with entries left over

  // Ratings live in the word at this offset of a preset file, stored as rating + 2.
  static constexpr int kRatingOffset = 24;
  static constexpr int kRatingHeaderBytes = 32;
  static constexpr int kMaxRewriteBytes = 32000;  // larger files keep their rating
  static int32_t ratingFromStored(int32_t stored) { return stored >= 1 && stored <= 6 ? stored - 2 : -1; }
  // The rating a preset file holds (-1..4); none when the file can't be opened or is shorter
  // than the rating header.
  static std::optional<int32_t> fileRating(const PathName_c& path);
  // Whether a scan keeps a file of this rating under the filter.
  bool keepsRating(int32_t rating) const {
    return filterLow <= filterHigh ? rating >= filterLow && rating <= filterHigh
                                   : rating <= filterHigh || rating >= filterLow;
  }

  int count() const { return int(entries.size()); }
  void add(const PathName_c& name) { entries.push_back(name); }
  void sort();  // by compareNamesNoCase
  bool isExcluded(const std::string& name) const;
  // Adds a name to leave out; ignored once three are set.
  void addExcluded(const std::string& name);

  // Lists the folder (its sub-folders when folders is set, else its files matching the
  // patterns), at most maximum entries, and sorts them. Nothing for an empty folder.
  void scanFolder(const PathName_c& folderToScan, bool folders);
  void collectFiles(bool folders);

  // folder + '\' + entry i (the entry alone without a folder); "empty" out of range.
  PathName_c entryPath(int i) const;
  // Entry i without its extension; empty out of range.
  std::string entryTitle(int i) const;
  // The entry of that name: the one equal byte for byte, else the first equal ignoring case;
  // -1 when none.
  int findName(const std::string& name) const;
  // The entry whose full path equals the path (byte for byte, else ignoring case); -1 when none.
  int indexOf(const PathName_c& path) const;
  // -1 when the path is not listed or there are no ratings.
  int32_t ratingOf(const PathName_c& path) const;
  // -4 for an empty path. Files: scans the path's folder and finds its file name. Folders:
  // scans the folder two levels up for sub-folders and finds the name of the path's folder.
  // -1 when not found.
  int rescanAndFind(const PathName_c& path, bool folderOfFolder);
  // Reads each entry's rating and drops entries outside the filter range; files that
  // can't be read or are shorter than the rating header stay with their rating unchanged.
  void readRatings();
  // Rewrites the rating word of entry i (clamped to -1..4) through a temporary file, so a
  // failed write leaves the file as it was. Files of kMaxRewriteBytes or more are left alone.
  bool setRating(int i, int32_t rating);
};
