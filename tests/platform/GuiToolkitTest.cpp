// The GUI toolkit without a window system: the view tree, events, timers, menus, the value
// entry and edits reaching the host, drawn into the offscreen window through the platform's
// draw context and checked by pixel regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CAnimKnob.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/CVTimer.h"
#include "platform/gui/CValueEntry.h"
#include "platform/gui/FrameDriver.h"
#include "platform/gui/InvalidRectList.h"
#include "platform/gui/PngCodec.h"
#include "platform/vst/AEffGUIEditor.h"
#include "platform/vst/AudioEffectX.h"
#include "tests/platform/PopupInk.h"

namespace gui_toolkit_test {

namespace {

constexpr CColor kBack{10, 20, 30};

// A film strip whose frame i is filled with red = i, so a region tells which frame it shows.
CBitmapRef makeStrip(int frames, int side) {
  auto bmp = std::make_shared<CBitmap>(side, side * frames);
  for (int f = 0; f < frames; ++f) {
    const uint32_t v = PixelSurface::premultiply(CColor(static_cast<uint8_t>(f), 200, 7));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) bmp->pixels().at(x, f * side + y) = v;
  }
  return bmp;
}

// Statistics of a region: how many pixels differ from a colour, and the extent of those.
struct Region {
  int count = 0;
  CRect box;
};
Region pixelsNot(const PixelSurface& px, const CRect& r, const CColor& c) {
  Region out;
  const uint32_t v = PixelSurface::premultiply(c);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (px.at(x, y) != v) {
        ++out.count;
        out.box = out.box.unite(CRect(x, y, x + 1, y + 1));
      }
  return out;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new CFrame(CRect(0, 0, 320, 200), nullptr);
    frame->setBackgroundColor(kBack);
    frame->setPlatformWindow(std::make_unique<BufferedWindow>(320, 200));
    driver = std::make_unique<FrameDriver>(*frame);
  }
  void TearDown() override {
    driver.reset();
    frame->forget();
  }
  CFrame* frame = nullptr;
  std::unique_ptr<FrameDriver> driver;
};

TEST_F(Frame, KnobShowsTheFrameOfItsValue) {
  auto* knob = new CAnimKnob(CRect::ofSize(20, 30, 40, 40), nullptr, 1, 101, makeStrip(101, 40));
  frame->addView(knob);
  struct Case {
    float value;
    int frame;
  };
  for (const Case c : {Case{0.5f, 50}, Case{0.0f, 0}, Case{1.0f, 100}, Case{0.123f, 12}, Case{0.996f, 100}}) {
    knob->setValue(c.value);
    EXPECT_EQ(knob->frameIndex(), c.frame) << c.value;
    const PixelSurface& px = driver->render();
    // Every pixel of the knob shows that one frame, and nothing around it is touched.
    EXPECT_EQ(pixelsNot(px, knob->getViewSize(), CColor(static_cast<uint8_t>(c.frame), 200, 7)).count, 0) << c.value;
    EXPECT_EQ(pixelsNot(px, CRect(0, 0, 320, 30), kBack).count, 0);
    EXPECT_EQ(pixelsNot(px, CRect(0, 70, 320, 200), kBack).count, 0);
  }
}

TEST_F(Frame, TwoStateButtonShowsItsSecondHalfWhenOn) {
  auto bmp = std::make_shared<CBitmap>(30, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) bmp->pixels().at(x, y) = PixelSurface::premultiply(y < 20 ? CColor(0, 0, 255) : CColor(0, 255, 0));
  auto* button = new COnOffButton(CRect::ofSize(100, 50, 30, 20), nullptr, 2, bmp);
  frame->addView(button);
  EXPECT_EQ(pixelsNot(driver->render(), button->getViewSize(), CColor(0, 0, 255)).count, 0);
  driver->click(110, 60);
  EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
  EXPECT_EQ(pixelsNot(driver->render(), button->getViewSize(), CColor(0, 255, 0)).count, 0);
  driver->click(110, 60);
  EXPECT_EQ(pixelsNot(driver->render(), button->getViewSize(), CColor(0, 0, 255)).count, 0);
}

TEST_F(Frame, TextIsDrawnInsideItsRectangle) {
  const CRect r = CRect::ofSize(40, 60, 200, 24);
  auto* label = new CTextLabel(r, "Veltrane 0.50 dB", makeFont("Arial", 16));
  label->setFontColor(kWhiteCColor);
  frame->addView(label);
  const PixelSurface& px = driver->render();
  const Region ink = pixelsNot(px, r, kBack);
  EXPECT_GT(ink.count, 100);
  EXPECT_EQ(pixelsNot(px, CRect(0, 0, 320, 60), kBack).count, 0);
  EXPECT_EQ(pixelsNot(px, CRect(0, 84, 320, 200), kBack).count, 0);
  // Centred both ways within a pixel or two.
  EXPECT_NEAR((ink.box.left + ink.box.right) / 2.0, (r.left + r.right) / 2.0, 2.0);
  EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2.0, (r.top + r.bottom) / 2.0, 3.0);
  // A text longer than its rectangle is cut at the rectangle.
  label->setText("a very long line of text that does not fit into the rectangle at all");
  const PixelSurface& cut = driver->render();
  EXPECT_EQ(pixelsNot(cut, CRect(0, 0, r.left, 200), kBack).count, 0);
  EXPECT_EQ(pixelsNot(cut, CRect(r.right, 0, 320, 200), kBack).count, 0);
  // A text whose line is taller than its rectangle is drawn all the same (GDI+ drops such a
  // line when it lays the text out in the rectangle), cut at its top and bottom.
  const CRect low = CRect::ofSize(40, 60, 200, 14);
  label->setViewSize(low);
  label->setFont(makeFont("Arial", 24));
  label->setText("Compressor 24 px");
  const PixelSurface& tall = driver->render(true);
  const Region cell = pixelsNot(tall, low, kBack);
  EXPECT_GT(cell.count, 200);
  EXPECT_EQ(pixelsNot(tall, CRect(0, 0, 320, low.top), kBack).count, 0);
  EXPECT_EQ(pixelsNot(tall, CRect(0, low.bottom, 320, 200), kBack).count, 0);
  EXPECT_LE(cell.box.top, low.top + 1);
  EXPECT_GE(cell.box.bottom, low.bottom - 1);
}

TEST_F(Frame, StringWidthGrowsWithTextAndSize) {
  BufferedWindow w(10, 10);
  PixelSurface px(10, 10);
  auto dc = createDrawContext(px);
  dc->setFont(makeFont("Arial", 12));
  const int w12 = dc->getStringWidth("Cutoff");
  dc->setFont(makeFont("Arial", 24));
  const int w24 = dc->getStringWidth("Cutoff");
  EXPECT_GT(w12, 20);
  EXPECT_NEAR(w24, 2 * w12, 2);
  EXPECT_EQ(dc->getStringWidth(""), 0);
}

TEST_F(Frame, OnlyDirtyViewsAreRepainted) {
  struct Recorder : BufferedWindow {
    using BufferedWindow::BufferedWindow;
    void idle() override { last = paintInvalid(); }
    std::vector<CRect> last;
  };
  auto rec = std::make_unique<Recorder>(320, 200);
  Recorder* w = rec.get();
  frame->setPlatformWindow(std::move(rec));
  auto* a = new CAnimKnob(CRect::ofSize(10, 10, 20, 20), nullptr, 1, 11, makeStrip(11, 20));
  auto* b = new CAnimKnob(CRect::ofSize(200, 100, 20, 20), nullptr, 2, 11, makeStrip(11, 20));
  frame->addView(a);
  frame->addView(b);
  driver->idle();
  driver->idle();
  EXPECT_TRUE(w->last.empty());
  b->setValue(0.7f);
  driver->idle();
  ASSERT_EQ(w->last.size(), 1u);
  EXPECT_EQ(w->last[0], b->getViewSize());
}

TEST(InvalidRectList, MergesOnlyWhenTheUnionIsNoLarger) {
  InvalidRectList l;
  l.add(CRect(0, 0, 10, 10));
  l.add(CRect(10, 0, 20, 10));  // adjacent: union = both areas
  ASSERT_EQ(l.get().size(), 1u);
  EXPECT_EQ(l.get()[0], CRect(0, 0, 20, 10));
  l.add(CRect(100, 100, 110, 110));  // far away: kept apart
  EXPECT_EQ(l.get().size(), 2u);
  l.add(CRect(5, 5, 105, 105));  // the union would be larger than the parts: kept apart
  EXPECT_EQ(l.get().size(), 3u);
  l.add(CRect(0, 0, 110, 110));  // covers them all: everything merges
  ASSERT_EQ(l.get().size(), 1u);
  EXPECT_EQ(l.get()[0], CRect(0, 0, 110, 110));
}

// Records what a view receives.
struct Probe : CView {
  using CView::CView;
  CMouseEventResult onMouseDown(CPoint& p, int b) override { log.push_back("down " + str(p, b)); return result; }
  CMouseEventResult onMouseUp(CPoint& p, int b) override { log.push_back("up " + str(p, b)); return kMouseEventHandled; }
  CMouseEventResult onMouseMoved(CPoint& p, int b) override { log.push_back("move " + str(p, b)); return kMouseEventHandled; }
  CMouseEventResult onMouseEntered(CPoint&, int) override { log.push_back("enter"); return kMouseEventHandled; }
  CMouseEventResult onMouseExited(CPoint&, int) override { log.push_back("exit"); return kMouseEventHandled; }
  int onKeyDown(VstKeyCode& k) override { log.push_back("key " + std::to_string(k.character)); return 1; }
  bool notify(CView*, const char* m) override { log.push_back(m); return true; }
  static std::string str(const CPoint& p, int b) { return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(b); }
  std::vector<std::string> log;
  CMouseEventResult result = kMouseEventHandled;
};

TEST_F(Frame, ViewTreeAndMouseDispatch) {
  auto* inner = new CViewContainer(CRect::ofSize(100, 50, 100, 100));
  frame->addView(inner);
  auto* probe = new Probe(CRect::ofSize(10, 10, 20, 20));
  inner->addView(probe);
  // A view added elsewhere leaves its old parent first.
  auto* other = new CViewContainer(CRect::ofSize(0, 0, 50, 50));
  frame->addView(other);
  other->addView(probe);
  EXPECT_FALSE(inner->isChild(probe));
  EXPECT_TRUE(other->isChild(probe));
  EXPECT_EQ(probe->getNbReference(), 1);
  inner->addView(probe);
  EXPECT_EQ(inner->getNbViews(), 1);
  EXPECT_EQ(other->getNbViews(), 0);

  // Points arrive in the parent's coordinates; the press captures moves and the release.
  driver->press(115, 65, kLButton | kShift);
  driver->move(300, 190, kLButton);
  driver->release(300, 190, kLButton);
  // Hover: entering, moving and leaving the view with no button.
  driver->move(112, 62, 0);
  driver->move(5, 5, 0);
  const std::vector<std::string> expect{"down 15,15 18", "move 200,140 2", "up 200,140 2", "enter", "move 12,12 0", "exit"};
  EXPECT_EQ(probe->log, expect);

  // A second press at the same spot within the double-click time carries the double-click bit.
  driver->advance(1000);
  probe->log.clear();
  driver->click(115, 65);
  driver->advance(100);
  driver->click(116, 66);
  driver->advance(1000);
  driver->click(116, 66);
  ASSERT_EQ(probe->log.size(), 6u);  // three down/up pairs
  EXPECT_EQ(probe->log[0], "down 15,15 2");
  EXPECT_EQ(probe->log[2], "down 16,16 1026");
  EXPECT_EQ(probe->log[4], "down 16,16 2");

  // Keys go to the focus view.
  probe->log.clear();
  EXPECT_FALSE(driver->keyDown('a'));
  frame->setFocusView(probe);
  EXPECT_TRUE(driver->keyDown('a'));
  EXPECT_EQ(probe->log, std::vector<std::string>{"key 97"});
  // Removing a captured view drops the capture.
  driver->press(115, 65);
  EXPECT_EQ(frame->getMouseCapture(), probe);
  inner->removeView(probe);
  EXPECT_EQ(frame->getMouseCapture(), nullptr);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  driver->release(115, 65);
}

TEST_F(Frame, TimersFireOnTheDriversClock) {
  auto* probe = new Probe(CRect::ofSize(0, 0, 10, 10));
  frame->addView(probe);
  CVTimer repeating(probe, 200);
  ASSERT_TRUE(repeating.start());
  driver->advance(190);
  EXPECT_TRUE(probe->log.empty());
  driver->advance(10);
  EXPECT_EQ(probe->log.size(), 1u);
  driver->advance(400);
  EXPECT_EQ(probe->log.size(), 3u);
  repeating.stop();
  driver->advance(400);
  EXPECT_EQ(probe->log.size(), 3u);
  CVTimer once(probe, 50, false);
  once.start();
  driver->advance(500);
  EXPECT_EQ(probe->log.size(), 4u);
  EXPECT_FALSE(once.isRunning());
  // A timer of a view outside any frame does not start.
  Probe loose(CRect(0, 0, 1, 1));
  CVTimer none(&loose, 10);
  EXPECT_FALSE(none.start());
}

struct Listener : CControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); last = c; }
  std::vector<float> values;
  CControl* last = nullptr;
};

TEST_F(Frame, OptionMenuWithSubmenuThroughTheBuiltInPopup) {
  Listener l;
  auto* menu = new COptionMenu(CRect::ofSize(20, 20, 80, 16), &l, 7);
  menu->addEntry("Sine");
  menu->addEntry("Saw");
  auto* more = new COptionMenu(CRect(), nullptr, -1);
  more->addEntry("Pulse 10%");
  more->addEntry("Pulse 25%");
  menu->addEntry(more, "Pulse");
  frame->addView(menu);
  driver->click(30, 25);
  auto* popup = dynamic_cast<CMenuPopupView*>(frame->getModalView());
  ASSERT_NE(popup, nullptr);
  const CRect col = popup->getColumns()[0].rect;
  EXPECT_EQ(col.top, 36);  // opens below the control
  // Hover the submenu entry (third row), then pick its second entry.
  const CRect third = popup->entryRect(0, 2);
  driver->move(third.left + 10, third.top + 5, 0);
  ASSERT_EQ(popup->getColumns().size(), 2u);
  const CRect pulse25 = popup->entryRect(1, 1);
  driver->click(pulse25.left + 10, pulse25.top + 5);
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_EQ(menu->getLastMenu(), more);
  EXPECT_EQ(menu->getLastIndex(), 1);
  EXPECT_EQ(l.values.size(), 1u);
  EXPECT_EQ(menu->getCurrent(), 0);  // a submenu choice leaves the own entry
  driver->idle();
  EXPECT_EQ(frame->getNbViews(), 1);  // the pop-up is gone from the tree
  // Own entry; Escape closes without a choice.
  driver->click(30, 25);
  popup = dynamic_cast<CMenuPopupView*>(frame->getModalView());
  ASSERT_NE(popup, nullptr);
  const CRect saw = popup->entryRect(0, 1);
  driver->click(saw.left + 10, saw.top + 5);
  EXPECT_EQ(menu->getCurrent(), 1);
  EXPECT_FLOAT_EQ(menu->getValue(), 0.5f);
  driver->click(30, 25);
  EXPECT_TRUE(driver->keyDown(0, VKEY_ESCAPE));
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_EQ(l.values.size(), 2u);
}

// The pop-up's rows and widths follow its font, at every text size and on both draw
// contexts: each entry's text is drawn whole inside its own row. A menu with more entries
// than the window holds opens in blocks of rows side by side, and scrolls when even those do
// not fit; its boxes stay inside the window and every entry can be reached and chosen.
TEST_F(Frame, MenuPopupRowsAndWidthFollowTheFontAndStayInTheWindow) {
  Listener l;
  auto* menu = new COptionMenu(CRect::ofSize(20, 20, 80, 16), &l, 7);
  for (const char* t : {"COMPRESSOR", "LP+18", "Copy", "mono", "Wwwwwwww", "g j p q y"}) menu->addEntry(t);
  auto* more = new COptionMenu(CRect(), nullptr, -1);
  for (int i = 0; i < 14; ++i) more->addEntry("Dest " + std::to_string(i + 1));
  menu->addEntry(more, "Many");
  frame->addView(menu);
  struct Case {
    int size;
    bool blocks;   // the submenu opens in blocks side by side
    bool scrolls;  // and scrolls
  };
  for (const Case k : {Case{8, false, false}, Case{12, true, false}, Case{16, true, false}, Case{24, true, true},
                       Case{32, false, true}}) {
    SCOPED_TRACE(k.size);
    menu->setPopupFont(makeFont("Arial", k.size));
    driver->click(30, 25);
    auto* popup = dynamic_cast<CMenuPopupView*>(frame->getModalView());
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->getRowHeight(), k.size + k.size / 4);
    std::vector<std::string> faults;
    auto look = [&](int column) {
      const PixelSurface& px = driver->render(true);
      for (const std::string& f : popupink::faults(px, *popup, "size " + std::to_string(k.size), column))
        faults.push_back(f);
    };
    // Scrolls box `column` down with its lower arrow row until entry `index` shows, looking at
    // the box on the way; answers which entries were shown.
    auto reveal = [&](int column, int index, int count) {
      std::vector<bool> shown(static_cast<size_t>(count), false);
      for (int step = 0; step <= count; ++step) {
        look(column);
        for (int i = 0; i < count; ++i)
          shown[static_cast<size_t>(i)] = shown[static_cast<size_t>(i)] || !popup->entryRect(column, i).isEmpty();
        const CRect down = popup->arrowRect(column, false);
        if (!popup->entryRect(column, index).isEmpty() || down.isEmpty()) break;
        driver->click(down.left + down.width() / 2, down.top + down.height() / 2);
      }
      return shown;
    };
    const std::vector<bool> mainShown = reveal(0, 6, 7);
    EXPECT_EQ(std::count(mainShown.begin(), mainShown.end(), true), 7);
    const CRect many = popup->entryRect(0, 6);
    ASSERT_FALSE(many.isEmpty());
    driver->move(many.left + 4, many.top + many.height() / 2, 0);
    ASSERT_EQ(popup->getColumns().size(), 2u);
    const CMenuPopupView::Column& sub = popup->getColumns()[1];
    EXPECT_EQ(sub.blocks > 1, k.blocks);
    EXPECT_EQ(sub.scrolls, k.scrolls);
    const std::vector<bool> shown = reveal(1, 13, 14);
    for (const std::string& f : faults) ADD_FAILURE() << f;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), true), 14);
    const CRect last = popup->entryRect(1, 13);
    ASSERT_FALSE(last.isEmpty());
    driver->click(last.left + last.width() / 2, last.top + last.height() / 2);
    EXPECT_EQ(menu->getLastMenu(), more);
    EXPECT_EQ(menu->getLastIndex(), 13);
    EXPECT_EQ(frame->getModalView(), nullptr);
    driver->idle();
  }
}

TEST_F(Frame, MenuPopupCanBeReplaced) {
  Listener l;
  auto* menu = new COptionMenu(CRect::ofSize(20, 20, 80, 16), &l, 7);
  menu->addEntry("A");
  menu->addEntry("B");
  menu->addEntry("C");
  frame->addView(menu);
  CPoint at;
  frame->setMenuPopup([&](COptionMenu& m, const CPoint& where) {
    at = where;
    m.choose(&m, 2);
  });
  driver->click(30, 25);
  EXPECT_EQ(at, CPoint(20, 36));
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_FLOAT_EQ(menu->getValue(), 1.0f);
}

TEST_F(Frame, ValueEntryIsModalAndTypesAValue) {
  auto* probe = new Probe(CRect::ofSize(0, 0, 320, 200));
  frame->addView(probe);
  std::vector<std::pair<bool, std::string>> results;
  auto done = [&](bool ok, const std::string& t) { results.emplace_back(ok, t); };
  frame->askValue("0.5000", done);
  auto* entry = dynamic_cast<CValueEntry*>(frame->getModalView());
  ASSERT_NE(entry, nullptr);
  driver->click(5, 5);  // outside the box: nothing reaches the view below
  EXPECT_TRUE(probe->log.empty());
  EXPECT_TRUE(driver->keyDown('1'));  // the selected text is replaced
  EXPECT_TRUE(driver->keyDown('2'));
  EXPECT_TRUE(driver->keyDown(':'));
  EXPECT_TRUE(driver->keyDown('x'));  // not part of a number: swallowed
  EXPECT_TRUE(driver->keyDown('5'));
  EXPECT_TRUE(driver->keyDown(0, VKEY_BACK));
  EXPECT_TRUE(driver->keyDown('0'));
  EXPECT_EQ(entry->getText(), "12:0");
  const PixelSurface& px = driver->render();
  EXPECT_GT(pixelsNot(px, entry->editRect().inset(2, 2), CColor(0x0e, 0x12, 0x14)).count, 20);
  EXPECT_TRUE(driver->keyDown(0, VKEY_RETURN));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(true, std::string("12:0")));
  EXPECT_EQ(frame->getModalView(), nullptr);
  // "SET" confirms; Escape cancels with the initial text.
  frame->askValue("3", done);
  entry = dynamic_cast<CValueEntry*>(frame->getModalView());
  const CRect set = entry->buttonRect();
  driver->click(set.left + 5, set.top + 5);
  frame->askValue("3", done);
  driver->keyDown('9');
  driver->keyDown(0, VKEY_ESCAPE);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], std::make_pair(true, std::string("3")));
  EXPECT_EQ(results[2], std::make_pair(false, std::string("3")));
  driver->idle();
  EXPECT_EQ(frame->getNbViews(), 1);
}

// ---- Edits reach the host ------------------------------------------------------------------

struct HostCall {
  VstInt32 opcode, index;
  float opt;
};
std::vector<HostCall> gHostCalls;
VstIntPtr VSTCALLBACK editHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt) {
  if (opcode == audioMasterCanDo) return ptr && std::string(static_cast<const char*>(ptr)) == "sizeWindow";
  gHostCalls.push_back({opcode, index, opt});
  return 1;
}

class EditFx : public AudioEffectX {
 public:
  EditFx() : AudioEffectX(&editHost, 1, 4) {}
  void processReplacing(float**, float**, VstInt32) override {}
};

// The editor's listener: sends each change to the host as an automated parameter.
struct AutomatingListener : CControlListener {
  explicit AutomatingListener(AudioEffect& fx) : fx(fx) {}
  void valueChanged(CControl* c) override { fx.setParameterAutomated(c->getTag(), c->getValue()); }
  AudioEffect& fx;
};

TEST(GuiEdits, BeginAndEndEditReachTheHostAroundADrag) {
  gHostCalls.clear();
  EditFx fx;
  auto* editor = new AEffGUIEditor(&fx);  // owned by the effect
  AutomatingListener listener(fx);
  CFrame frame(CRect(0, 0, 200, 200), editor);
  frame.remember();  // on the stack: the extra reference keeps forget from deleting it
  frame.setPlatformWindow(std::make_unique<BufferedWindow>(200, 200));
  auto* knob = new CAnimKnob(CRect::ofSize(50, 50, 40, 40), &listener, 3, 101, makeStrip(101, 40));
  knob->setValue(0.25f);
  frame.addView(knob);
  FrameDriver driver(frame);
  driver.drag(70, 70, 70, 30, 4);  // 40 pixels up: +0.2
  EXPECT_FLOAT_EQ(knob->getValue(), 0.45f);
  ASSERT_GE(gHostCalls.size(), 3u);
  EXPECT_EQ(gHostCalls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(gHostCalls.front().index, 3);
  EXPECT_EQ(gHostCalls.back().opcode, audioMasterEndEdit);
  EXPECT_EQ(gHostCalls.back().index, 3);
  for (size_t i = 1; i + 1 < gHostCalls.size(); ++i) {
    EXPECT_EQ(gHostCalls[i].opcode, audioMasterAutomate);
    EXPECT_EQ(gHostCalls[i].index, 3);
  }
  EXPECT_EQ(gHostCalls.size(), 6u);  // begin, four steps of 10 pixels, end
  EXPECT_FLOAT_EQ(gHostCalls[gHostCalls.size() - 2].opt, 0.45f);
  // One wheel step is a gesture of its own; Ctrl-click sets the default.
  gHostCalls.clear();
  EXPECT_TRUE(driver.wheel(60, 60, 1.0f));
  ASSERT_EQ(gHostCalls.size(), 3u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterBeginEdit);
  EXPECT_FLOAT_EQ(gHostCalls[1].opt, 0.46f);
  EXPECT_EQ(gHostCalls[2].opcode, audioMasterEndEdit);
  gHostCalls.clear();
  driver.click(60, 60, kLButton | kControl);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
  ASSERT_EQ(gHostCalls.size(), 3u);
  EXPECT_EQ(frame.getEditDepth(), 0);
  // The editor resizes through the host.
  gHostCalls.clear();
  editor->open(nullptr);
  EXPECT_TRUE(editor->sizeWindow(300, 250));
  ASSERT_EQ(gHostCalls.size(), 1u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterSizeWindow);
  EXPECT_EQ(gHostCalls[0].index, 300);
  frame.removeAll();
}

TEST(PngCodec, RoundTripKeepsPremultipliedPixelsAndRejectsTruncation) {
  PixelSurface px(7, 3);
  px.at(0, 0) = PixelSurface::premultiply(CColor(255, 128, 0, 255));
  px.at(1, 0) = PixelSurface::premultiply(CColor(200, 100, 50, 128));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(PngCodec::encode(px, bytes));
  PixelSurface back;
  ASSERT_TRUE(PngCodec::decode(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.width(), 7);
  EXPECT_EQ(back.at(0, 0), px.at(0, 0));
  EXPECT_EQ(back.at(1, 0), px.at(1, 0));
  EXPECT_EQ(back.at(6, 2), 0u);
  for (size_t cut : {size_t{0}, size_t{7}, size_t{40}, bytes.size() - 13}) {
    EXPECT_FALSE(PngCodec::decode(bytes.data(), cut, back)) << cut;
  }
}

}  // namespace

}  // namespace gui_toolkit_test
