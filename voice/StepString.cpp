/*
 * Converts a step between its fields and a seven-character text; format() limits the numbers to
 * what a character can hold, while parse() returns them as they stand, without checking their
 * ranges.
 */
#include "voice/StepString.h"

namespace {
int32_t limit(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
char byteOf(int32_t v) { return static_cast<char>(static_cast<unsigned char>(limit(v, 1, 255))); }
int32_t valueOf(char c) { return static_cast<int32_t>(static_cast<unsigned char>(c)) - 1; }
}  // namespace

const char StepString::kDefault[kLength + 1] = {0x01, 0x11, 0x3D, 0x65, 0x33, 0x01, 0x01, 0};
const char StepString::kModOnlyDefault[kLength + 1] = {0x01, 0x11, 0x3D, 0x3D, 0x33, 0x01, 0x01, 0};

bool StepString::parse(const char* text, StepFields& out) {
  if (text == nullptr) return false;
  int n = 0;
  while (n <= kLength && text[n] != '\0') ++n;
  if (n != kLength) return false;
  out.position = valueOf(text[0]);
  out.length = valueOf(text[1]);
  out.noteOffset = valueOf(text[2]) - 60;
  out.velocity = valueOf(text[3]);
  out.value = valueOf(text[4]);
  out.noteIndex = valueOf(text[5]);
  out.tie = text[6] != 0x01;
  return true;
}

void StepString::format(const StepFields& in, char out[kLength + 1]) {
  // A position below 0 is stored as 0, so -1 does not survive a round trip through the text.
  out[0] = byteOf((in.position < 0 ? 0 : in.position) + 1);
  out[1] = byteOf(in.length + 1);
  // Offset -60 gives 1, the smallest character allowed, so lower offsets are stored as -60.
  out[2] = byteOf(in.noteOffset + 61);
  out[3] = byteOf(in.velocity + 1);
  out[4] = byteOf(in.value + 1);
  out[5] = byteOf(in.noteIndex + 1);
  out[6] = in.tie ? 0x02 : 0x01;
  out[kLength] = '\0';
}
