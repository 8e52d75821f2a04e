#pragma once

// What a wave store needs of the plug-in around it while its curves are edited: the undo
// history and the editor state's blend controls. The plug-in object implements it; a store
// without a host does no interactive blends.
class WaveEditHost {
public:
  virtual ~WaveEditHost() = default;
  // Records the curve's current text as an undo entry (curve -1 Filter, 0 Wave A, 1 Wave B);
  // newStep starts a new undo step first. False when the text could not be read (a hung build
  // holds the store): nothing is recorded, and an edit about to start is refused at once
  // rather than after waiting on the store again.
  virtual bool recordLevelUndo(int oscillator, int curve, bool newStep) = 0;
  // The editor state sets its blend amount and shift controls back to their rest values.
  virtual void resetBlendAmounts() = 0;
};
