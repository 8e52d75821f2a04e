// The synth's virtual interface beyond life, map and processing: the operations with their
// base behaviour, and the hooks that the product and the later shell parts fill in.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "framework/CommandCodes.h"
#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "shell/EditorLink.h"
#include "shell/Synth.h"
#include "shell/SysGlo_c.h"
#include "voice/NoteLengthTable.h"

// ---- VST program and chunk calls ------------------------------------------------------------

void Synth::setProgram(VstInt32 program) {
  // Program changes run on the next idle; the idle ring keeps only the newest one. The host
  // reads the number it chose at once (the idle puts the loaded one back if none was loaded).
  if (program >= 0 && program < numPrograms && systemSetting(SysGlo_c::AllowHostProgram, 1) != 0)
    curProgram = program;
  postIdleCommand(cmd::kHostProgram, 0, program);
}

void Synth::setProgramName(char* name) {
  if (name == nullptr) return;
  HostCallScope scope(*this);
  if (registryCount_ < 3) return;
  const PartRegistryRow& row = registryRow(2);
  if (row.paraSet != nullptr) row.paraSet->setText(editInstrument_, 1, name);
  if (row.parts != nullptr && row.parts[0] != nullptr)
    notifyPartParameterChanged(row.parts[0], 1, editInstrument_, 1, 1);
}

void Synth::getProgramName(char* name) {
  if (name == nullptr) return;
  name[0] = '\0';
  if (!opened_.load()) return;
  HostCallScope scope(*this);
  if (hostKind_ == HostKore) runIdle();
  if (!readyForProgramNames(name)) return;
  // The name of the program the host just chose, not of the one before.
  applyWaitingHostProgram();
  copyHostProgramName(currentProgramTitle(), name);
}

// ---- Idle and vendor calls ------------------------------------------------------------------

VstInt32 Synth::fxIdle() {
  HostCallScope scope(*this);
  runIdle();
  return 1;
}

VstIntPtr Synth::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
  HostCallScope scope(*this);
  constexpr VstInt32 kWheelIndex = 0x73744341;  // 'stCA'
  constexpr VstIntPtr kWheelValue = 0x57686565;  // 'Whee'
  if (editor != nullptr && editorLink_ != nullptr && index == kWheelIndex && value == kWheelValue)
    return editorLink_->onWheel(opt) ? 1 : 0;
  return 0;
}

// ---- Operations specified with the interface ------------------------------------------------

void Synth::reinitAll() {
  suspend();
  resetAllParts();
  for (int i = 0; i < instrumentSlots_; ++i) buildInstrumentStore(i);
  for (int i = 0; i < fxStores_; ++i) buildFxStore(i);
  for (int i = 0; i < instrumentSlots_; ++i) loadPresetFromList(i, i);
  resume();
}


float Synth::otherSequencerPhase(int callerSlot, int resolution) {
  for (int i = 0; i < instrumentSlots_; ++i) {
    if (i == callerSlot) continue;
    const float v = instrumentSequencerPhase(i, i < callerSlot, resolution);
    if (std::fabs(v) > 0.001f) return v;
  }
  return 0.0f;
}

void Synth::menuChoiceDone(int, int) {}
int Synth::noteChannel(const NoteC_c& note) { return note.channel; }
int Synth::getInternalBlockSize() const { return blockSize_; }

void Synth::refreshInstruments(int first, int end) {
  for (int i = first; i < end; ++i) instrumentProgramLoaded(i);
}

void Synth::refreshFxSlots(int first, int end) {
  for (int i = first; i < end; ++i) fxProgramLoaded(i);
}

void Synth::initInstrumentParts(int first, int end) {
  for (int i = first; i < end; ++i)
    if (i >= 0 && i < instrumentSlots_) synGloIns_.setValue(i, SynGloIns_c::Edited, i == 0 ? 1 : 0);
  refreshInstruments(first, end);
}

void Synth::initFxParts(int first, int end) { refreshFxSlots(first, end); }

bool Synth::matchAcceptedId(const char* list, int32_t id) const {
  if (list == nullptr) return false;
  const char* p = list;
  while (p[0] != '\0' && p[1] != '\0' && p[2] != '\0' && p[3] != '\0') {
    const auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    const auto high = static_cast<int32_t>((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3));
    const auto low = static_cast<int32_t>((b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0));
    if (high == id || low == id) return true;
    if (p[4] == '\0') return false;
    p += 5;
  }
  return false;
}

bool Synth::acceptsPresetId(int32_t id) const { return matchAcceptedId(kAcceptedIds, id); }

void Synth::updateHostDisplay() {
  if (startupPresetDone_) updateDisplay();
}

void Synth::showMessage(const char* title, const char* text) {
  // A program change applied inside a host's read does not hold that call up with a box: the
  // idle shows it.
  if (hostProgramThread_.load() == std::this_thread::get_id()) {
    leaveLoadMessage(title != nullptr ? title : "", text != nullptr ? text : "", -1);
    return;
  }
  messageShown_ = true;
  showMessageBox(title != nullptr ? title : "", text != nullptr ? text : "", false);
}

void* Synth::dialogOwnerWindow() { return editorLink_ != nullptr ? editorLink_->dialogWindow() : nullptr; }

bool Synth::askInWindow(const plat::MessageBoxRequest& request, int& answer) {
  return editorLink_ != nullptr && editorLink_->askInWindow(request, answer);
}

void Synth::boxNotShown(const plat::MessageBoxRequest& request, int answer) {
  // The bar draws a long notice smaller, on two lines if need be; what matters still comes first.
  if (request.kind == plat::BoxKind::YesNo) {
    showNotice("Not asked: " + request.title +
               (answer == plat::kAnswerYes ? " - taken as Yes" : " - nothing was changed (no dialog can be shown)"));
    return;
  }
  const std::string first = request.text.substr(0, request.text.find('\n'));
  showNotice(first.empty() ? request.title : first);
}

void Synth::openCommandDialog(std::unique_ptr<FileDialog_c> dialog, std::function<void(const PathName_c&)> then) {
  if (!dialog) return;
  bool free = false;
  if (!commandDialogClaimed_.compare_exchange_strong(free, true)) {
    showNotice(dialog->title + ": not opened - a file dialog is open");
    return;
  }
  const FileDialog_c::Progress progress = dialog->start();
  if (progress == FileDialog_c::Progress::Running) {
    showNotice(dialog->openNotice());
    commandDialog_ = std::move(dialog);
    commandDialogThen_ = std::move(then);
    commandDialogRunning_.store(true);  // from here on the idle routine owns it
    return;
  }
  // Answered at once (a test responder, Win32) or no dialog at all.
  PathName_c chosen;
  if (progress == FileDialog_c::Progress::Chosen || progress == FileDialog_c::Progress::Cancelled) dialog->poll(chosen);
  if (progress == FileDialog_c::Progress::Unavailable) showNotice(dialog->unavailableNotice());
  else if (chosen.empty()) showNotice(dialog->noFileNotice());
  dialog.reset();  // writes the folder to remember before the answer is used
  commandDialogClaimed_.store(false);
  if (!chosen.empty() && then) then(chosen);
}

void Synth::pollCommandDialog() {
  if (!commandDialogRunning_.load() || !commandDialog_) return;
  PathName_c chosen;
  if (commandDialog_->poll(chosen) == FileDialog_c::Progress::Running) {
    // The name bar keeps saying so while the dialog is up, after any notice of its own time.
    if (valueHintCountdown_ <= 0) showNotice(commandDialog_->openNotice());
    return;
  }
  // The dialog's notice goes now; what the answer brings (a box, a notice) comes after it.
  if (chosen.empty()) showNotice(commandDialog_->noFileNotice());
  else if (valueHintCountdown_ > 0) valueHintCountdown_ = 0;
  const std::function<void(const PathName_c&)> then = std::move(commandDialogThen_);
  commandDialogThen_ = nullptr;
  commandDialog_.reset();  // writes the folder to remember before the answer is used
  commandDialogRunning_.store(false);
  commandDialogClaimed_.store(false);
  if (!chosen.empty() && then) then(chosen);
}

void Synth::closeCommandDialog() {
  // Only with no idle running (the timer stopped, the editor gone): a dialog still open is
  // closed unanswered (its program ended and waited for) and its answer's work dropped.
  if (!commandDialogRunning_.exchange(false)) return;
  commandDialog_.reset();
  commandDialogThen_ = nullptr;
  commandDialogClaimed_.store(false);
}

void Synth::redrawEditor() {
  if (editorLink_ != nullptr) editorLink_->cancelAllTracking();
}

// ---- Commands -------------------------------------------------------------------------------



// ---- Mute, solo and channels ----------------------------------------------------------------

bool Synth::isSlotSilenced(int) { return false; }
bool Synth::isAltSoloed(int) { return false; }
bool Synth::isAltMuted(int) { return false; }
void Synth::setAltSoloed(int, bool) {}
void Synth::setAltMuted(int, bool) {}

bool Synth::acceptsNote(int slot, const NoteC_c& note) { return instrumentListensOnChannel(note.channel, slot); }


// ---- Hooks of later parts (base: nothing, false, 0 or unchanged) ----------------------------

bool Synth::ignoreUnknownChunk(int32_t, int32_t) { return false; }
int32_t Synth::loadUnknownChunk(int32_t, int32_t, const uint8_t*, int32_t, int) { return -1; }
int32_t Synth::translateChunkTag(int32_t tag) { return tag; }
void Synth::onSpecialControl(int, int, int) {}
void Synth::onBankFolderChosen(const PathName_c&) {}
void Synth::setBankFolder(int, const PathName_c&) {}
void Synth::loadFirstPresets() {}
void Synth::loadBankFromFolder(int, const PathName_c&) {}
void Synth::instrumentProgramLoaded(int) {}
void Synth::fxProgramLoaded(int) {}
void Synth::onFxParameterChanged(int, Part_c*, int) {}

bool Synth::changeReallocates(Part_c*, int) const { return false; }
void Synth::instrumentSlotReloaded(int) {}
void Synth::openControllerEditor() {}
bool Synth::isInstrumentSlotUsed(int) { return true; }
void Synth::createVoices() {}

// ---- Services to parts ----------------------------------------------------------------------


double Synth::noteLengthSeconds(int lengthIndex) { return ::noteLengthSeconds(lengthIndex); }

// ---- Seams of the engine and the later shell parts ------------------------------------------

void Synth::renderInstrument(int, int) {}
void Synth::renderFx(int, int) {}
Lock_c* Synth::instrumentLock(int) { return nullptr; }
Lock_c* Synth::fxLock(int) { return nullptr; }
void Synth::setInstrumentOutputRange(int, int) {}
float Synth::instrumentSequencerPhase(int, bool, int) { return 0.0f; }
