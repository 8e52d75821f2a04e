// The plug-in side of the wave and filter-shape edits: the tools of "Wave Processing" and
// "Filter Processing" over the selected range and pattern with undo steps, the level
// clipboards, waveform-pair and filter-shape files, the analysis of audio files, stepping
// through and blending the files of the two browsers.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/FileDialog_c.h"
#include "framework/ParaSet_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/WaveImport.h"
#include "platform/os/Files.h"

namespace {

constexpr int kFilterBandOffset = 59;  // filter band of harmonic 1
constexpr int kPatternStartAtTool = 2;  // "Edit Pattern Start": EdT
constexpr const char* kUnreadableFileText = "The file is damaged or of another kind. The sound was not changed.";

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Reads as 0 while the tmp part has no parameter set, so callers see plain defaults then:
// editRange, for one, finds the edit tool off and takes the whole curve.
int32_t Veltrane_c::tmpValue(int index) const { return tmp_.getParaSet() != nullptr ? tmp_.getValue(0, index) : 0; }

// Dropped silently while there is no parameter set, the counterpart of tmpValue reading 0.
void Veltrane_c::setTmpValue(int index, int32_t value) {
  if (ParaSet_c* set = tmp_.getParaSet()) set->setValue(0, index, value);
}

// A negative view means the filter curve, any other a wave. Both bounds are inclusive, as the
// whole-curve case shows by ending at the point count minus 1. The tool's own bounds are passed on
// as stored, without ordering or clamping them.
void Veltrane_c::editRange(int view, int& first, int& last) const {
  const bool filter = view < 0;
  if (tmpValue(VeltraneTmp_c::EditToolOn) != 0) {
    first = tmpValue(filter ? VeltraneTmp_c::EditToolFilStart : VeltraneTmp_c::EditToolGenStart);
    last = tmpValue(filter ? VeltraneTmp_c::EditToolFilEnd : VeltraneTmp_c::EditToolGenEnd);
  } else {
    first = 0;
    last = filter ? WaveROMVeltrane_c::kFilterPoints - 1 : WaveROMVeltrane_c::kWavePoints - 1;
  }
}

// Outside Pattern mode just the mode is filled in, and the pattern parameters are not read.
HarmonicMask Veltrane_c::computeEditPattern(int view) const {
  const bool filter = view < 0;
  HarmonicMask mask;
  mask.mode = tmpValue(filter ? VeltraneTmp_c::FilEditMode : VeltraneTmp_c::OscEditMode);
  if (mask.mode != HarmonicMask::Pattern) return mask;
  const int start = tmpValue(VeltraneTmp_c::EditPatternStart);
  int s;
  // For a wave the tool's start counts one higher than the pattern's: a tool start of 5 gives s =
  // 4, while a fixed start of 0 gives s = 0.
  if (start == kPatternStartAtTool)
    s = tmpValue(filter ? VeltraneTmp_c::EditToolFilStart : VeltraneTmp_c::EditToolGenStart) -
        (filter ? kFilterBandOffset : 0) - 1;
  else
    s = start + (filter ? kFilterBandOffset : 0);
  mask.setPattern(tmpValue(VeltraneTmp_c::EditPatternCount0), tmpValue(VeltraneTmp_c::EditPatternCount1),
                  tmpValue(VeltraneTmp_c::EditPatternUse) == 1, s);
  return mask;
}

// Sends the pattern start back to 0 when it follows the edit tool but the tool is off.
// computeEditPattern reads the tool's start without asking whether the tool is on, so the pattern
// would otherwise hang on a range no longer in use.
void Veltrane_c::resetEditToolStart() {
  if (tmpValue(VeltraneTmp_c::EditPatternStart) != kPatternStartAtTool || tmpValue(VeltraneTmp_c::EditToolOn) != 0)
    return;
  setTmpValue(VeltraneTmp_c::EditPatternStart, 0);
  refreshEditorPage();
}

// Called twice around an edit, with newStep true before it and false after it, so that the text
// before and the text after land in one step. False means the edit must not go ahead; a missing
// store gives true, as there is nothing to record.
bool Veltrane_c::recordLevelUndo(int oscillator, int curve, bool newStep) {
  WaveROMVeltrane_c* store = waveStore(oscillator);
  if (store == nullptr || store->getParaSet() == nullptr) return true;
  curve = clampTo(curve, CurveFilter, CurveWaveB);
  // The curve texts sit in the store's parameters two above the curve number, so curve 0 is read
  // from parameter 2.
  const int parameter = curve + 2;
  std::string text;
  store->getString(0, parameter, text);
  // No text: a hung build holds the store, and the edit is refused. Nothing is recorded, since
  // undoing a step of empty texts would empty the curve.
  if (text.empty()) return false;
  if (newStep) undoControlTookHold();
  // With recording off the result is still true: the edit goes ahead and just leaves no undo text.
  if (undoRecording) recordUndoText(curve < 0 ? tags::kFilterLevelEditor : tags::kWaveLevelEditor, store, parameter, text);
  return true;
}

// The callback is handed on with the dialog and may run long after this returns, so it must
// capture by value whatever it needs from the caller.
void Veltrane_c::openFileDialog(const char* title, const char* filterName, const char* patterns,
                                const char* initialFolder, const char* registryValue, int mode,
                                std::function<void(const PathName_c&)> then) {
  auto dialog = std::make_unique<FileDialog_c>(this);
  dialog->title = title;
  dialog->filterName = filterName;
  dialog->setPatterns(patterns);
  // An initial folder takes precedence, and registryValue is then ignored. Without a folder the
  // dialog gets the registry name, if one was given.
  if (initialFolder != nullptr) {
    dialog->setInitialFile(PathName_c(initialFolder));
  } else {
    dialog->setUseInitialFile(false);
    if (registryValue != nullptr) dialog->setRegistryName(registryValue);
  }
  dialog->mode = mode == 1 ? FileDialog_c::Save : FileDialog_c::Open;
  openCommandDialog(std::move(dialog), std::move(then));
}

// Copy (tool 0) into the curve kind's clipboard, or tools 1..6 (1: paste) as one undo step:
// the curve's text before and after. False for any other tool.
bool Veltrane_c::curveTool(int oscillator, int curve, int tool, int first, int last, const HarmonicMask& mask) {
  // True means the tool was dealt with here, even if the edit was refused; false lets the caller
  // go on to its file tools, 7 and up.
  WaveROMVeltrane_c* store = waveStore(oscillator);
  LevelArray_c& clipboard = curve < 0 ? filterClip_ : oscillatorClip_;
  if (store == nullptr || tool < 0 || tool > 6) return false;
  // Copying leaves the curve alone, so it needs neither an undo step nor a rebuild.
  if (tool == 0) {
    store->getCurve(curve, first, last, &clipboard);
    return true;
  }
  // The text before the edit has to be taken first. If the store refuses to give it, the tool is
  // not run at all, since the change could not be undone.
  bool made = recordLevelUndo(oscillator, curve, true);
  if (made) {
    if (tool == 1)
      made = store->putCurve(curve, first, last, &clipboard, mask);
    else if (curve < 0)
      made = store->filterTool(tool, first, last);
    else
      made = store->waveTool(curve, tool, first, last, mask);
    // Closes the step with the text after the tool, also when the tool itself reported failure.
    // Its result is not needed, as made already holds the outcome.
    recordLevelUndo(oscillator, curve, false);
  }
  if (!made) {
    // Named as its menu shows it.
    std::string name;
    if (const Parameter_c* menu = tmp_.getParameter(0, curve < 0 ? VeltraneTmp_c::FilterProcessing
                                                                 : VeltraneTmp_c::WaveProcessing))
      menu->formatValue(tool, name);
    // Cuts trailing spaces. If the name is empty or all spaces, the search gives npos, which wraps
    // to 0 when 1 is added, and the whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    tellEditRefused(name.c_str());
    // Still true, because the user has been told and the caller must not try the number as a file
    // tool.
    return true;
  }
  // A filter edit rebuilds the whole store. A wave edit rebuilds just the wave that changed and
  // then the mix, in that order, so that the mix follows the new wave.
  if (curve < 0) {
    store->rebuildAll();
  } else {
    store->rebuildWave(curve);
    store->mixWaves();
  }
  return true;
}

void Veltrane_c::tellEditRefused(const char* command) { showMessage(command, WaveROMVeltrane_c::kEditRefusedText); }

// Turns a load result into a yes or no and tells the user about a failure, so callers simply stop
// on false. Busy gets the refusal text, as the file may be fine; every other failure is put down
// to the file.
bool Veltrane_c::fileLoaded(WaveROMVeltrane_c::FileLoad result, bool waveform) {
  if (result == WaveROMVeltrane_c::FileLoad::Loaded) return true;
  const char* title = waveform ? "Load Waveform" : "Load filter shape";
  if (result == WaveROMVeltrane_c::FileLoad::Busy)
    tellEditRefused(title);
  else
    showMessage(title, kUnreadableFileText);
  return false;
}

// Tools 0 to 6 work on the curve at once through curveTool; 7 and 8 open a dialog and finish in
// its callback. Other numbers do nothing.
void Veltrane_c::waveformCommand(int oscillator, int wave, int tool) {
  oscillator = clampTo(oscillator, 0, kWaveStores - 1);
  wave = clampTo(wave, CurveWaveA, CurveWaveB);
  WaveROMVeltrane_c* store = waveStore(oscillator);
  if (store == nullptr) return;
  int first = 0, last = 0;
  editRange(wave, first, last);
  const HarmonicMask mask = computeEditPattern(wave);
  if (curveTool(oscillator, wave, tool, first, last, mask)) return;
  switch (tool) {
    // The files' dialogs answer at a later idle: the store is looked up again then, and the
    // range and pattern are those of the moment the tool was chosen.
    case 7:
      openFileDialog("Save Waveform (A+B)", "Waveform format", "*.vyg", "../Waveforms", nullptr, 1,
                     [this, oscillator](const PathName_c& path) {
                       WaveROMVeltrane_c* target = waveStore(oscillator);
                       // Cleared right before the write, so that a fault left by an earlier file
                       // is not taken for this one's.
                       plat::files::clearWriteFault();
                       if (target == nullptr || !target->saveWaveFile(path.text(), true))
                         tellNotSaved("Save Waveform (A+B)", "The waveform", path);
                     });
      return;
    case 8:
      openFileDialog("Open Waveform to analyse", "AIF/WAV format", "*.aif *.aiff *.wav", nullptr,
                     "Veltrane Wave Import Path", 0, [this, oscillator, wave, first, last, mask](const PathName_c& path) {
                       WaveROMVeltrane_c* target = waveStore(oscillator);
                       if (target == nullptr || !analysis_) return;
                       // The undo text is taken here and not when the dialog opens, because the
                       // curve may have changed while the dialog was up.
                       if (!recordLevelUndo(oscillator, wave, true)) {
                         tellEditRefused("Open Waveform to analyse");
                         return;
                       }
                       const WaveImportResult result =
                           importAnalysedWave(audioFile_, *analysis_, *target, path, wave, first, last, mask);
                       recordLevelUndo(oscillator, wave, false);
                       // Busy is asked first: such an import is not the file's fault, so it gets
                       // the refusal text instead of a loader message.
                       if (result.busy)
                         tellEditRefused("Open Waveform to analyse");
                       else if (!result.applied)
                         showMessage("Open Waveform to analyse", describeImportFailure(result.loaderCode).c_str());
                     });
      return;
    default:
      return;
  }
}

// Works as waveformCommand does, but with a single file tool, 7; there is no audio analysis for a
// filter shape.
void Veltrane_c::filterShapeCommand(int oscillator, int tool) {
  oscillator = clampTo(oscillator, 0, kWaveStores - 1);
  WaveROMVeltrane_c* store = waveStore(oscillator);
  if (store == nullptr) return;
  int first = 0, last = 0;
  editRange(CurveFilter, first, last);
  // The filter shapes are pasted whole: the edit pattern is the waves'.
  if (curveTool(oscillator, CurveFilter, tool, first, last, HarmonicMask::all())) return;
  switch (tool) {
    case 7:
      openFileDialog("Save filter shape", "Filter shape format", "*.vyf", "../Filtershapes", nullptr, 1,
                     [this, oscillator](const PathName_c& path) {
                       WaveROMVeltrane_c* target = waveStore(oscillator);
                       plat::files::clearWriteFault();
                       if (target == nullptr || !target->saveWaveFile(path.text(), false))
                         tellNotSaved("Save filter shape", "The filter shape", path);
                     });
      return;
    default:
      return;
  }
}

// ---- Level files and the browsers ---------------------------------------------------------

bool Veltrane_c::readLevelFile(const PathName_c& path, int curve) {
  curve = clampTo(curve, CurveFilter, CurveWaveB);
  LevelArray_c& table = curve < 0 ? filterWork_ : oscillatorWork_;
  // A file of the wrong length leaves the table as it was.
  const bool ok = WaveROMVeltrane_c::readLevelFile(path.text(), curve, table);
  // Set on success and left alone on failure: a failed read keeps the earlier table, so a flag
  // already set still holds.
  if (ok) (curve < 0 ? filterBlendLoaded_ : waveBlendLoaded_) = true;
  return ok;
}

// Call this after the loaded index has been stored, since the step buttons are worked out from it.
// The index belongs to the list of the kind given by waveform.
void Veltrane_c::setLevelFileIndex(int oscillator, bool waveform) {
  if (oscillator != tmpValue(VeltraneTmp_c::LastLoadOscFil)) {
    // The other kind's steps belong to the oscillator loaded before.
    const int other = waveform ? VeltraneTmp_c::PrevFilEnabled : VeltraneTmp_c::PrevGenEnabled;
    // Clears the Prev and the Next flag of the other kind; other + 1 relies on Next being declared
    // directly after Prev.
    setTmpValue(other, 0);
    setTmpValue(other + 1, 0);
    setTmpValue(VeltraneTmp_c::LastLoadOscFil, oscillator);
  }
  const int index = tmpValue(waveform ? VeltraneTmp_c::LoadedGenIndex : VeltraneTmp_c::LoadedFilIndex);
  const int entries = (waveform ? waveformFiles_ : filterShapeFiles_).count();
  // With three files, index 0 enables just Next, index 1 both and index 2 just Prev. An empty list
  // with index 0 enables neither, as 0 < -1 fails.
  setTmpValue(waveform ? VeltraneTmp_c::PrevGenEnabled : VeltraneTmp_c::PrevFilEnabled, index > 0 ? 1 : 0);
  setTmpValue(waveform ? VeltraneTmp_c::NextGenEnabled : VeltraneTmp_c::NextFilEnabled, index < entries - 1 ? 1 : 0);
}

void Veltrane_c::clearLevelFileStepEnables() {
  // Relies on the four step flags being declared in one unbroken run from PrevGenEnabled to
  // NextFilEnabled.
  for (int i = VeltraneTmp_c::PrevGenEnabled; i <= VeltraneTmp_c::NextFilEnabled; ++i) setTmpValue(i, 0);
}

// Steps do not wrap: from index 4 of 5 files, next gives 5 and is refused.
bool Veltrane_c::stepLevelFile(int oscillator, bool next, bool waveform) {
  oscillator = clampTo(oscillator, 0, kWaveStores - 1);
  const int indexParam = waveform ? VeltraneTmp_c::LoadedGenIndex : VeltraneTmp_c::LoadedFilIndex;
  const FileList_c& list = waveform ? waveformFiles_ : filterShapeFiles_;
  const int n = tmpValue(indexParam) + (next ? 1 : -1);
  WaveROMVeltrane_c* store = waveStore(oscillator);
  if (n < 0 || n >= list.count() || store == nullptr) return false;
  if (!fileLoaded(store->loadWaveFile(list.entryPath(n).text(), waveform ? 2 : -1, 0), waveform)) return false;
  // Stored after the load has succeeded, so an unreadable file leaves the position, and with it
  // the buttons, on the file still sounding.
  setTmpValue(indexParam, n);
  setLevelFileIndex(oscillator, waveform);
  refreshEditorPage();
  return true;
}

// n is the number of the parameter that holds the chosen list index, not the index itself. Which
// list it refers to comes from the browser last opened.
void Veltrane_c::loadOrBlendChosenFile(int n) {
  if (n < VeltraneTmp_c::LoadedGenIndex || n > VeltraneTmp_c::BlendFilIndex) return;
  const bool waveform = browserWaveforms_;
  const FileList_c& list = waveform ? waveformFiles_ : filterShapeFiles_;
  const int index = tmpValue(n);
  if (index < 0 || index >= list.count()) return;
  const PathName_c entry = list.entryPath(index);
  int curve = CurveFilter;
  if (waveform)
    curve = tmpValue(blendMode_ ? VeltraneTmp_c::LoadModeAb : VeltraneTmp_c::LoadModeAbBoth);
  // Blending reads the file into a working table and records its name; the store is not touched
  // here.
  if (blendMode_) {
    if (!readLevelFile(entry, curve)) {
      showMessage(waveform ? "Wave Blend" : "Filter Shape Blend", kUnreadableFileText);
      return;
    }
    if (waveform) {
      // "Warm-Cold" names Warm as wave A and Cold as wave B.
      std::string name = entry.fileName().withoutExtension().text();
      const size_t dash = name.find('-');
      // The split is at the first dash, so from "A-B-C" wave B is called "B-C". A name without a
      // dash is kept whole for either wave.
      if (dash != std::string::npos) name = curve == CurveWaveB ? name.substr(dash + 1) : name.substr(0, dash);
      const size_t from = name.find_first_not_of(' ');
      const size_t to = name.find_last_not_of(' ');
      // A part with nothing but spaces becomes empty; substr from npos would throw.
      name = from == std::string::npos ? std::string() : name.substr(from, to - from + 1);
      tmp_.setString(0, VeltraneTmp_c::BlendFileGen, name);
    } else {
      tmp_.setString(0, VeltraneTmp_c::BlendFileFil, entry.text());
    }
    return;
  }
  WaveROMVeltrane_c* store = waveStore(browserOscillator_);
  if (store == nullptr) return;
  if (!fileLoaded(store->loadWaveFile(entry.text(), curve, tmpValue(VeltraneTmp_c::LoadModeAb)), waveform)) return;
  setLevelFileIndex(browserOscillator_, waveform);
}

bool Veltrane_c::snapshotWaveStore() {
  // Zeroed first, so that after any failure below restoreWaveStore finds no snapshot and does not
  // put back an older one.
  snapshotBytes_ = 0;
  WaveROMVeltrane_c* store = waveStore(browserOscillator_);
  ParaSet_c* set = store != nullptr ? store->getParaSet() : nullptr;
  if (set == nullptr) return false;
  const int32_t size = set->copyChunkSize(0);
  if (size <= 0 || size >= kSnapshotBytes) return false;
  const int32_t n = set->writeCopyChunk(waveSnapshot_.data(), kSnapshotBytes, 0);
  snapshotBytes_ = n > 0 ? n : 0;
  return snapshotBytes_ > 0;
}

// Writes to the store of browserOscillator_, so that must still be the oscillator the snapshot was
// taken from. The snapshot is kept and can be restored again.
bool Veltrane_c::restoreWaveStore() {
  WaveROMVeltrane_c* store = waveStore(browserOscillator_);
  ParaSet_c* set = store != nullptr ? store->getParaSet() : nullptr;
  if (set == nullptr || snapshotBytes_ <= 0) return false;
  set->readCopyChunk(waveSnapshot_.data(), snapshotBytes_, 0);
  // The chunk replaces the parameters behind the store, so everything derived from them is built
  // anew.
  store->rebuildAll();
  return true;
}

void Veltrane_c::openLevelBrowser(bool waveform, bool blend, int oscillator) {
  // Must be set before snapshotWaveStore, which picks its store by it.
  browserOscillator_ = clampTo(oscillator, 0, kWaveStores - 1);
  browserWaveforms_ = waveform;
  blendMode_ = blend;
  // The result is not checked: the browser opens without a snapshot too, and restoreWaveStore then
  // returns false.
  snapshotWaveStore();
  if (waveform && !blend) {
    // The load target follows the view: with the mix shown, LoadModeAb becomes 0 and
    // LoadModeAbBoth 2; with a single wave v shown, they become v and 0.
    const int v = tmpValue(VeltraneTmp_c::ShowWaveform);
    setTmpValue(VeltraneTmp_c::LoadModeAb, v == VeltraneTmp_c::kShowMix ? 0 : v);
    setTmpValue(VeltraneTmp_c::LoadModeAbBoth, v == VeltraneTmp_c::kShowMix ? 2 : 0);
  }
  setTmpValue(VeltraneTmp_c::LoadPageTitle, waveform ? 2 : 3);
  PathName_c folder = sysGlo().libraryPath().folder();
  // Without a library folder no scan is made, and the list keeps the entries it had.
  if (!folder.empty()) {
    folder.append(PathName_c(waveform ? "Waveforms" : "Filtershapes"));
    (waveform ? waveformFiles_ : filterShapeFiles_).scanFolder(folder, false);
  }
  setTmpValue(VeltraneTmp_c::GuiEditPage, waveform ? (blend ? VeltraneTmp_c::kPageWaveBlend : VeltraneTmp_c::kPageWaveFiles)
                                                  : (blend ? VeltraneTmp_c::kPageFilterShapeBlend
                                                           : VeltraneTmp_c::kPageFilterShapeFiles));
  updatePageFlags();
  refreshEditorPage();
}

void Veltrane_c::openWaveformBrowser(bool blend) {
  openLevelBrowser(true, blend, tmpValue(VeltraneTmp_c::OscFilSelect));
}
void Veltrane_c::openFilterShapeBrowser(bool blend) {
  openLevelBrowser(false, blend, tmpValue(VeltraneTmp_c::OscFilSelect));
}
