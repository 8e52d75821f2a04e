/*
 * Converts a tempo-sync index into a duration or a rate at the shared tempo. The tempo sits in two
 * separate relaxed atomics, and each conversion reads just one: seconds use the reciprocal, the
 * rate uses the beats per minute.
 */
#include "voice/NoteLengthTable.h"

std::atomic<double> CurrentTempo::bpm_{kDefaultBpm};
std::atomic<double> CurrentTempo::reciprocal_{1.0 / kDefaultBpm};

void CurrentTempo::set(double beatsPerMinute) {
  bpm_.store(beatsPerMinute, std::memory_order_relaxed);
  // Tempo 0 would divide by zero, so 1e9 stands in; noteLengthRate then gives 0.
  reciprocal_.store(beatsPerMinute == 0.0 ? 1e9 : 1.0 / beatsPerMinute, std::memory_order_relaxed);
}

const float NoteLengthTable::kQuarters[39] = {
    96.0f,    64.0f,   42.6666f, 48.0f,    32.0f,  21.3333f, 24.0f,   16.0f,   10.6666f, 12.0f,
    8.0f,     5.3333f, 6.0f,     4.0f,     2.6666f, 3.0f,    2.0f,    1.3333f, 1.5f,     1.0f,
    0.6666f,  0.75f,   0.5f,     0.3333f,  0.375f, 0.25f,    0.16666f, 0.1875f, 0.125f,  0.083333f,
    0.0625f,  1.25f,   1.75f,    2.25f,    2.5f,   2.75f,    3.25f,   3.5f,    3.75f};

const char NoteLengthTable::kEnumTexts[] =
    "Off  16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T "
    "1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 "
    "7/8 15/16";

// Index 7 reads kQuarters[19], 1.0, which lasts 0.5 s at 120 BPM. kOff also yields 1.0, so callers
// must test for Off first.
double NoteLengthTable::quarters(int32_t index) {
  if (index < kFirst || index > kLast) return 1.0;
  return kQuarters[index - kFirst];
}

double noteLengthSeconds(int32_t index) {
  return NoteLengthTable::quarters(index) * 60.0 * CurrentTempo::reciprocal();
}

double noteLengthRate(int32_t index) { return CurrentTempo::bpm() / (NoteLengthTable::quarters(index) * 60.0); }
