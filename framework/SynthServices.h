#pragma once
#include <cstdint>

class Part_c;

// What a module uses of the synth object it is attached to. The synth (`Synth`)
// implements these; modules only see this narrow view, so the framework does not depend
// on the plug-in shell.
class SynthServices {
public:
  virtual ~SynthServices() = default;

  // Parameter-changed hub: sends update (1, copy, index) to every module of the part's
  // registry row that plays `copy`, then reacts to global sets.
  virtual void updateInstanceOfPart(int copy, Part_c* part, int index) = 0;

  // Tells the host-parameter map and the editor that this parameter of this part and
  // copy changed (immediate and withLinks as the caller passes them; modules pass 0, 1).
  virtual void notifyPartParameterChanged(Part_c* part, int index, int copy, int immediate,
                                          int withLinks) = 0;

  // The audio patch bay's routes that target this part for this copy (they call the
  // part's bus setters).
  virtual void fireAudioRoutesFor(Part_c* part, int copy) = 0;

  // Seconds of tempo-synced note length `lengthIndex` at the current tempo.
  virtual double noteLengthSeconds(int lengthIndex) = 0;
};
