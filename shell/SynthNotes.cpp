// Note routing over the instrument slots: voice allocation and starts, note-offs, voice
// endings, mute, solo and choke, the test keyboard and the services voices and instruments
// ask of the synth. Note handling runs on the audio thread and never allocates or waits.
#include "framework/CommandCodes.h"
#include "shell/Synth.h"
#include "voice/Instrument_c.h"

namespace {

// One past the highest valid channel and used as a wildcard: releaseHeldVoices skips its slot or
// channel test when it is passed 16, so 16 can't also name a single slot there.
constexpr int kAllSlots = 16;
constexpr int kAllChannels = 16;

int clamp127(int v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

}  // namespace

// ---- Test keyboard --------------------------------------------------------------------------

void Synth::playGuiNote(Note_c note) {
  Instrument_c* instrument = instrumentObject(0);
  if (instrument == nullptr) return;
  NoteC_c n(clamp127(note.note), clamp127(note.velocity), 0, -1);
  queueGuiNote(0, n, true);
  instrument->setActive(true);
}

// The note is clamped in place, so the caller's object holds the corrected note, velocity and
// channel afterwards.
void Synth::queueGuiNote(int slot, NoteC_c& note, bool noteOn) {
  note.note = clamp127(note.note);
  note.velocity = clamp127(note.velocity);
  note.channel = note.channel < 0 ? 0 : (note.channel > 15 ? 15 : note.channel);
  // With the pad velocity setting at 0, a velocity of 40 becomes 127. Zero stays zero because it
  // selects the note-off status byte below.
  if (systemSetting(SysGlo_c::PadVelocity, 1) == 0 && note.velocity != 0) note.velocity = 127;
  RingCommand command;
  command.code = static_cast<uint8_t>(noteOn ? cmd::kGuiNoteOn : cmd::kGuiNoteOff);
  command.a = slot;
  // The status follows the velocity, while noteOn picks only the command code: channel 2 gives
  // 0x92 at velocity 100 and 0x82 at velocity 0. The clamp to 0..15 keeps the channel inside the
  // low four bits.
  command.midi[0] = static_cast<uint8_t>((note.velocity != 0 ? 0x90 : 0x80) + note.channel);
  command.midi[1] = static_cast<uint8_t>(note.note);
  command.midi[2] = static_cast<uint8_t>(note.velocity);
  pushAudioCommand(command, CmdBuffer_c::PushPlain);  // dropped when the ring is full
}


// ---- Note on and off ------------------------------------------------------------------------

void Synth::applyChoke(int slot, const NoteC_c& alloc, const NoteC_c& played) {
  slot = clampSlot(slot);
  const int count = instrumentSlots_;
  const int32_t choke = synGloIns_.getValue(slot, SynGloIns_c::Choke);
  // A slot that chokes itself must fade its old voices before the new note starts. In the other
  // order chokeInstrument would find the new voice held and fade it too.
  if (choke == 1) {
    chokeInstrument(slot);
    noteOn(slot, alloc, played);
    return;
  }
  // In the other modes the note starts first and the other slots fade afterwards. The result isn't
  // checked, so a note refused by a mute still chokes its neighbours or group.
  noteOn(slot, alloc, played);
  // The previous and next slot of a single slot are the playing slot itself, whose new note
  // must not fade; groups "6".."9" (9..12) choke like groups "1".."5".
  if (choke == 2 || choke == 3) {
    // The slots form a ring. With 8 slots, slot 0 in mode 2 reaches (0 + 8 - 1) % 8 = 7, and slot
    // 7 in mode 3 reaches 0. Adding count keeps the left side from going negative.
    const int other = choke == 2 ? (slot + count - 1) % count : (slot + 1) % count;
    if (other != slot) chokeInstrument(other);
  } else if (choke >= 4 && choke <= 12) {
    for (int i = 0; i < count; ++i)
      if (i != slot && synGloIns_.getValue(i, SynGloIns_c::Choke) == choke) chokeInstrument(i);
  }
}

bool Synth::noteOn(int slot, const NoteC_c& alloc, const NoteC_c& played) {
  slot = clampSlot(slot);
  Instrument_c* instrument = instrumentObject(slot);
  // Mute and solo are tested before allocation, so a silenced slot neither takes nor steals a
  // voice.
  if (instrument == nullptr || isMuted(slot) || isSlotSilenced(slot)) return false;
  bool retrigger = false;
  const int v = voiceTable_.allocate(slot, instrument, alloc, retrigger);
  if (v < 0) return false;
  showNotesOn(slot, *instrument);
  // Must follow allocate(): startVoice reads the note from the voice table entry, not from the
  // played argument.
  startVoice(slot, v, retrigger, played);
  instrument->setLastVoiceOfChannel(alloc.channel, voiceObject(v));
  return true;
}

void Synth::startVoice(int slot, int voice, bool retrigger, const NoteC_c&) {
  slot = clampSlot(slot);
  Instrument_c* instrument = instrumentObject(slot);
  Tone_c* tone = voiceObject(voice);
  if (instrument == nullptr || tone == nullptr || voice >= voiceTable_.slotCount()) return;
  // Legato needs all four conditions: polyphony below 2, the mono flag, a last voice that was
  // still held, and a retriggered voice. Otherwise the tone gets a normal start.
  const bool legato =
      instrument->polyphony() < 2 && instrument->monoFlag() && instrument->lastVoiceWasHeld() && retrigger;
  tone->startVoice(slot, voiceTable_.slot(voice).note, retrigger, legato);
}

void Synth::noteOff(int slot, const NoteC_c& note) {
  slot = clampSlot(slot);
  Instrument_c* instrument = instrumentObject(slot);
  if (instrument == nullptr) return;
  // The voice is looked up by slot and note. When none matches, the note-off is dropped without
  // touching the shown count.
  const int v = voiceTable_.findByNote(slot, note);
  if (v < 0) return;
  showNotesOn(slot, *instrument);
  if (Tone_c* tone = voiceObject(v)) tone->noteOff(slot, note);
}

void Synth::restartFreeClock(int frameOffset) {
  frameOffset = frameOffset < 0 ? 0 : frameOffset;
  // The position restarts only after more than rate_ counts of silence: at a rate of 44100, a
  // counter of 44100 leaves it running and 44101 restarts it. A start at frame 64 sets it to -64.
  if (static_cast<float>(silenceCounter_) > rate_) freeRunningPosition_ = -frameOffset;
  // -1 means no silence is being counted. endVoice sets the counter back to 0 once nothing sounds,
  // so further notes before that can't restart the position.
  silenceCounter_ = -1;
}

// ---- Ending voices --------------------------------------------------------------------------

void Synth::showNotesOn(int slot, const VoiceOwner& owner) {
  // Written on the audio thread only, like the counts it shows.
  if (ParaSet_c* set = synGloIns_.getParaSet()) set->setValue(slot, SynGloIns_c::NotesOn, owner.soundingVoiceCount());
  refreshInstrumentRows(slot);
}

void Synth::releaseVoice(int voice) {
  if (voice < 0 || voice >= voiceTable_.slotCount()) return;
  // A voice that has already ended is left alone, so its end is not handled twice.
  if (voiceTable_.slot(voice).state != VoiceEnded) endVoice(voice, true, 0);
}

void Synth::killVoice(int voice) { endVoice(voice, false, 0); }

// The shared end of releaseVoice and killVoice. With mark the table entry is only flagged as
// ended; without it the entry is freed and the owner is told through onVoiceStolen. An entry
// without an owner is ignored.
void Synth::endVoice(int voice, bool mark, int) {
  if (voice < 0 || voice >= voiceTable_.slotCount()) return;
  const VoiceSlot& s = voiceTable_.slot(voice);
  // s refers to the live table entry, so the owner, its index and the note are copied out before
  // markEnded or free changes that entry.
  VoiceOwner* owner = s.owner;
  const int ownerSlot = s.ownerIndex;
  if (owner == nullptr) return;
  if (mark) {
    voiceTable_.markEnded(voice);
  } else {
    const NoteC_c note = s.note;
    voiceTable_.free(voice);
    owner->onVoiceStolen(voice, note);
  }
  if (ownerSlot >= 0 && ownerSlot < instrumentSlots_) showNotesOn(ownerSlot, *owner);
  // Silence starts counting when the last sounding voice ends; restartFreeClock reads this counter
  // at a later start.
  if (voiceTable_.soundingCount() == 0) silenceCounter_ = 0;
}

// Marks the voice as fading instead of freeing its entry, so the owner gets no onVoiceStolen call
// here. chokeInstrument relies on the mark to take the voice out of the held and released states.
void Synth::freeVoice(int voice) {
  if (voice < 0 || voice >= voiceTable_.slotCount()) return;
  const VoiceSlot& s = voiceTable_.slot(voice);
  voiceTable_.markFading(voice);
  if (s.owner != nullptr && s.ownerIndex >= 0 && s.ownerIndex < instrumentSlots_) showNotesOn(s.ownerIndex, *s.owner);
  if (Tone_c* tone = voiceObject(voice)) tone->tick();
}

void Synth::killInstrumentVoices(int slot) {
  // Only the audio thread changes the voice table: another thread leaves the kill to the
  // instrument's next block.
  if (!AudioThreadScope::active()) {
    if (Instrument_c* instrument = instrumentObject(slot)) instrument->requestVoiceKill();
    return;
  }
  const int n = voiceCount_ < voiceTable_.slotCount() ? voiceCount_ : voiceTable_.slotCount();
  for (int v = 0; v < n; ++v) {
    const VoiceSlot& s = voiceTable_.slot(v);
    // Fading voices are killed here as well, whereas chokeInstrument takes only held and released
    // ones.
    if (s.state != VoiceFree && s.state != VoiceEnded && s.ownerIndex == slot) killVoice(v);
  }
  // Also when there was nothing to end: a program load leaves "NotesOn" to this.
  if (Instrument_c* instrument = instrumentObject(slot)) showNotesOn(slot, *instrument);
}

void Synth::chokeInstrument(int slot) {
  // Each pass fades one voice, so the slots run out.
  for (int guard = 0; guard <= VoiceTable_c::kMaxSlots; ++guard) {
    // Each pass searches again from voice 0, because fading a voice changes the table. The pass
    // limit ends the loop even if a voice stayed held.
    int found = -1;
    for (int v = 0; v < voiceTable_.slotCount() && found < 0; ++v) {
      const VoiceSlot& s = voiceTable_.slot(v);
      if (s.ownerIndex == slot && (s.state == VoiceHeld || s.state == VoiceReleased)) found = v;
    }
    if (found < 0) return;
    freeVoice(found);
  }
}

void Synth::refreshInstrumentRows(int slot) {
  // Each slot has its own block of entries: with displayEntry 100 and displayEntryCount 5, slot 2
  // gives entry 110. A negative value in either turns the notice off.
  if (displayEntry >= 0 && displayEntryCount >= 0) notifyParameterChanged(displayEntry + displayEntryCount * slot, false, true);
}

void Synth::resyncArpeggiators(int slot) { releaseHeldVoices(slot, kAllChannels); }

void Synth::releaseHeldVoices(int slot, int channel) {
  if (voiceTable_.heldCount() == 0) return;
  for (int v = 0; v < voiceTable_.slotCount(); ++v) {
    const VoiceSlot& s = voiceTable_.slot(v);
    if (s.state != VoiceHeld) continue;
    if (slot != kAllSlots && s.ownerIndex != slot) continue;
    if (channel != kAllChannels && s.note.channel != channel) continue;
    // Copied because noteOff may change the entry s refers to, and releaseKey still needs the note
    // and owner afterwards.
    const NoteC_c note = s.note;
    const int owner = s.ownerIndex;
    noteOff(owner, note);
    if (Instrument_c* instrument = instrumentObject(owner)) instrument->releaseKey(note.note);
  }
}

void Synth::allVoicesOff() {
  if (instruments_ == nullptr) return;
  for (int i = 0; i < instrumentSlots_; ++i)
    if (Instrument_c* instrument = instrumentObject(i)) instrument->resetAll();
  for (int i = 0; fxObjects_ != nullptr && i < fxSlots_; ++i)
    if (auto* fx = dynamic_cast<Instrument_c*>(fxObjects_[i])) fx->resetAll();
  // Has to run before clearAll: releaseHeldVoices finds its notes in the voice table, and an empty
  // table would leave the instruments' keys unreleased.
  resyncArpeggiators(kAllSlots);
  voiceTable_.setSlotCount(voiceCount_);
  voiceTable_.clearAll();
  if (ParaSet_c* set = synGloIns_.getParaSet())
    for (int i = 0; i < instrumentSlots_; ++i) set->setValue(i, SynGloIns_c::NotesOn, 0);
  // Note-ons still queued in the ring would otherwise start voices right after the reset.
  audioRing_.cancelNoteOns();
}

// ---- Mute and solo --------------------------------------------------------------------------

bool Synth::isSoloed(int slot, bool secondStore) {
  if (secondStore) return isAltSoloed(slot);
  return synGloIns_.getValue(clampSlot(slot), SynGloIns_c::Solo) != 0;
}

bool Synth::isMuted(int slot, bool secondStore) {
  if (secondStore) return isAltMuted(slot);
  return synGloIns_.getValue(clampSlot(slot), SynGloIns_c::Mute) != 0;
}

void Synth::setSoloed(int slot, bool secondStore, bool on) {
  if (secondStore)
    setAltSoloed(slot, on);
  else
    synGloIns_.setValue(clampSlot(slot), SynGloIns_c::Solo, on ? 1 : 0);
}

void Synth::setMuted(int slot, bool secondStore, bool on) {
  if (secondStore)
    setAltMuted(slot, on);
  else
    synGloIns_.setValue(clampSlot(slot), SynGloIns_c::Mute, on ? 1 : 0);
}

// Both ends are included, and a range with last below first counts as 0.
int Synth::soloedSlots(int first, int last, bool secondStore) {
  int n = 0;
  for (int i = first; i <= last; ++i) n += isSoloed(i, secondStore) ? 1 : 0;
  return n;
}

// Brings mutes into line after a solo or mute button on slot a. Say slot 1 of 0..3 is muted and
// slot 2 gets soloed: the mutes 0,1,0,0 are saved, slot 2 is unmuted and 0, 1 and 3 are muted.
// When that solo ends, the saved mutes return and only slot 1 is muted.
void Synth::updateMuteSolo(int a, bool soloButton, int first, int last, bool secondStore) {
  if (!ready_.load() || savedMuteStates_ == nullptr) return;
  first = first < 0 ? 0 : first;
  last = last >= instrumentSlots_ ? instrumentSlots_ - 1 : last;
  if (a < first || a > last || a >= instrumentSlots_) return;
  // The number of soloed slots left by the previous call, kept separately for each store. It tells
  // a first solo from a further one, and the end of the last solo from no solo at all.
  int32_t& kept = soloCounts_[secondStore ? 1 : 0];
  const int previous = kept;
  // Saved only when no solo was active. Saving at a second solo would record the mutes that the
  // first one made.
  if (previous <= 0 && soloButton)
    for (int i = first; i <= last; ++i) savedMuteStates_[i] = isMuted(i, secondStore) ? 1 : 0;
  const int soloed = soloedSlots(first, last, secondStore);
  if (soloButton) {
    // The solo flag of slot a is only read here, so it must already hold its new value when this
    // is called.
    setMuted(a, secondStore, !isSoloed(a, secondStore));
  } else if (isMuted(a, secondStore)) {
    // Muting a soloed slot ends its solo. In the next branch, unmuting a slot while others are
    // soloed adds it to the solo, since it would otherwise be muted again below.
    setSoloed(a, secondStore, false);
  } else if (soloed > 0) {
    setSoloed(a, secondStore, true);
  }
  const int after = soloedSlots(first, last, secondStore);
  if (after > 0) {
    for (int i = first; i <= last; ++i)
      if (i != a) setMuted(i, secondStore, !isSoloed(i, secondStore));
  } else if (previous > 0) {
    // The last solo has just ended, so the saved mutes come back. After a mute button, slot a is
    // left out, or the restore would undo the mute just pressed.
    for (int i = first; i <= last; ++i)
      if (soloButton || i != a) setMuted(i, secondStore, savedMuteStates_[i] != 0);
  }
  kept = after;
  refreshEditorPage();
}

// ---- What the instruments and voices ask ----------------------------------------------------

bool Synth::instrumentNoteOn(int slot, const NoteC_c& alloc, const NoteC_c& played) {
  return noteOn(slot, alloc, played);
}
void Synth::instrumentNoteOff(int slot, const NoteC_c& note) { noteOff(slot, note); }
void Synth::instrumentApplyChoke(int slot, const NoteC_c& alloc, const NoteC_c& played) {
  applyChoke(slot, alloc, played);
}
void Synth::instrumentReleaseHeldVoices(int slot, int channel) { releaseHeldVoices(slot, channel); }
void Synth::instrumentReleaseVoice(int voice) { releaseVoice(voice); }
void Synth::instrumentKillVoice(int voice) { killVoice(voice); }
void Synth::instrumentFadeVoice(int voice) { freeVoice(voice); }

void Synth::instrumentSetBendRange(int slot, int semitones) {
  ParaSet_c* set = synGloIns_.getParaSet();
  if (set == nullptr) return;
  slot = clampSlot(slot);
  set->setValue(slot, SynGloIns_c::PitchBendUp, semitones);
  set->setValue(slot, SynGloIns_c::PitchBendDown, -1);
}

int Synth::instrumentControllerSource(bool aftertouch) {
  return systemSetting(aftertouch ? SysGlo_c::AtSource : SysGlo_c::MwSource, 0);
}

Tone_c* Synth::instrumentVoice(int voice) { return voiceObject(voice); }

// An index out of range gives null, so callers have to check the result.
InBuffer2_c* Synth::instrumentAudioBus(int i) { return i >= 0 && i < audioBusCount_ ? audioBuses_[i] : nullptr; }

// The pointers move in place and unused null ones stay null. Advancing by 64 samples lasts until a
// call with -64 takes it back.
void Synth::instrumentMoveInputs(int delta) {
  for (float*& p : inputPointers_)
    if (p != nullptr) p += delta;
}

bool Synth::instrumentSongPosition(int32_t& barLength, int32_t& position, int32_t& numerator, int32_t& denominator,
                                   int32_t& barIndex) {
  return getSongPosition(barLength, position, numerator, denominator, barIndex);
}

ToneInstrument* Synth::toneInstrument(int32_t instrumentIndex) { return instrumentObject(instrumentIndex); }

float Synth::velocityCurve() {
  if (sysGloPart_ == nullptr || sysGloPart_->getParaSet() == nullptr) return 0.0f;
  return sysGloPart_->getNormalizedValue(0, SysGlo_c::VelCurve);
}

// The instrument index is ignored: the setting is shared by all instruments.
int32_t Synth::controllerSourceSetting(int32_t, bool aftertouch) { return instrumentControllerSource(aftertouch); }

float Synth::pitchBendUpAmount(int32_t instrumentIndex) {
  return static_cast<float>(synGloIns_.getValue(clampSlot(instrumentIndex), SynGloIns_c::PitchBendUp));
}

float Synth::pitchBendDownAmount(int32_t instrumentIndex) {
  return static_cast<float>(synGloIns_.getValue(clampSlot(instrumentIndex), SynGloIns_c::PitchBendDown));
}

// A tuning table, when there is one, takes precedence over the synth's own tuning.
float Synth::tuningSemitoneFactor() {
  return tuningTable_ != nullptr ? tuningTable_->semitoneFactor() : tuning_.semitoneFactor();
}
