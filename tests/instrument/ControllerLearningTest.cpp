// Controller learning with two instances of the plug-in open, as in a project with two tracks:
// the assignments learned in either are all there in the next session. Before, each instance
// stored its own copy of the table when learning ended, so the second to learn dropped what
// the first had learned. And an edit on the controller page survives a resume of the host
// before the page is closed (it was read back from the stored table).
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/shell/QuietHost.h"
#include "voice/ECS3_c.h"

namespace controller_learning_test {

namespace {

constexpr int kEcsMode = tags::kLearnExcluded;               // the controller learn mode's menu
constexpr int kVolume = 1234, kArpVelocity = 1239;           // two controls a user touches
constexpr int kFirstRowMaxPar = tags::kControllerFirst + 4;  // the controller page: first row, "Max Par"

class Instance {
 public:
  Instance() : synth(std::make_unique<Veltrane_c>(&quietHost)) {
    synth->open();
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(64);
    synth->resume();
    synth->runIdle();
  }
  // As the editor sets an entry, then the idle that follows.
  void setEntry(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    {
      Synth::DispatchScope dispatch(*synth);
      synth->setParameterAutomated(entry, float(value - p->desc->min) / float(p->desc->max - p->desc->min));
    }
    synth->runIdle();
  }
  // A controller on channel 1 as a keyboard sends it, then one block played.
  void moveController(int controller, int value) {
    VstMidiEvent cc{};
    cc.type = kVstMidiType;
    cc.byteSize = sizeof cc;
    cc.midiData[0] = char(0xB0);
    cc.midiData[1] = char(controller);
    cc.midiData[2] = char(value);
    VstIntPtr list[3] = {1, 0, reinterpret_cast<VstIntPtr>(&cc)};
    synth->processEvents(reinterpret_cast<VstEvents*>(list));
    std::vector<float> left(64), right(64);
    float* outs[2] = {left.data(), right.data()};
    synth->processReplacing(nullptr, outs, 64);
  }
  // The full sweep of the controller moves the control from one end to the other.
  void expectMoves(int controller, int entry) {
    moveController(controller, 0);
    EXPECT_FLOAT_EQ(synth->getParameter(entry), 0.0f) << controller;
    moveController(controller, 127);
    EXPECT_FLOAT_EQ(synth->getParameter(entry), 1.0f) << controller;
  }
  std::unique_ptr<Veltrane_c> synth;
};

class ControllerLearning : public utiltest::IsolatedSettings {};

}  // namespace

TEST_F(ControllerLearning, WhatEitherOfTwoOpenInstancesLearnedIsKept) {
  struct Case {
    const char* what;
    int secondMode;       // what the second instance does
    bool secondLearns;    // and whether it learns controller 22 for the arpeggiator's velocity
  };
  const Case cases[] = {{"the second learns another control", ECS3_c::ModeLearn, true},
                        {"the second clears a control that has no controller", ECS3_c::ModeClear, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Instance first, second;
    first.setEntry(kEcsMode, ECS3_c::ModeLearn);
    first.synth->parameterTouched(kVolume);
    first.moveController(21, 64);
    first.setEntry(kEcsMode, ECS3_c::ModeOff);

    second.setEntry(kEcsMode, c.secondMode);
    second.synth->parameterTouched(kArpVelocity);
    if (c.secondLearns) second.moveController(22, 64);
    second.setEntry(kEcsMode, ECS3_c::ModeOff);
    second.expectMoves(21, kVolume);

    Instance next;
    next.expectMoves(21, kVolume);
    if (c.secondLearns) next.expectMoves(22, kArpVelocity);
  }
}

TEST_F(ControllerLearning, AnEditOnTheControllerPageOutlivesAResumeAndTheNextLearning) {
  Instance one;
  one.setEntry(kEcsMode, ECS3_c::ModeLearn);
  one.synth->parameterTouched(kVolume);
  one.moveController(21, 64);
  one.setEntry(kEcsMode, ECS3_c::ModeOff);
  // The upper end of the first row's range halved on the page; the host suspends and resumes.
  one.setEntry(kFirstRowMaxPar, 500);
  one.synth->suspend();
  one.synth->resume();
  one.moveController(21, 127);
  EXPECT_NEAR(one.synth->getParameter(kVolume), 0.5f, 0.006f);  // the nearest of its steps
  // Learning another control keeps the edited row as it is.
  one.setEntry(kEcsMode, ECS3_c::ModeLearn);
  one.synth->parameterTouched(kArpVelocity);
  one.moveController(22, 64);
  one.setEntry(kEcsMode, ECS3_c::ModeOff);
  one.moveController(21, 127);
  EXPECT_NEAR(one.synth->getParameter(kVolume), 0.5f, 0.006f);  // the nearest of its steps

  Instance next;
  next.moveController(21, 127);
  EXPECT_NEAR(next.synth->getParameter(kVolume), 0.5f, 0.006f);  // the nearest of its steps
  next.expectMoves(22, kArpVelocity);
}

}  // namespace controller_learning_test
