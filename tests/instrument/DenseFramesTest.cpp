// The top of the keyboard reads the last band level of the last frames, and a voice reads each
// point of a level with the one after it (the next is not used at the level's last point): a
// wave whose 217 frames all differ must still be readable there. The heaviest program with
// dense curves at the highest notes, through the built library.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/TestHost.h"

namespace dense_frames_test {

namespace {

TEST(DenseFrames, TheHeaviestProgramWithDenseCurvesPlaysAtTheTopOfTheKeyboard) {
  std::string error;
  const std::vector<uint8_t> program = vprog::heaviestProgram(&error, 3);
  ASSERT_FALSE(program.empty()) << error;
  for (const int note : {120, 127}) {
    vhost::TestHost h;
    ASSERT_TRUE(h.load(VELTRANE_PLUGIN_PATH)) << h.error();
    h.start(44100.0f, 512);
    ASSERT_GT(h.setChunk(program, true), 0);
    const vhost::Channels out = h.render({vhost::noteOn(0, note, 100), vhost::noteOff(30000, note)}, 44100);
    ASSERT_EQ(out.size(), 2u);
    double peak = 0.0;
    int unfinite = 0;
    for (const auto& channel : out)
      for (float x : channel) {
        unfinite += std::isfinite(x) ? 0 : 1;
        if (std::isfinite(x)) peak = std::max(peak, static_cast<double>(std::fabs(x)));
      }
    EXPECT_EQ(unfinite, 0) << note;
    EXPECT_GT(peak, 0.01) << note;
    EXPECT_LT(peak, 8.0) << note;
  }
}

}  // namespace

}  // namespace dense_frames_test
