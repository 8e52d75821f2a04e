// NRPN decoding per channel: complete entries, the selection window, data LSB, RPN ends a
// selection.
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "voice/NrpnDecoder.h"

namespace nrpn_decoder_test {

namespace {

uint32_t gNow = 100000;
uint32_t fakeClock() { return gNow; }

class Nrpn : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 100000;
    plat::setClockSource(&fakeClock);
  }
  void TearDown() override { plat::setClockSource(nullptr); }
  // Feeds one controller; true with (number, value) of a complete entry.
  bool send(int channel, int controller, int value, int* number = nullptr, int* data = nullptr) {
    int k = controller, v = value;
    const bool done = decoder.decode(channel, k, v);
    if (!done) {
      EXPECT_EQ(k, controller);
      EXPECT_EQ(v, value);
    }
    if (number) *number = k;
    if (data) *data = v;
    return done;
  }
  NrpnDecoder decoder;
};

TEST_F(Nrpn, SelectionThenDataEntryGivesNumberAndValue) {
  EXPECT_FALSE(send(0, 99, 8));
  EXPECT_FALSE(send(0, 98, 0));
  int n = 0, v = 0;
  ASSERT_TRUE(send(0, 6, 100, &n, &v));
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(v, 100);
}

TEST_F(Nrpn, DataLsbCombinesWithTheLastDataMsb) {
  send(3, 99, 8);
  send(3, 98, 1);
  int n = 0, v = 0;
  ASSERT_TRUE(send(3, 6, 1, &n, &v));
  EXPECT_EQ(n, 1025);
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(send(3, 38, 5, &n, &v));
  EXPECT_EQ(n, 1025);
  EXPECT_EQ(v, 133);
}

TEST_F(Nrpn, SelectionOlderThanOneSecondIsIgnoredUntilTheFirstDataEntry) {
  send(0, 99, 8);
  send(0, 98, 0);
  gNow += 999;
  int n = 0;
  ASSERT_TRUE(send(0, 6, 100, &n));  // just inside
  EXPECT_EQ(n, 1024);
  gNow += 5000;  // later entries of the same selection: any time
  EXPECT_TRUE(send(0, 6, 101));

  send(1, 99, 8);
  send(1, 98, 0);
  gNow += 1000;
  EXPECT_FALSE(send(1, 6, 100));
  EXPECT_FALSE(send(1, 38, 1));
}

TEST_F(Nrpn, ChannelsAreSeparateAndIncompleteSelectionsGiveNothing) {
  EXPECT_FALSE(send(2, 6, 100));  // never selected
  send(0, 99, 8);
  send(0, 98, 0);
  EXPECT_FALSE(send(1, 6, 100));  // the selection was on channel 0
  send(4, 99, 8);                 // MSB only
  EXPECT_FALSE(send(4, 6, 100));
  EXPECT_FALSE(send(16, 6, 100));
  EXPECT_FALSE(send(-1, 6, 100));
}

TEST_F(Nrpn, RegisteredParameterSelectionEndsThePendingNrpn) {
  send(0, 99, 8);
  send(0, 98, 0);
  EXPECT_FALSE(send(0, 101, 0));
  EXPECT_FALSE(send(0, 100, 0));
  EXPECT_FALSE(send(0, 6, 100));  // pitch-bend range data: no preset step
  EXPECT_FALSE(send(0, 38, 0));
  // An entry completed before the RPN is gone too.
  send(0, 99, 8);
  send(0, 98, 1);
  EXPECT_TRUE(send(0, 6, 64));
  send(0, 100, 0);
  EXPECT_FALSE(send(0, 6, 64));
}

}  // namespace

}  // namespace nrpn_decoder_test
