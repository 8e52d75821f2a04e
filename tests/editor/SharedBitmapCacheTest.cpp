// The editor's images through the product's own wiring: a plug-in that is made and opened
// decodes none of them, its editor decodes what its window draws, a size change lets go of
// the other size's images unless another editor shows that size, and what the window shows
// is the same as with every image decoded before the window opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "editor/ArtCatalog.h"
#include "editor/SharedBitmapCache.h"
#include "editor/VeltraneEditor_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "OffscreenEditor.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/FrameDriver.h"

namespace shared_bitmap_cache_test {

namespace {

constexpr int kResolutionEntry = tags::kGuiResolution;  // "GUI Resolution"

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

int parentToken = 0;

// One plug-in as a host holds it, its editor drawing offscreen.
struct Instance {
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  OffscreenEditor* editor = nullptr;
  std::optional<FrameDriver> driver;

  Instance() {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    synth->setSampleRate(44100.0f);
    dispatch.emplace(*synth);
  }
  ~Instance() {
    setValue(kResolutionEntry, 0);  // the size is a setting that outlives the plug-in
    driver.reset();
    dispatch.reset();
    synth.reset();
  }
  // The product's editor gives way to one that draws offscreen.
  void useOffscreenEditor() {
    auto made = std::make_unique<OffscreenEditor>(synth.get());
    editor = made.get();
    synth->installEditor(std::move(made));
  }
  void setValue(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(entry, hi > lo ? static_cast<float>(value - lo) / static_cast<float>(hi - lo) : 0.0f);
    if (editor) editor->idle();
  }
  void open(int size) {
    setValue(kResolutionEntry, size);
    ASSERT_TRUE(editor->open(&parentToken));
    ASSERT_EQ(editor->getGuiSize(), size);
    driver.emplace(*editor->getFrame());
  }
  // A size chosen in the open window: the synth counts its idles down, then the window is rebuilt.
  void switchTo(int size) {
    setValue(kResolutionEntry, size);
    for (int i = 0; i < 30 && editor->getGuiSize() != size; ++i) editor->idle();
    ASSERT_EQ(editor->getGuiSize(), size);
  }
  const PixelSurface& render() { return driver->render(true); }
  void close() {
    editor->close();
    driver.reset();
  }
};

int decodedOf(int size) { return SharedBitmapCache::decodedSlots(size); }

// Every image of the size decoded now, as the editor's constructor once did it.
void decodeEveryImage(int size) {
  for (const ArtImage& im : artCatalog()) {
    CBitmapRef b = SharedBitmapCache::get(im.id + kGuiSizeIdOffset * size);
    ASSERT_TRUE(b) << im.id;
    ASSERT_FALSE(b->pixels().empty()) << im.id;
  }
}

TEST(EditorImages, AMadeAndOpenedPluginDecodesNoneTheEditorWindowDecodesWhatItDraws) {
  ASSERT_EQ(CBitmap::decodedImages(), 0);
  Instance a;
  // The product made its editor in its constructor and knows the window's size (that of
  // the size setting, which other processes may have changed).
  auto* own = dynamic_cast<SynthEditor_c*>(a.synth->getEditor());
  ASSERT_NE(own, nullptr);
  ERect* r = nullptr;
  ASSERT_TRUE(own->getRect(&r));
  EXPECT_EQ(r->right - r->left, scaleDesign(1056, own->getGuiSize()));
  EXPECT_EQ(r->bottom - r->top, scaleDesign(680, own->getGuiSize()));
  EXPECT_EQ(CBitmap::decodedImages(), 0);
  EXPECT_EQ(CBitmap::decodedBytes(), 0);

  a.useOffscreenEditor();
  EXPECT_EQ(CBitmap::decodedImages(), 0);
  a.open(0);
  EXPECT_EQ(CBitmap::decodedImages(), 0) << "building the window decodes nothing; drawing it does";
  a.render();
  const int drawn = decodedOf(0);
  EXPECT_GT(drawn, 10);
  // The main page draws its own images, not every image of the size (the other pages'
  // backgrounds, the effect panels, the browsers' and the setup page's images wait).
  EXPECT_LT(drawn, static_cast<int>(artCatalog().size()) / 2);
  EXPECT_FALSE(SharedBitmapCache::get(2)->isDecoded());  // the setup page
  EXPECT_EQ(decodedOf(1) + decodedOf(2), 0);
  EXPECT_EQ(CBitmap::decodedImages(), drawn);
  // Another page: its background decodes when it is shown.
  a.setValue(tags::kEditPage, 1);
  a.render();
  EXPECT_TRUE(SharedBitmapCache::get(2)->isDecoded());
}

TEST(EditorImages, ASizeChangeKeepsOnlyTheImagesOfTheNewSize) {
  Instance a;
  a.useOffscreenEditor();
  a.open(0);
  a.render();
  const int atM = decodedOf(0);
  const int64_t bytesAtM = CBitmap::decodedBytes();
  ASSERT_GT(atM, 0);

  a.switchTo(2);
  a.render();
  EXPECT_EQ(decodedOf(0), 0);
  EXPECT_GT(decodedOf(2), 0);
  EXPECT_EQ(CBitmap::decodedImages(), decodedOf(2));
  EXPECT_GT(CBitmap::decodedBytes(), 3 * bytesAtM);

  a.switchTo(0);
  a.render();
  EXPECT_EQ(decodedOf(2), 0);
  EXPECT_EQ(decodedOf(1), 0);
  EXPECT_EQ(decodedOf(0), atM);
  EXPECT_EQ(CBitmap::decodedImages(), atM);
  EXPECT_EQ(CBitmap::decodedBytes(), bytesAtM);
  // The slots stay (a bitmap is never made twice); only their pixels went.
  EXPECT_TRUE(SharedBitmapCache::get(601));
}

TEST(EditorImages, EditorsAtTwoSizesKeepBothUntilTheLastUserOfASizeLeavesIt) {
  Instance a;
  std::optional<Instance> other;
  Instance& b = other.emplace();
  a.useOffscreenEditor();
  b.useOffscreenEditor();
  a.open(0);
  a.render();
  b.open(2);
  b.render();
  const int atM = decodedOf(0), atXL = decodedOf(2);
  EXPECT_GT(atM, 0);
  EXPECT_GT(atXL, 0);
  EXPECT_EQ(SharedBitmapCache::sizeUsers(0), 1);
  EXPECT_EQ(SharedBitmapCache::sizeUsers(2), 1);

  // A closed window keeps its size's images for the next open.
  b.close();
  EXPECT_EQ(decodedOf(2), atXL);

  // A leaves M for L: nobody shows M any more, while B still has XL.
  a.switchTo(1);
  a.render();
  EXPECT_EQ(decodedOf(0), 0);
  EXPECT_GT(decodedOf(1), 0);
  EXPECT_EQ(decodedOf(2), atXL);

  // Both at XL: they share the images; L goes.
  a.switchTo(2);
  const PixelSurface& shownByA = a.render();
  EXPECT_EQ(decodedOf(1), 0);
  EXPECT_EQ(decodedOf(2), atXL);
  EXPECT_EQ(SharedBitmapCache::sizeUsers(2), 2);
  const PixelSurface pictureA = shownByA;

  // B goes: A still draws the same picture from the same images.
  other.reset();
  EXPECT_EQ(SharedBitmapCache::sizeUsers(2), 1);
  EXPECT_EQ(decodedOf(2), atXL);
  const PixelSurface& again = a.render();
  ASSERT_EQ(again.width(), pictureA.width());
  EXPECT_TRUE(std::equal(again.data(), again.data() + static_cast<size_t>(again.width()) * again.height(),
                         pictureA.data()));
}

TEST(EditorImages, TheLastEditorTakesEveryImageWithIt) {
  {
    Instance a;
    a.useOffscreenEditor();
    a.open(1);
    a.render();
    EXPECT_GT(CBitmap::decodedImages(), 0);
  }
  EXPECT_EQ(SharedBitmapCache::editorCount(), 0);
  EXPECT_EQ(SharedBitmapCache::filledSlots(), 0);
  EXPECT_EQ(CBitmap::decodedImages(), 0);
  EXPECT_EQ(CBitmap::decodedBytes(), 0);
}

// What the window shows when its images decode as they are drawn is what it shows with every
// image decoded before it opened, at each size, and again after the images of a size were
// let go and decoded anew.
class EditorImagesAtSize : public ::testing::TestWithParam<int> {};

PixelSurface pictureOf(Instance& inst, int size, bool decodeFirst) {
  if (decodeFirst) decodeEveryImage(size);
  inst.open(size);
  return inst.render();
}

bool samePixels(const PixelSurface& a, const PixelSurface& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.data(), a.data() + static_cast<size_t>(a.width()) * a.height(), b.data());
}

TEST_P(EditorImagesAtSize, TheWindowLooksTheSameAsWithEveryImageDecodedFirst) {
  const int size = GetParam();
  PixelSurface eager, eagerSetup;
  {
    Instance a;
    a.useOffscreenEditor();
    eager = pictureOf(a, size, true);
    a.setValue(tags::kEditPage, 1);
    eagerSetup = a.render();
  }
  ASSERT_EQ(CBitmap::decodedImages(), 0);
  Instance b;
  b.useOffscreenEditor();
  const PixelSurface lazy = pictureOf(b, size, false);
  ASSERT_EQ(lazy.width(), scaleDesign(1056, size));
  EXPECT_TRUE(samePixels(lazy, eager));
  b.setValue(tags::kEditPage, 1);
  EXPECT_TRUE(samePixels(b.render(), eagerSetup));
  b.setValue(tags::kEditPage, 0);
  // Away to another size and back: this size's images were let go and decode again.
  b.switchTo(size == 0 ? 1 : 0);
  b.render();
  EXPECT_EQ(decodedOf(size), 0);
  b.switchTo(size);
  EXPECT_TRUE(samePixels(b.render(), eager));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorImagesAtSize, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string("MLX").substr(i.param, 1) + (i.param == 2 ? "L" : ""); });

}  // namespace

}  // namespace shared_bitmap_cache_test
