// The editor's controls driven through a frame as a user would: the gestures of the base
// control (drag, Ctrl, Alt with repeat, Shift, double and right click, wheel, cancel) with
// the begin and end edit the frame passes on, and what the knob, the plus/minus display, the
// modulation-depth display and the frame class add.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFrameTw.h"
#include "editor/CPlusMinusDisplay.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/FrameDriver.h"
#include "platform/vst/AEffGUIEditor.h"

namespace control_tw_test {

namespace {

// What the host side hears: begin and end edit from the frame, values and presses from the
// controls, in one list.
struct Journal {
  // One list serves both the editor and the listener, so a test can check the order between the
  // two sources and not just what each of them heard.
  std::vector<std::string> events;
  void add(const std::string& e) { events.push_back(e); }
};

// Holds the journal by reference, so the journal has to outlive it. The index it writes is the
// control's tag, as in "begin 7" for a knob made with tag 7.
class JournalEditor : public AEffGUIEditor {
 public:
  explicit JournalEditor(Journal& j) : AEffGUIEditor(nullptr), journal(j) {}
  void beginEdit(VstInt32 index) override { journal.add("begin " + std::to_string(index)); }
  void endEdit(VstInt32 index) override { journal.add("end " + std::to_string(index)); }
  Journal& journal;
};

class JournalListener : public CControlListenerTw {
 public:
  explicit JournalListener(Journal& j) : journal(j) {}
  void valueChanged(CControl* control) override {
    auto* c = dynamic_cast<CControlTw*>(control);
    // Counts calls, including those that bring no value, so a test can tell that nothing was
    // reported at all from a report without a value.
    ++changes;
    if (c->isStepUp()) journal.add("step +1");
    if (c->isStepDown()) journal.add("step -1");
    int tag = 0;
    float v = 0;
    // One call may carry several changed values when a control has several bindings, so they are
    // drained until none is left. A step leaves nothing to take here, which is why the step tests
    // see "step +1" without a "value" entry.
    while (c->takeChangedValue(tag, v)) {
      values.push_back(v);
      journal.add("value " + std::to_string(tag));
    }
  }
  void onControlMouseDown(CControlTw*, bool right) override { journal.add(right ? "down right" : "down"); }
  void onControlMouseUp(CControlTw*) override { journal.add("up"); }
  // Stores the callback instead of calling it, so the test can play the user's typed reply later
  // through answer. The starting askedValue of -99 lies outside the amounts -1 to 1 and can't pass
  // for a real question.
  bool askValue(float value, bool semitone, ValueAnswer done) override {
    askedValue = value;
    askedSemitone = semitone;
    answer = std::move(done);
    return true;
  }
  Journal& journal;
  std::vector<float> values;
  int changes = 0;
  float askedValue = -99;
  bool askedSemitone = false;
  ValueAnswer answer;
};

class ControlTw : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new CFrame(CRect(0, 0, 400, 300), &editor);
    frame->setPlatformWindow(std::make_unique<BufferedWindow>(400, 300));
    driver = std::make_unique<FrameDriver>(*frame);
  }
  void TearDown() override {
    // The driver was built on a reference to the frame, so it goes first. The frame is counted and
    // is given up with forget, not delete.
    driver.reset();
    frame->forget();
  }
  template <class T>
  T* add(T* control) {
    frame->addView(control);
    return control;
  }
  // The knob covers 100..120 both ways, so the (110, 110) used by the tests is its centre. The
  // strip holds 101 pictures of 20 pixels stacked vertically.
  CMIKnob* knob(int tag = 7, float value = 0.5f) {
    auto strip = std::make_shared<CBitmap>(20, 20 * 101);
    auto* k = add(new CMIKnob(CRect::ofSize(100, 100, 20, 20), &listener, tag, strip, 101));
    k->setValue(value);
    return k;
  }
  // The order of these members matters: editor and listener take a reference to journal when they
  // are built, so journal is declared before them.
  Journal journal;
  JournalEditor editor{journal};
  JournalListener listener{journal};
  CFrame* frame = nullptr;
  std::unique_ptr<FrameDriver> driver;
};

TEST_F(ControlTw, KnobDragMovesHalfTheRangePer120PixelsInsideOneGesture) {
  CMIKnob* k = knob(7, 0.5f);
  driver->drag(110, 110, 110, 70, 4);
  ASSERT_FALSE(listener.values.empty());
  // The full range takes 240 pixels, so 40 pixels up add 0.1667 and the drag ends at about 0.6667.
  EXPECT_NEAR(listener.values.back(), 0.5f + 40.0f / 240.0f, 1e-5f);
  // begin edit, the values, end edit; the listener's press and release inside.
  ASSERT_GE(journal.events.size(), 4u);
  EXPECT_EQ(journal.events[0], "down");
  EXPECT_EQ(journal.events[1], "begin 7");
  EXPECT_EQ(journal.events[journal.events.size() - 2], "end 7");
  EXPECT_EQ(journal.events.back(), "up");
  // The first two and last two entries are the press, begin, end and release checked above. What
  // lies between must be values alone, one for each of the four moves.
  for (size_t i = 2; i + 2 < journal.events.size(); ++i) EXPECT_EQ(journal.events[i], "value 7");
  EXPECT_EQ(listener.values.size(), 4u);
  EXPECT_FALSE(k->isTracking());

  // Shift drags ten times finer; beyond the end the value stops at 1.
  listener.values.clear();
  driver->drag(110, 110, 110, 50, 1, kLButton | kShift);
  // Measured from the value at the press, so it holds wherever the first drag left the knob: 60
  // pixels at 2400 for the full range add 0.025.
  EXPECT_NEAR(listener.values.back(), k->getValueAtMouseDown() + 60.0f / 2400.0f, 1e-5f);
  listener.values.clear();
  // 510 pixels up is more than twice the full range, so the end is passed from any starting value.
  driver->drag(110, 110, 110, -400, 2);
  EXPECT_FLOAT_EQ(listener.values.back(), 1.0f);
}

TEST_F(ControlTw, AClickOrADragBackToTheStartSendsNothing) {
  knob(7, 0.3f);
  driver->click(110, 110);
  driver->press(110, 110);
  driver->move(110, 110);
  driver->release(110, 110);
  EXPECT_TRUE(listener.values.empty());
  EXPECT_EQ(listener.changes, 0);
}

TEST_F(ControlTw, CtrlClickSendsTheDefaultInParameterSpaceAlsoWhenInverted) {
  for (bool inverted : {false, true}) {
    CMIKnob* k = knob(3, 0.9f);
    k->setInverted(inverted);
    // Set again because knob() stored 0.9 before the inversion was switched on.
    k->setValue(0.9f);
    k->setBindingDefault(0.25f, 0);
    listener.values.clear();
    journal.events.clear();
    driver->click(110, 110, kLButton | kControl);
    ASSERT_EQ(listener.values.size(), 1u) << inverted;
    EXPECT_FLOAT_EQ(listener.values[0], 0.25f) << inverted;
    EXPECT_EQ(journal.events, (std::vector<std::string>{"down", "begin 3", "value 3", "end 3", "up"}));
    // The next pass puts a new knob on the same rectangle, so the old one must leave the frame
    // before the clicks are repeated.
    frame->removeView(k);
  }
}

TEST_F(ControlTw, AltClickStepsOnceAndRepeatsEvery200msTillRelease) {
  // Rectangle 100..120: the middle line y = 110 steps down (the comparison is strict).
  struct Case {
    int y;
    bool inverted;
    const char* step;
  };
  for (const Case& c : {Case{105, false, "step +1"}, Case{110, false, "step -1"}, Case{115, false, "step -1"},
                        Case{105, true, "step -1"}}) {
    CMIKnob* k = knob(9, 0.5f);
    k->setInverted(c.inverted);
    journal.events.clear();
    driver->press(110, c.y, kLButton | kAlt);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"down", "begin 9", c.step})) << c.y;
    // Repeats fall at 200 and 400 ms; the next would come at 600. With the step at the press that
    // makes three.
    driver->advance(450);  // two more steps
    driver->move(110, c.y - 50, kLButton | kAlt);  // moving changes nothing
    driver->release(110, c.y - 50);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"down", "begin 9", c.step, c.step, c.step, "end 9", "up"}))
        << c.y;
    // Time for two more repeats passes after the release. The count stays at seven (down, begin,
    // three steps, end, up), so the repeat has stopped.
    driver->advance(450);
    EXPECT_EQ(journal.events.size(), 7u);
    frame->removeView(k);
  }
}

TEST_F(ControlTw, DoubleClickWaitsForTheSecondPressAndAPressThatMovesDrags) {
  // A control with double click enabled: the modulation display. A single click changes nothing.
  auto* d = add(new CModDepthDisp(CRect::ofSize(100, 100, 60, 20), &listener, 4, nullptr));
  d->setValue(0.75f);
  driver->click(120, 110);
  EXPECT_TRUE(d->isDoubleClickPending());
  EXPECT_TRUE(listener.values.empty());
  // The second press within the double-click time: to amount 0, the old amount remembered.
  driver->advance(100);
  // One pixel beside the first click, which still counts as a double click.
  driver->click(121, 110);
  ASSERT_EQ(listener.values.size(), 1u);
  // A value v stands for the amount 2v - 1, so amount 0 is sent as 0.5. The remembered figure is
  // kept as a value too: 0.75, which is the amount 0.5.
  EXPECT_FLOAT_EQ(listener.values[0], 0.5f);
  EXPECT_FLOAT_EQ(d->getRememberedAmount(), 0.75f);
  // After the double-click time a press and a move drag from the press point.
  d->setValue(0.5f);
  // Lets the double-click time run out; otherwise the next press could be taken as the second half
  // of a double click.
  driver->advance(1000);
  listener.values.clear();
  driver->press(120, 110);
  driver->move(120, 100);
  driver->release(120, 100);
  ASSERT_FALSE(listener.values.empty());
  // Ten pixels give an amount of 0.005. Half of that, 0.0025, is added to the value because
  // amounts span -1 to 1 and values 0 to 1.
  EXPECT_NEAR(listener.values.back(), 0.5f + 10 * 0.0005f * 0.5f, 1e-5f);  // amount + 10 x 0.0005
}

TEST_F(ControlTw, WheelIsOneStepForKnobsAndIgnoredByPlainControls) {
  knob(5, 0.5f);
  // Just the sign of the wheel distance counts: 3.5 gives a single step up and -0.2 below a whole
  // step down.
  EXPECT_TRUE(driver->wheel(110, 110, 3.5f));
  EXPECT_EQ(journal.events, (std::vector<std::string>{"begin 5", "step +1", "end 5"}));
  journal.events.clear();
  EXPECT_TRUE(driver->wheel(110, 110, -0.2f));
  EXPECT_EQ(journal.events, (std::vector<std::string>{"begin 5", "step -1", "end 5"}));
  auto* plain = add(new CControlTw(CRect::ofSize(200, 200, 20, 20), &listener, 6));
  journal.events.clear();
  EXPECT_TRUE(driver->wheel(210, 210, 1.0f));
  EXPECT_TRUE(journal.events.empty());
  EXPECT_FALSE(plain->isStepUp());
}

TEST_F(ControlTw, CancelTrackingEndsTheGestureAsARelease) {
  CMIKnob* k = knob(8, 0.5f);
  driver->press(110, 110);
  driver->move(110, 100);
  EXPECT_TRUE(k->isTracking());
  k->cancelTracking();
  EXPECT_FALSE(k->isTracking());
  EXPECT_EQ(journal.events[journal.events.size() - 2], "end 8");
  EXPECT_EQ(journal.events.back(), "up");
  // The gesture is already closed here, so the real release below must not add a second "end" or
  // "up".
  const size_t n = journal.events.size();
  driver->move(110, 50);  // the rest of the drag goes nowhere
  driver->release(110, 50);
  EXPECT_EQ(journal.events.size(), n);
}

TEST_F(ControlTw, SeveralBindingsReportEachChangedValueUnderItsOwnTag) {
  auto* c = add(new CControlTw(CRect::ofSize(10, 10, 20, 20), &listener, 100, 3));
  EXPECT_EQ(c->getKind(), CControlTw::kKindMulti);
  c->setBindingTag(101, 1);
  c->setBindingTag(102, 2);
  // Three bindings have the indexes 0 to 2, so index 9 lands on 2 and tag 555 replaces 102 there.
  c->setBindingTag(555, 9);  // clamped to the last binding
  EXPECT_EQ(c->getBindingTag(2), 555);
  c->setInverted(true);
  // Setting from outside is not an edit: tag 101 is absent from the changed values taken below.
  // Inversion turns 0.2 into the model value 0.8.
  c->setValueForTag(101, 0.2f);
  EXPECT_FLOAT_EQ(c->getModelValue(1), 0.8f);
  // An edit is given in the control's own inverted space, so 0.1 comes out as 1 - 0.1 = 0.9.
  c->setEditValueForTag(555, 0.1f);
  int tag = 0;
  float v = 0;
  ASSERT_TRUE(c->takeChangedValue(tag, v));
  EXPECT_EQ(tag, 555);
  EXPECT_FLOAT_EQ(v, 0.9f);
  EXPECT_FALSE(c->takeChangedValue(tag, v));
}

TEST(CMIKnobFrames, FrameIsTheWholePartOfPositionTimesLastFrame) {
  // 101 pictures are numbered 0 to 100, so position 1 lands on the last one and not past it.
  auto strip = std::make_shared<CBitmap>(10, 10 * 101);
  CMIKnob k(CRect::ofSize(0, 0, 10, 10), nullptr, 0, strip, 101);
  for (auto [v, frameNo] : std::vector<std::pair<float, int>>{{0.0f, 0}, {0.5f, 50}, {1.0f, 100}, {0.00999f, 1}, {0.2f, 20}}) {
    k.setValue(v);
    EXPECT_EQ(k.frameIndex(), frameNo) << v;
  }
}

TEST(CModDepthDispText, SemitonesAndHundredthsOrAPlainAmount) {
  CModDepthDisp d(CRect::ofSize(0, 0, 60, 20), nullptr, 0, nullptr);
  // The text is (2v - 1) times the range, with hundredths of a semitone after the colon. For
  // 0.46875 that is -0.0625 x 24 = -1.5, written "-1:50".
  d.setSemitoneRange(24);
  EXPECT_EQ(d.textFor(0.75f), "12:00");
  EXPECT_EQ(d.textFor(0.25f), "-12:00");
  EXPECT_EQ(d.textFor(0.500625f), "0:03");
  EXPECT_EQ(d.textFor(0.46875f), "-1:50");
  EXPECT_EQ(d.textFor(0.5f), "0:00");
  // Range 0 switches to the bare amount with four decimals: 0.625 becomes 0.2500.
  d.setSemitoneRange(0);
  EXPECT_EQ(d.textFor(0.5f), "0.0000");
  EXPECT_EQ(d.textFor(0.625f), "0.2500");
}

TEST_F(ControlTw, ModDepthCtrlClickTwiceReturnsToTheFormerAmount) {
  auto* d = add(new CModDepthDisp(CRect::ofSize(100, 100, 60, 20), &listener, 4, nullptr));
  d->setValue(0.8f);
  d->setBindingDefault(0.5f, 0);
  driver->click(120, 110, kLButton | kControl);
  ASSERT_EQ(listener.values.size(), 1u);
  EXPECT_FLOAT_EQ(listener.values[0], 0.5f);
  d->setValue(0.5f);  // the synth's answer keeps the remembered amount
  // Keeps the second click from counting as a double click, so that it is judged as a separate
  // Ctrl click.
  driver->advance(1000);
  driver->click(120, 110, kLButton | kControl);
  ASSERT_EQ(listener.values.size(), 2u);
  EXPECT_FLOAT_EQ(listener.values[1], 0.8f);
}

TEST_F(ControlTw, ModDepthDragAcceleratesAwayFromTheMiddle) {
  auto* d = add(new CModDepthDisp(CRect::ofSize(100, 100, 60, 20), &listener, 4, nullptr));
  d->setSemitoneRange(24);
  d->setValue(0.5f);
  // 40 pixels below the middle (110): 2 x 40 - 30 = 50 hundredths down.
  driver->press(120, 110);
  driver->advance(1000);  // past the double-click wait
  driver->move(120, 150);
  driver->release(120, 150);
  ASSERT_FALSE(listener.values.empty());
  // 24 semitones are 2400 hundredths, so 50 down is the amount -0.0208 and the value 0.4896.
  EXPECT_NEAR(listener.values.back(), (1.0f - 50.0f / 2400.0f) * 0.5f, 1e-6f);
}

TEST_F(ControlTw, ModDepthTypedAmountIsScaledClampedAndNonNumbersRefused) {
  auto* d = add(new CModDepthDisp(CRect::ofSize(100, 100, 60, 20), &listener, 4, nullptr));
  d->setSemitoneRange(12);
  d->setRightClickEnabled(true);
  d->setValue(0.75f);
  driver->click(120, 110, kRButton);
  // The question carries the amount, 2 x 0.75 - 1 = 0.5, and not the 6 semitones it makes with a
  // range of 12. The flag tells the listener that a semitone range is in use.
  EXPECT_FLOAT_EQ(listener.askedValue, 0.5f);
  EXPECT_TRUE(listener.askedSemitone);
  ASSERT_TRUE(listener.answer);
  journal.events.clear();
  listener.values.clear();
  const float inf = std::numeric_limits<float>::infinity();
  // Dividing by ten never brings an infinity into range and a NaN has no size to compare, so these
  // must be turned away before any scaling.
  for (float refused : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) d->applyTypedAmount(refused);
  EXPECT_TRUE(listener.values.empty());
  // 250 is read as 0.25: divided by ten until it is an amount; a huge number ends too.
  listener.answer(true, 250.0f);
  ASSERT_EQ(listener.values.size(), 1u);
  EXPECT_FLOAT_EQ(listener.values[0], 0.625f);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"begin 4", "value 4", "end 4"}));
  // Near the largest float: 39 divisions lead to -0.3 and the value 0.35. The rounding adds up
  // over them, hence the wider tolerance.
  d->applyTypedAmount(-3.0e38f);
  EXPECT_NEAR(listener.values.back(), (1.0f - 0.3f) * 0.5f, 1e-5f);
}

TEST_F(ControlTw, PlusMinusClickIsExactlyOneStepAndLightsFor375ms) {
  auto plus = std::make_shared<CBitmap>(10, 20);
  auto minus = std::make_shared<CBitmap>(10, 20);
  // Three areas side by side: text at x 100..160, plus at 160..170, minus at 170..180. The x of
  // each press below picks the area.
  auto* pm = add(new CPlusMinusDisplay(CRect::ofSize(100, 100, 80, 10), &listener, 12, CRect::ofSize(100, 100, 60, 10),
                                       CRect::ofSize(160, 100, 10, 10), CRect::ofSize(170, 100, 10, 10), normalFont(),
                                       kBlackCColor, plus, minus));
  driver->press(165, 105);
  // Small moves while the button is held must neither start a drag nor add a step.
  driver->move(165, 104);
  driver->move(166, 100);
  driver->release(166, 100);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"down", "begin 12", "step +1", "end 12", "up"}));
  // 1 is plus, 2 is minus and 0 means neither is lit. The checks at 370 and 390 ms enclose the 375
  // ms.
  EXPECT_EQ(pm->pressedPart(), 1);
  driver->advance(370);
  EXPECT_EQ(pm->pressedPart(), 1);
  driver->advance(20);
  EXPECT_EQ(pm->pressedPart(), 0);
  journal.events.clear();
  driver->click(175, 105);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"down", "begin 12", "step -1", "end 12", "up"}));
  EXPECT_EQ(pm->pressedPart(), 2);
  // A drag on the text moves the value.
  listener.values.clear();
  driver->drag(120, 105, 120, 95, 1);
  ASSERT_EQ(listener.values.size(), 1u);
  // The steps were just reported and nothing here answered them with a new value, so the drag
  // starts from 0: ten pixels at 0.004 each give 0.04.
  EXPECT_NEAR(listener.values[0], 10 * 0.004f, 1e-6f);
}

TEST(CModulFrameTwParents, AFrameAddedToASecondParentLeavesTheFirst) {
  auto* root = new CModulFrameTw(0, 0, 100, 100, nullptr, "root");
  auto* a = new CModulFrameTw(0, 0, 50, 50, nullptr, "a");
  auto* b = new CModulFrameTw(50, 0, 50, 50, nullptr, "b");
  auto* page = new CModulFrameTw(0, 0, 10, 10, nullptr, "page");
  root->addView(a);
  root->addView(b);
  page->showIn(a);  // the creator's reference stands for the editor's frame table
  // The enclosure is followed through several levels: page sits in a, and a sits in root.
  EXPECT_TRUE(page->isEnclosedBy(root));
  page->showIn(b);
  EXPECT_FALSE(a->isChild(page));
  EXPECT_TRUE(b->isChild(page));
  EXPECT_EQ(page->getParentView(), b);
  EXPECT_EQ(page->getNbReference(), 2);  // the table's and b's, none left over from a
  EXPECT_TRUE(page->isEnclosedBy(b));
  EXPECT_FALSE(page->isEnclosedBy(a));
  EXPECT_FALSE(a->addView(nullptr));
  // Releasing root takes b down with it, and b gives back its reference to page. The creator's own
  // is left, so page is still valid until the forget below.
  root->forget();
  EXPECT_EQ(page->getNbReference(), 1);
  page->forget();
}

}  // namespace

}  // namespace control_tw_test
