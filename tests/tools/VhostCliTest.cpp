// The vhost program end to end: render a note of the test plug-in into a WAV file and
// measure the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "TestPluginLocation.h"
#include "tools/testhost/AudioAnalysis.h"

namespace {

#if !defined(_WIN32)
std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(VhostCli, RendersANoteToAFloatWav) {
  const std::string out = ::testing::TempDir() + "vhost_cli_test.wav";
  const std::string cmd = quoted(VELTRANE_VHOST_PATH) + " render " + quoted(testPluginPath()) + " " + quoted(out) +
                          " --note 69 --velocity 127 --seconds 0.5 --hold 0.25 --rate 48000 --block 100 >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  const size_t header = 58, frames = 24000;
  ASSERT_EQ(file.size(), header + frames * 2 * 4);
  EXPECT_EQ(std::memcmp(file.data() + 8, "WAVE", 4), 0);
  EXPECT_EQ(file[20], 3);                                  // float samples
  EXPECT_EQ(file[24] | (file[25] << 8), 48000);            // rate
  std::vector<float> left(frames);
  for (size_t i = 0; i < frames; ++i) std::memcpy(&left[i], file.data() + header + 8 * i, 4);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(left, 0, 12000, 48000.0), 440.0, 0.05);
  EXPECT_NEAR(vhost::peak(left, 0, 12000), 0.25, 1e-3);
  EXPECT_EQ(vhost::peak(left, 12000 + 4801, frames), 0.0);  // released over 100 ms
}

TEST(VhostCli, RejectsBadArguments) {
  const std::string base = quoted(VELTRANE_VHOST_PATH);
  EXPECT_NE(std::system((base + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((base + " render " + quoted(testPluginPath()) + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((base + " info /no/such/plugin.so 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((base + " info " + quoted(testPluginPath()) + " >/dev/null").c_str()), 0);
}
#endif

}  // namespace
