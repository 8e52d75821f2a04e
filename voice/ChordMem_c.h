#pragma once
#include <cstdint>

#include "framework/Note_c.h"
#include "framework/Part_c.h"

// Chord memory: in Learn mode the keys played are stored as up to eight chord notes with
// their velocities; in Play mode each played key sounds the whole chord, moved so that the
// chord's first note lands on the key, with velocities relative to the played velocity.
// Every output note is tracked against the key that started it, so the key's note off
// stops exactly those notes. In Off and Learn a note passes through unchanged (and is
// still tracked).
//
// The owner (the instrument) forwards notes: for a note on it calls expandNote with the
// restart flag, then without, playing each output note until it returns false; for a
// note off the same with releaseNote, stopping each output note.
class ChordMem_c : public Part_c {
public:
  enum Param : int {
    kVersion = 0, kOnOff = 1, kMode = 2, kPolyphony = 3, kFirstNote = 4, kParamCount = 20
  };
  enum Mode : int32_t { kOff = 0, kLearn = 1, kPlay = 2 };
  static constexpr int kMaxChordNotes = 8;
  static constexpr int kTableSize = 64;

  // One tracked output note; -1 in every field marks a free entry.
  struct ChordNote {
    int32_t channel = -1;
    int32_t playedKey = -1;
    int32_t playedId = -1;
    int32_t outputKey = -1;
    int32_t outputId = -1;
  };

  ChordMem_c();

  virtual void learnNote(Note_c note);
  virtual bool expandNote(bool restart, const NoteC_c& played, NoteC_c* out);
  virtual bool releaseNote(bool restart, const NoteC_c& played, NoteC_c* out);

  // Forgets every tracked note (the owner has stopped all voices): entries whose note off
  // never came would otherwise fill the table for good.
  void clear() override;
  // Forgets the tracked notes of one channel 0..15 (its notes were stopped by an all-notes-off
  // of that channel); any other channel forgets them all.
  void forgetChannel(int channel);
  void update(int reason, int copy, int index) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;  // 'CMM1'
  void parameterChanged(int copy, int index) override;

  void removeDuplicates();
  int32_t getMode() const { return mode_; }
  int trackedCount() const;
  // How many chord notes could not be tracked (and were therefore not started) because
  // every table entry was in use.
  int32_t refusedCount() const { return refused_; }
  const ChordNote& entry(int i) const { return table_[i < 0 ? 0 : (i >= kTableSize ? kTableSize - 1 : i)]; }

private:
  static int noteParam(int k) { return kFirstNote + 2 * k; }
  static int veloParam(int k) { return kFirstNote + 2 * k + 1; }
  Parameter_c* params() const;
  void writeOwn(int copy, int index, int32_t v);
  void followMode(int copy, bool loading);
  bool rememberChordNote(const ChordNote& n);
  bool isSounding(const NoteC_c& played, int32_t outputKey) const;

  ChordNote table_[kTableSize];
  int32_t mode_ = kOff;
  int32_t previousMode_ = kOff;
  int32_t position_ = 0;
  int32_t refused_ = 0;
};
