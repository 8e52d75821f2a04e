// The command rings and their drains, the idle routine and its 25 ms timer, and what the
// instruments ask of the synth.
#include <cstdlib>
#include <memory>

#include "framework/CommandCodes.h"
#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "shell/EditorLink.h"
#include "shell/Synth.h"
#include "voice/ECS3_c.h"
#include "voice/Instrument_c.h"

namespace {

RingCommand makeCommand(int code, int a, int b) {
  RingCommand c;
  c.code = static_cast<uint8_t>(code);
  c.a = a;
  c.b = b;
  return c;
}

}  // namespace

// ---- Pushes ---------------------------------------------------------------------------------

bool Synth::pushAudioCommand(const RingCommand& command, int mode) { return audioRing_.push(command, mode); }

bool Synth::pushIdleCommand(const RingCommand& command, int mode) { return idleRing_.push(command, mode); }

bool Synth::postAudioCommand(int code, int a, int b) {
  if (code <= 0 || code > 255) return false;
  return pushAudioCommand(makeCommand(code, a, b), CmdBuffer_c::PushPlain);
}

bool Synth::postIdleCommand(int code, int a, int b) {
  if (code <= 0 || code > 255) return false;
  if (code == cmd::kFeedback && samplesSinceStart_.load() == 0) return false;
  // Only the newest host program change matters.
  const int mode = code == cmd::kHostProgram ? CmdBuffer_c::PushReplace : CmdBuffer_c::PushPlain;
  return pushIdleCommand(makeCommand(code, a, b), mode);
}

// ---- Drains ---------------------------------------------------------------------------------

void Synth::drainAudioCommands() {
  AudioThreadScope audio;
  // At most one ring's worth per block, so handlers that post again cannot keep it busy.
  RingCommand command;
  for (int budget = kRingCapacity; budget > 0 && audioRing_.pop(command); --budget) handleAudioCommand(command);
}

void Synth::drainIdleCommands() {
  RingCommand command;
  for (int budget = kRingCapacity; budget > 0 && idleRing_.pop(command); --budget) handleIdleCommand(command);
}

void Synth::handleAudioCommand(const RingCommand& command) {
  switch (command.code) {
    case 0: return;
    case cmd::kGuiNoteOn:
    case cmd::kGuiNoteOff:
      if (Instrument_c* instrument = instrumentObject(command.a))
        instrument->handleMidiMessage(command.midi, command.code == cmd::kGuiNoteOn);
      return;
    case cmd::kAllVoicesOff: allVoicesOff(); return;
    case cmd::kArpResync: resyncArpeggiators(command.a); return;
    case cmd::kFeedback:
      if (command.b == -1)
        sendAllControllerFeedback();
      else
        sendControllerFeedbackFor(command.a, command.b);
      return;
    default: {
      RingCommand forward = makeCommand(command.code, command.a, command.b);
      forward.c = command.c;
      pushIdleCommand(forward, CmdBuffer_c::PushPlain);
      return;
    }
  }
}

void Synth::handleIdleCommand(const RingCommand& command) {
  switch (command.code) {
    case 0: return;
    case cmd::kUndo:
    case cmd::kRedo:
      undoStep(command.code == cmd::kRedo);
      refreshEditorPage();
      return;
    case cmd::kSetNormalized: {
      auto* part = static_cast<Part_c*>(command.c);
      const auto* value = static_cast<const double*>(command.d);
      if (part == nullptr || value == nullptr) return;
      part->setNormalizedValue(command.a, command.b, static_cast<float>(*value));
      notifyPartParameterChanged(part, command.b, command.a, 0, 1);
      return;
    }
    case cmd::kSetEntryValue: {
      Part_c* part = nullptr;
      int parameter = -1;
      int copy = 0;
      if (isOpened()) resolveMapEntry(command.a, part, parameter, copy);
      if (part != nullptr) part->setValue(copy, parameter, command.b);
      onGlobalParameterChanged(copy, part, parameter);
      notifyParameterChanged(command.a, false, true);
      return;
    }
    case cmd::kHostProgram:
      if (systemSetting(SysGlo_c::AllowHostProgram, 1) != 0) programChange(command.b);
      return;
    case cmd::kProgramOnGui:
    case cmd::kMidiProgram: loadPresetFromList(command.a, command.b); return;
    case cmd::kBankOnGui:
    case cmd::kMidiBank: selectListEntry(command.a, command.b); return;
    case cmd::kGlobalChanged: onGlobalParameterChanged(command.a, static_cast<Part_c*>(command.c), command.b); return;
    case cmd::kEditInstrument: selectEditInstrument(command.a); return;
    case cmd::kErrorMessage: {
      // Without a text of its own the command stands for the load message a program load left.
      if (command.c == nullptr) {
        showPendingLoadMessage();
        return;
      }
      // The text was made for this message and goes with it; the caption is a fixed text.
      const std::unique_ptr<char[]> text(static_cast<char*>(command.c));
      const char* caption = static_cast<const char*>(command.d);
      showErrorBox(caption != nullptr ? caption : "", text.get());
      return;
    }
    default: handleCommand(command.code, command.a, command.b, command.c); return;
  }
}

void Synth::undoStep(bool redo) {
  if (redo)
    undo_.redo();
  else
    undo_.undo();
}

// ---- Idle routine and timer -----------------------------------------------------------------

void Synth::runIdle() {
  // One idle at a time; a nested or concurrent caller returns at once.
  if (idleEntries_.fetch_add(1) != 0) {
    idleEntries_.fetch_sub(1);
    return;
  }
  idleThread_.store(std::this_thread::get_id());
  const plat::DialogOwnerScope dialogs(this);
  // A question refused where none may be asked (the audio thread, a program load) is said
  // where the user looks.
  std::string refused;
  if (ModalGuard_c::takeRefusedQuestion(refused))
    showNotice("Not asked while busy: " + refused + " - nothing was changed (asked while playing or loading)");
  if (timerWanted_.exchange(false) && isOpened() && !idleTimerRunning()) startIdleTimer();
  makePostedHostCalls();
  // The audio thread is never held out for it: blocks meanwhile render as configured.
  if (outputProbeWanted_.exchange(false) && isOpened() && !outputsProbed_.load()) probeOutputs();
  undo_.flush();  // edits the host's threads posted
  bool stateOwned = false;
  {
    // The commands load programs and change parameters: they own the part state meanwhile.
    // Without it (another thread's load outlasted the bounded wait), they wait for the next
    // idle rather than write beside that load.
    const StateScope state(*this);
    stateOwned = state.held();
    if (stateOwned) {
      drainIdleCommands();
      pollCommandDialog();  // a file dialog a command opened: its answer, once given
      // A program load left waiting for its render lock, and a load message no ring carried.
      applyPendingProgramLoads();
      applyDeferredChanges();
    }
  }
  showPendingLoadMessage();
  tellUnsavedSettings();
  if (guiSizeCountdown_ != -1) {
    if (guiSizeCountdown_ == 0 && editorLink_ != nullptr)
      editorLink_->setGuiSize(systemSetting(SysGlo_c::GuiResolution, 0));
    --guiSizeCountdown_;
  }
  tickValueHint();
  {
    // The clients build from the part state (a wave store from its curve texts), which a load
    // on a host thread replaces while it holds the state lock. Without it, they wait for the
    // next idle (at once when the wait above ran out already).
    const StateScope state(*this, !stateOwned);
    if (state.held())
      for (auto& slot : idleClients_)
        if (IdleClient* client = slot.load()) client->onIdle();
  }
  idleThread_.store(std::thread::id());
  idleEntries_.fetch_sub(1);
}

namespace {

// What the idle would run ahead of a waiting host program change for the same reads: the
// changes that decide which program of which list plays, and nothing that asks the user.
bool choosesProgram(const RingCommand& command) {
  switch (command.code) {
    case 0:
    case cmd::kHostProgram:
    case cmd::kMidiProgram:
    case cmd::kProgramOnGui:
    case cmd::kMidiBank:
    case cmd::kBankOnGui:
    case cmd::kEditInstrument: return true;
    default: return false;
  }
}

}  // namespace

void Synth::applyWaitingHostProgram() {
  if (!isOpened() || onHostAudioThread()) return;
  const std::thread::id self = std::this_thread::get_id();
  // Inside this thread's idle the program change is the idle's (it may be running it now);
  // inside this thread's own catching up, the host reads what that brought.
  if (idleThread_.load() == self || hostProgramThread_.load() == self) return;
  RingCommand waiting;
  waiting.code = cmd::kHostProgram;
  if (systemSetting(SysGlo_c::AllowHostProgram, 1) == 0 || !idleRing_.hasPending(waiting)) return;
  // The commands are drained only by the holder of the part state, as the idle drains them.
  const StateScope state(*this);
  if (!state.held()) return;
  struct Marks {
    Synth& s;
    explicit Marks(Synth& owner, std::thread::id self) : s(owner) {
      // An idle that starts meanwhile (the host idling the plug-in from inside the load) waits
      // for the next tick instead of running inside it.
      s.idleEntries_.fetch_add(1);
      s.hostProgramThread_.store(self);
    }
    ~Marks() {
      s.hostProgramThread_.store(std::thread::id());
      s.idleEntries_.fetch_sub(1);
    }
  } marks(*this, self);
  RingCommand command;
  for (int budget = kRingCapacity; budget > 0 && idleRing_.popIf(command, choosesProgram); --budget) {
    handleIdleCommand(command);
    if (command.code == cmd::kHostProgram) return;
  }
}

void Synth::tellUnsavedSettings() {
  const auto tell = [this](RegistryWrites& writes, const char* caption, const char* what) {
    const std::string* valueName = nullptr;
    plat::files::WriteFault fault = plat::files::WriteFault::None;
    if (writes.takeUntold(valueName, fault))
      tellNotSaved(caption, what, PathName_c(registryValueLocation(*valueName)), fault);
  };
  // The first line is what the name bar shows when no box can be: short, the failure first.
  tell(sysGlo_.writes(), "Save Setup", "The setup");
  if (controllerTable_ != nullptr)
    tell(controllerTable_->writes(), "Save Controller Assignments", "The controller assignment table");
}

bool Synth::addIdleClient(IdleClient* client) {
  if (client == nullptr) return false;
  for (auto& slot : idleClients_) {
    IdleClient* expected = nullptr;
    if (slot.compare_exchange_strong(expected, client)) return true;
  }
  return false;
}

// The owner removes a client before destroying it, with the idle timer stopped or from the
// idle's own thread, so no idle is inside onIdle() at the time.
void Synth::removeIdleClient(IdleClient* client) {
  for (auto& slot : idleClients_) {
    IdleClient* expected = client;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void Synth::noteEditorIdle() {
  editorIdleThread_.store(std::this_thread::get_id());
  editorIdleMs_.store(plat::timeMs());
  editorIdleActive_.store(true);
}

bool Synth::editorRunsIdleElsewhere() const {
  // Half a second without the editor's idle hands the commands back to the timer.
  constexpr int32_t kHandOverMs = 500;
  return editorIdleActive_.load() && editorIdleThread_.load() != std::this_thread::get_id() &&
         plat::msDiff(plat::timeMs(), editorIdleMs_.load()) < kHandOverMs;
}

void Synth::timerIdleCallback(void* synth) {
  if (synth == nullptr) return;
  Synth& s = *static_cast<Synth*>(synth);
  // While the editor's window thread runs the idle, the commands are left to it, so that the
  // questions they ask come up in the window.
  if (s.editorRunsIdleElsewhere()) return;
  const DispatchScope dispatch(s, ScopedLock_c::Mode::Try);
  if (!dispatch.held()) return;  // a host call is running: the next tick comes in 25 ms
  HostCallScope scope(s);
  s.runIdle();
}

bool Synth::onHostAudioThread() const {
  if (AudioThreadScope::active()) return true;
  const std::thread::id self = std::this_thread::get_id();
  if (self == creatorThread_) return false;
  for (const auto& t : processingThreads_)
    if (t.load(std::memory_order_relaxed) == self) return true;
  return false;
}

void Synth::noteProcessingThread() {
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& t : processingThreads_)
    if (t.load(std::memory_order_relaxed) == self) return;
  // A thread new to the blocks takes the place of the one that came longest ago.
  processingThreads_[nextProcessingSlot_.fetch_add(1, std::memory_order_relaxed) % kProcessingThreads].store(
      self, std::memory_order_relaxed);
}

VstIntPtr Synth::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Nothing may leave towards the host: a call that runs out of memory part way answers 0,
  // and what it made is freed on the way out (an opening stays undone and is tried again).
  try {
    const plat::DialogOwnerScope dialogs(this);
    return dispatchCall(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

VstIntPtr Synth::dispatchCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effClose:  // deletes the object; close() stops the timer first
    case effProcessEvents:
    case effStartProcess:
    case effStopProcess:
    case effSetBypass:
    case effGetTailSize:
    case effSetProgram:  // posts to the idle ring, which has its own lock
    case effGetProgram:
    case effBeginSetProgram:
    case effEndSetProgram:
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    default: {
      // After a bounded wait the call goes ahead even without the lock: a host call is never
      // refused. The audio thread does not wait at all, since a tick may hold the lock through
      // a program load or a message box.
      const DispatchScope dispatch(*this, onHostAudioThread() ? ScopedLock_c::Mode::Try : ScopedLock_c::Mode::Wait);
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
  }
}

bool Synth::updateDisplay() {
  if (!onHostAudioThread()) return AudioEffectX::updateDisplay();
  hostRequests_.postDisplayUpdate();
  return true;
}

bool Synth::sizeWindow(VstInt32 width, VstInt32 height) {
  if (!onHostAudioThread()) return AudioEffectX::sizeWindow(width, height);
  hostRequests_.postWindowSize(width, height);
  return true;
}

void Synth::masterIdle() {
  if (!onHostAudioThread()) {
    AudioEffectX::masterIdle();
    return;
  }
  hostRequests_.postIdle();
}

void Synth::makePostedHostCalls() {
  int32_t index = 0, width = 0, height = 0;
  bool begin = false;
  while (hostRequests_.takeEdit(index, begin)) callHost(begin ? audioMasterBeginEdit : audioMasterEndEdit, index);
  if (hostRequests_.takeWindowSize(width, height)) AudioEffectX::sizeWindow(width, height);
  if (hostRequests_.takeDisplayUpdate()) AudioEffectX::updateDisplay();
  if (hostRequests_.takeIdle()) AudioEffectX::masterIdle();
}

void Synth::startIdleTimer() {
  // Never from the audio thread: a timer belongs to the thread that starts it. A block that
  // finds it stopped asks the next idle to start it.
  if (AudioThreadScope::active()) {
    timerWanted_.store(true);
    return;
  }
  idleTimer_.start(&Synth::timerIdleCallback, this);
}

void Synth::stopIdleTimer() { idleTimer_.stop(); }

bool Synth::idleTimerRunning() const { return idleTimer_.running(); }

int32_t Synth::systemSetting(int index, int32_t fallback) const {
  if (sysGloPart_ == nullptr || sysGloPart_->getParaSet() == nullptr) return fallback;
  return sysGloPart_->getValue(0, index);
}

// ---- Instruments ----------------------------------------------------------------------------

Instrument_c* Synth::instrumentObject(int slot) const {
  if (instruments_ == nullptr || slot < 0 || slot >= instrumentSlots_) return nullptr;
  return dynamic_cast<Instrument_c*>(instruments_[slot]);
}

void Synth::queueInstrumentMidi(int slot, int frame, const unsigned char bytes[4]) {
  if (Instrument_c* instrument = instrumentObject(slot)) instrument->queueMidiEvent(frame, bytes);
}

int32_t Synth::instrumentNoteId() { return nextChangeStamp(); }

bool Synth::instrumentAcceptsNote(int slot, const NoteC_c& note) { return acceptsNote(slot, note); }

void Synth::instrumentSystemMessage(const unsigned char bytes[4]) { handleSystemMessage(bytes); }

void Synth::instrumentSpecialController(int slot, const unsigned char bytes[4]) {
  handleSpecialController(slot, bytes[0] & 0x0F, bytes[1], bytes[2]);
}

bool Synth::instrumentAcceptsProgramChange() { return systemSetting(SysGlo_c::AcceptProgramChange, 1) != 0; }

bool Synth::instrumentPostIdle(int code, int a, int b, int mode) {
  if (code <= 0 || code > 255) return false;
  return pushIdleCommand(makeCommand(code, a, b), mode);
}

void Synth::instrumentMidiReceived(int slot) {
  // Straight into the set: an indicator, not an edit (no undo, no host automation, no hub).
  if (ParaSet_c* set = synGloIns_.getParaSet()) set->setValue(0, SynGloIns_c::AnyMidiReceived, 1);
  refreshInstrumentRows(slot);
}

void Synth::instrumentKillVoices(int slot) { killInstrumentVoices(slot); }
