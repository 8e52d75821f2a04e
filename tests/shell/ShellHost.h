#pragma once
// Loads the shell's test product through the test host, as a VST host does.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "FixtureProtocol.h"
#include "tools/testhost/TestHost.h"

inline std::string shellPluginPath() {
  if (const char* env = std::getenv("VELTRANE_SHELLPLUGIN"); env && *env) return env;
  return VELTRANE_SHELLPLUGIN_PATH;
}

class ShellHost : public ::testing::Test {
 protected:
  // Host strings take effect at construction, so they are set before loading.
  bool load(const std::string& product = "vhost", const std::string& vendor = "Veltrane") {
    host.setHostStrings(vendor, product, 1000);
    const bool ok = host.load(shellPluginPath());
    EXPECT_TRUE(ok) << host.error();
    return ok;
  }
  VstIntPtr probe(fixture::Probe p) { return host.dispatch(effVendorSpecific, fixture::kProbe, p); }
  VstIntPtr command(fixture::Command c, float arg = 0.0f) {
    return host.dispatch(effVendorSpecific, fixture::kCommand, c, nullptr, arg);
  }
  vhost::TestHost host;
};
