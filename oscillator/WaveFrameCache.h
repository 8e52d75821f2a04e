#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "oscillator/FrameStore.h"

class Lock_c;

// The frames of one wave depend on nothing but its two curve texts (the wave and the
// Filter), so every wave store of the process whose texts are the same reads one block:
// the cache lists each finished block under its texts and counts the stores holding it.
//
// A listed block never changes. A store that needs other frames builds a new block aside
// (nobody reads it meanwhile), lists it, and swaps it in for its voices; the block it
// replaced keeps its reference until the store's voices have left it (see
// WaveROMVeltrane_c). So a change of one store's curves is a copy on write that no other
// store hears, and no voice ever reads a block that is half built.
//
// Every operation runs on the threads that build and load (never the audio thread) and
// takes a short lock of its own; the counts change only under it. Without the lock (held past
// its bounded wait by a hung thread) find() misses, list() leaves the block to its store
// alone, and a release is counted on the block and made by the next holder of the lock.
class SharedFrames {
public:
  struct Key {
    std::string wave, filter;
    uint64_t hash = 0;
    static Key of(const std::string& wave, const std::string& filter);
    bool operator==(const Key& o) const { return hash == o.hash && wave == o.wave && filter == o.filter; }
  };

  FrameStore& frames() { return frames_; }
  const FrameStore& frames() const { return frames_; }
  const Key& key() const { return key_; }
  // The one silent block every store starts with; it belongs to no texts and is never freed.
  bool isSilence() const { return silence_; }

private:
  friend class WaveFrameCache;
  SharedFrames(Key key, int slots) : frames_(slots), key_(std::move(key)) {}
  explicit SharedFrames(float* silentFrame) : frames_(silentFrame), silence_(true) {}

  FrameStore frames_;
  Key key_;
  bool silence_ = false;
  int refs_ = 1;                  // under the cache's lock
  std::atomic<int> waitingDrops_{0};  // releases that found the lock taken (see release)
  bool listed_ = false;           // under the cache's lock
  SharedFrames* next_ = nullptr;  // the next listed block, under the cache's lock
};

class WaveFrameCache {
public:
  // A new block of `slots` slots for key (slot of frame i = slotOf[i]), unlisted, with one
  // reference for the caller; null when there is no memory for it.
  static SharedFrames* create(SharedFrames::Key key, int slots, const uint8_t* slotOf);
  // The listed block with these texts and one more reference for the caller, or null.
  static SharedFrames* find(const SharedFrames::Key& key);
  // Lists a finished block (the caller's reference goes with it). When another store listed
  // the same texts meanwhile, the caller gets that one (with a reference) and its own goes.
  static SharedFrames* list(SharedFrames* built);
  // Drops a reference; the last one frees the block.
  static void release(SharedFrames* block);
  // Whether the caller's reference is the only one.
  static bool soleHolder(const SharedFrames* block);
  static SharedFrames* silence();

  // What the process holds: listed blocks and their bytes (-1 and 0 without the lock).
  static int listedCount();
  static size_t listedBytes();

  // Test hook: when off, find() finds nothing and list() keeps a block to its store, so
  // every store builds its own frames (the unshared result to compare with).
  static void setSharingForTesting(bool on);
  // Test hook: the next `count` calls of create() find no memory.
  static void failCreatesForTesting(int count);
  // Test hook: the cache's lock, for a test to hold it from another thread.
  static Lock_c& lockForTesting();

private:
  class Hold;
};
