// The product's editor window in a real window of the test host (X11 under Xvfb, Win32 under
// Wine). With the small test page in place of its pages: the sizes through the host, a knob
// turning its host parameter with begin edit, the values and end edit, a host change drawn
// at the next idle, a visibility rule following a knob on the editor state, and open and
// close a hundred times while the audio renders. And the product itself with its complete
// editor. Screenshots are written to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <thread>

#include "TestPageEditor.h"
#include "platform/gui/PngCodec.h"
#include "ScreenshotFolder.h"
#include "tests/instrument/ArpeggioSteps.h"
#include "NeedsWindowSystem.h"
#include "tools/testhost/EditorHostWindow.h"
#include "tools/testhost/TestHost.h"

namespace editor_window_product_test {

namespace {


// Pixels of a region close to a colour.
int countNear(const PixelSurface& px, const CRect& r, CColor c, int tol) {
  int hit = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const CColor p = px.colorAt(x, y);
      hit += std::abs(p.red - c.red) <= tol && std::abs(p.green - c.green) <= tol && std::abs(p.blue - c.blue) <= tol;
    }
  return hit;
}

int countDifferent(const PixelSurface& a, const PixelSurface& b, const CRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

std::string shotOf(const std::string& name) {
  return screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() + "-product-" + name + ".png");
}

constexpr CColor kArc{0x80, 0xD4, 0xFD};

class EditorWindowProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTRANE_NEEDS_WINDOW_SYSTEM();
    ASSERT_TRUE(host.load(VELTRANE_EDITORPLUGIN_PATH)) << host.error();
    host.start(44100.0f, 256);
    host.setHostCanDo("sizeWindow", 1);
    key('m');  // the size setting outlives the plug-in: start at M
  }
  void key(char c) { host.dispatch(effEditKeyDown, c, 0, nullptr, 0.0f); }
  void idle(vhost::EditorHostWindow& window, int n = 5) {
    for (int i = 0; i < n; ++i) {
      host.dispatch(effEditIdle);
      window.pump();
    }
  }
  ERect rect() {
    ERect* r = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &r), 1);
    return r ? *r : ERect{};
  }
  // Declared before the host: a test that stops early unloads the plug-in (which closes its
  // window) while the parent window still exists.
  std::optional<vhost::EditorHostWindow> hostWindow;
  vhost::TestHost host;
};

TEST_F(EditorWindowProduct, OpensAtItsSizesTurnsKnobsBothWaysAndSwapsFrames) {
  ASSERT_NE(host.effect()->flags & effFlagsHasEditor, 0);
  ERect r = rect();
  EXPECT_EQ(r.right - r.left, 1056);
  EXPECT_EQ(r.bottom - r.top, 680);
  host.setParameter(testpage::kVolumeEntry, 0.5f);

  vhost::EditorHostWindow& window = hostWindow.emplace(1056, 680);
  ASSERT_TRUE(window.valid());
  ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
  idle(window);
  PixelSurface before;
  ASSERT_TRUE(window.capture(before));
  ASSERT_EQ(before.width(), 1056);
  EXPECT_TRUE(PngCodec::writeFile(before, shotOf("M")));
  const CRect knob = CRect::ofSize(testpage::kVolumeX, testpage::kVolumeY, 58, 58);
  const int arcAtHalf = countNear(before, knob, kArc, 40);
  EXPECT_GT(arcAtHalf, 50);

  // A drag of 40 pixels up: begin edit, the values, end edit; 120 pixels are half the range
  // (the window reads its input at idle and keeps the last movement of a burst).
  const float start = host.getParameter(testpage::kVolumeEntry);
  host.clearCalls();
  const int cx = knob.left + 29, cy = knob.top + 29;
  window.drag(cx, cy, cx, cy - 40, 4);
  idle(window, 2);
  std::vector<vhost::RecordedCall> calls;
  for (const auto& c : host.calls())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate)
      calls.push_back(c);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
  for (const auto& c : calls) EXPECT_EQ(c.index, testpage::kVolumeEntry);
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
  const float last = calls[calls.size() - 2].opt;
  EXPECT_NEAR(last, start + 40.0f / 240.0f, 1e-4f);
  EXPECT_NEAR(host.getParameter(testpage::kVolumeEntry), last, 0.01f);

  // The host turns it further: drawn at the next idle.
  host.setParameter(testpage::kVolumeEntry, 0.95f);
  idle(window, 1);
  PixelSurface after;
  ASSERT_TRUE(window.capture(after));
  EXPECT_GT(countNear(after, knob, kArc, 40), arcAtHalf + 20);

  // A knob on "GUI Edit Page": page 0 shows one panel in frame 1, any other page the other.
  const CRect inner = CRect::ofSize(testpage::kPanelX + testpage::kInnerX, testpage::kPanelY + testpage::kInnerY, 360, 150);
  const int px = testpage::kPageX + 29, py = testpage::kPageY + 29;
  host.clearCalls();
  window.drag(px, py, px, py - 40, 4);
  idle(window, 2);
  EXPECT_EQ(host.countCalls(audioMasterAutomate), 0u);  // an editor tag never reaches the host
  PixelSurface swapped;
  ASSERT_TRUE(window.capture(swapped));
  EXPECT_TRUE(PngCodec::writeFile(swapped, shotOf("M-page")));
  EXPECT_GT(countDifferent(after, swapped, inner), 500);
  window.drag(px, py, px, py + 200, 4);
  idle(window, 2);
  PixelSurface back;
  ASSERT_TRUE(window.capture(back));
  EXPECT_EQ(countDifferent(after, back, inner), 0);

  // The sizes, through the host: the setting changes, the synth counts its idles down, the
  // window is rebuilt and the host asked to resize.
  struct Size {
    char key;
    int w, h;
    const char* name;
  };
  for (const Size& s : {Size{'x', 2112, 1360, "XL"}, Size{'l', 1584, 1020, "L"}, Size{'m', 1056, 680, "M2"}}) {
    host.clearCalls();
    key(s.key);
    for (int i = 0; i < 40 && rect().right != s.w; ++i) idle(window, 1);
    r = rect();
    EXPECT_EQ(r.right - r.left, s.w) << s.name;
    EXPECT_EQ(r.bottom - r.top, s.h) << s.name;
    EXPECT_GE(host.countCalls(audioMasterSizeWindow), 1u) << s.name;
    window.resize(s.w, s.h);
    idle(window);
    PixelSurface shot;
    ASSERT_TRUE(window.capture(shot));
    EXPECT_EQ(shot.width(), s.w);
    EXPECT_TRUE(PngCodec::writeFile(shot, shotOf(s.name)));
    const int scale2 = s.w * 2 / 1056;  // twice the scale
    const CRect k = CRect::ofSize(testpage::kVolumeX * scale2 / 2, testpage::kVolumeY * scale2 / 2, 58 * scale2 / 2,
                                  58 * scale2 / 2);
    EXPECT_GT(countNear(shot, k, kArc, 40), 50) << s.name;
  }
  host.dispatch(effEditClose);
  window.pump();
  EXPECT_EQ(window.childCount(), 0);
}

TEST_F(EditorWindowProduct, OpensAndClosesAHundredTimesWhileTheAudioRenders) {
  vhost::EditorHostWindow& window = hostWindow.emplace(1056, 680);
  ASSERT_TRUE(window.valid());
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) host.processBlock({}, 256);
  });
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    host.setParameter(testpage::kVolumeEntry, static_cast<float>(i) / 100.0f);
    idle(window, 1);
    host.dispatch(effEditClose);
    window.pump();
  }
  stop.store(true);
  audio.join();
  EXPECT_EQ(window.childCount(), 0);
}

// The product itself with its complete editor: it opens at the size it reports, draws its
// main page, a drag on "Main Volume" reaches the host as begin edit, values and end edit, and
// it closes cleanly. The screenshot is written to look at.
constexpr int kMainVolumeEntry = 1234;

// The product with its complete editor in a window of the test host, at the size it reports.
struct ProductWindow {
  ::testing::AssertionResult load(float rate) {
    if (!host.load(VELTRANE_PLUGIN_PATH)) return ::testing::AssertionFailure() << host.error();
    host.start(rate, 256);
    ERect* r = nullptr;
    if (host.dispatch(effEditGetRect, 0, 0, &r) != 1 || r == nullptr || r->right <= r->left)
      return ::testing::AssertionFailure() << "no editor rectangle";
    w = r->right - r->left;
    h = r->bottom - r->top;
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult openWindow() {
    window.emplace(w, h);
    if (!window->valid()) return ::testing::AssertionFailure() << "no window";
    if (host.dispatch(effEditOpen, 0, 0, window->handle()) != 1) return ::testing::AssertionFailure() << "not opened";
    idle(5);
    return ::testing::AssertionSuccess();
  }
  void idle(int n) {
    for (int i = 0; i < n; ++i) {
      host.dispatch(effEditIdle);
      window->pump();
    }
  }
  // Declared before the host: an early stop unloads the plug-in while its parent still exists.
  std::optional<vhost::EditorHostWindow> window;
  vhost::TestHost host;
  int w = 0, h = 0;
};

TEST(EditorWindowVeltrane, OpensTheCompleteEditorAndTurnsMainVolume) {
  VELTRANE_NEEDS_WINDOW_SYSTEM();
  ProductWindow p;
  ASSERT_TRUE(p.load(44100.0f));
  vhost::TestHost& host = p.host;
  const int w = p.w;
  host.setParameter(kMainVolumeEntry, 0.5f);
  ASSERT_TRUE(p.openWindow());
  std::optional<vhost::EditorHostWindow>& window = p.window;
  auto idle = [&](int n) { p.idle(n); };
  PixelSurface shot;
  ASSERT_TRUE(window->capture(shot));
  ASSERT_EQ(shot.width(), w);
  EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() +
                                                       "-veltrane.png")));
  // At M: the volume knob's arc in the wave colour where the main page puts it.
  if (w == 1056) {
    const CRect knob = CRect::ofSize(992, 614, 58, 58);
    EXPECT_GT(countNear(shot, knob, kArc, 40), 50);
    const float start = host.getParameter(kMainVolumeEntry);
    host.clearCalls();
    window->drag(1021, 643, 1021, 603, 4);
    idle(2);
    int begins = 0, ends = 0, values = 0;
    for (const auto& c : host.calls()) {
      if (c.opcode == audioMasterBeginEdit && c.index == kMainVolumeEntry) ++begins;
      if (c.opcode == audioMasterEndEdit && c.index == kMainVolumeEntry) ++ends;
      if (c.opcode == audioMasterAutomate && c.index == kMainVolumeEntry) ++values;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(values, 1);
    EXPECT_NEAR(host.getParameter(kMainVolumeEntry), start + 40.0f / 240.0f, 0.01f);
  }
  host.dispatch(effEditClose);
  idle(1);
}

// The arpeggiator's mode chosen in the product's window, in the "MODE" menu of its main page
// (an editor control; its entry is no host parameter): a chord held afterwards plays as an
// arpeggio, each key on its sixteenth.
TEST(EditorWindowVeltrane, TheArpeggiatorPlaysTheModeChosenInItsMenu) {
  VELTRANE_NEEDS_WINDOW_SYSTEM();
  ProductWindow p;
  ASSERT_TRUE(p.load(static_cast<float>(arpsteps::kRate)));
  ASSERT_TRUE(p.openWindow());
  vhost::TestHost& host = p.host;
  std::optional<vhost::EditorHostWindow>& window = p.window;
  const int w = p.w, h = p.h;
  auto idle = [&](int n) { p.idle(n); };
  // The menu sits at (10, 246) of the modulation area, which begins 214 design pixels down;
  // its pop-up opens under it with rows of 18 pixels from 2 pixels below its top: "OFF",
  // "MOD-ONLY", "UP", ...
  const int num = w * 2 / 1056;  // twice the scale: 2 at M, 3 at L, 4 at XL
  const auto scaled = [num](int v) { return v * num / 2; };
  const int left = scaled(10), top = scaled(214 + 246), bottom = top + scaled(15);
  window->click(left + scaled(26), top + scaled(7));
  idle(3);
  const int rows = 11, popupTop = std::min(bottom, h - (rows * 18 + 4));
  window->click(left + 20, popupTop + 2 + 2 * 18 + 9);
  idle(3);
  host.dispatch(effEditClose);
  window->pump();
  host.setTransport(true, 120.0, 0.0, 4, 4, 0.0);
  std::vector<vhost::TimedMidi> chord;
  for (int key : arpsteps::kChord) chord.push_back(vhost::noteOn(0, key));
  const int steps = 7;
  arpsteps::expectUpArpeggio(host.render(chord, static_cast<int64_t>(steps) * arpsteps::kSixteenth)[0], steps);
}

}  // namespace

}  // namespace editor_window_product_test
