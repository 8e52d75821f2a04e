#pragma once
// The Linux editor window: an X11 child of the Window id the host passes to effEditOpen, on a
// connection of its own (never the host's, no process-wide error handler). It is painted
// from the cairo back buffer with XPutImage; input is read when the editor idles.
#include <X11/Xlib.h>

#include <cstdint>

#include "platform/gui/BufferedWindow.h"

class X11Window : public BufferedWindow {
 public:
  // Null display or window on failure: check valid().
  X11Window(::Window parent, int width, int height);
  ~X11Window() override;
  bool valid() const { return window != 0; }
  ::Window handle() const { return window; }

  // Reads every queued event (keeping only the last motion), paints what is invalid and
  // copies the painted and exposed rectangles to the window.
  void idle() override;
  bool setSize(int width, int height) override;
  void* nativeHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

 private:
  void blit(const CRect& r);
  static int modifiers(unsigned state);

  Display* display = nullptr;
  ::Window window = 0;
  bool destroyed = false;
  InvalidRectList exposed;
};
