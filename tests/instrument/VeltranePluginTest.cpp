// The built Veltrane library through the real binary interface: identity, silence without
// notes, and programs and banks that come back byte for byte through a fresh instance.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testhost/TestHost.h"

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
  EXPECT_EQ(e->flags & effFlagsHasEditor, 0);  // no editor yet: a host opens no empty window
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
