#pragma once
// A fixture holding the product made and opened in the test, called as a host's dispatcher
// calls it (the idle timer's ticks stay out).
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "tests/shell/QuietHost.h"

class OpenedProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    dispatch.emplace(*synth);
  }
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
};
