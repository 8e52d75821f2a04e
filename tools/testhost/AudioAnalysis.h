#pragma once
// Measurements of rendered sound for tests and the vhost summary.
#include <cstddef>
#include <vector>

namespace vhost {

// Over samples [from, to) (to is clamped to the buffer); 0 for an empty range.
double rms(const std::vector<float>& x, size_t from, size_t to);
double peak(const std::vector<float>& x, size_t from, size_t to);

// Frequency in Hz from the rising zero crossings, each placed by linear interpolation;
// 0 when fewer than two crossings. Meant for a single steady tone.
double zeroCrossingFrequency(const std::vector<float>& x, size_t from, size_t to, double sampleRate);

// Amplitude of the component at freq (Goertzel over the range, Hann window), scaled so a
// sine of amplitude A at freq reads about A.
double toneAmplitude(const std::vector<float>& x, size_t from, size_t to, double freq, double sampleRate);

}  // namespace vhost
