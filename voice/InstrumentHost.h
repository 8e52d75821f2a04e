#pragma once
// What an instrument asks of the synth that owns it. The synth implements it; the voice
// engine sees only this view, so it does not depend on the plug-in shell.
#include <cstdint>

#include "framework/Note_c.h"

class InBuffer2_c;
class Tone_c;
class VoiceTable_c;

class InstrumentHost {
 public:
  virtual ~InstrumentHost() = default;

  // A new note id: the previous one plus 100 (room for derived notes).
  virtual int32_t instrumentNoteId() = 0;
  // Whether the slot listens on the note's channel.
  virtual bool instrumentAcceptsNote(int slot, const NoteC_c& note) = 0;
  // A system message (status 0xF0 and up) decoded by an instrument.
  virtual void instrumentSystemMessage(const unsigned char bytes[4]) = 0;
  // Controllers with a synth-wide meaning (assignments, learning); instrument 0 only.
  virtual void instrumentSpecialController(int slot, const unsigned char bytes[4]) = 0;
  // The system setting that lets MIDI program changes and bank selects load presets.
  virtual bool instrumentAcceptsProgramChange() = 0;
  // A command for the idle routine (ring push modes: 0 replace, 1 skip, 2 plain).
  virtual bool instrumentPostIdle(int code, int a, int b, int mode) = 0;
  // The instrument decoded a MIDI message: the "any MIDI received" indicator goes on.
  // Called on the audio thread; the write bypasses undo and host automation.
  virtual void instrumentMidiReceived(int slot) = 0;
  // Every voice of the slot ends at once (the instrument asks on the audio thread).
  virtual void instrumentKillVoices(int slot) = 0;

  // ---- Note routing (the synth allocates and ends voices; base: no voices) ----
  // `alloc` is the note the voice is allocated for, `played` the note as it came from MIDI.
  virtual bool instrumentNoteOn(int, const NoteC_c&, const NoteC_c&) { return false; }
  virtual void instrumentNoteOff(int, const NoteC_c&) {}
  virtual void instrumentApplyChoke(int, const NoteC_c&, const NoteC_c&) {}
  // Every held voice of the slot on a channel (16: on every channel) is released and its
  // key marked up.
  virtual void instrumentReleaseHeldVoices(int, int) {}
  virtual void instrumentReleaseVoice(int) {}  // ended: stays in its slot
  virtual void instrumentKillVoice(int) {}     // freed, the owner told
  virtual void instrumentFadeVoice(int) {}     // faded out over 10 ms
  // "Pitch Bend Up Amount" of the slot in semitones; the down amount follows it.
  virtual void instrumentSetBendRange(int, int) {}
  // The system settings "MW Source" (aftertouch false) and "AT Source" (true), 0..8.
  virtual int instrumentControllerSource(bool) { return 0; }

  // ---- What rendering reads (base: nothing to render) ----
  virtual VoiceTable_c* instrumentVoiceTable() { return nullptr; }
  virtual Tone_c* instrumentVoice(int) { return nullptr; }
  virtual int instrumentAudioBusCount() { return 0; }
  virtual InBuffer2_c* instrumentAudioBus(int) { return nullptr; }
  // Moves the host input pointers of the block by delta samples (null pointers stay null).
  virtual void instrumentMoveInputs(int) {}
  // Bar length and position in it (samples), time signature and bar index; true while the
  // host transport plays.
  virtual bool instrumentSongPosition(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) { return false; }
};
