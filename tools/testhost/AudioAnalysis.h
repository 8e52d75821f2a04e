#pragma once
// Measurements of rendered sound for tests and the vhost summary.
#include <cstddef>
#include <cstdint>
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

// Of the frequencies given, the index of the one whose component is loudest over the range,
// with its amplitude over that of the next loudest in *ratio; -1 for no frequency.
int loudestTone(const std::vector<float>& x, size_t from, size_t to, const std::vector<double>& freqs, double sampleRate,
                double* ratio = nullptr);

// Where the component at freq first reaches `level`: the centre of the first window of
// `window` samples, moved from `from` in steps of `step`, whose amplitude is at least level;
// -1 when no window before `to` does.
int64_t toneOnset(const std::vector<float>& x, size_t from, size_t to, double freq, double sampleRate, double level,
                  size_t window = 256, size_t step = 32);

// Fundamental frequency in Hz of a periodic sound over the range, between minHz and maxHz,
// from the cumulative-mean normalised difference of the signal with itself delayed (the
// first period whose difference dips under a threshold, refined between samples), so a tone
// rich in overtones reads as its fundamental, not as its strongest partial. 0 for silence,
// for a range shorter than two longest periods and for sound with no period (noise).
double fundamentalFrequency(const std::vector<float>& x, size_t from, size_t to, double sampleRate,
                            double minHz = 30.0, double maxHz = 4000.0);

// Samples over the range that are infinite or not a number.
size_t nonFiniteCount(const std::vector<float>& x, size_t from, size_t to);

}  // namespace vhost
