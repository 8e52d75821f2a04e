#pragma once
#include <atomic>
#include <cstdint>

// The process-wide tempo every plug-in instance reads: beats per minute and its reciprocal.
// 120 BPM until a host reports one; each instance's block sets it to its host's tempo when
// it differs (a new instance leaves it alone).
class CurrentTempo {
public:
  static constexpr double kDefaultBpm = 120.0;
  static double bpm() { return bpm_.load(std::memory_order_relaxed); }
  static double reciprocal() { return reciprocal_.load(std::memory_order_relaxed); }
  // Stores the tempo and its reciprocal (1e9 for 0).
  static void set(double beatsPerMinute);
  static void reset() { set(kDefaultBpm); }

private:
  static std::atomic<double> bpm_;
  static std::atomic<double> reciprocal_;
};

// Tempo-sync note lengths in quarter notes, indexed -12..26 in the order of the shared
// sync enumeration (whose value -13 is "Off"). Triplets are kept at the stored decimals.
struct NoteLengthTable {
  static constexpr int32_t kFirst = -12;
  static constexpr int32_t kLast = 26;
  static constexpr int32_t kOff = -13;  // minimum of the sync enumerations
  static constexpr int kEntryWidth = 5;
  static const float kQuarters[39];
  // The 40 entries "Off  " .. "15/16" of the sync enumerations, 5 characters each.
  static const char kEnumTexts[];
  // Length of an index in quarter notes; 1 outside -12..26.
  static double quarters(int32_t index);
};

// Seconds of a note length at the current tempo.
double noteLengthSeconds(int32_t index);
// Repetitions per second of a note length at the current tempo.
double noteLengthRate(int32_t index);
