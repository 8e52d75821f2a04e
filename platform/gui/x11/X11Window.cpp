/*
 * Runs the editor's child window over an X connection of its own. Nothing arrives by callback:
 * idle pulls the queued events, passes input to the listener and then draws. Exposed rectangles
 * and those the base class has just painted gather in one list, which blit copies from the back
 * buffer once the queue is empty. After a DestroyNotify the destroyed flag keeps later calls from
 * naming the dead window, while the connection stays open until the destructor.
 */
#include "platform/gui/x11/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>

#include "platform/gui/CView.h"

std::unique_ptr<PlatformWindow> createChildWindow(void* parent, int width, int height) {
  // The window id travels as the pointer's value; it is not an address to read from.
  auto w = std::make_unique<X11Window>(static_cast<::Window>(reinterpret_cast<uintptr_t>(parent)), width, height);
  if (!w->valid()) return nullptr;
  return w;
}

X11Window::X11Window(::Window parent, int width, int height) : BufferedWindow(width, height) {
  if (!parent) return;
  display = XOpenDisplay(nullptr);
  if (!display) return;
  window = XCreateSimpleWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
  // The cases in idle depend on these masks: DestroyNotify needs StructureNotifyMask, and
  // LeaveNotify needs LeaveWindowMask.
  XSelectInput(display, window,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                   StructureNotifyMask | KeyPressMask | KeyReleaseMask);
  // XEmbed: version 0, mapped. Hosts that embed by the protocol show nothing without it.
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
  const long data[2] = {0, 1};
  XChangeProperty(display, window, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), 2);
  XMapWindow(display, window);
  // Xlib buffers requests, so without the flush the window could stay uncreated on the server
  // until the first idle.
  XFlush(display);
}

X11Window::~X11Window() {
  if (display) {
    // Naming a destroyed window raises BadWindow, and Xlib's default error handler ends the
    // process.
    if (window && !destroyed) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
}

bool X11Window::setSize(int width, int height) {
  if (!BufferedWindow::setSize(width, height)) return false;
  if (display && window && !destroyed) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
  }
  return true;
}

int X11Window::modifiers(unsigned state) {
  int m = 0;
  if (state & Button1Mask) m |= kLButton;
  if (state & Button3Mask) m |= kRButton;
  if (state & ShiftMask) m |= kShift;
  if (state & ControlMask) m |= kControl;
  if (state & Mod1Mask) m |= kAlt;
  return m;
}

void X11Window::idle() {
  if (!display || !window || destroyed) return;
  bool motion = false;
  XMotionEvent lastMotion{};
  // Delivers the held motion before any other event, so the order is kept: moves to x 10, 12 and
  // 15 followed by a press reach the listener as one move to 15, then the press.
  auto flushMotion = [&] {
    if (motion && listener) listener->platformMouseMoved({lastMotion.x, lastMotion.y}, modifiers(lastMotion.state));
    motion = false;
  };
  // XNextEvent blocks on an empty queue, so it is called only when XPending reports an event.
  while (XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.xany.window != window) continue;
    if (e.type == MotionNotify) {
      // Only the last position of a run of motions matters.
      lastMotion = e.xmotion;
      motion = true;
      continue;
    }
    flushMotion();
    if (!listener) continue;
    switch (e.type) {
      case Expose:
        // Only noted here; drawing waits until the queue is empty and the new painting is done.
        exposed.add(CRect::ofSize(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
        break;
      case ButtonPress:
      case ButtonRelease: {
        const CPoint p(e.xbutton.x, e.xbutton.y);
        // X reports the state from before the event: a press lacks its own button and a release
        // still has it. The button bits are therefore dropped, and the event's own button is added
        // below for both.
        int mods = modifiers(e.xbutton.state) & ~kButtonMask;
        if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
          // The wheel arrives as buttons 4 and 5, with a press and a release for each notch;
          // counting the press alone gives one step per notch.
          if (e.type == ButtonPress) listener->platformWheel(p, e.xbutton.button == Button4 ? 1.0f : -1.0f, mods);
          break;
        }
        const int button = e.xbutton.button == Button1 ? kLButton : e.xbutton.button == Button3 ? kRButton : 0;
        if (!button) break;
        if (e.type == ButtonPress) listener->platformMouseDown(p, mods | button);
        else listener->platformMouseUp(p, mods | button);
        break;
      }
      case LeaveNotify: listener->platformMouseExited(); break;
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym sym = 0;
        // The buffer starts zeroed, so a key that yields no text gives character 0. Only the first
        // byte of the text is used.
        XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        VstKeyCode key{static_cast<unsigned char>(text[0]), 0, 0};
        switch (sym) {
          case XK_BackSpace: key.virt = VKEY_BACK; break;
          case XK_Return: key.virt = VKEY_RETURN; break;
          case XK_KP_Enter: key.virt = VKEY_ENTER; break;
          case XK_Escape: key.virt = VKEY_ESCAPE; break;
          case XK_Delete: key.virt = VKEY_DELETE; break;
          case XK_Left: key.virt = VKEY_LEFT; break;
          case XK_Right: key.virt = VKEY_RIGHT; break;
          case XK_Up: key.virt = VKEY_UP; break;
          case XK_Down: key.virt = VKEY_DOWN; break;
          default: break;
        }
        // A key is reported either as virtual or as a character: Return also yields the text
        // character 13, which is cleared here.
        if (key.virt) key.character = 0;
        if (e.xkey.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
        if (e.xkey.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
        if (e.xkey.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
        if (e.type == KeyPress) listener->platformKeyDown(key);
        else listener->platformKeyUp(key);
        break;
      }
      case DestroyNotify:
        // The host destroyed the parent (and with it this window) first.
        destroyed = true;
        listener->platformClosed();
        // Skips the drawing below, which would name the destroyed window.
        return;
      default: break;
    }
  }
  flushMotion();
  // Painting comes after the events, so changes the listener made while handling them show in this
  // same pass.
  for (const CRect& r : paintInvalid()) exposed.add(r);
  for (const CRect& r : exposed.get()) blit(r);
  exposed.clear();
  XFlush(display);
}

void X11Window::blit(const CRect& r0) {
  // An exposed rectangle can reach beyond the buffer, for example when the window is larger, and
  // XPutImage must not be asked for pixels outside it.
  const CRect r = r0.intersect(buffer.bounds());
  if (r.isEmpty()) return;
  const int screen = DefaultScreen(display);
  // The back buffer's 0xAARRGGBB words are the 32-bit pixels of a 24-bit TrueColor visual.
  XImage* img = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                             reinterpret_cast<char*>(buffer.data()), static_cast<unsigned>(buffer.width()),
                             static_cast<unsigned>(buffer.height()), 32, buffer.strideBytes());
  if (!img) return;
  GC gc = XCreateGC(display, window, 0, nullptr);
  // Source and destination positions are equal because buffer and window share one origin.
  XPutImage(display, window, gc, img, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.width()),
            static_cast<unsigned>(r.height()));
  XFreeGC(display, gc);
  // XDestroyImage frees the data along with the image, so the pointer has to be cleared first.
  img->data = nullptr;  // the buffer stays ours
  XDestroyImage(img);
}
