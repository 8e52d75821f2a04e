// The editor window of the product, offscreen, driven as a user and a host would: the knob
// bound through its Edit turns the host parameter inside begin and end edit, a host change
// reaches the knob at the next idle (never from the host's thread), the visibility rule
// follows the editor state, the three sizes, the dirty marks, the typed values, and opening
// and closing while the audio thread renders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestPageEditor.h"
#include "editor/ArtCatalog.h"
#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "editor/CModulFrameTw.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"

namespace synth_editor_test {

namespace {

using testpage::TestPageEditor;

struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  float value;
};
std::mutex callsLock;
std::vector<HostCall> hostCalls;

VstIntPtr VSTCALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterVersion) return kVstVersion;
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit || opcode == audioMasterAutomate) {
    std::lock_guard<std::mutex> hold(callsLock);
    hostCalls.push_back({opcode, index, opt});
  }
  return 0;
}

std::vector<HostCall> takeCalls() {
  std::lock_guard<std::mutex> hold(callsLock);
  std::vector<HostCall> out;
  out.swap(hostCalls);
  return out;
}

int parentToken = 0;

class SynthEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    takeCalls();
    synth = std::make_unique<Veltrane_c>(&recordingHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    dispatch.emplace(*synth);
    auto made = std::make_unique<TestPageEditor>(synth.get(), true);
    editor = made.get();
    synth->installEditor(std::move(made));
    // The size is a setting that outlives the plug-in: every test starts at M.
    setGuiResolution(0);
  }
  void TearDown() override {
    setGuiResolution(0);
    driver.reset();
    dispatch.reset();
    // Closed first, as a host's effClose does: the idle timer stops before any destructor
    // runs (a tick's virtual calls would otherwise meet the object half destroyed).
    if (synth) synth->close();
    synth.reset();
  }
  void openWindow() {
    ASSERT_TRUE(editor->open(&parentToken));
    ASSERT_NE(editor->getFrame(), nullptr);
    const int size = editor->getGuiSize();
    driver.emplace(*editor->getFrame(), size == 1 ? 3 : size == 2 ? 2 : 1, size == 1 ? 2 : 1);
  }
  void setGuiResolution(int size) {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(testpage::kResolutionEntry, static_cast<float>(size) / 2.0f);
  }
  int pageValue() { return synth->getMappedParameter(testpage::kPageEntry)->value; }

  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  TestPageEditor* editor = nullptr;
  std::optional<FrameDriver> driver;
};

TEST_F(SynthEditorWindow, ConstructionTablesFontsAndScaling) {
  EXPECT_NE(synth->getAeffect()->flags & effFlagsHasEditor, 0);
  ERect* r = nullptr;
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->right, 1056);
  EXPECT_EQ(r->bottom, 680);
  EXPECT_EQ(editor->edit(12).getIndex(), -1);
  EXPECT_EQ(editor->controlEntry(12).mainControl, nullptr);
  EXPECT_EQ(editor->fontForSize(20)->getSize(), 16);
  EXPECT_EQ(editor->fontForSize(2)->getSize(), 4);
  EXPECT_EQ(editor->fontForSize(400)->getSize(), 48);
  EXPECT_EQ(editor->scaledRect(10, 20, 0, 5), CRect(0, 5, 10, 20));
  EXPECT_FALSE(editor->isWindowOpen());
  editor->markDirty(5, false);  // closed: nothing is marked
  EXPECT_EQ(editor->pendingMarks(), 0);
}

TEST_F(SynthEditorWindow, TheThreeSizesGiveTheThreeRectangles) {
  struct Size {
    int w, h, designX, designY;
  };
  const Size sizes[] = {{1056, 680, 302, 608}, {1584, 1020, 453, 912}, {2112, 1360, 604, 1216}};
  for (int s = 0; s < 3; ++s) {
    setGuiResolution(s);
    ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    EXPECT_EQ(r->right - r->left, sizes[s].w) << s;
    EXPECT_EQ(r->bottom - r->top, sizes[s].h) << s;
    openWindow();
    EXPECT_EQ(editor->getGuiSize(), s);
    EXPECT_EQ(editor->getFrame()->getViewSize().width(), sizes[s].w);
    EXPECT_EQ(editor->scalePixels(302), sizes[s].designX);
    EXPECT_EQ(editor->scalePixels(608), sizes[s].designY);
    CBitmapRef background = editor->getBitmap(1);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->getWidth(), sizes[s].w);
    // The knobs sit at the scaled design position.
    EXPECT_EQ(editor->volumeKnob()->getViewSize().left, scaleDesign(testpage::kVolumeX, s));
    editor->close();
    driver.reset();
  }
  setGuiResolution(2);
  EXPECT_EQ(editor->getBitmap(1)->getWidth(), 2112);  // resource 601
  EXPECT_FALSE(editor->getBitmap(301));               // 901 is beyond the images
}

TEST_F(SynthEditorWindow, ASizeChangeRebuildsTheWindowInItsFrame) {
  openWindow();
  CFrame* windowFrame = editor->getFrame();
  const int builds = editor->builds;
  VstKeyCode x{'x', 0, 0};
  ASSERT_TRUE(editor->onKeyDown(x));
  // The synth counts 20 idle calls down before it asks for the new size.
  for (int i = 0; i < 25 && editor->getGuiSize() != 2; ++i) editor->idle();
  EXPECT_EQ(editor->getGuiSize(), 2);
  EXPECT_EQ(editor->getFrame(), windowFrame);
  EXPECT_EQ(editor->builds, builds + 1);
  EXPECT_EQ(windowFrame->getViewSize(), CRect(0, 0, 2112, 1360));
  ERect* r = nullptr;
  editor->getRect(&r);
  EXPECT_EQ(r->right, 2112);
  EXPECT_EQ(editor->pageKnob()->getViewSize().left, 2 * testpage::kPageX);
  EXPECT_TRUE(editor->isWindowOpen());
}

TEST_F(SynthEditorWindow, AKnobDragSetsTheHostParameterInsideBeginAndEndEdit) {
  openWindow();
  CMIKnob* knob = editor->volumeKnob();
  ASSERT_NE(knob, nullptr);
  const float start = synth->getMappedValue(testpage::kVolumeEntry);
  EXPECT_FLOAT_EQ(knob->getModelValue(0), start);
  takeCalls();
  const int cx = testpage::kVolumeX + 29, cy = testpage::kVolumeY + 29;
  driver->drag(cx, cy, cx, cy - 40, 4);
  const std::vector<HostCall> calls = takeCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].index, testpage::kVolumeEntry);
  for (size_t i = 1; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
    // 120 pixels are half the range: each 10-pixel step is 1/24.
    EXPECT_NEAR(calls[i].value, start + static_cast<float>(i) * 10.0f / 240.0f, 1e-5f);
  }
  EXPECT_NEAR(synth->getParameter(testpage::kVolumeEntry), start + 40.0f / 240.0f, 0.01f);
  // The knob shows the synth's value at once (inside the GUI call) and the label its text.
  EXPECT_FLOAT_EQ(knob->getModelValue(0), synth->getMappedValue(testpage::kVolumeEntry));
  std::string text;
  synth->getMappedDisplay(testpage::kVolumeEntry, text);
  EXPECT_EQ(editor->edit(testpage::kVolumeEntry).getLabel()->getDisplayText(), text);
}

TEST_F(SynthEditorWindow, AHostChangeRedrawsTheBoundKnobOnTheNextIdle) {
  openWindow();
  CMIKnob* knob = editor->volumeKnob();
  driver->render(true);
  std::thread host([&] { synth->setParameter(testpage::kVolumeEntry, 0.8f); });
  host.join();
  // The host's thread only marked the entry.
  EXPECT_EQ(editor->pendingMarks(), 1);
  EXPECT_NE(knob->frameIndex(), 80);
  editor->idle();
  const PixelSurface& px = driver->render();
  EXPECT_EQ(editor->pendingMarks(), 0);
  const float v = synth->getMappedValue(testpage::kVolumeEntry);
  EXPECT_NEAR(v, 0.8f, 0.01f);
  EXPECT_EQ(knob->frameIndex(), static_cast<int>(100 * v + 0.001f));
  // The window shows that frame of the strip.
  CBitmapRef strip = editor->getBitmap(testpage::kStripId);
  const CRect at = knob->getViewSize();
  int opaque = 0, equal = 0;
  for (int y = 0; y < at.height(); ++y)
    for (int x = 0; x < at.width(); ++x) {
      const uint32_t s = strip->pixels().at(x, knob->frameIndex() * at.height() + y);
      if ((s >> 24) != 255) continue;
      ++opaque;
      equal += px.at(at.left + x, at.top + y) == s;
    }
  EXPECT_GT(opaque, 100);
  EXPECT_EQ(equal, opaque);
}

TEST_F(SynthEditorWindow, TheVisibilityRuleFollowsTheEditorState) {
  openWindow();
  CModulFrameTw* panel = editor->frameById(1);
  CModulFrameTw* page0 = editor->frameById(2);
  CModulFrameTw* other = editor->frameById(3);
  ASSERT_TRUE(panel && page0 && other);
  ASSERT_EQ(pageValue(), 0);
  EXPECT_TRUE(panel->isChild(page0));
  // Nested frames draw at their place: the window shows the page-0 panel inside frame 1.
  {
    const PixelSurface& px = driver->render(true);
    const CRect at = page0->getFrameRect();
    EXPECT_EQ(at.left, testpage::kPanelX + testpage::kInnerX);
    CBitmapRef picture = page0->getBackground();
    int opaque = 0, equal = 0;
    for (int y = 0; y < at.height(); ++y)
      for (int x = 0; x < at.width(); ++x) {
        const uint32_t s = picture->pixels().at(x, y);
        if ((s >> 24) != 255) continue;
        ++opaque;
        equal += px.at(at.left + x, at.top + y) == s;
      }
    EXPECT_GT(opaque, 1000);
    EXPECT_EQ(equal, opaque);
  }
  EXPECT_FALSE(panel->isChild(other));
  // A value beyond the list takes the last frame.
  {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(testpage::kPageEntry, 5.0f / 9.0f);
  }
  editor->idle();
  EXPECT_EQ(pageValue(), 5);
  EXPECT_FALSE(panel->isChild(page0));
  EXPECT_TRUE(panel->isChild(other));
  EXPECT_EQ(other->getNbReference(), 2);  // the table's and the panel's
  EXPECT_EQ(page0->getNbReference(), 1);
  // Back to page 0 by a drag on the knob bound to the editor state.
  const int cx = testpage::kPageX + 29, cy = testpage::kPageY + 29;
  driver->drag(cx, cy, cx, cy + 240, 4);
  editor->idle();
  EXPECT_EQ(pageValue(), 0);
  EXPECT_TRUE(panel->isChild(page0));
  EXPECT_FALSE(panel->isChild(other));
}

TEST_F(SynthEditorWindow, RulesThatPassAFrameBetweenParentsEndAndKeepOneReferencePerHolder) {
  openWindow();
  // A second panel whose rule wants frame 3 as well: the passes stop instead of trading it forever.
  CModulFrameTw* second = editor->createFrame(4, 600, 400, editor->getBitmap(testpage::kPanelId), "Second");
  ASSERT_NE(second, nullptr);
  second->showIn(editor->mainEditFrame());
  editor->addVisibilityRule(testpage::kPageEntry, 4, {3});
  {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(testpage::kPageEntry, 1.0f / 9.0f);
  }
  editor->idle();
  CModulFrameTw* shared = editor->frameById(3);
  const bool inFirst = editor->frameById(1)->isChild(shared);
  const bool inSecond = second->isChild(shared);
  EXPECT_NE(inFirst, inSecond);
  EXPECT_EQ(shared->getNbReference(), 2);
  // showFrameIn moves a frame that another parent holds.
  editor->showFrameIn(4, 2);
  EXPECT_TRUE(second->isChild(editor->frameById(2)));
  EXPECT_EQ(editor->frameById(2)->getNbReference(), 2);
  editor->close();
}

TEST_F(SynthEditorWindow, MarksAreKeptOnceAndTooManyBecomeOneFullRedraw) {
  openWindow();
  editor->idle();
  editor->markDirty(100, false);
  editor->markDirty(100, false);
  EXPECT_EQ(editor->pendingMarks(), 1);
  editor->idle();
  EXPECT_EQ(editor->pendingMarks(), 0);
  for (int i = 0; i < SynthEditor_c::kDirtyCapacity; ++i) editor->markDirty(200 + i, false);
  EXPECT_FALSE(editor->fullRedrawPending());
  editor->markDirty(999, false);
  EXPECT_TRUE(editor->fullRedrawPending());
  editor->idle();
  EXPECT_FALSE(editor->fullRedrawPending());
  EXPECT_EQ(editor->pendingMarks(), 0);
}

TEST_F(SynthEditorWindow, AnotherThreadsRequestToLetGoWaitsForTheIdle) {
  openWindow();
  CMIKnob* knob = editor->volumeKnob();
  const int cx = testpage::kVolumeX + 29, cy = testpage::kVolumeY + 29;
  driver->press(cx, cy);
  driver->move(cx, cy - 5);
  ASSERT_TRUE(knob->isTracking());
  std::thread other([&] { synth->redrawEditor(); });
  other.join();
  EXPECT_TRUE(knob->isTracking());
  editor->idle();
  EXPECT_FALSE(knob->isTracking());
}

TEST(SynthEditorValueEntry, TypedTextIsReadOrRefused) {
  struct Case {
    const char* text;
    bool semitone;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"7", true, true, 7.0f / 48}, {"-3:25", true, true, -3.25f / 48}, {"12:50", true, true, 12.5f / 48},
      {"0.25", false, true, 0.25f}, {"-1e3", false, true, -1000.0f}, {"inf", false, false, 0},
      {"-inf", true, false, 0},     {"nan", false, false, 0},        {"1e999", false, false, 0},
      {"abc", false, false, 0},     {"", false, false, 0},           {"3:x", true, false, 0},
      {"1e999:1", true, false, 0},  {"2.5.1", false, false, 0},         {"-0:25", true, true, -0.25f / 48},
      {"0:25", true, true, 0.25f / 48},
  };
  for (const Case& c : cases) {
    float v = -42.0f;
    EXPECT_EQ(SynthEditor_c::parseEntryValue(c.text, c.semitone, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-6f) << c.text;
    }
  }
  EXPECT_EQ(SynthEditor_c::formatEntryValue(12.5f / 48, true), "12:50");
  // Below one semitone the sign has only the text to live in, both ways.
  EXPECT_EQ(SynthEditor_c::formatEntryValue(-0.25f / 48, true), "-0:25");
  EXPECT_EQ(SynthEditor_c::formatEntryValue(-3.25f / 48, true), "-3:25");
  float back = 0.0f;
  ASSERT_TRUE(SynthEditor_c::parseEntryValue(SynthEditor_c::formatEntryValue(-0.25f / 48, true), true, back));
  EXPECT_NEAR(back, -0.25f / 48, 1e-6f);
  EXPECT_EQ(SynthEditor_c::formatEntryValue(-0.25f, false), "-0.2500");
}

// Marks made on a host thread while the window's thread redraws: none is lost, the last value
// set is the one shown after the next idle.
TEST_F(SynthEditorWindow, RaceMarksFromAHostThreadWhileTheWindowRedraws) {
  openWindow();
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i <= 400; ++i) {
      synth->setParameter(testpage::kVolumeEntry, static_cast<float>(i % 101) / 100.0f);
      for (int k = 0; k < 3; ++k) editor->markDirty(300 + (i + k) % 90, false);
    }
    synth->setParameter(testpage::kVolumeEntry, 0.3f);
    done.store(true);
  });
  while (!done.load()) editor->idle();
  host.join();
  editor->idle();
  EXPECT_EQ(editor->pendingMarks(), 0);
  EXPECT_FALSE(editor->fullRedrawPending());
  EXPECT_FLOAT_EQ(editor->volumeKnob()->getModelValue(0), synth->getMappedValue(testpage::kVolumeEntry));
}

// Opening and closing the window again and again while the audio thread renders and a host
// thread sets parameters: no crash, and under the address sanitizer no leak.
TEST(SynthEditorRace, OpenAndCloseWhileTheAudioThreadRenders) {
  auto synth = std::make_unique<Veltrane_c>(&recordingHost);
  synth->open();
  ASSERT_TRUE(synth->isOpened());
  synth->setSampleRate(44100.0f);
  synth->setBlockSize(256);
  synth->resume();
  auto made = std::make_unique<TestPageEditor>(synth.get(), true);
  auto* editor = made.get();
  synth->installEditor(std::move(made));
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> l(256), r(256);
    float* outs[2] = {l.data(), r.data()};
    while (!stop.load()) synth->processReplacing(nullptr, outs, 256);
  });
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) synth->setParameter(testpage::kVolumeEntry, static_cast<float>(i % 100) / 100.0f);
  });
  for (int i = 0; i < 100; ++i) {
    Synth::DispatchScope dispatch(*synth);
    ASSERT_TRUE(editor->open(&parentToken));
    editor->idle();
    editor->close();
  }
  stop.store(true);
  audio.join();
  host.join();
  takeCalls();
}

}  // namespace

}  // namespace synth_editor_test
