#pragma once
#include "framework/Part_c.h"

// Base of every part that holds or produces sample data; in-place operations on float
// arrays (a null array makes each do nothing).
class WaveBase_c : public Part_c {
public:
  virtual void removeDcOffset(float* values, int count, double sum);
  virtual void removeDcOffsetAuto(float* values, int count);
  virtual float integrateSamples(float* values, int count);
  virtual void differentiateSamples(float* values, int count);
  virtual void normalizeStereo(float* left, float* right, int count);
  virtual float normalizeMono(float* values, int count);
  virtual void spareWaveHook1() {}
  virtual void notifyChanged() {}
  virtual void spareWaveHook2() {}
  virtual void spareWaveHook3() {}
};

// A wave part that shares the process-wide harmonic sine bank: the first one constructed
// builds it, the last one destroyed frees it.
class WaveROM4_c : public WaveBase_c {
public:
  WaveROM4_c();
  ~WaveROM4_c() override;
  // Whether this part holds a reference to the bank, so that it stays while the part reads it
  // (a part made while the bank's lock could not be had holds none).
  bool holdsBank() const { return holdsBank_; }

private:
  const bool holdsBank_;
};
