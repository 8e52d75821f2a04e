// The synth object's life: entry, construction, open, close, suspend, resume, rates, the
// part registry and the identity answers.
#include "shell/Synth.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/AllocationShortage.h"
#include "framework/MemC_c.h"
#include "platform/os/Clock.h"
#include "platform/os/Random.h"
#include "platform/os/Sleep.h"
#include "shell/ModuleManager_c.h"
#include "voice/ECS3_c.h"
#include "voice/SharedBlocks.h"

namespace {

constexpr int32_t kEmptyPartId = 0x20202020;  // "    "

// The answer for a row out of range. It lives at file scope, made when the library loads: a
// row owns its array, so a function-local one would be made (a guard taken, its destructor
// registered, which may allocate) on the first call, and that call can come from the audio
// thread (a tempo change).
const PartRegistryRow kNoRow{};

void copyBounded(char* dest, const char* src, size_t capacity) {
  if (dest == nullptr || capacity == 0) return;
  std::snprintf(dest, capacity, "%s", src != nullptr ? src : "");
}

}  // namespace

// ---- Entry ----------------------------------------------------------------------------------

AEffect* pluginEntry(audioMasterCallback audioMaster, SynthFactory factory) {
  if (audioMaster == nullptr || factory == nullptr) return nullptr;
  if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  // A creation without the memory it needs answers no effect: nothing may leave the entry
  // towards the host, and what was made is gone again by then. That includes an object made
  // whole but for an allocation it would have done without.
  const uint32_t refused = AllocationShortage::count();
  std::unique_ptr<Synth> synth;
  try {
    synth = factory(audioMaster);
  } catch (...) {
    return nullptr;
  }
  if (synth == nullptr) return nullptr;
  if (!synth->constructedOk() || AllocationShortage::count() != refused) return nullptr;
  // The effect record crosses the binary interface as a plain pointer: from here the host owns
  // the object, and its close (effClose) deletes it.
  return synth.release()->getAeffect();
}

// ---- Construction and destruction -----------------------------------------------------------

Synth::Synth(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kPrograms, kHostParameters) {
  initialising_.fetch_add(1);
  rate_ = -1.0f;
  inverseRate_ = 0.0;
  tuningPart_ = &tuning_;
  tuningTable_ = &tuning_;
  // A refused tuning file is told after the load, by the idle routine.
  tuning_.setRefusalListener([this](const std::string& text) { leaveLoadMessage("Tuning Load Error", text, -1); });
  std::memset(&timeInfo_, 0, sizeof timeInfo_);
  // A construction that runs out of memory part way leaves what it made to the members that
  // own it (the destructor does not run for it).
  setOutputConfig(2, 0, 0);
  createControllerParts();
  allocateSlotTables();
  if (bankLists_ == nullptr || presetLists_ == nullptr || savedMuteStates_ == nullptr) {
    initialising_.fetch_sub(1);
    return;
  }
  for (ValueHint& h : valueHints_) h = ValueHint{-1, 0, instrumentSlots_, 0, 3};

  // The shared tempo is left as it is: other instances may be playing at it.
  plat::seedRand15(plat::timeMs());

  hostKind_ = HostOther;
  if (audioMaster != nullptr) {
    isSynth(true);
    programsAreChunks(true);
    canProcessReplacing(true);
  }
  detectHost();
  constructedOk_ = true;
  initialising_.fetch_sub(1);
}

Synth::~Synth() {
  stopIdleTimer();
  closeCommandDialog();
  if (map_ != nullptr || links_ != nullptr || instruments_ != nullptr) releaseAll();
  destroyControllerParts();
  // The slot, output and input tables go with their owners.
}

void Synth::allocateSlotTables() {
  const size_t n = static_cast<size_t>(instrumentSlots_);
  bankLists_ = makeOwnedArray<FileList_c>(n);
  presetLists_ = makeOwnedArray<FileList_c>(n);
  savedMuteStates_ = makeOwnedArray<int32_t>(n);
}

void Synth::configureInstrumentSlots(int n) {
  if (n < 1 || opened_.load() || map_ != nullptr) return;
  instrumentSlots_ = n;
  instrumentStores_ = n;
  bankLists_.reset();
  presetLists_.reset();
  savedMuteStates_.reset();
  allocateSlotTables();
  constructedOk_ = bankLists_ != nullptr && presetLists_ != nullptr && savedMuteStates_ != nullptr;
  for (ValueHint& h : valueHints_) h.endInstrument = n;
}

void Synth::configureFxSlots(int n) {
  if (n < 0 || opened_.load() || map_ != nullptr) return;
  fxSlots_ = n;
  fxStores_ = n;
}

// ---- Open and close -------------------------------------------------------------------------

bool Synth::allocateOpenTables() {
  if (map_ == nullptr) {
    map_ = makeOwnedBuffer<EPAS_c>(kMapEntries);
    if (map_ == nullptr) return false;
  }
  if (links_ == nullptr) {
    const size_t n = static_cast<size_t>(kMapEntries + 1) * kLinksPerEntry;
    links_ = makeOwnedBuffer<int16_t>(n);
    if (links_ == nullptr) return false;
    for (size_t i = 0; i < n; ++i) links_[i] = kFreeLink;
  }
  return true;
}

void Synth::open() {
  if (opened_.load()) return;
  // Lowered on every way out, a failure included.
  struct Initialising {
    std::atomic<int32_t>& counter;
    explicit Initialising(std::atomic<int32_t>& c) : counter(c) { counter.fetch_add(1); }
    ~Initialising() { counter.fetch_sub(1); }
  } initialising(initialising_);
  if (!allocateOpenTables()) return;
  // Every table that later host calls rely on; a failure leaves the synth not opened and the
  // next call that needs it tries again.
  bool ok = true;
  if (instrumentStoreArray_ == nullptr)
    instrumentStoreArray_ = makeOwnedArray<std::unique_ptr<MemC_c>>(static_cast<size_t>(instrumentStores_) + 1);
  ok = ok && instrumentStoreArray_ != nullptr;
  if (ok && fxStores_ > 0 && fxStoreArray_ == nullptr)
    fxStoreArray_ = makeOwnedArray<std::unique_ptr<MemC_c>>(static_cast<size_t>(fxStores_) + 1);
  ok = ok && (fxStores_ == 0 || fxStoreArray_ != nullptr);
  for (std::unique_ptr<uint8_t[]>& b : workBuffers_) {
    if (ok && b == nullptr) b = makeOwnedArray<uint8_t>(12);
    ok = ok && b != nullptr;
  }
  if (ok && voices_ == nullptr) voices_ = makeOwnedArray<Tone_c*>(static_cast<size_t>(voiceCount_) + 1);
  ok = ok && voices_ != nullptr;
  if (ok && instruments_ == nullptr) instruments_ = makeOwnedArray<Part_c*>(static_cast<size_t>(instrumentSlots_) + 1);
  ok = ok && instruments_ != nullptr;
  if (ok && fxSlots_ > 0 && fxObjects_ == nullptr) fxObjects_ = makeOwnedArray<Part_c*>(static_cast<size_t>(fxSlots_) + 1);
  ok = ok && (fxSlots_ == 0 || fxObjects_ != nullptr);
  ok = ok && allocateDeferredChanges();
  if (!ok) return;
  openTime_ = plat::timeMs();

  if (findRegistryRow(&synGlo_) < 0) {
    int row = -1;
    registerPart(&row, &synGlo_, 0, 1, 0);
    registerPart(&row, &synGloIns_, 0, 1, 0);
  }

  struct Outside {
    Part_c* part;
    ParaSet_c** set;
  };
  const Outside outside[] = {{tuningPart_, &tuningSet_}, {sysGloPart_, &sysGloSet_}, {ecsPart_, &ecsSet_}};
  for (const Outside& o : outside) {
    if (o.part == nullptr) continue;
    if (o.part == tuningPart_) o.part->setSynth(this);
    o.part->declareGlobalParameters(o.set);
    if (*o.set != nullptr) (*o.set)->setOrder(0);
  }

  detectHost();
  loadSystemSettings();
  startIdleTimer();
  // The product finishes the map and its parts and sets opened again at its own end.
  opened_.store(tablesAllocated());
}

bool Synth::openIfNeeded() {
  if (!opened_.load()) open();
  return opened_.load();
}

void Synth::close() {
  if (opened_.load()) releaseAll();
}

void Synth::releaseAll() {
  stopIdleTimer();
  closeCommandDialog();  // its answer would reach parts that go now
  ready_.store(false);
  for (int r = 0; r < kRegistryRows; ++r) {
    PartRegistryRow& row = registry_[r];
    row = PartRegistryRow{};
    row.partId = kEmptyPartId;
  }
  registryCount_ = 0;
  discardDeferredChanges();
  instrumentStoreArray_.reset();
  fxStoreArray_.reset();
  voices_.reset();
  for (std::unique_ptr<uint8_t[]>& b : workBuffers_) b.reset();
  instruments_.reset();
  fxObjects_.reset();
  map_.reset();
  links_.reset();
  opened_.store(false);
}

// ---- Holding the audio thread out ---------------------------------------------------------------

Synth::AudioHold::AudioHold(Synth& s) : s_(s) {
  // The part state's owner first, so that a load and a parameter change on other threads never
  // reset and reallocate the same state at once. The audio thread only tries it; another
  // thread that cannot get it in time goes ahead, as a host call is never refused.
  stateHeld_ = AudioThreadScope::active() ? s_.stateLock_.tryLock() : s_.stateLock_.lock();
  // Raised before busy is read, while a block sets busy before it reads the holds: one of
  // the two always sees the other, so once busy reads clear no block is inside.
  s_.loading_.fetch_add(1);
  s_.ready_.store(false);
  // On the audio thread itself (inside a block) there is no other block to wait for.
  if (AudioThreadScope::active()) return;
  while (s_.busy_.load()) plat::sleepMs(kLoadingPollMs);
}

Synth::AudioHold::~AudioHold() {
  if (s_.loading_.fetch_sub(1) == 1) s_.updateReady();
  if (stateHeld_) s_.stateLock_.unlock();
}

// ---- Suspend and resume ---------------------------------------------------------------------

void Synth::suspend() {
  if (!opened_.load()) return;
  HostCallScope scope(*this);
  // The parts clear what the blocks read: a host may suspend before its last block is done.
  AudioHold hold(*this);
  for (int i = 0; fxObjects_ != nullptr && i < fxSlots_; ++i)
    if (fxObjects_[i] != nullptr) fxObjects_[i]->clear();
  for (int i = 0; instruments_ != nullptr && i < instrumentSlots_; ++i)
    if (instruments_[i] != nullptr) instruments_[i]->clear();
  for (int i = 0; voices_ != nullptr && i < voiceCount_; ++i)
    if (voices_[i] != nullptr) voices_[i]->clear();
}

void Synth::resume() {
  if (!openIfNeeded()) return;
  {
    HostCallScope scope(*this);
    if (!rateKnown_.load()) setSampleRate(kFallbackRate);
    loadSystemSettings();
    if (sysGloPart_ != nullptr)
      for (int p : {SysGlo_c::NoteDisplayType, SysGlo_c::PadVelocity, SysGlo_c::PanMode}) onGlobalParameterChanged(0, sysGloPart_, p);
    reloadControllerAssignments();

    {
      // The audio thread stays out while the engine is reset, and while the outputs the
      // host connected are probed (before the first block: the block never asks the host).
      AudioHold hold(*this);
      if (!outputsProbed_.load()) probeOutputs();
      allVoicesOff();
      for (int i = 0; voices_ != nullptr && i < voiceCount_; ++i)
        if (voices_[i] != nullptr) voices_[i]->reset();
      for (int s = 0; s < instrumentSlots_; ++s) {
        synGloIns_.setValue(s, SynGloIns_c::NotesOn, 0);
        if (instruments_ != nullptr && instruments_[s] != nullptr) instruments_[s]->reset();
      }
      for (int i = 0; fxObjects_ != nullptr && i < fxSlots_; ++i)
        if (fxObjects_[i] != nullptr) fxObjects_[i]->reset();
    }

    if (!startupPresetDone_)
      loadStartupPreset();
    else
      showLibrary(0, false);  // a program the host set before: the library is still the host's list
    wantEvents(1);
  }
  char what[] = "receiveVstMidiEvent";
  if ((cEffect.flags & effFlagsIsSynth) != 0 || canDo(what) == 1) wantEvents(1);
}

// ---- Rates and block size -------------------------------------------------------------------

void Synth::setSampleRate(float rate) {
  if (!openIfNeeded()) return;
  HostCallScope scope(*this);
  // Effects reallocate their lines and the voices replace their filter curves for the rate:
  // no block may run meanwhile, should a host change the rate without suspending first.
  AudioHold hold(*this);
  // A rate no host plays at (not a number, infinite, negative, or beyond the fastest
  // converters) counts as none: the effects would size their delay lines for it.
  if (!std::isfinite(rate) || rate < 0.0f || rate > kMaxUsableRate) rate = 0.0f;
  sampleRate = rate;
  rate_ = rate;
  inverseRate_ = rate == 0.0f ? 1e9 : 1.0 / static_cast<double>(rate);
  rateKnown_.store(rate > kMinKnownRate);  // the hold's end updates the ready flag with it
  for (int i = 0; voices_ != nullptr && i < voiceCount_; ++i)
    if (voices_[i] != nullptr) voices_[i]->setSampleRate(rate);
  for (int i = 0; instruments_ != nullptr && i < instrumentSlots_; ++i)
    if (instruments_[i] != nullptr) instruments_[i]->setSampleRate(rate);
  for (int i = 0; fxObjects_ != nullptr && i < fxSlots_; ++i)
    if (fxObjects_[i] != nullptr) fxObjects_[i]->setSampleRate(rate);
  for (int r = 0; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    for (int k = 0; row.parts != nullptr && k < row.count; ++k)
      if (row.parts[k] != nullptr) row.parts[k]->setSampleRate(rate);
  }
  timingChanged();
}

void Synth::setBlockSize(VstInt32 n) {
  // The blocks may read the buffers replaced here (setInputBuffers).
  AudioHold hold(*this);
  if (inputs_ > 0) {
    for (auto& b : ownInputs_) {
      b.reset();
      // A refused buffer is counted; a negative size is no refusal.
      b.reset(n >= 0 ? AllocationShortage::check(allocFloatBuffer(n)) : nullptr);
    }
  }
  blockSize = n;
  blockSize_ = n;
}

bool Synth::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newRate) {
  blockSize = newBlockSize;
  sampleRate = newRate;
  return true;
}

// ---- Identity ---------------------------------------------------------------------------------

bool Synth::getEffectName(char* name) {
  if (name == nullptr) return false;
  copyBounded(name, kEffectName, kVstMaxEffectNameLen);
  return true;
}

bool Synth::getProductString(char* text) {
  if (text == nullptr) return false;
  copyBounded(text, kEffectName, kVstMaxProductStrLen);
  return true;
}

bool Synth::getVendorString(char* text) {
  if (text == nullptr) return false;
  copyBounded(text, kVendor, kVstMaxVendorStrLen);
  return true;
}

VstInt32 Synth::getVendorVersion() {
  int32_t number = 0;
  for (const char* c = kVersionText; *c != '\0' && *c != ' ' && *c != 'b'; ++c) {
    if (*c < '0' || *c > '9') continue;
    number = number * 10 + (*c - '0');
    if (number >= 1000) return number;
  }
  if (number <= 0) return 0;
  while (number < 1000) number *= 10;
  return number;
}

VstPlugCategory Synth::getPlugCategory() { return kPlugCategSynth; }
VstInt32 Synth::getNumMidiInputChannels() { return 16; }
VstInt32 Synth::getNumMidiOutputChannels() { return 16; }

VstInt32 Synth::canDo(char* text) {
  static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                       "sendVstMidiEvent", "midiProgramNames"};
  if (text == nullptr) return -1;
  for (const char* c : kCanDo)
    if (std::strcmp(text, c) == 0) return 1;
  return -1;
}

// ---- Host detection -------------------------------------------------------------------------

void Synth::detectHost() {
  std::memset(hostProduct_, 0, sizeof hostProduct_);
  std::memset(hostVendor_, 0, sizeof hostVendor_);
  getHostProductString(hostProduct_);
  getHostVendorString(hostVendor_);
  hostProduct_[kHostTextBytes - 1] = '\0';
  hostVendor_[kHostTextBytes - 1] = '\0';
  hostVendorVersion_ = getHostVendorVersion();
  hostKind_ = detectHostKind(hostProduct_, hostVendor_);
}

int Synth::getHostKind() const { return hostKind_; }

// ---- Part registry --------------------------------------------------------------------------

const PartRegistryRow& Synth::registryRow(int row) const {
  return row >= 0 && row < kRegistryRows ? registry_[row] : kNoRow;
}

void Synth::registerPart(int* outRow, Part_c* part, int value, int count, int storeMode) {
  registerRow(outRow, part, value, count, storeMode, 0);
}

void Synth::registerFxPart(int* outRow, Part_c* part, int value, int count, int storeMode) {
  registerRow(outRow, part, value, count, storeMode, 1);
}

void Synth::registerRow(int* outRow, Part_c* part, int value, int count, int storeMode, int kind) {
  if (part == nullptr || count <= 0 || registryCount_ >= kRegistryRows) return;
  std::unique_ptr<Part_c*[]> parts = makeOwnedArray<Part_c*>(static_cast<size_t>(count) + 1);
  if (parts == nullptr) return;
  const int r = registryCount_;
  PartRegistryRow& row = registry_[r];
  parts[0] = part;
  row.parts = std::move(parts);
  row.partId = part->getId();
  row.value = value;
  row.count = count;
  row.kind = kind;
  row.storeMode = storeMode;
  row.paraSet = nullptr;
  if (outRow != nullptr) *outRow = r;
  ++registryCount_;
  if (count == 1) bindRegisteredPart(r);
}

bool Synth::setRegisteredPart(int r, int position, Part_c* part) {
  if (part == nullptr || r < 0 || r >= registryCount_) return false;
  PartRegistryRow& row = registry_[r];
  if (row.parts == nullptr || position < 1 || position >= row.count) return false;
  row.parts[position] = part;
  return true;
}

void Synth::bindRegisteredPart(int r) {
  if (r < 0 || r >= registryCount_) return;
  PartRegistryRow& row = registry_[r];
  if (row.parts == nullptr) return;
  const int copies = row.kind == 0 ? instrumentStores_ : (row.kind == 1 ? fxStores_ : 1);
  for (int k = 0; k < row.count; ++k) {
    Part_c* p = row.parts[k];
    if (p == nullptr) continue;
    p->setSynth(this);
    p->declareParameters(&row.paraSet, copies);
    p->attach(this, tuningTable_);
    if (rateKnown_.load()) p->setSampleRate(rate_);
  }
  if (row.paraSet != nullptr) row.paraSet->setOrder(row.value);
}

void Synth::attachAudioBus(int r, InBuffer2_c* bus) {
  if (r < -1 || bus == nullptr) return;
  bool known = false;
  for (int i = 0; i < audioBusCount_; ++i) known = known || audioBuses_[i] == bus;
  if (!known) {
    if (audioBusCount_ >= kMaxAudioBuses) return;
    audioBuses_[audioBusCount_++] = bus;
  }
  if (r < 0 || r >= registryCount_) return;
  const PartRegistryRow& row = registry_[r];
  for (int k = 0; row.parts != nullptr && k < row.count; ++k)
    if (row.parts[k] != nullptr) row.parts[k]->setInputBus(bus);
}

int Synth::findRegistryRow(const Part_c* part) const {
  if (part == nullptr) return -1;
  for (int r = 0; r < registryCount_; ++r)
    if (registry_[r].parts != nullptr && registry_[r].parts[0] == part) return r;
  for (int r = 0; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    for (int k = 1; row.parts != nullptr && k < row.count; ++k)
      if (row.parts[k] == part) return r;
  }
  return -1;
}

int Synth::getPartRowKind(const ParaSet_c* set) const {
  for (const PartRegistryRow& row : registry_)
    if (row.paraSet == set) return row.kind;
  return 0;
}

// ---- Small services -------------------------------------------------------------------------

std::unique_ptr<char[]> Synth::makeNumberedName(const char* name, int n, const char* text) {
  if (name == nullptr || text == nullptr) return nullptr;
  // Measured first, so any number of digits fits.
  const long long shown = static_cast<long long>(n) + 1;
  const int len = n < 0 ? std::snprintf(nullptr, 0, "%s %s", name, text)
                        : std::snprintf(nullptr, 0, "%s %lld %s", name, shown, text);
  if (len < 0) return nullptr;
  std::unique_ptr<char[]> out = makeOwnedBuffer<char>(static_cast<size_t>(len) + 1);
  if (out == nullptr) return nullptr;
  if (n < 0)
    std::snprintf(out.get(), static_cast<size_t>(len) + 1, "%s %s", name, text);
  else
    std::snprintf(out.get(), static_cast<size_t>(len) + 1, "%s %lld %s", name, shown, text);
  return out;
}

int32_t Synth::nextChangeStamp() {
  // Ids leave room for derived notes (the id plus 0..99) and must stay positive: the counter
  // starts again at the first id before the next one, or a note derived from it, would pass
  // the top of the range.
  if (changeStamp_ < 0 || changeStamp_ > kLastChangeStamp - kChangeStampStep) changeStamp_ = 0;
  changeStamp_ += kChangeStampStep;
  return changeStamp_;
}

const PathName_c& Synth::getPluginFolder() {
  if (pluginFolder_.empty()) pluginFolder_ = moduleFolder();
  return pluginFolder_;
}

bool Synth::tablesAllocated() const {
  const bool fxOk = fxStores_ == 0 || (fxStoreArray_ != nullptr && (fxSlots_ == 0 || fxObjects_ != nullptr));
  return map_ != nullptr && links_ != nullptr && instrumentStoreArray_ != nullptr && instruments_ != nullptr &&
         outputTable_ != nullptr && fxOk;
}

void Synth::updateReady() {
  // The outputs need not have been probed: until they are, a block renders into the outputs
  // as configured, and the probe (made outside the audio thread) only removes some.
  bool ok = loading_.load() == 0 && rateKnown_.load() && instruments_ != nullptr;
  for (int i = 0; ok && i < instrumentSlots_; ++i) ok = instruments_[i] != nullptr;
  for (int i = 0; ok && i < fxSlots_; ++i) ok = fxObjects_ != nullptr && fxObjects_[i] != nullptr;
  setReadyFlag(ok);
}

void Synth::resetAllParts() {
  for (int r = 0; r < registryCount_; ++r) {
    const PartRegistryRow& row = registry_[r];
    if (row.paraSet != nullptr && row.parts != nullptr && row.parts[0] != nullptr)
      row.parts[0]->resetAllParameters();
  }
  initInstrumentParts(0, instrumentSlots_);
  initFxParts(0, fxStores_);
}

std::string Synth::libraryFolder() { return sysGlo_.libraryPath().text(); }
