// Sound ids: the history entry every saved preset file gets, the sound-id page's lines, the
// three tools behind its buttons (collect the ids of the library, give a bank folder a sound-set
// id, drop the ids nobody knows) and the conversion of a folder of sister presets.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/FileList_c.h"
#include "framework/Globals.h"
#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "instrument/EditSlotKeeper_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/os/Files.h"
#include "voice/ModalGuard_c.h"

namespace {

constexpr int kMaxConvertedFiles = 512;
constexpr size_t kMaxListedNames = 12;
constexpr const char* kUnknownId = "Sound Id not in database - No additional info available";
constexpr const char* kSetIdCaption = "Setting Sound Set Id";
constexpr const char* kRemoveCaption = "Removing unknown Sound Id";
constexpr const char* kCollectCaption = "Collecting Sound Ids";
constexpr const char* kConvertCaption = "Converting Bank Folder";

std::vector<std::string> historyFields(VeltraneGlo_c& glo) {
  std::vector<std::string> fields;
  if (ParaSet_c* set = glo.getParaSet()) {
    std::string history;
    set->getString(0, VeltraneGlo_c::SoundId, history);
    splitString(history, fields, ';');
  }
  return fields;
}

std::string padded(std::string text) {
  padTo36(text);
  return text;
}

// The tools rewrite only plain files directly inside the folder they were pointed at: the path
// comes from program and bank data, which can name any file.
bool isFileOf(const PathName_c& folder, const PathName_c& file) {
  const std::string name = file.fileName().text();
  return !folder.empty() && !name.empty() && name != "." && name != ".." && name.find(plat::files::kSeparator) == std::string::npos &&
         equalsNoCase(file.folder().text(), folder.text());
}

// Paths compare ignoring letter case, as the preset lists compare them.
std::string pathKey(const PathName_c& path) {
  std::string key = path.text();
  for (char& c : key) c = lowerAscii(c);
  return key;
}

bool isPresetFile(const PathName_c& file) {
  return equalsNoCase(getExtension(file.text()), "fxp") && plat::files::kindOf(file.text()) == plat::files::Kind::Regular;
}

// Names for a message, the first few of a long list.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kMaxListedNames; ++i) text += (i > 0 ? ", " : "") + names[i];
  if (names.size() > kMaxListedNames) text += " and " + std::to_string(names.size() - kMaxListedNames) + " more";
  return text;
}

// A database that cannot take more records says so once per tool run or save.
void reportFull(Synth& synth, const char* caption, int refused) {
  if (refused <= 0) return;
  char text[200];
  std::snprintf(text, sizeof text,
                "The sound-id database is full (%d records): %d id(s) were not added. No record was removed.",
                SoundIdDb_c::kMaxRecords, refused);
  synth.showMessage(caption, text);
}

}  // namespace

// ---- The history entry of a saved preset ------------------------------------------------------

bool Veltrane_c::saveFxp(int slot, const PathName_c& path) {
  ParaSet_c* set = glo_.getParaSet();
  const bool withHistory = soundIdHistory_ && slot == 0 && set != nullptr && !path.empty();
  std::string oldHistory, oldSetId;
  if (withHistory) {
    set->getString(0, VeltraneGlo_c::SoundId, oldHistory);
    set->getString(0, VeltraneGlo_c::SoundBankId, oldSetId);
    glo_.appendSoundIdEntry();
    glo_.setSoundSetId(0);
  }
  const bool saved = Synth::saveFxp(slot, path);
  fxpSaved_.store(saved);
  if (saved) ownFormatFiles_.insert(pathKey(path));
  if (!withHistory) return saved;
  if (!saved) {
    // No file holds the new id: the sound keeps the history it had.
    set->setString(0, VeltraneGlo_c::SoundId, oldHistory);
    set->setString(0, VeltraneGlo_c::SoundBankId, oldSetId);
    return false;
  }
  const std::vector<std::string> fields = historyFields(glo_);
  if (!fields.empty()) {
    const std::string parent = fields.size() > 1 ? fields[fields.size() - 2] : "0";
    const std::string name = path.withoutExtension().fileName().text();
    if (soundIdDb_.insertIfAbsent(fields.back(), name, parent, 0) == SoundIdDb_c::Insert::Full)
      globalLog.write("Sound-id database full: the id of a saved preset was not added");
    plat::files::clearWriteFault();
    soundIdRecordFault_ = plat::files::WriteFault::None;
    if (!soundIdDb_.save()) {
      globalLog.write("Sound-id database could not be written");
      soundIdRecordFault_ = plat::files::lastWriteFault();
      if (soundIdRecordFault_ == plat::files::WriteFault::None) soundIdRecordFault_ = plat::files::WriteFault::Other;
    }
  }
  return true;
}

bool Veltrane_c::loadFxp(int slot, const PathName_c& path) {
  // The marks the load leaves belong to it: one load at a time (the part state's owner).
  const StateScope state(*this);
  unclaimedRecords_ = 0;
  loadedEarlyFormat_ = false;
  const bool loaded = Synth::loadFxp(slot, path);
  if (loaded) {
    if (unclaimedRecords_ == 0 && !loadedEarlyFormat_ && !isProgramLoadPending(slot))
      ownFormatFiles_.insert(pathKey(path));
    else
      ownFormatFiles_.erase(pathKey(path));
  }
  return loaded;
}

bool Veltrane_c::isOwnFormatFile(const PathName_c& path) const {
  return !path.empty() && ownFormatFiles_.count(pathKey(path)) != 0;
}

void Veltrane_c::tellSaveSideEffects(const PathName_c&) {
  if (soundIdRecordFault_ == plat::files::WriteFault::None) return;
  const plat::files::WriteFault fault = soundIdRecordFault_;
  soundIdRecordFault_ = plat::files::WriteFault::None;
  tellNotSaved("Save Sound", "The sound is saved, but the record of its sound id", soundIdDb_.userPath(), fault);
}

bool Veltrane_c::resaveWithoutHistory(const PathName_c& path) {
  struct HistoryOff {
    bool& flag;
    explicit HistoryOff(bool& f) : flag(f) { flag = false; }
    ~HistoryOff() { flag = true; }
  } off(soundIdHistory_);
  fxpSaved_.store(false);
  tellSaveFailures = false;  // the tool says it in its own words
  setMappedTextRecord(tags::kPresetSavePath, path);
  tellSaveFailures = true;
  return fxpSaved_.load();
}

// ---- The sound-id page ------------------------------------------------------------------------

std::string Veltrane_c::currentPresetName() {
  PathName_c path;
  synGloIns().getPath(0, SynGloIns_c::PresetLoadPath, path);
  return path.empty() ? std::string() : path.withoutExtension().fileName().text();
}

void Veltrane_c::showSoundIdHistory() {
  ParaSet_c* set = tmp_.getParaSet();
  if (set == nullptr) return;
  std::vector<std::string> lines(VeltraneTmp_c::kSoundInfoLines);
  const std::vector<std::string> fields = historyFields(glo_);
  if (!fields.empty()) {
    lines[0] = padded(fields.back()) + padded(currentPresetName()) + getSoundSetName(glo_.getSoundSetId());
    size_t k = 1;
    for (size_t i = fields.size() - 1; i-- > 0 && k < lines.size(); ++k) {
      std::string name, parent;
      int32_t setId = -1;
      lines[k] = padded(fields[i]) + (soundIdDb_.lookup(fields[i], name, parent, setId)
                                          ? padded(name) + getSoundSetName(setId)
                                          : std::string(kUnknownId));
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    set->setString(0, VeltraneTmp_c::SoundInfo + static_cast<int>(i), lines[i]);
    redraw(tags::kSoundInfo + static_cast<int>(i));
  }
}

void Veltrane_c::soundIdCommand(int guiId) {
  switch (guiId) {
    case tags::kCollectSoundIds: collectSoundIds(); break;
    case tags::kSetSoundSetId: setBankSoundSetId(tmp_.getValue(0, VeltraneTmp_c::SoundIdToSet)); break;
    case tags::kRemoveUnknownIds: removeUnknownSoundIds(); break;
    default: break;
  }
}

// ---- The tools --------------------------------------------------------------------------------

int Veltrane_c::collectSoundIds() {
  FileList_c* banks = bankList(0);
  FileList_c* presets = presetList(0);
  if (banks == nullptr || presets == nullptr) return 0;
  int added = 0, refused = 0;
  {
    // Preset after preset goes through the edit slot; the sound being edited comes back.
    EditSlotKeeper_c keeper(*this);
    for (int b = 0; b < kPresetListSize && selectListEntry(0, b); ++b) {
      std::vector<PathName_c> files;
      for (int p = 0; p < kPresetListSize && p < presets->count(); ++p) files.push_back(presets->entryPath(p));
      for (const PathName_c& file : files) {
        // A file that does not load would leave the previous preset's id under its name.
        if (!loadFxp(0, file)) continue;
        const std::vector<std::string> fields = historyFields(glo_);
        const std::string name = currentPresetName();
        if (fields.empty() || name.empty()) continue;
        const std::string parent = fields.size() > 1 ? fields[fields.size() - 2] : "0";
        switch (soundIdDb_.insertIfAbsent(fields.back(), name, parent, glo_.getSoundSetId())) {
          case SoundIdDb_c::Insert::Added: ++added; break;
          case SoundIdDb_c::Insert::Full: ++refused; break;
          default: break;
        }
      }
    }
  }
  plat::files::clearWriteFault();
  if (!soundIdDb_.save())
    tellNotSaved(kCollectCaption, "The sound-id database (the ids found stay known until the plug-in closes)",
                 soundIdDb_.userPath());
  reportFull(*this, kCollectCaption, refused);
  return added;
}

int Veltrane_c::setBankSoundSetId(int id) {
  char text[200];
  std::snprintf(text, sizeof text, "Set all presets in this bank folder to Id=%d \"%s\"", id, getSoundSetName(id));
  const bool yes = ModalGuard_c::askYesNo(kSetIdCaption, text);
  messageShown_ = true;
  if (!yes) return -1;
  FileList_c* presets = presetList(0);
  if (presets == nullptr) return -1;
  // The list as it is now: every re-save rescans it.
  const PathName_c folder = presets->folder;
  std::vector<PathName_c> files;
  for (int p = 0; p < kPresetListSize && p < presets->count(); ++p) files.push_back(presets->entryPath(p));
  int rewritten = 0, failed = 0, foreign = 0;
  for (const PathName_c& file : files) {
    // A preset that did not load must not be overwritten with the one loaded before it.
    if (!isFileOf(folder, file) || !loadFxp(0, file)) {
      ++failed;
      continue;
    }
    // Nor one that came in through the import or only in part: written again in this
    // plug-in's format it would lose what could not be taken over.
    if (!isOwnFormatFile(file)) {
      ++foreign;
      continue;
    }
    if (glo_.getSoundSetId() == id) continue;
    glo_.setSoundSetId(id);
    if (resaveWithoutHistory(file))
      ++rewritten;
    else
      ++failed;
  }
  std::string done = "Setting Id has finished !";
  if (failed > 0) done += "\n" + std::to_string(failed) + " preset(s) could not be read or written and were left as they were.";
  if (foreign > 0)
    done += "\n" + std::to_string(foreign) +
            " preset(s) are not in this plug-in's own format or did not load completely and were left as they were.";
  showMessage(kSetIdCaption, done.c_str());
  return rewritten;
}

bool Veltrane_c::removeUnknownSoundIds() {
  const bool yes = ModalGuard_c::askYesNo(kRemoveCaption, "Remove all unknown SId's from this sound ?");
  messageShown_ = true;
  bool saved = false;
  const std::vector<std::string> fields = historyFields(glo_);
  if (yes && !fields.empty()) {
    std::string kept;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i + 1 != fields.size() && !soundIdDb_.knows(fields[i])) continue;
      if (!kept.empty()) kept += ";";
      kept += fields[i];
    }
    glo_.getParaSet()->setString(0, VeltraneGlo_c::SoundId, kept);
    PathName_c path;
    synGloIns().getPath(0, SynGloIns_c::PresetLoadPath, path);
    // Only over a preset file that exists (the path comes from the program's data) and that
    // holds a whole program of this plug-in (a sister preset would lose what was not imported).
    saved = isPresetFile(path) && isOwnFormatFile(path) && resaveWithoutHistory(path);
    if (!saved)
      showMessage(kRemoveCaption, "The sound has no preset file that could be written (a preset of this plug-in's own "
                                  "format, loaded whole).\nThe shortened history stays in the sound being edited.");
  }
  showSoundIdHistory();
  refreshEditorPage();
  return saved;
}

// ---- Converting a folder of sister presets ----------------------------------------------------

// A converted bank is a bank of the library like any other, so that the browser lists it.
PathName_c Veltrane_c::convertedBanksFolder() { return sysGlo().libraryPath(); }

int Veltrane_c::convertBankFolder() {
  PathName_c source;
  synGloIns().getPath(0, SynGloIns_c::PresetLoadPath, source);
  const PathName_c root = convertedBanksFolder();
  if (source.empty() || root.empty()) {
    showMessage(kConvertCaption, source.empty() ? "Load a preset of the bank folder to convert first."
                                                : "No library folder is set, so there is no place for the converted bank.");
    return -1;
  }
  const std::string bank = source.folder().fileName().text() + "_C";
  const PathName_c target = joinPath(root, PathName_c(bank));
  plat::files::createFolder(root.text());
  plat::files::createFolder(target.text());
  if (!isFileOf(root, target) || plat::files::kindOf(target.text()) != plat::files::Kind::Directory) {
    showMessage(kConvertCaption, ("The folder for the converted bank could not be made:\n" + target.text()).c_str());
    return -1;
  }
  int written = 0;
  std::vector<std::string> renamed, skipped, notWritten;
  plat::files::WriteFault writeFault = plat::files::WriteFault::None;
  {
    EditSlotKeeper_c keeper(*this);
    const ExtensionList presetFiles("fxp");
    PathName_c file = source;
    for (int n = 0; n < kMaxConvertedFiles && !file.empty(); ++n) {
      const std::string name = file.fileName().text();
      // Short enough for the log's column, cut where a character ends.
      const std::string title = file.withoutExtension().fileName().text();
      mapper_.setLogSubject(bank.substr(0, utf8Cut(bank, 10)) + "/" + title.substr(0, utf8Cut(title, 28)));
      setMappedCompletely(true);
      // Only a preset whose every foreign record was mapped is written, and only into the target.
      PathName_c out;
      if (!loadFxp(0, file) || !mappedCompletely()) {
        skipped.push_back(name);
      } else if (plat::files::clearWriteFault(); saveConverted(target, name, out)) {
        ++written;
        if (!equalsNoCase(out.fileName().text(), name)) renamed.push_back(name + " as " + out.fileName().text());
      } else {
        notWritten.push_back(name);
        writeFault = plat::files::lastWriteFault();
      }
      PathName_c next;
      if (!findNextFileInFolder(file, next, presetFiles)) break;
      file = next;
    }
  }
  if (!renamed.empty() || !skipped.empty() || !notWritten.empty()) {
    std::string text = "Converted " + std::to_string(written) + " preset(s) into\n" + target.text();
    if (!renamed.empty())
      text += "\n\nA file of the same name was there already and was left as it was; written beside it: " +
              listed(renamed);
    if (!skipped.empty())
      text += "\n\nNot converted (not every setting could be taken over): " + listed(skipped);
    if (!notWritten.empty())
      text += "\n\nNot saved (" + std::string(plat::files::writeFaultText(writeFault)) + "): " + listed(notWritten);
    showMessage(kConvertCaption, text.c_str());
  }
  return written;
}

bool Veltrane_c::saveConverted(const PathName_c& target, const std::string& name, PathName_c& out) {
  // Never over a file this run did not write: the first name that is free, "name (2).fxp" on.
  const std::string stem = PathName_c(name).withoutExtension().text();
  const std::string extension = getExtension(name);
  struct NoReplace {
    bool& flag;
    explicit NoReplace(bool& f) : flag(f) { flag = true; }
    ~NoReplace() { flag = false; }
  } noReplace(fxpNoReplace_);
  for (int k = 1; k <= kMaxFreeNames; ++k) {
    const std::string candidate =
        k == 1 ? name : stem + " (" + std::to_string(k) + ")" + (extension.empty() ? "" : "." + extension);
    out = joinPath(target, PathName_c(candidate));
    if (!isFileOf(target, out)) return false;
    if (Synth::saveFxp(0, out)) return true;
    // Taken: the next name. Anything else (no room, no rights) ends the search.
    if (plat::files::kindOf(out.text()) == plat::files::Kind::Missing) return false;
  }
  return false;
}
