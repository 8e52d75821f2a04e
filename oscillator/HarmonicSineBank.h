#pragma once
#include <atomic>

class Lock_c;

// The process-wide bank of 256 single-cycle sine tables (table k holds harmonic k + 1 over
// a 2048-sample period; 2049 floats each, the last never used). Every wave store holds a
// reference; the first reference builds the bank and the last one frees it. Creation and
// release are serialised, so stores constructed at the same moment on different threads
// see one fully built bank.
class HarmonicSineBank {
public:
  static constexpr int kTables = 256;
  static constexpr int kPeriod = 2048;
  static constexpr int kTableFloats = 2049;

  // Adds a reference (building the bank for the first one) and returns true; whether the bank
  // is present afterwards is present() (a failed build leaves the reference without a bank).
  // Without the bank's lock (held past its bounded wait by a hung thread) a caller joins the
  // owners that hold one, else gets no reference: false, and it must not release.
  static bool acquire();
  // Drops a reference taken by acquire(); the last one frees the bank.
  static void release();

  // The table array, or null while no bank exists (or its build failed). A holder of a
  // reference may read it from any thread.
  static const float* const* tables();
  static bool present() { return tables() != nullptr; }
  static int ownerCount();
  static int buildCount();  // how many times a bank was built in this process

  // Test hook: make the next builds fail their allocation (simulates low memory).
  static void failNextBuildsForTesting(bool fail);
  // Test hook: the bank's lock, for a test to hold it from another thread.
  static Lock_c& lockForTesting();
};
