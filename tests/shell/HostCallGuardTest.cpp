// Nothing leaves towards the host from a process or parameter call that fails part way: the
// block is silent and the engine free for the next block and for loads; a parameter change
// that fails is dropped.
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"

namespace host_call_guard_test {

using namespace fixture;

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

class FailingSynth : public FixtureSynth {
 public:
  FailingSynth() : FixtureSynth(&quietHost) {}
  void renderInstrument(int slot, int n) override {
    FixtureSynth::renderInstrument(slot, n);
    if (!failRender) return;
    if (float* left = outputPointer(0)) left[0] = 0.5f;  // written before the failure
    throw std::runtime_error("render");
  }
  void setMappedParameter(int index, float value, bool recordUndo) override {
    if (failParameter) throw std::bad_alloc();
    FixtureSynth::setMappedParameter(index, value, recordUndo);
  }
  bool failRender = false;
  bool failParameter = false;
};

TEST(HostCallGuard, AFailedBlockIsSilentAndLeavesTheEngineFree) {
  auto synth = std::make_unique<FailingSynth>();
  synth->setSampleRate(48000.0f);
  synth->setBlockSize(64);
  synth->resume();
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  float* outs[2] = {l.data(), r.data()};
  synth->processReplacing(nullptr, outs, 64);  // the first block counts the outputs
  synth->processReplacing(nullptr, outs, 64);
  ASSERT_TRUE(synth->isReady());
  const int renders = synth->renders;
  synth->failRender = true;
  l.assign(64, 1.0f);
  r.assign(64, 1.0f);
  EXPECT_NO_THROW(synth->processReplacing(nullptr, outs, 64));
  EXPECT_EQ(synth->renders, renders + 1);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(l[i], 0.0f) << i;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(r[i], 0.0f) << i;
  EXPECT_FALSE(synth->isBusy());
  synth->failRender = false;
  synth->processReplacing(nullptr, outs, 64);
  EXPECT_EQ(synth->renders, renders + 2);
}

TEST(HostCallGuard, AFailedParameterChangeIsDropped) {
  auto synth = std::make_unique<FailingSynth>();
  synth->resume();
  const float before = synth->getParameter(kEntryInteger);
  synth->failParameter = true;
  EXPECT_NO_THROW(synth->setParameter(kEntryInteger, before < 0.5f ? 0.75f : 0.25f));
  EXPECT_EQ(synth->getParameter(kEntryInteger), before);
  synth->failParameter = false;
  synth->setParameter(kEntryInteger, before < 0.5f ? 0.75f : 0.25f);
  EXPECT_NE(synth->getParameter(kEntryInteger), before);
}

}  // namespace

}  // namespace host_call_guard_test
