#include "instrument/VeltraneInst_c.h"

#include "framework/AllocationShortage.h"
#include "instrument/Veltrane_c.h"
#include "platform/os/Random.h"

namespace {

constexpr int32_t id4(const char (&s)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

float randomBipolar() { return static_cast<float>(plat::rand15()) / static_cast<float>(plat::kRandMax) * 2.0f - 1.0f; }

int clampIndex(int i, int count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

}  // namespace

const int32_t VeltraneInst_c::kEffectIds[kEffectTypes] = {
    id4("VCH5"), id4("VCH3"), id4("VCP5"), id4("VCX5"), id4("VDM5"), id4("VDP5"), id4("VDS5"),
    id4("VEQ5"), id4("VGF5"), id4("VFL5"), id4("VGT5"), id4("VPH5"), id4("VR05"), id4("VWW5")};

VeltraneInst_c::VeltraneInst_c() {
  for (int s = 0; s < kFxSlots; ++s) {
    chorus2_[s].setTwoLine(true);
    bank_[VeltraneGlo_c::Chorus1][s] = &chorus1_[s];
    bank_[VeltraneGlo_c::Chorus2][s] = &chorus2_[s];
    bank_[VeltraneGlo_c::DelayMod][s] = &delayMod_[s];
    bank_[VeltraneGlo_c::DelayPingPong][s] = &delayPingPong_[s];
    bank_[VeltraneGlo_c::DelayStereo][s] = &delayStereo_[s];
    bank_[VeltraneGlo_c::Flanger][s] = &flanger_[s];
    bank_[kTypeParametricEq][s] = &parametricEqs_[s];
    bank_[kTypeFilter][s] = &filters_[s];
    bank_[kTypePhaser][s] = &phasers_[s];
    bank_[kTypeWahWah][s] = &wahWahs_[s];
    bank_[kTypeCompressor][s] = &compressors_[s];
    bank_[kTypeCrusher][s] = &crushers_[s];
    bank_[kTypeGator][s] = &gators_[s];
    bank_[kTypeReverb][s] = &reverbs_[s];
    gators_[s].setOwner(this);  // the gate reads the host position through the instrument
  }
  auto* arp = AllocationShortage::check(new (std::nothrow) StepSeq2_c());
  setSequencer(0, arp);
  if (arp != nullptr) {
    arp->attach(0, this, 32);
    // The arpeggiator's gate follows the macro value the newest voice writes.
    arp->setMacroGate(true);
  }
  macro_ = 0.0f;
  childCount = 0;
  int child = 0;
  for (Downsample_c& d : downsampler) addChild(child++, &d);
  for (int s = 0; s < kFxSlots; ++s)
    for (int type = 0; type < kEffectTypes; ++type) addChild(child++, bank_[type][s]);
  addChild(child++, &masterEq);
  addChild(child, &limiter);
  // The stages serve instrument slot 0: a change of its copy reaches them through the synth,
  // which updates the parts whose instance index is the changed copy.
  for (int i = 0; i < getChildCount(); ++i)
    if (Part_c* c = getChild(i)) c->setInstanceIndex(0);
  for (int n = 0; n < kLfos; ++n) {
    lfoStart_[n][0] = randomBipolar();
    lfoStart_[n][1] = randomBipolar();
  }
  for (uint8_t& f : usage_) f = 1;
}

void VeltraneInst_c::attachGlobals(Veltrane_c* plugin, VeltraneGlo_c* globals) {
  plugin_ = plugin;
  attachToSynth(plugin, 0, kVoices, false);
  const ParaSet_c* set = globals != nullptr ? globals->getParaSet() : nullptr;
  globals_ = set != nullptr ? set->getCopy(0) : nullptr;
  Note_c note;
  note.note = 60;
  note.velocity = 100;
  for (int i = 0; i < getChildCount(); ++i)
    if (Part_c* child = getChild(i)) {
      child->setAutoBindBuses(true);
      // The instrument is instrument slot 0: the synth passes parameter changes of copy 0 on
      // to the parts that play it.
      child->setInstanceIndex(0);
      child->startNote(getCurrentCopy() < 0 ? 0 : getCurrentCopy(), note, false);
    }
}

VariatorInst_c* VeltraneInst_c::effectInstance(int type, int slot) {
  return bank_[clampIndex(type, kEffectTypes)][clampIndex(slot, kFxSlots)];
}

VariatorInst_c* VeltraneInst_c::currentEffect(int slot) const {
  return slot >= 0 && slot < kFxSlots ? current_[slot].load() : nullptr;
}

void VeltraneInst_c::setCurrentEffect(int slot, VariatorInst_c* effect) {
  if (slot >= 0 && slot < kFxSlots) current_[slot].store(effect);
}

bool VeltraneInst_c::syncToSongPosition() {
  const bool playing = InstrumentWithSeq2_c::syncToSongPosition();
  // Each gator locks its pattern to the host position at its next block.
  for (Gator6_c& g : gators_) g.requestResync();
  return playing;
}

InBuffer2_c* VeltraneInst_c::outputBus(int index) {
  return index == 0 && plugin_ != nullptr ? &plugin_->hostOutputBus() : nullptr;
}

void VeltraneInst_c::renderSubBlock(int n) {
  if (plugin_ != nullptr)
    for (int k = 0; k < kDownsamplers; ++k) plugin_->downsampleBus(k).beginBlock(2 * n);
  if (plugin_ == nullptr) return;
  // The host's arrays take this sub-block's n samples at the position the render has reached
  // (sub-blocks vary in length, so the bus is begun for each one and put back in place).
  InBuffer2_c& out = plugin_->hostOutputBus();
  const int32_t at = out.offset();
  out.beginBlock(n);
  out.advanceOffset(at);
  InstrumentWithSeq2_c::renderSubBlock(n);
}

void VeltraneInst_c::finishSwitchOff() {
  InstrumentWithSeq2_c::finishSwitchOff();
  auto restart = [](VariatorInst_c& stage) {
    stage.restart();
    stage.resetState();
  };
  for (Downsample_c& d : downsampler) restart(d);
  for (auto& type : bank_)
    for (VariatorInst_c* fx : type)
      if (fx != nullptr) restart(*fx);
  restart(masterEq);
  restart(limiter);
  effectsRunning_ = false;
}

void VeltraneInst_c::bypassEmptySlot(int slot, int n) {
  int route = globals_[VeltraneGlo_c::fxRouteIndex(slot)].value;
  if (route <= slot) route = slot + 1;
  if (route > kFxSlots) route = kFxSlots;
  plugin_->effectBus(route).mixFrom(&plugin_->effectBus(slot), n, false, nullptr);
}

void VeltraneInst_c::runEffectChain(int n) {
  if (plugin_ == nullptr || globals_ == nullptr) return;
  const bool voices = soundingVoiceCount() > 0;
  effectsRunning_ = effectsRunning_ || voices;
  if (effectsRunning_)
    Downsample_c::processBlocks(downsampler, kDownsamplers, n);
  for (int s = 0; s < kFxSlots; ++s) {
    VariatorInst_c* fx = current_[s].load();
    // An empty slot passes its signal on: stopping the chain here would silence the output.
    if (fx == nullptr || !fx->isEnabled()) {
      bypassEmptySlot(s, n);
    } else if (globals_[VeltraneGlo_c::fxOnIndex(s)].value == 0) {
      fx->bypass(n);
    } else if (effectsRunning_) {
      fx->processBlock(n);
    } else {
      fx->advanceSilent(n);
    }
  }
  const float gain = (1.0f + volumeOffset()) * globals_[VeltraneGlo_c::MainVol].gain;
  if (globals_[VeltraneGlo_c::MasterEqOn].value != 0) masterEq.processBlock(n);
  limiter.processMaster(n, gain);
  effectsRunning_ = voices || limiter.silenceTime() < kIdleAfterSeconds;
  setSounding(effectsRunning_);
}

void VeltraneInst_c::getLfoStartValues(int32_t n, bool force, float& a, float& b) {
  if (plugin_ == nullptr || n < 0 || n >= kLfos) return;
  const bool shared = globals_ != nullptr && globals_[VeltraneGlo_c::LfoMode + n].value == 1;
  // Unsigned: the count of samples wraps after 27 hours at 44.1 kHz instead of overflowing.
  const uint32_t stamp = static_cast<uint32_t>(plugin_->samplesSinceAudioStart()) + static_cast<uint32_t>(renderPosition());
  if (!(shared && lfoKept_[n] && (stamp == lfoStamp_[n] || force))) {
    lfoStart_[n][0] = randomBipolar();
    lfoStart_[n][1] = randomBipolar();
  }
  a = lfoStart_[n][0];
  b = lfoStart_[n][1];
  lfoStamp_[n] = stamp;
  lfoKept_[n] = true;
}

void VeltraneInst_c::forgetLfoStartValues() {
  for (int n = 0; n < kLfos; ++n) {
    lfoStart_[n][0] = lfoStart_[n][1] = 0.0f;
    lfoStamp_[n] = 0;
    lfoKept_[n] = true;
  }
}

void VeltraneInst_c::clearLfoStartValues(int n) {
  if (n >= 0 && n < kLfos) lfoKept_[n] = false;
}

void VeltraneInst_c::setLiveController(int c, float v, bool apply) {
  if (c < 0 || c >= kLiveControllers) return;
  const float d = v - live_[c];
  live_[c] = v;
  // A sequencer that plays no notes of its own ("MOD-ONLY") steers the voices that sound.
  if (!apply || plugin_ == nullptr) return;
  const VoiceTable_c& table = plugin_->voiceTable();
  for (int i = 0; i < table.slotCount(); ++i) {
    const VoiceSlot& s = table.slot(i);
    if (s.state == VoiceFree || s.ownerIndex != instrumentIndex()) continue;
    if (Tone_c* voice = plugin_->voiceObject(i)) static_cast<VeltraneTone_c*>(voice)->addLiveController(c, d);
  }
}
