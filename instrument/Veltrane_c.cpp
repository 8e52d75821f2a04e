#include "instrument/Veltrane_c.h"

#include "framework/AllocationShortage.h"
#include "framework/Globals.h"
#include "framework/RegistryStore.h"
#include "editor/VeltraneEditor_c.h"
#include "instrument/GuiTags.h"
#include "platform/os/Settings.h"
#include "shell/EditorLink.h"
#include "shell/ModuleManager_c.h"
#include "voice/ModalGuard_c.h"

namespace {

const char* const kDownsampleBusNames[Veltrane_c::kBuses] = {"DS Buf 0/L", "DS Buf 1/L", "DS Buf 2/L", "DS Buf 3/L",
                                                              "DS Buf 4/L", "DS Buf 5/L", "DS Buf 6/L"};
const char* const kEffectBusNames[Veltrane_c::kBuses] = {"Fx Buf 0/L", "Fx Buf 1/L", "Fx Buf 2/L", "Fx Buf 3/L",
                                                          "Fx Buf 4/L", "Fx Buf 5/L", "Fx Buf 6/L"};
const char* const kOscFilRouteNames[4] = {"Osc Fil Route 0", "Osc Fil Route 1", "Osc Fil Route 2", "Osc Fil Route 3"};
const char* const kDownsamplerRouteNames[Veltrane_c::kBuses] = {
    "Downsampler Route 0", "Downsampler Route 1", "Downsampler Route 2", "Downsampler Route 3",
    "Downsampler Route 4", "Downsampler Route 5", "Downsampler Route 6"};

// The effect types of one FX slot in the order of their registry rows (and program records).
constexpr int kRegistryTypeOrder[VeltraneInst_c::kEffectTypes] = {4, 6, 5, 0, 1, 9, 11, 12, 3, 8, 13, 10, 2, 7};

const char* const kSoundSetNames[Veltrane_c::kSoundSets] = {
    "Factory or unknown", "Tarnwel Essentials", "Tarnwel Atmospheres", "Tarnwel Keys and Plucks",
    "Tarnwel Basses",     "Tarnwel Leads",      "Tarnwel Pads",        "Tarnwel Spectral",
    "Tarnwel Artist Set"};

}  // namespace

Veltrane_c::Veltrane_c(audioMasterCallback audioMaster) : Synth(audioMaster) {
  // A construction that runs out of memory leaves what it made to its owners, which free it
  // before the failure reaches the entry (the editor first, as in the destructor); the entry
  // then answers no plug-in.
  initialising_.fetch_add(1);
  globalLog.setName("Veltrane");
  setUniqueID(kUniqueId);
  bool whole = constructedOk() && instrument_.sequencer(0) != nullptr;
  for (int i = 0; i < kWaveStores; ++i) {
    ownedWaveStores_[i] = makeOwned<WaveROMVeltrane_c>();
    waveStores_[i] = ownedWaveStores_[i].get();
    whole = whole && waveStores_[i] != nullptr;
  }
  // The editor object lives as long as the plug-in; the host opens its window any number of times.
  if (whole) ownEditor_ = makeOwned<VeltraneEditor_c>(this);
  if (!whole || ownEditor_ == nullptr) {
    // Without its parts the product is not made: the entry answers no plug-in.
    markConstructionFailed();
    initialising_.store(0);
    return;
  }
  if (FileList_c* presets = presetList(0)) {
    presets->patterns.setText("fxp");
    presets->maximum = kPresetListSize;
    presets->ratingsEnabled = true;
    presets->ratings.reserve(kPresetListSize + 1);
  }
  if (FileList_c* banks = bankList(0)) {
    banks->maximum = kPresetListSize;
    banks->ratingsEnabled = false;
    banks->banksOnly = true;
  }
  waveformFiles_.patterns.setText("vyg");
  waveformFiles_.maximum = kPresetListSize;
  filterShapeFiles_.patterns.setText("vyf");
  filterShapeFiles_.maximum = kPresetListSize;
  packChunks = true;
  if (moduleManager() != nullptr) moduleManager()->setBanksSuffix(false);
  undoRecording = true;
  earlyFormat_ = false;
  setOutputConfig(1, 0, 0);
  matrix_.setHost(this);
  soundIdDb_.setFolders(getPluginFolder(), PathName_c(plat::settings::userFolder()));
  lastDrawnStep_ = -1;
  initialising_.store(0);
}

Veltrane_c::~Veltrane_c() {
  // A timer tick reaches this object's overrides: it stops before anything goes.
  stopIdleTimer();
  // The editor goes while the synth it reads is whole (the base would free it afterwards).
  setEditor(nullptr);
  ownEditor_.reset();
  for (WaveROMVeltrane_c*& store : waveStores_) {
    if (store != nullptr) removeIdleClient(store);
    store = nullptr;
  }
  // The stores go with their owners.
}

void Veltrane_c::open() {
  if (isOpened()) return;
  Synth::open();
  initialising_.fetch_add(1);
  struct Lower {
    Synth& s;
    std::atomic<int32_t>& counter;
    ~Lower() { counter.store(0); }
  } lower{*this, initialising_};
  if (!Synth::tablesAllocated()) return;
  for (int i = 0; i < kWaveStores; ++i) {
    if (waveStores_[i] == nullptr) {
      setOpenedFlag(false);
      return;
    }
    waveStores_[i]->setEditHost(this);
    // A finished rebuild (a wave drawn in the level editor, step by step at idle) redraws the
    // oscillator's display, which else kept the old curve until the editor closed.
    waveStores_[i]->setRebuildListener(
        [](void* self, int entry) {
          if (EditorLink* link = static_cast<Veltrane_c*>(self)->getEditorLink()) link->markDirty(entry, false);
        },
        this);
    waveStores_[i]->bind(i, this, &tmp_);
    // An oscillator switched off reads no frames: its store holds none until it comes on.
    waveStores_[i]->setSoundingQuery(
        [](void* self, int oscillator) {
          const GenVeltrane_c& g = static_cast<Veltrane_c*>(self)->tones_[0].generator;
          return g.getParaSet() == nullptr || g.getValue(0, GenVeltrane_c::POn + (oscillator & 3)) != 0;
        },
        this);
    // One read gate for the four: a voice raises it once per block for all its oscillators.
    waveStores_[i]->shareReadGate(*waveStores_[0]);
  }
  globalSoundPart = &glo_;
  glo_.setPlugin(this);
  instruments_[0] = &instrument_;
  setOutputConfig(1, 0, 0);
  if (!wireVoicesAndParts()) {
    setOpenedFlag(false);
    return;
  }
  hostparams::fillHostParameterMap(
      *this, [this](hostparams::Target t, int instance, int type) { return hostTarget(t, instance, type); });
  allVoicesOff();
  initInstrumentParts(0, instrumentSlots());
  setOpenedFlag(tablesAllocated());
  for (WaveROMVeltrane_c* store : waveStores_) store->disable();
  afterInstrumentProgramLoad(0);
  for (WaveROMVeltrane_c* store : waveStores_) {
    store->enable();
    // Curve changes made with the editor closed (undo, loads) are rebuilt step by step at idle.
    addIdleClient(store);
  }
  // Enabling only remixes: the frames of the default waves are built here, on the host's
  // thread, or the default program would render silence until a preset file is loaded.
  buildWaveFrames();
  suspend();
}

void Veltrane_c::afterInstrumentProgramLoad(int slot) {
  Synth::afterInstrumentProgramLoad(slot);
  if (AudioThreadScope::active()) return;
  // The sound starts as in a new instance: the shared LFO phases from 0, the voices' start
  // phases drawn anew and their tick phases at 0, the own song position (its grid places the
  // control steps while the host's transport stands) from 0 (the effects start afresh with
  // the switch-off the load makes).
  for (int k = 0; k < Instrument_c::kSharedLfos; ++k) instrument_.setLfoPhase(k, 0.0);
  restartFreeClockAsNew();
  for (VeltraneTone_c& t : tones_) {
    t.generator.redrawStartPhaseIndex();
    t.restartTickPhase();
  }
  instrument_.forgetLfoStartValues();
  for (WaveROMVeltrane_c* store : waveStores_)
    if (store != nullptr) store->finishPendingRebuilds();
}

void Veltrane_c::buildWaveFrames() {
  for (WaveROMVeltrane_c* store : waveStores_)
    if (store != nullptr) store->rebuildAll();
}

int Veltrane_c::matrixEffectType(int slot) {
  if (slot < 0 || slot >= VeltraneInst_c::kFxSlots) return -1;
  if (const Parameter_c* p = getMappedParameter(kFxTypeEntry + kFxSlotEntries * slot)) return p->value;
  // Without a host-map entry the slot's type is read from the sound's own parameter.
  return glo_.getParaSet() != nullptr ? glo_.getValue(0, VeltraneGlo_c::fxTypeIndex(slot)) : -1;
}

void Veltrane_c::matrixFileOperation(Part_c* part, int copy, int operation) {
  moduleFileOperation(part, copy, operation, matrix_.matrixName());
}

bool Veltrane_c::confirmMatrixInit() { return ModalGuard_c::askYesNo("Initialize", "Initialize the whole Matrix ?"); }

void Veltrane_c::instrumentSetBendRange(int slot, int semitones) {
  Synth::instrumentSetBendRange(slot, semitones);
  // The voices bend by the sound's own range, so a bend-range message sets it too.
  if (slot != 0 || glo_.getParaSet() == nullptr) return;
  glo_.getParaSet()->setValue(0, VeltraneGlo_c::PitchBendUp, semitones);
  glo_.getParaSet()->setValue(0, VeltraneGlo_c::PitchBendDown, semitones);
}

void Veltrane_c::createVoices() { wireVoicesAndParts(); }

bool Veltrane_c::wireVoicesAndParts() {
  if (voicesWired_) return partsRegistered_;
  voicesWired_ = true;
  InBuffer2_c* downsampleBuses[kBuses];
  for (int k = 0; k < kBuses; ++k) downsampleBuses[k] = &dsBus_[k];
  voiceCount_ = kVoiceCount;
  for (int i = 0; i < kVoiceCount; ++i) {
    VeltraneTone_c& t = tones_[i];
    for (int k = 0; k < kStreamRecords; ++k) t.setStreamRecord(k, streamRecord(k));
    for (int k = 0; k < kEffectRecords; ++k) t.setEffectRecord(k, effectRecord(k));
    VeltraneTone_c::Wiring w;
    w.synth = this;
    w.globals = &glo_;
    w.index = i;
    w.waveStores = waveStores_;
    w.downsampleBuses = downsampleBuses;
    w.usageFlags = instrument_.usageFlags();
    w.lfoStarts = &instrument_;
    w.instrument = &instrument_;
    w.matrix = &matrix_;
    t.attachVoice(w);
    voices_[i] = &t;
  }
  voiceTable().setSlotCount(kVoiceCount);
  partsRegistered_ = registerParts();
  if (!partsRegistered_) return false;
  instrument_.attachGlobals(this, &glo_);
  MapperTargets targets;
  targets.owner = this;
  targets.globals = &glo_;
  targets.matrix = &matrix_;
  targets.generator = &tones_[0].generator;
  for (int l = 0; l < MapperTargets::kLfos; ++l) targets.lfo[l] = &tones_[0].lfo[l];
  for (int e = 0; e < MapperTargets::kEnvelopes; ++e) targets.envelope[e] = &tones_[0].envelope[e];
  for (int w = 0; w < MapperTargets::kWaveStores; ++w) targets.waveStore[w] = waveStore(w);
  targets.sequencer = instrument_.sequencer(0);
  for (int s = 0; s < MapperTargets::kChoruses; ++s)
    targets.chorus[s] = instrument_.effectInstance(VeltraneGlo_c::Chorus2, s);
  for (int s = 0; s < MapperTargets::kDelays; ++s)
    targets.delay[s] = instrument_.effectInstance(VeltraneGlo_c::DelayMod, s);
  mapper_.init(targets);
  return true;
}

std::unique_ptr<int32_t[]> Veltrane_c::allocateRowTable() { return makeOwnedBuffer<int32_t>(kRowTableSize); }

bool Veltrane_c::registerParts() {
  // Freed on every way out, an allocation failure of a registration included.
  const std::unique_ptr<int32_t[]> table = allocateRowTable();
  int32_t* const rows = table.get();
  // Without the table every registration would land on row 0: buses and routes would go to
  // the synth's own parts. Nothing is registered instead, and open fails.
  if (rows == nullptr) return false;
  for (int i = 0; i < kRowTableSize; ++i) rows[i] = -1;
  int n = 0;
  auto add = [&](Part_c* part, int value, int kind) -> int {
    int row = -1;
    registerPart(&row, part, value, 1, kind);
    rows[n++] = row;
    return row;
  };
  // The same part of every voice: voice i in position i; bound when full.
  auto addVoices = [&](auto member, int value, int kind) -> int {
    int row = -1;
    registerPart(&row, &member(tones_[0]), value, kVoiceCount, kind);
    for (int i = 1; row >= 0 && i < kVoiceCount; ++i) setRegisteredPart(row, i, &member(tones_[i]));
    if (row >= 0) bindRegisteredPart(row);
    rows[n++] = row;
    return row;
  };

  add(&glo_, 0, 0);
  add(&tmp_, 0, 1);
  tmp_.setOwner(this);
  add(&matrix_, 0, 0);
  for (int i = 0; i < kWaveStores; ++i) add(waveStores_[i], i, 0);
  int effectRow[VeltraneInst_c::kFxSlots][VeltraneInst_c::kEffectTypes];
  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    for (int type : kRegistryTypeOrder) effectRow[s][type] = add(instrument_.effectInstance(type, s), s, 2);
  const int eqRow = add(&instrument_.masterEq, 0, 0);
  const int limiterRow = add(&instrument_.limiter, 0, 0);
  add(instrument_.sequencer(0), 0, 0);
  add(&instrument_.chordMemory(), 0, 0);
  int downsamplerRow[kBuses];
  for (int k = 0; k < kBuses; ++k) downsamplerRow[k] = add(&instrument_.downsampler[k], k, 1);
  for (int l = 0; l < VeltraneTone_c::kLfos; ++l) {
    addVoices([l](VeltraneTone_c& t) -> Part_c& { return t.lfo[l]; }, l, 0);
    addVoices([l](VeltraneTone_c& t) -> Part_c& { return t.fadeIn[l]; }, l, 1);
  }
  for (int m = 0; m < VeltraneTone_c::kEnvelopes; ++m)
    addVoices([m](VeltraneTone_c& t) -> Part_c& { return t.envelope[m]; }, m, 0);
  const int generatorRow = addVoices([](VeltraneTone_c& t) -> Part_c& { return t.generator; }, 0, 0);
  addVoices([](VeltraneTone_c& t) -> Part_c& { return t.glide; }, 0, 0);

  for (int k = 0; k < kBuses; ++k) {
    dsBus_[k].configure(kDownsampleBusNames[k], kDownsampleSamples, 2, SharedZeroBlock, false, false);
    fxBus_[k].configure(kEffectBusNames[k], kEffectSamples, 2, SharedZeroBlock, false, true);
  }
  hostOut_.attachExternal("Host Out Buf", kEffectSamples, 2, SharedZeroBlock);

  AudioPatchBay_c& bay = patchBay();
  for (int k = 0; k < kBuses; ++k) attachAudioBus(downsamplerRow[k], &dsBus_[k]);
  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    for (int type = 0; type < VeltraneInst_c::kEffectTypes; ++type) attachAudioBus(effectRow[s][type], &fxBus_[s]);
  attachAudioBus(eqRow, &fxBus_[6]);
  attachAudioBus(limiterRow, &fxBus_[6]);
  for (const char* name : kOscFilRouteNames) bay.addUnconditional(name, generatorRow, &dsBus_[0], nullptr, nullptr, -1, 0);
  for (int k = 0; k < kBuses; ++k)
    bay.addUnconditional(kDownsamplerRouteNames[k], downsamplerRow[k], &fxBus_[k], nullptr, nullptr, -1, 0);
  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    for (int type : kRegistryTypeOrder)
      for (int v = s + 1; v < kBuses; ++v)
        bay.addUnconditional("Effect Route", effectRow[s][type], &fxBus_[v], nullptr, &glo_,
                             VeltraneGlo_c::fxRouteIndex(s), v);
  bay.addUnconditional("MasEQ", eqRow, &fxBus_[6], nullptr, nullptr, -1, 0);
  bay.addUnconditional("Limiter", limiterRow, &hostOut_, nullptr, nullptr, -1, 0);

  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    for (int type = 0; type < VeltraneInst_c::kEffectTypes; ++type) instrument_.effectInstance(type, s)->disable();
  bool complete = true;
  for (int i = 0; i < n; ++i) complete = complete && rows[i] >= 0;
  return complete;
}

void Veltrane_c::closeWaveEditor() {
  setMappedParameter(tags::kEditorOffFilGen, 0.0f, true);
  refreshEditorPage();
}

Part_c* Veltrane_c::hostTarget(hostparams::Target target, int instance, int effectType) {
  using hostparams::Target;
  VeltraneTone_c& voice = tones_[0];  // the voices share one parameter set per part
  switch (target) {
    case Target::None: return nullptr;
    case Target::Generator: return &voice.generator;
    case Target::WaveStore: return waveStore(instance);
    case Target::Envelope:
      return instance >= 0 && instance < VeltraneTone_c::kEnvelopes ? &voice.envelope[instance] : nullptr;
    case Target::Lfo: return instance >= 0 && instance < VeltraneTone_c::kLfos ? &voice.lfo[instance] : nullptr;
    case Target::Glide: return &voice.glide;
    case Target::Globals: return &glo_;
    case Target::EditorState: return &tmp_;
    case Target::Matrix: return &matrix_;
    case Target::Effect:
      if (instance < 0 || instance >= VeltraneInst_c::kFxSlots || effectType < 0 ||
          effectType >= VeltraneInst_c::kEffectTypes)
        return nullptr;
      return instrument_.effectInstance(effectType, instance);
    case Target::MasterEq: return &instrument_.masterEq;
    case Target::Arpeggiator: return instrument_.sequencer(0);
    case Target::ChordMemory: return &instrument_.chordMemory();
    case Target::SynGlo: return &synGlo();
    case Target::SynGloIns: return &synGloIns();
    case Target::SysGlo: return sysGloPart_;
    case Target::Controllers: return ecsPart_;
    case Target::Tuning: return tuningPart_ != nullptr ? tuningPart_ : &tuning();
  }
  return nullptr;
}

VariatorInst_c* Veltrane_c::getEffectInstance(int type, int slot) { return instrument_.effectInstance(type, slot); }

const char* Veltrane_c::getSoundSetName(int id) const {
  return id >= 0 && id < kSoundSets ? kSoundSetNames[id] : "Unknown";
}

void Veltrane_c::outputBuffersChanged() {
  hostOutputs_[0] = outputPointer(0);
  hostOutputs_[1] = outputPointer(1);
  hostOut_.setChannelPointers(hostOutputs_, kEffectSamples);
}

void Veltrane_c::renderInstrument(int slot, int n) {
  if (slot != 0 || instruments_ == nullptr || instruments_[0] != &instrument_) return;
  hostOut_.setExternalSamples(n);
  hostOut_.resetOffset();
  instrument_.renderBlock(n);
}

Lock_c* Veltrane_c::instrumentLock(int slot) { return slot == 0 ? &instrument_.renderLock() : nullptr; }

void Veltrane_c::transportStarted() {
  if (StepSeq2_c* arp = instrument_.sequencer(0)) arp->restart(arp->restartOnNewChord());
}

void Veltrane_c::initInstrumentParts(int first, int end) {
  Synth::initInstrumentParts(first, end);
  // The amplitude envelopes release fully and in sync by default.
  for (int c = first < 0 ? 0 : first; c < end && c < instrumentSlots(); ++c)
    for (int m = 0; m < 4; ++m) initAmpEnvelopeRelease(c, m);
}

void Veltrane_c::refreshInstruments(int first, int end) {
  Synth::refreshInstruments(first, end);
  // Only instrument slot 0 can be edited.
  if (ParaSet_c* set = synGlo().getParaSet()) set->setMaxValue(0, SynGlo_c::EditIns, 0);
  // The level editors show the curves of the sound now loaded.
  if (EditorLink* link = getEditorLink()) {
    link->markDirty(tags::kWaveLevelEditor, false);
    link->markDirty(tags::kFilterLevelEditor, false);
  }
}

// The entry takes the object: a creation that failed goes with the owner; the host's close
// deletes the rest.
std::unique_ptr<Synth> makeVeltrane(audioMasterCallback audioMaster) { return makeOwned<Veltrane_c>(audioMaster); }

void Veltrane_c::installEditor(std::unique_ptr<SynthEditor_c> replacement) {
  // The replacement registered itself as it was made: the one to free is the one kept here.
  if (replacement == nullptr) return;
  std::unique_ptr<SynthEditor_c> old = std::move(ownEditor_);
  ownEditor_ = std::move(replacement);
  setEditor(ownEditor_.get());
  setEditorLink(ownEditor_.get());
}
