// The product's assembly on an object made in the test: its part registry row by row (the
// order of every program's records), its buses, effect bank, children and failures.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "tests/instrument/OpenedProduct.h"
#include "tests/shell/QuietHost.h"

namespace veltrane_registry_test {

namespace {

int32_t id(const char* s) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

struct Row {
  std::string id;
  int value;
  int copies;
  int storeMode;
  int parameters;  // -1: the part declares none; kOwnTable: an effect, whose own tests check its table
};
constexpr int kOwnTable = -2;

// The product's registry rows as its program layout defines them.
std::vector<Row> expectedRows() {
  std::vector<Row> r = {{"SYG3", 0, 1, 0, 70}, {"STG3", 0, 1, 1, 151}, {"PMX0", 0, 1, 0, 74}};
  for (int i = 0; i < 4; ++i) r.push_back({"HAW1", i, 1, 0, 7});
  const char* slotOrder[] = {"VDM5", "VDS5", "VDP5", "VCH5", "VCH3", "VFL5", "VPH5",
                             "VR05", "VCX5", "VGF5", "VWW5", "VGT5", "VCP5", "VEQ5"};
  for (int j = 0; j < 6; ++j)
    for (const char* t : slotOrder) r.push_back({t, j, 1, 2, kOwnTable});
  r.push_back({"VEQ4", 0, 1, 0, 11});
  r.push_back({"VL01", 0, 1, 0, 1});
  r.push_back({"SEQ2", 0, 1, 0, 45});
  r.push_back({"CMM1", 0, 1, 0, 20});
  for (int k = 0; k < 7; ++k) r.push_back({"VDO1", k, 1, 1, 1});
  for (int l = 0; l < 5; ++l) {
    r.push_back({"ML05", l, 32, 0, 12});
    r.push_back({"MELA", l, 32, 1, 2});
  }
  for (int m = 0; m < 12; ++m) r.push_back({"ME05", m, 32, 0, 20});
  r.push_back({"GOH0", 0, 32, 0, 157});
  r.push_back({"MRG0", 0, 32, 0, 7});
  return r;
}

// The buses a part takes for its next block.
InBuffer2_c* inBus(Part_c* p) {
  p->beginBlock();
  p->endBlock();
  return p->getInputBus(1);
}
InBuffer2_c* outBus(Part_c* p) {
  p->beginBlock();
  p->endBlock();
  return p->getOutputBus(1);
}

using Product = OpenedProduct;

}  // namespace

TEST_F(Product, RegistryRowsFollowTheProgramLayout) {
  const std::vector<Row> rows = expectedRows();
  ASSERT_EQ(rows.size(), 126u);
  ASSERT_EQ(synth->registryCount(), 2 + 126);
  for (size_t i = 0; i < rows.size(); ++i) {
    const PartRegistryRow& got = synth->registryRow(static_cast<int>(i) + 2);
    SCOPED_TRACE("row " + std::to_string(i + 2) + " " + rows[i].id);
    EXPECT_EQ(got.partId, id(rows[i].id.c_str()));
    EXPECT_EQ(got.value, rows[i].value);
    EXPECT_EQ(got.count, rows[i].copies);
    EXPECT_EQ(got.storeMode, rows[i].storeMode);
    for (int k = 0; k < got.count; ++k) EXPECT_NE(got.parts[k], nullptr) << k;
    if (rows[i].parameters != kOwnTable) {
      EXPECT_EQ(got.paraSet != nullptr ? got.paraSet->getCount() : -1, rows[i].parameters);
    }
  }
}

TEST_F(Product, VoiceRowsHoldVoiceIInPositionI) {
  const int generatorRow = 2 + 124;
  const PartRegistryRow& row = synth->registryRow(generatorRow);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(row.parts[i], &synth->tone(i).generator) << i;
  EXPECT_NE(row.paraSet, nullptr);
  EXPECT_EQ(row.paraSet->getOrder(), 0);
  EXPECT_EQ(synth->tone(31).generator.getParaSet(), row.paraSet);  // one set for all voices
}

TEST_F(Product, BusesAndTheirShapes) {
  for (int k = 0; k < 7; ++k) {
    InBuffer2_c& ds = synth->downsampleBus(k);
    EXPECT_EQ(std::string(ds.name()), "DS Buf " + std::to_string(k) + "/L");
    EXPECT_EQ(ds.length(), 128);
    EXPECT_EQ(ds.channelCount(), 2);
    EXPECT_FALSE(ds.subBlockBus());
    EXPECT_FALSE(ds.voiceBus());
    InBuffer2_c& fx = synth->effectBus(k);
    EXPECT_EQ(std::string(fx.name()), "Fx Buf " + std::to_string(k) + "/L");
    EXPECT_EQ(fx.length(), 64);
    EXPECT_EQ(fx.channelCount(), 2);
    EXPECT_TRUE(fx.subBlockBus());
  }
  EXPECT_STREQ(synth->hostOutputBus().name(), "Host Out Buf");
  EXPECT_TRUE(synth->hostOutputBus().isExternal());
  // Inputs: downsampler k reads downsample bus k; every effect of slot s reads effect bus s;
  // the master stages read effect bus 6.
  VeltraneInst_c& inst = synth->instrument();
  for (int k = 0; k < 7; ++k) EXPECT_EQ(inBus(&inst.downsampler[k]), &synth->downsampleBus(k)) << k;
  for (int s = 0; s < 6; ++s)
    for (int t = 0; t < 14; ++t) EXPECT_EQ(inBus(synth->getEffectInstance(t, s)), &synth->effectBus(s));
  EXPECT_EQ(inBus(&inst.masterEq), &synth->effectBus(6));
  EXPECT_EQ(inBus(&inst.limiter), &synth->effectBus(6));
  // Outputs from the routes.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(outBus(&inst.downsampler[k]), &synth->effectBus(k)) << k;
  EXPECT_EQ(outBus(&inst.masterEq), &synth->effectBus(6));
  EXPECT_EQ(outBus(&inst.limiter), &synth->hostOutputBus());
  // Effect routes: 14 rows per slot, one route for each later bus.
  int effectRoutes = 0;
  for (int i = 0; i < synth->patchBay().conditionalCount(); ++i)
    effectRoutes += std::strcmp(synth->patchBay().conditionalRoute(i)->name, "Effect Route") == 0;
  EXPECT_EQ(effectRoutes, 14 * (6 + 5 + 4 + 3 + 2 + 1));
}

TEST_F(Product, EffectBankChildrenAndSwitches) {
  VeltraneInst_c& inst = synth->instrument();
  ASSERT_EQ(inst.getChildCount(), 93);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(inst.getChild(k), &inst.downsampler[k]);
  for (int s = 0; s < 6; ++s)
    for (int t = 0; t < 14; ++t) {
      VariatorInst_c* fx = synth->getEffectInstance(t, s);
      EXPECT_EQ(inst.getChild(7 + 14 * s + t), fx);
      EXPECT_EQ(fx->getId(), VeltraneInst_c::kEffectIds[t]);
      // Open applies the sound: only the slot's chosen type runs.
      EXPECT_EQ(fx->isEnabled(), t == synth->globals().getValue(0, VeltraneGlo_c::fxTypeIndex(s))) << "type " << t << " slot " << s;
    }
  EXPECT_EQ(inst.getChild(91), &inst.masterEq);
  EXPECT_EQ(inst.getChild(92), &inst.limiter);
  // Out-of-range arguments are clamped.
  EXPECT_EQ(synth->getEffectInstance(-3, 9), synth->getEffectInstance(0, 5));
  EXPECT_EQ(synth->getEffectInstance(20, 0), synth->getEffectInstance(13, 0));
  EXPECT_EQ(synth->getEffectInstance(13, 0)->getId(), id("VWW5"));
  EXPECT_STREQ(synth->getSoundSetName(0), "Factory or unknown");
  EXPECT_STREQ(synth->getSoundSetName(9), "Unknown");
  EXPECT_STREQ(synth->getSoundSetName(-1), "Unknown");
  // Only instrument slot 0 can be edited.
  EXPECT_EQ(synth->synGlo().getParameter(0, SynGlo_c::EditIns)->desc->max, 0);
  // The empty matrix modulates no cross-modulation amount.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inst.usageFlags()[i], 0);
}

TEST_F(Product, SecondOpenChangesNothing) {
  const int rows = synth->registryCount();
  synth->open();
  EXPECT_EQ(synth->registryCount(), rows);
  EXPECT_TRUE(synth->isOpened());
}

namespace {
class NoScratch : public Veltrane_c {
 public:
  using Veltrane_c::Veltrane_c;
  std::unique_ptr<int32_t[]> allocateRowTable() override { return nullptr; }
};
}  // namespace

TEST(ProductOpen, FailsCleanlyWithoutTheRegistrationTable) {
  // The plug-in object is far larger than a Windows thread's stack.
  auto owned = std::make_unique<NoScratch>(&quietHost);
  NoScratch& synth = *owned;
  synth.open();
  EXPECT_FALSE(synth.isOpened());
  EXPECT_FALSE(synth.partsRegistered());
  // Nothing was attached to the synth's own rows.
  for (int r = 0; r < 2; ++r) EXPECT_EQ(inBus(synth.registryRow(r).parts[0]), nullptr) << r;
  EXPECT_EQ(synth.registryCount(), 2);
}

}  // namespace veltrane_registry_test
