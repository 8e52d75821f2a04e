#include "voice/Instrument_c.h"

#include "framework/CommandCodes.h"
#include "voice/InstrumentHost.h"

// ---- NoteIdMap ------------------------------------------------------------------------------

void NoteIdMap::clear() {
  for (auto& channel : id)
    for (int32_t& e : channel) e = -1;
}

int32_t* NoteIdMap::entry(int channel, int key) {
  if (channel < 0 || channel >= kChannels || key < 0 || key >= kKeys) return nullptr;
  return &id[channel][key];
}

// ---- Binding and switches -------------------------------------------------------------------

float Instrument_c::pitchBendTarget(int v) {
  if (v < kBendCentre) return static_cast<float>(static_cast<double>(v) * kBendScaleBelow - 1.0);
  if (v > kBendCentre) return static_cast<float>(static_cast<double>(v - kBendCentre) * kBendScaleAbove);
  return 0.0f;
}

void Instrument_c::attachToSynth(InstrumentHost* host, int index, int maxVoices, bool choke) {
  if (host == nullptr) return;
  host_ = host;
  index_ = index;
  maxVoices_ = maxVoices;
  polyphony_ = maxVoices;
  choke_ = choke;
  followVolume_ = true;
  resetPerformanceState();
}

void Instrument_c::setActive(bool on) {
  if (midiActive_.exchange(on) && !on) {
    // The flag is off before the queue empties, so no event can join it afterwards.
    pendingWork_.fetch_or(kWorkSwitchOff);
    if (queueLock_.lock()) {
      count_ = 0;
      clearRequested_.store(false);
      carryOver_.store(false);
      queueLock_.unlock();
    } else {
      clearRequested_.store(true);  // the block in progress ran too long; its holder empties it
    }
  }
}

void Instrument_c::runPendingWork() {
  const int work = pendingWork_.exchange(0);
  if ((work & kWorkSwitchOff) != 0)
    finishSwitchOff();
  else if ((work & kWorkKillVoices) != 0 && host_ != nullptr)
    host_->instrumentKillVoices(index_);
}

void Instrument_c::finishSwitchOff() {
  if (host_ != nullptr) host_->instrumentKillVoices(index_);
  // What the player did before (held keys and pedals, controllers, bends, volume, pan, the
  // voice a glide would start from, the alternation of notes) does not reach the next program. The queue keeps the
  // events that came after the switch-off.
  resetPlayState();
}

void Instrument_c::forgetNoteState() {
  // Note-offs and pedal-ups that came while the instrument was off were dropped: nothing may
  // stay down waiting for them.
  clearNoteIdMap();
  resetNoteRecords();
  for (int c = 0; c < kChannels; ++c) sustain_[c] = 0;
}

void Instrument_c::resetAll() {
  allNotesOff(16);
  resetPerformanceState();
}

void Instrument_c::resetPerformanceState() {
  // Never waits: also reached from the audio thread. A busy queue is emptied by its holder.
  if (queueLock_.tryLock()) {
    count_ = 0;
    carryOver_.store(false);
    queueLock_.unlock();
  } else {
    clearRequested_.store(true);
  }
  resetPlayState();
}

void Instrument_c::resetPlayState() {
  resetControllers();
  volume_ = receivedVolume_ = 0.0f;
  pan_ = 0.0f;
  forgetNoteState();
  for (int c = 0; c < kChannels; ++c) {
    firstKeyOfChannel_[c] = 0;
    lastVoiceOfChannel_[c] = nullptr;
  }
  lastNoteOnKey_ = 60.0f / 127.0f;
  alternating_ = -1.0f;
}

// ---- Queue ----------------------------------------------------------------------------------

void Instrument_c::applyDeferredQueueWork() {
  if (clearRequested_.exchange(false)) {
    count_ = 0;
    carryOver_.store(false);
    return;
  }
  if (carryOver_.exchange(false)) {
    // The events of a skipped block belong before everything that comes now; their relative
    // order stays (equal frames keep arrival order).
    for (int i = 0; i < count_; ++i) queue_[i].frame = kCarriedFrame;
  }
}

namespace {

// An event whose value the next of its kind replaces (pressure, bend, a continuous controller
// or its fine part): one that goes missing leaves nothing stuck. Notes, switches, bank select,
// data entry (a parameter number's value) and channel messages never are.
bool replaceable(unsigned char status, unsigned char data1) {
  switch (status & 0xF0) {
    case 0xA0: case 0xD0: case 0xE0: return true;
    case 0xB0: return data1 >= 1 && data1 <= 63 && data1 != 6 && data1 != 32 && data1 != 38;
    default: return false;
  }
}

}  // namespace

void Instrument_c::insertLocked(int frame, const unsigned char bytes[3]) {
  if (count_ >= kQueueSize - 1) {
    // Full (a host sent a thousand events for one block): the earliest value that a later one
    // replaces gives way, never a note-off or a pedal, which would leave a note sounding.
    int drop = -1;
    for (int k = 0; k < count_ && drop < 0; ++k)
      if (replaceable(queue_[k].status, queue_[k].data1)) drop = k;
    if (drop < 0 && replaceable(bytes[0], bytes[1])) return;
    if (drop >= 0) {
      for (int k = drop; k + 1 < count_; ++k) queue_[k] = queue_[k + 1];
      --count_;
    }
  }
  int i = 0;
  while (i < count_ && queue_[i].frame <= frame) ++i;
  for (int k = count_; k > i; --k) queue_[k] = queue_[k - 1];  // count_ <= kQueueSize - 1
  queue_[i] = TimedMidiEvent{frame, bytes[0], bytes[1], bytes[2]};
  // Still full when nothing could give way: the latest event falls off.
  count_ = count_ + 1 < kQueueSize - 1 ? count_ + 1 : kQueueSize - 1;
}

void Instrument_c::queueMidiEvent(int frame, const unsigned char bytes[3]) {
  if (bytes == nullptr || !midiActive_.load()) return;
  if (!queueLock_.lock()) return;  // dropped: the queue must not change without the lock
  applyDeferredQueueWork();
  // Looked at again under the lock: a switch-off that began meanwhile empties the queue
  // only once, and this event must not outlive it.
  if (midiActive_.load()) insertLocked(frame, bytes);
  queueLock_.unlock();
}

int Instrument_c::queuedCount() {
  if (!queueLock_.lock()) return -1;
  applyDeferredQueueWork();
  const int n = count_;
  queueLock_.unlock();
  return n;
}

// ---- Block processing -----------------------------------------------------------------------

void Instrument_c::processEvents(int n) {
  renderPosition_ = 0;
  if (n <= 0) return;
  if (!queueLock_.tryLock()) {
    carryOver_.store(true);
    return;
  }
  applyDeferredQueueWork();
  // Notes start voices, which read the sound's parameters: while a parameter change holds
  // the render lock, time moves on (silently) and the events wait for the next block.
  const bool decode = renderLock_.tryLock();
  // The switch-off resets the voices and the chain after them, which a parameter change (an
  // effect chosen, the polyphony) may be reallocating: it waits for a block that holds the lock.
  if (decode) runPendingWork();

  // Render up to each event, then decode it. An event at or beyond the block's end is
  // decoded once the block has been rendered to its end, and rendering never passes it.
  auto renderTo = [this](int target) {
    const int before = renderPosition_;
    int len = samplesToNextStep(target - before);
    if (len < 1) len = 1;
    if (len > target - before) len = target - before;
    clockAndRender(len);
    if (renderPosition_ <= before || renderPosition_ > target) renderPosition_ = before + len;
  };
  for (int i = 0; decode && i < count_;) {
    const int target = queue_[i].frame < n ? queue_[i].frame : n;
    if (target > renderPosition_) {
      renderTo(target);
    } else {
      const unsigned char bytes[3] = {queue_[i].status, queue_[i].data1, queue_[i].data2};
      handleMidiMessage(bytes, true);
      ++i;
    }
  }
  while (renderPosition_ < n) renderTo(n);
  rewindBuffers(n);
  if (decode) {
    count_ = 0;
    renderLock_.unlock();
  } else {
    carryOver_.store(count_ > 0);
  }
  queueLock_.unlock();
}

void Instrument_c::renderChunks(int n) {
  if (n <= 0) return;
  if (!renderLock_.tryLock()) {
    advanceBuffers(n);
    renderPosition_ += n;
    return;
  }
  const bool parameters = parameterLock_.tryLock();
  while (n > kSubBlock) {
    renderSubBlock(kSubBlock);
    renderPosition_ += kSubBlock;
    advanceBuffers(kSubBlock);
    n -= kSubBlock;
  }
  renderSubBlock(n);
  advanceBuffers(n);
  renderPosition_ += n;
  if (parameters) parameterLock_.unlock();
  renderLock_.unlock();
}

// ---- Decoding -------------------------------------------------------------------------------

void Instrument_c::handleMidiMessage(const unsigned char bytes[3], bool checkChannel) {
  if (host_ == nullptr || bytes == nullptr || !midiActive_.load()) return;
  host_->instrumentMidiReceived(index_);
  const int status = bytes[0];
  const int type = status & 0xF0;
  const int channel = status & 0x0F;
  const int d1 = bytes[1] & 0x7F;
  const int d2 = bytes[2] & 0x7F;

  switch (type) {
    case 0x90:
      if (d2 > 0) {
        NoteC_c note(d1, d2, channel, -1);
        if (checkChannel && !host_->instrumentAcceptsNote(index_, note)) break;
        note.noteId = host_->instrumentNoteId();
        if (claimNoteId(note)) {
          midiNoteOn(note);
          lastNoteOnKey_ = static_cast<float>(d1) * kInv127;
        }
        break;
      }
      [[fallthrough]];
    case 0x80: {
      NoteC_c note(d1, d2, channel, -1);
      if (takeNoteId(note)) midiNoteOff(note);
      break;
    }
    case 0xA0:
      applyKeyPressure(channel, d1, static_cast<float>(d2) / 127.0f);
      break;
    case 0xB0: {
      const int controller = bytes[1];  // as delivered
      if (controller == 0) return;
      if (controller == 32) {
        if (host_->instrumentAcceptsProgramChange()) host_->instrumentPostIdle(cmd::kMidiBank, index_, d2, 2);
      } else if (controller >= 123) {
        allNotesOff(channel);
      } else {
        // The value as every data byte: a top bit set (no MIDI data byte has one) would carry
        // the volume and the pan past their ends.
        if (index_ == 0) {
          const unsigned char raw[4] = {bytes[0], bytes[1], static_cast<unsigned char>(d2), 0};
          host_->instrumentSpecialController(index_, raw);
        }
        handleControlChange(channel, controller, d2);
      }
      return;  // a control change leaves the RPN completion flag to the controller logic
    }
    case 0xC0:
      if (host_->instrumentAcceptsProgramChange()) host_->instrumentPostIdle(cmd::kMidiProgram, index_, d1, 2);
      break;
    case 0xD0:
      setChannelPressure(static_cast<float>(d1) * kInv127);
      break;
    case 0xE0:
      pitchBendTarget_ = pitchBendTarget(d2 * 128 + d1);
      break;
    case 0xF0: {
      const unsigned char raw[4] = {bytes[0], bytes[1], bytes[2], 0};
      host_->instrumentSystemMessage(raw);
      break;
    }
    default:
      break;  // a data byte without status: running status is not supported
  }
  rpnComplete_ = true;
}

// ---- Note ids -------------------------------------------------------------------------------

bool Instrument_c::claimNoteId(const NoteC_c& note) {
  int32_t* e = noteIds_.entry(note.channel, note.note);
  if (e == nullptr || note.noteId < 0 || *e != -1) return false;
  *e = note.noteId;
  return true;
}

bool Instrument_c::takeNoteId(NoteC_c& note) {
  int32_t* e = noteIds_.entry(note.channel, note.note);
  if (e == nullptr || *e == -1) return false;
  note.noteId = *e;
  *e = -1;
  return true;
}
