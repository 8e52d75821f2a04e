#pragma once
#include <cstdint>

#include "framework/Note_c.h"

class Part_c;

// What a step sequencer needs of the instrument that owns it. The instrument implements
// it; tests use a recording fixture.
class SequencerHost {
public:
  virtual ~SequencerHost() = default;

  // Index of the instrument slot (the argument of the resync command).
  virtual int32_t instrumentIndex() const = 0;
  // Starts `note` as an instrument note; `played` is the key as the player played it.
  virtual void playNote(const NoteC_c& note, const NoteC_c& played) = 0;
  virtual void stopNote(const NoteC_c& note) = 0;
  // Posts the arpeggiator resync command for this instrument into the audio command ring;
  // dropped when the ring is full.
  virtual void requestSequencerResync() = 0;
  // The synth's module file operation (0 load, 1 save, 2 copy, 3 paste, 4 init) on
  // `part`'s copy, under the module name given.
  virtual void moduleFileOperation(Part_c* part, int copy, int operation, const char* moduleName) = 0;
};
