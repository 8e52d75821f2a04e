#pragma once

// The host tempo shared by every plug-in instance of the process: 120 BPM until a host
// reports one. Written by the audio thread of whichever synth sees a new tempo first, read
// by every part on any thread.
namespace CurrentTempo {

constexpr double kDefaultBpm = 120.0;

double bpm();
double reciprocal();  // 1 / bpm
void set(double bpm); // callers pass a tempo above 1 BPM
void reset();         // back to 120 BPM

}  // namespace CurrentTempo
