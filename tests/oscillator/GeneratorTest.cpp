/*
 * Checks which layers, pitch factors and render variants a generator uses for a block. The probe
 * subclass replaces the three variant renderers with ones that log their arguments and report
 * success, so no audio is produced. Each test sets the generator's state first, renders, then
 * reads the log or the bound activity buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oscillator/Generator_c.h"

namespace generator_test {

namespace {

// Records what each render variant was asked to do.
class ProbeGenerator : public Generator_c {
public:
  struct Call {
    int variant, layer;
    float pitch;
  };
  std::vector<Call> calls;
  bool renderBlock(int, int layer) override { return record(0, layer); }
  bool renderBlockWithFm(int, int layer) override { return record(1, layer); }
  bool renderBlockWithAm(int, int layer) override { return record(2, layer); }
  int32_t getId() const override { return 0x4F534331; }  // 'OSC1'

private:
  bool record(int v, int layer) {
    // The pitch factor has to be read during the call, because render() puts it back to 1.0 before
    // it returns.
    calls.push_back({v, layer, getPitchFactor()});
    return true;
  }
};

TEST(Generator, SingleLayerBelowTheDriftThreshold) {
  ProbeGenerator g;
  g.setSounding(true);
  g.setDriftDepth(0.001f);
  EXPECT_TRUE(g.render(64));
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.calls[0].layer, 0);
  EXPECT_EQ(g.calls[0].pitch, 1.0f);
  g.setSounding(false);
  EXPECT_FALSE(g.render(64));
}

TEST(Generator, LayeredRenderAtDriftPitchFactors) {
  ProbeGenerator g;
  const float x = 2.0f;
  g.setDriftDepth(x);
  g.setSounding(true);
  EXPECT_TRUE(g.render(16));
  ASSERT_EQ(g.calls.size(), 5u);
  // Layer 0 stays undetuned. With x = 2 the others are 1.0022, 0.99766, 0.99888 and 1.0012.
  const float expected[5] = {1.0f, 1.0f + 0.0011f * x, 1.0f - 0.00117f * x, 1.0f - 0.00056f * x,
                             1.0f + 0.0006f * x};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.calls[i].layer, i);
    EXPECT_FLOAT_EQ(g.calls[i].pitch, expected[i]);
  }
  EXPECT_EQ(g.getPitchFactor(), 1.0f);
  g.calls.clear();
  g.setLayerMode(3);
  g.render(16);
  EXPECT_EQ(g.calls.size(), 3u);
  // The centre layer and an index past the last layer both give the neutral factor.
  EXPECT_EQ(g.layerPitchFactor(0, x), 1.0f);
  EXPECT_EQ(g.layerPitchFactor(9, x), 1.0f);
}

TEST(Generator, RenderVariants) {
  ProbeGenerator g;
  for (int v : {0, 1, 2}) {
    g.setRenderVariant(v);
    EXPECT_TRUE(g.renderLayer(8, 0));
    EXPECT_EQ(g.calls.back().variant, v);
  }
  g.calls.clear();
  // A variant without a renderer must report failure and call none of the three.
  g.setRenderVariant(3);
  EXPECT_FALSE(g.renderLayer(8, 0));
  EXPECT_TRUE(g.calls.empty());
  Generator_c base;
  EXPECT_FALSE(base.renderLayer(8, 0));
}

TEST(Generator, LayeredFlagClearsActivityBits) {
  ProbeGenerator g;
  uint8_t buffers[6][4];
  uint8_t* table[6];
  for (int i = 0; i < 6; ++i) table[i] = buffers[i];
  g.setLayered(true);
  EXPECT_FALSE(g.renderLayer(8, 0));  // no table yet
  g.bindOwner(nullptr, table);
  // One bit stands for one sample, rounded up to whole bytes: 9 samples clear (9 + 7) / 8 = 2
  // bytes, and the rest keep 0xFF.
  struct Case {
    int n, cleared;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {32, 4}};
  for (const Case& c : cases) {
    std::memset(buffers, 0xFF, sizeof buffers);
    EXPECT_TRUE(g.renderLayer(c.n, 2));
    for (int b = 0; b < 4; ++b) EXPECT_EQ(buffers[2][b], b < c.cleared ? 0 : 0xFF) << c.n << " " << b;
  }
  std::memset(buffers, 0xFF, sizeof buffers);
  g.renderLayer(8, 7);  // limited to layer 5
  EXPECT_EQ(buffers[5][0], 0);
  // The change is made after binding and must still be seen, so the caller's table has to stay
  // alive while bound.
  table[3] = nullptr;
  EXPECT_FALSE(g.renderLayer(8, 3));
}

TEST(Generator, BindOwnerCachesTheId) {
  ProbeGenerator g;
  g.bindOwner(reinterpret_cast<Synth*>(&g), nullptr);
  // The id's bytes are read from the highest down: 4F, 53, 43, 31 give O, S, C, 1.
  EXPECT_STREQ(g.getIdText(), "OSC1");
  EXPECT_EQ(g.getTuning(), nullptr);
}

}  // namespace

}  // namespace generator_test
