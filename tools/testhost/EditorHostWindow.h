#pragma once
// The host's side of a plug-in editor for tests: a top-level window whose handle goes to
// effEditOpen (an X11 Window id on Linux, an HWND on Windows), synthetic mouse input into the
// plug-in's child window, and a capture of what the window shows.
#include <memory>

#include "platform/gui/PixelSurface.h"

namespace vhost {

class EditorHostWindow {
 public:
  // Whether a window system is there (Linux: a DISPLAY that opens).
  static bool available();
  // "x11" or "win32", for file names.
  static const char* systemName();

  EditorHostWindow(int width, int height);
  ~EditorHostWindow();
  EditorHostWindow(const EditorHostWindow&) = delete;
  EditorHostWindow& operator=(const EditorHostWindow&) = delete;

  bool valid() const;
  void* handle() const;
  // Handles the window's own pending events.
  void pump();
  void resize(int width, int height);
  // What the window shows, child windows included.
  bool capture(PixelSurface& out);
  // Press at the start, moves, release at the end, sent to the child window under the points.
  void drag(int x0, int y0, int x1, int y1, int steps);
  // Single steps of the left button, sent to the child window (held: the button is down).
  void press(int x, int y);
  void move(int x, int y, bool held);
  void release(int x, int y);
  void click(int x, int y);
  int childCount();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace vhost
