#include "framework/PathName_c.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "framework/FileList_c.h"
#include "framework/TextUtil.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"

// Constant-initialised, so other objects' static initialisers may use it (clang 14's
// library support can't prove that for std::string; its fuzz builds take dynamic init).
#if defined(__clang__) && __clang_major__ < 15
const PathName_c emptyPath;
#else
constinit const PathName_c emptyPath;
#endif

namespace {

// Windows names follow the Windows rules: '\' (and '/') separate, drive letters, characters no
// name may hold. POSIX names are native: only '/' separates and every other byte but NUL may
// stand in a name, so a name is kept as the user typed it.
#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif
constexpr char kSep = plat::files::kSeparator;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool beginsWithDriveRoot(const std::string& t) {
  return kWindowsNames && t.size() >= 3 && isLetter(t[0]) && t[1] == ':' && t[2] == '\\';
}

// A string converts to UTF-16 when it is valid UTF-8; system calls get nothing else.
bool convertible(const std::string& text) { return toWide(text).has_value(); }

}  // namespace

std::string PathName_c::sanitise(const std::string& in) {
  if (!kWindowsNames) {
    // NUL ends a name at the system call; nothing after it could be reached.
    const size_t nul = in.find('\0');
    return nul == std::string::npos ? in : in.substr(0, nul);
  }
  std::string t;
  t.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '*' || c == '|' || c == '"' || c == '?') c = '_';
    else if (c == '/') c = '\\';
    // A ':' may only stand second, as in a drive letter.
    if (c == ':' && i >= 2) continue;
    t.push_back(c);
  }
  if (!t.empty() && t[0] == ':') {
    t[0] = ' ';
    trimSpaces(t);
  }
  return t;
}

PathName_c PathName_c::fromStored(const std::string& text) {
  // Earlier versions kept POSIX paths with '\' separators ("\home\u\x.fxp"): such a text,
  // stored in settings or programs, names the same file now.
  if (!kWindowsNames && !text.empty() && text[0] == '\\' && text.find('/') == std::string::npos) {
    std::string native = text;
    for (char& c : native)
      if (c == '\\') c = '/';
    return PathName_c(native);
  }
  return PathName_c(text);
}

PathName_c::PathName_c(const char* text) {
  if (text != nullptr) text_ = sanitise(text);
  updateAbsolute();
}

PathName_c::PathName_c(const std::string& text) : text_(sanitise(text)) { updateAbsolute(); }

PathName_c PathName_c::fromString(const std::string& text) { return PathName_c(text); }

void PathName_c::assignText(const char* text) { *this = PathName_c(text); }

void PathName_c::updateAbsolute() {
  if (!kWindowsNames) {
    absolute_ = !text_.empty() && text_[0] == '/';
    return;
  }
  absolute_ = beginsWithDriveRoot(text_) || (text_.size() >= 2 && text_[0] == '\\');
}

PathName_c& PathName_c::append(const PathName_c& other) {
  if (other.absolute_) {
    *this = other;
  } else if (!other.text_.empty()) {
    text_ += kSep;
    text_ += other.text_;
  }
  return *this;
}

PathName_c PathName_c::fileName() const {
  const size_t p = text_.rfind(kSep);
  if (p == std::string::npos) return *this;
  if (p + 1 == text_.size()) return emptyPath;
  return PathName_c(text_.substr(p + 1));
}

PathName_c PathName_c::folder() const {
  if (isDriveRoot()) return *this;
  if (text_.empty()) return emptyPath;
  const size_t p = text_.rfind(kSep);
  if (p == std::string::npos) return *this;
  // The POSIX root keeps its separator: the folder of "/a" is "/".
  if (p == 0 && !kWindowsNames) return PathName_c(text_.substr(0, 1));
  return PathName_c(text_.substr(0, p));
}

bool PathName_c::isDriveRoot() const {
  if (!kWindowsNames) return text_ == "/";
  return absolute_ && text_.size() == 3 && beginsWithDriveRoot(text_);
}

PathName_c PathName_c::stripDrive() const {
  if (absolute_ && text_.size() > 2 && beginsWithDriveRoot(text_)) return PathName_c(text_.substr(2));
  return PathName_c(text_);
}

PathName_c PathName_c::stripRoot() const {
  PathName_c p = stripDrive();
  if (!p.text_.empty()) p.text_.erase(0, 1);
  p.absolute_ = false;
  return p;
}

PathName_c PathName_c::withoutFirstComponent() const {
  const PathName_c rel = absolute_ ? stripRoot() : *this;
  const size_t p = rel.text_.find(kSep);
  if (p == std::string::npos) return emptyPath;
  return PathName_c(rel.text_.substr(p + 1));
}

PathName_c PathName_c::withoutExtension() const {
  const size_t dot = text_.rfind('.');
  const size_t sep = text_.rfind(kSep);
  if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return PathName_c(text_);
  return PathName_c(text_.substr(0, dot));
}

bool PathName_c::isWithin(const std::string& folderText) const {
  PathName_c p = *this;
  // Every step that changes the path shortens it, so the text length bounds the walk.
  for (size_t steps = 0; steps <= text_.size() + 1; ++steps) {
    if (equalsNoCase(p.text_, folderText)) return true;
    PathName_c up = p.folder();
    if (up.text_ == p.text_) return false;
    p = up;
  }
  return false;
}

bool PathName_c::showInExplorer() const {
  if (text_.empty() || !convertible(text_)) return false;
  return plat::showInFileBrowser(text_);
}

PathName_c appendBackslash(const PathName_c& path) {
  // The text is already sanitised and a separator keeps it so; only the flag can change ("C:").
  PathName_c out = path;
  out.text_ += kSep;
  out.updateAbsolute();
  return out;
}

PathName_c joinPath(const PathName_c& base, const PathName_c& relative) {
  if (relative.isAbsolute()) return relative;
  if (relative.empty()) return base;
  if (base.empty()) return relative;
  const std::string& b = base.text();
  if (b.back() == kSep) return PathName_c(b + relative.text());
  return PathName_c(b + kSep + relative.text());
}

std::string getExtension(const std::string& text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return std::string();
  return text.substr(dot + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return compareNoCase(a, b) == 0; }

PathName_c currentDirectory() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return emptyPath;
  const std::u8string u8 = cwd.u8string();
  const std::string native(u8.begin(), u8.end());
  const auto wide = toWide(native);
  // The system buffer holds 319 characters with the terminator.
  if (!wide || wide->size() > 318) return emptyPath;
  return PathName_c(plat::files::fromNative(native));
}

PathName_c moduleFolder() {
  const std::string file = plat::files::moduleFilePath();
  if (file.empty()) return emptyPath;
  return PathName_c(file).folder();
}

std::string systemRefusesName(const std::string& text) {
  if (!kWindowsNames) return std::string();
  const size_t sep = text.find_last_of("\\/");
  const std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
  if (name.find_first_of("<>:\"|?*") != std::string::npos)
    return "Windows does not allow any of < > : \" | ? * in a file name";
  // The part before the first dot names a device, spaces before the dot ignored ("aux .fxp").
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string lower = base;
  for (char& c : lower) c = lowerAscii(c);
  const bool numbered = lower.size() == 4 && lower[3] >= '1' && lower[3] <= '9' &&
                        (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0);
  // The console's input and output are devices as well.
  const bool console = lower == "conin$" || lower == "conout$";
  if (numbered || console || lower == "con" || lower == "prn" || lower == "aux" || lower == "nul")
    return "Windows keeps the name \"" + base + "\" for a device";
  return std::string();
}

int fileExists(const std::string& text) {
  if (text.empty() || !convertible(text)) return 0;
  return plat::files::kindOf(text) == plat::files::Kind::Missing ? 0 : 1;
}

bool openFileForReading(std::FILE*& out, const PathName_c& path) {
  out = nullptr;
  if (path.empty() || !convertible(path.text())) return false;
  out = plat::files::openFile(path.text(), "rb");
  return out != nullptr;
}

// ---------------------------------------------------------------------------------------

void ExtensionList::setText(const std::string& text) {
  entries_.clear();
  source_ = text;
  splitString(source_, entries_, ' ');
}

void ExtensionList::assign(const ExtensionList& other) {
  if (&other == this) return;
  source_ = other.source_;
  entries_.clear();
  splitString(source_, entries_, ' ');
}

std::string ExtensionList::at(int i) const {
  if (i < 0 || i >= count()) return std::string();
  return entries_[size_t(i)];
}

bool ExtensionList::matches(const PathName_c& path) const {
  if (path.empty()) return false;
  if (entries_.empty()) return true;
  const std::string ext = getExtension(path.text());
  for (const std::string& e : entries_)
    if (compareNoCase(ext, e) == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------

bool isSubfolderEntry(const FindRecord& record) {
  return record.isFolder && !record.name.empty() && record.name[0] != '.';
}

bool FolderWalker::startSearch(const PathName_c& folder) {
  close();
  if (folder.empty() || !convertible(folder.text())) return false;
  std::vector<plat::files::Entry> listed;
  if (!plat::files::listFolder(folder.text(), listed)) return false;
  entries_.reserve(listed.size());
  for (auto& e : listed) entries_.push_back(FindRecord{std::move(e.name), e.isFolder});
  std::stable_sort(entries_.begin(), entries_.end(), [](const FindRecord& a, const FindRecord& b) {
    return compareNamesNoCase(a.name, b.name);
  });
  open_ = true;
  return true;
}

void FolderWalker::close() {
  entries_.clear();
  next_ = 0;
  open_ = false;
}

bool FolderWalker::findFirstFile(const PathName_c& folder, FindRecord& record, const ExtensionList& list) {
  if (!startSearch(folder)) return false;
  return findNextMatchingFile(record, list);
}

bool FolderWalker::findFirstSubfolder(const PathName_c& folder, FindRecord& record) {
  if (!startSearch(folder)) return false;
  return findNextSubfolder(record);
}

bool FolderWalker::findNextMatchingFile(FindRecord& record, const ExtensionList& list) {
  while (open_ && next_ < entries_.size()) {
    const FindRecord& e = entries_[next_++];
    // A folder named like a preset ("x.fxp") is no file to load.
    if (!e.isFolder && list.matches(PathName_c(e.name))) {
      record = e;
      return true;
    }
  }
  close();
  return false;
}

bool FolderWalker::findNextSubfolder(FindRecord& record) {
  while (open_ && next_ < entries_.size()) {
    const FindRecord& e = entries_[next_++];
    if (isSubfolderEntry(e)) {
      record = e;
      return true;
    }
  }
  close();
  return false;
}

bool FolderWalker::listFolder(FileList_c& list, const PathName_c& folder, bool subfolders,
                              const ExtensionList& extensions, int maxEntries) {
  if (folder.empty()) return true;
  FindRecord record;
  bool found = subfolders ? findFirstSubfolder(folder, record) : findFirstFile(folder, record, extensions);
  int remaining = maxEntries;
  while (found) {
    if (remaining < 1) {
      close();
      return false;
    }
    const PathName_c name(record.name);
    if (!list.isExcluded(name.text())) list.add(name);
    found = subfolders ? findNextSubfolder(record) : findNextMatchingFile(record, extensions);
    --remaining;
  }
  return true;
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr int kFolderScanLimit = 512;

void scanForFiles(FileList_c& list, const PathName_c& folder, const ExtensionList& patterns) {
  list.maximum = kFolderScanLimit;
  list.patterns.assign(patterns);
  list.scanFolder(folder, false);
}
}  // namespace

bool findFirstFileInFolder(const PathName_c& folder, PathName_c& out, const ExtensionList& list) {
  if (folder.empty()) return false;
  out = emptyPath;
  FileList_c files;
  scanForFiles(files, folder, list);
  if (files.count() == 0) return false;
  out = joinPath(folder, files.entries[0]);
  return true;
}

bool findNextFileInFolder(const PathName_c& current, PathName_c& out, const ExtensionList& list) {
  if (current.empty()) return false;
  out = emptyPath;
  const PathName_c folder = current.folder();
  FileList_c files;
  scanForFiles(files, folder, list);
  // The file itself, not the first name equal to it but for case: where names differ only in
  // case ("Pad.fxp", "pad.fxp") the step from the second would come back to it.
  const int i = files.findName(current.fileName().text());
  if (i >= 0 && i + 1 < files.count()) out = joinPath(folder, files.entries[size_t(i) + 1]);
  return files.count() > 0;
}

bool findFirstKitFile(const PathName_c& folder, PathName_c& out) {
  return findFirstFileInFolder(folder, out, ExtensionList("QW3 QW4 QWC QT_W_Kit"));
}
