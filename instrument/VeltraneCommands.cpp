// The editor's commands to the plug-in, the "File IO" module actions with their process-wide
// clipboards, the editor-page bookkeeping of the editor state and the synth's editor hooks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/CommandCodes.h"
#include "framework/Globals.h"
#include "framework/Lock_c.h"
#include "framework/ParaSet_c.h"
#include "instrument/EditSlotKeeper_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/os/Files.h"

#include "shell/EditorLink.h"
#include "shell/ModuleManager_c.h"
#include "voice/ECS3_c.h"
#include "voice/StepSeq2_c.h"

namespace {

using Tmp = VeltraneTmp_c;

// "File IO" menu values.
enum Action : int { kCopy = 2, kPaste = 3, kInit = 4 };

// GUI ids the commands redraw or read.
constexpr int kPageFlagEntries[3] = {tags::kSetupPageFlag, tags::kBankPageFlag, tags::kSoundPageFlag};
// One past the last tag of the controller rows: kEntries rows of kControllerStride tags each, laid
// end to end from kControllerFirst. resolveDisplayTarget uses it as an exclusive bound.
constexpr int kControllerTagsEnd = tags::kControllerFirst + tags::kControllerStride * ECS3_c::kEntries;
// Position, within a row's tags, of the entry whose value resolveDisplayTarget returns for any tag
// of that row.
constexpr int kControllerEditIdxOffset = 2;
constexpr int kCheckedBankEntry = 23;

// Envelope parameters an amplitude envelope's release is made of ("R Time", "R c", "R Sync").
constexpr int kReleaseParameters[3] = {6, 12, 18};
constexpr int kAmpEnvelopes = 4;
// Cut envelopes follow the four Amp envelopes in the voice's envelope array, so oscillator k has
// Amp envelope k and Cut envelope 4 + k.
constexpr int kCutEnvelopeFirst = 4;
// The four Amp envelopes are consecutive sources: tidyUnusedModules adds k = 0..3 and so compares
// with 17 to 20.
constexpr int kAmpEnvelopeSource = 17;  // matrix source of Amp envelope 1

// Parameters of one oscillator (or filter) in the generator: first + i, every fourth up to last.
struct GeneratorRange {
  // Given for module 0; levelRanges adds the module number to it, while last stays the same bound
  // for all four modules.
  int first;
  int last;
};
constexpr GeneratorRange kOscillatorRange{GenVeltrane_c::POn, 76};
constexpr GeneratorRange kFilterRange{GenVeltrane_c::PFilOn, 156};

// What a level clipboard holds: the generator range followed by the wave-store range.
struct LevelClipboard {
  // Empty until a first copy succeeds, which is how a paste sees that there is nothing to take.
  std::vector<uint8_t> bytes;
  int32_t generatorBytes = 0;
  int32_t storeBytes = 0;
};

// Clipboards every plug-in instance of the process shares; each instance's editor may run on a
// thread of its own, so they are only touched under the lock.
struct SharedClipboards {
  Lock_c lock;
  LevelClipboard oscillator;
  LevelClipboard filter;
  // Kept apart from the module clipboard because the mode is a parameter of the global part, not
  // of the LFO part that the module manager copies.
  int32_t lfoMode = -1;  // -1: none kept
};

// A function-local static is built once, at first use, even when two editor threads get here
// together; both then receive the same object and the same lock.
SharedClipboards& sharedClipboards() {
  static SharedClipboards clipboards;
  return clipboards;
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The name of a preset display without folder and extension.
std::string bareName(const std::string& display) {
  const size_t slash = display.find_last_of(plat::files::kSeparator);
  std::string name = slash == std::string::npos ? display : display.substr(slash + 1);
  // Searched after the folder is gone, so a dot in a folder name cannot cut the text. Only the
  // last dot counts: "Lead.v2.fxp" gives "Lead.v2".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

// ---- Small services ---------------------------------------------------------------------------

int Veltrane_c::commandView() {
  // Tells which curve a command means: -1 for the filter curve, otherwise the value of
  // ShowWaveform. With no level editor open the answer is 0, the same as for the first waveform,
  // so a caller that needs an open editor has to test EditorOffFilGen itself.
  const int editor = tmp_.getValue(0, Tmp::EditorOffFilGen);
  if (editor < Tmp::kFilterEditor) return 0;
  return editor == Tmp::kFilterEditor ? -1 : tmp_.getValue(0, Tmp::ShowWaveform);
}

// Falls back to oscillator 0 while no level editor is open. The clamp keeps the result a valid
// wave-store index whatever the editor state holds.
int Veltrane_c::selectedOscillator() {
  if (tmp_.getValue(0, Tmp::EditorOffFilGen) < Tmp::kFilterEditor) return 0;
  return clampInt(tmp_.getValue(0, Tmp::OscFilSelect), 0, kWaveStores - 1);
}

// Nothing is redrawn from here, so callers follow it with redraw, updatePageFlags or
// refreshEditorPage when the screen has to show the new value. Use setPartValue instead where the
// synth must react to the change.
void Veltrane_c::setEditorValue(int index, int32_t value) {
  // Straight into the set: the page bookkeeping must not start the editor state's reactions,
  // some of which come back here.
  if (ParaSet_c* set = tmp_.getParaSet()) set->setValue(0, index, value);
}

void Veltrane_c::redraw(int entry) { notifyParameterChanged(entry, false, false); }

// The full route for a change: store the value, let the synth react, then tell the listeners, in
// that order, so a listener is told after the reaction has run. A null part, or one without a
// parameter set, is ignored.
void Veltrane_c::setPartValue(Part_c* part, int copy, int index, int32_t value) {
  if (part == nullptr || part->getParaSet() == nullptr) return;
  part->setValue(copy, index, value);
  onGlobalParameterChanged(copy, part, index);
  notifyPartParameterChanged(part, index, copy, 0, 1);
}

void Veltrane_c::enableControllerRows() {
  if (EditorLink* link = getEditorLink()) {
    link->enableControllerRows();
    link->applyVisibilityRules(-1);
  }
}

// Rounds towards zero unless the fraction is at least three quarters: 5.8 becomes 6.05 and reads
// 6, 5.6 becomes 5.85 and reads 5, and -5.8 reads -6. Zero takes the second branch, where -0.25 is
// cut to 0.
int Veltrane_c::readoutDb(float level) {
  return static_cast<int>(level > 0.0f ? std::trunc(level + 0.25f) : std::trunc(level - 0.25f));
}

// ---- The command handler ----------------------------------------------------------------------

bool Veltrane_c::commandArgumentsValid(int code, int a, int b) {
  switch (code) {
    // The handler calls deleteEntry through controllerTable() without a test of its own, so both
    // the row number and the table's existence must be settled here.
    case cmd::kDeleteAssignment: return a == 0 && b >= 0 && b < ECS3_c::kEntries && controllerTable() != nullptr;
    case cmd::kNextWaveform:
    case cmd::kPreviousWaveform:
    case cmd::kNextFilterShape:
    case cmd::kPreviousFilterShape:
    case cmd::kLevelBrowser: return b >= 0 && b < kWaveStores;
    case cmd::kSoundIdTool: return b == tags::kCollectSoundIds || b == tags::kSetSoundSetId || b == tags::kRemoveUnknownIds;
    case cmd::kSliderPosition: return a >= 0 && a <= 100;
    case cmd::kToolRange: {
      // a picks the tool, -1 for the filter and 0 for the generator, and b packs the range as
      // first * 1024 + last. For example 5130 is 5 * 1024 + 10, a range from 5 to 10. A negative b
      // would unpack into negative ends.
      if ((a != 0 && a != -1) || b < 0) return false;
      const int first = b / 1024, last = b % 1024;
      const ParaDesc_c* d = tmp_.getParaSet()->getDesc(a == -1 ? Tmp::EditToolFilStart : Tmp::EditToolGenStart);
      // Both ends are held against the limits of the start parameter, and a reversed range is
      // refused.
      return d != nullptr && first >= d->min && last <= d->max && first <= last;
    }
    case cmd::kToggleEditor: return b == Tmp::kWaveEditor || b == Tmp::kFilterEditor;
    case cmd::kShiftFilter: return std::abs(a) <= WaveROMVeltrane_c::kFilterPoints - 1;
    case cmd::kTransposeWave: return a >= -9 && a <= 9;  // nine octaves leave nothing of a wave
    case cmd::kMatrixPage: {
      const ParaDesc_c* d = tmp_.getParaSet()->getDesc(Tmp::MatrixSelect);
      // Added in 64 bits so that an extreme a cannot overflow before the sum is compared with the
      // limits.
      const int64_t page = static_cast<int64_t>(tmp_.getValue(0, Tmp::MatrixSelect)) + a;
      return d != nullptr && page >= d->min && page <= d->max;
    }
    default: return true;
  }
}

// Works in two passes over the code. The first switch only decides ownership: a code not listed
// there goes to the base synth, so a new command needs an entry in both switches. After that come
// the common checks, then the second switch does the work. Returns false when a command of this
// class is refused, before anything was changed by it.
bool Veltrane_c::handleCommand(int code, int a, int b, void* item) {
  switch (code) {
    case cmd::kDeleteAssignment: case cmd::kTidyModules: case cmd::kNextWaveform: case cmd::kPreviousWaveform:
    case cmd::kNextFilterShape: case cmd::kPreviousFilterShape: case cmd::kLevelBrowser: case cmd::kBlendBrowser:
    case cmd::kVolumeMono: case cmd::kVolumePoly: case cmd::kClosePage: case cmd::kSoundIdTool: case cmd::kCheckPass:
    case cmd::kConvertBankFolder: case cmd::kRebuildStep: case cmd::kSliderPosition: case cmd::kToolRange:
    case cmd::kToolOff: case cmd::kToggleEditor: case cmd::kShiftFilter: case cmd::kTransposeWave:
    case cmd::kEndCurveEdit: case cmd::kMatrixPage: case cmd::kSoundIdPage: break;
    default: return Synth::handleCommand(code, a, b, item);
  }
  HostCallScope scope(*this);
  // Cleared first, so that the test after the switch answers for a box shown during this command
  // and not for an earlier one.
  messageShown_ = false;
  if (!isOpened() || tmp_.getParaSet() == nullptr || !commandArgumentsValid(code, a, b)) {
    char text[96];
    std::snprintf(text, sizeof text, "Command %d refused: arguments %d, %d", code, a, b);
    globalLog.write(text);
    return false;
  }
  // View and oscillator are read once, before a command can change the editor state they come
  // from. The store may be null, so the cases that use it test it.
  const int view = commandView();
  const int oscillator = selectedOscillator();
  WaveROMVeltrane_c* store = waveStore(oscillator);
  switch (code) {
    case cmd::kDeleteAssignment:
      controllerTable()->deleteEntry(b);
      enableControllerRows();
      refreshEditorPage();
      break;
    case cmd::kTidyModules: tidyUnusedModules(getEditInstrument()); break;
    case cmd::kNextWaveform:
    case cmd::kPreviousWaveform: levelFileStepCommand(b, code == cmd::kNextWaveform, true); break;
    case cmd::kNextFilterShape:
    case cmd::kPreviousFilterShape: levelFileStepCommand(b, code == cmd::kNextFilterShape, false); break;
    // A negative a asks for filter shapes, otherwise for waveforms. Here the oscillator is b,
    // already checked against kWaveStores; the blend browser below ignores b and takes the
    // selected oscillator.
    case cmd::kLevelBrowser: levelBrowserCommand(a < 0, b, false); break;
    case cmd::kBlendBrowser: levelBrowserCommand(a < 0, oscillator, true); break;
    case cmd::kVolumeMono: startOrFinishMono(); break;
    case cmd::kVolumePoly: startOrFinishPoly(); break;
    case cmd::kClosePage: finishBrowser(a, b); break;
    case cmd::kSoundIdTool: soundIdCommand(b); break;
    case cmd::kCheckPass: checkPresetPass(); break;
    case cmd::kConvertBankFolder: convertBankFolder(); break;
    case cmd::kRebuildStep:
      if (store != nullptr) store->idleRebuild();
      break;
    case cmd::kSliderPosition: {
      // A view of -1 is the filter editor, so the position goes to the filter's slider; any other
      // view, including no open editor, goes to the waveform's slider.
      const bool filter = view == -1;
      setPartValue(&tmp_, 0, filter ? Tmp::FilEditSliderPos : Tmp::OscEditSliderPos, a);
      if (EditorLink* link = getEditorLink()) link->markDirty(filter ? tags::kFilterSlider : tags::kWaveSlider, true);
      break;
    }
    case cmd::kToolRange: {
      const bool filter = a == -1;
      setPartValue(&tmp_, 0, filter ? Tmp::EditToolFilStart : Tmp::EditToolGenStart, b / 1024);
      setPartValue(&tmp_, 0, filter ? Tmp::EditToolFilEnd : Tmp::EditToolGenEnd, b % 1024);
      break;
    }
    case cmd::kToolOff:
      setPartValue(&tmp_, 0, Tmp::EditToolOn, 0);
      redraw(tags::kToolStart);
      redraw(tags::kToolEnd);
      break;
    case cmd::kToggleEditor: toggleLevelEditor(b); break;
    case cmd::kShiftFilter: {
      if (store == nullptr) break;
      // The edit is bracketed by two calls, true before and false after. If the first fails the
      // curve is not touched. If it succeeds the closing call runs even when the shift itself is
      // refused, and either failure ends in the same message.
      bool made = recordLevelUndo(oscillator, CurveFilter, true);
      if (made) {
        made = store->shiftFilter(a);
        recordLevelUndo(oscillator, CurveFilter, false);
      }
      if (!made) tellEditRefused("Shift Filter Shape");
      refreshEditorPage();
      break;
    }
    case cmd::kTransposeWave: {
      if (store == nullptr) break;
      // The mix cannot be edited: a command on it acts on Wave B.
      const int curve = clampInt(view, CurveFilter, CurveWaveB);
      // Same undo bracket as for the filter shift. The clamp lets the filter curve through, so
      // this command can also act on the filter, which is why the refusal text depends on the
      // curve.
      bool made = recordLevelUndo(oscillator, curve, true);
      if (made) {
        made = store->transposeOctaves(curve, a);
        recordLevelUndo(oscillator, curve, false);
      }
      if (!made) tellEditRefused(curve == CurveFilter ? "Shift Filter Shape" : "Transpose Wave");
      refreshEditorPage();
      break;
    }
    case cmd::kEndCurveEdit:
      if (store != nullptr && !store->endCurveEdit(clampInt(view, CurveFilter, CurveWaveB), a > 0))
        tellEditRefused("Revert");  // a keep is never refused
      refreshEditorPage();
      break;
    case cmd::kMatrixPage:
      // The sum needs no clamp here because commandArgumentsValid has already refused a page
      // outside the parameter's limits.
      setPartValue(&tmp_, 0, Tmp::MatrixSelect, tmp_.getValue(0, Tmp::MatrixSelect) + a);
      redraw(tags::kMatrixPages);
      break;
    case cmd::kSoundIdPage:
      // The command is a toggle: sent while the sound-id page is open, it closes it.
      if (tmp_.getValue(0, Tmp::GuiEditPage) == Tmp::kPageSoundId) {
        closePage();
        break;
      }
      fillSoundIdHistory();
      setEditorValue(Tmp::GuiEditPage, Tmp::kPageSoundId);
      updatePageFlags();
      refreshEditorPage();
      break;
    default: break;
  }
  // A message box shown meanwhile took the mouse: the editor lets go of every control.
  if (messageShown_) {
    messageShown_ = false;
    redrawEditor();
  }
  return true;
}

// ---- Module files and the "File IO" actions ---------------------------------------------------

void Veltrane_c::moduleFileOperation(Part_c* part, int copy, int operation, const char* moduleName) {
  // Two module names have a folder of their own. For other names the folder stays empty and null
  // is passed on, leaving the choice to the manager. The operation is skipped when there is no
  // manager or no name.
  ModuleManager_c* manager = moduleManager();
  if (manager == nullptr || moduleName == nullptr) return;
  PathName_c folder;
  if (std::string(moduleName) == "Arpeggiator") folder = PathName_c("../Modules/Arpeggiator");
  if (std::string(moduleName) == "ECS") folder = PathName_c("../Modules/ECS MIDI Learn");
  manager->perform(part, copy, operation, moduleName, folder.empty() ? nullptr : &folder);
}

void Veltrane_c::fileIoAction(int n) {
  // n is both the menu's parameter and the address of the module; its value is the action. 40 to
  // 43 are oscillators, 44 to 47 filters, 48 to 59 envelopes, 60 to 64 LFOs and from 65 on FX
  // slots. These numbers are written out below, so moving FileIo means changing them too.
  if (n < Tmp::FileIo || n > Tmp::FileIo + 30 || tmp_.getParaSet() == nullptr) return;
  const int action = tmp_.getValue(0, n);
  VeltraneTone_c& voice = tones_[0];
  if (n <= 43) {
    oscillatorClipboard(n - 40, action);
  } else if (n <= 47) {
    filterClipboard(n - 44, action);
  } else if (n <= 59) {
    const int e = n - 48;
    moduleFileOperation(&voice.envelope[e], 0, action, "Envelope");
    // Runs after the module's own init, which would otherwise overwrite the release values. For
    // example n = 50 is envelope 2 and gets them, while n = 52 is envelope 4, a Cut envelope, and
    // does not.
    if (action == kInit && e < kAmpEnvelopes) initAmpEnvelopeRelease(0, e);
  } else if (n <= 64) {
    const int l = n - 60;
    const int modeIndex = VeltraneGlo_c::LfoMode + l;
    SharedClipboards& c = sharedClipboards();
    if (action == kCopy) {
      ScopedLock_c hold(c.lock);
      if (hold.held()) c.lfoMode = glo_.getValue(0, modeIndex);
    }
    // The mode comes back only with the LFO it was copied with: a clipboard holding another
    // module leaves the LFO as it is.
    if (action == kPaste && ModuleManager_c::clipboardPartId(ModuleManager_c::ClipboardA) == voice.lfo[l].getId()) {
      // The mode is taken out under the lock and applied after it is released, so the reactions
      // setPartValue starts do not run while other instances wait. It stays -1, and the LFO's mode
      // untouched, when none was copied or the lock was not obtained.
      int32_t mode = -1;
      {
        ScopedLock_c hold(c.lock);
        if (hold.held()) mode = c.lfoMode;
      }
      if (mode >= 0) setPartValue(&glo_, 0, modeIndex, mode);
    }
    moduleFileOperation(&voice.lfo[l], 0, action, "LFO");
  } else {
    const int slot = n - 65;
    if (action == kPaste) {
      const int32_t id = ModuleManager_c::clipboardPartId(ModuleManager_c::ClipboardA);
      const int32_t* ids = VeltraneInst_c::kEffectIds;
      // An effect's type number is its position in kEffectIds, so an id found third in the table
      // gives type 2.
      const int32_t* found = std::find(ids, ids + VeltraneInst_c::kEffectTypes, id);
      // A clipboard of another kind leaves the slot's type; the paste then refuses it.
      if (found != ids + VeltraneInst_c::kEffectTypes && matrixEffectType(slot) != found - ids)
        setPartValue(&glo_, 0, VeltraneGlo_c::fxTypeIndex(slot), static_cast<int32_t>(found - ids));
    }
    // Read after the paste step above, which may just have changed the slot's type: the operation
    // must reach the effect instance of the new type. A negative type means there is no effect to
    // act on.
    const int type = matrixEffectType(slot);
    if (type >= 0) moduleFileOperation(instrument_.effectInstance(type, slot), 0, action, "Effect");
  }
}

namespace {

// The parameter ranges a level clipboard covers for oscillator or filter i.
struct LevelRanges {
  int genFirst, genLast, storeFirst, storeLast;
};
// The generator holds the four modules interleaved, so module i starts at first + i and advances
// by four. Each oscillator has a wave store of its own, so the store range does not depend on i: a
// single parameter for a filter, PWaveA to PWaveMix for an oscillator.
LevelRanges levelRanges(bool filter, int i) {
  const GeneratorRange& g = filter ? kFilterRange : kOscillatorRange;
  return filter ? LevelRanges{g.first + i, g.last, WaveROMVeltrane_c::PFilter, WaveROMVeltrane_c::PFilter}
                : LevelRanges{g.first + i, g.last, WaveROMVeltrane_c::PWaveA, WaveROMVeltrane_c::PWaveMix};
}

bool copyLevelModule(ParaSet_c& gen, ParaSet_c& store, const LevelRanges& r, LevelClipboard& target, Lock_c& lock) {
  // Sizing, writing and the later paste must agree on range and step: 4 in the interleaved
  // generator, 1 in the wave store.
  const int32_t genBytes = gen.chunkSize(0, r.genFirst, r.genLast, 4);
  const int32_t storeBytes = store.chunkSize(0, r.storeFirst, r.storeLast, 1);
  if (genBytes <= 0 || storeBytes <= 0) return false;
  // Written aside: a chunk that fails half-way leaves what the clipboard held.
  std::vector<uint8_t> bytes(static_cast<size_t>(genBytes) + static_cast<size_t>(storeBytes) + 512);
  const int32_t g = gen.writeChunk(bytes.data(), genBytes, 0, r.genFirst, r.genLast, 4);
  const int32_t s = store.writeChunk(bytes.data() + genBytes, storeBytes, 0, r.storeFirst, r.storeLast, 1);
  if (g <= 0 || s <= 0) return false;
  // Only the swap needs the lock, since the chunks were written to a local buffer. That buffer was
  // declared before the lock holder, so the old clipboard contents it now owns are freed after the
  // lock is released.
  ScopedLock_c hold(lock);
  if (!hold.held()) return false;
  target.bytes.swap(bytes);
  target.generatorBytes = g;
  target.storeBytes = s;
  return true;
}

}  // namespace

bool Veltrane_c::oscillatorClipboard(int oscillator, int action) { return levelModuleAction(false, oscillator, action); }

bool Veltrane_c::filterClipboard(int filter, int action) { return levelModuleAction(true, filter, action); }

// Shared body of the oscillator and filter menus. Returns true when the action was carried out; a
// bad module number, a missing parameter set, an empty clipboard or an unknown action gives false.
bool Veltrane_c::levelModuleAction(bool filter, int i, int action) {
  if (i < 0 || i >= kWaveStores) return false;
  GenVeltrane_c& gen = tones_[0].generator;
  WaveROMVeltrane_c* store = waveStore(i);
  ParaSet_c* genSet = gen.getParaSet();
  if (genSet == nullptr || store == nullptr || store->getParaSet() == nullptr) return false;
  const LevelRanges r = levelRanges(filter, i);
  SharedClipboards& c = sharedClipboards();
  LevelClipboard& clipboard = filter ? c.filter : c.oscillator;
  // The reactions that follow the module's switch and start phase.
  auto generatorChanged = [&] {
    // Init and paste write straight into the parameter set, past setPartValue, so the reactions
    // have to be started by hand. The start phase belongs to oscillators only.
    updateInstanceOfPart(0, &gen, -1);
    onGlobalParameterChanged(0, &gen, (filter ? GenVeltrane_c::PFilOn : GenVeltrane_c::POn) + i);
    if (!filter) onGlobalParameterChanged(0, &gen, GenVeltrane_c::PPhase + i);
  };
  bool done = false;
  switch (action) {
    case kInit:
      genSet->resetRange(0, r.genFirst, r.genLast, 4);
      generatorChanged();
      // Init leaves the stored curves alone and only returns the mix to 50; for a filter the wave
      // store is not touched.
      if (!filter) setPartValue(store, 0, WaveROMVeltrane_c::PWaveMix, 50);
      done = true;
      break;
    case kCopy: done = copyLevelModule(*genSet, *store->getParaSet(), r, clipboard, c.lock); break;
    case kPaste: {
      LevelClipboard held;
      {
        ScopedLock_c hold(c.lock);
        // Pasting works on a private copy, so another instance may copy meanwhile without changing
        // the bytes being read, and the message box below is not shown under the lock.
        if (hold.held()) held = clipboard;
      }
      // Also the outcome when the lock could not be obtained, as held then stays empty.
      if (held.bytes.empty()) {
        showMessage("Paste", filter ? "The clipboard holds no filter parameters."
                                    : "The clipboard holds no oscillator parameters.");
        break;
      }
      // The values land on this module's parameters whichever module they were copied from.
      genSet->readChunk(held.bytes.data(), held.generatorBytes, 0, r.genFirst, r.genLast, 4);
      store->getParaSet()->readChunk(held.bytes.data() + held.generatorBytes, held.storeBytes, 0, r.storeFirst,
                                     r.storeLast, 1);
      generatorChanged();
      // Both chunks are in place by now. The store is first told that its copy was replaced, then
      // its curves are rebuilt from the new values.
      store->update(UpdateCopyReplaced, 0, -1);
      store->rebuildAll();
      done = true;
      break;
    }
    default: break;
  }
  refreshEditorPage();
  return done;
}

// Writes 1.0, the top of the normalized range, to the three release parameters, so their own units
// do not matter here. An envelope number outside 0 to 3 acts on the nearest Amp envelope.
void Veltrane_c::initAmpEnvelopeRelease(int copy, int envelope) {
  EnvAHDSFR_c& env = tones_[0].envelope[clampInt(envelope, 0, kAmpEnvelopes - 1)];
  for (int p : kReleaseParameters) env.setNormalizedValue(copy, p, 1.0f);
}

// First collects what is in use, then resets the rest. An LFO counts as used when a matrix row has
// it as source, an Amp envelope when it is a source or its oscillator is on. Oscillator, filter
// and Cut envelope go by the oscillator's switch alone.
void Veltrane_c::tidyUnusedModules(int copy) {
  if (matrix_.getParaSet() == nullptr || !matrix_.getParaSet()->isValidCopy(copy)) return;
  // It resets and updates whole modules of the voices, as a load does, from the idle.
  AudioHold hold(*this);
  VeltraneTone_c& voice = tones_[0];
  GenVeltrane_c& gen = voice.generator;
  matrix_.compactRows(copy);

  bool lfoUsed[VeltraneTone_c::kLfos] = {};
  bool ampUsed[kAmpEnvelopes] = {};
  for (int row = 0; row < Matrix_c::kRows; ++row) {
    const int source = matrix_.getValue(copy, Matrix_c::kSourceParam + row);
    const std::string text = VeltraneMatrix_c::sourceCode(source);
    // The digit after "LFO " is counted from 1: "LFO 3" gives '3' - '1' = 2. The length test
    // guards the read of that character, and the range test drops anything that is not a known
    // LFO.
    if (text.compare(0, 4, "LFO ") == 0 && text.size() > 4) {
      const int l = text[4] - '1';
      if (l >= 0 && l < VeltraneTone_c::kLfos) lfoUsed[l] = true;
    }
    for (int k = 0; k < kAmpEnvelopes; ++k)
      if (source == kAmpEnvelopeSource + k) ampUsed[k] = true;
  }
  // The switches are noted before the loop that resets modules, because an oscillator's init
  // resets the generator range that starts at its switch.
  bool oscillatorOn[kAmpEnvelopes] = {};
  for (int k = 0; k < kAmpEnvelopes; ++k) {
    oscillatorOn[k] = gen.getValue(copy, GenVeltrane_c::POn + k) != 0;
    if (oscillatorOn[k]) ampUsed[k] = true;
  }
  for (int k = 0; k < kAmpEnvelopes; ++k) {
    if (oscillatorOn[k]) continue;
    oscillatorClipboard(k, kInit);
    filterClipboard(k, kInit);
    EnvAHDSFR_c& cut = voice.envelope[kCutEnvelopeFirst + k];
    // The pair copy, copy + 1 names a single copy. The update has to follow, as the reset alone
    // does not tell the envelope that its values were replaced.
    cut.resetCopies(copy, copy + 1);
    cut.update(UpdateCopyReplaced, copy, -1);
    refreshEditorPage();
  }
  for (int l = 0; l < VeltraneTone_c::kLfos; ++l) {
    if (lfoUsed[l]) continue;
    voice.lfo[l].resetCopies(copy, copy + 1);
    voice.lfo[l].update(UpdateCopyReplaced, copy, -1);
    refreshEditorPage();
  }
  for (int k = 0; k < kAmpEnvelopes; ++k) {
    if (ampUsed[k]) continue;
    // Reset first, release values second, in the same order as the envelope menu's init.
    moduleFileOperation(&voice.envelope[k], copy, ModuleManager_c::Reset, "Envelope");
    initAmpEnvelopeRelease(copy, k);
  }
  refreshEditorPage();
}

// ---- Editor pages -----------------------------------------------------------------------------

void Veltrane_c::showBrowserPage(int k) {
  // k serves as page number and as index of the parameter that switches the page: a non-zero value
  // there opens page k, zero closes whatever page is open.
  if (k < Tmp::kPageSetup || k > Tmp::kPageSounds || tmp_.getParaSet() == nullptr) return;
  setEditorValue(Tmp::GuiEditPage, tmp_.getValue(0, k) != 0 ? k : Tmp::kPageNone);
  if (k == Tmp::kPageSounds) setEditorValue(Tmp::LoadPageTitle, 1);
  if (k == Tmp::kPageBanks) {
    setEditorValue(Tmp::LoadPageTitle, 0);
    if (FileList_c* banks = bankList(0)) {
      // Taken as a copy because scanFolder works on the very list that owns the folder name.
      const PathName_c folder = banks->folder;
      if (!folder.empty()) banks->scanFolder(folder, true);
    }
  }
  updatePageFlags();
  refreshEditorPage();
}

// Derives the visibility flags from GuiEditPage, so that value must be written before the call. A
// flag's parameter index equals its page number, hence at most one flag becomes 1, and a page
// outside this range clears them all.
void Veltrane_c::updatePageFlags() {
  const int page = tmp_.getValue(0, Tmp::GuiEditPage);
  for (int k = Tmp::SetupVisible; k <= Tmp::SoundSelectorVisible; ++k) setEditorValue(k, page == k ? 1 : 0);
  for (int entry : kPageFlagEntries) redraw(entry);
}

void Veltrane_c::closePage() {
  setEditorValue(Tmp::GuiEditPage, Tmp::kPageNone);
  updatePageFlags();
  refreshEditorPage();
}

void Veltrane_c::chooseWaveDisplay() {
  // The level editors are fixed controls; choosing a curve means pointing their map entry at
  // another store and parameter. Does nothing while no level editor is open.
  const int editor = tmp_.getValue(0, Tmp::EditorOffFilGen);
  if (editor < Tmp::kFilterEditor) return;
  const int show = tmp_.getValue(0, Tmp::ShowWaveform);
  WaveROMVeltrane_c* store = waveStore(clampInt(tmp_.getValue(0, Tmp::OscFilSelect), 0, kWaveStores - 1));
  if (editor == Tmp::kFilterEditor || show < 0) {
    if (EPAS_c* e = mapEntry(tags::kFilterLevelEditor)) {
      e->part = store;
      e->parameter = WaveROMVeltrane_c::PFilter;
    }
  } else if (EPAS_c* e = mapEntry(tags::kWaveLevelEditor)) {
    e->part = store;
    // ShowWaveform counts from PWaveA: 0 binds the editor to PWaveA, 1 to the parameter after it.
    e->parameter = show + WaveROMVeltrane_c::PWaveA;
  }
  refreshEditorPage();
}

void Veltrane_c::toggleLevelEditor(int which) {
  // Normalized values of the three-state editor switch. Asking for the editor that is already
  // shown turns it off; asking for the other one switches over directly.
  constexpr float kOff = 0.0f, kFilterShown = 0.5f, kWaveShown = 1.0f;
  const int editor = tmp_.getValue(0, Tmp::EditorOffFilGen);
  if (which == Tmp::kWaveEditor) {
    if (editor >= Tmp::kWaveEditor) {
      setMappedParameter(tags::kEditorOffFilGen, kOff, true);
    } else {
      // A choice above 1 falls back to 0 before the editor opens, so the binding below lands on
      // PWaveA.
      if (tmp_.getValue(0, Tmp::ShowWaveform) > 1) setPartValue(&tmp_, 0, Tmp::ShowWaveform, 0);
      setMappedParameter(tags::kEditorOffFilGen, kWaveShown, true);
      // Has to come after the switch is set, since chooseWaveDisplay returns at once while the
      // editor is still off.
      chooseWaveDisplay();
    }
  } else if (editor == Tmp::kFilterEditor) {
    setMappedParameter(tags::kEditorOffFilGen, kOff, true);
  } else {
    setMappedParameter(tags::kEditorOffFilGen, kFilterShown, true);
    chooseWaveDisplay();
  }
  refreshEditorPage();
}

void Veltrane_c::finishBrowser(int flag, int guiId) {
  // Flag 0 runs the step that belongs to the given control, such as ending an audition or
  // restoring the wave store. Any other flag skips this; in both cases the page is then closed.
  if (flag == 0) {
    switch (guiId) {
      case 1319:
      case 1320:
        setMappedParameter(tags::kEditorOffFilGen, 0.0f, true);
        refreshEditorPage();
        break;
      case 1345:
      case 1349: endAudition(0); break;
      case 1355:
      case 1366: restoreBrowserWaveStore(); break;
      default: break;
    }
  }
  clearAudition();
  setEditorValue(Tmp::GuiEditPage, Tmp::kPageNone);
  updatePageFlags();
  refreshEditorPage();
}

// ---- The synth's hooks ------------------------------------------------------------------------

void Veltrane_c::openControllerEditor() {
  if (tmp_.getParaSet() == nullptr) return;
  setEditorValue(Tmp::GuiEditPage, Tmp::kPageControllers);
  setEditorValue(Tmp::EcsEditorVisible, 1);
  updatePageFlags();
  enableControllerRows();
  refreshEditorPage();
}

int Veltrane_c::resolveDisplayTarget(int entry, float value) {
  if (entry < tags::kControllerFirst || entry >= kControllerTagsEnd) return Synth::resolveDisplayTarget(entry, value);
  // The integer division drops the position within the row, so every tag of a row leads to the
  // same entry. With a stride of 5, for instance, the tag 13 after the first gives 13 / 5 * 5 =
  // 10, plus 2, so the entry 12 after the first.
  const int editIdx = (entry - tags::kControllerFirst) / tags::kControllerStride * tags::kControllerStride + tags::kControllerFirst + kControllerEditIdxOffset;
  const Parameter_c* p = getMappedParameter(editIdx);
  return p != nullptr ? p->value.load() : 0;
}

bool Veltrane_c::hasPresetPath() {
  std::string display;
  synGloIns().getString(0, SynGloIns_c::PresetDisplay, display);
  const std::string name = bareName(display);
  // An empty name and a lone space both count as no preset.
  return name.size() > 1 || (name.size() == 1 && name[0] != ' ');
}

void Veltrane_c::updatePresetStepEnables() {
  const FileList_c* list = presetList(0);
  if (list == nullptr) return;
  const int p = synGloIns().getValue(getEditInstrument(), SynGloIns_c::ProgramOnGui);
  const int n = list->count();
  // With ten presets, position 0 enables only the next button and position 9 only the previous
  // one. An empty list disables the previous button whatever the position is.
  setEditorValue(Tmp::PrevPresetEnabled, p >= 1 && n >= 1 ? 1 : 0);
  setEditorValue(Tmp::NextPresetEnabled, p < n - 1 ? 1 : 0);
  redraw(tags::kPrevPresetButton);
  redraw(tags::kNextPresetButton);
}

int Veltrane_c::findCurrentPreset() {
  const int found = Synth::findCurrentPreset();
  // Depends on the displayed name, not on whether the search found the preset in the list.
  setEditorValue(Tmp::BrowserOkEnabled, hasPresetPath() ? 1 : 0);
  redraw(tags::kBrowserOk);
  updatePresetStepEnables();
  return found;
}

bool Veltrane_c::stepPreset(int slot, bool up) {
  // The level editor is closed before the base synth changes the sound.
  setMappedParameter(tags::kEditorOffFilGen, 0.0f, true);
  refreshEditorPage();
  return Synth::stepPreset(slot, up);
}

void Veltrane_c::notifyStepPosition(int sequencer) {
  const StepSeq2_c* seq = instrument_.sequencer(sequencer);
  if (seq == nullptr) return;
  const int32_t step = seq->stepPosition();
  redraw(tags::kFirstArpStep + step);
  // The exchange hands each old step to exactly one caller, which redraws it to clear its mark.
  // Going from step 3 to 4 redraws both; a negative value means nothing was drawn yet, and an
  // unchanged step is not redrawn twice.
  const int32_t previous = lastDrawnStep_.exchange(step);
  if (previous >= 0 && previous != step) redraw(tags::kFirstArpStep + previous);
}

void Veltrane_c::onSpecialControl(int control, int x, int y) {
  if (control == tags::kWaveLevelEditor || control == tags::kFilterLevelEditor) {
    EditorLink* link = getEditorLink();
    const int bar = link != nullptr ? link->levelBarAt(control, x, y) : -1;
    // Bars count from 0, while the readout wants a curve index: wave bar 0 is harmonic 1, and
    // filter bar 0 is index 60, which showLevelReadout prints as band 60 - 120 = -60. A bar of -1,
    // also the result without an open editor, shows nothing.
    if (bar >= 0) showLevelReadout(bar + (control == tags::kWaveLevelEditor ? 1 : 60));
    return;
  }
  if ((control >= 1303 && control <= 1306) || (control >= 1504 && control <= 1507)) {
    // Only ever shortens the time the hint has left; a countdown already at 3 or below stays as it
    // is.
    if (valueHintCountdown_ > 3) valueHintCountdown_ = 3;
    return;
  }
  showValueHint(control);
}

void Veltrane_c::showLevelReadout(int index) {
  WaveROMVeltrane_c* store = waveStore(selectedOscillator());
  if (store == nullptr || tmp_.getParaSet() == nullptr) return;
  // The clamp gives a view beyond Wave B the levels of Wave B, as the editing commands do.
  const int view = clampInt(commandView(), CurveFilter, CurveWaveB);
  const int level = readoutDb(store->levelAt(view, index));
  char text[64];
  if (view == CurveFilter)
    std::snprintf(text, sizeof text, "Band %2d Amp %2d dB", index - 120, level);
  else
    std::snprintf(text, sizeof text, "Harm %3d Amp %2d dB Phase %0.2f", index, level, store->phaseAt(view, index));
  // The text is stored before the hint is shown, so the hint does not appear with the previous
  // reading.
  tmp_.getParaSet()->setText(0, Tmp::EditorDataDisp, text);
  showValueHint(tags::kLevelReadout);
  redraw(tags::kValueHint);
}

// ---- The check pass ---------------------------------------------------------------------------

void Veltrane_c::checkPresetPass() {
  // The pass loads preset after preset into the edit slot; the sound being edited comes back.
  EditSlotKeeper_c keeper(*this);
  // The keeper already exists at this point, so leaving early still goes through its destructor,
  // as does stopping at the first preset that fails to load.
  if (!selectListEntry(0, kCheckedBankEntry)) return;
  for (int p = 0; p < kPresetListSize; ++p) {
    if (!loadPresetFromList(0, p)) break;
    matrix_.updateXModUsage();
  }
}

// ---- Commands the level-file and sound-id tools serve -----------------------------------------

void Veltrane_c::levelFileStepCommand(int oscillator, bool next, bool waveform) {
  stepLevelFile(oscillator, next, waveform);
}
void Veltrane_c::levelBrowserCommand(bool filterShape, int oscillator, bool blend) {
  // openLevelBrowser asks whether waveforms are wanted, hence the negation, and it takes the
  // oscillator last.
  openLevelBrowser(!filterShape, blend, oscillator);
}
void Veltrane_c::restoreBrowserWaveStore() { restoreWaveStore(); }
