#pragma once
// The sound-id database "SoundIdDb.txt": what is known of each sound id (the preset it named,
// the id it was made from and its sound set), one text line per id: "id,name,parent,set".
//
// The file is shared by every plug-in instance and every process on the machine. It is read
// from two places: the "Veltrane" folder beside the plug-in library and the user's settings
// folder (where it goes when the first cannot be written, e.g. under Program Files). Writing
// never rewrites what others wrote: holding a lock file beside the database (between processes)
// it reads the file again, inserts only the records it lacks and replaces it through a
// temporary file, then reads it back to check that nothing was lost to a writer in between.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/LibraryFolder.h"
#include "framework/Lock_c.h"
#include "framework/PathName_c.h"

struct SoundIdRecord {
  std::string id;
  std::string name;
  std::string parentId;
  int32_t soundSetId = -1;
};

class SoundIdDb_c {
 public:
  static constexpr const char* kFileName = "SoundIdDb.txt";
  static constexpr const char* kLockFileName = "SoundIdDb.lock";  // beside the file
  static constexpr const char* kFolderName = library::kFolderName;  // beside the plug-in library
  static constexpr size_t kLineChars = 320;               // a longer line is cut there
  static constexpr size_t kTextChars = 96;                // texts written are cut so a line fits
  static constexpr int kMaxRecords = 100000;              // beyond this, insertions are refused
  static constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

  enum class Insert { Added, Known, Full, Disabled };

  SoundIdDb_c() = default;
  // What was added and not yet written goes to the file.
  ~SoundIdDb_c() { save(); }
  SoundIdDb_c(const SoundIdDb_c&) = delete;
  SoundIdDb_c& operator=(const SoundIdDb_c&) = delete;

  // The folder beside the plug-in library (its "Veltrane" sub-folder holds the file) and the
  // user's settings folder; either may be empty. Forgets what was loaded.
  void setFolders(const PathName_c& pluginFolder, const PathName_c& userFolder);
  // Both places known: the database can be read and written.
  bool enabled() const;

  // Reads both places (the first record of an id wins). A missing file is an empty database
  // that still counts as loaded. Runs by itself at the first use.
  void load();
  bool loaded() const { return loaded_; }
  // Added records go to the table at once and to the file at the next save.
  Insert insertIfAbsent(const std::string& id, const std::string& name, const std::string& parentId,
                        int32_t soundSetId);
  // Letter case ignored. An id not in the table is looked for again in the files when they
  // changed since they were read (another instance may have written it).
  bool lookup(const std::string& id, std::string& name, std::string& parentId, int32_t& soundSetId);
  bool knows(const std::string& id);
  // Merges what this instance added into the file; true when nothing was left to write.
  bool save();

  int count() const { return static_cast<int>(records_.size()); }
  const SoundIdRecord* record(int i) const;
  // Replaces record i (its id may not become that of another record); false when it cannot.
  bool setRecord(int i, const SoundIdRecord& record);
  // The file the last save wrote (empty before one did).
  const PathName_c& writtenPath() const { return writtenPath_; }
  PathName_c pluginPath() const;  // <plug-in folder>\Veltrane\SoundIdDb.txt, or empty
  PathName_c userPath() const;    // <user folder>\SoundIdDb.txt, or empty

  // The file's format. Reading stops at the end or at the first empty line; a line is cut at
  // 320 characters, split at "," into its non-empty fields, the fourth read as a number. The
  // byte offset where the readable part ends (the start of the first empty line) goes to end.
  static void parseText(const char* data, size_t size, std::vector<SoundIdRecord>& out, size_t* end = nullptr);
  static bool parseLine(const std::string& line, SoundIdRecord& out);
  // One line, with its line break. "," and line breaks in the texts become spaces, texts are
  // cut to 96 characters and an empty text is written as "-", so the line reads back whole.
  static std::string formatLine(const SoundIdRecord& record);

 private:
  // Loads when not yet loaded.
  void ensureLoaded();
  // Records of a file not yet in the table join it; the size seen is kept.
  bool readPlace(const PathName_c& path, int64_t& seenSize);
  int indexOf(const std::string& id) const;
  // The one way records join the table (the index follows it).
  void append(SoundIdRecord record);
  // Merges the table's records into one file; false when it cannot be written.
  bool mergeInto(const PathName_c& path);

  Lock_c lock_;
  PathName_c pluginFolder_;
  PathName_c userFolder_;
  bool loaded_ = false;
  bool dirty_ = false;  // records the files may lack
  std::vector<SoundIdRecord> records_;
  // Record index by lower-case id: a table of many thousand records is searched per record
  // read, and a linear search made loading such a file take minutes.
  std::unordered_map<std::string, int> index_;
  int64_t pluginSize_ = -1;  // file sizes when last read
  int64_t userSize_ = -1;
  PathName_c writtenPath_;
};
