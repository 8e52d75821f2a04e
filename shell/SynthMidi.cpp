// Controller feedback: the new value of an assigned parameter goes back to the host as a
// control change, from the audio thread only (command 89 of the audio ring).
#include <cmath>
#include <cstdlib>

#include "shell/Synth.h"


void Synth::sendControllerFeedbackFor(int slot, int entry) {
  if (!isOpened() || midiCcMode_.load() <= 0) return;
  // The value is read only for a parameter some controller is assigned to.
  bool read = false;
  float value = 0.0f;
  ControllerAssignment a;
  for (int i = 0; i < kControllerAssignments; ++i) {
    if (!controllerAssignment(i, a) || !a.inUse || a.slot != slot || std::abs(a.target) != entry) continue;
    if (!read) value = getMappedValue(entry);
    read = true;
    sendControllerFeedback(a.channel, a.controller, normalizedToController(i, value));
  }
}

void Synth::sendAllControllerFeedback() {
  if (!isOpened() || midiCcMode_.load() <= 0) return;
  ControllerAssignment a;
  for (int i = 0; i < kControllerAssignments; ++i) {
    if (!controllerAssignment(i, a) || !a.inUse) break;
    sendControllerFeedback(a.channel, a.controller, normalizedToController(i, getMappedValue(std::abs(a.target))));
  }
}
