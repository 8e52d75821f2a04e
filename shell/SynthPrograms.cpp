// Host programs are the presets of the folder the edit instrument browses: program names,
// program changes, choosing list entries, and the audition that previews presets and can
// put the program back as it was.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/TextUtil.h"
#include "platform/os/Clock.h"
#include "shell/Synth.h"

namespace {

constexpr uint32_t kAfterSetChunkMs = 1000;
constexpr uint32_t kAfterOpenMs = 1500;

// Set while a program change only refreshes the host's display, so a program change the
// host sends during that refresh does nothing.
std::atomic<bool> hostRefreshRunning{false};

}  // namespace

std::string Synth::programTitle(int n) {
  std::string title;
  if (const FileList_c* list = presetList(clampSlot(editInstrument_))) title = list->entryTitle(n);
  return cutProgramTitle(title);
}

std::string Synth::cutProgramTitle(std::string title) {
  title.resize(utf8Cut(title, kProgramNameChars));
  if (title.empty()) title = "unknown";
  return title;
}

std::string Synth::currentProgramTitle() {
  const int edit = clampSlot(editInstrument_);
  // A preset the list does not hold (past its last entry, or left out by the rating filter)
  // plays under its own name, not that of the entry the host's number points at.
  if (synGloIns_.getValue(edit, SynGloIns_c::ProgramOnGui) < 0) {
    const PathName_c path = PathName_c::fromStored(getPresetPath(edit));
    if (!path.empty()) return cutProgramTitle(path.fileName().withoutExtension().text());
  }
  return programTitle(synGloIns_.getValue(edit, SynGloIns_c::Program));
}

bool Synth::readyForProgramNames(char* text) {
  if (!openIfNeeded()) {
    text[0] = '\0';
    return false;
  }
  // After a program the host set before any startup sound, the library is still the list.
  const FileList_c* banks = bankList(0);
  if (!startupPresetDone_ || (banks != nullptr && banks->folder.empty())) {
    HostCallScope scope(*this);
    displayRefresh = false;
    if (!startupPresetDone_)
      loadStartupPreset();
    else
      showLibrary(0, false);
    displayRefresh = true;
  }
  return true;
}

void Synth::copyHostProgramName(const std::string& title, char* text) {
  // VST 2.4 promises program-name buffers of 24 bytes only.
  const size_t n = utf8Cut(title, kHostProgramNameBytes - 1);
  std::memcpy(text, title.data(), n);
  text[n] = '\0';
}

bool Synth::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (text == nullptr || index < 0 || index >= kPresetListSize) return false;
  if (!readyForProgramNames(text)) return false;
  copyHostProgramName(programTitle(index), text);
  return true;
}

void Synth::programChange(int n) {
  const int edit = clampSlot(editInstrument_);
  // The host was told the number it chose; when no preset of that number loads, it hears the
  // program that plays.
  struct Answer {
    Synth& s;
    int slot;
    ~Answer() { s.curProgram = s.synGloIns_.getValue(slot, SynGloIns_c::Program); }
  } answer{*this, edit};
  const uint32_t now = plat::timeMs();
  if (plat::msDiff(now, lastSetChunkTime_) < static_cast<int32_t>(kAfterSetChunkMs) ||
      (hostKind_ == HostFruity && plat::msDiff(now, openTime_) < static_cast<int32_t>(kAfterOpenMs))) {
    if (!hostRefreshRunning.exchange(true)) {
      updateHostDisplay();
      hostRefreshRunning.store(false);
    }
    return;
  }
  if (hostRefreshRunning.load()) return;
  // The number the host was told is playing changes nothing: a host that sends it again (as
  // some do around a restore) must not replace the sound, also while the loaded file is not
  // listed and the number is 0.
  if (isOpened() && n != synGloIns_.getValue(edit, SynGloIns_c::Program)) loadPresetFromList(edit, n);
}

bool Synth::loadPresetFromList(int slot, int n) {
  if (n < 0 || n >= kPresetListSize || slot != editInstrument_) return false;
  FileList_c* list = presetList(slot);
  if (list == nullptr || list->count() <= n) return false;
  const StateScope state(*this);
  const PathName_c path = list->entryPath(n);
  if (path.length() > static_cast<size_t>(Parameter_c::kMaxText)) {
    // The preset's path is kept in a text of kMaxText bytes: cut, it would name no file, and
    // the box would blame the file. The row of the sound kept is the one shown.
    showMessage("Tarnwel Load Error", ("Could not load this preset: its folder and name are too long.\n" + path.text() +
                                       "\nMove it to a shorter folder or give it a shorter name.")
                                          .c_str());
    findCurrentPreset();
    return true;
  }
  const bool refresh = displayRefresh;
  displayRefresh = false;
  // A file that is refused must not become the preset the sound is saved to: the path, the
  // list position and with it the program name the host shows stay those of the sound kept.
  std::string keptPath, keptDisplay;
  synGloIns_.getString(slot, SynGloIns_c::PresetLoadPath, keptPath);
  synGloIns_.getString(slot, SynGloIns_c::PresetDisplay, keptDisplay);
  const int32_t keptProgram = synGloIns_.getValue(slot, SynGloIns_c::Program);
  if (!path.empty()) synGloIns_.setPath(slot, SynGloIns_c::PresetLoadPath, path);
  setInstrumentProgramIndex(slot, n);
  lastFxpLoaded_ = false;
  onGlobalParameterChanged(slot, &synGloIns_, SynGloIns_c::PresetLoadPath);
  if (!lastFxpLoaded_) {
    // Setting the path rewrites the display, which then gets its own text back.
    synGloIns_.setString(slot, SynGloIns_c::PresetLoadPath, keptPath);
    synGloIns_.setString(slot, SynGloIns_c::PresetDisplay, keptDisplay);
    setInstrumentProgramIndex(slot, keptProgram);
    findCurrentPreset();
  }
  displayRefresh = refresh;
  if (refresh && hostKind_ != HostReaper) updateHostDisplay();
  return true;
}

bool Synth::selectListEntry(int slot, int n) {
  FileList_c* banks = bankList(slot);
  FileList_c* presets = presetList(slot);
  if (banks == nullptr || presets == nullptr || n < 0 || n >= banks->count() || slot != editInstrument_) return false;
  synGloIns_.setValue(slot, SynGloIns_c::Bank, n);
  const PathName_c folder = banks->entryPath(n);
  presets->scanFolder(folder, false);
  std::string display;
  if (findCurrentPreset() == -1) {
    // A file of a blank name in the bank: the name bar shows the bank chosen and no sound of
    // it yet (the folder itself, without its separator, would show as the sound's name).
    display = joinPath(folder, PathName_c(" .fxp")).text();
    programChanged_ = true;
  } else {
    synGloIns_.getString(slot, SynGloIns_c::PresetLoadPath, display);
  }
  synGloIns_.setString(slot, SynGloIns_c::PresetDisplay, display);
  findCurrentPreset();
  tellIfListCut(slot);
  refreshEditorPage();
  return true;
}

void Synth::setInstrumentProgramIndex(int slot, int n) {
  synGloIns_.setValue(clampSlot(slot), SynGloIns_c::Program, n);
  curProgram = synGloIns_.getValue(clampSlot(editInstrument_), SynGloIns_c::Program);
}

int Synth::findCurrentPreset() {
  const int edit = clampSlot(editInstrument_);
  const FileList_c* list = presetList(edit);
  int i = -1;
  if (list != nullptr) {
    PathName_c path = PathName_c::fromStored(getPresetPath(edit));
    i = list->indexOf(path);
    if (i < 0) {
      // A project saved under another library root: the same bank folder and file in ours.
      rebasePresetPath(path);
      i = list->indexOf(path);
    }
  }
  i = std::clamp(i, -1, kPresetListSize - 1);
  synGloIns_.setValue(edit, SynGloIns_c::ProgramOnGui, i);
  // The host's number follows the row, in whatever list the browser now shows (another bank,
  // a rating filter, an audition put back): else it would name, and refuse to load, another
  // preset. A sound the list does not hold is the host's program 0, as after a load.
  setInstrumentProgramIndex(edit, std::max(i, 0));
  return i;
}

// ---- Audition -------------------------------------------------------------------------------

void Synth::snapshotProgram() {
  snapshot_.clear();
  void* data = nullptr;
  const int32_t n = getProgramChunk(0, &data);
  if (data == nullptr || n <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  snapshot_.assign(bytes, bytes + n);
}

void Synth::restoreSnapshot() {
  if (snapshot_.empty()) return;
  // A copy: applying the program may take a new snapshot of its own.
  const std::vector<uint8_t> bytes = snapshot_;
  setProgramChunk(0, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void Synth::beginAudition(int slot) {
  slot = clampSlot(slot);
  auditionBank_ = synGloIns_.getValue(slot, SynGloIns_c::Bank);
  auditionProgramOnGui_ = synGloIns_.getValue(slot, SynGloIns_c::ProgramOnGui);
  snapshotProgram();
  synGloIns_.getString(slot, SynGloIns_c::PresetDisplay, auditionDisplay_);
  synGloIns_.getString(slot, SynGloIns_c::PresetLoadPath, auditionLoadPath_);
  auditioning_ = true;
  programChanged_ = false;
}

void Synth::endAudition(int slot) {
  if (!auditioning_) return;
  slot = clampSlot(slot);
  if (programChanged_) {
    if (auditionBank_ >= 0 && auditionBank_ != synGloIns_.getValue(slot, SynGloIns_c::Bank)) {
      synGloIns_.setValue(slot, SynGloIns_c::Bank, auditionBank_);
      if (FileList_c* banks = bankList(slot))
        if (FileList_c* presets = presetList(slot)) presets->scanFolder(banks->entryPath(auditionBank_), false);
    }
    restoreSnapshot();
  }
  synGloIns_.setValue(slot, SynGloIns_c::ProgramOnGui, auditionProgramOnGui_);
  // The path first: setting it rewrites the display, which then gets its remembered text.
  if (!auditionLoadPath_.empty()) synGloIns_.setString(slot, SynGloIns_c::PresetLoadPath, auditionLoadPath_);
  if (!auditionDisplay_.empty()) synGloIns_.setString(slot, SynGloIns_c::PresetDisplay, auditionDisplay_);
  clearAudition();
  findCurrentPreset();
}

void Synth::clearAudition() {
  auditionBank_ = -1;
  auditionProgramOnGui_ = -1;
  auditioning_ = false;
  programChanged_ = false;
  auditionDisplay_.clear();
  auditionLoadPath_.clear();
}

bool Synth::isAuditioning() const { return auditioning_; }
