#pragma once
// The part every platform window shares: a back buffer of the window's size, the list of
// rectangles waiting for paint, and painting them (each clipped) through the platform's draw
// context. A window-less BufferedWindow is the offscreen window of the tests.
#include <vector>

#include "platform/gui/InvalidRectList.h"
#include "platform/gui/PixelSurface.h"
#include "platform/gui/PlatformWindow.h"

class BufferedWindow : public PlatformWindow {
 public:
  BufferedWindow(int width, int height);
  void invalidRect(const CRect& r) override;
  void idle() override { paintInvalid(); }
  bool setSize(int width, int height) override;
  void setListener(PlatformWindowListener* l) override { listener = l; }

  // Paints the invalid rectangles into the back buffer; answers what was painted.
  std::vector<CRect> paintInvalid();
  const PixelSurface& backBuffer() const { return buffer; }

 protected:
  PixelSurface buffer;
  InvalidRectList invalid;
  PlatformWindowListener* listener = nullptr;
};
