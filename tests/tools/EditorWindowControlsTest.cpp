// The product's menu, file-dialog button, preset table and test-note pad in a real window of
// the test host, through the plug-in's binary interface: a menu choice reaches the host as an
// automated parameter; presets saved through the file dialog (the system's dialog tool,
// here a stand-in on the PATH that answers a prepared path) fill the table, and a double
// click there loads one; the pad plays middle C while it is held, softer towards its left edge.
#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestPageEditor.h"
#include "ScreenshotFolder.h"
#include "platform/gui/PngCodec.h"
#include "tools/testhost/AudioAnalysis.h"
#include "NeedsWindowSystem.h"
#include "tools/testhost/EditorHostWindow.h"
#include "tools/testhost/TestHost.h"
#include "../platform/TestFolder.h"

namespace editor_window_controls_test {

namespace {

namespace fs = std::filesystem;
using namespace testpage;

constexpr int kRowHeight = 18;  // of the pop-up menu drawn in the window

class EditorWindowControls : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTRANE_NEEDS_WINDOW_SYSTEM();
    ASSERT_TRUE(host.load(VELTRANE_EDITORPLUGIN_PATH)) << host.error();
    host.start(44100.0f, 256);
    host.dispatch(effEditKeyDown, 'm', 0, nullptr, 0.0f);  // the size setting outlives the plug-in
    window.emplace(1056, 680);
    ASSERT_TRUE(window->valid());
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window->handle()), 1);
    idle(5);
  }
  void TearDown() override {
    if (host.loaded()) host.dispatch(effEditClose);
#ifndef _WIN32
    if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
#endif
  }
  void idle(int n = 2) {
    for (int i = 0; i < n; ++i) {
      host.dispatch(effEditIdle);
      window->pump();
    }
  }
  // The system's file dialog tool, in front of the PATH, answering what `answer` holds.
  void standInDialog() {
#ifndef _WIN32
    const fs::path bin = scratch.native() / "bin";
    fs::create_directories(bin);
    answerFile = scratch.native() / "answer.txt";
    for (const char* tool : {"zenity", "kdialog"}) {
      const fs::path script = bin / tool;
      std::ofstream(script) << "#!/bin/sh\ncat '" << answerFile.string() << "'\n";
      chmod(script.c_str(), 0755);
    }
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
#endif
  }
  void answer(const fs::path& p) { std::ofstream(answerFile) << p.string() << "\n"; }
  CPoint tableCell(int column, int row) {
    const int cw = kTableW / 5, ch = kTableH / 30;
    return {kTableX + column * cw + 20, kTableY + row * ch + ch / 2};
  }

  testing_support::TestFolder scratch;  // (a folder of its own, whichever test runs beside it)
  fs::path answerFile;
  std::string oldPath;
  std::optional<vhost::EditorHostWindow> window;
  vhost::TestHost host;
};

TEST_F(EditorWindowControls, AMenuChoiceReachesTheHostAsAnAutomatedParameter) {
  host.setParameter(kMenuEntry, 0.0f);
  idle();
  host.clearCalls();
  window->click(kMenuX + 40, kMenuY + kMenuH / 2);
  idle();
  PixelSurface shot;
  ASSERT_TRUE(window->capture(shot));
  EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() + "-product-menu.png")));
  // The pop-up opens under the menu: the third row is "Sawtooth", value 2 of 0..8.
  window->click(kMenuX + 40, kMenuY + kMenuH + 2 + 2 * kRowHeight + kRowHeight / 2);
  idle();
  EXPECT_FLOAT_EQ(host.getParameter(kMenuEntry), 0.25f);
  std::vector<vhost::RecordedCall> calls;
  for (const auto& c : host.calls())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate)
      calls.push_back(c);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
  EXPECT_EQ(calls[1].index, kMenuEntry);
  EXPECT_FLOAT_EQ(calls[1].opt, 0.25f);
  EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
  EXPECT_EQ(host.parameterDisplay(kMenuEntry).substr(0, 8), "Sawtooth");
}

TEST_F(EditorWindowControls, PresetsSavedThroughTheDialogFillTheTableAndADoubleClickLoadsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "the dialog's stand-in is a POSIX script";
#endif
  standInDialog();
  const fs::path bank = scratch.native() / "Lib" / "Bank $(A); x";
  fs::create_directories(bank);
  // Six presets, each with its own waveform, saved through the button's dialog.
  for (int i = 0; i < 6; ++i) {
    host.setParameter(kMenuEntry, static_cast<float>(i) / 8.0f);
    idle(1);
    answer(bank / ("Tone " + std::to_string(i) + ".fxp"));
    window->click(kSaveX + 10, kSaveY + 10);
    // The dialog runs beside the host: its answer is taken at a later idle.
    for (int k = 0; k < 200 && !fs::exists(bank / ("Tone " + std::to_string(i) + ".fxp")); ++k) {
      idle(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    idle();
    ASSERT_TRUE(fs::exists(bank / ("Tone " + std::to_string(i) + ".fxp"))) << i;
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(host.programNameIndexed(i), "Tone " + std::to_string(i)) << i;

  host.setParameter(kMenuEntry, 1.0f);
  idle(25);  // well past the double-click time of the earlier clicks
  const CPoint p = tableCell(0, 3);
  window->click(p.x, p.y);
  window->click(p.x, p.y);
  idle(3);
  PixelSurface shot;
  ASSERT_TRUE(window->capture(shot));
  EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("editor-") + vhost::EditorHostWindow::systemName() + "-product-table.png")));
  EXPECT_EQ(host.program(), 3);
  EXPECT_FLOAT_EQ(host.getParameter(kMenuEntry), 3.0f / 8.0f);
  // Below the last file nothing is chosen.
  const CPoint below = tableCell(0, 20);
  window->click(below.x, below.y);
  idle(3);
  EXPECT_EQ(host.program(), 3);
}

TEST_F(EditorWindowControls, TheTestPadPlaysMiddleCWhileItIsHeld) {
  // Pressed at its right edge: full velocity, note 60.
  window->press(kPadX + kPadW - 2, kPadY + kPadH / 2);
  idle(1);
  const vhost::Channels held = host.render({}, 22050);
  window->release(kPadX + kPadW - 2, kPadY + kPadH / 2);
  idle(1);
  const vhost::Channels after = host.render({}, 88200);
  ASSERT_FALSE(held.empty());
  const std::vector<float>& left = held[0];
  const double level = vhost::rms(left, 4410, 22050);
  EXPECT_GT(level, 0.01);
  EXPECT_NEAR(vhost::fundamentalFrequency(left, 4410, 22050, 44100.0), 261.63, 3.0);
  // Released: the note ends.
  EXPECT_LT(vhost::rms(after[0], 66150, 88200), level * 0.01);
  // Pressed at its left edge: velocity 1, the same note much softer (about a sixth here).
  window->press(kPadX, kPadY + kPadH / 2);
  idle(1);
  const vhost::Channels soft = host.render({}, 22050);
  window->release(kPadX, kPadY + kPadH / 2);
  idle(1);
  const double softLevel = vhost::rms(soft[0], 4410, 22050);
  EXPECT_LT(softLevel, level * 0.3);
  EXPECT_GT(softLevel, level * 0.02);
  EXPECT_NEAR(vhost::fundamentalFrequency(soft[0], 4410, 22050, 44100.0), 261.63, 3.0);
}

}  // namespace

}  // namespace editor_window_controls_test
