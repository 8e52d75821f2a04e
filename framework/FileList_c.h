#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/PathName_c.h"

// True when a sorts before b: compared after lowering A..Z, the first difference decides,
// a proper prefix first.
bool compareNamesNoCase(const std::string& a, const std::string& b);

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

  int count() const { return int(entries.size()); }
  void add(const PathName_c& name) { entries.push_back(name); }
  void sort();  // stable, by compareNamesNoCase
  bool isExcluded(const std::string& name) const;
  // Adds a name to leave out; ignored once three are set.
  void addExcluded(const std::string& name);

  // Lists the folder (its sub-folders when folders is set, else its files matching the
  // patterns), at most maximum entries, and sorts them. Nothing for an empty folder.
  void scanFolder(const PathName_c& folderToScan, bool folders);
  void collectFiles(bool folders);
};
