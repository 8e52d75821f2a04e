#pragma once
// The product's editor drawing into an offscreen window, for the frame driver.
#include <memory>

#include "editor/VeltraneEditor_c.h"
#include "platform/gui/BufferedWindow.h"

class OffscreenEditor : public VeltraneEditor_c {
 public:
  using VeltraneEditor_c::VeltraneEditor_c;

 protected:
  std::unique_ptr<PlatformWindow> makeWindow(void*, int width, int height) override {
    return std::make_unique<BufferedWindow>(width, height);
  }
};
