// The harmonic level editor driven through a frame as a user would: freehand strokes, the
// masks, phases, zoom and scrolling, the selection with its five handles, the commands it
// posts to the synth's idle ring, and what it draws (bars from the columns of its picture,
// phase marks, the selection frame).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/CSliderN5.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"
#include "shell/CmdBuffer_c.h"

namespace c_slider_n5_test {

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Column c of the test picture is one colour, so a pixel tells which column it came from.
CColor columnColour(int c) { return CColor(static_cast<uint8_t>(20 + 19 * c), static_cast<uint8_t>(200 - 13 * c), 90); }

CBitmapRef barPicture(int scale2 = 2) {
  // 12 columns of 32 pixels (at M) and 280 rows; scale2 is twice the size's scale.
  const int column = 32 * scale2 / 2;
  auto picture = std::make_shared<CBitmap>(12 * column, 280 * scale2 / 2);
  PixelSurface& px = picture->pixels();
  for (int y = 0; y < px.height(); ++y)
    for (int x = 0; x < px.width(); ++x) px.at(x, y) = PixelSurface::premultiply(columnColour(x / column));
  return picture;
}

struct Recorder : CControlListenerTw {
  void valueChanged(CControl* control) override { texts.push_back(static_cast<CControlTw*>(control)->getText()); }
  void onControlMouseDown(CControlTw*, bool) override { ++downs; }
  void onControlMouseUp(CControlTw*) override { ++ups; }
  std::vector<std::string> texts;
  int downs = 0, ups = 0;
};

struct Command {
  int code, a, b;
  bool operator==(const Command&) const = default;
};

// Geometry of the wave editor and the filter-shape editor at M.
const CRect kBox(14, 30, 1042, 312);
const CRect kWaveGraph(16, 42, 1040, 310);
const CRect kFilterGraph(44, 42, 1012, 310);
constexpr int kTag = tags::kWaveLevelEditor;

float dbOf(float height) { return height * 108.0f - 96.0f; }
int yOf(float height) { return 310 - static_cast<int>(std::lround(height * 268.0f)); }

class LevelEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The synth is not opened: nothing drains its idle ring but the test.
    synth = std::make_unique<Veltrane_c>(&quietHost);
    frame = new CFrame(CRect(0, 0, 1056, 400), nullptr);
    frame->setPlatformWindow(std::make_unique<BufferedWindow>(1056, 400));
    driver = std::make_unique<FrameDriver>(*frame);
  }
  void TearDown() override {
    driver.reset();
    frame->forget();
    synth.reset();
  }
  CSliderN5* wave() {
    auto* s = new CSliderN5(kBox, kWaveGraph, &listener, kTag, 0, 256, synth.get(), picture, 1, 257, 0);
    frame->addView(s);
    commands();
    return s;
  }
  CSliderN5* filter() {
    auto* s = new CSliderN5(kBox, kFilterGraph, &listener, 1375, -1, 121, synth.get(), picture, 60, 241, 0);
    frame->addView(s);
    commands();
    return s;
  }
  // Every bar of the table at one height, as the synth would send it.
  static void fill(CSliderN5* s, float height, float phase = 0.0f) {
    LevelArray_c t(s->levels().pointCount(), s->hasPhases());
    for (int i = 0; i < t.pointCount(); ++i) {
      t.setLevelDb(i, dbOf(height));
      t.setPhase(i, phase);
    }
    s->setDisplayText(s->getTag(), t.textString());
  }
  std::vector<Command> commands() {
    std::vector<Command> out;
    RingCommand c;
    while (synth->idleRing().pop(c)) out.push_back({c.code, c.a, c.b});
    return out;
  }
  // The x inside bar b where indexAtX gives b exactly (edge handles take its whole part).
  static int barX(const CSliderN5* s, int b) {
    return s->graphRect().left + (b - s->firstVisible()) * s->barWidth() + s->barWidth() / 2;
  }
  float height(const CSliderN5* s, int b) { return s->barHeight(b); }

  std::unique_ptr<Veltrane_c> synth;
  CBitmapRef picture = barPicture();
  Recorder listener;
  CFrame* frame = nullptr;
  std::unique_ptr<FrameDriver> driver;
};

TEST_F(LevelEditor, AFreehandPressSetsTheBarUnderThePointerToThePointersHeight) {
  CSliderN5* s = wave();
  ASSERT_FALSE(s->isInert());
  fill(s, 0.25f);
  EXPECT_EQ(s->barWidth(), 4);
  driver->click(barX(s, 10), yOf(0.5f));
  EXPECT_NEAR(s->levels().levelDb(11), -42.0f, 0.01f);  // bar 10 is point 11
  for (int b : {9, 11, 0, 255}) EXPECT_NEAR(height(s, b), 0.25f, 1e-4f) << b;
  // The listener heard the table's text once, inside one press.
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0], s->levels().textString());
  EXPECT_EQ(listener.downs, 1);
  EXPECT_EQ(listener.ups, 1);
  // Above the graph the height is full, below it empty.
  driver->click(barX(s, 20), 31);
  driver->click(barX(s, 21), 311);
  EXPECT_NEAR(s->levels().levelDb(21), 12.0f, 0.01f);
  EXPECT_NEAR(s->levels().levelDb(22), -96.0f, 0.01f);
}

TEST_F(LevelEditor, AFastStrokeSetsEveryBarItCrossesOnTheLineBetweenItsPoints) {
  CSliderN5* s = wave();
  fill(s, 0.0f);
  driver->drag(barX(s, 20), yOf(0.2f), barX(s, 30), yOf(0.8f), 1);
  const float from = height(s, 20), to = height(s, 30);
  EXPECT_NEAR(from, 0.2f, 0.002f);
  EXPECT_NEAR(to, 0.8f, 0.002f);
  for (int b = 21; b < 30; ++b) EXPECT_NEAR(height(s, b), from + (to - from) * (b - 20) / 10.0f, 1e-4f) << b;
  EXPECT_NEAR(height(s, 19), 0.0f, 1e-4f);
  EXPECT_NEAR(height(s, 31), 0.0f, 1e-4f);
  // Backwards as well.
  driver->drag(barX(s, 50), yOf(0.9f), barX(s, 45), yOf(0.4f), 1);
  const float high = height(s, 50), low = height(s, 45);
  for (int b = 46; b < 50; ++b) EXPECT_NEAR(height(s, b), high + (low - high) * (50 - b) / 5.0f, 1e-4f) << b;
}

TEST_F(LevelEditor, ToolsMaskTheBarsAStrokeMayChange) {
  struct Case {
    int tool;
    uint32_t bits;
    int period;
    std::vector<int> changed;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {CSliderN5::kToolEvenBars, 0, 1, {40, 42, 44}, {41, 43, 45}},
      {CSliderN5::kToolOddBars, 0, 1, {41, 43, 45}, {40, 42, 44}},
      {CSliderN5::kToolPattern, 0b001, 3, {42, 45}, {40, 41, 43, 44, 46}},
      {CSliderN5::kToolSingle, 0, 1, {40}, {41, 42, 43, 44, 45, 46}},
  };
  for (const Case& c : cases) {
    CSliderN5* s = wave();
    fill(s, 0.1f);
    s->setTool(c.tool);
    s->setPattern(c.bits, c.period);
    driver->drag(barX(s, 40), yOf(0.6f), barX(s, 46), yOf(0.6f), 6);
    for (int b : c.changed) EXPECT_NEAR(height(s, b), 0.6f, 0.003f) << c.tool << " bar " << b;
    for (int b : c.kept) EXPECT_NEAR(height(s, b), 0.1f, 1e-4f) << c.tool << " bar " << b;
    frame->removeView(s);
  }
  // Bar 0 counts with the odd bars (it is the fundamental).
  CSliderN5* s = wave();
  s->setTool(CSliderN5::kToolOddBars);
  EXPECT_TRUE(s->inMask(0));
  EXPECT_FALSE(s->inMask(2));
}

TEST_F(LevelEditor, CtrlDrawsPhasesInTheWaveEditorAndLevelsInTheFilterShapeEditor) {
  CSliderN5* s = wave();
  fill(s, 0.5f, 0.0f);
  driver->click(barX(s, 5), yOf(0.3f), kLButton | kControl);
  EXPECT_NEAR(s->levels().phaseAt(6), 0.3f, 0.005f);
  EXPECT_NEAR(height(s, 5), 0.5f, 1e-4f);
  frame->removeView(s);

  CSliderN5* f = filter();
  EXPECT_FALSE(f->hasPhases());
  EXPECT_EQ(f->barWidth(), 8);
  fill(f, 0.5f);
  driver->click(barX(f, 60), yOf(0.75f), kLButton | kControl);
  EXPECT_NEAR(f->levels().levelDb(120), dbOf(0.75f), 0.01f);  // bar 60 is band 120
  // Ctrl handle drags change nothing there.
  f->setSelectionOn(true);
  f->setSelection(50, 70, false, false);
  const std::string before = f->levels().textString();
  const CRect h = f->handleRect(CSliderN5::kBump);
  driver->drag((h.left + h.right) / 2, (h.top + h.bottom) / 2, (h.left + h.right) / 2, 200, 2, kLButton | kControl);
  EXPECT_EQ(f->levels().textString(), before);
}

TEST_F(LevelEditor, ZoomAndScrollMapPixelsToBarsExactly) {
  CSliderN5* s = wave();
  fill(s, 0.0f);
  s->setZoomScroll(8.0f, 1.0f);
  EXPECT_EQ(s->firstVisible(), 224);
  EXPECT_EQ(s->lastVisible(), 255);
  EXPECT_EQ(s->barWidth(), 32);
  EXPECT_EQ(s->barsRightEnd(), 16 + 32 * 32 - 1);
  // Bar 227 spans x 16 + 96 .. 16 + 127.
  EXPECT_FLOAT_EQ(s->indexAtX(16 + 96), 226.5f);
  EXPECT_FLOAT_EQ(s->indexAtX(16 + 127), 226.5f + 31.0f / 32.0f);
  EXPECT_FLOAT_EQ(s->indexAtX(0), 224.0f);
  EXPECT_FLOAT_EQ(s->indexAtX(5000), 255.999f);
  driver->click(16 + 96, yOf(0.5f));
  driver->click(16 + 127, yOf(0.7f));
  EXPECT_NEAR(height(s, 227), 0.7f, 0.003f);
  EXPECT_NEAR(height(s, 226), 0.0f, 1e-4f);
  EXPECT_NEAR(height(s, 228), 0.0f, 1e-4f);

  struct View {
    float zoom, scroll;
    int first, last, width;
  };
  const View views[] = {{1, 0.7f, 0, 255, 4}, {2, 0.5f, 64, 191, 8}, {4, 0.0f, 0, 63, 16},
                        {8, 0.5f, 112, 143, 32}, {20, 1.0f, 224, 255, 32}, {3, 1.0f, 170, 254, 12}};
  for (const View& v : views) {
    s->setZoomScroll(v.zoom, v.scroll);
    EXPECT_EQ(s->firstVisible(), v.first) << v.zoom;
    EXPECT_EQ(s->lastVisible(), v.last) << v.zoom;
    EXPECT_EQ(s->barWidth(), v.width) << v.zoom;
  }
  // The filter-shape editor: 121 bars of 8 pixels from x 44.
  CSliderN5* f = filter();
  f->setZoomScroll(4.0f, 1.0f);
  EXPECT_EQ(f->firstVisible(), static_cast<int>(0.75f * 121 + 0.25f));
  EXPECT_EQ(f->lastVisible(), f->firstVisible() + 29);
  EXPECT_EQ(f->barWidth(), 32);
}

TEST_F(LevelEditor, ARightDragScrollsTheWindowAndReportsItsPosition) {
  CSliderN5* s = wave();
  fill(s, 0.3f);
  const std::string before = s->levels().textString();
  s->setZoomScroll(8.0f, 0.0f);
  commands();
  // 10 bars of 32 pixels to the left shows 10 bars further on.
  driver->drag(600, 200, 600 - 320, 200, 4, kRButton);
  EXPECT_EQ(s->firstVisible(), 10);
  EXPECT_EQ(s->lastVisible(), 41);
  std::vector<Command> posted = commands();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back(), (Command{142, 10 * 100 / 224, -1}));
  // Scrolling edits nothing.
  EXPECT_EQ(s->levels().textString(), before);
  EXPECT_TRUE(listener.texts.empty());
  // Not before the start.
  driver->drag(300, 200, 900, 200, 2, kRButton);
  EXPECT_EQ(s->firstVisible(), 0);
  EXPECT_EQ(commands().back(), (Command{142, 0, -1}));

  // With a selection the window stops where the selection would leave it.
  s->setSelectionOn(true);
  s->setSelection(10, 20, false, true);
  driver->drag(900, 250, 900 - 32 * 30, 250, 3, kRButton);
  EXPECT_EQ(s->firstVisible(), 10);
  EXPECT_EQ(s->selectionFirst(), 10);
  EXPECT_TRUE(s->isSelectionOn());
}

TEST_F(LevelEditor, TheSelectionFollowsItsEdgeHandlesAndIsReportedAtRelease) {
  CSliderN5* s = wave();
  s->setSelectionOn(true);
  s->setSelection(10, 20, false, true);
  EXPECT_EQ(commands(), (std::vector<Command>{{143, 0, 11 * 1024 + 21}}));
  EXPECT_EQ(s->selectionRect(), CRect(16 + 40, 42, 16 + 84, 310));
  EXPECT_EQ(s->handleRect(CSliderN5::kLeftEdge), CRect::ofSize(56 - 6, 176 - 6, 12, 12));
  EXPECT_EQ(s->handleRect(CSliderN5::kBump), CRect::ofSize(78 - 6, 42 - 6, 12, 12));

  const auto drag = [&](int handle, int toBar, int buttons = kLButton) {
    commands();
    const CRect h = s->handleRect(handle);
    const int y = (h.top + h.bottom) / 2;
    driver->press((h.left + h.right) / 2, y, buttons);
    driver->move(barX(s, toBar), y, buttons);
    const std::vector<Command> during = commands();
    for (const Command& c : during) EXPECT_NE(c.code, 143) << c.a << " " << c.b;  // reported only at release
    driver->release(barX(s, toBar), y, buttons);
  };
  drag(CSliderN5::kLeftEdge, 5);
  EXPECT_EQ(s->selectionFirst(), 5);
  EXPECT_EQ(s->selectionLast(), 20);
  EXPECT_EQ(commands(), (std::vector<Command>{{143, 0, 6 * 1024 + 21}}));
  EXPECT_TRUE(listener.texts.empty());
  // Narrowed below three bars it stays three wide.
  drag(CSliderN5::kLeftEdge, 19);
  EXPECT_EQ(s->selectionFirst(), 18);
  EXPECT_EQ(s->selectionLast(), 20);
  commands();
  // Dragged past the other edge it flips, and the dragged handle is the right edge now.
  s->setSelection(10, 20, false, false);
  {
    const CRect h = s->handleRect(CSliderN5::kLeftEdge);
    const int y = (h.top + h.bottom) / 2;
    driver->press((h.left + h.right) / 2, y);
    driver->move(barX(s, 30), y);
    EXPECT_EQ(s->selectionFirst(), 21);
    EXPECT_EQ(s->selectionLast(), 30);
    driver->move(barX(s, 35), y);
    EXPECT_EQ(s->selectionFirst(), 21);
    EXPECT_EQ(s->selectionLast(), 35);
    driver->release(barX(s, 35), y);
  }
  EXPECT_EQ(commands(), (std::vector<Command>{{143, 0, 22 * 1024 + 36}}));
  // The right button moves the whole range; Alt moves the other edge the other way.
  s->setSelection(10, 20, false, false);
  drag(CSliderN5::kRightEdge, 25, kRButton);
  EXPECT_EQ(s->selectionFirst(), 15);
  EXPECT_EQ(s->selectionLast(), 25);
  s->setSelection(10, 20, false, false);
  drag(CSliderN5::kLeftEdge, 8, kLButton | kAlt);
  EXPECT_EQ(s->selectionFirst(), 8);
  EXPECT_EQ(s->selectionLast(), 22);
  EXPECT_EQ(commands(), (std::vector<Command>{{143, 0, 9 * 1024 + 23}}));
  // Zoomed away from the selection it collapses, and the synth hears that.
  s->setZoomScroll(8.0f, 1.0f);
  EXPECT_FALSE(s->isSelectionOn());
  EXPECT_EQ(commands(), (std::vector<Command>{{144, -1, 0}}));
}

TEST_F(LevelEditor, HandlesBendTheSelectedBarsFromTheTableAsItWasAtThePress) {
  CSliderN5* s = wave();
  fill(s, 0.75f);
  s->setSelectionOn(true);
  s->setSelection(10, 19, false, false);
  const int count = 10;
  // The middle handle with the right button shifts the whole selection evenly.
  const CRect bump = s->handleRect(CSliderN5::kBump);
  const int bx = (bump.left + bump.right) / 2;
  driver->press(bx, 42, kRButton);
  driver->move(bx, 42 + 30, kRButton);
  driver->move(bx, 42 + 67, kRButton);  // d = -0.25, from the table at the press
  driver->release(bx, 42 + 67, kRButton);
  for (int b = 10; b <= 19; ++b) EXPECT_NEAR(height(s, b), 0.5f, 0.001f) << b;
  EXPECT_NEAR(height(s, 9), 0.75f, 1e-4f);
  EXPECT_NEAR(height(s, 20), 0.75f, 1e-4f);
  ASSERT_EQ(listener.texts.size(), 3u);
  EXPECT_EQ(listener.texts.back(), s->levels().textString());

  // The right ramp: weight (k + 1) / count from the first bar; tool 4 keeps the odd bars.
  s->setTool(CSliderN5::kToolEvenBars);
  const CRect ramp = s->handleRect(CSliderN5::kRightRamp);
  driver->drag((ramp.left + ramp.right) / 2, 42, (ramp.left + ramp.right) / 2, 42 + 67, 3);
  for (int b = 10; b <= 19; ++b) {
    const float expected = b % 2 == 0 ? 0.5f - 0.25f * (b - 10 + 1) / count : 0.5f;
    EXPECT_NEAR(height(s, b), expected, 0.001f) << b;
  }
  // The left ramp is strongest at the first bar.
  s->setTool(CSliderN5::kToolAll);
  fill(s, 0.75f);
  const CRect left = s->handleRect(CSliderN5::kLeftRamp);
  driver->drag((left.left + left.right) / 2, 42, (left.left + left.right) / 2, 42 + 67, 1);
  for (int b = 10; b <= 19; ++b) EXPECT_NEAR(height(s, b), 0.75f - 0.25f * (19 - b + 1) / count, 0.001f) << b;

  // The bump without the right button: full at the pointer's bar, falling off evenly to both sides.
  fill(s, 0.75f);
  s->setSelection(10, 20, false, false);
  const int px = barX(s, 15);
  const CRect mid = s->handleRect(CSliderN5::kBump);
  driver->press((mid.left + mid.right) / 2, 42);
  driver->move(px, 42 + 67);
  driver->release(px, 42 + 67);
  EXPECT_NEAR(height(s, 15), 0.5f, 0.001f);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_NEAR(height(s, 15 - k), height(s, 15 + k), 0.001f) << k;
    EXPECT_GT(height(s, 15 - k), height(s, 15 - k + 1)) << k;
  }
  // Ctrl bends the phases instead: fractional part of the reference phase plus the weight.
  fill(s, 0.75f, 0.9f);
  driver->drag(bx, 42, bx, 42 - 67, 1, kRButton | kControl);
  for (int b = 10; b <= 20; ++b) EXPECT_NEAR(s->levels().phaseAt(b + 1), 0.15f, 0.005f) << b;
  EXPECT_NEAR(height(s, 12), 0.75f, 1e-4f);
}

TEST_F(LevelEditor, TheReportTimerPostsOneRebuildStepAtATime) {
  CSliderN5* s = wave();
  (void)s;
  driver->render(true);
  commands();
  driver->advance(1000);
  // Ten reports, but a pending one is replaced, never queued twice.
  EXPECT_EQ(commands(), (std::vector<Command>{{140, -1, 0}}));
}

TEST_F(LevelEditor, WithoutSynthOrPictureOrBarsItIsInert) {
  auto* a = new CSliderN5(kBox, kWaveGraph, &listener, kTag, 0, 256, nullptr, picture, 1, 257, 0);
  auto* b = new CSliderN5(kBox, kWaveGraph, &listener, kTag, 0, 256, synth.get(), nullptr, 1, 257, 0);
  auto* c = new CSliderN5(kBox, kWaveGraph, &listener, kTag, 0, 1, synth.get(), picture, 1, 257, 0);
  for (CSliderN5* s : {a, b, c}) {
    EXPECT_TRUE(s->isInert());
    frame->addView(s);
  }
  driver->click(300, 200);
  EXPECT_TRUE(listener.texts.empty());
  driver->render(true);
}

TEST_F(LevelEditor, BarsAreDrawnFromThePicturesColumnsWithPhaseMarksAndTheSelection) {
  CSliderN5* s = wave();
  LevelArray_c t(257, true);
  for (int i = 0; i < 257; ++i) {
    t.setLevelDb(i, dbOf(0.0f));
    t.setPhase(i, 0.0f);
  }
  t.setLevelDb(11, dbOf(0.5f));  // bar 10: class 0 (8..15)
  t.setLevelDb(6, dbOf(0.25f));  // bar 5: class 1 (4..7)
  t.setPhase(6, 0.5f);
  s->setDisplayText(kTag, t.textString());
  s->setSelectionOn(true);
  s->setSelection(100, 110, false, false);
  const PixelSurface& px = driver->render(true);
  const auto colour = [&](int x, int y) { return px.colorAt(x, y); };
  // Bar 10 at x 56..59: filled from 2 pixels above its top (310 - 134) down to the graph's
  // bottom less one, empty above.
  const int x10 = 16 + 40;
  for (int dx = 0; dx < 4; ++dx) {
    EXPECT_EQ(colour(x10 + dx, 176 - 2), columnColour(6)) << dx;
    EXPECT_EQ(colour(x10 + dx, 308), columnColour(6)) << dx;
    EXPECT_EQ(colour(x10 + dx, 176 - 3), columnColour(0)) << dx;
    EXPECT_EQ(colour(x10 + dx, 32), columnColour(0)) << dx;
  }
  // Bar 5 is of the other class; its phase mark is 2 rows high at 310 - 134.
  const int x5 = 16 + 20;
  EXPECT_EQ(colour(x5 + 1, 310 - 67 - 1), columnColour(7));
  EXPECT_EQ(colour(x5 + 1, 100), columnColour(1));
  EXPECT_EQ(colour(x5 + 1, 176), (CColor{255, 103, 166}));
  EXPECT_EQ(colour(x5 + 1, 177), (CColor{255, 103, 166}));
  EXPECT_EQ(colour(x5 + 1, 175), columnColour(1));
  // Selected bars take the columns of state 2; the frame is red.
  const int x105 = 16 + 105 * 4;  // bar 105: class 1 (64..127)
  EXPECT_EQ(colour(x105 + 1, 200), columnColour(2 + 1));
  EXPECT_EQ(colour(x105 + 1, 308), columnColour(2 + 1 + 6));
  EXPECT_EQ(colour(16 + 400, 200), (CColor{255, 0, 0}));
  EXPECT_EQ(colour(16 + 111 * 4 - 1, 200), (CColor{255, 0, 0}));
  EXPECT_EQ(colour(16 + 300 + 1, 200), columnColour(0 + 1));  // bar 75, not selected
}

}  // namespace

namespace {

// A bar picture in the column layout the control reads: six empty columns (state 0, 2, 4 by
// class 0 and 1), then the six filled ones 192 pixels on. Shades tell class and state apart.
CBitmapRef paintedBarPicture(int num, int den) {
  const int column = 32 * num / den, width = 12 * column, height = 280 * num / den;
  auto picture = std::make_shared<CBitmap>(width, height);
  PixelSurface& px = picture->pixels();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int c = x / column, local = x % column;
      const bool filled = c >= 6;
      const int state = (c % 6) / 2, cls = c % 2;
      const bool edge = local == 0 || local == column - 1;
      CColor colour;
      if (!filled) {
        const uint8_t g = static_cast<uint8_t>(30 + 8 * cls + (state ? 14 : 0));
        colour = CColor(g, static_cast<uint8_t>(g + 6), static_cast<uint8_t>(g + 10));
      } else {
        // The wave colour, brighter at the top of the bar, a touch darker for class 0.
        const double t = 1.0 - 0.45 * y / height - (cls ? 0.0 : 0.12);
        const CColor base = state == 0 ? CColor(0x80, 0xD4, 0xFD) : CColor(0xFD, 0xC8, 0x60);
        colour = CColor(static_cast<uint8_t>(base.red * t), static_cast<uint8_t>(base.green * t),
                        static_cast<uint8_t>(base.blue * t));
      }
      if (edge) colour = CColor(colour.red / 2, colour.green / 2, colour.blue / 2);
      px.at(x, y) = PixelSurface::premultiply(colour);
    }
  return picture;
}

std::string pictureFolder() {
  const char* env = std::getenv("VELTRANE_TEST_TMP");
  std::filesystem::path p = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
  p /= "gui";
  std::filesystem::create_directories(p);
  return p.string();
}

// A sawtooth: harmonic n at -20 log10(n) dB, every even harmonic turned by half a cycle.
std::string sawtoothText() {
  LevelArray_c t(257, true);
  for (int n = 1; n <= 256; ++n) {
    t.setLevelDb(n, -20.0f * std::log10(static_cast<float>(n)));
    t.setPhase(n, n % 2 == 0 ? 0.5f : 0.0f);
  }
  return t.textString();
}

class LevelEditorPicture : public ::testing::TestWithParam<int> {};

TEST_P(LevelEditorPicture, ASawtoothOnTheWaveEditorPage) {
  const int size = GetParam();
  const int num = size == 0 ? 1 : (size == 1 ? 3 : 2), den = size == 1 ? 2 : 1;
  const auto s = [&](int v) { return v * num / den; };
  auto synth = std::make_unique<Veltrane_c>(&quietHost);  // too large for a thread's stack
  const int W = s(1056), H = s(394);
  auto* frame = new CFrame(CRect(0, 0, W, H), nullptr);
  frame->setPlatformWindow(std::make_unique<BufferedWindow>(W, H));
  CBitmapRef page = CBitmap::fromResource(28 + 300 * size);  // the wave editor's panel
  if (page) frame->setBackground(page);
  else frame->setBackgroundColor(CColor(0x26, 0x2C, 0x30));
  Recorder listener;
  auto* slider = new CSliderN5(CRect(s(14), s(30), s(1042), s(312)), CRect(s(16), s(42), s(1040), s(310)), &listener,
                               kTag, 0, 256, synth.get(), paintedBarPicture(num, den), 1, 257, size);
  slider->setFont(makeFont("Arial", s(12)));
  frame->addView(slider);
  slider->setDisplayText(kTag, sawtoothText());
  {
    FrameDriver driver(*frame, num, den);
    const PixelSurface& px = driver.render(true);
    // The fundamental (0 dB) stands at 96 / 108 of the graph.
    const int top = s(310) - static_cast<int>(96.0f / 108.0f * (s(310) - s(42)) + 0.5f);
    EXPECT_EQ(px.colorAt(s(16) + 1, top + 1), slider->barPicture()->pixels().colorAt(6 * s(32) + 1, top + 1 - s(30)));
    EXPECT_TRUE(driver.writePng(pictureFolder() + "/level-editor-" + "MLX"[size] + (size == 2 ? "L" : "") + ".png"));
    // Zoomed in on harmonics 17..48 with a selection over 25..40.
    slider->setZoomScroll(8.0f, 16.0f / 224.0f);
    slider->setSelectionOn(true);
    slider->setSelection(24, 39, false, false);
    EXPECT_EQ(slider->firstVisible(), 16);
    EXPECT_TRUE(
        driver.writePng(pictureFolder() + "/level-editor-zoom-" + "MLX"[size] + (size == 2 ? "L" : "") + ".png", true));
  }
  frame->forget();
}

INSTANTIATE_TEST_SUITE_P(Sizes, LevelEditorPicture, ::testing::Values(0, 1, 2));

}  // namespace

}  // namespace c_slider_n5_test
