// Preset files: the FXP file (a 60-byte big-endian header and one program chunk), the preset
// and bank lists kept in step with a file path, preset stepping and the startup preset.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/LibraryFolder.h"
#include "framework/TextUtil.h"
#include "platform/os/Files.h"
#include "shell/Synth.h"

namespace {

constexpr int kHeaderBytes = 60;
constexpr int kNameBytes = 28;
// Largest chunk a preset file may declare; anything above is damaged or foreign.
constexpr int64_t kMaxFxpChunk = 64 * 1024 * 1024;

constexpr uint32_t tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

uint32_t readBig(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void writeBig(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The name bar's word on a bank whose folder holds more presets than its list keeps.
std::string listCutNotice(int kept) {
  const std::string n = std::to_string(kept);
  return "This bank holds more than " + n + " presets: the first " + n + " are listed.";
}

}  // namespace

FileList_c* Synth::presetList(int slot) {
  return presetLists_ != nullptr && slot >= 0 && slot < instrumentSlots_ ? &presetLists_[slot] : nullptr;
}

FileList_c* Synth::bankList(int slot) {
  return bankLists_ != nullptr && slot >= 0 && slot < instrumentSlots_ ? &bankLists_[slot] : nullptr;
}

bool Synth::saveFxp(int slot, const PathName_c& path) {
  if (path.empty() || slot < 0 || slot >= instrumentSlots_) return false;
  void* data = nullptr;
  const int32_t n = getProgramChunk(slot, &data);
  if (data == nullptr || n <= 0) return false;

  int32_t stored = 1;
  std::string current;
  synGloIns_.getString(slot, SynGloIns_c::PresetLoadPath, current);
#ifdef _WIN32
  const bool ownFile = compareNoCase(current, path.text()) == 0;
#else
  // Names that differ only in case are files of their own here: "pad.fxp" is not "Pad.fxp".
  const bool ownFile = current == path.text();
#endif
  if (ownFile) {
    // Its own file keeps the rating it holds, whichever bank or filter the browser shows.
    const FileList_c* list = presetList(slot);
    const std::optional<int32_t> own = FileList_c::fileRating(path);
    stored = (own ? *own : list != nullptr ? list->ratingOf(path) : -1) + 2;
  }

  std::vector<uint8_t> file;
  try {
    file.assign(static_cast<size_t>(kHeaderBytes) + static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  writeBig(&file[0], tag('C', 'c', 'n', 'K'));
  writeBig(&file[4], 0);
  writeBig(&file[8], tag('F', 'P', 'C', 'h'));
  writeBig(&file[12], 1);
  writeBig(&file[16], tag('T', 'W', 'V', '1'));
  writeBig(&file[20], 1);
  writeBig(&file[24], static_cast<uint32_t>(stored));
  // The name the host shows for the file once saved, not that of the preset loaded before.
  const std::string name = path.withoutExtension().fileName().text();
  std::memcpy(&file[28], name.data(), utf8Cut(name, kNameBytes - 1));
  writeBig(&file[56], static_cast<uint32_t>(n));
  std::memcpy(&file[kHeaderBytes], data, static_cast<size_t>(n));

  // Through a temporary file: a failed write leaves any earlier preset as it was.
  if (!plat::files::writeFileAtomic(path.text(), file.data(), file.size(), fxpNoReplace_)) return false;

  // A library that was empty holds this sound now: it is no startup preset to load over it.
  startupPresetDone_ = true;
  // The path first: the list refreshed finds the row, program and name of the file saved.
  synGloIns_.setPath(slot, SynGloIns_c::PresetLoadPath, path);
  refreshPresetList(slot, path);
  setParameterAutomated(savedOrLoadedEntry, 1.0f);
  setParameterAutomated(savedOrLoadedEntry, 0.0f);
  return true;
}

bool Synth::ratingFilterHides(int slot, const PathName_c& path) {
  const FileList_c* list = presetList(clampSlot(slot));
  if (list == nullptr || !list->ratingsEnabled || list->indexOf(path) >= 0) return false;
  const std::optional<int32_t> rating = FileList_c::fileRating(path);
  return rating && !list->keepsRating(*rating);
}

bool Synth::loadFxp(int slot, const PathName_c& path) {
  lastFxpLoaded_ = false;
  if (path.empty()) return false;
  // The program and the preset path, list and index it sets are one change of the part state.
  const StateScope state(*this);
  setParameterAutomated(savedOrLoadedEntry, 1.0f);

  int32_t result = 0;
  const int64_t fileBytes = plat::files::fileSize(path.text());
  std::FILE* f = fileBytes >= kHeaderBytes ? plat::files::openFile(path.text(), "rb") : nullptr;
  if (f != nullptr) {
    uint8_t header[kHeaderBytes];
    // The container words ahead of the id are not looked at: the id and the size decide.
    if (std::fread(header, 1, kHeaderBytes, f) == static_cast<size_t>(kHeaderBytes)) {
      fxpId_ = static_cast<int32_t>(readBig(header + 16));
      const uint32_t n = readBig(header + 56);
      // The size word must fit the real file before anything is allocated for it.
      if (acceptsPresetId(fxpId_) && n > 0 && n < 0x80000000u &&
          static_cast<int64_t>(n) <= fileBytes - kHeaderBytes && static_cast<int64_t>(n) <= kMaxFxpChunk) {
        std::vector<uint8_t> chunk;
        try {
          chunk.assign(static_cast<size_t>(n) + 1, 0);
        } catch (const std::bad_alloc&) {
          chunk.clear();
        }
        if (!chunk.empty() && std::fread(chunk.data(), 1, n, f) == n) {
          result = setProgramChunk(slot, chunk.data(), static_cast<int32_t>(n), path.c_str());
          programChanged_ = true;
        }
      }
    }
    std::fclose(f);
  }
  // The id only tells the program loader which format it reads during this load; a later
  // host chunk must never be read as this file's format.
  fxpId_ = 0;

  lastFxpLoaded_ = result > 0;
  if (result > 0) {
    startupPresetDone_ = true;
    synGloIns_.setPath(clampSlot(slot), SynGloIns_c::PresetLoadPath, path);
    refreshPresetList(slot, path);
  }
  setParameterAutomated(savedOrLoadedEntry, 1.0f);
  setParameterAutomated(savedOrLoadedEntry, 0.0f);
  return result > 0;
}

void Synth::refreshPresetList(int slot, const PathName_c& path) {
  if (path.empty()) return;
  slot = clampSlot(slot);
  FileList_c* banks = bankList(slot);
  FileList_c* presets = presetList(slot);
  if (banks == nullptr || presets == nullptr) return;
  const int d = std::max(0, banks->rescanAndFind(path, true));
  const PathName_c bank = banks->entryPath(d);
  PathName_c file = path;
  if (!path.isWithin(bank.text())) {
    file = bank;
    file.append(PathName_c("NotExistentPreset.FXP"));
  }
  const int r = presets->rescanAndFind(file, false);
  synGloIns_.setValue(slot, SynGloIns_c::Bank, d);
  synGloIns_.setValue(slot, SynGloIns_c::Program, r < 0 ? 0 : r);
  curProgram = synGloIns_.getValue(clampSlot(editInstrument_), SynGloIns_c::Program);
  findCurrentPreset();
  tellIfListCut(slot);
  if (displayRefresh) {
    refreshEditorPage();
    updateHostDisplay();
  }
}

void Synth::tellIfListCut(int slot) {
  // The name bar is not written from the audio thread: a later scan tells instead.
  if (AudioThreadScope::active() || slot != clampSlot(editInstrument_)) return;
  const FileList_c* presets = presetList(slot);
  if (presets == nullptr) return;
  if (!presets->cut) {
    listCutTold_ = PathName_c();
    return;
  }
  if (presets->folder.text() == listCutTold_.text()) return;
  listCutTold_ = presets->folder;
  showNotice(listCutNotice(presets->maximum));
}

bool Synth::stepPreset(int slot, bool up) {
  slot = clampSlot(slot);
  const FileList_c* list = presetList(slot);
  if (list == nullptr || list->count() == 0) return false;
  const int p = synGloIns_.getValue(slot, SynGloIns_c::ProgramOnGui);
  const int step = up ? 1 : -1;
  int q = std::clamp(p + step, 0, list->count() - 1);
  if (q == p) return false;
  // A preset that is refused (told as such) keeps the sound and its row: the step goes on to
  // the one after it, or every press would try the same file again and never get past it.
  for (; q >= 0 && q < list->count(); q += step) {
    lastFxpLoaded_ = false;
    if (!loadPresetFromList(slot, q)) return false;
    if (lastFxpLoaded_) return true;
  }
  return true;
}

void Synth::loadStartupPreset() {
  // The user's startup preset, else the library's first: the first preset of its first bank,
  // which makes that bank the host's program list.
  const PathName_c own = sysGlo_.presetPathValue();
  bool loaded = !own.empty() && loadFxp(0, own);
  if (!loaded) {
    // A startup sound that is gone (moved, renamed, on a drive not mounted) must not leave the
    // bare default program playing under the name of the list's first row.
    const PathName_c first = firstLibraryPreset();
    loaded = !first.empty() && loadFxp(0, first);
    if (loaded && !own.empty()) {
      showNotice("Startup sound not found or not readable: " + own.text() + " - the library's first sound plays");
    }
  }
  if (loaded) startupPresetDone_ = true;
  // Without a startup sound the browser still shows the library's banks.
  showLibrary(0, false);
}

void Synth::setLibraryFolder(const PathName_c& folder) {
  if (folder.empty()) return;
  HostCallScope scope(*this);
  // As every setting changes: from what another instance last wrote, then written back.
  sysGlo_.parameterWillChange(0, SysGlo_c::DefaultLibraryPath);
  sysGlo_.setString(0, SysGlo_c::DefaultLibraryPath, folder.text());
  sysGlo_.parameterChanged(0, SysGlo_c::DefaultLibraryPath);
  // What follows a setting changed through its field (the browser lists the new library).
  onGlobalParameterChanged(0, sysGloPart_, SysGlo_c::DefaultLibraryPath);
}

void Synth::showLibrary(int slot, bool always) {
  slot = clampSlot(slot);
  FileList_c* banks = bankList(slot);
  FileList_c* presets = presetList(slot);
  if (banks == nullptr || presets == nullptr || (!always && !banks->folder.empty())) return;
  const PathName_c library = sysGlo_.libraryPath();
  if (library.empty()) return;
  banks->scanFolder(library, true);
  synGloIns_.setValue(slot, SynGloIns_c::Bank, 0);
  if (banks->count() > 0) {
    presets->scanFolder(banks->entryPath(0), false);
  } else {
    presets->entries.clear();
    presets->ratings.clear();
    presets->folder = PathName_c();
    presets->cut = false;
  }
  findCurrentPreset();
  tellIfListCut(slot);
  refreshEditorPage();
}

PathName_c Synth::firstLibraryPreset() {
  const PathName_c folder = sysGlo_.libraryPath();
  if (folder.empty()) return PathName_c();
  const std::vector<std::string> banks = library::bankNames(folder);
  if (banks.empty()) return PathName_c();
  PathName_c bank = folder;
  bank.append(PathName_c(banks.front()));
  FileList_c presets;
  presets.patterns.setText(library::kPresetExtension);
  presets.maximum = kPresetListSize;
  presets.scanFolder(bank, false);
  return presets.count() > 0 ? presets.entryPath(0) : PathName_c();
}

const char* Synth::getPresetPath(int slot) {
  presetPathBuffer_.clear();
  synGloIns_.getString(clampSlot(slot), SynGloIns_c::PresetLoadPath, presetPathBuffer_);
  return presetPathBuffer_.c_str();
}

void Synth::rebasePresetPath(PathName_c& path) {
  if (path.empty()) return;
  const PathName_c library = sysGlo_.libraryPath();
  if (library.empty()) return;
  PathName_c moved = library;
  moved.append(path.folder().fileName());
  moved.append(path.fileName());
  path = moved;
}

void Synth::loadSystemSettings() {
  if (sysGloSet_ == nullptr) return;
  sysGlo_.load();
  if (FileList_c* list = presetList(0)) {
    list->filterLow = sysGlo_.getValue(0, SysGlo_c::BrowserFilterLow);
    list->filterHigh = sysGlo_.getValue(0, SysGlo_c::BrowserFilterHigh);
  }
}
