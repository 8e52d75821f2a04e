#pragma once
#include <cmath>
#include <cstdint>

#include "framework/Part_c.h"

// ---- Arithmetic shared by the effects ----------------------------------------------------

// About 32^x for x already clamped to -2..2: a quartic for 2^x, raised to the fifth power.
inline double pow32Approx(double x) {
  const double q = 1.0 + x * (0.6912518 + x * (0.2435245 + x * (0.0598705 + x * 0.0086594)));
  const double q2 = q * q;
  return q2 * q2 * q;
}

// About 16^x: a cubic for 2^x, raised to the fourth power.
inline double pow16Approx(double x) {
  const double c = 1.0 + x * (0.695218770961068 + x * (0.2480732860777168 + x * 0.05362607007876781));
  const double c2 = c * c;
  return c2 * c2;
}

// A frequency as a position on a 10-octave scale: 0 at 20 Hz, 0.5 at 640 Hz, 1 at 20480 Hz.
inline double octavePosition(double hz) { return (std::log(hz) - 6.461468176) * 0.144269504088895 + 0.5; }

// Linear interpolation in a power-of-two ring at an unwrapped position (samples written since
// the ring was cleared); the mask does the wrapping.
// A position that is not finite or beyond 2^53 reads 0.
inline float readInterpolated(const float* ring, double position, uint32_t mask) {
  if (!(std::fabs(position) < 9.0e15)) return 0.0f;
  // Rounds to nearest as nearbyint does, without a library call per read: below 2^51 adding
  // and taking away 1.5 x 2^52 leaves the nearest integer.
  const double shifted = position - 0.499999999999;
  const double whole = std::fabs(shifted) < 2.0e15 ? (shifted + 6755399441055744.0) - 6755399441055744.0
                                                   : std::nearbyint(shifted);
  const double fraction = position - whole;
  const uint32_t i = static_cast<uint32_t>(static_cast<int64_t>(whole));
  return static_cast<float>(ring[i & mask] * (1.0 - fraction) + ring[(i + 1u) & mask] * fraction);
}

// Moves a write index and its read positions back by 126 ring lengths once the index has run
// past 128 of them, so that they never reach the end of their integer or double precision.
// The distances between them stay exact. Runs at the end of a block.
template <class... Positions>
inline void rebaseReadPositions(int64_t ringSize, int64_t& writeIndex, Positions&... positions) {
  if (ringSize <= 0 || writeIndex <= 128 * ringSize) return;
  const int64_t back = 126 * ringSize;
  writeIndex -= back;
  ((positions -= static_cast<double>(back)), ...);
}

// ---- VariatorBase_c ----------------------------------------------------------------------

// Every audio processor after the voices: a part that processes blocks of at most 64 samples
// from its input bus into its output bus on the audio thread.
class VariatorBase_c : public Part_c {
public:
  static constexpr int kMaxBlock = 64;

  VariatorBase_c() = default;
  ~VariatorBase_c() override = default;

  // The signal work of one block of n samples; nothing in the base.
  virtual void processBlock(int n);
  // The slot is switched off: the input bus is added unchanged into the output bus. State
  // (delay lines, smoothing) is left as it is, so switching on again continues from it.
  virtual void bypass(int n);

protected:
  // Samples that both the input and the output bus can take this block, at most n.
  static int boundedCount(int n, const InBuffer2_c* in, const InBuffer2_c* out);
};
