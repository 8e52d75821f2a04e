// The instrument's rendering: pieces cut at the sixteenth grid, sub-blocks of the voices it
// owns (the newest last), the life cycle of ended voices, controller smoothing and the
// shared LFO phases. Audio thread only; nothing here allocates or waits.
#include <cmath>

#include "voice/InBuffer2_c.h"
#include "voice/Instrument_c.h"
#include "voice/InstrumentHost.h"
#include "voice/NoteLengthTable.h"
#include "voice/VoiceTable_c.h"
#include "platform/os/Clock.h"

// ---- Grid -----------------------------------------------------------------------------------

int Instrument_c::samplesToNextStep(int n) {
  // Returns how many of the next n samples may be rendered before the next sixteenth tick is due,
  // and counts them as played. With a length of 5512.5, the counter at 5500 and n = 64 it returns
  // 13; the counter then stands at 5513, so the next call ticks and goes on from 0.5.
  const double length = samplesPerSixteenth_;
  if (stepCounter_ >= length) {
    onStepTick(n);
    // Subtracting instead of zeroing keeps the overshoot, so fractional step lengths do not drift.
    stepCounter_ -= length;
  }
  int result = n;
  if (stepCounter_ + n > length) {
    result = static_cast<int>(std::floor(length - stepCounter_)) + 1;
    // One call takes off a single step, so after the step got shorter the counter can still lie
    // past the length; moving one sample lets the next call tick again.
    if (result < 1) result = 1;
  }
  stepCounter_ += result;
  return result;
}

void Instrument_c::recomputeStepLength() {
  const float rate = getSampleRate();
  // 15 is the 60 seconds of a minute over four sixteenths per beat: 48000 Hz at 120 BPM and factor
  // 1 gives 6000 samples. A rate of 1000 or less keeps the previous length.
  if (rate > 1000.0f)
    samplesPerSixteenth_ = static_cast<double>(rate) * 15.0 * CurrentTempo::reciprocal() * tempoFactor_;
}

void Instrument_c::setTempoFactor(double f) {
  tempoFactor_ = f < 0.0833 ? 0.0833 : (f > 16.01 ? 16.01 : f);
  recomputeStepLength();
}

void Instrument_c::setSampleRate(float rate) {
  Part_c::setSampleRate(rate);
  recomputeStepLength();
  // The share of the remaining distance covered per sample; 64 samples at 48 kHz cover 0.03125 of
  // it.
  if (rate > 0.0f) smoothing_ = (1.0f / rate) * 23.4375f;
}

void Instrument_c::refresh() {
  Part_c::refresh();
  recomputeStepLength();
}

void Instrument_c::syncStepCounter(int32_t barLength, int32_t position, int32_t barIndex) {
  if (!(samplesPerSixteenth_ > 0.0)) return;
  // Multiplied as double, because bar length times bar index can exceed 32 bits in a long song.
  const double at = static_cast<double>(barLength) * barIndex + position;
  stepCounter_ = std::fmod(at, samplesPerSixteenth_) + 2.0;
}

// ---- Buffers --------------------------------------------------------------------------------

void Instrument_c::advanceBuffers(int n) {
  if (host_ != nullptr) host_->instrumentMoveInputs(n);
  for (int i = 0; InBuffer2_c* bus = extraBus(i); ++i) bus->advanceOffset(n);
  for (int i = 0; InBuffer2_c* bus = outputBus(i); ++i) bus->advanceOffset(n);
}

void Instrument_c::rewindBuffers(int n) {
  // Takes back all advances of the block at once, so n must be their sum.
  if (host_ != nullptr) host_->instrumentMoveInputs(-n);
  for (int i = 0; InBuffer2_c* bus = extraBus(i); ++i) bus->resetOffset();
  for (int i = 0; InBuffer2_c* bus = outputBus(i); ++i) bus->resetOffset();
}

// ---- Sub-blocks -----------------------------------------------------------------------------

void Instrument_c::renderSubBlock(int n) {
  if (host_ == nullptr) return;
  const int buses = host_->instrumentAudioBusCount();
  if (sounding_) {
    smoothControllers(n);
    for (int i = 0; i < buses; ++i) {
      InBuffer2_c* bus = host_->instrumentAudioBus(i);
      // These buses begin once per sub-block and collect from all voices; the voice buses begin
      // again for each voice in renderVoice().
      if (bus != nullptr && bus->subBlockBus()) bus->beginBlock(n);
    }
  }
  int result = -1;
  if (VoiceTable_c* table = host_->instrumentVoiceTable()) {
    // The newest of this instrument's voices renders last, so it can read what the others
    // left in the shared buses and wave stores.
    int newest = -1;
    for (int i = 0; i < table->slotCount(); ++i) {
      const VoiceSlot& s = table->slot(i);
      // Ended voices still count here, so a held one goes on rendering.
      if (s.state == VoiceFree || s.ownerIndex != index_) continue;
      if (newest < 0 || VoiceTable_c::startedAfter(s, table->slot(newest))) newest = i;
    }
    for (int v = table->scanFirst(index_); v >= 0; v = table->scanNext(index_))
      if (v != newest) renderVoice(n, v, false);
    // Only the newest voice's result is kept: its slot number if it has finished but is held for
    // the effects, otherwise -1.
    if (newest >= 0) result = renderVoice(n, newest, true);
  }
  if (sounding_)
    runEffectChain(n);
  else if (result >= 0)
    host_->instrumentKillVoice(result);
  // Outside the sounding_ checks, so the shared LFOs run on through silence.
  advanceLfoPhases(n);
}

int Instrument_c::renderVoice(int n, int v, bool newest) {
  if (host_ == nullptr) return -1;
  VoiceTable_c* table = host_->instrumentVoiceTable();
  Tone_c* voice = host_->instrumentVoice(v);
  if (table == nullptr || voice == nullptr) return -1;
  // Read before rendering, to tell a voice that finishes now from one that had already ended.
  const bool wasEnded = table->slot(v).state == VoiceEnded;
  const int buses = host_->instrumentAudioBusCount();
  for (int i = 0; i < buses; ++i) {
    InBuffer2_c* bus = host_->instrumentAudioBus(i);
    if (bus != nullptr && bus->voiceBus()) bus->beginBlock(n);
  }
  voice->setNewestVoice(newest);
  // True means the voice has finished; a voice still playing returns here.
  if (!voice->renderBlock(n)) return -1;
  const int sounding = soundingVoiceCount();
  if (sounding <= 1) {
    if (wasEnded && sounding == 1) {
      host_->instrumentKillVoice(v);
      return -1;
    }
    // The last voice to end stays, ended, until the effects report silence.
    host_->instrumentReleaseVoice(v);
    lastVoiceWasHeld_ = false;
    return v;
  }
  // Other voices still sound and keep the effects fed, so this one need not be held.
  host_->instrumentKillVoice(v);
  return -1;
}

// renderSubBlock() calls this only while sounding_ is true, so the flag can be cleared here but
// has to be raised elsewhere.
void Instrument_c::runEffectChain(int) { sounding_ = soundingVoiceCount() > 0; }

// ---- Controllers and shared LFOs ------------------------------------------------------------

void Instrument_c::smoothControllers(int n) {
  float c = static_cast<float>(n) * smoothing_;
  // Caps the step at a quarter of the distance, so long blocks cannot jump or overshoot.
  if (c > 0.25f) c = 0.25f;
  const float d = 1.0f - c;
  setPitchWheel(c * pitchBendTarget_ + d * pitchWheel_[0]);
  for (int i = 0; i < kInputs; ++i) smoothed_[i] = c * targets_[i] + d * smoothed_[i];
  for (int i = 0; i < 4; ++i) gpSmoothed_[i] = c * gpCurved_[i] + d * gpSmoothed_[i];
  updateNegativeParts();
}

void Instrument_c::advanceLfoPhases(int n) {
  for (int k = 0; k < kSharedLfos; ++k) {
    if (lfoSync_[k].rate < 0.0) lfoSync_[k].rate = 0.0;
    double& phase = lfoPhase_[k];
    // The rate is in cycles per sample, and the phase wraps at 1.
    phase += n * lfoSync_[k].rate;
    while (phase > 1.0) phase -= 1.0;
    if (phase < 0.0) phase = 0.0;
  }
}

bool Instrument_c::transportPosition(int32_t& barLength, int32_t& position, int32_t& numerator,
                                     int32_t& denominator, int32_t& barIndex) {
  barLength = 0;
  position = 0;
  numerator = 4;
  denominator = 4;
  barIndex = 0;
  if (host_ == nullptr) return false;
  const bool playing = host_->instrumentSongPosition(barLength, position, numerator, denominator, barIndex);
  position += renderPosition_;
  // One wrap is enough while a block is shorter than a bar: 95900 + 256 in a bar of 96000 becomes
  // 156 of the next bar.
  if (barLength > 0 && position >= barLength) {
    position -= barLength;
    ++barIndex;
  }
  return playing;
}

bool Instrument_c::syncToSongPosition() {
  if (host_ == nullptr) return false;
  int32_t length = 0, position = 0, numerator = 4, denominator = 4, bar = 0;
  const bool playing = transportPosition(length, position, numerator, denominator, bar);
  if (length <= 0 || position < 0) return false;
  for (int k = 0; k < kSharedLfos; ++k) {
    SharedLfoSync& sync = lfoSync_[k];
    const double r = sync.rate;
    if (!lfoInUse_[k] || !(r > 0.0)) continue;
    double e = std::fmod(position * r, 1.0);
    // The part of a cycle left over per bar: 1.5 cycles per bar leave 0.5, so bar 3 adds 4.5
    // cycles, which is half a cycle.
    const double f = std::fmod(length * r, 1.0);
    // An LFO that does not fit whole cycles into a bar starts each bar elsewhere.
    if (f > 0.01 && f < 0.99) e += std::fmod(static_cast<double>(bar) * length * r, 1.0);
    while (e >= 1.0) e -= 1.0;
    while (e < 0.0) e += 1.0;
    // The offset is set only while no voice sounds, so later notes do not make the phase jump.
    // With restart, e = 0.3 and startPhase = 0.25 give 0.95, and the sum 1.25 wraps to 0.25, the
    // start phase.
    if (soundingVoiceCount() == 0) sync.offset = sync.restart ? sync.startPhase + 1.0 - e : sync.startPhase;
    double phase = e + sync.offset;
    while (phase > 1.0) phase -= 1.0;
    lfoPhase_[k] = phase;
  }
  return playing;
}
