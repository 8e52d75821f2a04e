// The instrument's note logic: key folding and note records, mono operation with last-note
// priority, the sustain pedal, the built-in controllers with their smoothing targets and the
// pitch-bend range RPN. Everything here runs on the audio thread and never waits.
#include <cstdint>

#include "platform/os/Clock.h"
#include "voice/Instrument_c.h"
#include "voice/InstrumentHost.h"

namespace {

constexpr int kAllChannels = 16;

int32_t nowMs() {
  // -1 marks a key that is up, so a clock reading of -1 is stored one step earlier.
  const auto t = static_cast<int32_t>(plat::timeMs());
  return t == -1 ? -2 : t;
}

int input(ControllerInput which) { return static_cast<int>(which); }

}  // namespace

// ---- Keys and records -----------------------------------------------------------------------

int Instrument_c::foldKey(int key) {
  while (key > 120) key -= 12;
  while (key < 0) key += 12;
  return key;
}

float Instrument_c::generalPurposeCurve(int, int value) {
  if (value <= 64) return static_cast<float>(value) * 0.0078125f;
  return 0.5f + static_cast<float>(value - 64) * 0.007936508f;
}

void Instrument_c::resetNoteRecords() {
  for (int k = 0; k < kKeys; ++k) {
    keyDownTime_[k] = -1;
    lastNote_[k] = NoteC_c(-1, -1, -1, -1);
  }
  pedalCount_ = 0;
}

void Instrument_c::releaseKey(int key) {
  key = key < 0 ? 0 : (key > 127 ? 127 : key);
  keyDownTime_[key] = -1;
  lastNote_[key] = NoteC_c(-1, -1, -1, -1);
}

void Instrument_c::setPolyphony(int n) {
  for (int k = 0; k < kKeys; ++k) releaseKey(k);
  n = n < 0 ? 0 : n;
  polyphony_ = n < maxVoices_ ? n : maxVoices_;
}

void Instrument_c::setFirstKeyOfChannel(int32_t channel, bool first) {
  firstKeyOfChannel_[clampChannel(channel)] = first ? 1 : 0;
}

bool Instrument_c::lastVoiceOfChannel(int channel, int& key, Tone_c*& voice) const {
  voice = lastVoiceOfChannel_[clampChannel(channel)];
  key = voice != nullptr ? voice->playedNote().note : -1;
  return voice != nullptr;
}

// ---- Notes ----------------------------------------------------------------------------------

void Instrument_c::midiNoteOn(NoteC_c& note) {
  syncToSongPosition();
  playNote(note);
}

void Instrument_c::midiNoteOff(NoteC_c& note) {
  if (sustain_[clampChannel(note.channel)] != 0 && holdByPedal(note)) return;
  stopNote(note);
}

void Instrument_c::playNote(NoteC_c& played) {
  if (host_ == nullptr) return;
  if (!sounding_) {
    // Nothing was audible, so the controllers start at their targets rather than glide there.
    snapControllers();
    sounding_ = true;
  }
  played.note = foldKey(played.note);
  if (choke_) {
    host_->instrumentApplyChoke(index_, played, played);
  } else {
    keyDownTime_[played.note] = nowMs();
    lastNote_[played.note] = NoteC_c(played.note, played.velocity, played.channel, played.noteId);
    host_->instrumentNoteOn(index_, played, played);
  }
  alternating_ = -alternating_;
  lastVoiceWasHeld_ = false;
}

void Instrument_c::stopNote(NoteC_c& note) {
  if (host_ == nullptr) return;
  note.note = foldKey(note.note);
  if (isMono())
    monoNoteOff(note);
  else
    host_->instrumentNoteOff(index_, note);
}

void Instrument_c::monoNoteOff(const NoteC_c& folded) {
  if (host_ == nullptr) return;
  const int k = folded.note < 0 ? 0 : (folded.note > 127 ? 127 : folded.note);
  int j = -1;
  for (int key = 0; key < kKeys; ++key) {
    if (key == k || keyDownTime_[key] == -1) continue;
    // Strictly later wins, so the lowest key stays on equal times.
    if (j < 0 || plat::msDiff(static_cast<uint32_t>(keyDownTime_[key]), static_cast<uint32_t>(keyDownTime_[j])) > 0)
      j = key;
  }
  // Only the most recent key hands the voice back; a key that is not down has nothing to give.
  if (j >= 0 && keyDownTime_[k] != -1 &&
      plat::msDiff(static_cast<uint32_t>(keyDownTime_[k]), static_cast<uint32_t>(keyDownTime_[j])) >= 0) {
    const NoteC_c back = lastNote_[j];
    host_->instrumentNoteOn(index_, back, back);
    onMonoKeyRestored(back);
    alternating_ = -alternating_;
  }
  host_->instrumentNoteOff(index_, folded);
  releaseKey(k);
}

void Instrument_c::onVoiceStolen(int32_t slot, const NoteC_c&) {
  VoiceTable_c* table = host_ != nullptr ? host_->instrumentVoiceTable() : nullptr;
  lastVoiceWasHeld_ = table != nullptr && table->slot(slot).state == VoiceHeld;
}

void Instrument_c::fadeOutVoice(int32_t slot) {
  if (host_ != nullptr) host_->instrumentFadeVoice(slot);
}

void Instrument_c::allNotesOff(int channel) {
  if (host_ == nullptr) return;
  // Every key of the channel is up now, also those a mono voice had left for a later key:
  // their note-offs will find no note id, so none of them may be handed the voice back.
  for (int key = 0; key < kKeys; ++key)
    if (keyDownTime_[key] != -1 && (channel < 0 || channel > 15 || lastNote_[key].channel == channel))
      releaseKey(key);
  if (channel < 0 || channel > 15) {
    host_->instrumentReleaseHeldVoices(index_, kAllChannels);
    for (int c = 0; c < kChannels; ++c) {
      if (sustain_[c] == 0) continue;
      releasePedalNotes(c);
      sustain_[c] = 0;
    }
    clearNoteIdMap();
    return;
  }
  // One channel's "all notes off" leaves the other channels playing: their voices, pedal
  // notes and note ids (whose note-offs are still to come) stay.
  host_->instrumentReleaseHeldVoices(index_, channel);
  if (sustain_[channel] != 0) {
    releasePedalNotes(channel);
    sustain_[channel] = 0;
  }
  for (int key = 0; key < NoteIdMap::kKeys; ++key)
    if (int32_t* e = noteIds_.entry(channel, key)) *e = -1;
}

// ---- Sustain pedal --------------------------------------------------------------------------

void Instrument_c::setSustainPedal(int channel, bool down) {
  channel = clampChannel(channel);
  if (sustain_[channel] != 0 && !down) releasePedalNotes(channel);
  sustain_[channel] = down ? 1 : 0;
}

bool Instrument_c::holdByPedal(const NoteC_c& note) {
  if (pedalCount_ >= kPedalNotes) return false;
  pedal_[pedalCount_++] = PedalNote{note.note, note.velocity, note.channel, note.noteId};
  return true;
}

void Instrument_c::releasePedalNotes(int channel) {
  int kept = 0;
  for (int i = 0; i < pedalCount_; ++i) {
    const PedalNote p = pedal_[i];
    if (p.channel != channel) {
      pedal_[kept++] = p;
      continue;
    }
    if (host_ == nullptr) continue;
    // Voices play folded keys; the held note is stored as it arrived.
    const NoteC_c note(foldKey(p.key), p.velocity, p.channel, p.noteId);
    host_->instrumentNoteOff(index_, note);
    // The key of a note the pedal let go is up, unless it was struck again since.
    if (lastNote_[note.note].noteId == note.noteId) releaseKey(note.note);
  }
  pedalCount_ = kept;
}

// ---- Controllers ----------------------------------------------------------------------------

void Instrument_c::setPitchWheel(float v) {
  pitchWheel_[0] = v;
  pitchWheel_[1] = v > 0.0f ? v : 0.0f;
  pitchWheel_[2] = v < 0.0f ? -v : 0.0f;
}

void Instrument_c::setChannelPressure(float x) {
  pressure_ = x;
  if (host_ == nullptr) return;
  VoiceTable_c* table = host_->instrumentVoiceTable();
  if (table == nullptr) return;
  for (int v = table->scanFirst(index_); v >= 0; v = table->scanNext(index_))
    if (Tone_c* voice = host_->instrumentVoice(v)) voice->setPressure(x);
}

void Instrument_c::applyKeyPressure(int channel, int key, float value) {
  if (host_ == nullptr) return;
  VoiceTable_c* table = host_->instrumentVoiceTable();
  if (table == nullptr) return;
  // Voices play folded keys, so the pressure of a key above the range finds its voice too.
  key = foldKey(key);
  for (int v = 0; v < table->slotCount(); ++v) {
    const VoiceSlot& s = table->slot(v);
    if (s.state == VoiceFree || s.state == VoiceFading || s.ownerIndex != index_) continue;
    if (s.note.note != key || s.note.channel != channel) continue;
    if (Tone_c* voice = host_->instrumentVoice(v)) voice->setPressure(value);
    return;
  }
}

void Instrument_c::setAcceptVolume(bool on) {
  followVolume_ = on;
  volume_ = on ? receivedVolume_ : 0.0f;
}

void Instrument_c::resetControllers() {
  for (int i = 0; i < kInputs; ++i) {
    targets_[i] = 0.0f;
    smoothed_[i] = 0.0f;
  }
  targets_[input(ControllerInput::Expression)] = 1.0f;
  smoothed_[input(ControllerInput::Expression)] = 1.0f;
  pressure_ = 0.0f;
  pitchBendTarget_ = 0.0f;
  setPitchWheel(0.0f);
  for (int i = 0; i < 4; ++i) {
    gpCurved_[i] = 0.0f;
    gpSmoothed_[i] = 0.0f;
  }
  updateNegativeParts();
}

void Instrument_c::updateNegativeParts() {
  for (int i = 0; i < kInputs; ++i) minusOne_[i] = smoothed_[i] - 1.0f;
}

void Instrument_c::snapControllers() {
  setPitchWheel(pitchBendTarget_);
  for (int i = 0; i < kInputs; ++i) smoothed_[i] = targets_[i];
  for (int i = 0; i < 4; ++i) gpSmoothed_[i] = gpCurved_[i];
  updateNegativeParts();
}

const float* Instrument_c::controllerInput(ControllerInput which, bool minusOne) const {
  const int i = input(which);
  if (i < 0 || i >= kInputs) return nullptr;
  return minusOne ? &minusOne_[i] : &smoothed_[i];
}

void Instrument_c::handleRpnPart(int part) {
  if (rpnComplete_) {
    rpnNumber_ = part;
    rpnComplete_ = false;
  } else {
    rpnNumber_ += part;
    rpnComplete_ = true;
  }
}

void Instrument_c::handleControlChange(int channel, int controller, int value) {
  const float x = static_cast<float>(value) * kInv127;
  switch (controller) {
    case 1: targets_[input(ControllerInput::ModWheel)] = x; return;
    case 2: targets_[input(ControllerInput::Breath)] = x; return;
    case 4: targets_[input(ControllerInput::Foot)] = x; return;
    case 6:
      if (rpnComplete_ && rpnNumber_ == 0 && host_ != nullptr) host_->instrumentSetBendRange(index_, value);
      return;
    case 7:
      receivedVolume_ = x - 1.0f;
      if (followVolume_) volume_ = x - 1.0f;
      return;
    case 10: pan_ = value == 64 ? 0.0f : 2.0f * x - 1.0f; return;
    case 11: targets_[input(ControllerInput::Expression)] = x; return;
    case 38: return;
    case 64: setSustainPedal(channel, value >= 32); return;
    case 101: handleRpnPart(value * 128); return;
    case 100: handleRpnPart(value); return;
    case 121:
      // "Reset all controllers" puts the pedal up too: notes it held would otherwise sound
      // on, and later ones be held, until a pedal-up that may never come.
      resetControllers();
      // The voices that sound hold their own pressure (channel and key): it goes back too, as
      // the wheels do, rather than keeping them where the last pressure left them.
      setChannelPressure(0.0f);
      setSustainPedal(channel, false);
      return;
    case 16:
    case 17:
    case 18:
    case 19:
      gpCurved_[controller - 16] = generalPurposeCurve(controller, value);
      break;
    default:
      break;
  }
  if (host_ == nullptr) return;
  // "MW Source" and "AT Source" values 5..8 follow controllers 16..19.
  for (int source = 0; source < 2; ++source) {
    int setting = host_->instrumentControllerSource(source == 1);
    setting = setting < 0 ? 0 : (setting > 8 ? 8 : setting);
    if (setting >= 5 && controller == 16 + setting - 5)
      targets_[input(source == 0 ? ControllerInput::Source1 : ControllerInput::Source2)] = x;
  }
}
