// The host-parameter map: host and editor indices to parts, the VST parameter calls, the
// editor-side accessors, links between entries and the notices to the editor.
#include <cstring>
#include <memory>
#include <string>

#include "framework/AllocationShortage.h"
#include "framework/CommandCodes.h"
#include "framework/Lock_c.h"
#include "shell/EditorLink.h"
#include "shell/Synth.h"

namespace {

// entry = index mod 4096 of a host index; -1 for a negative index.
int entryOf(int index) { return index < 0 ? -1 : index % Synth::kHostStride; }

}  // namespace

// ---- Resolving ------------------------------------------------------------------------------

int Synth::clampSlot(int slot) const {
  if (slot < 0) return 0;
  return slot > instrumentSlots_ - 1 ? instrumentSlots_ - 1 : slot;
}

int Synth::resolvedCopy(const EPAS_c& e) const { return e.copy == -1 ? clampSlot(editInstrument_) : e.copy; }

EPAS_c* Synth::mapEntry(int entry) const {
  if (map_ == nullptr || entry < 0 || entry >= kMapEntries) return nullptr;
  return &map_[entry];
}

const int16_t* Synth::linksRow(int entry) const {
  if (links_ == nullptr || entry < 0 || entry > kMapEntries) return nullptr;
  return links_.get() + static_cast<size_t>(entry) * kLinksPerEntry;
}

void Synth::resolveMapEntry(int entry, Part_c*& part, int& parameter, int& copy) const {
  part = nullptr;
  parameter = -1;
  copy = -1;
  const EPAS_c* e = mapEntry(entry);
  if (e == nullptr || e->index != entry) return;
  part = e->part;
  parameter = e->parameter;
  copy = resolvedCopy(*e);
}

void Synth::mapEntryTarget(int entry, Part_c*& part, int& parameter, int& copy) {
  if (opened_.load()) resolveMapEntry(entry, part, parameter, copy);
}

Parameter_c* Synth::getMappedParameter(int entry) {
  if (!opened_.load()) return nullptr;
  Part_c* part;
  int parameter, copy;
  resolveMapEntry(entry, part, parameter, copy);
  if (part == nullptr || parameter == -1) return nullptr;
  return part->getParameter(copy, parameter);
}

bool Synth::isMapEntryHidden(int entry) {
  const EPAS_c* e = opened_.load() ? mapEntry(entry) : nullptr;
  return e != nullptr && e->hidden;
}

// ---- Text to the host -----------------------------------------------------------------------

void Synth::copyHostText(char* dest, const std::string& text, size_t maxChars) {
  if (dest == nullptr) return;
  const size_t n = text.size() < maxChars ? text.size() : maxChars;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// ---- VST parameter calls --------------------------------------------------------------------

// As in the dispatcher, nothing may leave towards the host: a call that fails part way
// answers 0 or changes what it changed so far.
float Synth::getParameter(VstInt32 index) {
  try {
    return getMappedNormalized(index, true);
  } catch (...) {
    return 0.0f;
  }
}

void Synth::setParameter(VstInt32 index, float value) {
  try {
    const plat::DialogOwnerScope dialogs(this);
    const int entry = entryOf(index);
    if (entry < 0 || entry >= kHostParameters) return;
    if (hostKind_ == HostSamplitude && samplesSinceStart_.load() == 0) return;
    setMappedParameter(index, value, true);
  } catch (...) {
  }
}

void Synth::getParameterName(VstInt32 index, char* text) {
  if (text == nullptr) return;
  if (!openIfNeeded()) {
    copyHostText(text, "uninitialized", EPAS_c::kMaxName);
    return;
  }
  HostCallScope scope(*this);
  const EPAS_c* e = mapEntry(entryOf(index));
  if (e == nullptr || e->name == nullptr || e->name[0] == '\0' || e->name[0] == '-')
    copyHostText(text, "hidden/reserved", EPAS_c::kMaxName);
  else
    copyHostText(text, e->name, EPAS_c::kMaxName);
}

void Synth::getParameterLabel(VstInt32 index, char* label) {
  if (label == nullptr) return;
  if (!openIfNeeded()) {
    copyHostText(label, "---", kDisplayChars);
    return;
  }
  HostCallScope scope(*this);
  Part_c* part;
  int parameter, copy;
  resolveMapEntry(entryOf(index), part, parameter, copy);
  std::string unit = "-";
  if (part != nullptr && parameter != -1) {
    unit.clear();
    part->getUnit(copy, parameter, unit);
  }
  copyHostText(label, unit, kDisplayChars);
}

void Synth::getParameterDisplay(VstInt32 index, char* text) {
  if (text == nullptr) return;
  std::string shown;
  if (getMappedDisplay(index, shown)) copyHostText(text, shown, kDisplayChars);
}

bool Synth::beginEdit(VstInt32 index) {
  const int entry = entryOf(index);
  if (entry < 0 || entry >= kHostParameters || audioMaster == nullptr) return false;
  if (onHostAudioThread()) return hostRequests_.postEdit(index, true);
  return callHost(audioMasterBeginEdit, index) != 0;
}

bool Synth::endEdit(VstInt32 index) {
  const int entry = entryOf(index);
  if (entry < 0 || entry >= kHostParameters || audioMaster == nullptr) return false;
  if (onHostAudioThread()) return hostRequests_.postEdit(index, false);
  return callHost(audioMasterEndEdit, index) != 0;
}

// ---- Editor-side accessors ------------------------------------------------------------------

float Synth::getMappedNormalized(int entry, bool hostRead) {
  if (!opened_.load() || entry < 0 || entry >= kMapEntries) return 0.0f;
  HostCallScope scope(*this);
  const EPAS_c* e = mapEntry(entry);
  if (e == nullptr || e->index != entry || e->part == nullptr || e->parameter == -1) return 0.0f;
  const int copy = (hostRead && e->copy == -1) ? 0 : resolvedCopy(*e);
  // A change still waiting for its lock is what the host and the editor were last told.
  float waiting = 0.0f;
  if (deferredValue(entry, copy, waiting)) return waiting;
  return e->part->getNormalizedValue(copy, e->parameter);
}

float Synth::getMappedValue(int entry) { return getMappedNormalized(entry, false); }

bool Synth::getMappedDisplay(int index, std::string& text) {
  if (!openIfNeeded()) return false;
  HostCallScope scope(*this);
  Part_c* part;
  int parameter, copy;
  resolveMapEntry(entryOf(index), part, parameter, copy);
  text = "-";
  if (part != nullptr && parameter != -1) {
    text.clear();
    part->getDisplayText(copy, parameter, text);
  }
  return true;
}

int Synth::resolveDisplayTarget(int, float) { return -1; }

void Synth::getMappedDisplayForValue(int entry, float value, std::string& text) {
  if (!opened_.load()) return;
  const int target = resolveDisplayTarget(entry, value);
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  if (target != -1) resolveMapEntry(target, part, parameter, copy);
  text = "-";
  if (part != nullptr && parameter != -1) {
    text.clear();
    part->formatNormalized(copy, parameter, value, text);
  }
}

float Synth::getMappedStep(int entry, int direction) {
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  if (part == nullptr || parameter == -1) return 0.0f;
  return part->getStep(parameter, direction);
}

void Synth::addModulationToParameter(int entry, int direction) {
  float v = getMappedValue(entry) + getMappedStep(entry, direction);
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  setParameterAutomated(entry, v);
}

void Synth::triggerMappedParameter(int entry) {
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  if (part != nullptr && parameter != -1) part->setValue(copy, parameter, 1);
}

void Synth::getMappedText(int entry, std::string& text) {
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  if (part != nullptr && parameter != -1) part->getString(copy, parameter, text);
}

void Synth::setMappedText(int entry, const std::string& text) {
  const StateScope state(*this);
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  const EPAS_c* e = mapEntry(entry);
  if (part == nullptr || parameter == -1 || e == nullptr || e->hidden) return;
  if (refusesLongText(part, parameter, copy, text)) return;
  if (undoRecording) recordUndoText(entry, part, parameter, text);
  part->setString(copy, parameter, text);
  afterMappedChange(entry, part, parameter, copy);
}

void Synth::replayUndoText(int entry, Part_c* part, int parameter, const std::string& text) {
  const StateScope state(*this);
  Part_c* mapped = nullptr;
  int mappedParameter = -1, copy = -1;
  mapEntryTarget(entry, mapped, mappedParameter, copy);
  if (part == nullptr || (part == mapped && parameter == mappedParameter)) {
    setMappedText(entry, text);
    return;
  }
  // The record read its old text from copy 0.
  part->setString(0, parameter, text);
  afterMappedChange(entry, part, parameter, 0);
}

void Synth::getMappedTextRecord(int entry, PathName_c& path) {
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  if (part != nullptr && parameter != -1) part->getPath(copy, parameter, path);
}

bool Synth::refusesLongText(Part_c* part, int parameter, int copy, const std::string& text) {
  // A text parameter keeps at most kMaxText bytes. A longer text (a path from a file dialog)
  // is refused whole and told: a cut path names another file, which a save would then write.
  const ParaSet_c* set = part->getParaSet();
  const Parameter_c* p = set != nullptr ? set->getParameter(copy, parameter) : nullptr;
  if (p == nullptr || p->type() != ParamType::Text || text.size() <= static_cast<size_t>(Parameter_c::kMaxText))
    return false;
  if (part == &synGloIns_ && parameter == SynGloIns_c::PresetSavePath) {
    // A tool saving through this entry says so itself.
    if (tellSaveFailures) tellNotSaved("Save Sound", "The sound", PathName_c(text), plat::files::WriteFault::NameTooLong);
  } else {
    showNotice(std::string(p->desc != nullptr && p->desc->name != nullptr ? p->desc->name : "Name") +
               ": not taken - the name is too long");
  }
  return true;
}

void Synth::setMappedTextRecord(int entry, const PathName_c& path) {
  const StateScope state(*this);
  Part_c* part = nullptr;
  int parameter = -1, copy = -1;
  mapEntryTarget(entry, part, parameter, copy);
  const EPAS_c* e = mapEntry(entry);
  if (part == nullptr || parameter == -1 || e == nullptr || e->hidden) return;
  if (refusesLongText(part, parameter, copy, path.text())) return;
  part->setPath(copy, parameter, path);
  afterMappedChange(entry, part, parameter, copy);
}

void Synth::setTargetParameter(int entry, Part_c* part, int copy, int parameter, float value) {
  // Learned controllers arrive on the audio thread, which never waits for an editor's edit.
  applyParameterChange(entry, part, copy, parameter, value, false, true);
}

// ---- The write path -------------------------------------------------------------------------

void Synth::setMappedParameter(int index, float value, bool recordUndo) {
  if (!opened_.load() || index < 0) return;
  const int entry = entryOf(index);
  const int slot = clampSlot(index / kHostStride);
  const EPAS_c* e = mapEntry(entry);
  if (e == nullptr || entry == reservedEntry || e->hidden) return;
  Part_c* part;
  int parameter, copy;
  resolveMapEntry(entry, part, parameter, copy);
  if (parameter == -1 || part == nullptr) return;
  HostCallScope scope(*this);
  if (e->copy == -1) copy = slot;
  // Host automation on the host's audio thread only tries the slot's lock.
  applyParameterChange(entry, part, copy, parameter, value, true, onHostAudioThread(),
                       undoRecording && recordUndo ? index : -1);
  if (samplesSinceStart_.load() != 0) postAudioCommand(cmd::kFeedback, copy, entry);
}

bool Synth::changeTarget(Part_c* part, int copy, int& kind, Lock_c*& lock) {
  kind = getPartRowKind(part->getParaSet());
  lock = nullptr;
  if (kind != 0 && kind != 1) return true;
  Part_c* owner = nullptr;
  if (kind == 0 && instruments_ != nullptr && copy >= 0 && copy < instrumentSlots_) owner = instruments_[copy];
  if (kind == 1 && fxObjects_ != nullptr && copy >= 0 && copy < fxSlots_) owner = fxObjects_[copy];
  if (owner == nullptr) return false;
  lock = kind == 0 ? instrumentLock(copy) : fxLock(copy);
  return true;
}

void Synth::makeChange(int entry, Part_c* part, int kind, int copy, int parameter, float value, int undoIndex) {
  // The value before the change, read under the same lock as every other write of it.
  if (undoIndex >= 0) recordUndoValue(undoIndex, part, parameter, value);
  part->setNormalizedValue(copy, parameter, value);
  updatePartInstance(copy, entry, parameter);
  if (kind == 1)
    onFxParameterChanged(copy, part, parameter);
  else
    onGlobalParameterChanged(copy, part, parameter);
}

void Synth::applyParameterChange(int entry, Part_c* part, int copy, int parameter, float value, bool withLinks,
                                 bool tryOnly, int undoIndex) {
  if (part == nullptr || !opened_.load()) return;
  int kind = 0;
  Lock_c* lock = nullptr;
  if (!changeTarget(part, copy, kind, lock)) return;
  // The part state's owner first (a load may be resetting what the change reallocates). The
  // audio thread only tries it; a change that does not get it waits its turn, as below.
  // A change that reallocates is never made on the audio thread: the idle routine makes it.
  if (tryOnly && onHostAudioThread() && changeReallocates(part, parameter)) {
    deferChange(entry, copy, value, withLinks, undoIndex >= 0);
    return;
  }
  const StateScope state(*this, tryOnly);
  if (!state.held()) {
    deferChange(entry, copy, value, withLinks, undoIndex >= 0);
    return;
  }
  // A lock without a mutex guards nothing (loads parse without it too).
  if (lock != nullptr && !lock->hasHandle()) lock = nullptr;
  bool held = false;
  if (tryOnly && lock != nullptr) {
    // The audio thread never waits, and never writes under a load or an undo replay that
    // holds the lock: the change waits its turn behind any change still waiting.
    if (!applyDeferredChanges() || !(held = lock->tryLock())) {
      deferChange(entry, copy, value, withLinks, undoIndex >= 0);
      return;
    }
  } else if (lock != nullptr) {
    // A lock that is not obtained in time does not stop the change.
    held = lock->lock();
  }
  makeChange(entry, part, kind, copy, parameter, value, undoIndex);
  if (held) lock->unlock();
  notifyParameterChanged(entry, withLinks, true);
}

// ---- Deferred changes -----------------------------------------------------------------------

bool Synth::allocateDeferredChanges() {
  int copies = instrumentSlots_ > fxSlots_ ? instrumentSlots_ : fxSlots_;
  if (copies < 1) copies = 1;
  if (deferredValues_ && deferredOrder_ && deferredCopies_ == copies) return true;
  const size_t keys = static_cast<size_t>(kMapEntries) * static_cast<size_t>(copies);
  deferredValues_ = makeOwnedArray<std::atomic<uint64_t>>(keys);
  deferredOrder_ = makeOwned<PostRing_c<int32_t>>(static_cast<uint32_t>(keys));
  deferredCount_.store(0);
  const bool ok = deferredValues_ && deferredOrder_ && deferredOrder_->valid();
  deferredCopies_ = ok ? copies : 0;
  return ok;
}

void Synth::discardDeferredChanges() {
  if (!deferredOrder_ || !deferredValues_ || deferredTaker_.exchange(true)) return;
  int32_t key = 0;
  while (deferredOrder_->pop(key)) {
    if (deferredValues_[key].exchange(0) != 0) deferredCount_.fetch_sub(1);
  }
  deferredTaker_.store(false);
}

bool Synth::deferChange(int entry, int copy, float value, bool withLinks, bool recordUndo) {
  if (!deferredValues_ || !deferredOrder_ || entry < 0 || entry >= kMapEntries || copy < 0 || copy >= deferredCopies_)
    return false;
  const int32_t key = copy * kMapEntries + entry;
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint64_t state =
      kDeferredQueued | (withLinks ? kDeferredLinks : 0) | (recordUndo ? kDeferredUndo : 0) | uint64_t{bits};
  // A key already waiting keeps its place and takes the newer value.
  if ((deferredValues_[key].exchange(state) & kDeferredQueued) != 0) return true;
  deferredCount_.fetch_add(1);
  // Never full: it holds at most one place per key.
  return deferredOrder_->post(key);
}

bool Synth::deferredValue(int entry, int copy, float& value) const {
  if (!deferredValues_ || entry < 0 || entry >= kMapEntries || copy < 0 || copy >= deferredCopies_) return false;
  const uint64_t state = deferredValues_[copy * kMapEntries + entry].load();
  if ((state & kDeferredQueued) == 0) return false;
  const auto bits = static_cast<uint32_t>(state);
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool Synth::applyDeferredChanges() {
  if (deferredCount_.load() == 0) return true;
  if (!deferredOrder_ || !deferredValues_ || !opened_.load()) return false;
  // Only tried: the audio thread and the idle make them when no load or change holds the state.
  const StateScope state(*this, true);
  if (!state.held() || deferredTaker_.exchange(true)) return false;
  const bool audioThread = onHostAudioThread();
  int32_t key = 0;
  while (deferredOrder_->front(key)) {
    const int entry = key % kMapEntries;
    const int copy = key / kMapEntries;
    const EPAS_c* e = mapEntry(entry);
    Part_c* part = e != nullptr ? e->part : nullptr;
    // A change that reallocates waits for the idle routine, and every later one behind it.
    if (audioThread && part != nullptr && changeReallocates(part, e->parameter)) break;
    int kind = 0;
    Lock_c* lock = nullptr;
    const bool target = part != nullptr && e->parameter >= 0 && changeTarget(part, copy, kind, lock);
    if (lock != nullptr && !lock->hasHandle()) lock = nullptr;
    const bool held = target && lock != nullptr && lock->tryLock();
    // Still taken: this change and every later one wait for the next block or idle.
    if (target && lock != nullptr && !held) break;
    deferredOrder_->pop(key);
    const uint64_t state = deferredValues_[key].exchange(0);
    if (target && (state & kDeferredQueued) != 0) {
      const auto bits = static_cast<uint32_t>(state);
      float value = 0.0f;
      std::memcpy(&value, &bits, sizeof value);
      const int undoIndex = (state & kDeferredUndo) != 0 ? entry + kHostStride * copy : -1;
      makeChange(entry, part, kind, copy, e->parameter, value, undoIndex);
    }
    if (held) lock->unlock();
    // Counted out only once made: "no change waiting" then means every one of them is in place,
    // not merely taken by a thread still making it.
    deferredCount_.fetch_sub(1);
    if (target) notifyParameterChanged(entry, (state & kDeferredLinks) != 0, true);
  }
  deferredTaker_.store(false);
  return deferredCount_.load() == 0;
}

void Synth::updatePartInstance(int copy, int entry, int parameter) {
  const EPAS_c* e = mapEntry(entry);
  if (e != nullptr) updateInstanceOfPart(copy, e->part, parameter);
}

void Synth::updateInstanceOfPart(int copy, Part_c* part, int parameter) {
  const int r = findRegistryRow(part);
  if (r < 0) return;
  const PartRegistryRow& row = registryRow(r);
  for (int k = 0; row.parts != nullptr && k < row.count; ++k) {
    Part_c* p = row.parts[k];
    if (p == nullptr) break;
    if (p->getInstanceIndex() == copy) p->update(UpdateParameterChanged, copy, parameter);
  }
}

void Synth::afterMappedChange(int entry, Part_c* part, int parameter, int copy) {
  if (parameter != -1) {
    updateInstanceOfPart(copy, part, parameter);
    const int r = findRegistryRow(part);
    if (r >= 0 && registryRow(r).kind == 1)
      onFxParameterChanged(copy, part, parameter);
    else
      onGlobalParameterChanged(copy, part, parameter);
    notifyParameterChanged(entry, true, true);
    if (hostKind_ == HostLive) updateHostDisplay();
  }
  const EPAS_c* e = mapEntry(entry);
  if (e != nullptr && part != &synGlo_ && part != sysGloPart_ && e->copy >= 0 && e->copy != editInstrument_ &&
      e->select)
    selectEditInstrument(e->copy);
}

void Synth::setParameterAutomated(VstInt32 entry, float value) {
  if (entry < 0 || entry >= kMapEntries || map_ == nullptr) return;
  Part_c* part = nullptr;
  int parameter = -1, copy = 0;
  if (opened_.load()) resolveMapEntry(entry, part, parameter, copy);
  if (copy < 0) copy = 0;
  const int hostIndex = entry + kHostStride * copy;
  if (part == &synGloIns_ && (parameter == SynGloIns_c::Solo || parameter == SynGloIns_c::Mute)) {
    // Mute and solo never reach host automation.
    setMappedParameter(hostIndex, value, false);
  } else if (entry >= kHostParameters) {
    setMappedParameter(hostIndex, value, true);
    // An editor entry that stands for a host entry (a selector's on/off toggle of a slot or
    // an oscillator): the host hears of the change as one gesture on the entry it knows.
    if (const int alias = hostAliasOf(entry); alias >= 0) {
      const int aliasIndex = alias + kHostStride * copy;
      beginEdit(aliasIndex);
      callHost(audioMasterAutomate, aliasIndex, 0, nullptr, value);
      endEdit(aliasIndex);
    }
  } else {
    AudioEffectX::setParameterAutomated(hostIndex, value);
  }
  const EPAS_c& e = map_[entry];
  if (part != nullptr && part != &synGlo_ && part != sysGloPart_ && e.copy >= 0 && e.copy != editInstrument_ &&
      e.select)
    selectEditInstrument(e.copy);
  showValueHint(entry);
}

void Synth::linkHostAliases() {
  hostAliases_.assign(kMapEntries, -1);
  if (map_ == nullptr) return;
  for (int entry = kHostParameters; entry < kMapEntries; ++entry) {
    const EPAS_c& e = map_[entry];
    if (e.index != entry || e.part == nullptr || e.parameter == -1) continue;
    for (int h = 0; h < kHostParameters; ++h) {
      const EPAS_c& x = map_[h];
      // The same copy, or one of the two follows the edit instrument (an editor tag of an
      // instrument part addresses the edit instrument; the host entry copy 0).
      const bool sameCopy = x.copy == e.copy || x.copy == -1 || e.copy == -1;
      if (x.index == h && !x.hidden && x.part == e.part && x.parameter == e.parameter && sameCopy) {
        hostAliases_[static_cast<size_t>(entry)] = static_cast<int16_t>(h);
        break;
      }
    }
  }
}

int Synth::hostAliasOf(int entry) const {
  if (entry < kHostParameters || entry >= kMapEntries || hostAliases_.empty()) return -1;
  return hostAliases_[static_cast<size_t>(entry)];
}

// ---- Touch and edit instrument --------------------------------------------------------------

void Synth::parameterTouched(int entry) {
  const EPAS_c* e = mapEntry(entry);
  if (e == nullptr) return;
  const int copy = e->copy == -1 ? editInstrument_.load() : e->copy;
  controllerTargetTouched(copy, entry);
  if (undoRecording) undoControlTookHold();
  touchedEntry_ = entry;
}

void Synth::parameterReleased(int entry) {
  if (mapEntry(entry) == nullptr) return;
  if (valueHintCountdown_ > 160) valueHintCountdown_ = 160;
  touchedEntry_ = -1;
}

void Synth::selectEditInstrument(int slot) {
  slot = clampSlot(slot);
  if (slot == editInstrument_) return;
  editInstrument_ = slot;
  synGlo_.setValue(0, SynGlo_c::EditIns, slot);
  if (editorLink_ != nullptr) editorLink_->editInstrumentChanged(slot);
  curProgram = synGloIns_.getValue(slot, SynGloIns_c::Program);
  for (int i = 0; i < instrumentSlots_; ++i) synGloIns_.setValue(i, SynGloIns_c::Edited, i == slot ? 1 : 0);
  refreshEditorPage();
  if (initialising_.load() == 0) updateHostDisplay();
}

int Synth::getEditInstrument() const { return editInstrument_; }

// ---- Links ----------------------------------------------------------------------------------

void Synth::addLink(int a, int b) {
  if (links_ == nullptr || a < 0 || a >= kMapEntries || b < -1 || b >= kMapEntries) return;
  int16_t* row = links_.get() + static_cast<size_t>(a) * kLinksPerEntry;
  for (int i = 0; i < kLinksPerEntry; ++i) {
    if (row[i] == kFreeLink) {
      row[i] = static_cast<int16_t>(b);
      return;
    }
  }
}

void Synth::linkPair(int a, int b) {
  addLink(a, b);
  addLink(b, a);
}

void Synth::linkTriple(int a, int b, int c) {
  addLink(a, b);
  addLink(a, c);
  addLink(b, a);
  addLink(b, c);
  addLink(c, a);
  addLink(c, b);
}

void Synth::linkGroup(const int32_t* list) {
  if (list == nullptr) return;
  int n = 0;
  while (n < kMapEntries && list[n] >= 0) ++n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) addLink(list[i], list[j]);
}

void Synth::linkDuplicateEntries(Part_c* part, int copy, int parameter, int n) {
  if (n < 0 || n >= kMapEntries || part == nullptr || map_ == nullptr || links_ == nullptr) return;
  for (int i = 0; i < kMapEntries; ++i) {
    const EPAS_c& e = map_[i];
    if (i == n || e.part != part || e.copy != copy || e.parameter != parameter) continue;
    int16_t* row = links_.get() + static_cast<size_t>(i) * kLinksPerEntry;
    int k = 0;
    while (k < kLinksPerEntry && row[k] != kFreeLink) ++k;
    if (k == kLinksPerEntry) return;  // a full row ends the scan
    row[k] = static_cast<int16_t>(n);
  }
}

// ---- Notices to the editor ------------------------------------------------------------------

void Synth::notifyParameterChanged(int entry, bool immediate, bool withLinks) {
  if (editorLink_ == nullptr) return;
  editorLink_->markDirty(entry, immediate);
  if (!withLinks) return;
  const int16_t* row = linksRow(entry);
  for (int i = 0; row != nullptr && i < kLinksPerEntry && row[i] >= -1; ++i) {
    if (row[i] == -1)
      refreshEditorPage();
    else
      editorLink_->markDirty(row[i], immediate);
  }
}

void Synth::notifyPartParameterChanged(Part_c* part, int parameter, int copy, int immediate, int withLinks) {
  if (map_ == nullptr || part == nullptr) return;
  for (int i = 0; i < kMapEntries; ++i) {
    const EPAS_c& e = map_[i];
    if (e.part != part || e.parameter != parameter) continue;
    if (e.copy == copy || (e.copy == -1 && copy == editInstrument_))
      notifyParameterChanged(i, immediate != 0, withLinks != 0);
  }
}

void Synth::notifyStepPosition(int step) {
  step = step < 0 ? 0 : (step > 3 ? 3 : step);
  if (watchedStepEntries[step] >= 0) notifyParameterChanged(watchedStepEntries[step], false, true);
}

void Synth::refreshEditorPage() {
  if (editorLink_ != nullptr) editorLink_->requestFullRedraw();
}
