#pragma once
// The editor window tests open real windows: without a window system they skip, or fail under
// CI=true (tests/support/CannotRun.h).
#include "tests/support/CannotRun.h"
#include "tools/testhost/EditorHostWindow.h"

#define VELTRANE_NEEDS_WINDOW_SYSTEM()                        \
  do {                                                        \
    if (!::vhost::EditorHostWindow::available())              \
      VELTRANE_CANNOT_RUN("no window system (run under scripts/test-xvfb)"); \
  } while (0)
