// The built Veltrane library through the real binary interface: identity, silence without
// notes, programs and banks that come back byte for byte through a fresh instance, and host
// parameters by index.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_plugin_test {

using namespace vhost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

void loadVeltrane(TestHost& host) {
  ASSERT_TRUE(host.load(VELTRANE_PLUGIN_PATH)) << host.error();
  host.start(kRate, kBlock);
}

}  // namespace

TEST(VeltranePlugin, Identity) {
  TestHost host;
  loadVeltrane(host);
  AEffect* e = host.effect();
  EXPECT_EQ(e->uniqueID, 0x54575631);  // 'TWV1'
  EXPECT_EQ(host.numParams(), 1241);
  EXPECT_EQ(host.numPrograms(), 160);
  EXPECT_EQ(host.numInputs(), 0);
  EXPECT_EQ(host.numOutputs(), 2);
  EXPECT_NE(e->flags & effFlagsIsSynth, 0);
  EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
  EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
  EXPECT_NE(e->flags & effFlagsHasEditor, 0);
  ERect* rect = nullptr;
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 1056);
  EXPECT_EQ(rect->bottom - rect->top, 680);
  EXPECT_EQ(host.effectName(), "Veltrane");
  EXPECT_EQ(host.vendorString(), "Tarnwel");
  EXPECT_EQ(host.vendorVersion(), 1310);
  EXPECT_EQ(host.category(), kPlugCategSynth);
}

TEST(VeltranePlugin, ExactSilenceWithoutNotes) {
  TestHost host;
  loadVeltrane(host);
  // Through the first seconds, while the chain still runs, and after it rests.
  const Channels out = host.render({}, static_cast<int64_t>(4 * kRate));
  ASSERT_EQ(out.size(), 2u);
  for (const auto& channel : out) {
    ASSERT_EQ(channel.size(), static_cast<size_t>(4 * kRate));
    size_t nonZero = 0;
    for (float v : channel) nonZero += v != 0.0f;
    EXPECT_EQ(nonZero, 0u);
  }
}

TEST(VeltranePlugin, ProgramAndBankChunksComeBackByteForByte) {
  for (bool preset : {true, false}) {
    SCOPED_TRACE(preset ? "program" : "bank");
    TestHost first;
    loadVeltrane(first);
    const std::vector<uint8_t> chunk = first.getChunk(preset);
    ASSERT_GT(chunk.size(), 100u);
    TestHost second;
    loadVeltrane(second);
    EXPECT_GT(second.setChunk(chunk, preset), 0);
    EXPECT_EQ(second.getChunk(preset), chunk);
  }
}

TEST(VeltranePlugin, HostParametersByIndex) {
  TestHost host;
  loadVeltrane(host);
  // Names and default displays; an enumeration shows its whole fixed-width entry. The host
  // sees the save-and-load entry 1240 ("-") as reserved.
  struct Shown {
    int index;
    const char* name;
    const char* display;
  };
  const Shown shown[] = {
      {0, "Osc 1 On/Off", "On "},     {503, "Fx 1 On/Off", "Off"},  {504, "Fx 1 Type", "CHORUS 2       "},
      {505, "Fx 1 Routing", "FX 2"},   {1237, "Voices", " 16 "},     {455, "Matrix Amount 1 ", "0.0000"},
      {406, "LFO 1 Atack", nullptr},   {1240, "hidden/reserved", nullptr},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(host.parameterName(s.index), s.name);
    if (s.display != nullptr) {
      EXPECT_EQ(host.parameterDisplay(s.index), s.display);
    }
  }
  host.setParameter(504, 12.0f / 13.0f);
  EXPECT_EQ(host.parameterDisplay(504), "REVERB         ");
  EXPECT_NEAR(host.getParameter(504), 12.0f / 13.0f, 1e-6f);
  host.setParameter(1237, 0.0f);
  EXPECT_EQ(host.parameterDisplay(1237), "mono");
  // An entry above the host's range is not the host's to set.
  host.setParameter(1242, 1.0f);
  EXPECT_EQ(host.getParameter(1242), 0.0f);
  // Every name fits the 32 characters a name may have, every display the 23 the host gets.
  for (int i = 0; i < host.numParams(); ++i) {
    EXPECT_LE(host.parameterName(i).size(), 32u) << i;
    EXPECT_LE(host.parameterDisplay(i).size(), 23u) << i;
  }
}

// A host may send over a thousand events for one block (a dense controller sweep): the queue
// of 1023 then gives up controller values, never the note-off that came after them (it fell
// off the end, and the note sounded on for good).
TEST(VeltranePlugin, AFullEventQueueGivesUpControllerValuesNeverANoteOff) {
  constexpr int kLongBlock = 4096;
  for (int sweep : {0, 1022, 1100, 3000}) {
    SCOPED_TRACE(sweep);
    TestHost host;
    ASSERT_TRUE(host.load(VELTRANE_PLUGIN_PATH)) << host.error();
    host.start(kRate, kLongBlock);
    host.processBlock({noteOn(0, 69, 100)}, kLongBlock);
    ASSERT_GT(rms(host.blockOutputs()[0], 1024, kLongBlock), 0.01);  // the note sounds
    std::vector<TimedMidi> events;
    for (int k = 0; k < sweep; ++k)
      events.push_back(TimedMidi{3000 * k / sweep, {0xB0, 1, static_cast<unsigned char>(k % 128)}});
    events.push_back(noteOff(3500, 69));
    host.processBlock(events, kLongBlock);
    const Channels out = host.render({}, static_cast<int64_t>(4 * kRate));
    // The release is over well within three seconds.
    EXPECT_LT(rms(out[0], static_cast<size_t>(3 * kRate), out[0].size()), 1e-4);
  }
}

// A controller's value byte with its top bit set (no MIDI data byte has one) reads as every
// other message's data byte reads: its low seven bits. Taken whole, 255 set the volume and the
// pan past their ends (louder than full, and the left channel back in beyond hard right).
TEST(VeltranePlugin, AControllerValueReadsItsLowSevenBitsAsEveryDataByte) {
  auto play = [](unsigned char value) {
    TestHost host;
    loadVeltrane(host);
    std::vector<TimedMidi> events;
    for (unsigned char controller : {1, 7, 10, 11})
      events.push_back(TimedMidi{0, {0xB0, controller, value}});
    events.push_back(noteOn(16, 60, 100));
    return host.render(events, 8192);
  };
  for (unsigned char value : {0xFF, 0xC8, 0x80}) {
    SCOPED_TRACE(static_cast<int>(value));
    const Channels wide = play(value), low = play(static_cast<unsigned char>(value & 0x7F));
    ASSERT_EQ(wide.size(), low.size());
    for (size_t c = 0; c < wide.size(); ++c) EXPECT_EQ(wide[c], low[c]) << "output " << c;
  }
  // Hard right: nothing on the left.
  EXPECT_EQ(rms(play(0xFF)[0], 0, 8192), 0.0);
}

}  // namespace veltrane_plugin_test
