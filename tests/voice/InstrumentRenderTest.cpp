// The instrument's grid, controller smoothing and shared LFO phases, with a host that only
// reports a song position.
#include <cmath>

#include <gtest/gtest.h>

#include "voice/Instrument_c.h"
#include "voice/InstrumentHost.h"
#include "voice/NoteLengthTable.h"

namespace instrument_render_test {

namespace {

// Stands in for the synth. Only the song position and the two controller sources vary, through the
// public fields that a test sets before it calls the instrument; the other answers are fixed. The
// default bar of 88200 samples in 4/4 gives sixteenths of 5512.5 samples.
struct SongHost : InstrumentHost {
  int32_t instrumentNoteId() override { return 100; }
  bool instrumentAcceptsNote(int, const NoteC_c&) override { return true; }
  void instrumentSystemMessage(const unsigned char*) override {}
  void instrumentSpecialController(int, const unsigned char*) override {}
  bool instrumentAcceptsProgramChange() override { return false; }
  bool instrumentPostIdle(int, int, int, int) override { return false; }
  void instrumentMidiReceived(int) override {}
  void instrumentKillVoices(int) override {}
  bool instrumentSongPosition(int32_t& length, int32_t& position, int32_t& numerator, int32_t& denominator,
                              int32_t& bar) override {
    length = barLength;
    position = offset;
    numerator = 4;
    denominator = 4;
    bar = barIndex;
    return playing;
  }
  int instrumentControllerSource(bool aftertouch) override { return aftertouch ? atSource : mwSource; }
  void instrumentMoveInputs(int delta) override { moved += delta; }
  int32_t barLength = 88200, offset = 0, barIndex = 0;
  bool playing = true;
  int mwSource = 0, atSource = 0;
  int moved = 0;
};

// Counts the step callback, so a test can tell a request that merely reached a boundary from one
// that ticked.
struct TickCounting : Instrument_c {
  void onStepTick(int) override { ++ticks; }
  int ticks = 0;
};

class Render : public ::testing::Test {
 protected:
  void SetUp() override { inst.attachToSynth(&host, 0, 32, false); }
  // Declared before inst, so it is destroyed after the instrument that was given its address.
  SongHost host;
  TickCounting inst;
};

}  // namespace

TEST_F(Render, NextPieceEndsOnTheFirstSampleAfterABoundary) {
  inst.setSamplesPerSixteenth(100.5);
  inst.setStepCounter(95.0);
  // 95 + 5 = 100 is still below 100.5, so the piece is 6 samples long and leaves the counter at
  // 101. The tick is left to the next call.
  EXPECT_EQ(inst.samplesToNextStep(50), 6);
  EXPECT_DOUBLE_EQ(inst.stepCounter(), 101.0);
  EXPECT_EQ(inst.ticks, 0);
  EXPECT_EQ(inst.samplesToNextStep(50), 50);  // the tick comes first
  EXPECT_EQ(inst.ticks, 1);
  // The tick takes one sixteenth off, 101 - 100.5 = 0.5, and the 50 samples are added to that.
  // Keeping the fraction stops the grid from drifting when a sixteenth is not a whole number of
  // samples.
  EXPECT_DOUBLE_EQ(inst.stepCounter(), 50.5);
  inst.setStepCounter(100.5);  // exactly on the boundary: tick, then a whole request fits
  EXPECT_EQ(inst.samplesToNextStep(1), 1);
  EXPECT_EQ(inst.ticks, 2);
}

TEST_F(Render, SixteenthLengthFollowsRateTempoAndFactor) {
  inst.setSampleRate(48000.0f);
  // A sixteenth is a quarter of a beat: 60 / 4 = 15 seconds divided by the BPM.
  EXPECT_NEAR(inst.samplesPerSixteenth(), 48000.0 * 15.0 / CurrentTempo::bpm(), 1e-6);
  // The factor is limited to 0.0833..16.01, so neither extreme can give a sixteenth of almost no
  // length.
  inst.setTempoFactor(0.01);
  EXPECT_DOUBLE_EQ(inst.tempoFactor(), 0.0833);
  inst.setTempoFactor(99.0);
  EXPECT_DOUBLE_EQ(inst.tempoFactor(), 16.01);
  inst.setTempoFactor(2.0);
  EXPECT_NEAR(inst.samplesPerSixteenth(), 2.0 * 48000.0 * 15.0 / CurrentTempo::bpm(), 1e-6);
  inst.syncStepCounter(1000, 30, 2);
  // 2030 fits position 30 in bar 2 of 1000-sample bars. The remainder within a sixteenth is taken
  // first and the 2 is added afterwards, outside the fmod.
  EXPECT_NEAR(inst.stepCounter(), std::fmod(2030.0, inst.samplesPerSixteenth()) + 2.0, 1e-9);
}

TEST_F(Render, ControllersMoveTowardTheirTargetsPerSubBlock) {
  inst.setSampleRate(44100.0f);
  // A control change sets only the target; the smoothed value starts at 0 and moves when
  // smoothControllers runs.
  inst.handleControlChange(0, 1, 127);
  inst.smoothControllers(64);
  // The share of the remaining distance covered by one sub-block: 64 * 23.4375 = 1500, and 1500 /
  // 44100 = 0.034. With the distance from 0 to 1 the result equals the share itself.
  const float c = 64.0f * 23.4375f / 44100.0f;  // 0.034
  EXPECT_NEAR(inst.smoothedController(ControllerInput::ModWheel), c, 1e-6);
  // With the flag set, the input reads as the smoothed value minus 1, so a controller at rest
  // gives -1.
  EXPECT_NEAR(*inst.controllerInput(ControllerInput::ModWheel, true), c - 1.0f, 1e-6);
  // The step is limited to a quarter however long the sub-block.
  inst.setSampleRate(1000.0f);
  // A controller not used so far, so it starts from 0. The unlimited share would be 1500 / 1000 =
  // 1.5, which would overshoot the target.
  inst.handleControlChange(0, 4, 127);
  inst.smoothControllers(64);
  EXPECT_NEAR(inst.smoothedController(ControllerInput::Foot), 0.25f, 1e-6);
}

TEST_F(Render, AssignableSourcesFollowTheChosenControllers) {
  host.mwSource = 6;  // controller 17
  host.atSource = 8;  // controller 19
  inst.handleControlChange(0, 17, 127);
  inst.handleControlChange(0, 19, 64);
  // Neither source has chosen controller 18, so its full value must not show up in either target.
  inst.handleControlChange(0, 18, 127);
  EXPECT_FLOAT_EQ(inst.controllerTarget(ControllerInput::Source1), 1.0f);
  EXPECT_NEAR(inst.controllerTarget(ControllerInput::Source2), 64.0f / 127.0f, 1e-6);
  // The source is looked up again at the next control change. Controller 17 then no longer reaches
  // Source1, whose target keeps its last value instead of falling to 0.
  host.mwSource = 3;  // the voices connect this input themselves
  inst.handleControlChange(0, 17, 0);
  EXPECT_FLOAT_EQ(inst.controllerTarget(ControllerInput::Source1), 1.0f);
}

TEST_F(Render, SharedLfoPhasesAdvanceAndWrap) {
  inst.lfoSync(0).rate = 0.001;
  inst.setLfoPhase(0, 0.98);
  inst.lfoSync(1).rate = -0.5;
  inst.setLfoPhase(1, 0.3);
  inst.advanceLfoPhases(64);
  // 0.98 + 64 * 0.001 = 1.044, and the whole cycle is dropped.
  EXPECT_NEAR(inst.lfoPhase(0), 0.044, 1e-12);
  EXPECT_DOUBLE_EQ(inst.lfoPhase(1), 0.3);  // a negative rate is taken as 0
  EXPECT_DOUBLE_EQ(inst.lfoSync(1).rate, 0.0);
}

// The phase at a bar line depends on the bar number when a bar does not hold a whole number of
// cycles. At 2.5 cycles a bar, bar 1 begins half a cycle in, so offset 4410 gives 4410 / 35280 +
// 0.5 = 0.625. Bar 2 begins after five whole cycles and gives 0.125.
TEST_F(Render, SongPositionSetsSharedPhasesWithTheBarCorrection) {
  const struct {
    double rate;
    int32_t offset, bar;
    double expected;
  } cases[] = {
      {1.0 / 22050.0, 11025, 1, 0.5},   // four cycles a bar: no correction
      {1.0 / 35280.0, 4410, 1, 0.625},  // 2.5 cycles a bar: half a cycle more in odd bars
      {1.0 / 35280.0, 4410, 2, 0.125},
  };
  for (const auto& c : cases) {
    inst.lfoSync(2) = Instrument_c::SharedLfoSync{c.rate, 0.0, 0.0, false};
    // The song position is written only to LFOs marked as in use.
    inst.setLfoInUse(2, true);
    host.offset = c.offset;
    host.barIndex = c.bar;
    EXPECT_TRUE(inst.syncToSongPosition());
    EXPECT_NEAR(inst.lfoPhase(2), c.expected, 1e-9) << c.rate << " bar " << c.bar;
  }
  // The restart flag starts the phase at the start phase, whatever the song position.
  inst.lfoSync(3) = Instrument_c::SharedLfoSync{1.0 / 35280.0, 0.3, 0.0, true};
  inst.setLfoInUse(3, true);
  inst.syncToSongPosition();
  EXPECT_NEAR(inst.lfoPhase(3), 0.3, 1e-9);
  // An unused LFO keeps its phase; a bad bar length gives false.
  inst.setLfoPhase(4, 0.7);
  inst.lfoSync(4).rate = 0.01;
  inst.syncToSongPosition();
  EXPECT_DOUBLE_EQ(inst.lfoPhase(4), 0.7);
  host.barLength = 0;
  EXPECT_FALSE(inst.syncToSongPosition());
}

TEST_F(Render, TransportPositionAddsTheRenderPositionAndWrapsIntoTheNextBar) {
  host.barLength = 1000;
  host.offset = 900;
  host.barIndex = 3;
  // An empty block leaves the render position at 0, so the host's offset comes back unchanged.
  inst.processEvents(0);
  int32_t length, position, numerator, denominator, bar;
  EXPECT_TRUE(inst.transportPosition(length, position, numerator, denominator, bar));
  EXPECT_EQ(position, 900);
  EXPECT_EQ(bar, 3);
  // An offset equal to the bar length already belongs to the next bar: position 0 of bar 4.
  host.offset = 1000;
  inst.transportPosition(length, position, numerator, denominator, bar);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(bar, 4);
}

TEST_F(Render, InputPointersEndTheBlockWhereTheyStarted) {
  // Puts the next sixteenth far beyond the block, so no step tick falls inside it.
  inst.setSamplesPerSixteenth(1e9);
  inst.processEvents(300);
  // moved sums the signed deltas, so any forward moves must be cancelled by the end of the block.
  // The render position is not taken back and stays at 300.
  EXPECT_EQ(host.moved, 0);
  EXPECT_EQ(inst.renderPosition(), 300);
}

}  // namespace instrument_render_test
