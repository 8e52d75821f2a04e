// The test host end to end with the test plug-in: loading through both entry names, the
// host's answers and records, chunks, and rendering measured for pitch, level and timing.
#include <gtest/gtest.h>

#include <cmath>

#include "TestPluginLocation.h"
#include "TestPluginProtocol.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace test_host_test {

namespace {

using namespace testplugin;

// Fixture whose tests each get a host of their own, with the test plug-in loaded and running at
// 44100 Hz in blocks of 256. The frame numbers and block offsets in the tests below rest on these
// two values.
class HostedTestPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp makes gtest skip the test body, so no test dispatches to a
    // plug-in that failed to load.
    ASSERT_TRUE(host.load(testPluginPath())) << host.error();
    host.start(44100.0f, 256);
  }
  // Has the plug-in itself call the host: the vendor-specific opcode carries kCall as index and
  // the wanted host call as value, and the plug-in's return value brings back what came of it.
  // This drives the host's callback side from inside the plug-in, as a real one would.
  VstIntPtr call(HostCall c, void* ptr = nullptr, float opt = 0.0f) {
    return host.dispatch(effVendorSpecific, kCall, c, ptr, opt);
  }
  vhost::TestHost host;
};

TEST(TestHostLoading, BothEntryNamesCreateTheEffect) {
  for (const char* entry : {"VSTPluginMain", "main"}) {
    vhost::TestHost host;
    ASSERT_TRUE(host.load(testPluginPath(), entry)) << entry << ": " << host.error();
    EXPECT_EQ(host.usedEntry(), entry);
    EXPECT_EQ(host.effect()->magic, kEffectMagic);
    EXPECT_EQ(host.effectName(), kEffectName);
    // The entry asks the host's version before it creates anything.
    const auto calls = host.calls();
    // front() on an empty vector is undefined, so an empty record has to end the test here.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().opcode, audioMasterVersion);
  }
  // With no entry named, the host picks VSTPluginMain, although the loop has just shown that
  // "main" works too.
  vhost::TestHost host;
  ASSERT_TRUE(host.load(testPluginPath()));
  EXPECT_EQ(host.usedEntry(), "VSTPluginMain");
}

// One host goes through all the failures in turn, so each check also shows that the failed load
// before it left the host usable and that error() tells of the latest attempt.
TEST(TestHostLoading, FailuresAreReported) {
  vhost::TestHost host;
  EXPECT_FALSE(host.load(testPluginPath(), "noSuchEntry"));
  EXPECT_NE(host.error().find("noSuchEntry"), std::string::npos);
  EXPECT_FALSE(host.load(testPluginPath() + ".missing"));
  EXPECT_NE(host.error().find("cannot load"), std::string::npos);
  EXPECT_FALSE(host.loaded());
  // A host answering version 0 gets no effect from our entry.
  host.setMasterVersion(0);
  EXPECT_FALSE(host.load(testPluginPath()));
  EXPECT_EQ(host.error(), "the plug-in's entry returned no effect");
}

TEST(TestHostLoading, UnloadSuspendsAndCloses) {
  vhost::TestHost host;
  ASSERT_TRUE(host.load(testPluginPath()));
  host.start(48000.0f, 128);
  EXPECT_TRUE(host.resumed());
  host.unload();
  EXPECT_FALSE(host.loaded());
  EXPECT_FALSE(host.resumed());
  host.unload();  // twice is harmless
}

TEST_F(HostedTestPlugin, TimeInfoCarriesWhatTheTestSetsAndFollowsRendering) {
  host.setTransport(true, 140.0, 8.0, 3, 4, 1000.0);
  VstTimeInfo t{};
  // The wanted time flags travel in the float argument. The record checked below shows them
  // arriving as the value of the plug-in's audioMasterGetTime call.
  ASSERT_EQ(call(kCallTimeInfo, &t, static_cast<float>(kVstTempoValid)), 1);
  EXPECT_EQ(t.tempo, 140.0);
  EXPECT_EQ(t.ppqPos, 8.0);
  EXPECT_EQ(t.samplePos, 1000.0);
  EXPECT_EQ(t.sampleRate, 44100.0);
  EXPECT_EQ(t.timeSigNumerator, 3);
  EXPECT_EQ(t.timeSigDenominator, 4);
  // In 3/4 a bar lasts three quarter notes, so position 8 lies in the third bar, which began at 2
  // * 3 = 6.
  EXPECT_EQ(t.barStartPos, 6.0);
  EXPECT_EQ(t.flags & (kVstTransportPlaying | kVstTransportChanged), kVstTransportPlaying | kVstTransportChanged);
  const auto calls = host.calls();
  EXPECT_EQ(calls.back().opcode, audioMasterGetTime);
  EXPECT_EQ(calls.back().value, kVstTempoValid);

  host.render({}, 44100);  // one second at 140 BPM: 7/3 quarter notes
  ASSERT_EQ(call(kCallTimeInfo, &t), 1);
  EXPECT_EQ(t.samplePos, 45100.0);
  EXPECT_NEAR(t.ppqPos, 8.0 + 140.0 / 60.0, 1e-9);
  EXPECT_EQ(t.flags & kVstTransportChanged, 0);  // only the first block sees the change

  // While stopped, only the musical position stands still: the sample position still runs from 0
  // to 512 with the rendered frames.
  host.setTransport(false, 90.0, 0.0, 4, 4, 0.0);
  host.render({}, 512);
  ASSERT_EQ(call(kCallTimeInfo, &t), 1);
  EXPECT_EQ(t.ppqPos, 0.0);  // stopped: the position stays
  EXPECT_EQ(t.samplePos, 512.0);
  EXPECT_EQ(t.flags & kVstTransportPlaying, 0);
}

TEST_F(HostedTestPlugin, AutomationAndEditsAreRecordedInOrder) {
  // Drops the calls made while loading and starting, so that exactly the three of this edit are
  // counted.
  host.clearCalls();
  ASSERT_EQ(call(kCallAutomate, nullptr, 0.75f), 1);
  const auto calls = host.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
  EXPECT_EQ(calls[1].opt, 0.75f);
  EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
  for (const auto& c : calls) EXPECT_EQ(c.index, kTune);
  EXPECT_EQ(host.getParameter(kTune), 0.75f);
}

// The answers fit one bit for each connected output: 3 is binary 11 for both, 1 for the first
// alone, 0 for none.
TEST_F(HostedTestPlugin, PinsFollowTheConnectedOutputCount) {
  EXPECT_EQ(call(kCallOutputPins), 3);
  host.setConnectedOutputs(1);
  EXPECT_EQ(call(kCallOutputPins), 1);
  host.setConnectedOutputs(0);
  EXPECT_EQ(call(kCallOutputPins), 0);
}

TEST_F(HostedTestPlugin, EventsFromThePluginAreKept) {
  host.clearCalls();
  ASSERT_EQ(call(kCallSendMidi), 1);
  const auto events = host.eventsFromPlugin();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].byteSize, 32);
  // midiData holds plain char, which may be signed. Without the cast, 0xB0 would then compare as
  // -80 and not as 176.
  EXPECT_EQ(static_cast<unsigned char>(events[0].midiData[0]), 0xB0);
  EXPECT_EQ(events[0].midiData[1], 7);
  EXPECT_EQ(events[0].midiData[2], 100);
  EXPECT_EQ(host.countCalls(audioMasterProcessEvents), 1u);
}

// Benchmarks turn the record off: the plug-in's calls are still answered as before, and
// nothing is kept (the record would otherwise grow with every block), until it is on again.
TEST_F(HostedTestPlugin, WithTheRecordOffCallsAreAnsweredAndNothingIsKept) {
  // Emptied first, so the checks for an empty record below speak only of calls made while
  // recording was off.
  host.clearCalls();
  host.recordCalls(false);
  host.setTransport(true, 140.0, 8.0, 4, 4, 0.0);
  VstTimeInfo t{};
  ASSERT_EQ(call(kCallTimeInfo, &t, static_cast<float>(kVstTempoValid)), 1);
  EXPECT_EQ(t.tempo, 140.0);
  ASSERT_EQ(call(kCallAutomate, nullptr, 0.25f), 1);
  EXPECT_EQ(host.getParameter(kTune), 0.25f);
  ASSERT_EQ(call(kCallSendMidi), 1);
  host.render({}, 44100);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(host.eventsFromPlugin().empty());

  host.recordCalls(true);
  ASSERT_EQ(call(kCallAutomate, nullptr, 0.5f), 1);
  ASSERT_EQ(call(kCallSendMidi), 1);
  // Exactly one of each: the automation and MIDI sent while the record was off do not turn up
  // later.
  EXPECT_EQ(host.countCalls(audioMasterAutomate), 1u);
  EXPECT_EQ(host.eventsFromPlugin().size(), 1u);
}

TEST_F(HostedTestPlugin, ChunksRoundTrip) {
  const std::vector<uint8_t> saved = host.getChunk(false);
  ASSERT_EQ(saved.size(), static_cast<size_t>(kBankBytes));
  host.setParameter(kGain, 0.9f);
  host.setProgramName("Changed");
  // Makes sure the edits really changed the bank. Otherwise the restore below would pass without
  // restoring anything.
  ASSERT_NE(host.getChunk(false), saved);
  ASSERT_EQ(host.setChunk(saved, false), 1);
  EXPECT_EQ(host.getChunk(false), saved);
  EXPECT_EQ(host.programName(), "Init");
  EXPECT_EQ(host.parameterDisplay(kGain), "50");

  host.setProgram(1);
  const std::vector<uint8_t> soft = host.getChunk(true);
  host.setProgram(3);
  ASSERT_EQ(host.setChunk(soft, true), 1);  // a program chunk lands in the current program
  EXPECT_EQ(host.programName(), "Soft");
  EXPECT_EQ(host.programNameIndexed(3), "Soft");
  // One byte short of a whole program chunk: it is refused with 0, as is an empty bank.
  std::vector<uint8_t> cut(soft.begin(), soft.end() - 1);
  EXPECT_EQ(host.setChunk(cut, true), 0);
  EXPECT_EQ(host.setChunk({}, false), 0);
}

TEST_F(HostedTestPlugin, RenderedNotesHaveTheirPitchAndLevel) {
  struct Row {
    int note;
    float tune;
    double hz;
  };
  // Tune 0.5 leaves the pitch alone and each end shifts it by an octave: note 69 at 1.0 gives 880
  // Hz, and note 81, by itself 880 Hz, comes down to 440 at 0.0.
  const Row rows[] = {{69, 0.5f, 440.0}, {57, 0.5f, 220.0}, {60, 0.5f, 261.6256}, {69, 1.0f, 880.0}, {81, 0.0f, 440.0}};
  for (const Row& r : rows) {
    // The parameter persists between renders of the same host, so every row sets it. Each render
    // also ends in silence, so no tail reaches the next row.
    host.setParameter(kTune, r.tune);
    const vhost::Channels out = host.render({vhost::noteOn(0, r.note, 127), vhost::noteOff(22050, r.note)}, 44100);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].size(), 44100u);
    EXPECT_NEAR(vhost::zeroCrossingFrequency(out[0], 0, 22050, 44100.0), r.hz, r.hz * 1e-4) << r.note;
    // Gain 0.5 and full velocity: amplitude 0.25, RMS 0.25 / sqrt 2.
    EXPECT_NEAR(vhost::peak(out[0], 0, 22050), 0.25, 1e-3) << r.note;
    EXPECT_NEAR(vhost::rms(out[0], 0, 22050), 0.25 / std::sqrt(2.0), 1e-3) << r.note;
    EXPECT_EQ(out[0], out[1]);
    // Released with the 100 ms ramp: silent from 22050 + 4410 on.
    EXPECT_EQ(vhost::peak(out[0], 22050 + 4411, 44100), 0.0) << r.note;
  }
}

TEST_F(HostedTestPlugin, EventsLandOnTheirSampleAcrossBlocks) {
  // Frame 1000 lies in the fourth block of 256 at offset 232.
  const vhost::Channels out = host.render({vhost::noteOn(1000, 69, 127)}, 2048);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(vhost::peak(out[0], 0, 1001), 0.0);  // sin(0) at the note's first sample
  // One sample into the note the phase has advanced a single step, giving about 0.0157. A note
  // placed one sample early or late would miss this by far more than the tolerance.
  EXPECT_NEAR(out[0][1001], 0.25 * std::sin(2.0 * 3.14159265358979 * 440.0 / 44100.0), 1e-6);
}

// Renders the same events in blocks of 256 and of 100, where the note-on falls at offset 44 of the
// second block and at the very start of the fourth. The samples must match exactly, and since the
// second host uses the accumulating process, which adds to its output buffers, anything left in
// them from an earlier block would show.
TEST_F(HostedTestPlugin, BlockSizeAndProcessKindDoNotChangeTheSound) {
  const std::vector<vhost::TimedMidi> events = {vhost::noteOn(300, 64), vhost::noteOff(5000, 64)};
  const vhost::Channels a = host.render(events, 8000);
  vhost::TestHost other;
  ASSERT_TRUE(other.load(testPluginPath()));
  other.start(44100.0f, 100);
  other.useAccumulatingProcess(true);
  const vhost::Channels b = other.render(events, 8000);
  EXPECT_EQ(a, b);
  // Two silent renders would be equal as well, so the note must be heard.
  EXPECT_GT(vhost::peak(a[0], 0, 8000), 0.1);
}

}  // namespace

}  // namespace test_host_test
