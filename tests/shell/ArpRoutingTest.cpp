// Notes through an instrument with a chord memory and a sequencer on a synth made in the
// test: what reaches the voice table and the sequencer when channels and mono play mix.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ArpFixture.h"
#include "QuietHost.h"
#include "voice/NoteLengthTable.h"
#include "voice/StepSeq2_c.h"

namespace arp_routing_test {

namespace {

class ArpRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentTempo::set(120.0);
    synth = std::make_unique<ArpSynth>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(48000.0f);
    synth->resume();
    render(64);
    ASSERT_TRUE(synth->isReady());
  }
  void TearDown() override {
    if (synth) synth->close();
  }
  void render(int n) {
    left.assign(static_cast<size_t>(n), 0.0f);
    right.assign(static_cast<size_t>(n), 0.0f);
    float* outs[2] = {left.data(), right.data()};
    synth->processReplacing(nullptr, outs, n);
  }
  void midi(int status, int d1, int d2) {
    const unsigned char b[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(d1),
                                static_cast<unsigned char>(d2)};
    synth->arp.handleMidiMessage(b, true);
  }
  VoiceTable_c& table() { return synth->voiceTable(); }
  // The slot playing a key, or -1.
  int slotOf(int key) {
    for (int i = 0; i < table().slotCount(); ++i)
      if (table().slot(i).state != VoiceFree && table().slot(i).note.note == key) return i;
    return -1;
  }

  std::unique_ptr<ArpSynth> synth;
  std::vector<float> left, right;
};

}  // namespace

TEST_F(ArpRouting, AllNotesOffOnOneChannelLeavesTheOthersReleasable) {
  midi(0x90, 60, 100);  // channel 1
  midi(0x91, 62, 100);  // channel 2
  const int v = slotOf(60);
  ASSERT_GE(v, 0);
  midi(0xB1, 123, 0);
  EXPECT_EQ(table().slot(slotOf(62)).state, VoiceReleased);
  EXPECT_EQ(table().slot(v).state, VoiceHeld);
  midi(0x80, 60, 0);
  EXPECT_EQ(table().slot(v).state, VoiceReleased) << "channel 1's voice stayed held";
  EXPECT_EQ(table().heldCount(), 0);
}

TEST_F(ArpRouting, MonoModOnlyKeyThatGetsItsVoiceBackRunsUntilTheVoiceEnds) {
  StepSeq2_c& seq = *synth->arp.sequencer(0);
  seq.setValue(0, StepSeq2_c::kMode, static_cast<int>(ArpMode::ModOnly));
  synth->arp.setPolyphony(1);
  synth->arp.setMono(true);
  midi(0x90, 60, 100);
  const int v = slotOf(60);
  ASSERT_GE(v, 0);
  midi(0x90, 64, 100);  // takes 60's voice
  midi(0x80, 64, 0);    // hands it back to 60
  ASSERT_EQ(seq.heldCount(), 1);
  EXPECT_EQ(seq.held(0).note.note, 60);
  EXPECT_EQ(seq.held(0).voiceEnded, 0);
  EXPECT_EQ(table().slot(v).state, VoiceHeld);
  EXPECT_EQ(table().slot(v).note.note, 60);
  midi(0x80, 60, 0);
  EXPECT_EQ(seq.heldCount(), 1) << "the key left while its voice still sounds";
  for (int i = 0; i < 8 && table().soundingCount() > 0; ++i) render(64);  // the 256-sample release
  EXPECT_EQ(table().soundingCount(), 0);
  EXPECT_EQ(seq.heldCount(), 1);  // the ended voice stays in its slot while the instrument may still sound
  render(128);
  EXPECT_EQ(table().slot(v).state, VoiceFree);
  EXPECT_EQ(seq.heldCount(), 0);
}

}  // namespace arp_routing_test
