// The editor in a real window, hosted by the test host: the GUI test plug-in opens its child
// window in a top-level window of ours (X11 under Xvfb, or Win32 under Wine), draws the
// generated background, a knob and a button, turns the knob on a drag with begin edit, the
// new values and end edit reaching the host, and resizes through the host. A screenshot of
// the window is written to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestPluginProtocol.h"
#include "platform/gui/PngCodec.h"
#include "ScreenshotFolder.h"
#include "NeedsWindowSystem.h"
#include "tools/testhost/EditorHostWindow.h"
#include "tools/testhost/TestHost.h"

namespace editor_window_test {

namespace {


// Share of pixels of a region that are close to a colour.
double shareNear(const PixelSurface& px, const CRect& r, CColor c, int tol) {
  int n = 0, hit = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const CColor p = px.colorAt(x, y);
      ++n;
      if (std::abs(p.red - c.red) <= tol && std::abs(p.green - c.green) <= tol && std::abs(p.blue - c.blue) <= tol) ++hit;
    }
  return n ? static_cast<double>(hit) / n : 0.0;
}

TEST(EditorWindow, OpensDrawsTurnsAKnobAndResizesInARealWindow) {
  VELTRANE_NEEDS_WINDOW_SYSTEM();
  vhost::TestHost host;
  ASSERT_TRUE(host.load(VELTRANE_GUIPLUGIN_PATH)) << host.error();
  host.start(44100.0f, 256);
  host.setHostCanDo("sizeWindow", 1);
  ASSERT_TRUE(host.effect()->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 1056);
  EXPECT_EQ(rect->bottom - rect->top, 680);
  host.setParameter(testplugin::kGain, 0.5f);

  vhost::EditorHostWindow window(1056, 680);
  ASSERT_TRUE(window.valid());
  ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
  for (int i = 0; i < 5; ++i) {
    host.dispatch(effEditIdle);
    window.pump();
  }
  PixelSurface shot;
  ASSERT_TRUE(window.capture(shot));
  ASSERT_EQ(shot.width(), 1056);
  EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() + ".png")));
  // The panel is the generated dark slate, the knob's value arc shows the wave colour, the
  // setup button is drawn (off).
  EXPECT_GT(shareNear(shot, CRect(300, 300, 700, 500), CColor(0x26, 0x2c, 0x2f), 12), 0.8);
  EXPECT_GT(shareNear(shot, CRect::ofSize(992, 614, 58, 58), CColor(0x80, 0xD4, 0xFD), 40), 0.03);
  // A drag of 40 pixels up on the knob: begin edit, the new values, end edit, in that order.
  host.clearCalls();
  window.drag(1021, 643, 1021, 603, 4);
  for (int i = 0; i < 3; ++i) host.dispatch(effEditIdle);
  std::vector<vhost::RecordedCall> calls;
  for (const auto& c : host.calls()) {
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate) calls.push_back(c);
  }
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls.front().index, testplugin::kGain);
  EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
  EXPECT_NEAR(calls[calls.size() - 2].opt, 0.7f, 1e-4f);
  EXPECT_NEAR(host.getParameter(testplugin::kGain), 0.7f, 1e-4f);

  // Size L through the host: audioMasterSizeWindow with the new size, and the window follows.
  host.clearCalls();
  host.dispatch(effEditKeyDown, 'l', 0, nullptr, 0.0f);
  EXPECT_EQ(host.countCalls(audioMasterSizeWindow), 1u);
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect->right, 1584);
  EXPECT_EQ(rect->bottom, 1020);
  window.resize(1584, 1020);
  for (int i = 0; i < 5; ++i) {
    host.dispatch(effEditIdle);
    window.pump();
  }
  ASSERT_TRUE(window.capture(shot));
  EXPECT_EQ(shot.width(), 1584);
  EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() + "-L.png")));
  EXPECT_GT(shareNear(shot, CRect::ofSize(1488, 921, 87, 87), CColor(0x80, 0xD4, 0xFD), 40), 0.03);

  host.dispatch(effEditClose);
  // Open and close again: no stale window is left behind.
  ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
  host.dispatch(effEditIdle);
  host.dispatch(effEditClose);
  window.pump();
  EXPECT_EQ(window.childCount(), 0);
}

}  // namespace

}  // namespace editor_window_test
