#include "instrument/SoundIdDb_c.h"

#include <cstdlib>
#include <cstring>

#include "framework/TextUtil.h"
#include "platform/os/Files.h"

namespace {

#ifdef _WIN32
constexpr const char* kLineBreak = "\r\n";
#else
constexpr const char* kLineBreak = "\n";
#endif

// A write is checked by reading the file back; another process writing in between can drop
// our records once more, so the merge is tried a few times.
constexpr int kMergeAttempts = 4;

// Every instance of the process merges into the same file one after another; the lock file
// beside the database does the same between processes, and the read-back check covers a writer
// that does not take it (an older version, or one that waited in vain).
constexpr uint32_t kFileLockWaitMs = 5000;

Lock_c& fileLock() {
  static Lock_c lock;
  return lock;
}

std::string cleanText(const std::string& text) {
  std::string out = text.substr(0, SoundIdDb_c::kTextChars);
  for (char& c : out)
    if (c == ',' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  return out.empty() ? std::string("-") : out;
}

int32_t parseNumber(const std::string& text) {
  // As the old reader did: decimal digits after optional blanks and sign; anything else gives 0.
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (v < INT32_MIN || v > INT32_MAX) return v < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(v);
}

// Ids are matched as the file holds them (cut, with "," and line breaks blanked) and in any
// letter case: an id that writing changes must still be found once written, or every save
// would append it again and never see it arrive.
std::string idKey(const std::string& id) {
  std::string key = cleanText(id);
  for (char& c : key) c = lowerAscii(c);
  return key;
}

std::unordered_set<std::string> idsOf(const std::vector<SoundIdRecord>& records) {
  std::unordered_set<std::string> ids;
  for (const SoundIdRecord& r : records) ids.insert(idKey(r.id));
  return ids;
}

bool readWhole(const PathName_c& path, std::vector<uint8_t>& bytes, bool& missing) {
  bytes.clear();
  missing = plat::files::kindOf(path.text()) == plat::files::Kind::Missing;
  if (missing) return true;
  return plat::files::readFile(path.text(), bytes, SoundIdDb_c::kMaxFileBytes);
}

}  // namespace

// ---- The format -----------------------------------------------------------------------------

bool SoundIdDb_c::parseLine(const std::string& line, SoundIdRecord& out) {
  std::vector<std::string> fields;
  splitString(line, fields, ',');
  if (fields.empty()) return false;
  out = SoundIdRecord{};
  out.id = fields[0];
  if (fields.size() > 1) out.name = fields[1];
  if (fields.size() > 2) out.parentId = fields[2];
  if (fields.size() > 3) out.soundSetId = parseNumber(fields[3]);
  return true;
}

void SoundIdDb_c::parseText(const char* data, size_t size, std::vector<SoundIdRecord>& out, size_t* end) {
  size_t pos = 0;
  if (end != nullptr) *end = size;
  while (pos < size) {
    const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
    const size_t lineEnd = nl != nullptr ? static_cast<size_t>(nl - data) : size;
    std::string line(data + pos, lineEnd - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) {
      if (end != nullptr) *end = pos;
      return;
    }
    if (line.size() > kLineChars - 1) line.resize(kLineChars - 1);
    SoundIdRecord r;
    if (parseLine(line, r)) out.push_back(std::move(r));
    pos = nl != nullptr ? lineEnd + 1 : size;
  }
}

std::string SoundIdDb_c::formatLine(const SoundIdRecord& r) {
  return cleanText(r.id) + "," + cleanText(r.name) + "," + cleanText(r.parentId) + "," + std::to_string(r.soundSetId) +
         kLineBreak;
}

// ---- Places ---------------------------------------------------------------------------------

void SoundIdDb_c::setFolders(const PathName_c& pluginFolder, const PathName_c& userFolder) {
  ScopedLock_c hold(lock_);
  pluginFolder_ = pluginFolder;
  userFolder_ = userFolder;
  loaded_ = false;
  dirty_ = false;
  records_.clear();
  index_.clear();
  pluginSize_ = userSize_ = -1;
  writtenPath_ = PathName_c();
}

bool SoundIdDb_c::enabled() const { return !pluginFolder_.empty() || !userFolder_.empty(); }

PathName_c SoundIdDb_c::pluginPath() const {
  if (pluginFolder_.empty()) return PathName_c();
  PathName_c p = joinPath(pluginFolder_, PathName_c(kFolderName));
  p.append(PathName_c(kFileName));
  return p;
}

PathName_c SoundIdDb_c::userPath() const {
  if (userFolder_.empty()) return PathName_c();
  return joinPath(userFolder_, PathName_c(kFileName));
}

// ---- The table ------------------------------------------------------------------------------

int SoundIdDb_c::indexOf(const std::string& id) const {
  const auto it = index_.find(idKey(id));
  return it != index_.end() ? it->second : -1;
}

void SoundIdDb_c::append(SoundIdRecord record) {
  index_.emplace(idKey(record.id), static_cast<int>(records_.size()));
  records_.push_back(std::move(record));
}

bool SoundIdDb_c::readPlace(const PathName_c& path, int64_t& seenSize) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  bool missing = false;
  if (!readWhole(path, bytes, missing)) return false;
  seenSize = missing ? -1 : static_cast<int64_t>(bytes.size());
  std::vector<SoundIdRecord> found;
  parseText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), found);
  for (SoundIdRecord& r : found)
    if (static_cast<int>(records_.size()) < kMaxRecords && indexOf(r.id) < 0) append(std::move(r));
  return true;
}

void SoundIdDb_c::load() {
  ScopedLock_c hold(lock_);
  records_.clear();
  index_.clear();
  loaded_ = true;
  if (!enabled()) return;
  readPlace(pluginPath(), pluginSize_);
  readPlace(userPath(), userSize_);
}

void SoundIdDb_c::ensureLoaded() {
  if (!loaded_) load();
}

const SoundIdRecord* SoundIdDb_c::record(int i) const {
  return i >= 0 && i < count() ? &records_[static_cast<size_t>(i)] : nullptr;
}

bool SoundIdDb_c::setRecord(int i, const SoundIdRecord& record) {
  ScopedLock_c hold(lock_);
  if (i < 0 || i >= count() || record.id.empty()) return false;
  const int other = indexOf(record.id);
  if (other >= 0 && other != i) return false;
  index_.erase(idKey(records_[static_cast<size_t>(i)].id));
  index_[idKey(record.id)] = i;
  records_[static_cast<size_t>(i)] = record;
  dirty_ = true;
  return true;
}

SoundIdDb_c::Insert SoundIdDb_c::insertIfAbsent(const std::string& id, const std::string& name,
                                                const std::string& parentId, int32_t soundSetId) {
  ScopedLock_c hold(lock_);
  if (!enabled() || id.empty()) return Insert::Disabled;
  ensureLoaded();
  if (indexOf(id) >= 0) return Insert::Known;
  if (count() >= kMaxRecords) return Insert::Full;
  append({id, name, parentId, soundSetId});
  dirty_ = true;
  return Insert::Added;
}

bool SoundIdDb_c::lookup(const std::string& id, std::string& name, std::string& parentId, int32_t& soundSetId) {
  ScopedLock_c hold(lock_);
  name.clear();
  parentId.clear();
  soundSetId = -1;
  if (!enabled()) return false;
  ensureLoaded();
  int i = indexOf(id);
  if (i < 0) {
    const int64_t pluginNow = plat::files::fileSize(pluginPath().text());
    const int64_t userNow = plat::files::fileSize(userPath().text());
    if (pluginNow != pluginSize_) readPlace(pluginPath(), pluginSize_);
    if (userNow != userSize_) readPlace(userPath(), userSize_);
    i = indexOf(id);
  }
  if (i < 0) return false;
  const SoundIdRecord& r = records_[static_cast<size_t>(i)];
  name = r.name;
  parentId = r.parentId;
  soundSetId = r.soundSetId;
  return true;
}

bool SoundIdDb_c::knows(const std::string& id) {
  std::string name, parent;
  int32_t set = -1;
  return lookup(id, name, parent, set);
}

// ---- Writing --------------------------------------------------------------------------------

bool SoundIdDb_c::mergeInto(const PathName_c& path) {
  for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
    std::vector<uint8_t> bytes;
    bool missing = false;
    // A file that cannot be read (or is too large) is never replaced: its records would be lost.
    if (!readWhole(path, bytes, missing)) return false;
    std::vector<SoundIdRecord> inFile;
    size_t end = 0;
    parseText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), inFile, &end);
    std::unordered_set<std::string> fileIds = idsOf(inFile);
    auto fileHas = [&fileIds](const std::string& id) { return fileIds.count(idKey(id)) != 0; };
    std::string added;
    for (const SoundIdRecord& r : records_)
      if (!fileHas(r.id)) added += formatLine(r);
    // What others wrote joins this table too.
    for (SoundIdRecord& r : inFile)
      if (static_cast<int>(records_.size()) < kMaxRecords && indexOf(r.id) < 0) append(r);
    if (added.empty()) return true;

    // The new lines go where readers still reach them: after the last readable line, before
    // an empty line and whatever an old file holds behind it (kept as it was).
    std::string text(reinterpret_cast<const char*>(bytes.data()), end);
    if (!text.empty() && text.back() != '\n') text += kLineBreak;
    text += added;
    text.append(reinterpret_cast<const char*>(bytes.data()) + end, bytes.size() - end);
    if (!plat::files::writeFileAtomic(path.text(), text.data(), text.size())) return false;
    // Read back: a writer in another process may have replaced the file meanwhile.
    if (!readWhole(path, bytes, missing) || missing) continue;
    inFile.clear();
    parseText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), inFile);
    fileIds = idsOf(inFile);
    bool all = true;
    for (const SoundIdRecord& r : records_) all = all && fileHas(r.id);
    if (all) return true;
  }
  return false;
}

bool SoundIdDb_c::save() {
  ScopedLock_c hold(lock_);
  if (!enabled() || !loaded_ || !dirty_) return true;
  ScopedLock_c holdFile(fileLock());
  // Beside the plug-in when that folder can be written, else the user's settings folder.
  const PathName_c places[2] = {pluginPath(), userPath()};
  const PathName_c folders[2] = {pluginPath().folder(), userFolder_};
  for (int k = 0; k < 2; ++k) {
    if (places[k].empty()) continue;
    plat::files::createFolder(folders[k].text());
    // Read, merge and replace as one step for every process that takes the lock.
    plat::files::FileLock processes;
    processes.lock(joinPath(folders[k], PathName_c(kLockFileName)).text(), kFileLockWaitMs);
    if (!mergeInto(places[k])) continue;
    writtenPath_ = places[k];
    (k == 0 ? pluginSize_ : userSize_) = plat::files::fileSize(places[k].text());
    dirty_ = false;
    return true;
  }
  return false;
}
