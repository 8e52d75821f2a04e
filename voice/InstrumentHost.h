#pragma once
// What an instrument asks of the synth that owns it. The synth implements it; the voice
// engine sees only this view, so it does not depend on the plug-in shell.
#include <cstdint>

#include "framework/Note_c.h"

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
  // Every voice of the slot ends at once.
  virtual void instrumentKillVoices(int slot) = 0;
};
