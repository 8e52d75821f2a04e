#pragma once
// A toolkit timer: sends kMsgTimer to its view's notify from the frame's idle, on the thread
// that runs the editor. Time comes from the platform clock, so tests drive it.
#include <cstdint>

class CView;
class CFrame;

class CVTimer {
 public:
  CVTimer(CView* target, uint32_t periodMs, bool repeat = true);
  ~CVTimer();
  CVTimer(const CVTimer&) = delete;
  CVTimer& operator=(const CVTimer&) = delete;

  // Starts (or restarts) counting from now; false when the view is not in a frame.
  bool start();
  void stop();
  bool isRunning() const { return frame != nullptr; }
  uint32_t getPeriod() const { return period; }

 private:
  friend class CFrame;
  // Called by the frame's idle; fires when due.
  void poll(uint32_t now);
  // Stops and sends the message now (the frame ends the timers of views that leave it).
  void fireNow();
  CView* target;
  uint32_t period;
  bool repeat;
  uint32_t due = 0;
  CFrame* frame = nullptr;
};
