// Programs and banks: the host's chunk calls, the per-slot program stores, their application
// to the parts under the slot's render lock, and the notices after a load.
//
// Everything a host or a file hands in is checked before it changes anything: record sizes
// must be at least a header and fit in what remains, a program that cannot be fully read is
// rolled back to the values before it, and a bank that does not parse leaves the sound as it
// was. A program whose render lock stays taken is kept waiting and applied at the next idle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/AllocationShortage.h"
#include "framework/CommandCodes.h"
#include "framework/Lock_c.h"
#include "framework/MemC_c.h"
#include "framework/ParaSet_c.h"
#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "platform/os/Sleep.h"
#include "shell/BankChunk.h"
#include "shell/Synth.h"
#include "voice/Instrument_c.h"
#include "voice/ModalGuard_c.h"

namespace {

constexpr int32_t kParsePending = -2;
constexpr int32_t kParseFailed = -1;
constexpr int kMaxPendingSlots = 64;

// The user's message about a bank that cannot be read (a checkBank answer).
void showBankError(int problem, const chunk::Record& bad) {
  char text[160];
  if (problem == 4) {
    std::snprintf(text, sizeof text, "format mismatch: the bank holds no program");
  } else {
    char tag[5];
    chunk::tagText(bad.tag, tag);
    std::snprintf(text, sizeof text, "format mismatch %s Order %d Size %d", tag, bad.order, bad.size);
  }
  showErrorBox("Bank Load Error", text);
}

// Whether a registry row's chunk belongs in a store of this kind.
bool isStored(const PartRegistryRow& row, int kind) {
  if (row.kind != kind) return false;
  if (row.storeMode == 0) return true;
  return row.storeMode == 2 && row.parts != nullptr && row.parts[0] != nullptr && row.parts[0]->isEnabled();
}

}  // namespace

// ---- Host calls -----------------------------------------------------------------------------

VstInt32 Synth::getChunk(void** data, bool isPreset) {
  if (data == nullptr) return 0;
  *data = nullptr;
  if (!opened_.load()) return 0;
  HostCallScope scope(*this);
  if (hostKind_ == HostKore) runIdle();
  // A host that chose a program and saves at once stores that program's sound with its number.
  applyWaitingHostProgram();
  // The parts are read whole: no change may come in half-way.
  const StateScope state(*this);
  // Changes the audio thread's automation left for the idle (an FX type, the voice count) are
  // already what the host reads back: the store holds them too.
  if (!onHostAudioThread()) applyDeferredChanges();
  if (isPreset) {
    const int32_t n = getProgramChunk(clampSlot(editInstrument_), data);
    return n > 0 ? n : 0;
  }
  return writeBankChunk(data, 0, instrumentSlots_ - 1, 0, fxSlots_ - 1, true, true, true);
}

VstInt32 Synth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  HostCallScope scope(*this);
  runIdle();
  // What comes now replaces whatever an earlier bank left waiting.
  bankRollback_.reset();
  bankRollbackSize_ = 0;
  // Parts reacting to the values being replaced must not ask the user anything.
  ModalGuard_c::LoadingScope loading;
  if (!openIfNeeded()) return 0;
  const int edit = clampSlot(editInstrument_);
  if (isPreset) {
    int32_t r = 0;
    {
      // No block sees the program half applied.
      AudioHold hold(*this);
      // "NotesOn" comes down with the voices, on the audio thread that ends them.
      r = setProgramChunk(edit, data, byteSize, "");
      instrumentProgramLoaded(edit);
    }
    // The host's program is the sound now (a project restored before the first resume).
    if (r > 0) startupPresetDone_ = true;
    // Hosts pass over the answer: without a word the user would hear the sound before the
    // restore and take it for the one saved.
    if (r == 0) showErrorBox("Program Load Error", "format mismatch: the program cannot be read, the sound is kept");
    lastSetChunkTime_ = plat::timeMs();
    return r;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A host may hand back the bank buffer that getChunk gave it; the snapshot below is written
  // into that buffer, so the bank is read from a copy.
  std::unique_ptr<uint8_t[]> own;
  const auto at = reinterpret_cast<std::uintptr_t>(bytes);
  const auto buffer = reinterpret_cast<std::uintptr_t>(bankBuffer_.get());
  constexpr auto kBufferEnd = static_cast<std::uintptr_t>(chunk::kBankBufferBytes);
  if (bankBuffer_ && byteSize > 0 && at >= buffer && at - buffer < kBufferEnd) {
    // A size running past our own buffer cannot be read.
    if (at - buffer + static_cast<std::uintptr_t>(byteSize) <= kBufferEnd)
      own = makeOwnedBuffer<uint8_t>(static_cast<size_t>(byteSize));
    if (!own) {
      lastSetChunkTime_ = plat::timeMs();
      return 0;
    }
    std::memcpy(own.get(), bytes, static_cast<size_t>(byteSize));
    bytes = own.get();
  }
  chunk::Record bad;
  const int problem = checkBank(bytes, byteSize, 0, false, bad);
  if (problem != 0) {
    // A bank too short for one record holds nothing to load: nothing changes, and nothing
    // is asked of the user.
    const bool empty = bytes == nullptr || byteSize < chunk::kHeaderBytes;
    if (problem != 3 && !empty) showBankError(problem, bad);
    lastSetChunkTime_ = plat::timeMs();
    return 0;
  }

  // From the state kept for the way back to the last step after the load, no block runs:
  // none sees the bank half applied.
  AudioHold hold(*this);
  // The state before the load, to go back to when a record turns out unreadable.
  std::unique_ptr<uint8_t[]> before;
  int32_t beforeSize = 0;
  {
    void* out = nullptr;
    const int32_t n = writeBankChunk(&out, 0, instrumentSlots_ - 1, 0, fxSlots_ - 1, true, true, true);
    if (n > 0) before = makeOwnedBuffer<uint8_t>(static_cast<size_t>(n));
    if (before) {
      std::memcpy(before.get(), out, static_cast<size_t>(n));
      beforeSize = n;
    }
  }

  resetAllParts();
  readingBank_ = true;
  int32_t result = readBankChunk(bytes, byteSize, 0, 0, false);
  readingBank_ = false;
  if (result <= 0) {
    result = 0;
    if (beforeSize > 0) {
      resetAllParts();
      readBankChunk(before.get(), beforeSize, 0, 0, false);
    }
  } else if (beforeSize > 0 && anyProgramLoadPending()) {
    bankRollback_ = std::move(before);
    bankRollbackSize_ = beforeSize;
  }
  finishBankLoad();
  lastSetChunkTime_ = plat::timeMs();
  return result;
}

// What follows every bank read: the outputs, preset lists, slots and tuning catch up.
void Synth::finishBankLoad() {
  {
    // The name bar holds what the bank brought: that is what is stored now.
    ScopedLock_c held(nameBarCoverLock_);
    nameBarCover_.on = false;
  }
  // The next idle counts the host's outputs again and re-routes the instrument outputs.
  outputsProbed_.store(false);
  outputProbeWanted_.store(true);
  for (int i = 0; i < instrumentSlots_; ++i) {
    synGloIns_.setValue(i, SynGloIns_c::NotesOn, 0);
    // A bank made under another library root finds the same bank folder and file in ours.
    PathName_c path(getPresetPath(i));
    rebasePresetPath(path);
    refreshPresetList(i, path);
  }
  startupPresetDone_ = true;
  refreshInstruments(0, instrumentSlots_);
  refreshFxSlots(0, fxSlots_);
  if (tuningTable_ != nullptr && tuningTable_->table() != nullptr) {
    // A table no tuning could have made (a note at NaN, infinity or 0 Hz silences the notes
    // on either side of it) is a damaged one: the instrument plays in equal temperament.
    const float hz = tuning::entry(tuningTable_->table(), 0);
    if (!(hz >= 0.01f && hz <= 20000.0f) || !tuning::everyNoteSounds(tuningTable_->table()))
      tuningTable_->buildDefaultTable(false);
    if (tuningPart_ != nullptr) tuningPart_->parameterChanged(0, -1);
  }
  updateReady();
}

// ---- Program chunks -------------------------------------------------------------------------

const MemC_c* Synth::programStore(int slot, int kind) const {
  const std::unique_ptr<MemC_c>* stores = storeArray(kind);
  return stores != nullptr && slot >= 0 && slot < storeCount(kind) ? stores[slot].get() : nullptr;
}

bool Synth::isProgramLoadPending(int slot) const {
  return slot >= 0 && slot < kMaxPendingSlots && pendingLoads_[slot] != 0;
}

bool Synth::anyProgramLoadPending() const {
  for (int slot = 0; slot < instrumentSlots_ && slot < kMaxPendingSlots; ++slot)
    if (pendingLoads_[slot] != 0) return true;
  return false;
}

int32_t Synth::getProgramChunk(int slot, void** data) {
  if (slot < 0 || slot >= instrumentSlots_) return -1;
  if (data == nullptr) return -2;
  *data = nullptr;
  buildInstrumentStore(slot);
  const MemC_c* store = programStore(slot, 0);
  if (store == nullptr || store->data() == nullptr || store->size() < 1) return 0;
  if (!packChunks) {
    *data = store->data();
    return store->size();
  }
  const uint8_t* packed = nullptr;
  const int32_t n = codec_.encode(store->data(), store->size(), &packed);
  if (n <= 0) return 0;
  *data = const_cast<uint8_t*>(packed);
  return n;
}

int32_t Synth::getFxProgramChunk(int slot, void** data) {
  if (slot < 0 || slot >= fxSlots_) return -1;
  if (data == nullptr) return -2;
  *data = nullptr;
  buildFxStore(slot);
  const MemC_c* store = programStore(slot, 1);
  if (store == nullptr || store->data() == nullptr || store->size() < 1) return 0;
  *data = store->data();
  return store->size();
}

int32_t Synth::setProgramChunk(int slot, const void* data, int32_t size, const char* name) {
  if (data == nullptr || size <= 0) return -1;
  // Larger than any program store this product makes (and packs): refused before a copy.
  if (size > chunk::kBankBufferBytes + ProgramCodec::kRawMarkerBytes) return 0;
  if (slot < 0 || slot >= instrumentSlots_ || instruments_ == nullptr || instruments_[slot] == nullptr) return 0;
  AudioHold hold(*this);
  setInstrumentActive(slot, false);
  killInstrumentVoices(slot);
  if (undoRecording) undo_.clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t n = size;
  if (packChunks) {
    n = codec_.decode(static_cast<const uint8_t*>(data), size, &bytes);
    if (n < 0) {
      setInstrumentActive(slot, true);
      return 0;
    }
  }
  int32_t r = 0;
  if (instrumentStoreArray_ != nullptr) r = storeProgram(slot, 0, bytes, n, name);
  setInstrumentActive(slot, true);
  return r > 0 ? size : 0;
}

int32_t Synth::setFxProgramChunk(int slot, const void* data, int32_t size) {
  if (data == nullptr || size <= 0) return -1;
  if (slot < 0 || slot >= fxSlots_ || fxObjects_ == nullptr || fxObjects_[slot] == nullptr) return 0;
  AudioHold hold(*this);
  setFxActive(slot, false);
  // Only this slot's performance state: its parameters are its program's business (the parse
  // resets this slot's copy and no other).
  if (auto* fx = dynamic_cast<Instrument_c*>(fxObjects_[slot])) fx->resetAll();
  const int32_t r = storeProgram(slot, 1, data, size, "");
  setFxActive(slot, true);
  return r > 0 ? r : 0;
}

int32_t Synth::storeProgram(int slot, int kind, const void* data, int32_t size, const char*) {
  if (data == nullptr || size < 1) return -1;
  std::unique_ptr<MemC_c>* stores = storeArray(kind);
  if (stores == nullptr || slot < 0 || slot >= storeCount(kind)) return 0;
  std::unique_ptr<MemC_c> fresh = makeProgramStore(static_cast<const uint8_t*>(data), size);
  if (fresh == nullptr) return 0;
  std::unique_ptr<MemC_c> old = std::move(stores[slot]);
  const bool wasPending = kind == 0 && isProgramLoadPending(slot);
  // A program taken in on its own replaces what a bank left: its way back no longer applies.
  if (!readingBank_) {
    bankRollback_.reset();
    bankRollbackSize_ = 0;
  }
  stores[slot] = std::move(fresh);
  if (kind == 0 && slot < kMaxPendingSlots) pendingLoads_[slot] = 0;
  const int32_t r = kind == 0 ? parseInstrumentProgram(slot) : parseFxProgram(slot);
  if (r == kParseFailed) {
    // Nothing of it was applied: the slot keeps its store (the new one freed here) and its
    // parts their values.
    stores[slot] = std::move(old);
    if (wasPending) pendingLoads_[slot] = 1;
    updateReady();
    return 0;
  }
  old.reset();
  if (r != kParsePending) finishProgramLoad(slot, kind);
  updateReady();
  return size;
}

void Synth::finishProgramLoad(int slot, int kind) {
  if (kind == 0) {
    afterInstrumentProgramLoad(slot);
    instrumentProgramLoaded(slot);
  } else {
    afterFxProgramLoad(slot);
    fxProgramLoaded(slot);
  }
  if (displayRefresh) {
    refreshEditorPage();
    if (hostKind_ != 0) updateHostDisplay();
  }
}

void Synth::clearProgramStore(int slot, int kind) {
  std::unique_ptr<MemC_c>* stores = storeArray(kind);
  if (stores == nullptr || slot < 0 || slot >= storeCount(kind)) return;
  AudioHold hold(*this);
  stores[slot].reset();
  if (kind == 0 && slot < kMaxPendingSlots) pendingLoads_[slot] = 0;
  for (int r = 2; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    if (row.paraSet != nullptr && row.kind == kind && row.paraSet->isValidCopy(slot)) row.paraSet->resetCopy(slot);
  }
  resetPartStates(slot, kind);
  if (kind == 0)
    instrumentProgramLoaded(slot);
  else
    fxProgramLoaded(slot);
}

// ---- Building and parsing stores ------------------------------------------------------------

int32_t Synth::buildInstrumentStore(int slot) {
  if (instrumentSlots_ < 1) return 0;
  return buildProgramStore(clampSlot(slot), 0);
}

int32_t Synth::buildFxStore(int slot) {
  if (fxStores_ < 1) return 0;
  if (slot < 0) slot = 0;
  if (slot >= fxStores_) slot = fxStores_ - 1;
  return buildProgramStore(slot, 1);
}

int32_t Synth::buildProgramStore(int slot, int kind) {
  std::unique_ptr<MemC_c>* stores = storeArray(kind);
  if (stores == nullptr || slot < 0 || slot >= storeCount(kind)) return 0;
  // A program still waiting for its lock is the slot's program: hand that out, not the parts.
  if (kind == 0 && isProgramLoadPending(slot)) {
    applyPendingProgramLoads();
    if (isProgramLoadPending(slot)) return stores[slot] != nullptr ? stores[slot]->size() : 0;
  }
  stores[slot].reset();
  if (kind == 0 && !isInstrumentSlotUsed(slot)) return 0;
  int64_t total = 0;
  for (int r = 2; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    // A part that declares no parameters has nothing to carry (the parser skips it too).
    if (!isStored(row, kind) || row.paraSet == nullptr) continue;
    total += row.paraSet->copyChunkSize(slot);
  }
  if (total > chunk::kBankBufferBytes) return 0;
  std::unique_ptr<MemC_c> store = makeOwned<MemC_c>(static_cast<int32_t>(total));
  if (store == nullptr || (total > 0 && store->data() == nullptr)) return 0;
  if (total >= 4) {
    // A text changed since the sizing above can make a chunk longer or shorter: a store that
    // is not filled exactly by whole chunks is not handed out.
    int32_t at = 0;
    for (int r = 2; r < registryCount_; ++r) {
      const PartRegistryRow& row = registry_[r];
      if (!isStored(row, kind) || row.paraSet == nullptr) continue;
      const int32_t written = row.paraSet->writeCopyChunk(store->data() + at, static_cast<int32_t>(total) - at, slot);
      if (written <= 0) break;
      at += written & ~3;
    }
    if (at != total) return -1;
  }
  stores[slot] = std::move(store);
  return stores[slot]->size();
}

bool Synth::lockForParse(Lock_c* lock) {
  if (programLockWaitMs_ >= Lock_c::kTimeoutMs) return lock->lock();
  const uint32_t start = plat::timeMs();
  while (!lock->tryLock()) {
    if (static_cast<int32_t>(plat::timeMs() - start) >= static_cast<int32_t>(programLockWaitMs_)) return false;
    plat::sleepMs(1);
  }
  return true;
}

int32_t Synth::parseUnderLock(int slot, int kind) {
  Lock_c* lock = kind == 0 ? instrumentLock(slot) : fxLock(slot);
  // A lock without a mutex refuses the audio thread too, so nothing renders meanwhile.
  if (lock == nullptr || !lock->hasHandle()) return parseProgramChunk(slot, kind);
  if (!lockForParse(lock)) {
    // Parsing now would change the parameters under a running render: keep it waiting.
    if (kind == 0 && slot < kMaxPendingSlots) {
      pendingLoads_[slot] = 1;
      return kParsePending;
    }
    return parseProgramChunk(slot, kind);
  }
  const int32_t r = parseProgramChunk(slot, kind);
  lock->unlock();
  return r;
}

int32_t Synth::parseInstrumentProgram(int slot) {
  if (instruments_ == nullptr || instrumentStoreArray_ == nullptr || instrumentSlots_ < 1) return 0;
  slot = clampSlot(slot);
  if (instruments_[slot] == nullptr) return 0;
  return parseUnderLock(slot, 0);
}

int32_t Synth::parseFxProgram(int slot) {
  if (fxObjects_ == nullptr || fxStoreArray_ == nullptr || fxSlots_ < 1) return 0;
  if (slot < 0) slot = 0;
  if (slot >= fxSlots_) slot = fxSlots_ - 1;
  if (fxObjects_[slot] == nullptr) return 0;
  return parseUnderLock(slot, 1);
}

bool Synth::applyPendingProgramLoads() {
  if (!anyProgramLoadPending()) {
    bankRollback_.reset();
    bankRollbackSize_ = 0;
    return true;
  }
  // As every load: no block sees the program half applied.
  AudioHold hold(*this);
  bool left = false;
  const int n = instrumentSlots_ < kMaxPendingSlots ? instrumentSlots_ : kMaxPendingSlots;
  for (int slot = 0; slot < n; ++slot) {
    if (pendingLoads_[slot] == 0) continue;
    Lock_c* lock = instrumentLock(slot);
    const bool held = lock != nullptr && lock->hasHandle() && lock->tryLock();
    if (lock != nullptr && lock->hasHandle() && !held) {
      left = true;
      continue;
    }
    pendingLoads_[slot] = 0;
    const int32_t r = parseProgramChunk(slot, 0);
    if (held) lock->unlock();
    if (r == kParseFailed) {
      // Rolled back: the store no longer describes the parts, so the next hand-out rebuilds it.
      instrumentStoreArray_[slot].reset();
      if (bankRollback_) {
        // It came with a bank that already answered success: the state before that bank
        // comes back whole, not the defaults the bank load began with.
        const std::unique_ptr<uint8_t[]> before = std::move(bankRollback_);
        const int32_t size = bankRollbackSize_;
        bankRollbackSize_ = 0;
        for (int other = 0; other < n; ++other) pendingLoads_[other] = 0;
        ModalGuard_c::LoadingScope loading;
        resetAllParts();
        readingBank_ = true;
        readBankChunk(before.get(), size, 0, 0, false);
        readingBank_ = false;
        finishBankLoad();
        return !anyProgramLoadPending();
      }
      continue;
    }
    finishProgramLoad(slot, 0);
  }
  if (!left) {
    bankRollback_.reset();  // every program of the bank is in
    bankRollbackSize_ = 0;
    updateReady();
  }
  return !left;
}

int32_t Synth::parseProgramChunk(int slot, int kind) {
  ModalGuard_c::LoadingScope loading;
  const MemC_c* store = programStore(slot, kind);
  if (store == nullptr) return 0;
  const uint8_t* data = store->data();
  const int32_t size = data != nullptr ? store->size() : 0;
  if (!chunk::isWellFormed(data, size)) return kParseFailed;

  // Every copy this load touches, as it is now, for the way back. The buffers are borrowed
  // from the last parse and handed back on every way out.
  struct Borrowed {
    Synth& s;
    std::vector<RollbackPart> parts;
    std::vector<uint8_t> bytes;
    explicit Borrowed(Synth& owner)
        : s(owner), parts(std::move(owner.rollbackParts_)), bytes(std::move(owner.rollbackBytes_)) {}
    ~Borrowed() {
      s.rollbackParts_ = std::move(parts);
      s.rollbackBytes_ = std::move(bytes);
    }
  } borrowed(*this);
  std::vector<RollbackPart>& saved = borrowed.parts;
  saved.clear();
  int64_t total = 0;
  for (int r = 2; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    if (row.paraSet == nullptr || row.kind != kind || !row.paraSet->isValidCopy(slot)) continue;
    const int32_t n = row.paraSet->copyChunkSize(slot);
    saved.push_back({row.paraSet, static_cast<int32_t>(total), n});
    total += n;
  }
  std::vector<uint8_t>& bytes = borrowed.bytes;
  if (bytes.size() < static_cast<size_t>(total) + 4) {
    try {
      bytes.resize(static_cast<size_t>(total) + 4);
    } catch (const std::bad_alloc&) {
      return kParseFailed;
    }
  }
  uint8_t* const before = bytes.data();
  // Without a complete way back nothing is applied (a text may have grown since the sizing).
  for (const RollbackPart& s : saved)
    if (s.set->writeCopyChunk(before + s.offset, s.size, slot) <= 0) return kParseFailed;
  for (const RollbackPart& s : saved) s.set->resetCopy(slot);
  if (size < 4) return size;

  bool failed = false;
  chunk::RecordWalker walk(data, size);
  chunk::Record rec;
  while (walk.next(rec)) {
    const int32_t translated = translateChunkTag(rec.tag);
    ParaSet_c* target = nullptr;
    for (int r = 2; r < registryCount_ && target == nullptr; ++r) {
      const PartRegistryRow& row = registry_[r];
      if (row.kind == kind && row.paraSet != nullptr && row.value == rec.order &&
          (row.partId == rec.tag || row.partId == translated))
        target = row.paraSet;
    }
    if (target != nullptr) {
      if (target->readCopyChunk(rec.data, rec.size, slot) != rec.size) {
        failed = true;
        break;
      }
      walk.advance();
      continue;
    }
    const int32_t used = loadUnknownChunk(rec.tag, rec.order, rec.data, rec.size, slot);
    if (used < 0) {
      if (ignoreUnknownChunk(rec.tag, rec.order)) {
        walk.advance();
        continue;
      }
      char tag[5], alias[5];
      chunk::tagText(rec.tag, tag);
      chunk::tagText(translated, alias);
      char text[321];
      std::snprintf(text, sizeof text, "format mismatch %s (%s) Order %d", tag, alias, rec.order);
      leaveLoadMessage("Tarnwel Load Error", text, slot);
      break;
    }
    walk.advance(used);
  }
  if (failed || walk.malformed()) {
    for (const RollbackPart& s : saved) {
      s.set->resetCopy(slot);
      s.set->readCopyChunk(before + s.offset, s.size, slot);
    }
    return kParseFailed;
  }
  return size;
}

void Synth::leaveLoadMessage(const char* title, const std::string& text, int32_t slot) {
  {
    ScopedLock_c held(pendingMessageLock_);
    if (!held.held()) return;
    pendingMessageText_ = text;
    pendingMessageTitle_ = title;
    pendingMessageSlot_ = slot;
    pendingMessage_ = true;
  }
  postIdleCommand(cmd::kErrorMessage, slot, slot);
}

void Synth::showPendingLoadMessage() {
  std::string title, text;
  {
    ScopedLock_c held(pendingMessageLock_);
    if (!held.held() || !pendingMessage_) return;
    pendingMessage_ = false;
    title = pendingMessageTitle_;
    text = pendingMessageText_;
  }
  showMessage(title.c_str(), text.c_str());
}

// ---- Notices after a load -------------------------------------------------------------------

void Synth::resetPartStates(int slot, int kind) {
  if (samplesSinceStart_.load() != 0) postAudioCommand(cmd::kFeedback, -1, -1);
  for (int r = 0; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    if (row.kind != kind || row.parts == nullptr || row.parts[0] == nullptr) continue;
    row.parts[0]->restart();
    row.parts[0]->parameterChanged(slot, -1);
    for (int k = 0; k < row.count; ++k) {
      Part_c* p = row.parts[k];
      if (p == nullptr) break;
      if (p->getInstanceIndex() == slot && p->isActive()) p->update(UpdateCopyReplaced, slot, -1);
    }
  }
}

void Synth::afterInstrumentProgramLoad(int slot) {
  if (instrumentSlots_ < 1) return;
  slot = clampSlot(slot);
  onGlobalParameterChanged(slot, nullptr, -1);
  synGlo_.parameterChanged(slot, -1);
  synGloIns_.parameterChanged(slot, -1);
  if (globalSoundPart == nullptr) return;
  resetPartStates(slot, 0);
  if (voices_ != nullptr) {
    if (voices_[0] == nullptr) return;
    voices_[0]->allParametersChanged(slot);
  }
  if (instruments_ != nullptr && instruments_[slot] != nullptr) {
    instruments_[slot]->allParametersChanged(slot);
    instrumentSlotReloaded(slot);
    patchBay_.fire(slot);
    refreshEditorPage();
  }
}

void Synth::afterFxProgramLoad(int slot) {
  if (fxSlots_ < 1) return;
  if (slot < 0) slot = 0;
  if (slot >= fxSlots_) slot = fxSlots_ - 1;
  onFxParameterChanged(slot, nullptr, -1);
  resetPartStates(slot, 1);
  if (fxObjects_ != nullptr && fxObjects_[slot] != nullptr) fxObjects_[slot]->allParametersChanged(slot);
  refreshEditorPage();
}

// ---- Banks ----------------------------------------------------------------------------------

int32_t Synth::writeBankChunk(void** data, int firstInstrument, int lastInstrument, int firstFx, int lastFx,
                              bool withGlobalSet, bool withGlobalParts, bool withTuning) {
  if (data != nullptr) *data = nullptr;
  if (data == nullptr) return 0;
  if (!bankBuffer_) {
    bankBuffer_ = makeOwnedBuffer<uint8_t>(chunk::kBankBufferBytes);
    if (!bankBuffer_) return 0;
  }
  if (firstInstrument < 0) firstInstrument = 0;
  if (lastInstrument >= instrumentSlots_) lastInstrument = instrumentSlots_ - 1;
  if (firstFx < 0) firstFx = 0;
  if (lastFx >= fxStores_) lastFx = fxStores_ - 1;
  // A store that could not be rebuilt would leave its program out of the bank.
  for (int i = firstInstrument; i <= lastInstrument; ++i)
    if (buildInstrumentStore(i) < 0) return 0;
  for (int k = firstFx; k <= lastFx; ++k)
    if (buildFxStore(k) < 0) return 0;

  ParaSet_c* glo = registryCount_ > 0 ? registry_[0].paraSet : nullptr;
  ParaSet_c* ins = registryCount_ > 1 ? registry_[1].paraSet : nullptr;
  if ((withGlobalSet && glo == nullptr) || ins == nullptr || (withTuning && tuningSet_ == nullptr)) return 0;

  // Size pass with unpacked stores; the writes below check the real sizes again.
  int64_t total = 0;
  if (withGlobalSet) total += glo->copyChunkSize(0);
  for (int i = firstInstrument; i <= lastInstrument; ++i) total += ins->copyChunkSize(i);
  if (withGlobalParts)
    for (int r = 2; r < registryCount_; ++r)
      if (registry_[r].kind == 2 && registry_[r].paraSet != nullptr) total += registry_[r].paraSet->copyChunkSize(0);
  if (withTuning) total += tuningSet_->copyChunkSize(0);
  for (int i = firstInstrument; i <= lastInstrument; ++i)
    if (const MemC_c* s = programStore(i, 0)) total += s->size() + chunk::kHeaderBytes;
  for (int k = firstFx; k <= lastFx; ++k)
    if (const MemC_c* s = programStore(k, 1)) total += s->size() + chunk::kHeaderBytes;
  if (total >= chunk::kBankBufferBytes) return 0;

  uint8_t* const buf = bankBuffer_.get();
  int32_t at = 0;
  // Room for n more bytes, after aligning a record that follows an odd-sized payload.
  auto room = [&](int64_t n) {
    while ((at & 3) != 0 && at < chunk::kBankBufferBytes) buf[at++] = 0;
    return n >= 0 && static_cast<int64_t>(at) + n < chunk::kBankBufferBytes;
  };
  auto setChunk = [&](ParaSet_c* set, int copy, bool setOrder, int32_t order) {
    const int32_t n = set->copyChunkSize(copy);
    if (n <= 0 || !room(n)) return false;
    const int32_t written = set->writeCopyChunk(buf + at, n, copy);
    if (written <= 0) return false;
    if (setOrder) chunk::writeWord(buf + at + 8, order);
    at += written;
    return true;
  };
  auto record = [&](int32_t tag, int32_t order, const uint8_t* payload, int32_t n) {
    if ((payload == nullptr && n > 0) || n < 0 || !room(static_cast<int64_t>(n) + chunk::kHeaderBytes)) return false;
    chunk::writeWord(buf + at, tag);
    chunk::writeWord(buf + at + 4, n + chunk::kHeaderBytes);
    chunk::writeWord(buf + at + 8, order);
    if (n > 0) std::memcpy(buf + at + chunk::kHeaderBytes, payload, static_cast<size_t>(n));
    at += n + chunk::kHeaderBytes;
    return true;
  };

  if (withGlobalSet && !setChunk(glo, 0, false, 0)) return 0;
  {
    // The name bar's set as stored, without a notice it may show now.
    const bool stored = putStoredNameBar();
    bool written = true;
    for (int i = firstInstrument; i <= lastInstrument && written; ++i) written = setChunk(ins, i, true, i - firstInstrument);
    if (stored) putNoticeBack();
    if (!written) return 0;
  }
  if (withGlobalParts)
    for (int r = 2; r < registryCount_; ++r)
      if (registry_[r].kind == 2 && registry_[r].paraSet != nullptr && !setChunk(registry_[r].paraSet, 0, false, 0))
        return 0;
  if (withTuning && !setChunk(tuningSet_, 0, true, 0)) return 0;
  for (int i = firstInstrument; i <= lastInstrument; ++i) {
    const MemC_c* s = programStore(i, 0);
    if (s == nullptr) continue;
    if (s->data() == nullptr || s->size() < 1) return 0;
    const uint8_t* payload = s->data();
    int32_t n = s->size();
    if (packChunks) n = codec_.encode(s->data(), s->size(), &payload);
    // Packing without memory: the record stays, empty, so the rest of the bank is saved.
    if (n <= 0) n = 0;
    if (!record(chunk::kPROG, i - firstInstrument, payload, n)) return 0;
  }
  for (int k = firstFx; k <= lastFx; ++k) {
    const MemC_c* s = programStore(k, 1);
    if (s == nullptr) continue;
    if (s->data() == nullptr || s->size() < 1 || !record(chunk::kFXPG, k - firstFx, s->data(), s->size())) return 0;
  }
  *data = buf;
  return at;
}

int Synth::checkBank(const uint8_t* data, int32_t size, int instrumentBase, bool firstOnly, chunk::Record& bad) {
  bad = chunk::Record{};
  if (data == nullptr || size < chunk::kHeaderBytes) {
    if (data != nullptr && size >= 8) {
      bad.tag = chunk::readWord(data);
      bad.size = chunk::readWord(data + 4);
    }
    return 1;
  }
  // No bank this product writes reaches the size of its bank buffer: a larger one is refused
  // at the record that runs past that size, before anything past it is read or copied (a
  // damaged project must cost neither time nor memory).
  const bool oversized = size > chunk::kBankBufferBytes;
  chunk::RecordWalker walk(data, oversized ? chunk::kBankBufferBytes : size);
  chunk::Record r;
  // A bank carries the program of every slot it was saved from: one cut short before its
  // program record, or whose program record names no slot of ours, is damaged.
  bool program = false;
  while (walk.next(r)) {
    bad = r;
    if (r.tag == chunk::kSYG1) {
      if (registryCount_ < 2 || registry_[1].paraSet == nullptr) return 3;
    } else if (r.tag == chunk::kTUN0) {
      if (tuningSet_ == nullptr) return 3;
    } else if (r.tag == chunk::kPROG || r.tag == chunk::kFXPG) {
      // Records for slots this synth does not have are passed over by the reader.
      const bool used = r.tag == chunk::kPROG ? !(firstOnly && r.order != 0) && instrumentBase + r.order < instrumentSlots_
                                              : r.order < fxSlots_;
      program = program || (used && r.tag == chunk::kPROG);
      const uint8_t* store = r.data + chunk::kHeaderBytes;
      int32_t n = r.size - chunk::kHeaderBytes;
      // An empty program record (its program could not be packed when saved) holds nothing.
      if (n == 0) {
        walk.advance();
        continue;
      }
      if (used && r.tag == chunk::kPROG && packChunks) n = codec_.decode(store, n, &store);
      if (used && (n < 1 || !chunk::isWellFormed(store, n))) return 1;
    } else if (r.tag != chunk::kECS1 && r.tag != chunk::kMID1) {
      bool claimed = false;
      for (int k = 0; k < registryCount_ && !claimed; ++k)
        claimed = registry_[k].partId == r.tag && registry_[k].value == r.order && registry_[k].paraSet != nullptr;
      if (!claimed) return 2;
    }
    walk.advance();
  }
  if (walk.malformed() || oversized) {
    const int32_t at = std::min(walk.position(), size - chunk::kHeaderBytes);
    bad.offset = at;
    bad.tag = chunk::readWord(data + at);
    bad.size = chunk::readWord(data + at + 4);
    bad.order = chunk::readWord(data + at + 8);
    if (bad.order < 0) {
      bad.order = ~bad.order;
      bad.size = unscrambleChunkSize(bad.size);
    }
    return 1;
  }
  return program ? 0 : 4;
}

int32_t Synth::readBankChunk(const void* data, int32_t size, int instrumentBase, int fxBase, bool firstOnly) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  chunk::Record bad;
  const int problem = checkBank(bytes, size, instrumentBase, firstOnly, bad);
  if (problem == 3) return 0;
  if (problem != 0) {
    if (problem == 2 || problem == 4) showBankError(problem, bad);
    updateReady();
    return 0;
  }

  bool failed = false;
  chunk::RecordWalker walk(bytes, size);
  chunk::Record r;
  while (!failed && walk.next(r)) {
    if (r.tag == chunk::kSYG1) {
      ParaSet_c* set = registry_[1].paraSet;
      const int copy = instrumentBase + r.order;
      if (!(firstOnly && r.order != 0) && set->isValidCopy(copy))
        failed = set->readCopyChunk(r.data, r.size, copy) != r.size;
    } else if (r.tag == chunk::kTUN0) {
      if (tuningSet_->isValidCopy(r.order)) failed = tuningSet_->readCopyChunk(r.data, r.size, r.order) != r.size;
    } else if (r.tag == chunk::kPROG) {
      const int slot = instrumentBase + r.order;
      if (!(firstOnly && r.order != 0) && slot < instrumentSlots_ && r.size > chunk::kHeaderBytes)
        failed = setProgramChunk(slot, r.data + chunk::kHeaderBytes, r.size - chunk::kHeaderBytes, "") <= 0;
    } else if (r.tag == chunk::kFXPG) {
      const int slot = fxBase + r.order;
      if (slot < fxSlots_ && r.size > chunk::kHeaderBytes)
        failed = setFxProgramChunk(slot, r.data + chunk::kHeaderBytes, r.size - chunk::kHeaderBytes) <= 0;
    } else if (r.tag != chunk::kECS1 && r.tag != chunk::kMID1) {
      for (int k = 0; k < registryCount_ && !failed; ++k) {
        const PartRegistryRow& row = registry_[k];
        if (row.partId == r.tag && row.value == r.order && row.paraSet != nullptr)
          failed = row.paraSet->readCopyChunk(r.data, r.size, 0) != r.size;
      }
    }
    walk.advance();
  }
  if (failed) {
    updateReady();
    return 0;
  }

  {
    // The final selection steps run with the audio thread held out.
    AudioHold hold(*this);
    selectEditInstrument(synGlo_.getValue(0, SynGlo_c::EditIns));
    curProgram = synGloIns_.getValue(clampSlot(editInstrument_), SynGloIns_c::Program);
    // The solos came with the bank: releasing one later must find them counted.
    soloCounts_[0] = soloedSlots(0, instrumentSlots_ - 1, false);
  }
  updateReady();
  return size;
}

// ---- Undo and routing seams -----------------------------------------------------------------

// Records are posted; off the audio thread they are taken in at once when the history is free.
void Synth::recordUndoValue(int index, Part_c* part, int parameter, float value) {
  undo_.recordValue(index, part, parameter, value);
  if (!onHostAudioThread()) undo_.flush();
}

void Synth::recordUndoText(int entry, Part_c* part, int parameter, const std::string& text) {
  undo_.recordText(entry, part, parameter, text);
  if (!onHostAudioThread()) undo_.flush();
}

void Synth::undoControlTookHold() {
  undo_.startNewEntry();
  if (!onHostAudioThread()) undo_.flush();
}

void Synth::fireAudioRoutesFor(Part_c* part, int copy) { patchBay_.fireFor(part, copy); }

void Synth::setInstrumentActive(int slot, bool on) {
  if (Instrument_c* instrument = instrumentObject(slot)) instrument->setActive(on);
}

void Synth::setFxActive(int slot, bool on) {
  if (fxObjects_ == nullptr || slot < 0 || slot >= fxSlots_) return;
  if (auto* fx = dynamic_cast<Instrument_c*>(fxObjects_[slot])) fx->setActive(on);
}
