/*
 * Tracks which voice slot plays which note and picks a slot for each new one. A note-on goes
 * through allocate, which makes room by stealing or fading, then occupy stamps the slot and
 * becomeHeld moves the counts; note-off, fade, end and free take the slot onward from there. The
 * table totals and the owner's own counts follow each state change, so counts are adjusted from
 * the old state before the new one is written. Age is decided by millisecond time first and by a
 * running event number on ties.
 */
#include "voice/VoiceTable_c.h"

#include "platform/os/Clock.h"

namespace {

constexpr int32_t kAnyInstrument = -1;
constexpr int32_t kAnyKey = -1;
constexpr int32_t kAnyChannel = -2;
constexpr int32_t kAllChannels = 16;  // a note channel of 16 matches every channel

// A fading voice still counts as sounding, while an ended one does not, even though its slot is
// still taken.
bool isSounding(VoiceState s) { return s == VoiceHeld || s == VoiceReleased || s == VoiceFading; }

bool channelMatches(int32_t wanted, int32_t channel) {
  return wanted == kAnyChannel || wanted == kAllChannels || wanted == channel;
}

int32_t nowMs() { return static_cast<int32_t>(plat::timeMs()); }

// Wrap-safe order of two event counts.
bool orderBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// a before b on the millisecond clock.
bool earlier(int32_t a, int32_t b) {
  return plat::msDiff(static_cast<uint32_t>(a), static_cast<uint32_t>(b)) < 0;
}

}  // namespace

// Owners are not touched here, so their counts keep their values; clearAll is the variant that
// resets them too.
void VoiceTable_c::init() {
  for (VoiceSlot& s : slots_) s = VoiceSlot{};
  slotCount_ = kDefaultSlots;
  sounding_ = 0;
  held_ = 0;
  cursor_ = kScanEnded;
}

// Walks the whole array rather than the slots in use, and keeps the slot count. It writes through
// the stored owner pointers, so those instruments must still exist.
void VoiceTable_c::clearAll() {
  for (VoiceSlot& s : slots_) {
    if (s.owner != nullptr) {
      s.owner->soundingVoices_ = 0;
      s.owner->heldVoices_ = 0;
    }
    s = VoiceSlot{};
  }
  sounding_ = 0;
  held_ = 0;
  cursor_ = kScanEnded;
}

// Loops and index clamping stop at this count, so a voice playing in a slot above a lowered limit
// could no longer be reached.
void VoiceTable_c::setSlotCount(int32_t n) {
  slotCount_ = n < 1 ? 1 : (n > kMaxSlots ? kMaxSlots : n);
}

void VoiceTable_c::clampOwner(VoiceOwner* owner) const {
  if (owner == nullptr) return;
  int32_t& sounding = owner->soundingVoices_;
  int32_t& held = owner->heldVoices_;
  sounding = sounding < 0 ? 0 : (sounding > slotCount_ ? slotCount_ : sounding);
  held = held < 0 ? 0 : (held > sounding ? sounding : held);
}

// Must run before the state is overwritten, because the old state decides which counts drop. A
// free or ended slot changes nothing, so freeing an ended voice does not count it out twice.
void VoiceTable_c::leaveCounts(VoiceSlot& s) {
  if (!isSounding(s.state)) return;
  --sounding_;
  if (s.owner != nullptr) --s.owner->soundingVoices_;
  if (s.state == VoiceHeld) {
    --held_;
    if (s.owner != nullptr) --s.owner->heldVoices_;
  }
}

void VoiceTable_c::noteOff(int32_t slot, int32_t velocity) {
  VoiceSlot& s = slots_[clampSlot(slot)];
  // Only a held voice can be released; anything else would leave the counts behind.
  if (s.state != VoiceHeld) return;
  s.releaseTime = nowMs();
  s.releaseOrder = ++eventOrder_;
  // The slot's note now carries the release velocity; key, channel and id stay those of the
  // note-on.
  s.note.velocity = velocity;
  --held_;
  if (s.owner != nullptr) --s.owner->heldVoices_;
  s.state = VoiceReleased;
  clampOwner(s.owner);
}

// The slot stays unavailable to firstFree until free is called on it.
void VoiceTable_c::markEnded(int32_t slot) {
  VoiceSlot& s = slots_[clampSlot(slot)];
  if (!isSounding(s.state)) return;
  leaveCounts(s);
  s.state = VoiceEnded;
  clampOwner(s.owner);
}

// An index out of range is pulled to the nearest slot, so free(-1) would act on slot 0; callers
// must drop a failed search result first. The note and owner stay in the slot after freeing.
void VoiceTable_c::free(int32_t slot) {
  VoiceSlot& s = slots_[clampSlot(slot)];
  leaveCounts(s);
  s.state = VoiceFree;
  clampOwner(s.owner);
}

void VoiceTable_c::markFading(int32_t slot) {
  VoiceSlot& s = slots_[clampSlot(slot)];
  // Held and released voices fade; a free, ended or already fading slot stays as it is.
  if (s.state != VoiceHeld && s.state != VoiceReleased) return;
  // Only the held counts drop, since the voice goes on sounding until it ends or is freed.
  if (s.state == VoiceHeld) {
    --held_;
    if (s.owner != nullptr) --s.owner->heldVoices_;
  }
  s.state = VoiceFading;
  clampOwner(s.owner);
}

int32_t VoiceTable_c::heldOnChannel(int32_t channel, int32_t except) const {
  int32_t n = 0;
  for (int32_t i = 0; i < slotCount_; ++i)
    if (i != except && slots_[i].state == VoiceHeld && channelMatches(channel, slots_[i].note.channel)) ++n;
  return n;
}

void VoiceTable_c::becomeHeld(VoiceSlot& s, VoiceOwner* instrument, int32_t channel) {
  const int32_t self = static_cast<int32_t>(&s - slots_);
  VoiceOwner* previous = s.owner;
  switch (s.state) {
    case VoiceHeld:  // a mono takeover
      // The slot was already sounding and held, so the table totals stay and only the owners'
      // counts move. With the same owner the two steps cancel out.
      if (previous != nullptr) {
        --previous->soundingVoices_;
        --previous->heldVoices_;
        clampOwner(previous);
      }
      ++instrument->soundingVoices_;
      ++instrument->heldVoices_;
      instrument->voiceStarted_ = true;
      // Within one instrument the flag stays false, as occupy has just cleared it: the new note
      // replaces a key that was already down.
      if (previous != instrument) instrument->setFirstKeyOfChannel(channel, heldOnChannel(channel, self) == 0);
      break;
    case VoiceReleased:
    case VoiceFading:
      // The voice was still counted as sounding but no longer as held, so only the held total
      // rises.
      if (previous != nullptr) {
        --previous->soundingVoices_;
        clampOwner(previous);
      }
      ++instrument->soundingVoices_;
      ++held_;
      ++instrument->heldVoices_;
      instrument->voiceStarted_ = true;
      instrument->setFirstKeyOfChannel(channel, heldOnChannel(channel, self) == 0);
      break;
    case VoiceFree:
    case VoiceEnded:  // an ended slot no longer counts, so it joins like a free one
    default:
      ++sounding_;
      ++held_;
      ++instrument->soundingVoices_;
      ++instrument->heldVoices_;
      instrument->voiceStarted_ = true;
      instrument->setFirstKeyOfChannel(channel, heldOnChannel(channel, self) == 0);
      break;
  }
  s.state = VoiceHeld;
}

void VoiceTable_c::occupy(int32_t instrumentIndex, VoiceOwner* instrument, int32_t slot, const NoteC_c& note) {
  if (instrument == nullptr) return;
  VoiceSlot& s = slots_[clampSlot(slot)];
  instrument->setFirstKeyOfChannel(note.channel, false);
  s.ownerIndex = instrumentIndex;
  s.note.note = note.note;
  s.note.velocity = note.velocity;
  s.note.channel = note.channel;
  s.note.noteId = note.noteId;
  s.startTime = nowMs();
  s.startOrder = ++eventOrder_;
  // The slot still names its previous owner here, which becomeHeld needs to take the voice off
  // that owner's counts; the new owner is stored only afterwards.
  becomeHeld(s, instrument, note.channel);
  s.owner = instrument;
  s.releaseTime = -1;
  clampOwner(instrument);
}

int32_t VoiceTable_c::firstFree() const {
  for (int32_t i = 0; i < slotCount_; ++i)
    if (slots_[i].state == VoiceFree) return i;
  return -1;
}

int32_t VoiceTable_c::earliest(int32_t instrumentIndex, VoiceState state, bool useRelease, int32_t key,
                               int32_t channel, uint32_t now) const {
  int32_t best = -1;
  int32_t bestTime = 0;
  uint32_t bestOrder = 0;
  for (int32_t i = 0; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != state) continue;
    if (instrumentIndex != kAnyInstrument && s.ownerIndex != instrumentIndex) continue;
    if (key != kAnyKey && s.note.note != key) continue;
    if (!channelMatches(channel, s.note.channel)) continue;
    // Release times are asked for only with released slots, so the -1 of a held slot is never
    // compared.
    const int32_t t = useRelease ? s.releaseTime : s.startTime;
    if (plat::msDiff(now, static_cast<uint32_t>(t)) < 0) continue;  // later than now
    const uint32_t order = useRelease ? s.releaseOrder : s.startOrder;
    // Two notes started in the same millisecond with event numbers 7 and 8 yield the one numbered
    // 7, whichever slot it sits in.
    if (best < 0 || earlier(t, bestTime) || (t == bestTime && orderBefore(order, bestOrder))) {
      best = i;
      bestTime = t;
      bestOrder = order;
    }
  }
  return best;
}

int32_t VoiceTable_c::oldestOfInstrument(int32_t instrumentIndex, bool freeIt) {
  const uint32_t now = plat::timeMs();
  int32_t v = earliest(instrumentIndex, VoiceReleased, true, kAnyKey, kAnyChannel, now);
  if (v < 0) v = earliest(instrumentIndex, VoiceHeld, false, kAnyKey, kAnyChannel, now);
  if (v >= 0 && freeIt) free(v);
  return v;
}

// Prefers released voices to held ones and, within each, the same key to other keys on the
// channel. For key 60 on channel 2, a released key 64 on that channel is taken before a held key
// 60.
int32_t VoiceTable_c::stealCandidate(int32_t instrumentIndex, int32_t key, int32_t channel) const {
  const uint32_t now = plat::timeMs();
  const int32_t ch = channel == kAllChannels ? kAnyChannel : channel;
  int32_t v = earliest(instrumentIndex, VoiceReleased, true, key, ch, now);
  if (v < 0) v = earliest(instrumentIndex, VoiceReleased, true, kAnyKey, ch, now);
  if (v < 0) v = earliest(instrumentIndex, VoiceHeld, false, key, ch, now);
  if (v < 0) v = earliest(instrumentIndex, VoiceHeld, false, kAnyKey, ch, now);
  // The last two passes stay within the instrument: taking another slot's voice over would
  // cut off its note and leave its note-off with nothing to release.
  if (v < 0) v = earliest(instrumentIndex, VoiceReleased, true, kAnyKey, kAnyChannel, now);
  if (v < 0) v = earliest(instrumentIndex, VoiceHeld, false, kAnyKey, kAnyChannel, now);
  return v;
}

int32_t VoiceTable_c::allocate(int32_t instrumentIndex, VoiceOwner* instrument, const NoteC_c& note,
                               bool& retrigger) {
  retrigger = true;
  if (instrument == nullptr) return -1;
  const int32_t p = instrument->polyphony();
  // An instrument allowed no voices plays nothing and takes nothing from anyone.
  if (p <= 0) {
    retrigger = false;
    return -1;
  }
  int32_t slot = -1;
  if (!instrument->isMono()) {
    for (int32_t n = 0; n < kMaxSteals; ++n) {
      // Fading voices still count, so the hard limit is four times the polyphony: with 8, stealing
      // starts at 32 sounding voices or when the whole table is full. Each pass frees one voice.
      if (instrument->soundingVoiceCount() < 4 * p && sounding_ < slotCount_) break;
      const int32_t v = oldestOfInstrument(instrumentIndex, true);
      if (v < 0) break;
      // Works after the slot was freed because free leaves its note in place.
      instrument->onVoiceStolen(v, slots_[v].note);
    }
    // At the polyphony limit the oldest voice fades while the new note takes another slot. With 8
    // allowed and 8 sounding, 9 overlap until the fade ends.
    if (instrument->soundingVoiceCount() >= p) {
      const int32_t v = oldestOfInstrument(instrumentIndex, false);
      if (v >= 0) instrument->fadeOutVoice(v);
    }
    slot = firstFree();
    retrigger = false;
  } else {
    int32_t v = -1;
    // With a key down, the new note takes over a voice in place and retrigger stays true;
    // otherwise the old sound fades and a free slot is used.
    if (instrument->heldVoiceCount() > 0) v = stealCandidate(instrumentIndex, note.note, note.channel);
    if (v >= 0) {
      instrument->onVoiceStolen(v, slots_[v].note);
      slot = v;
    } else {
      if (instrument->soundingVoiceCount() > 0) {
        const int32_t old = oldestOfInstrument(instrumentIndex, false);
        if (old >= 0) instrument->fadeOutVoice(old);
      }
      slot = firstFree();
      retrigger = false;
    }
  }
  if (slot >= 0) occupy(instrumentIndex, instrument, slot, note);
  return slot;
}

int32_t VoiceTable_c::newestVoice() const {
  int32_t best = -1;
  for (int32_t i = 0; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state == VoiceFree) continue;
    if (best < 0 || startedAfter(s, slots_[best])) best = i;
  }
  return best;
}

// Also performs the release. If the same note is held twice, each call releases one, as a released
// slot no longer matches.
int32_t VoiceTable_c::findByNote(int32_t instrumentIndex, const NoteC_c& note) {
  for (int32_t i = 0; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != VoiceHeld || s.ownerIndex != instrumentIndex) continue;
    if (s.note.note != note.note || s.note.noteId != note.noteId) continue;
    if (note.channel != kAllChannels && s.note.channel != note.channel) continue;
    noteOff(i, note.velocity);
    return i;
  }
  return -1;
}

void VoiceTable_c::seek(int32_t instrumentIndex) {
  while (cursor_ < slotCount_ &&
         (slots_[cursor_].state == VoiceFree || slots_[cursor_].ownerIndex != instrumentIndex))
    ++cursor_;
  // A slot whose note is -1 ends the scan rather than being skipped.
  if (cursor_ >= slotCount_ || slots_[cursor_].note.note == -1) cursor_ = kScanEnded;
}

// There is one cursor for the whole table, so starting a scan abandons one in progress.
int32_t VoiceTable_c::scanFirst(int32_t instrumentIndex) {
  cursor_ = 0;
  seek(instrumentIndex);
  return cursor_;
}

int32_t VoiceTable_c::scanNext(int32_t instrumentIndex) {
  if (cursor_ < -1) return cursor_;
  ++cursor_;
  seek(instrumentIndex);
  return cursor_;
}

bool VoiceTable_c::startedAfter(const VoiceSlot& a, const VoiceSlot& b) {
  return earlier(b.startTime, a.startTime) || (a.startTime == b.startTime && orderBefore(b.startOrder, a.startOrder));
}
