// The plug-in entry, identity answers and the life cycle, through the binary interface.
#include <limits>
#include <cmath>
#include <cstring>

#include "ShellHost.h"

namespace entry_life_test {

using namespace fixture;

// The version is set before load because the entry asks for it while it builds the effect. An
// answer of 0 makes it give up and return null, which the test host reports as a failed load.
TEST_F(ShellHost, HostAnsweringNoVersionGetsNoEffect) {
  host.setMasterVersion(0);
  EXPECT_FALSE(host.load(shellPluginPath()));
  EXPECT_EQ(host.error(), "the plug-in's entry returned no effect");
}

// load() leaves the plug-in closed, so the fields of the effect record must already be filled in
// by construction; a host reads them before it opens anything.
TEST_F(ShellHost, EffectRecordAndIdentity) {
  ASSERT_TRUE(load());
  const AEffect* e = host.effect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->numParams, 1241);
  EXPECT_EQ(e->numPrograms, 160);
  // Masking first lets the plug-in set further flag bits without failing here, while a missing bit
  // of these three still does.
  EXPECT_EQ(e->flags & (effFlagsIsSynth | effFlagsProgramChunks | effFlagsCanReplacing),
            effFlagsIsSynth | effFlagsProgramChunks | effFlagsCanReplacing);
  EXPECT_EQ(e->uniqueID, vstFourCC('T', 'W', 'V', '1'));
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(host.effectName(), "Veltrane");
  EXPECT_EQ(host.productString(), "Veltrane");
  EXPECT_EQ(host.vendorString(), "Tarnwel");
  EXPECT_EQ(host.vendorVersion(), 1310);
  EXPECT_EQ(host.category(), 2);
  EXPECT_EQ(host.midiInputChannels(), 16);
  EXPECT_EQ(host.midiOutputChannels(), 16);
}

// An answer of 1 means yes and -1 a definite no; 0 would mean "don't know". The near misses, one
// name without its last letter and one with a letter added, show that whole strings are compared,
// not prefixes.
TEST_F(ShellHost, CanDoAnswersExactlyTheFiveCapabilities) {
  ASSERT_TRUE(load());
  for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                          "midiProgramNames"})
    EXPECT_EQ(host.canDo(yes), 1) << yes;
  for (const char* no : {"receiveVstTimeInfo", "midiProgramName", "receiveVstEventsX", "", "bypass"})
    EXPECT_EQ(host.canDo(no), -1) << no;
}

TEST_F(ShellHost, HostIsAskedForItsIdentityAtConstructionAndOpen) {
  ASSERT_TRUE(load());
  EXPECT_EQ(host.countCalls(audioMasterGetProductString), 1u);
  EXPECT_EQ(host.countCalls(audioMasterGetVendorString), 1u);
  EXPECT_EQ(host.countCalls(audioMasterGetVendorVersion), 1u);
  host.open();
  EXPECT_EQ(host.countCalls(audioMasterGetProductString), 2u);
  EXPECT_EQ(host.countCalls(audioMasterGetVendorVersion), 2u);
  host.open();  // already opened: nothing again
  EXPECT_EQ(host.countCalls(audioMasterGetProductString), 2u);
  // The count is still 3 after two calls of open, so the second call registers nothing again.
  EXPECT_EQ(probe(kRegistryCount), 3);
}

TEST_F(ShellHost, ResumeOpensFirstFallsBackTo44100AndAsksForMidiTwice) {
  ASSERT_TRUE(load());
  EXPECT_EQ(probe(kOpened), 0);
  // Dropping the calls made during load lets the count of MIDI requests below cover resume alone,
  // including the open that it triggers.
  host.clearCalls();
  host.resume();
  EXPECT_EQ(probe(kOpened), 1);
  EXPECT_EQ(probe(kSampleRateTimes1), 44100);
  EXPECT_EQ(probe(kRateKnown), 1);
  EXPECT_EQ(host.countCalls(audioMasterWantMidi), 2u);
  EXPECT_GE(probe(kResets), 1);
}

TEST_F(ShellHost, SampleRateDecidesWhetherTheRateIsKnown) {
  ASSERT_TRUE(load());
  struct Case {
    float rate;
    bool known;
    VstIntPtr inverseTimes1e6;
  };
  // Rate 0: a reciprocal of 1e9 (times 1e6), held at what a 32-bit answer carries.
  const VstIntPtr huge = sizeof(VstIntPtr) == 8 ? static_cast<VstIntPtr>(1000000000000000LL)
                                                 : std::numeric_limits<VstIntPtr>::max();
  // A rate no host plays at counts as none (rate 0): effects sized their lines for an
  // infinite one until the machine ran out of memory.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Rates from 11025 to 768000 count as known, both ends included. The reciprocal is rounded: 1e6
  // / 48000 = 20.8 gives 21, and 1e6 / 768000 = 1.3 gives 1. A rate of 11000 is not known but
  // keeps its real reciprocal, 90.9 or 91, whereas 768001, negative, infinite and NaN rates are
  // handled like rate 0.
  for (const Case& c : {Case{0.0f, false, huge}, Case{11000.0f, false, 91}, Case{11025.0f, true, 91},
                        Case{48000.0f, true, 21}, Case{768000.0f, true, 1}, Case{768001.0f, false, huge},
                        Case{inf, false, huge}, Case{-inf, false, huge}, Case{nan, false, huge},
                        Case{-48000.0f, false, huge}}) {
    host.setSampleRate(c.rate);
    EXPECT_EQ(probe(kRateKnown), c.known ? 1 : 0) << c.rate;
    EXPECT_EQ(probe(kInverseRateTimes1e6), c.inverseTimes1e6) << c.rate;
  }
  host.setSampleRate(0.0f);
  host.resume();  // opens, rate 0 is not known: falls back to 44100
  EXPECT_EQ(probe(kSampleRateTimes1), 44100);
}

TEST_F(ShellHost, FailedOpenLeavesItClosedAndTheNextCallRetries) {
  ASSERT_TRUE(load());
  // One failure is armed: attempt 1, the explicit open, fails, and attempt 2, set off by the name
  // query below, succeeds.
  command(kFailNextOpens, 1);
  host.open();
  EXPECT_EQ(probe(kOpened), 0);
  EXPECT_EQ(probe(kOpenAttempts), 1);
  // A call that needs an opened object tries again.
  EXPECT_EQ(host.parameterName(kEntryInteger), "Tiny 1 Cutoff");
  EXPECT_EQ(probe(kOpened), 1);
  EXPECT_EQ(probe(kOpenAttempts), 2);
  // The same count as after a single clean open, so the failed attempt left no extra registrations
  // behind.
  EXPECT_EQ(probe(kRegistryCount), 3);
}

TEST_F(ShellHost, NamesBeforeOpenTellTheStateWhenOpenFails) {
  ASSERT_TRUE(load());
  // A hundred armed failures outlast the retries that the queries below can set off, so the object
  // stays closed throughout the test.
  command(kFailNextOpens, 100);
  EXPECT_EQ(host.parameterName(0), "uninitialized");
  EXPECT_EQ(host.parameterLabel(0), "---");
  EXPECT_FLOAT_EQ(host.getParameter(0), 0.0f);
  char display[64];
  // The buffer becomes a valid string of 63 x characters, so that a write to any of them, even a
  // lone terminator at the front, shows in the comparison.
  std::memset(display, 'x', sizeof display);
  display[63] = '\0';
  host.dispatch(effGetParamDisplay, 0, 0, display);
  EXPECT_EQ(std::string(display), std::string(63, 'x'));  // left unchanged
  command(kFailNextOpens, 0);
}

TEST_F(ShellHost, SuspendResumeCycleKeepsRendering) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 256);
  host.render({}, 256);
  host.suspend();
  host.resume();
  const vhost::Channels out = host.render({}, 512);
  ASSERT_EQ(out.size(), 2u);
  double sum = 0;
  for (float v : out[0]) sum += double(v) * v;
  // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The tolerance leaves room
  // for a period cut off at the end of the 512 frames; silence or a changed level after the cycle
  // falls well outside it.
  EXPECT_NEAR(std::sqrt(sum / out[0].size()), 0.5 / std::sqrt(2.0), 0.01);
}

}  // namespace entry_life_test
