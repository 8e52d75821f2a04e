// An editor frame built from the generated images at M, L and XL, offscreen: the background
// has the page size, the knob shows the frame of its value, the button its second half when
// on, and a drag turns the knob. Each size is written as a PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/ArtCatalog.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CAnimKnob.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/FrameDriver.h"

namespace editor_frame_test {

namespace {

// Opaque pixels of one frame of a strip, compared with the window at the control.
struct FrameMatch {
  int opaque = 0, equal = 0;
};
FrameMatch matchFrame(const PixelSurface& window, const CRect& at, const CBitmap& strip, int frame, int frameHeight) {
  FrameMatch m;
  for (int y = 0; y < at.height(); ++y)
    for (int x = 0; x < at.width(); ++x) {
      const uint32_t s = strip.pixels().at(x, frame * frameHeight + y);
      if ((s >> 24) != 255) continue;
      ++m.opaque;
      if (window.at(at.left + x, at.top + y) == s) ++m.equal;
    }
  return m;
}

std::string outputFolder() {
  const char* env = std::getenv("VELTRANE_TEST_TMP");
  std::filesystem::path p = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
  p /= "gui";
  std::filesystem::create_directories(p);
  return p.string();
}

class EditorFrameAtSize : public ::testing::TestWithParam<int> {};

TEST_P(EditorFrameAtSize, BackgroundKnobAndButtonFromTheGeneratedImages) {
  const int size = GetParam();
  const int offset = kGuiSizeIdOffset * size;
  auto background = CBitmap::fromResource(1 + offset);
  auto strip = CBitmap::fromResource(106 + offset);
  auto buttonArt = CBitmap::fromResource(140 + offset);
  ASSERT_TRUE(background && strip && buttonArt);
  const int W = background->getWidth(), H = background->getHeight();
  EXPECT_EQ(W, scaleDesign(1056, size));
  EXPECT_EQ(H, scaleDesign(680, size));
  EXPECT_EQ(W, size == 0 ? 1056 : size == 1 ? 1584 : 2112);
  EXPECT_EQ(H, size == 0 ? 680 : size == 1 ? 1020 : 1360);

  auto* frame = new CFrame(CRect(0, 0, W, H), nullptr);
  frame->setPlatformWindow(std::make_unique<BufferedWindow>(W, H));
  frame->setBackground(background);
  const int fh = strip->getHeight() / 101;
  const CRect knobRect = CRect::ofSize(scaleDesign(992, size), scaleDesign(614, size), strip->getWidth(), fh);
  auto* knob = new CAnimKnob(knobRect, nullptr, 0, 101, strip);
  knob->setValue(0.5f);
  frame->addView(knob);
  const int bh = buttonArt->getHeight() / 2;
  const CRect buttonRect = CRect::ofSize(scaleDesign(870, size), scaleDesign(618, size), buttonArt->getWidth(), bh);
  auto* button = new COnOffButton(buttonRect, nullptr, 1, buttonArt);
  button->setValue(1.0f);
  frame->addView(button);
  {
    FrameDriver driver(*frame, size == 0 ? 1 : size == 1 ? 3 : 2, size == 1 ? 2 : 1);
    const PixelSurface& px = driver.render(true);
    ASSERT_EQ(px.width(), W);
    // The knob shows frame 50 of its strip, not a neighbour.
    const FrameMatch at50 = matchFrame(px, knobRect, *strip, 50, fh);
    EXPECT_GT(at50.opaque, fh * fh / 3);
    EXPECT_EQ(at50.equal, at50.opaque);
    EXPECT_LT(matchFrame(px, knobRect, *strip, 40, fh).equal, at50.opaque);
    // The button shows its second half.
    const FrameMatch on = matchFrame(px, buttonRect, *buttonArt, 1, bh);
    EXPECT_EQ(on.equal, on.opaque);
    EXPECT_LT(matchFrame(px, buttonRect, *buttonArt, 0, bh).equal, on.opaque);
    // Away from the controls the window shows the page background itself.
    EXPECT_EQ(px.at(W / 3, H / 2), background->pixels().at(W / 3, H / 2));
    EXPECT_TRUE(driver.writePng(outputFolder() + "/editor-" + "MLX"[size] + (size == 2 ? "L" : "") + ".png"));
    // A drag of 40 design pixels up turns the knob by 40 window pixels' worth.
    driver.drag(1020, 640, 1020, 600, 4);
    EXPECT_NEAR(knob->getValue(), 0.5f + scaleDesign(40, size) / 200.0f, 1e-5f);
  }
  frame->forget();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorFrameAtSize, ::testing::Values(0, 1, 2));

}  // namespace

}  // namespace editor_frame_test
