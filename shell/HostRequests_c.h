#pragma once
#include <atomic>
#include <cstdint>

// Host calls that are not real-time safe (display update, window size, edit gestures, host
// idle), asked for on the audio thread and made later by the idle routine. Posting never
// blocks or allocates; any thread may post, one thread (the idle routine) takes.
class HostRequests_c {
 public:
  static constexpr int kEditCapacity = 64;

  HostRequests_c();

  void postDisplayUpdate() { display_.store(true); }
  void postIdle() { idle_.store(true); }
  // The newest size wins.
  void postWindowSize(int32_t width, int32_t height);
  // Begin (true) or end of an edit gesture on a host parameter; false (dropped) while
  // kEditCapacity gestures wait.
  bool postEdit(int32_t index, bool begin);

  // Each request is handed out once; edits oldest first.
  bool takeDisplayUpdate() { return display_.exchange(false); }
  bool takeIdle() { return idle_.exchange(false); }
  bool takeWindowSize(int32_t& width, int32_t& height);
  bool takeEdit(int32_t& index, bool& begin);

 private:
  static constexpr int64_t kEmpty = INT64_MIN;
  static constexpr uint64_t kSizePending = uint64_t{1} << 63;

  std::atomic<bool> display_{false};
  std::atomic<bool> idle_{false};
  std::atomic<uint64_t> size_{0};          // kSizePending | width (31 bits) << 32 | height
  std::atomic<int64_t> edits_[kEditCapacity];
  std::atomic<uint32_t> editWrite_{0};     // claimed by posters
  std::atomic<uint32_t> editRead_{0};      // advanced by the taker after it emptied a slot
};
