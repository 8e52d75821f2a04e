#pragma once

// The shell's access to the host tempo shared by every plug-in instance of the process: 120
// BPM until a host reports one. Written by the audio thread of whichever synth sees a new
// tempo first, read by every part on any thread. When the modulators' process-wide tempo
// (voice/NoteLengthTable.h) is part of the build, this forwards to it, so there is one tempo.
namespace HostTempo {

constexpr double kDefaultBpm = 120.0;

double bpm();
double reciprocal();  // 1 / bpm
void set(double bpm); // callers pass a tempo above 1 BPM
void reset();         // back to 120 BPM

}  // namespace HostTempo
