#pragma once
#include <cstddef>
#include <cstdint>

// The fields of one sequencer step as its 7-character text carries them.
struct StepFields {
  int32_t position = -1;   // play position shown in the step display (-1 = none)
  int32_t length = 16;     // pattern length
  int32_t noteOffset = 0;  // semitones
  int32_t velocity = 100;  // 0 rest, 1..127, 128 hold
  int32_t value = 50;      // 0..100
  int32_t noteIndex = 0;   // 0 = the mode picks, k > 0 = k-th key in playing order
  bool tie = false;
};

// The text value of a step parameter: 7 characters, each the field value + 1 so that no
// character is 0 and the text survives as a C string.
//   0 position + 1   1 length + 1   2 note offset + 61   3 velocity + 1
//   4 value + 1      5 note index + 1   6 tie (1 = off, anything else = on)
struct StepString {
  static constexpr int kLength = 7;
  static const char kDefault[kLength + 1];         // position 0, length 16, offset 0, velocity 100, value 50
  static const char kModOnlyDefault[kLength + 1];  // the same with velocity 60

  // Reads a text of exactly 7 characters; reads at most kLength + 1 bytes of it (a longer
  // text is refused without reading past that). False leaves `out` unchanged.
  static bool parse(const char* text, StepFields& out);
  // Writes 7 characters and a terminating zero; every field is limited so that each
  // character lies in 1..255.
  static void format(const StepFields& in, char out[kLength + 1]);
};
