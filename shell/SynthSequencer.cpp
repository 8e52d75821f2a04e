// The synth side of the instruments' arpeggiators and step sequencers: the free-running
// clock, the host tempo and the song position they lock their step grid to.
#include "shell/Synth.h"

void Synth::restartFreeClock(int, int renderPosition) { restartFreeClock(renderPosition); }

bool Synth::hostTempoValid() {
  fetchTimeInfo(kVstTempoValid);
  return (timeInfo_.flags & kVstTempoValid) != 0 && timeInfo_.tempo > 0.0;
}

bool Synth::songPosition(int32_t& barLength, int32_t& barOffset, int32_t& barIndex) {
  int32_t numerator = 4, denominator = 4;
  return getSongPosition(barLength, barOffset, numerator, denominator, barIndex);
}
