/*
 * Puts a child window inside the host's window, shows the back buffer in it and turns mouse
 * messages into listener calls. The constructor stores the object's pointer in the window's user
 * data, and proc reads it back to pass messages on to handle. Painting takes two steps: idle has
 * the base class paint and marks the resulting rectangles invalid, then the WM_PAINT that follows
 * copies them from the buffer. A null hwnd means there is no window, either because creation
 * failed or because WM_DESTROY has arrived.
 */
#include "platform/gui/win32/Win32Window.h"

#include <windowsx.h>

#include <string>

#include "platform/gui/CView.h"

namespace {

// One class per module: two plug-in DLLs in one host must not share a window procedure.
const wchar_t* className() {
  // Static because the class name pointer is handed out on each call; registration is tried again
  // while atom is still 0.
  static std::wstring name;
  static ATOM atom = 0;
  if (!atom) {
    HMODULE m = nullptr;
    // The function's own address identifies the module, and the unchanged-refcount flag means no
    // FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&className), &m);
    // Modules loaded in one process have different handles, so the names differ: a module at
    // 0x10000000 registers VeltraneEditor268435456.
    name = L"VeltraneEditor" + std::to_wstring(reinterpret_cast<uintptr_t>(m));
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    // Messages sent while CreateWindowExW runs get default handling; the constructor installs proc
    // on the window afterwards.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = m;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name.c_str();
    atom = RegisterClassW(&wc);
  }
  return name.c_str();
}

}  // namespace

std::unique_ptr<PlatformWindow> createChildWindow(void* parent, int width, int height) {
  auto w = std::make_unique<Win32Window>(static_cast<HWND>(parent), width, height);
  if (!w->valid()) return nullptr;
  return w;
}

Win32Window::Win32Window(HWND parent, int width, int height) : BufferedWindow(width, height) {
  if (!parent) return;
  hwnd = CreateWindowExW(0, className(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height, parent,
                         nullptr, nullptr, nullptr);
  if (!hwnd) return;
  // From here the window refers to this object by address, until the destructor clears the
  // pointer.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::proc));
}

Win32Window::~Win32Window() {
  if (hwnd) {
    destroying = true;
    // With the pointer cleared, proc gives the messages DestroyWindow sends to DefWindowProcW, so
    // handle does not run and the listener gets no platformClosed.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

bool Win32Window::setSize(int width, int height) {
  if (!BufferedWindow::setSize(width, height)) return false;
  if (hwnd) SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  return true;
}

void Win32Window::idle() {
  if (!hwnd) return;
  for (const CRect& r : paintInvalid()) {
    RECT rc{r.left, r.top, r.right, r.bottom};
    // FALSE skips erasing the background, since the copied pixels cover the rectangle.
    InvalidateRect(hwnd, &rc, FALSE);
  }
}

void Win32Window::paint() {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd, &ps);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = buffer.width();
  bi.bmiHeader.biHeight = -buffer.height();  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const CRect r = CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom).intersect(buffer.bounds());
  if (!r.isEmpty()) {
    // The source y counts the buffer rows below the rectangle: for rows 20 to 50 of a 300-row
    // buffer it is 300 - 50 = 250.
    SetDIBitsToDevice(dc, r.left, r.top, static_cast<DWORD>(r.width()), static_cast<DWORD>(r.height()), r.left,
                      buffer.height() - r.bottom, 0, static_cast<UINT>(buffer.height()), buffer.data(), &bi,
                      DIB_RGB_COLORS);
  }
  EndPaint(hwnd, &ps);
}

int Win32Window::buttons(WPARAM wp) {
  int b = 0;
  if (wp & MK_LBUTTON) b |= kLButton;
  if (wp & MK_RBUTTON) b |= kRButton;
  if (wp & MK_SHIFT) b |= kShift;
  if (wp & MK_CONTROL) b |= kControl;
  // Mouse messages carry no Alt flag in wParam, so it is read from the key state, which is
  // negative while the key is down.
  if (GetKeyState(VK_MENU) < 0) b |= kAlt;
  return b;
}

LRESULT CALLBACK Win32Window::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Window::handle(UINT msg, WPARAM wp, LPARAM lp) {
  const CPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  switch (msg) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // Capture keeps moves and the button release coming when a drag leaves the window; p can
      // then be negative, hence the signed coordinate macros.
      SetCapture(hwnd);
      if (listener) listener->platformMouseDown(p, buttons(wp) | (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? kLButton : kRButton));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ReleaseCapture();
      // On release wParam no longer holds the button that went up, so it is added back to tell the
      // listener which one it was.
      if (listener) listener->platformMouseUp(p, buttons(wp) | (msg == WM_LBUTTONUP ? kLButton : kRButton));
      return 0;
    case WM_MOUSEMOVE:
      // A leave request is good for one WM_MOUSELEAVE, so it is made again on the first move after
      // each leave.
      if (!tracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
        tracking = TrackMouseEvent(&t) != 0;
      }
      if (listener) listener->platformMouseMoved(p, buttons(wp));
      return 0;
    case WM_MOUSELEAVE:
      tracking = false;
      if (listener) listener->platformMouseExited();
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages here, and must be
      // converted.
      POINT sp{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd, &sp);
      const int delta = GET_WHEEL_DELTA_WPARAM(wp);
      // Only the direction is passed on: a delta of 120 or 360 gives 1.0. The key flags are in the
      // low word of wParam, next to the delta.
      if (listener) listener->platformWheel({sp.x, sp.y}, delta > 0 ? 1.0f : -1.0f, buttons(GET_KEYSTATE_WPARAM(wp)));
      return 0;
    }
    case WM_DESTROY:
      if (!destroying && listener) listener->platformClosed();
      // Stops idle, setSize and the destructor from using a window that is gone.
      hwnd = nullptr;
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
