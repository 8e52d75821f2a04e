// The wave display: the columns of its line for known curves (unwarped, warped by symmetry,
// turned by phase, arrays shorter than the width), the pixels it leaves in the wave colour,
// the centre line, the shadow, and the click that sends command 145.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "editor/CWaveDisplay2_c.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"
#include "shell/CmdBuffer_c.h"

namespace c_wave_display2_test {

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct Counter : CControlListenerTw {
  void valueChanged(CControl*) override { ++changes; }
  int changes = 0;
};

constexpr CColor kWave{0x80, 0xD4, 0xFD};
constexpr CColor kBackground{0, 0, 0};
// Where the editor puts an oscillator's display at M: (x, 38 + 2) to (x + 198, 180).
const CRect kBox(20, 40, 218, 180);
constexpr int kWidth = 198;
constexpr int kCentre = 110;  // top + half height 70

// The column values computed the slow way: the mean of the step function over each span.
std::vector<int> expectedRows(const std::vector<float>& wave, double k) {
  const int n = static_cast<int>(wave.size());
  const double spp = static_cast<double>(n) / kWidth * 0.99999;
  const double mid = n * 0.5;
  const auto integral = [&](double a, double b) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += wave[static_cast<size_t>(i)] * std::max(0.0, std::min(b, i + 1.0) - std::max(a, i + 0.0));
    return sum;
  };
  std::vector<int> rows;
  double p = 0.0;
  for (int j = 0; j < kWidth; ++j) {
    // Columns advance by spp / k in the first half of the cycle and by spp / (2 - k) after it.
    double end = p < mid ? p + spp / k : p + spp / (2.0 - k);
    if (p < mid && end > mid) end = mid + (1.0 - (mid - p) / (spp / k)) * spp / (2.0 - k);
    rows.push_back(static_cast<int>(kCentre - integral(p, end) / (end - p) * 70.0));
    p = end;
  }
  return rows;
}

double closeness(const CColor& c, const CColor& to) {
  return 1.0 - (std::abs(c.red - to.red) + std::abs(c.green - to.green) + std::abs(c.blue - to.blue)) / 765.0;
}

// How much of a pixel the wave colour covers, over the black background (0..1). Back ends
// antialias thin lines differently (half a pixel up or down), so lines are measured by the
// ink in and around the rows they should cross rather than by single pixels.
double ink(const CColor& c) { return (c.red / 128.0 + c.green / 212.0 + c.blue / 253.0) / 3.0; }
double inkIn(const PixelSurface& px, int x, int y0, int y1) {
  double sum = 0.0;
  for (int y = y0; y <= y1; ++y) sum += ink(px.colorAt(x, y));
  return sum;
}

class WaveDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    frame = new CFrame(CRect(0, 0, 300, 220), nullptr);
    frame->setPlatformWindow(std::make_unique<BufferedWindow>(300, 220));
    frame->setBackgroundColor(kBackground);
    driver = std::make_unique<FrameDriver>(*frame);
  }
  void TearDown() override {
    driver.reset();
    frame->forget();
    synth.reset();
  }
  CWaveDisplay2_c* display(int secondTag, float symmetry, float phase = 0.0f) {
    auto* d = new CWaveDisplay2_c(kBox, &counter, 1377, secondTag, [this] { return current; },
                                  static_cast<int>(wave.size()), kWave, synth.get(), 2, 0);
    d->setValue(symmetry);
    if (secondTag >= 0) d->setValueForTag(secondTag, phase);
    frame->addView(d);
    return d;
  }
  std::vector<int> rows(const CWaveDisplay2_c* d) {
    std::vector<int> out;
    for (const auto& c : d->columns()) out.push_back(c.y);
    return out;
  }
  void use(std::vector<float> w) {
    wave = std::move(w);
    current = wave.data();
  }

  std::unique_ptr<Veltrane_c> synth;
  Counter counter;
  std::vector<float> wave;
  const float* current = nullptr;
  CFrame* frame = nullptr;
  std::unique_ptr<FrameDriver> driver;
};

TEST_F(WaveDisplay, AKnownCurveIsDrawnUnwarpedFromTheLeftEdgeInTheWaveColour) {
  std::vector<float> sine(2048);
  const double turn = 2.0 * std::numbers::pi / 2048.0;
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.8f * static_cast<float>(std::sin(turn * static_cast<double>(i)));
  use(sine);
  CWaveDisplay2_c* d = display(-1, 0.5f);
  int shift = -1;
  const auto cols = d->columns(&shift);
  EXPECT_EQ(shift, kWidth);  // s = 0: a full turn, which wraps to no turn at all
  ASSERT_EQ(cols.size(), static_cast<size_t>(kWidth));
  const std::vector<int> expected = expectedRows(sine, 1.0);
  for (int j = 0; j < kWidth; ++j) {
    EXPECT_EQ(cols[static_cast<size_t>(j)].x, 20 + j);
    EXPECT_EQ(cols[static_cast<size_t>(j)].y, expected[static_cast<size_t>(j)]) << j;
  }
  // The peak is 0.8 of the half height, 56 rows, taken to whole rows downward.
  EXPECT_EQ(*std::min_element(expected.begin(), expected.end()), kCentre - 56);
  EXPECT_EQ(*std::max_element(expected.begin(), expected.end()), kCentre + 55);

  const PixelSurface& px = driver->render(true);
  int onLine = 0;
  for (int j = 1; j < kWidth - 1; ++j) {
    const int x = 20 + j, y = expected[static_cast<size_t>(j)];
    // Ink at the computed row, and none beyond the two segments that meet in this column.
    const int lo = std::min({expected[static_cast<size_t>(j - 1)], y, expected[static_cast<size_t>(j + 1)]}) - 2;
    const int hi = std::max({expected[static_cast<size_t>(j - 1)], y, expected[static_cast<size_t>(j + 1)]}) + 2;
    if (inkIn(px, x, y - 1, y + 1) >= 0.6) ++onLine;
    EXPECT_LT(inkIn(px, x, 40, lo - 1) + inkIn(px, x, hi + 1, 179), 0.05) << x;
  }
  EXPECT_GE(onLine, kWidth - 2 - 4);
  // Far from the line nothing is drawn; no centre line without a phase binding.
  EXPECT_EQ(px.colorAt(20 + 50, kCentre + 40), kBackground);
  EXPECT_EQ(px.colorAt(20 + 3, kCentre - 30), kBackground);
}

TEST_F(WaveDisplay, OnesDrawTheTopEdgeZerosTheCentreAndShortArraysTheirOwnValues) {
  use(std::vector<float>(600, 1.0f));
  CWaveDisplay2_c* d = display(-1, 0.5f);
  for (int y : rows(d)) ASSERT_EQ(y, 40);
  const PixelSurface& px = driver->render(true);
  for (int x = 22; x < 216; ++x) {
    EXPECT_GT(inkIn(px, x, 39, 41), 0.8) << x;
    EXPECT_EQ(px.colorAt(x, 43), kBackground) << x;
  }
  use(std::vector<float>(600, 0.0f));
  for (int y : rows(d)) ASSERT_EQ(y, kCentre);

  // Four samples over 198 columns: each column shows its sample's value, not more.
  use({1.0f, -1.0f, 0.5f, 0.0f});
  auto* s = new CWaveDisplay2_c(kBox, &counter, 1378, -1, [this] { return current; }, 4, kWave, nullptr, 0, 0);
  s->setValue(0.5f);
  const std::vector<int> r = rows(s);
  EXPECT_EQ(r[10], 40);
  EXPECT_EQ(r[60], 180);
  EXPECT_EQ(r[110], 75);
  EXPECT_EQ(r[170], kCentre);
  EXPECT_EQ(r, expectedRows(wave, 1.0));
  s->forget();
}

TEST_F(WaveDisplay, SymmetryWarpsTheTwoHalvesOfTheCycle) {
  std::vector<float> square(2048, 1.0f);
  std::fill(square.begin() + 1024, square.end(), -1.0f);
  use(square);
  struct Case {
    float m0;
    double k;
  };
  for (const Case& c : {Case{0.0f, 0.05}, Case{0.25f, 0.525}, Case{0.5f, 1.0}, Case{1.0f, 1.95}}) {
    CWaveDisplay2_c* d = display(-1, c.m0);
    const std::vector<int> r = rows(d);
    EXPECT_EQ(r, expectedRows(square, c.k)) << c.m0;
    // The first half fills k x W / 2 columns (the column holding the midpoint is mixed).
    const int top = static_cast<int>(std::count(r.begin(), r.end(), 40));
    EXPECT_NEAR(top, c.k * kWidth / 2.0, 1.0) << c.m0;
    frame->removeView(d);
  }
}

TEST_F(WaveDisplay, PhaseTurnsTheCycleAndTheCentreLineShows) {
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = -0.9f + 1.8f * static_cast<float>(i) / 1000.0f;
  use(ramp);
  CWaveDisplay2_c* d = display(1378, 0.5f, 0.25f);
  EXPECT_TRUE(d->hasPhaseBinding());
  EXPECT_EQ(d->getBindingTag(1), 1378);
  int shift = 0;
  const auto cols = d->columns(&shift);
  EXPECT_EQ(shift, static_cast<int>(0.75 * kWidth));
  EXPECT_EQ(cols[0].x, 20 + shift);
  EXPECT_EQ(cols[static_cast<size_t>(kWidth - shift)].x, 20);
  const std::vector<int> expected = expectedRows(ramp, 1.0);
  for (int j = 0; j < kWidth; ++j) EXPECT_EQ(cols[static_cast<size_t>(j)].y, expected[static_cast<size_t>(j)]);

  const PixelSurface& px = driver->render(true);
  // The centre line where the wave is not.
  const CColor centre = px.colorAt(20 + 10, kCentre);
  EXPECT_EQ(centre, CWaveDisplay2_c::kCentreLineColor);
  // The ramp's jump sits where the cycle wraps: at column x = 20 + shift - 1 the line climbs
  // from the bottom value to the top one, so that column is lit through the centre.
  int lit = 0;
  const int wrap = 20 + shift - 1;
  for (int y = expected.front(); y <= expected.back(); ++y)
    if (ink(px.colorAt(wrap - 1, y)) + ink(px.colorAt(wrap, y)) + ink(px.colorAt(wrap + 1, y)) > 0.6) ++lit;
  EXPECT_GE(lit, expected.back() - expected.front() - 2);

  // A change of either value marks the display for drawing.
  EXPECT_FALSE(d->isDirty());
  d->setValueForTag(1378, 0.5f);
  EXPECT_TRUE(d->isDirty());
}

TEST_F(WaveDisplay, AMissingArrayDrawsOnlyTheCentreLineAndTheShadowLiesUnderTheLine) {
  CWaveDisplay2_c* d = display(1378, 0.5f);
  EXPECT_TRUE(d->columns().empty());
  const PixelSurface& px = driver->render(true);
  for (int x = 20; x < 218; ++x) EXPECT_EQ(px.colorAt(x, kCentre), CWaveDisplay2_c::kCentreLineColor) << x;
  for (int y = 40; y < 180; ++y) {
    if (y == kCentre) continue;
    EXPECT_EQ(px.colorAt(100, y), kBackground) << y;
  }
  frame->removeView(d);

  use(std::vector<float>(512, 0.5f));
  CWaveDisplay2_c* s = display(-1, 0.5f);
  s->setShadow(2);
  const PixelSurface& shadowed = driver->render(true);
  const int y = kCentre - 35;
  const auto near = [&](int row, const CColor& c) { return closeness(shadowed.colorAt(100, row), c); };
  // The line in the wave colour, the shadow on both sides of it, nothing further out.
  EXPECT_GT(std::max(near(y, kWave), near(y + 1, kWave)), 0.75);
  EXPECT_GT(std::max(near(y - 1, CWaveDisplay2_c::kShadowColor), near(y - 2, CWaveDisplay2_c::kShadowColor)), 0.85);
  EXPECT_GT(std::max(near(y + 1, CWaveDisplay2_c::kShadowColor), near(y + 2, CWaveDisplay2_c::kShadowColor)), 0.6);
  EXPECT_EQ(shadowed.colorAt(100, y + 4), kBackground);
  EXPECT_EQ(shadowed.colorAt(100, y - 4), kBackground);
}

TEST_F(WaveDisplay, AClickSendsCommand145WithTheOscillatorAndArgument) {
  use(std::vector<float>(64, 0.0f));
  display(-1, 0.5f);
  auto* filterShape = new CWaveDisplay2_c(CRect(20, 190, 218, 215), &counter, 1385, -1, [this] { return current; }, 64,
                                          kWave, synth.get(), 3, -1);
  frame->addView(filterShape);
  driver->click(100, 100);
  driver->click(100, 200);
  std::vector<std::vector<int>> posted;
  RingCommand c;
  while (synth->idleRing().pop(c)) posted.push_back({c.code, c.a, c.b});
  EXPECT_EQ(posted, (std::vector<std::vector<int>>{{145, 2, 0}, {145, 3, -1}}));
  EXPECT_EQ(counter.changes, 0);
}

}  // namespace

}  // namespace c_wave_display2_test
