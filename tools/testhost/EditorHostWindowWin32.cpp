/*
 * Shows a plug-in editor in a real Win32 window, feeds it mouse messages and reads back the pixels
 * on screen. The constructor creates the window, handle() gives it to the plug-in as parent, and
 * the mouse calls then look up the first child window and send to it directly. Messages are
 * handled only inside pump(), which the constructor, resize() and capture() also run, so the
 * thread that made the window has to make these calls too.
 */
#include <windows.h>

#include "tools/testhost/EditorHostWindow.h"

namespace vhost {

struct EditorHostWindow::Impl {
  HWND hwnd = nullptr;
  int width = 0, height = 0;
};

bool EditorHostWindow::available() {
  // Wine without an X display has no screen to show or capture a window on.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  // With no buffer the call returns the size the value would need, and 0 when the variable is not
  // set.
  return !wine || GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}
const char* EditorHostWindow::systemName() { return "win32"; }

EditorHostWindow::EditorHostWindow(int width, int height) : impl(std::make_unique<Impl>()) {
  // A window class can be registered once per process under one name, so the atom is kept for
  // later windows.
  static ATOM atom = 0;
  if (!atom) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeltraneTestHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    atom = RegisterClassW(&wc);
  }
  impl->width = width;
  impl->height = height;
  // WS_POPUP gives a window without frame or caption, so the client area is exactly width by
  // height and capture() needs no border offset.
  impl->hwnd = CreateWindowExW(0, L"VeltraneTestHost", L"Veltrane test host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  pump();
}

EditorHostWindow::~EditorHostWindow() {
  if (impl->hwnd) DestroyWindow(impl->hwnd);
}

bool EditorHostWindow::valid() const { return impl->hwnd != nullptr; }
void* EditorHostWindow::handle() const { return impl->hwnd; }

void EditorHostWindow::pump() {
  MSG m;
  // Three rounds with a short sleep let timers and repaints that one round sets off be handled in
  // the next.
  for (int round = 0; round < 3; ++round) {
    // The null window handle takes in the whole thread's messages, the plug-in's child windows
    // included.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    RedrawWindow(impl->hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(10);
  }
}

void EditorHostWindow::resize(int width, int height) {
  impl->width = width;
  impl->height = height;
  SetWindowPos(impl->hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
  pump();
}

bool EditorHostWindow::capture(PixelSurface& out) {
  pump();
  // The copy is made from the screen, which is how child windows get into it.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = impl->width;
  // A negative height makes the rows run top to bottom, the order the copy loop below relies on.
  bi.bmiHeader.biHeight = -impl->height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  POINT origin{0, 0};
  ClientToScreen(impl->hwnd, &origin);
  const bool ok = BitBlt(mem, 0, 0, impl->width, impl->height, screen, origin.x, origin.y, SRCCOPY) != 0;
  if (ok && out.resize(impl->width, impl->height)) {
    const auto* src = static_cast<const uint32_t*>(bits);
    // The top byte of a BI_RGB pixel carries no alpha, so it is set to opaque: 0x00123456 becomes
    // 0xff123456.
    for (int i = 0; i < impl->width * impl->height; ++i) out.data()[i] = 0xff000000u | (src[i] & 0xffffffu);
  }
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

namespace {
LPARAM pointAt(int x, int y) { return static_cast<LPARAM>(MAKELPARAM(x, y)); }
}  // namespace

void EditorHostWindow::press(int x, int y) {
  // SendMessageW returns after the child has handled the message. The point is taken as the
  // child's own client coordinates, without conversion.
  if (HWND child = GetWindow(impl->hwnd, GW_CHILD)) SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(x, y));
}

void EditorHostWindow::move(int x, int y, bool held) {
  if (HWND child = GetWindow(impl->hwnd, GW_CHILD)) SendMessageW(child, WM_MOUSEMOVE, held ? MK_LBUTTON : 0, pointAt(x, y));
}

void EditorHostWindow::release(int x, int y) {
  if (HWND child = GetWindow(impl->hwnd, GW_CHILD)) SendMessageW(child, WM_LBUTTONUP, 0, pointAt(x, y));
}

void EditorHostWindow::click(int x, int y) {
  press(x, y);
  release(x, y);
}

void EditorHostWindow::drag(int x0, int y0, int x1, int y1, int steps) {
  if (!GetWindow(impl->hwnd, GW_CHILD)) return;
  press(x0, y0);
  // The last step lands exactly on the end: from 10 to 20 in 4 steps gives 12, 15, 17, 20. With 0
  // steps the loop is skipped and nothing is divided.
  for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, true);
  release(x1, y1);
}

int EditorHostWindow::childCount() {
  int n = 0;
  for (HWND c = GetWindow(impl->hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
  return n;
}

}  // namespace vhost
