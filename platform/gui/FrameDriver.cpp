/*
 * Turns scripted user actions into the frame's platform calls and replaces the toolkit clock with
 * one that moves only in advance. Input goes straight to the frame, while timers and painting wait
 * for idle, which advance and render run. The clock is shared by all drivers and is not reset
 * between them.
 */
#include "platform/gui/FrameDriver.h"

#include <atomic>

#include "platform/gui/PngCodec.h"
#include "platform/os/Clock.h"

namespace {
std::atomic<uint32_t> driverClock{100000};
uint32_t readDriverClock() { return driverClock.load(); }
}  // namespace

FrameDriver::FrameDriver(CFrame& frame, int num, int den) : frame(frame), num(num), den(den > 0 ? den : 1) {
  plat::setClockSource(readDriverClock);
}

// The clock source is global, so this also ends it for another driver still alive; keep one at a
// time.
FrameDriver::~FrameDriver() { plat::setClockSource(nullptr); }

uint32_t FrameDriver::now() { return driverClock.load(); }

void FrameDriver::press(int x, int y, int buttons) { frame.platformMouseDown(scaled(x, y), buttons); }
void FrameDriver::move(int x, int y, int buttons) { frame.platformMouseMoved(scaled(x, y), buttons); }
void FrameDriver::release(int x, int y, int buttons) { frame.platformMouseUp(scaled(x, y), buttons); }

void FrameDriver::click(int x, int y, int buttons) {
  press(x, y, buttons);
  release(x, y, buttons);
}

void FrameDriver::drag(int x0, int y0, int x1, int y1, int steps, int buttons) {
  press(x0, y0, buttons);
  steps = steps < 1 ? 1 : steps;
  // Multiplying before dividing makes the last move land exactly on the end: 0 to 10 in 4 steps
  // gives 2, 5, 7, 10.
  for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, buttons);
  release(x1, y1, buttons);
}

bool FrameDriver::wheel(int x, int y, float distance, int modifiers) {
  return frame.platformWheel(scaled(x, y), distance, modifiers);
}

bool FrameDriver::keyDown(int character, int virt, int modifier) {
  VstKeyCode k{character, static_cast<unsigned char>(virt), static_cast<unsigned char>(modifier)};
  return frame.platformKeyDown(k);
}

bool FrameDriver::keyUp(int character, int virt, int modifier) {
  VstKeyCode k{character, static_cast<unsigned char>(virt), static_cast<unsigned char>(modifier)};
  return frame.platformKeyUp(k);
}

void FrameDriver::advance(uint32_t ms, uint32_t step) {
  // A step of 0 would never use up ms and loop forever.
  step = step ? step : 1;
  while (ms > 0) {
    const uint32_t d = ms < step ? ms : step;
    // The clock moves before idle, so timers see the new time: 25 ms in steps of 10 runs idle
    // after 10, 20 and 25.
    driverClock += d;
    ms -= d;
    frame.idle();
  }
}

const PixelSurface& FrameDriver::render(bool full) {
  // Static, so the returned reference stays valid; a frame without a BufferedWindow gets this
  // empty surface, and writePng then answers false.
  static const PixelSurface none;
  if (full) frame.invalidRect(CRect(0, 0, frame.getViewSize().width(), frame.getViewSize().height()));
  frame.idle();
  auto* w = dynamic_cast<BufferedWindow*>(frame.getPlatformWindow());
  return w ? w->backBuffer() : none;
}

bool FrameDriver::writePng(const std::string& path, bool full) {
  const PixelSurface& px = render(full);
  return !px.empty() && PngCodec::writeFile(px, path);
}
