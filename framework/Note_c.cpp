/*
 * Sets, clears, checks, clamps and compares MIDI notes with or without a channel. The setters
 * store first and then clamp through virtual calls, so a derived class extends the clamping by
 * overriding clampAll.
 */
#include "framework/Note_c.h"

Note_c& Note_c::setWithChannel(int32_t, int32_t, int32_t) { return *this; }

Note_c& Note_c::set(int32_t noteNumber, int32_t noteVelocity) {
  note = noteNumber;
  velocity = noteVelocity;
  // On a NoteC_c this clamps the channel as well, so a cleared channel of -1 becomes 0.
  limit();
  return *this;
}

void Note_c::clear() {
  note = -1;
  velocity = -1;
}

// Velocity 0 fails here because MIDI treats a note-on with velocity 0 as a note-off.
bool Note_c::isValidNoteOn() const { return inRange(note, 0, 127) && inRange(velocity, 1, 127); }

bool Note_c::isValid() const { return inRange(note, 0, 127) && inRange(velocity, 0, 127); }

void Note_c::clampNoteOn() {
  note = clampTo(note, 0, 127);
  velocity = clampTo(velocity, 1, 127);
}

void Note_c::clampAll() {
  note = clampTo(note, 0, 127);
  velocity = clampTo(velocity, 0, 127);
}

void Note_c::limitNoteOn() { clampNoteOn(); }

void Note_c::limit() { clampAll(); }

bool Note_c::equals(const Note_c& other) const { return note == other.note && velocity == other.velocity; }

NoteC_c& NoteC_c::setWithChannel(int32_t noteNumber, int32_t noteVelocity, int32_t noteChannel) {
  note = noteNumber;
  velocity = noteVelocity;
  channel = noteChannel;
  // Reaches NoteC_c::clampAll through the base class; noteId keeps its old value.
  limit();
  return *this;
}

void NoteC_c::clear() {
  Note_c::clear();
  channel = -1;
  noteId = -1;
}

bool NoteC_c::isValidNoteOn() const { return Note_c::isValidNoteOn() && inRange(channel, 0, 15); }

bool NoteC_c::isValid() const { return Note_c::isValid() && inRange(channel, 0, 15); }

void NoteC_c::clampNoteOn() {
  // The qualified name calls the base version directly; an unqualified call would recurse without
  // end.
  Note_c::clampNoteOn();
  channel = clampTo(channel, 0, 15);
}

void NoteC_c::clampAll() {
  Note_c::clampAll();
  channel = clampTo(channel, 0, 15);
}

bool NoteC_c::equalsWithChannel(const NoteC_c& other) const {
  return note == other.note && velocity == other.velocity && channel == other.channel;
}
