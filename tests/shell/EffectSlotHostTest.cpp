// Effect slots as a host sees them: each slot's program travels in the bank on its own, and
// loading it leaves the other slots as the bank set them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureProtocol.h"
#include "tools/testhost/TestHost.h"

namespace effect_slot_host_test {

using namespace fixture;

namespace {

std::string fxPluginPath() {
  if (const char* env = std::getenv("VELTRANE_FXPLUGIN"); env && *env) return env;
  return VELTRANE_FXPLUGIN_PATH;
}

int32_t word(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<int32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24));
}

}  // namespace

TEST(EffectSlotHost, ABankRestoresEverySlotsOwnValues) {
  vhost::TestHost host;
  ASSERT_TRUE(host.load(fxPluginPath())) << host.error();
  host.start(48000.0f, 64);
  host.setParameter(kEntryFxCutoff0, 0.25f);
  host.setParameter(kEntryFxCutoff1, 0.75f);
  const float saved0 = host.getParameter(kEntryFxCutoff0);
  const float saved1 = host.getParameter(kEntryFxCutoff1);
  ASSERT_NE(saved0, saved1);
  const std::vector<uint8_t> bank = host.getChunk(false);

  // The bank carries one effect program record per slot, in slot order.
  std::vector<int32_t> fxOrders;
  for (size_t at = 0; at + 12 <= bank.size();) {
    const int32_t size = word(bank, at + 4);
    if (word(bank, at) == 0x46585047) fxOrders.push_back(word(bank, at + 8));  // 'FXPG'
    if (size < 12) break;
    at += static_cast<size_t>(size);
  }
  EXPECT_EQ(fxOrders, (std::vector<int32_t>{0, 1}));

  host.setParameter(kEntryFxCutoff0, 0.5f);
  host.setParameter(kEntryFxCutoff1, 0.1f);
  ASSERT_GT(host.setChunk(bank, false), 0);
  // Slot 1's program, read after slot 0's, must not have reset slot 0.
  EXPECT_FLOAT_EQ(host.getParameter(kEntryFxCutoff0), saved0);
  EXPECT_FLOAT_EQ(host.getParameter(kEntryFxCutoff1), saved1);
}

}  // namespace effect_slot_host_test
