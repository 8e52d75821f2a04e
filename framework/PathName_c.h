#pragma once
#include <cstdio>
#include <string>
#include <vector>

class FileList_c;

// A file-system path as the system handles it: UTF-8 text and a flag telling whether it is
// absolute. Windows: '\' separators ('/' becomes '\'), cleaned of characters that file names
// may not hold. POSIX: the native path, '/' the only separator, every other byte but NUL part
// of a name (a name is kept as the user typed it). The operations below name the Windows
// form; on POSIX read '/' for '\', and the root "/" for a drive root.
// Paths made from outside text are sanitised; copies keep text and flag as they are.
class PathName_c {
 public:
  PathName_c() = default;
  PathName_c(const char* text);         // sanitised; null gives the empty path
  PathName_c(const std::string& text);  // sanitised
  static PathName_c fromString(const std::string& text);
  // A path kept in settings or programs: as from a text, and on POSIX the '\'-separated form
  // earlier versions stored ("\home\u\x.fxp") is read as the native path it stood for.
  static PathName_c fromStored(const std::string& text);

  void assignText(const char* text);  // replaces text and flag as when made from a text
  void copy(const PathName_c& other) { *this = other; }
  void assign(const PathName_c& other) { *this = other; }

  const std::string& text() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool isAbsolute() const { return absolute_; }
  bool empty() const { return text_.empty(); }
  size_t length() const { return text_.size(); }

  // Recomputes the flag: "X:\..." with a letter X, or "\" followed by at least one character
  // (POSIX: a leading '/').
  void updateAbsolute();

  // In place: other replaces this path when absolute; nothing for an empty other; otherwise
  // "\" and other's text are appended as they are (a trailing '\' gives two separators).
  PathName_c& append(const PathName_c& other);

  PathName_c fileName() const;              // after the last '\'
  PathName_c folder() const;                // before the last '\'; "C:\a" gives "C:"
  bool isDriveRoot() const;                 // absolute "X:\"
  PathName_c stripDrive() const;            // "C:\a" gives "\a"
  PathName_c stripRoot() const;             // "C:\a" gives "a", flag clear
  PathName_c withoutFirstComponent() const; // "x\y\z" gives "y\z"
  PathName_c withoutExtension() const;      // "x.txt" gives "x"; "C:\a.b\c" unchanged
  bool isWithin(const std::string& folderText) const;

  // Opens the system file browser with this file selected.
  bool showInExplorer() const;

  static std::string sanitise(const std::string& text);

 private:
  friend PathName_c appendBackslash(const PathName_c& path);
  std::string text_;
  bool absolute_ = false;
};

// The empty path, not absolute: the value for "no path".
extern const PathName_c emptyPath;

PathName_c appendBackslash(const PathName_c& path);            // always adds one '\'
PathName_c joinPath(const PathName_c& base, const PathName_c& relative);
std::string getExtension(const std::string& text);             // after the last '.'
bool equalsNoCase(const std::string& a, const std::string& b);

PathName_c currentDirectory();  // the empty path when unknown or longer than 318 characters
PathName_c moduleFolder();      // the folder holding this library; empty when unknown

// Why the system cannot keep a file under the last name of the path, as a clause for the user
// ("Windows keeps the name \"aux\" for a device"); empty when it can. Windows refuses the
// characters < > : " | ? * in a name and the device names (CON, PRN, AUX, NUL, COM1..9, LPT1..9,
// CONIN$, CONOUT$, with or without an extension); POSIX takes every name a path can hold.
std::string systemRefusesName(const std::string& text);

// 1 when a file or folder exists there; 0 when not, or the text cannot be converted.
int fileExists(const std::string& text);
// Opens a regular file for reading ("rb"); false for an empty path or a failed open.
bool openFileForReading(std::FILE*& out, const PathName_c& path);

// Space-separated extensions ("fxp mod") for filtering folder contents, or patterns
// ("*.aif *.wav") for the file dialog. An empty list matches every file.
class ExtensionList {
 public:
  ExtensionList() = default;
  explicit ExtensionList(const std::string& text) { setText(text); }
  void setText(const std::string& text);
  void assign(const ExtensionList& other);
  std::string at(int i) const;  // empty text outside the list
  int count() const { return int(entries_.size()); }
  const std::string& source() const { return source_; }
  bool matches(const PathName_c& path) const;

 private:
  std::vector<std::string> entries_;
  std::string source_;
};

// One entry of a folder listing.
struct FindRecord {
  std::string name;  // UTF-8, without folder
  bool isFolder = false;
};
// A sub-folder that is not hidden by a leading '.'.
bool isSubfolderEntry(const FindRecord& record);

// Walks one folder's entries. The listing is taken when a search starts and sorted by name
// ignoring case, so that the same folder always gives the same entries in the same order.
class FolderWalker {
 public:
  // First file (not folder) whose name the list matches; false (search closed) when there is
  // none.
  bool findFirstFile(const PathName_c& folder, FindRecord& record, const ExtensionList& list);
  bool findFirstSubfolder(const PathName_c& folder, FindRecord& record);
  bool findNextMatchingFile(FindRecord& record, const ExtensionList& list);
  bool findNextSubfolder(FindRecord& record);
  void close();

  // Appends up to maxEntries names (files matching the list, or sub-folders) to the file
  // list's entries, leaving out its excluded names; excluded names count towards the limit.
  // False when the limit left matching entries out.
  bool listFolder(FileList_c& list, const PathName_c& folder, bool subfolders,
                  const ExtensionList& extensions, int maxEntries);

 private:
  bool startSearch(const PathName_c& folder);
  std::vector<FindRecord> entries_;
  size_t next_ = 0;
  bool open_ = false;
};

// Full path of the first matching file of a folder (name order ignoring case).
bool findFirstFileInFolder(const PathName_c& folder, PathName_c& out, const ExtensionList& list);
// Full path of the file that follows current in its folder; true with an empty out path when
// current is the last one. False when the folder holds no matching file.
bool findNextFileInFolder(const PathName_c& current, PathName_c& out, const ExtensionList& list);
bool findFirstKitFile(const PathName_c& folder, PathName_c& out);
