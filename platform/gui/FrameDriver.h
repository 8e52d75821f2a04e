#pragma once
// Drives a frame as a user would, for the editor tests: presses, moves, releases, wheel and
// keys at design coordinates (scaled like the editor scales them) with modifier bits, timers
// advanced on a clock the driver owns, idle runs, and the window rendered to pixels or a PNG.
// The frame must draw into a BufferedWindow (the offscreen window).
#include <cstdint>
#include <string>

#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CFrame.h"

class FrameDriver {
 public:
  // Design coordinates are multiplied by num / den (truncated), as the editor scales them.
  explicit FrameDriver(CFrame& frame, int num = 1, int den = 1);
  ~FrameDriver();
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  CPoint scaled(int x, int y) const { return {x * num / den, y * num / den}; }

  void press(int x, int y, int buttons = kLButton);
  void move(int x, int y, int buttons = kLButton);
  void release(int x, int y, int buttons = kLButton);
  void click(int x, int y, int buttons = kLButton);
  // Press at the start, moves in steps, release at the end.
  void drag(int x0, int y0, int x1, int y1, int steps = 8, int buttons = kLButton);
  bool wheel(int x, int y, float distance, int modifiers = 0);
  bool keyDown(int character, int virt = 0, int modifier = 0);
  bool keyUp(int character, int virt = 0, int modifier = 0);

  // Moves the toolkit clock on, in idle-sized steps, running idle after each.
  void advance(uint32_t ms, uint32_t step = 10);
  void idle() { frame.idle(); }
  // Runs idle and answers the window's pixels; full repaints everything first.
  const PixelSurface& render(bool full = false);
  bool writePng(const std::string& path, bool full = false);

  static uint32_t now();

 private:
  CFrame& frame;
  int num, den;
};
