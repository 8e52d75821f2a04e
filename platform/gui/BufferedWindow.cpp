/*
 * Collects rectangles that need paint and has the listener paint them into the back buffer on
 * idle. A change of size replaces the pending list with the whole new buffer.
 */
#include "platform/gui/BufferedWindow.h"

#include "platform/gui/CDrawContext.h"

BufferedWindow::BufferedWindow(int width, int height) { setSize(width, height); }

void BufferedWindow::invalidRect(const CRect& r) { invalid.add(r.intersect(buffer.bounds())); }

bool BufferedWindow::setSize(int width, int height) {
  if (width == buffer.width() && height == buffer.height()) return true;
  if (!buffer.resize(width, height)) return false;
  // A new buffer starts black: all of it must be painted before anything is shown.
  invalid.clear();
  invalid.add(buffer.bounds());
  return true;
}

std::vector<CRect> BufferedWindow::paintInvalid() {
  std::vector<CRect> painted = invalid.get();
  // Emptied before the listener runs, so a rectangle invalidated during painting waits for the
  // next call.
  invalid.clear();
  if (painted.empty() || !listener || buffer.empty()) return {};
  auto context = createDrawContext(buffer);
  for (const CRect& r : painted) {
    context->setOrigin({0, 0});
    context->setClipRect(r);
    listener->platformPaint(context.get(), r);
  }
  return painted;
}
