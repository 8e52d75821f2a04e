// Audio processing: the VST process calls, output configuration and pins, probing of the
// connected outputs, the render entry, MIDI intake, and tempo, transport and song position.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/AllocationShortage.h"
#include "platform/os/FloatEnv.h"
#include "shell/Synth.h"
#include "voice/NoteLengthTable.h"
#include "voice/SharedBlocks.h"

namespace {

// Host numbers can be anything: not-a-number gives 0, and values beyond the int32 range are
// held at its ends instead of being converted (which would be undefined).
int32_t toInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

constexpr double kHugeRatio = 999999999.9;  // stands in for a division by zero

}  // namespace

// ---- Output configuration -------------------------------------------------------------------

void Synth::setOutputConfig(int pairs, int monos, int inputs) {
  if (pairs < 0) pairs = 0;
  if (monos < 0) monos = 0;
  if (inputs < 0) inputs = 0;
  const int count = 2 * pairs + monos;
  if (pairs == stereoPairs_ && monos == monoOutputs_ && inputs == inputs_ && outputTable_ != nullptr) return;
  // Probing only lowers the count, so the audio thread never reallocates the tables; it may
  // be binding the ones below the count meanwhile, so only those above it are cleared.
  if (count > outputCapacity_ || outputTable_ == nullptr) {
    const int capacity = count > 0 ? count : 1;
    std::unique_ptr<float*[]> table = makeOwnedArray<float*>(static_cast<size_t>(capacity));
    std::unique_ptr<uint8_t[]> flags = makeOwnedArray<uint8_t>(static_cast<size_t>(capacity));
    if (table == nullptr || flags == nullptr) return;
    outputTable_ = std::move(table);
    unchangedFlags_ = std::move(flags);
    outputCapacity_ = capacity;
  } else {
    for (int i = count; i < outputCapacity_; ++i) {
      outputTable_[i] = nullptr;
      unchangedFlags_[i] = 0;
    }
  }
  stereoPairs_ = pairs;
  monoOutputs_ = monos;
  inputs_ = inputs;
  outputCount_ = count;
  if (audioMaster != nullptr) {
    setNumOutputs(count);
    setNumInputs(inputs);
  }
}

// The host's answers about its pins are not real-time safe: the idle routine asks and takes
// the answer in (the counts only ever go down, and what a block reads of them is atomic).
// Until then the blocks render into the outputs as configured.
void Synth::wantOutputProbe() { outputProbeWanted_.store(true); }

void Synth::probeOutputs() {
  int pairs = 0, monos = 0;
  if (askHostForOutputs(pairs, monos))
    applyProbedOutputs(pairs, monos);
  else
    outputsProbed_.store(true);
}

bool Synth::askHostForOutputs(int& pairs, int& monos) {
  // These hosts report outputs as unconnected that they use: the configuration stays.
  if (hostKind_ == HostCubase || hostKind_ == HostLive) return false;
  const int configuredPairs = stereoPairs_, configuredMonos = monoOutputs_;
  pairs = configuredPairs;
  for (int j = 0; j < configuredPairs; ++j) {
    if (!isOutputConnected(2 * j) || !isOutputConnected(2 * j + 1)) {
      pairs = j;
      break;
    }
  }
  monos = configuredMonos;
  for (int m = 0; m < configuredMonos; ++m) {
    if (!isOutputConnected(2 * pairs + m)) {
      monos = m;
      break;
    }
  }
  if (2 * pairs + monos < 2) pairs = 1;
  return true;
}

void Synth::applyProbedOutputs(int pairs, int monos) {
  setOutputConfig(pairs, monos, inputs_);
  for (int s = 0; s < instrumentSlots_; ++s) {
    if (synGloIns_.getValue(s, SynGloIns_c::OutputSelection) >= stereoPairs_ + monoOutputs_) {
      if (ParaSet_c* set = synGloIns_.getParaSet()) set->setValue(s, SynGloIns_c::OutputSelection, 0);
      applyOutputSelection(s);
    }
  }
  refreshEditorPage();
  updateHostDisplay();
  outputsProbed_.store(true);
}

void Synth::applyOutputSelection(int slot) {
  if (slot < 0 || slot >= instrumentSlots_) return;
  int sel = synGloIns_.getValue(slot, SynGloIns_c::OutputSelection);
  if (sel >= stereoPairs_ + monoOutputs_ || sel < 0) {
    sel = 0;
    if (ParaSet_c* set = synGloIns_.getParaSet()) set->setValue(slot, SynGloIns_c::OutputSelection, 0);
  }
  if (instruments_ == nullptr || instruments_[slot] == nullptr) return;
  const int first = sel < stereoPairs_ ? 2 * sel : stereoPairs_ + sel;
  setInstrumentOutputRange(slot, first);
}

bool Synth::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (properties == nullptr) return false;
  char label[kVstMaxLabelLen];
  if (stereoPairs_ == 1 && monoOutputs_ == 0) {
    std::snprintf(label, sizeof label, "%.6s", kEffectName);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
  } else {
    int i = index;
    if (i > outputCount_ - 1) i = outputCount_ - 1;
    if (i < 0) i = 0;
    if (i < 2 * stereoPairs_) {
      std::snprintf(label, sizeof label, "%c%c S%02d", kEffectName[0], kEffectName[1], i / 2 + 1);
      properties->flags = kVstPinIsActive | kVstPinIsStereo;
    } else {
      std::snprintf(label, sizeof label, "%c%c M%02d", kEffectName[0], kEffectName[1], i - 2 * stereoPairs_ + 1);
      properties->flags = kVstPinIsActive;
    }
  }
  std::memcpy(properties->label, label, sizeof label);
  properties->label[kVstMaxLabelLen - 1] = '\0';
  return true;
}

// ---- Buffers --------------------------------------------------------------------------------

void Synth::setInputBuffers(float** inputs, int) {
  if (inputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr) return;
  if (hostKind_ == HostFxTeleport) {
    inputPointers_[0] = ownInputs_[0].get();
    inputPointers_[1] = ownInputs_[1].get();
  } else {
    inputPointers_[0] = inputs[0];
    inputPointers_[1] = inputs[1];
  }
}

void Synth::clearOutputs(float** outputs, int n) {
  if (!outputsProbed_.load()) wantOutputProbe();
  if (outputs == nullptr) return;
  for (int i = 0; i < outputCount_; ++i) {
    float* out = outputs[i];
    if (out == nullptr) break;
    for (int pos = 0; pos < n; pos += 64) {
      const int k = n - pos < 64 ? n - pos : 64;
      std::memcpy(out + pos, SharedZeroBlock, sizeof(float) * static_cast<size_t>(k));
    }
  }
}

void Synth::bindOutputBuffers(float** outputs) {
  if (!outputsProbed_.load()) wantOutputProbe();
  if (outputs == nullptr || outputTable_ == nullptr) return;
  bool changed = false;
  for (int i = 0; i < outputCount_; ++i) {
    unchangedFlags_[i] = outputTable_[i] == outputs[i] ? 1 : 0;
    if (!unchangedFlags_[i]) {
      outputTable_[i] = outputs[i];
      changed = true;
    }
  }
  if (changed) outputBuffersChanged();
}

void Synth::outputBuffersChanged() {}

void Synth::meterPeaks(const float* left, const float* right, int n) {
  float p = peakReset_.exchange(false) ? 0.0f : peak_.load();
  for (int i = 0; i < n; ++i) {
    if (left != nullptr && std::fabs(left[i]) > p) p = std::fabs(left[i]);
    if (right != nullptr && std::fabs(right[i]) > p) p = std::fabs(right[i]);
  }
  peak_.store(p);
}

// ---- Process calls --------------------------------------------------------------------------

void Synth::processReplacing(float** inputs, float** outputs, VstInt32 n) {
  noteProcessingThread();
  // All of a process call is the audio thread's, whichever thread the host processes on:
  // host calls that are not real-time safe wait for the idle routine.
  AudioThreadScope audio;
  if (n <= 0) return;
  // As in the dispatcher, nothing may leave towards the host: a block that fails part way is
  // silent, and the engine is left free for the loads that wait for a block to end.
  try {
    if (inputs_ > 0) setInputBuffers(inputs, n);
    clearOutputs(outputs, n);
    bindAndRender(outputs, n);
    if (levelMeterOn_.load() && outputTable_ != nullptr && outputCount_ >= 2)
      meterPeaks(outputTable_[0], outputTable_[1], n);
  } catch (...) {
    busy_.store(false);
    clearOutputs(outputs, n);
  }
}

void Synth::process(float** inputs, float** outputs, VstInt32 n) {
  noteProcessingThread();
  AudioThreadScope audio;
  if (n <= 0) return;
  if (inputs_ > 0) setInputBuffers(inputs, n);
  bindAndRender(outputs, n);
  if (levelMeterOn_.load() && outputTable_ != nullptr && outputCount_ >= 2)
    meterPeaks(outputTable_[0], outputTable_[1], n);
}

void Synth::bindAndRender(float** outputs, int n) {
  // The binding of the outputs belongs to the block, as the engine does: busy goes up first,
  // so a load or resume holding the audio thread out never meets it half done. The block
  // then renders (renderBlock keeps busy up and lowers it).
  busy_.store(true);
  if (loading_.load() == 0) bindOutputBuffers(outputs);
  renderBlock(n);
}

void Synth::renderBlock(int n) {
  AudioThreadScope audio;  // no waits on the rings, no timer starts from here
  // Busy goes up before loading is read, so that resume and the bank reader, which raise
  // loading and then wait for busy to clear, can never reset the engine inside a block.
  // Loading is read on every block, not only while not ready: a not-ready block that read
  // loading just before it went up publishes its ready afterwards.
  busy_.store(true);
  if (loading_.load() != 0) {
    busy_.store(false);
    return;
  }
  if (!ready_.load()) {
    updateReady();
    if (!ready_.load()) {
      busy_.store(false);
      return;
    }
  }
  updateTempoAndTransport();
  // Automation that found its lock taken, before the commands (controller feedback reads it).
  applyDeferredChanges();
  drainAudioCommands();
  {
    // Flush-to-zero and denormals-are-zero for this block; the host thread's own modes come
    // back when the block ends.
    plat::DenormalScope denormals;
    for (int i = 0; instruments_ != nullptr && i < instrumentSlots_; ++i) renderInstrument(i, n);
    for (int i = 0; fxObjects_ != nullptr && i < fxSlots_; ++i) renderFx(i, n);
  }
  samplesSinceStart_.store(static_cast<int32_t>(static_cast<uint32_t>(samplesSinceStart_.load()) +
                                                static_cast<uint32_t>(n)));
  freeRunningPosition_ = static_cast<int32_t>(static_cast<uint32_t>(freeRunningPosition_) + static_cast<uint32_t>(n));
  if (silenceCounter_ >= 0) silenceCounter_ = countSamples(silenceCounter_, n);
  if (!idleTimerRunning()) startIdleTimer();
  busy_.store(false);
}

// ---- MIDI -----------------------------------------------------------------------------------

VstInt32 Synth::processEvents(VstEvents* events) {
  noteProcessingThread();
  AudioThreadScope audio;
  if (events == nullptr || events->numEvents <= 0) return 1;
  busy_.store(true);
  if (loading_.load() != 0) {
    busy_.store(false);
    return 1;
  }
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = events->events[i];
    if (e == nullptr || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    unsigned char bytes[4];
    std::memcpy(bytes, m->midiData, 4);
    dispatchMidiEvent(m->deltaFrames, bytes);
  }
  busy_.store(false);
  return 1;
}

void Synth::dispatchMidiEvent(int frame, const unsigned char bytes[4]) {
  if (instruments_ == nullptr) return;
  if (bytes[0] < 0xF0) {
    for (int i = 0; i < instrumentSlots_; ++i)
      if (instrumentListensOnChannel(bytes[0] & 0x0F, i) && instruments_[i] != nullptr)
        queueInstrumentMidi(i, frame, bytes);
  } else if (instruments_[0] != nullptr) {
    queueInstrumentMidi(0, frame, bytes);
  }
}

bool Synth::instrumentListensOnChannel(int channel, int slot) {
  slot = clampSlot(slot);
  channel = channel < 0 ? 0 : (channel > 15 ? 15 : channel);
  const int32_t listen = synGloIns_.getValue(slot, SynGloIns_c::InsChIdx);
  return listen == channel || listen == 16;
}

void Synth::handleSystemMessage(const unsigned char bytes[4]) {
  if (bytes != nullptr && bytes[0] == 0xFF) allVoicesOff();
}

void Synth::sendControllerFeedback(int channel, int controller, int value) {
  if (!opened_.load() || midiCcMode_.load() <= 0 || audioMaster == nullptr) return;
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.midiData[0] = static_cast<char>(static_cast<unsigned char>(0xB0 + channel));
  event.midiData[1] = static_cast<char>(controller);
  event.midiData[2] = static_cast<char>(value);
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&event);
  callHost(audioMasterProcessEvents, 0, 0, &list, 0.0f);
}

// ---- Time information -----------------------------------------------------------------------

void Synth::fetchTimeInfo(VstInt32 filter) {
  if (const VstTimeInfo* t = getTimeInfo(filter | kVstTimeSigValid)) std::memcpy(&timeInfo_, t, sizeof timeInfo_);
}

void Synth::updateTempoAndTransport() {
  fetchTimeInfo(kVstTempoValid | kVstTransportPlaying | kVstTransportChanged);
  const double tempo = timeInfo_.tempo;
  if ((timeInfo_.flags & kVstTempoValid) != 0 && tempo > 1.0) {
    // The parts read one tempo for the whole process while they play (arpeggiator steps, note
    // lengths): every block sets it to its own host's before they do.
    if (tempo != CurrentTempo::bpm()) CurrentTempo::set(tempo);
    // What this instance derived from the tempo (its grid, gate and delay lengths) is its own:
    // another instance having stored the new tempo already does not refresh it.
    if (tempo != appliedTempo_) {
      appliedTempo_ = tempo;
      tempoChanged();
    }
  }
  const bool playing = (timeInfo_.flags & kVstTransportPlaying) != 0;
  if (playing != transportPlaying_) {
    transportPlaying_ = playing;
    if (playing)
      transportStarted();
    else
      transportStopped();
  }
}

bool Synth::getSongPosition(int32_t& barLength, int32_t& barOffset, int32_t& numerator, int32_t& denominator,
                            int32_t& barIndex) {
  const double rate = rate_;
  numerator = 4;
  denominator = 4;
  barOffset = 0;
  barLength = toInt32(2.0 * rate + 0.1);
  fetchTimeInfo(kVstPpqPosValid | kVstTempoValid | kVstTransportPlaying | kVstTransportChanged);
  const bool playing = (timeInfo_.flags & kVstTransportPlaying) != 0;
  const double tempo = timeInfo_.tempo;
  if ((timeInfo_.flags & kVstTempoValid) == 0 || !(tempo > 0.0)) return false;
  if ((timeInfo_.flags & kVstTimeSigValid) != 0) {
    numerator = timeInfo_.timeSigNumerator;
    denominator = timeInfo_.timeSigDenominator;
  }
  const double ratio = denominator == 0 ? kHugeRatio : static_cast<double>(numerator) / denominator;
  barLength = toInt32(ratio * 240.0 * rate / tempo + 0.1);
  double position;
  if (playing)
    position = timeInfo_.ppqPos;
  else
    position = barLength == 0 ? kHugeRatio * numerator
                              : static_cast<double>(freeRunningPosition_) / barLength * numerator;
  int32_t lowered = 0;
  if (position < 0.0) {
    position += numerator;
    lowered = 1;
  }
  const double bars = numerator == 0 ? kHugeRatio : std::floor(position / numerator);
  barIndex = static_cast<int32_t>(static_cast<int64_t>(toInt32(bars)) - lowered);
  const double inBar = numerator == 0 ? std::numeric_limits<double>::quiet_NaN() : std::fmod(position, numerator);
  barOffset = toInt32(inBar * 60.0 / tempo * rate + 0.25);
  return playing;
}

void Synth::tempoChanged() {
  for (int i = 0; instruments_ != nullptr && i < instrumentSlots_; ++i)
    if (instruments_[i] != nullptr) instruments_[i]->refresh();
  for (int r = 0; r < registryCount(); ++r) {
    const PartRegistryRow& row = registryRow(r);
    if (row.parts == nullptr || row.parts[0] == nullptr || !row.parts[0]->isTempoSynced()) continue;
    for (int k = 0; k < row.count; ++k)
      if (row.parts[k] != nullptr) row.parts[k]->refresh();
  }
  timingChanged();
}

void Synth::timingChanged() {}
void Synth::transportStarted() {}
void Synth::transportStopped() {}
