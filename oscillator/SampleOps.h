#pragma once

// In-place operations on float sample arrays shared by the wave parts. A null array makes
// every operation do nothing.
namespace sampleops {

// The gain normalizeMono applies for a given peak: 1/peak above 1e-6, else 1e6; gains in
// 1..1.01 count as 1 (the array is left as it is).
float monoNormalizeGain(float peak);
// Scales the array to a peak of 1 (see monoNormalizeGain); returns the gain applied.
float normalizeMono(float* values, int count);
void normalizeStereo(float* left, float* right, int count);
float integrateSamples(float* values, int count);
void differentiateSamples(float* values, int count);
void removeDcOffset(float* values, int count, double sum);
void removeDcOffsetAuto(float* values, int count);

}  // namespace sampleops
