#pragma once
// The Windows editor window: a child of the host's HWND. Drawing goes into the GDI+ back
// buffer; idle invalidates what was painted and WM_PAINT copies it to the screen, so the
// window is double buffered and never drawn from outside WM_PAINT.
#include <windows.h>

#include "platform/gui/BufferedWindow.h"

class Win32Window : public BufferedWindow {
 public:
  Win32Window(HWND parent, int width, int height);
  ~Win32Window() override;
  bool valid() const { return hwnd != nullptr; }
  HWND handle() const { return hwnd; }

  void idle() override;
  bool setSize(int width, int height) override;
  void* nativeHandle() const override { return hwnd; }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void paint();
  static int buttons(WPARAM wp);

  HWND hwnd = nullptr;
  bool tracking = false;
  bool destroying = false;
};
