// The dispatcher of our VST layer seen through the real binary interface: the test plug-in
// is loaded from its shared library and every opcode is checked against the operation it
// reaches (the plug-in counts what it is asked; vendorSpecific reads the counters back).
#include <gtest/gtest.h>

#include <cstring>

#include "TestPluginLocation.h"
#include "TestPluginProtocol.h"
#include "tools/testhost/TestHost.h"

namespace dispatcher_mapping_test {

namespace {

using namespace testplugin;

// The plug-in is driven through one TestHost, either with raw dispatch calls or with the host's
// named wrappers, and the outcome is then checked by return value, by probe, or by counting the
// calls the plug-in made back. GoogleTest builds a new fixture, and so a new host, for each test,
// and SetUp loads the plug-in before the body runs. Within a test the steps build on each other:
// programs, parameters and counters keep what earlier lines did, so reordering calls changes the
// expected numbers.
class DispatcherMapping : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the host
  // without checking the load again.
  void SetUp() override { ASSERT_TRUE(host.load(testPluginPath())) << host.error(); }
  // The request goes in index and the counter in value; the answer is the integer return value,
  // which is why the rate set as 48000.0f is compared with 48000.
  VstIntPtr probe(Counter c) { return host.dispatch(effVendorSpecific, kProbe, c); }
  vhost::TestHost host;
};

TEST_F(DispatcherMapping, LifeCallsReachTheirOperations) {
  host.dispatch(effOpen);
  host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  host.dispatch(effSetBlockSize, 0, 333);
  // On, off, on gives two resumes and one suspend; the unequal counts would expose the two
  // operations being swapped.
  host.dispatch(effMainsChanged, 0, 1);
  host.dispatch(effMainsChanged, 0, 0);
  host.dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(probe(kOpens), 1);
  EXPECT_EQ(probe(kSampleRateHz), 48000);
  EXPECT_EQ(probe(kBlockSize), 333);
  EXPECT_EQ(probe(kResumes), 2);
  EXPECT_EQ(probe(kSuspends), 1);
  EXPECT_EQ(host.countCalls(audioMasterWantMidi), 2u);  // the plug-in asks for events on resume
}

TEST_F(DispatcherMapping, IdentityAndCapabilities) {
  EXPECT_EQ(host.effectName(), kEffectName);
  EXPECT_EQ(host.vendorString(), kVendor);
  EXPECT_EQ(host.productString(), kProduct);
  EXPECT_EQ(host.vendorVersion(), kVendorVersion);
  EXPECT_EQ(host.vstVersion(), kVstVersion);
  EXPECT_EQ(host.category(), kPlugCategSynth);
  EXPECT_EQ(host.midiInputChannels(), 16);
  EXPECT_EQ(host.midiOutputChannels(), 1);
  EXPECT_EQ(host.canDo("receiveVstMidiEvent"), 1);
  // canDo has three answers: 1 for yes, -1 for a definite no, and 0 for not known.
  EXPECT_EQ(host.canDo("receiveVstTimeInfo"), -1);
  EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), 0);  // no text, no answer
  AEffect* e = host.effect();
  EXPECT_EQ(e->uniqueID, kUniqueId);
  // The whole flag word is compared, so an extra flag fails the test just as a lost one does.
  EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, kNumOutputs);
  EXPECT_EQ(e->numParams, kNumParams);
  EXPECT_EQ(e->numPrograms, kNumPrograms);
  VstPinProperties pin;
  ASSERT_TRUE(host.outputProperties(1, pin));
  EXPECT_STREQ(pin.label, "Test R");
  EXPECT_STREQ(pin.shortLabel, "TR");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_FALSE(host.outputProperties(2, pin));
  // Output 0 would be valid here; it is the null pointer that must make the call answer 0.
  EXPECT_FALSE(host.dispatch(effGetOutputProperties, 0, 0, nullptr));
}

TEST_F(DispatcherMapping, ParametersByIndex) {
  struct Row {
    int index;
    float value;
    const char* name;
    const char* display;
    const char* label;
  };
  // The two Tune rows fix both ends of its range, 0 to -12 and 1 to +12, including the plus sign
  // in the text.
  const Row rows[] = {
      {kGain, 0.25f, "Gain", "25", "%"},
      {kTune, 1.0f, "Tune", "+12", "semi"},
      {kTune, 0.0f, "Tune", "-12", "semi"},
      {kRelease, 0.5f, "Release", "500", "ms"},
  };
  for (const Row& r : rows) {
    host.setParameter(r.index, r.value);
    // Exact comparison works because these values have exact binary forms and must come back
    // unchanged.
    EXPECT_EQ(host.getParameter(r.index), r.value) << r.name;
    EXPECT_EQ(host.parameterName(r.index), r.name);
    EXPECT_EQ(host.parameterDisplay(r.index), r.display) << r.name;
    EXPECT_EQ(host.parameterLabel(r.index), r.label);
  }
  EXPECT_EQ(host.dispatch(effCanBeAutomated, kGain), 1);
}

TEST_F(DispatcherMapping, ProgramsAndTheirNames) {
  EXPECT_EQ(host.program(), 0);
  host.setProgram(2);
  EXPECT_EQ(host.program(), 2);
  EXPECT_EQ(host.programName(), "Loud");
  // kNumPrograms is one past the last valid index, and program 2 must stay current for the rename
  // below.
  host.setProgram(kNumPrograms);  // out of range: the dispatcher ignores it
  EXPECT_EQ(host.program(), 2);
  host.setProgramName("Renamed");
  EXPECT_EQ(host.programName(), "Renamed");
  bool ok = false;
  EXPECT_EQ(host.programNameIndexed(3, &ok), "Low");
  EXPECT_TRUE(ok);
  // Reading by index must see the new name, not the one the program started with.
  EXPECT_EQ(host.programNameIndexed(2), "Renamed");
  // ok is still true from the previous lookup, so the call itself must set it to false.
  host.programNameIndexed(kNumPrograms, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(host.dispatch(effBeginSetProgram), 1);
  EXPECT_EQ(probe(kBeginSetProgram), 1);
}

TEST_F(DispatcherMapping, ChunkCallsCarryThePresetFlag) {
  const std::vector<uint8_t> bank = host.getChunk(false);
  const std::vector<uint8_t> program = host.getChunk(true);
  ASSERT_EQ(bank.size(), static_cast<size_t>(kBankBytes));
  ASSERT_EQ(program.size(), static_cast<size_t>(4 + kProgramBytes));
  EXPECT_EQ(std::memcmp(bank.data(), "kbTV", 4), 0);  // 'VTbk' stored little-endian
  EXPECT_EQ(std::memcmp(program.data(), "gpTV", 4), 0);
  // The same two blobs are used in all four calls, so acceptance depends on whether the flag fits
  // the blob's kind.
  EXPECT_EQ(host.setChunk(program, false), 0);  // a program is not a bank
  EXPECT_EQ(host.setChunk(bank, true), 0);
  EXPECT_EQ(host.setChunk(program, true), 1);
  EXPECT_EQ(host.setChunk(bank, false), 1);
  EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, nullptr), 0);  // no place for the pointer
}

TEST_F(DispatcherMapping, EventsAndProcessCalls) {
  host.start(44100.0f, 64);
  host.processBlock({vhost::noteOn(5, 60), vhost::noteOff(40, 60)}, 64);
  EXPECT_EQ(probe(kEventsReceived), 2);
  EXPECT_EQ(probe(kLastProcessFrames), 64);
  host.useAccumulatingProcess(true);
  // An empty event list and a length other than 64 show that the accumulating call itself updated
  // the frame counter.
  host.processBlock({}, 17);
  EXPECT_EQ(probe(kLastProcessFrames), 17);
}

TEST_F(DispatcherMapping, SmallerExtensionCalls) {
  EXPECT_EQ(host.dispatch(effSetBypass, 0, 1), 1);
  EXPECT_EQ(probe(kBypass), 1);
  host.setSampleRate(10000.0f);
  host.setParameter(kRelease, 0.25f);
  // Release at 0.25 is 250 ms, and 0.25 s at 10000 Hz gives 2500 samples.
  EXPECT_EQ(host.dispatch(effGetTailSize), 2500);
  EXPECT_EQ(host.dispatch(effStartProcess), 1);
  EXPECT_EQ(probe(kStartProcess), 1);
  EXPECT_EQ(host.dispatch(effIdle), 0);
  EXPECT_EQ(host.dispatch(effVendorSpecific, 0x12345678, 0), 0);
  EXPECT_EQ(host.dispatch(effGetVu), 0);  // unknown to the plug-in: answered 0
}

TEST_F(DispatcherMapping, EditorCalls) {
  ERect* rect = nullptr;
  // The plug-in stores a pointer to its own rectangle in rect, so the host passes the address of a
  // pointer and frees nothing.
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, kEditorHeight);
  EXPECT_EQ(rect->right, kEditorWidth);
  // The address of this int only fills the parent window argument; it is no real window handle.
  int window = 0;
  EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, &window), 1);
  host.dispatch(effEditIdle);
  host.dispatch(effEditIdle);
  EXPECT_EQ(probe(kEditorIdles), 2);
  // Key calls: character in index, virtual key in value, modifiers in opt.
  EXPECT_EQ(host.dispatch(effEditKeyDown, 'q', 3, nullptr, 4.0f), 1);
  // The three probes use different values, so swapped arguments would show; the modifier travels
  // as the float 4.0f and is read back as the integer 4.
  EXPECT_EQ(probe(kLastKeyChar), 'q');
  EXPECT_EQ(probe(kLastKeyVirt), 3);
  EXPECT_EQ(probe(kLastKeyModifier), 4);
  EXPECT_EQ(host.dispatch(effEditKeyDown, '1', 0, nullptr, 0.0f), 0);
  // The answer 0 alone could also mean that nothing was reached, so the counter below proves that
  // the key-up arrived.
  EXPECT_EQ(host.dispatch(effEditKeyUp, 'q', 3, nullptr, 0.0f), 0);
  EXPECT_EQ(probe(kKeyUps), 1);
  EXPECT_EQ(host.dispatch(effSetEditKnobMode, 0, 2), 1);
  host.dispatch(effEditClose);
}

TEST_F(DispatcherMapping, HostCallHelpersReachTheHost) {
  host.setHostStrings("Acme", "Studio 9", 905);
  char text[256] = {};
  // With kCall in index, value picks the helper to run and ptr carries its text, here as the
  // buffer the plug-in fills.
  ASSERT_EQ(host.dispatch(effVendorSpecific, kCall, kCallHostStrings, text), 1);
  EXPECT_STREQ(text, "Acme|Studio 9|905");
  EXPECT_EQ(host.dispatch(effVendorSpecific, kCall, kCallMasterVersion), 2400);
  EXPECT_EQ(host.dispatch(effVendorSpecific, kCall, kCallUpdateDisplay), 1);
  EXPECT_EQ(host.countCalls(audioMasterUpdateDisplay), 1u);
  // A writable array is needed because dispatch takes a non-const pointer, to which a string
  // literal does not convert.
  char feature[] = "sendVstTimeInfo";
  EXPECT_EQ(host.dispatch(effVendorSpecific, kCall, kCallCanHostDo, feature), 1);
  char unknown[] = "openFileSelector";
  EXPECT_EQ(host.dispatch(effVendorSpecific, kCall, kCallCanHostDo, unknown), 0);
  EXPECT_EQ(host.dispatch(effVendorSpecific, kCall, kCallProcessLevel), kVstProcessLevelUser);
}

}  // namespace

}  // namespace dispatcher_mapping_test
