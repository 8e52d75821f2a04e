/*
 * Shows a plug-in editor in a plain X11 window, sends it synthetic mouse events and reads back the
 * window's image. The window has its own display connection, opened in the constructor and closed
 * in the destructor. If that connection fails the object stays without display or window, so
 * valid() has to be checked before other calls that talk to the server. Mouse calls look up the
 * topmost child each time, since the plug-in may create or replace it at will.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <thread>

#include "tools/testhost/EditorHostWindow.h"

namespace vhost {

struct EditorHostWindow::Impl {
  Display* display = nullptr;
  Window window = 0;
  int width = 0, height = 0;

  Window child() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window c = 0;
    // XQueryTree lists children from bottom to top, so the last one is the topmost. 0 means no
    // child.
    if (XQueryTree(display, window, &root, &parent, &children, &n) && n > 0) c = children[n - 1];
    // The list is allocated by Xlib and has to be freed by the caller.
    if (children) XFree(children);
    return c;
  }
  // Coordinates are taken as relative to the receiving window. Motion events use another member of
  // the XEvent union than button events, hence the two branches; button is not used for motion.
  void send(Window to, int type, int x, int y, unsigned state, unsigned button) {
    XEvent e{};
    if (type == MotionNotify) {
      e.xmotion = XMotionEvent{};
      e.xmotion.type = MotionNotify;
      e.xmotion.display = display;
      e.xmotion.window = to;
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.state = state;
      e.xmotion.same_screen = True;
      // With propagate False, the event reaches only clients that selected this mask on the window
      // itself, and does not climb to the host window.
      XSendEvent(display, to, False, PointerMotionMask, &e);
    } else {
      e.xbutton.type = type;
      e.xbutton.display = display;
      e.xbutton.window = to;
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.state = state;
      e.xbutton.button = button;
      e.xbutton.same_screen = True;
      XSendEvent(display, to, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
  }
};

namespace {

// An X server frees the slot of a closed connection only when it gets to it: right after many
// connections came and went (an editor has one per open window) a new one can be refused for
// a moment. The test host waits up to a second for it.
Display* openDisplay() {
  for (int i = 0; i < 50; ++i) {
    if (Display* d = XOpenDisplay(nullptr)) return d;
    // Without DISPLAY no retry can help, so the wait of 50 times 20 ms is skipped.
    if (!std::getenv("DISPLAY")) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

}  // namespace

bool EditorHostWindow::available() {
  Display* d = openDisplay();
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

const char* EditorHostWindow::systemName() { return "x11"; }

EditorHostWindow::EditorHostWindow(int width, int height) : impl(std::make_unique<Impl>()) {
  impl->display = openDisplay();
  // The window stays 0 here, which is what valid() reports.
  if (!impl->display) return;
  impl->width = width;
  impl->height = height;
  const int screen = DefaultScreen(impl->display);
  impl->window = XCreateSimpleWindow(impl->display, RootWindow(impl->display, screen), 0, 0,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                     BlackPixel(impl->display, screen));
  XStoreName(impl->display, impl->window, "Veltrane test host");
  XMapWindow(impl->display, impl->window);
  // Waits until the server has processed the requests, so the window exists before another
  // connection, such as the plug-in's, uses its id.
  XSync(impl->display, False);
}

EditorHostWindow::~EditorHostWindow() {
  if (impl->display) {
    if (impl->window) XDestroyWindow(impl->display, impl->window);
    XCloseDisplay(impl->display);
  }
}

bool EditorHostWindow::valid() const { return impl->window != 0; }
// The window id itself is carried in the pointer value; it must not be dereferenced.
void* EditorHostWindow::handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(impl->window)); }

void EditorHostWindow::pump() {
  XSync(impl->display, False);
  // The events are taken off the queue and dropped, as the host window has nothing to do for them.
  // The plug-in's own connection has its own queue.
  while (XPending(impl->display) > 0) {
    XEvent e;
    XNextEvent(impl->display, &e);
  }
}

void EditorHostWindow::resize(int width, int height) {
  impl->width = width;
  impl->height = height;
  XResizeWindow(impl->display, impl->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(impl->display, False);
}

bool EditorHostWindow::capture(PixelSurface& out) {
  XSync(impl->display, False);
  // The window has to be mapped, and the requested area must lie within it, or the server answers
  // with an error.
  XImage* img = XGetImage(impl->display, impl->window, 0, 0, static_cast<unsigned>(impl->width),
                          static_cast<unsigned>(impl->height), AllPlanes, ZPixmap);
  if (!img) return false;
  out.resize(impl->width, impl->height);
  // XGetPixel hides the image's byte order and row padding. The low 24 bits are kept and alpha is
  // set to opaque.
  for (int y = 0; y < impl->height; ++y)
    for (int x = 0; x < impl->width; ++x) out.at(x, y) = 0xff000000u | (XGetPixel(img, x, y) & 0xffffffu);
  XDestroyImage(img);
  return true;
}

void EditorHostWindow::press(int x, int y) {
  // X reports the button state as it was before the event, so a press carries 0 and the release
  // below carries Button1Mask.
  if (const Window c = impl->child()) impl->send(c, ButtonPress, x, y, 0, Button1);
  // This makes sure that the server has handled the event, not that the plug-in has reacted to it
  // yet.
  XSync(impl->display, False);
}

void EditorHostWindow::move(int x, int y, bool held) {
  if (const Window c = impl->child()) impl->send(c, MotionNotify, x, y, held ? Button1Mask : 0, 0);
  XSync(impl->display, False);
}

void EditorHostWindow::release(int x, int y) {
  if (const Window c = impl->child()) impl->send(c, ButtonRelease, x, y, Button1Mask, Button1);
  XSync(impl->display, False);
}

void EditorHostWindow::click(int x, int y) {
  press(x, y);
  release(x, y);
}

void EditorHostWindow::drag(int x0, int y0, int x1, int y1, int steps) {
  if (!impl->child()) return;
  press(x0, y0);
  // Multiplying before dividing keeps the points even and ends exactly at x1, y1: from 0 to 10 in
  // 3 steps gives 3, 6, 10.
  for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, true);
  release(x1, y1);
}

int EditorHostWindow::childCount() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  // Only the count is wanted, but the list still has to be freed.
  XQueryTree(impl->display, impl->window, &root, &parent, &children, &n);
  if (children) XFree(children);
  return static_cast<int>(n);
}

}  // namespace vhost
