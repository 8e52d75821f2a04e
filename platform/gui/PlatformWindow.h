#pragma once
// The seam between the view tree and a window system. A platform window owns the back
// buffer and the native window (if any); the frame is its listener: it paints rectangles and
// receives input in frame coordinates.
#include <memory>

#include "platform/gui/CRect.h"
#include "platform/vst/AEffect.h"

class CDrawContext;

class PlatformWindowListener {
 public:
  virtual ~PlatformWindowListener() = default;
  virtual void platformPaint(CDrawContext* context, const CRect& update) = 0;
  virtual void platformMouseDown(const CPoint& where, int buttons) = 0;
  virtual void platformMouseUp(const CPoint& where, int buttons) = 0;
  virtual void platformMouseMoved(const CPoint& where, int buttons) = 0;
  virtual void platformMouseExited() = 0;
  virtual bool platformWheel(const CPoint& where, float distance, int buttons) = 0;
  virtual bool platformKeyDown(VstKeyCode& key) = 0;
  virtual bool platformKeyUp(VstKeyCode& key) = 0;
  // The native window went away underneath (the host destroyed its parent).
  virtual void platformClosed() = 0;
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  // Schedules a repaint of r; the paint happens on the next flush.
  virtual void invalidRect(const CRect& r) = 0;
  // Paints what is invalid, presents it and reads pending input (the editor's idle).
  virtual void idle() = 0;
  virtual bool setSize(int width, int height) = 0;
  virtual void setListener(PlatformWindowListener* l) = 0;
  // The native window (an HWND on Windows, an X11 Window id on Linux); null offscreen.
  virtual void* nativeHandle() const { return nullptr; }
};

// The platform's child window inside the host's parent window (an X11 Window id on Linux,
// an HWND on Windows); null when it cannot be made.
std::unique_ptr<PlatformWindow> createChildWindow(void* parent, int width, int height);
