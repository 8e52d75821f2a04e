#include "framework/FileList_c.h"

#include <algorithm>

#include "framework/TextUtil.h"

bool compareNamesNoCase(const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; }

void FileList_c::sort() {
  std::stable_sort(entries.begin(), entries.end(), [](const PathName_c& a, const PathName_c& b) {
    return compareNamesNoCase(a.text(), b.text());
  });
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
  if (folderToScan.empty()) return;
  folder = folderToScan;
  collectFiles(folders);
  sort();
}

void FileList_c::collectFiles(bool folders) {
  entries.clear();
  FolderWalker walker;
  walker.listFolder(*this, folder, folders, patterns, maximum);
}
