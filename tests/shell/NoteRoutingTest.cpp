// Note routing and note logic on a synth made in the test: key folding, mono last-note
// priority with legato, the sustain pedal, controllers, all-notes-off per channel, mute,
// solo and choke, voice endings, the test keyboard and the free-running clock.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NotesFixture.h"
#include "QuietHost.h"

namespace note_routing_test {

namespace {

class Notes : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<NotesSynth>(&quietHost, slots());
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
  virtual int slots() const { return 1; }

  void render(int n) {
    left.assign(static_cast<size_t>(n), 0.0f);
    right.assign(static_cast<size_t>(n), 0.0f);
    float* outs[2] = {left.data(), right.data()};
    synth->processReplacing(nullptr, outs, n);
  }
  void midi(int status, int d1, int d2, int slot = 0) {
    const unsigned char b[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(d1),
                                static_cast<unsigned char>(d2)};
    inst(slot).handleMidiMessage(b, true);
  }
  void on(int key, int velocity = 100, int channel = 0, int slot = 0) { midi(0x90 + channel, key, velocity, slot); }
  void off(int key, int channel = 0, int slot = 0) { midi(0x80 + channel, key, 0, slot); }
  void cc(int controller, int value, int channel = 0) { midi(0xB0 + channel, controller, value); }
  NotesInstrument& inst(int slot = 0) { return slot == 0 ? synth->instrument : synth->extra[slot - 1]; }
  VoiceTable_c& table() { return synth->voiceTable(); }
  int held() { return table().heldCount(); }
  int sounding() { return table().soundingCount(); }
  // The slot of the only voice in a state, or -1.
  int slotIn(VoiceState state) {
    int found = -1;
    for (int i = 0; i < table().slotCount(); ++i)
      if (table().slot(i).state == state) found = found < 0 ? i : -2;
    return found;
  }

  std::unique_ptr<NotesSynth> synth;
  std::vector<float> left, right;
};

class FourSlots : public Notes {
  int slots() const override { return 4; }
};

}  // namespace

TEST_F(Notes, KeysAboveTheRangeFoldDownByOctaves) {
  const struct {
    int key, plays;
  } cases[] = {{127, 115}, {121, 109}, {120, 120}, {60, 60}, {0, 0}};
  for (const auto& c : cases) {
    on(c.key);
    const int v = slotIn(VoiceHeld);
    ASSERT_GE(v, 0) << c.key;
    EXPECT_EQ(table().slot(v).note.note, c.plays) << c.key;
    EXPECT_EQ(synth->tones[v].playedNote().note, c.plays) << c.key;
    off(c.key);  // the note-off folds the same way and finds the voice
    EXPECT_EQ(held(), 0) << c.key;
    synth->callAllVoicesOff();
  }
  EXPECT_EQ(Instrument_c::foldKey(133), 109);
  EXPECT_EQ(Instrument_c::foldKey(132), 120);
  EXPECT_EQ(Instrument_c::foldKey(-1), 11);
  EXPECT_EQ(Instrument_c::foldKey(-12), 0);
}

TEST_F(Notes, MonoHandsTheVoiceBackToTheHeldKeyInLegato) {
  inst().setPolyphony(1);
  inst().setMono(true);
  on(60, 90);
  const int v = slotIn(VoiceHeld);
  ASSERT_GE(v, 0);
  const int32_t idA = table().slot(v).note.noteId;
  CosineTone& tone = synth->tones[v];
  EXPECT_FALSE(tone.lastLegato);

  on(64, 110);  // B takes A's voice over
  EXPECT_EQ(slotIn(VoiceHeld), v);
  EXPECT_EQ(sounding(), 1);
  EXPECT_EQ(tone.playedNote().note, 64);
  EXPECT_TRUE(tone.lastLegato);
  EXPECT_TRUE(tone.lastRetrigger);

  off(64);  // A comes back with its own velocity and id, without a new attack
  EXPECT_EQ(slotIn(VoiceHeld), v);
  EXPECT_EQ(sounding(), 1);
  EXPECT_EQ(tone.playedNote().note, 60);
  EXPECT_EQ(tone.playedNote().velocity, 90);
  EXPECT_EQ(tone.playedNote().noteId, idA);
  EXPECT_TRUE(tone.lastLegato);
  EXPECT_EQ(tone.starts, 3);

  off(60);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(table().slot(v).state, VoiceReleased);
  EXPECT_EQ(inst().keyDownTime(60), -1);
}

TEST_F(Notes, MonoReleaseOfAnOlderKeyKeepsTheNewestPlaying) {
  inst().setPolyphony(1);
  inst().setMono(true);
  on(60);
  on(64);
  off(60);
  const int v = slotIn(VoiceHeld);
  ASSERT_GE(v, 0);
  EXPECT_EQ(synth->tones[v].playedNote().note, 64);
  off(64);
  EXPECT_EQ(held(), 0);
}

TEST_F(Notes, PolyphonyIsLimitedToZeroAndTheMaximum) {
  inst().setPolyphony(-3);
  EXPECT_EQ(inst().polyphony(), 0);
  on(60);
  EXPECT_EQ(sounding(), 0);  // an instrument with no voices plays nothing
  inst().setPolyphony(1000);
  EXPECT_EQ(inst().polyphony(), NotesSynth::kVoiceCount);
}

TEST_F(Notes, SustainPedalHoldsNotesUntilItGoesUp) {
  cc(64, 31);
  EXPECT_FALSE(inst().sustainPedal(0));
  cc(64, 32);
  EXPECT_TRUE(inst().sustainPedal(0));
  on(60);
  on(127);  // plays as 115
  off(60);
  off(127);
  EXPECT_EQ(held(), 2);
  EXPECT_EQ(inst().pedalNoteCount(), 2);
  cc(64, 0, 1);  // another channel's pedal
  EXPECT_EQ(held(), 2);
  cc(64, 0);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(sounding(), 2);
  EXPECT_EQ(inst().pedalNoteCount(), 0);
}

TEST_F(Notes, PedalReleaseInMonoDoesNotBringBackAReleasedKey) {
  inst().setPolyphony(1);
  inst().setMono(true);
  cc(64, 127);
  on(60);
  off(60);  // held by the pedal
  cc(64, 0);
  on(64);
  off(64);
  // Key 60 went up under the pedal: releasing 64 must not start it again.
  EXPECT_EQ(held(), 0);
}

TEST_F(Notes, ControllerTable) {
  cc(10, 64);
  EXPECT_EQ(inst().pan(), 0.0f);
  cc(10, 0);
  EXPECT_FLOAT_EQ(inst().pan(), -1.0f);
  cc(10, 127);
  EXPECT_FLOAT_EQ(inst().pan(), 1.0f);
  const struct {
    int value;
    float curved;
  } curve[] = {{64, 0.5f}, {32, 0.25f}, {127, 1.0f}, {0, 0.0f}, {95, 0.5f + 31.0f / 126.0f}};
  for (const auto& c : curve) {
    cc(17, c.value);
    EXPECT_NEAR(inst().generalPurposeValue(1), c.curved, 1e-6) << c.value;
  }
  cc(7, 127);
  EXPECT_NEAR(inst().volumeOffset(), 0.0f, 1e-6);
  cc(7, 0);
  EXPECT_FLOAT_EQ(inst().volumeOffset(), -1.0f);
  inst().setAcceptVolume(false);
  EXPECT_EQ(inst().volumeOffset(), 0.0f);
  inst().setAcceptVolume(true);
  EXPECT_FLOAT_EQ(inst().volumeOffset(), -1.0f);
  cc(1, 127);
  cc(11, 0);
  EXPECT_FLOAT_EQ(inst().controllerTarget(ControllerInput::ModWheel), 1.0f);
  cc(121, 0);
  EXPECT_EQ(inst().controllerTarget(ControllerInput::ModWheel), 0.0f);
  EXPECT_EQ(inst().controllerTarget(ControllerInput::Expression), 1.0f);
  EXPECT_FLOAT_EQ(inst().pan(), 1.0f);  // pan and volume stay
}

TEST_F(Notes, BendRangeRpnInEitherOrder) {
  auto range = [this] { return synth->synGloIns().getValue(0, SynGloIns_c::PitchBendUp); };
  auto down = [this] { return synth->synGloIns().getValue(0, SynGloIns_c::PitchBendDown); };
  synth->synGloIns().setValue(0, SynGloIns_c::PitchBendDown, 5);
  cc(101, 0);
  cc(100, 0);
  cc(6, 12);
  EXPECT_EQ(range(), 12);
  EXPECT_EQ(down(), -1);
  cc(100, 0);
  cc(101, 0);
  cc(6, 7);
  EXPECT_EQ(range(), 7);
  cc(100, 0);  // a number begun, then any other message completes it
  on(60);
  cc(6, 3);
  EXPECT_EQ(range(), 3);
  cc(101, 0);
  cc(100, 1);  // RPN 1 (fine tuning) is not the bend range
  cc(6, 9);
  EXPECT_EQ(range(), 3);
  cc(101, 0);  // incomplete
  cc(6, 9);
  EXPECT_EQ(range(), 3);
}

TEST_F(Notes, AllNotesOffOnOneChannelLeavesTheOthersPlaying) {
  on(60, 100, 0);
  on(62, 100, 1);
  cc(123, 0, 1);
  EXPECT_EQ(held(), 1);
  off(60, 0);  // the other channel's note-off still finds its voice
  EXPECT_EQ(held(), 0);
  on(64, 100, 2);
  on(65, 100, 3);
  cc(123, 0, 16 - 1);  // channel 15 holds nothing
  EXPECT_EQ(held(), 2);
  inst().allNotesOff(16);
  EXPECT_EQ(held(), 0);
}

TEST_F(Notes, MutedSlotStartsNoVoiceAndItsNoteOffsDoNothing) {
  synth->synGloIns().setValue(0, SynGloIns_c::Mute, 1);
  on(60);
  off(60);
  EXPECT_EQ(sounding(), 0);
  synth->synGloIns().setValue(0, SynGloIns_c::Mute, 0);
  on(60);
  EXPECT_EQ(held(), 1);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::NotesOn), 1);
}

TEST_F(Notes, ChokeOnOwnSlotFadesItsVoicesFirst) {
  synth->synGloIns().setValue(0, SynGloIns_c::Choke, 1);
  inst().setChoke(true);
  on(60);
  on(64);
  EXPECT_EQ(held(), 1);
  int fading = 0;
  for (int i = 0; i < table().slotCount(); ++i) fading += table().slot(i).state == VoiceFading;
  EXPECT_EQ(fading, 1);
  EXPECT_EQ(sounding(), 2);
  // The fade ends the voice within its 441 samples.
  for (int i = 0; i < 10; ++i) render(64);
  EXPECT_EQ(sounding(), 1);
}

TEST_F(FourSlots, ChokeGroupsFadeOtherSlotsOfTheGroup) {
  for (int s = 0; s < 4; ++s) inst(s).setChoke(true);
  synth->synGloIns().setValue(0, SynGloIns_c::Choke, 4);
  synth->synGloIns().setValue(2, SynGloIns_c::Choke, 4);
  synth->synGloIns().setValue(3, SynGloIns_c::Choke, 9);  // group "6" chokes its own group only
  on(60, 100, 0, 2);
  on(61, 100, 0, 3);
  on(62, 100, 0, 0);  // slot 0 chokes slot 2, not 3
  auto stateOf = [this](int key) {
    for (int i = 0; i < table().slotCount(); ++i)
      if (table().slot(i).state != VoiceFree && table().slot(i).note.note == key) return table().slot(i).state;
    return VoiceFree;
  };
  EXPECT_EQ(stateOf(60), VoiceFading);
  EXPECT_EQ(stateOf(61), VoiceHeld);
  EXPECT_EQ(stateOf(62), VoiceHeld);
}

TEST_F(FourSlots, SoloMutesTheOthersAndReleasingItRestoresThem) {
  auto muted = [this](int s) { return synth->isMuted(s); };
  synth->setSoloed(1, false, true);
  synth->updateMuteSolo(1, true, 0, 3, false);
  EXPECT_FALSE(muted(1));
  EXPECT_TRUE(muted(0));
  EXPECT_TRUE(muted(2));
  EXPECT_TRUE(muted(3));
  EXPECT_EQ(synth->soloCount(false), 1);
  on(60, 100, 0, 0);
  EXPECT_EQ(sounding(), 0);  // muted by the solo
  synth->setSoloed(1, false, false);
  synth->updateMuteSolo(1, true, 0, 3, false);
  for (int s = 0; s < 4; ++s) EXPECT_FALSE(muted(s)) << s;
  EXPECT_EQ(synth->soloCount(false), 0);

  // Muting a soloed slot removes its solo.
  synth->setSoloed(2, false, true);
  synth->updateMuteSolo(2, true, 0, 3, false);
  synth->setMuted(2, false, true);
  synth->updateMuteSolo(2, false, 0, 3, false);
  EXPECT_FALSE(synth->isSoloed(2));
  EXPECT_TRUE(muted(2));  // the user's new mute stays
  EXPECT_FALSE(muted(0));
}

TEST_F(Notes, EndedVoicesAreFreedOrKeptUntilTheEffectsAreSilent) {
  inst().tailSubBlocks = 3;
  on(60);
  // Start times are milliseconds; equal times would make the first slot the newest.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  on(64);
  render(64);
  int older = -1, newer = -1;
  for (int i = 0; i < table().slotCount(); ++i)
    if (table().slot(i).state == VoiceHeld) (table().slot(i).note.note == 60 ? older : newer) = i;
  ASSERT_GE(older, 0);
  ASSERT_GE(newer, 0);
  // The newest voice renders last and knows it.
  EXPECT_GT(synth->tones[newer].renderOrder, synth->tones[older].renderOrder);
  EXPECT_TRUE(synth->tones[newer].renderedNewest);
  EXPECT_FALSE(synth->tones[older].renderedNewest);

  synth->tones[older].endNow = true;
  synth->tones[newer].endNow = true;
  render(64);  // the first ends while the other still counts: freed; the last stays ended
  EXPECT_EQ(table().slot(older).state, VoiceFree);
  EXPECT_EQ(table().slot(newer).state, VoiceEnded);
  EXPECT_EQ(sounding(), 0);
  render(64 * 3);  // the effect tail
  EXPECT_EQ(table().slot(newer).state, VoiceEnded);
  render(64 * 2);
  EXPECT_EQ(table().slot(newer).state, VoiceFree);
  // Every ending that leaves nothing sounding restarts the silence count; the last was the free.
  EXPECT_EQ(synth->silenceCounter(), 64 * 2);
}

TEST_F(Notes, AnEndedVoiceFindingAnotherSoundingIsFreedAtOnce) {
  on(60);
  render(64);
  synth->tones[slotIn(VoiceHeld)].endNow = true;
  inst().tailSubBlocks = 100;
  render(64);
  const int ended = slotIn(VoiceEnded);
  ASSERT_GE(ended, 0);
  on(64);  // a new voice sounds: the ended one goes at its next render
  render(64);
  EXPECT_EQ(table().slot(ended).state, VoiceFree);
  EXPECT_EQ(sounding(), 1);
}

TEST_F(Notes, BusyRenderLockGivesSilenceWhilePositionsAdvance) {
  on(69);
  render(256);
  const int v = slotIn(VoiceHeld);
  const int renders = synth->tones[v].renders;
  std::atomic<bool> holding{false}, done{false};
  std::thread loader([&] {
    inst().renderLock().lock();
    holding = true;
    while (!done) std::this_thread::yield();
    inst().renderLock().unlock();
  });
  while (!holding) std::this_thread::yield();
  inst().subBlockCount = 0;
  render(256);
  done = true;
  loader.join();
  for (float s : left) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(synth->tones[v].renders, renders);
  EXPECT_EQ(inst().subBlockCount, 0);
  EXPECT_EQ(inst().renderPosition(), 256);
  render(256);
  EXPECT_NE(left[0], 0.0f);
}

TEST_F(Notes, PiecesAreCutIntoSubBlocksOfAtMost64) {
  inst().setSamplesPerSixteenth(1e9);
  const struct {
    int n;
    std::vector<int> subBlocks;
  } cases[] = {{200, {64, 64, 64, 8}}, {128, {64, 64}}, {65, {64, 1}}, {64, {64}}, {1, {1}}};
  for (const auto& c : cases) {
    inst().subBlockCount = 0;
    render(c.n);
    EXPECT_EQ(std::vector<int>(inst().subBlocks, inst().subBlocks + inst().subBlockCount), c.subBlocks) << c.n;
  }
}

TEST_F(Notes, PiecesEndJustAfterEachSixteenthAndTickAtTheNext) {
  inst().setSamplesPerSixteenth(1000.0);
  inst().setStepCounter(2.0);
  inst().subBlockCount = 0;
  inst().ticks = 0;
  render(2048);
  // Pieces 999, 1000 and 49: each cut on the first sample after a boundary.
  std::vector<int> pieces;
  int sum = 0;
  for (int i = 0; i < inst().subBlockCount; ++i) {
    sum += inst().subBlocks[i];
    if (inst().subBlocks[i] < 64 || sum == 999 || sum == 1999) {
      pieces.push_back(sum);
    }
  }
  EXPECT_EQ(sum, 2048);
  EXPECT_EQ(pieces, (std::vector<int>{999, 1999, 2048}));
  EXPECT_EQ(inst().ticks, 2);
}

TEST_F(Notes, TestKeyboardGoesThroughTheAudioRing) {
  NoteC_c note(200, 64, 40, 5);
  synth->queueGuiNote(0, note, true);
  EXPECT_EQ(note.note, 127);
  EXPECT_EQ(note.channel, 15);
  NoteC_c up(60, 0, 0);
  synth->queueGuiNote(0, up, false);
  RingCommand c;
  ASSERT_TRUE(synth->audioRing().pop(c));
  EXPECT_EQ(c.code, 81);
  EXPECT_EQ(c.midi[0], 0x9F);
  EXPECT_EQ(c.midi[1], 127);
  EXPECT_EQ(c.midi[2], 64);  // "Pad Velocity" is on without system settings
  ASSERT_TRUE(synth->audioRing().pop(c));
  EXPECT_EQ(c.code, 88);
  EXPECT_EQ(c.midi[0], 0x80);

  synth->playGuiNote(Note_c(62, 90));
  EXPECT_EQ(held(), 0);  // only the audio thread starts it
  render(64);
  EXPECT_EQ(held(), 1);
}

TEST_F(Notes, AllVoicesOffFreesEverySlotAndCancelsQueuedNoteOns) {
  on(60);
  on(62);
  NoteC_c a(64, 100, 0), b(60, 0, 0);
  synth->queueGuiNote(0, a, true);
  synth->queueGuiNote(0, b, false);
  synth->callAllVoicesOff();
  for (int i = 0; i < VoiceTable_c::kMaxSlots; ++i) EXPECT_EQ(table().slot(i).state, VoiceFree);
  EXPECT_EQ(inst().soundingVoiceCount(), 0);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::NotesOn), 0);
  RingCommand c;
  ASSERT_TRUE(synth->audioRing().pop(c));
  EXPECT_EQ(c.code, 0);  // cancelled note-on
  ASSERT_TRUE(synth->audioRing().pop(c));
  EXPECT_EQ(c.code, 88);  // the note-off stays
}

TEST_F(Notes, SystemResetEndsEveryVoice) {
  on(60);
  midi(0xFF, 0, 0);
  EXPECT_EQ(sounding(), 0);
}

TEST_F(Notes, FreeClockRestartsOnlyAfterASecondOfSilence) {
  on(60);
  off(60);
  for (int i = 0; i < 8; ++i) render(64);  // the release ends the voice
  ASSERT_EQ(sounding(), 0);
  EXPECT_GE(synth->silenceCounter(), 0);
  for (int i = 0; i < 375; ++i) render(64);  // 0.5 s at 48000 Hz
  const int32_t before = synth->freeRunningPosition();
  synth->restartFreeClock(10);
  EXPECT_EQ(synth->freeRunningPosition(), before);
  EXPECT_EQ(synth->silenceCounter(), -1);

  on(62);
  off(62);
  for (int i = 0; i < 8; ++i) render(64);
  for (int i = 0; i < 1125; ++i) render(64);  // 1.5 s
  synth->restartFreeClock(10);
  EXPECT_EQ(synth->freeRunningPosition(), -10);
}

TEST_F(Notes, ChannelPressureReachesTheVoicesOfTheInstrument) {
  on(60);
  const int v = slotIn(VoiceHeld);
  midi(0xD0, 127, 0);
  EXPECT_FLOAT_EQ(synth->tones[v].pressureTarget(), 1.0f);
  EXPECT_FLOAT_EQ(inst().channelPressure(), 1.0f);
}

TEST_F(Notes, KeyPressureReachesOnlyTheVoiceOfItsKeyAndChannel) {
  on(60, 100, 0);
  on(60, 100, 1);
  on(62, 100, 0);
  on(127, 100, 0);  // plays as 115
  auto slotOf = [&](int key, int channel) {
    for (int i = 0; i < table().slotCount(); ++i)
      if (table().slot(i).state != VoiceFree && table().slot(i).note.note == key &&
          table().slot(i).note.channel == channel)
        return i;
    return -1;
  };
  const int a = slotOf(60, 0), b = slotOf(60, 1), c = slotOf(62, 0), d = slotOf(115, 0);
  ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0 && d >= 0);
  midi(0xA0, 60, 127);
  midi(0xA0, 127, 64);
  EXPECT_FLOAT_EQ(synth->tones[a].pressureTarget(), 1.0f);
  EXPECT_FLOAT_EQ(synth->tones[b].pressureTarget(), 0.0f);
  EXPECT_FLOAT_EQ(synth->tones[c].pressureTarget(), 0.0f);
  EXPECT_FLOAT_EQ(synth->tones[d].pressureTarget(), 64.0f / 127.0f);
  off(60, 0);  // a released voice still follows its key
  midi(0xA0, 60, 32);
  EXPECT_FLOAT_EQ(synth->tones[a].pressureTarget(), 32.0f / 127.0f);
  midi(0xA1, 61, 127);  // no voice on that key: nothing changes
  for (int i = 0; i < NotesSynth::kVoiceCount; ++i) {
    if (i == a || i == d) continue;
    EXPECT_FLOAT_EQ(synth->tones[i].pressureTarget(), 0.0f) << i;
  }
}

// ---- Switching the instrument off and on ----------------------------------------------------

TEST_F(Notes, KeysAndPedalsLetGoWhileSwitchedOffAreNotLeftDown) {
  cc(64, 127);  // pedal down on channel 1
  on(60);
  on(62, 100, 1);
  ASSERT_EQ(held(), 2);
  synth->setInstrumentActive(0, false);  // as a program load does
  off(60);
  off(62, 1);
  cc(64, 0);  // the releases came while it was off: dropped
  EXPECT_EQ(held(), 2) << "only the audio thread ends voices";
  synth->setInstrumentActive(0, true);
  render(64);
  EXPECT_EQ(sounding(), 0);
  EXPECT_TRUE(synth->countsAgree());
  // Both keys start again, and the pedal no longer holds channel 1's note-off.
  on(60);
  on(62, 100, 1);
  EXPECT_EQ(held(), 2);
  off(60);
  off(62, 1);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(inst().pedalNoteCount(), 0);
  // "NotesOn" comes down on the audio thread, also with no voice to end.
  for (int b = 0; b < 8; ++b) render(64);
  synth->synGloIns().setValue(0, SynGloIns_c::NotesOn, 3);
  synth->setInstrumentActive(0, false);
  synth->setInstrumentActive(0, true);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::NotesOn), 3);
  render(64);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::NotesOn), 0);
}

TEST_F(Notes, NoteIdsStartAgainBeforeTheTopOfTheRange) {
  constexpr int32_t last = Synth::kLastChangeStamp;  // id + 99 is the int32 maximum
  const struct {
    int32_t previous, next;
  } cases[] = {{0, 100}, {last - 100, last}, {last - 99, 100}, {last, 100}, {INT32_MAX, 100}, {-100, 100}};
  for (const auto& c : cases) {
    synth->setLastChangeStamp(c.previous);
    EXPECT_EQ(synth->nextChangeStamp(), c.next) << c.previous;
  }
  // Notes go on starting and stopping across the restart.
  synth->setLastChangeStamp(last - 400);
  for (int k = 0; k < 8; ++k) {
    on(60 + k);
    EXPECT_EQ(held(), 1) << k;
    off(60 + k);
    EXPECT_EQ(held(), 0) << k;
  }
  EXPECT_EQ(synth->lastChangeStamp(), 400);
}

namespace {

class NotesRace : public Notes {
 protected:
  // A host's event delivery, on the thread that renders.
  void deliver(int frame, int status, int d1, int d2) {
    VstMidiEvent m{};
    m.type = kVstMidiType;
    m.byteSize = sizeof m;
    m.deltaFrames = frame;
    m.midiData[0] = static_cast<char>(status);
    m.midiData[1] = static_cast<char>(d1);
    m.midiData[2] = static_cast<char>(d2);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&m);
    synth->processEvents(&list);
  }
};

}  // namespace

// One thread switches the instrument off and on (as module and program loads do from the GUI
// and host threads) while this one renders and plays notes.
TEST_F(NotesRace, VoiceCountsHoldWhileAnotherThreadSwitchesTheInstrument) {
  for (int round = 0; round < 30; ++round) {
    std::atomic<bool> stop{false};
    std::thread switcher([this, &stop] {
      while (!stop.load()) {
        synth->setInstrumentActive(0, false);
        synth->killInstrumentVoices(0);
        synth->setInstrumentActive(0, true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int b = 0; b < 60; ++b) {
      deliver(b % 64, 0x90, 40 + (b * 7) % 48, 100);
      if (b >= 3) deliver((b * 5) % 64, 0x80, 40 + ((b - 3) * 7) % 48, 0);
      render(64);
    }
    stop.store(true);
    switcher.join();
    render(64);  // the last switch-off's kill
    EXPECT_TRUE(synth->countsAgree()) << "round " << round;
    deliver(0, 0xB0, 123, 0);  // all notes off, then the releases end
    for (int b = 0; b < 8; ++b) render(64);
    EXPECT_EQ(sounding(), 0) << "round " << round;
    EXPECT_EQ(held(), 0) << "round " << round;
    EXPECT_EQ(inst().soundingVoiceCount(), 0) << "round " << round;
    EXPECT_EQ(inst().heldVoiceCount(), 0) << "round " << round;
    EXPECT_TRUE(synth->countsAgree()) << "round " << round;
  }
}

}  // namespace note_routing_test
