// The base classes in process: defaults of the record, the host-call helpers and the editor
// registration, with a host callback that records what it is asked.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vst/AEffGUIEditor.h"
#include "platform/vst/AudioEffectX.h"

namespace audio_effect_test {

namespace {

// One request to the host. The effect and pointer arguments are not kept, so tests can check the
// opcode and numbers only.
struct Call {
  VstInt32 opcode, index;
  VstIntPtr value;
  float opt;
};
std::vector<Call> gCalls;
// Returned for every opcode alike, so a test sets it before the call whose answer matters.
VstIntPtr gAnswer = 0;

VstIntPtr VSTCALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
  gCalls.push_back({opcode, index, value, opt});
  return gAnswer;
}

class Minimal : public AudioEffectX {
 public:
  using AudioEffectX::AudioEffectX;
  void processReplacing(float**, float**, VstInt32) override {}
  void setParameter(VstInt32 index, float value) override {
    lastIndex = index;
    lastValue = value;
  }
  // Starts at a value no test sends, so a set that never arrives shows up.
  VstInt32 lastIndex = -1;
  float lastValue = -1.0f;
  // Static because the count must outlive the object that effClose deletes.
  static int destroyed;
  ~Minimal() override { ++destroyed; }
};
int Minimal::destroyed = 0;

class AudioEffectBase : public ::testing::Test {
 protected:
  // Runs after fx is constructed, so calls made during construction are dropped too and gCalls[0]
  // is the test's own first call.
  void SetUp() override {
    gCalls.clear();
    gAnswer = 0;
  }
  Minimal fx{&recordingHost, 160, 1241};
};

TEST_F(AudioEffectBase, RecordStartsWithTheHostVisibleDefaults) {
  AEffect* e = fx.getAeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->object, &fx);
  EXPECT_EQ(e->numPrograms, 160);
  EXPECT_EQ(e->numParams, 1241);
  EXPECT_EQ(e->numInputs, 1);
  EXPECT_EQ(e->numOutputs, 2);
  // Compares the whole word, not one bit: no editor flag may be set before an editor is
  // registered.
  EXPECT_EQ(e->flags, effFlagsCanReplacing);
  EXPECT_EQ(e->resvd1, 0);
  EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
  EXPECT_NE(e->dispatcher, nullptr);
  EXPECT_NE(e->process, nullptr);
  EXPECT_NE(e->processReplacing, nullptr);
  EXPECT_EQ(fx.getSampleRate(), 44100.0f);
  EXPECT_EQ(fx.getBlockSize(), 1024);
  EXPECT_EQ(fx.getPlugCategory(), kPlugCategUnknown);
  fx.isSynth();
  EXPECT_EQ(fx.getPlugCategory(), kPlugCategSynth);
  EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
}

TEST_F(AudioEffectBase, SetParameterAutomatedSetsThenTellsTheHost) {
  fx.setParameterAutomated(7, 0.25f);
  EXPECT_EQ(fx.lastIndex, 7);
  EXPECT_EQ(fx.lastValue, 0.25f);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].opcode, audioMasterAutomate);
  EXPECT_EQ(gCalls[0].index, 7);
  EXPECT_EQ(gCalls[0].opt, 0.25f);
}

// The host's answer is inverted: 0 gives true, 1 gives false. Inputs and outputs share one opcode,
// and value tells them apart.
TEST_F(AudioEffectBase, PinConnectedAnswerZeroMeansConnected) {
  gAnswer = 0;
  EXPECT_TRUE(fx.isOutputConnected(3));
  gAnswer = 1;
  EXPECT_FALSE(fx.isOutputConnected(3));
  EXPECT_FALSE(fx.isInputConnected(0));
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].opcode, audioMasterPinConnected);
  EXPECT_EQ(gCalls[0].index, 3);
  EXPECT_EQ(gCalls[0].value, 1);  // output
  EXPECT_EQ(gCalls[2].value, 0);  // input
}

TEST_F(AudioEffectBase, HostCallHelpersUseTheirOpcodes) {
  gAnswer = 1;
  fx.wantEvents();
  fx.updateDisplay();
  fx.beginEdit(5);
  fx.endEdit(5);
  fx.getTimeInfo(kVstTempoValid | kVstTimeSigValid);
  // Opcode and value in the order of the calls above. For the two edit calls value stays 0,
  // because the parameter number travels in index.
  const std::vector<std::pair<VstInt32, VstIntPtr>> expected = {
      {audioMasterWantMidi, 1}, {audioMasterUpdateDisplay, 0}, {audioMasterBeginEdit, 0},
      {audioMasterEndEdit, 0}, {audioMasterGetTime, kVstTempoValid | kVstTimeSigValid}};
  // Stops the test on a size mismatch, before the loop could read past the end of gCalls.
  ASSERT_EQ(gCalls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(gCalls[i].opcode, expected[i].first) << i;
    EXPECT_EQ(gCalls[i].value, expected[i].second) << i;
  }
  EXPECT_EQ(gCalls[2].index, 5);
}

// An answer of 0 is turned into 1, while any other answer, here 2400, comes back unchanged.
TEST_F(AudioEffectBase, MasterVersionZeroMeansVersionOne) {
  gAnswer = 0;
  EXPECT_EQ(fx.getMasterVersion(), 1);
  gAnswer = 2400;
  EXPECT_EQ(fx.getMasterVersion(), 2400);
}

TEST_F(AudioEffectBase, WithoutHostCallbackHelpersAnswerNothing) {
  Minimal alone(nullptr, 1, 1);
  EXPECT_EQ(alone.getTimeInfo(0), nullptr);
  EXPECT_FALSE(alone.updateDisplay());
  // Starts non-empty to show that a failed call still clears the caller's buffer.
  char text[64] = "x";
  EXPECT_FALSE(alone.getHostVendorString(text));
  EXPECT_STREQ(text, "");
  // The value must reach setParameter even with no host to tell.
  alone.setParameterAutomated(1, 0.5f);
  EXPECT_EQ(alone.lastValue, 0.5f);
}

// One dispatcher call carries both settings, the block size in value and the rate in opt, and must
// not call back into the host.
TEST_F(AudioEffectBase, BlockSizeAndSampleRateAreStoredOnly) {
  AEffect* e = fx.getAeffect();
  EXPECT_EQ(e->dispatcher(e, effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f), 1);
  EXPECT_EQ(fx.getBlockSize(), 256);
  EXPECT_EQ(fx.getSampleRate(), 48000.0f);
  EXPECT_TRUE(gCalls.empty());
}

TEST(AudioEffectLife, CloseDeletesTheObject) {
  // Reset because each fixture's Minimal raises the same count when it is destroyed.
  Minimal::destroyed = 0;
  // Must come from new, since effClose deletes it. Neither fx nor e may be used after that call.
  auto* fx = new Minimal(&recordingHost, 1, 1);
  AEffect* e = fx->getAeffect();
  EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(Minimal::destroyed, 1);
}

TEST(AudioEffectLife, GuiEditorRegistersItselfAndDiesWithTheEffect) {
  auto* fx = new Minimal(&recordingHost, 1, 1);
  // The constructor alone attaches the editor, with no setEditor call here.
  auto* editor = new AEffGUIEditor(fx);
  EXPECT_EQ(fx->getEditor(), editor);
  AEffect* e = fx->getAeffect();
  EXPECT_EQ(e->flags & effFlagsHasEditor, effFlagsHasEditor);
  // The dispatcher stores the rectangle's address through its pointer argument. Given null there,
  // it answers 0.
  ERect* r = nullptr;
  EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &r, 0.0f), 1);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, nullptr, 0.0f), 0);
  // Only its address is used, as a non-null parent window.
  int marker = 0;
  EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, &marker, 0.0f), 1);
  EXPECT_TRUE(editor->isOpen());
  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  EXPECT_FALSE(editor->isOpen());
  // Detaching clears the flag but does not delete the editor, so it must be attached again for
  // delete fx to free it.
  fx->setEditor(nullptr);
  EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
  fx->setEditor(editor);
  delete fx;  // deletes the editor too (checked by the sanitizer builds)
}

}  // namespace

}  // namespace audio_effect_test
