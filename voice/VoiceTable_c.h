#pragma once
#include <cstdint>

#include "framework/Note_c.h"

class VoiceTable_c;

// What the voice table needs of an instrument that owns voices. The instrument keeps the
// counts of the voices it owns here; only the table changes them.
class VoiceOwner {
public:
  virtual ~VoiceOwner() = default;

  // Voices the instrument may sound (0..its maximum).
  virtual int32_t polyphony() const = 0;
  // Polyphony 1 with the mono flag set.
  virtual bool isMono() const = 0;
  // A voice of this instrument is taken for another note or freed; `note` is the slot's note.
  virtual void onVoiceStolen(int32_t slot, const NoteC_c& note) = 0;
  // Asks the synth to fade this voice out (which marks the slot fading).
  virtual void fadeOutVoice(int32_t slot) = 0;
  virtual void setFirstKeyOfChannel(int32_t channel, bool first) = 0;

  int32_t soundingVoiceCount() const { return soundingVoices_; }
  int32_t heldVoiceCount() const { return heldVoices_; }
  // Set whenever one of the instrument's voices becomes held; the effect chain clears it.
  bool voiceStarted() const { return voiceStarted_; }
  void clearVoiceStarted() { voiceStarted_ = false; }

private:
  friend class VoiceTable_c;
  int32_t soundingVoices_ = 0;
  int32_t heldVoices_ = 0;
  bool voiceStarted_ = false;
};

// 0 free, 1 held (key down), 2 released (key up, still sounding), 3 ended (sound finished,
// slot not yet free), 4 fading (faded out over 10 ms by the voice).
enum VoiceState : int32_t {
  VoiceFree = 0,
  VoiceHeld = 1,
  VoiceReleased = 2,
  VoiceEnded = 3,
  VoiceFading = 4,
};

struct VoiceSlot {
  VoiceState state = VoiceFree;
  int32_t ownerIndex = -1;     // instrument slot index of the owner
  VoiceOwner* owner = nullptr;
  NoteC_c note{-1, -1, -1, -1};
  int32_t startTime = -1;      // plat::timeMs at the note start
  int32_t releaseTime = -1;    // plat::timeMs at the note-off; -1 while held
  // Which start and release came first among equal times: the clock's millisecond leaves
  // ties, and breaking them by slot position made the voice order (and so the sum of the
  // voices) depend on how fast the host rendered.
  uint32_t startOrder = 0;
  uint32_t releaseOrder = 0;
};

// Decides which voice plays a note. Shared by all instrument slots of the synth; every
// operation runs on the audio thread. Times are plat::timeMs readings compared by signed
// difference, so the order holds across the clock's wrap.
class VoiceTable_c {
public:
  // Voice a started after voice b (the later start time, or the later start of equal ones).
  static bool startedAfter(const VoiceSlot& a, const VoiceSlot& b);
  static constexpr int32_t kMaxSlots = 128;
  static constexpr int32_t kDefaultSlots = 32;
  static constexpr int32_t kScanEnded = -2;
  static constexpr int32_t kMaxSteals = 16;

  VoiceTable_c() { init(); }

  // Every slot free, slot count 32, counts 0, no scan.
  void init();
  // Frees all 128 slots and zeroes the counts of the table and of every owner met.
  void clearAll();
  // Slots in use (the synth's voice objects), clamped to 1..128; call before playing.
  void setSlotCount(int32_t n);

  // Chooses and occupies a slot for a note-on; -1 when the note does not sound.
  // `retrigger` is true when a sounding voice is taken over by the new note.
  int32_t allocate(int32_t instrumentIndex, VoiceOwner* instrument, const NoteC_c& note, bool& retrigger);
  // The first held slot of the instrument with the note's key, id and channel (channel 16
  // matches any), released with the note's velocity; -1 when there is none.
  int32_t findByNote(int32_t instrumentIndex, const NoteC_c& note);

  void noteOff(int32_t slot, int32_t velocity);
  void markEnded(int32_t slot);
  void free(int32_t slot);
  void markFading(int32_t slot);
  void occupy(int32_t instrumentIndex, VoiceOwner* instrument, int32_t slot, const NoteC_c& note);

  int32_t firstFree() const;
  // The instrument's released slot released first, else its held slot started first; -1 none.
  int32_t oldestOfInstrument(int32_t instrumentIndex, bool freeIt);
  int32_t stealCandidate(int32_t instrumentIndex, int32_t key, int32_t channel) const;

  // The occupied slot (any state but free) started last, the first in table order on equal
  // times; -1 when every slot is free. Every occupied slot has a start time, so no test of
  // the clock's sign is needed and the answer holds after any uptime.
  int32_t newestVoice() const;

  // Voice scan of one instrument through the shared cursor: the slot index while >= 0.
  int32_t scanFirst(int32_t instrumentIndex);
  int32_t scanNext(int32_t instrumentIndex);
  int32_t scanCursor() const { return cursor_; }

  const VoiceSlot& slot(int32_t i) const { return slots_[clampSlot(i)]; }
  int32_t slotCount() const { return slotCount_; }
  int32_t soundingCount() const { return sounding_; }
  int32_t heldCount() const { return held_; }

private:
  int32_t clampSlot(int32_t i) const { return i < 0 ? 0 : (i >= slotCount_ ? slotCount_ - 1 : i); }
  void leaveCounts(VoiceSlot& s);  // the count changes of a slot that stops sounding
  void clampOwner(VoiceOwner* owner) const;
  void becomeHeld(VoiceSlot& s, VoiceOwner* instrument, int32_t channel);
  int32_t heldOnChannel(int32_t channel, int32_t except) const;
  int32_t earliest(int32_t instrumentIndex, VoiceState state, bool useRelease, int32_t key, int32_t channel,
                   uint32_t now) const;
  void seek(int32_t instrumentIndex);

  int32_t cursor_ = kScanEnded;
  VoiceSlot slots_[kMaxSlots];
  int32_t slotCount_ = kDefaultSlots;
  uint32_t eventOrder_ = 0;  // counts starts and releases
  int32_t sounding_ = 0;
  int32_t held_ = 0;
};
