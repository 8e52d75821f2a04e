#pragma once
#include <cstdint>

// A MIDI note value: note number and velocity, -1 meaning none. Setters never reject a value;
// they clamp it into range. Callers that must reject test isValid / isValidNoteOn first.
class Note_c {
public:
  Note_c() = default;
  Note_c(int32_t noteNumber, int32_t noteVelocity) : note(noteNumber), velocity(noteVelocity) {}
  Note_c(const Note_c&) = default;
  Note_c& operator=(const Note_c&) = default;
  virtual ~Note_c() = default;

  // Only a note with a channel stores anything here; a plain note stays as it is.
  virtual Note_c& setWithChannel(int32_t noteNumber, int32_t noteVelocity, int32_t channel);
  // Stores note and velocity, then clamps everything (limit).
  virtual Note_c& set(int32_t noteNumber, int32_t noteVelocity);
  virtual void clear();
  virtual bool isValidNoteOn() const;  // note 0..127, velocity 1..127
  virtual bool isValid() const;        // note 0..127, velocity 0..127
  virtual void clampNoteOn();          // note into 0..127, velocity into 1..127
  virtual void clampAll();             // note and velocity into 0..127
  virtual void limitNoteOn();
  virtual void limit();
  virtual bool equals(const Note_c& other) const;  // note and velocity only

  int32_t note = -1;
  int32_t velocity = -1;

protected:
  // Range tests read every field as unsigned, so any negative value fails.
  static bool inRange(int32_t value, uint32_t low, uint32_t high) {
    const uint32_t u = static_cast<uint32_t>(value);
    return u >= low && u <= high;
  }
  static int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
  }
};

// A note with its MIDI channel (0..15) and the id that ties a note-off to its note-on.
// The id is changed only by clear and by its owners' direct assignment.
class NoteC_c : public Note_c {
public:
  NoteC_c() = default;
  NoteC_c(int32_t noteNumber, int32_t noteVelocity, int32_t noteChannel, int32_t id = -1)
      : Note_c(noteNumber, noteVelocity), channel(noteChannel), noteId(id) {}
  NoteC_c(const NoteC_c&) = default;
  NoteC_c& operator=(const NoteC_c&) = default;

  NoteC_c& setWithChannel(int32_t noteNumber, int32_t noteVelocity, int32_t noteChannel) override;
  void clear() override;
  bool isValidNoteOn() const override;
  bool isValid() const override;
  void clampNoteOn() override;
  void clampAll() override;
  // Note, velocity and channel; the note id is not compared.
  virtual bool equalsWithChannel(const NoteC_c& other) const;

  int32_t channel = -1;
  int32_t noteId = -1;
};
