// The test host with real VST 2.4 instruments built elsewhere (Debian's amsynth and the DPF
// Nekobi). They write settings into the home folder, so HOME and the XDG folders point at a
// fresh temporary folder. Skipped when the packages are not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

// Leaks inside third-party plug-ins are theirs; the leak checker of sanitizer builds skips them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:amsynth_vst.so\nleak:Nekobi-vst.so\n";
}

namespace {

namespace fs = std::filesystem;

struct ThirdParty {
  const char* path;
  const char* package;
  const char* name;
  const char* vendor;
  int outputs;
};

const ThirdParty kPlugins[] = {
    {"/usr/lib/vst/amsynth_vst.so", "amsynth", "amsynth", "Nick Dowell", 2},
    {"/usr/lib/vst/Nekobi-vst.so", "dpf-plugins-vst", "Nekobi", "Sean Bolton, falkTX", 1},
};

void PrintTo(const ThirdParty& p, std::ostream* os) { *os << p.name; }

void isolateHome() {
#if !defined(_WIN32)
  static const fs::path home = [] {
    const char* tmp = std::getenv("VELTRANE_TEST_TMP");
    const fs::path root = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
    const fs::path base = root / ("vst-home-" + std::to_string(::getpid()));
    for (const char* sub : {"config", "data", "cache", "state"}) fs::create_directories(base / sub);
    return base;
  }();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  unsetenv("DISPLAY");
#endif
}

class ThirdPartyInstrument : public ::testing::TestWithParam<ThirdParty> {};

TEST_P(ThirdPartyInstrument, PlaysANoteAndReportsItself) {
  const ThirdParty& p = GetParam();
#if defined(_WIN32)
  // Under Wine the Linux file is visible, but a Windows process cannot load an ELF library.
  GTEST_SKIP() << p.path << " is a Linux plug-in; the Windows build cannot load it";
#endif
  if (!fs::exists(p.path))
    GTEST_SKIP() << p.path << " is not installed (apt-get install " << p.package << ")";
  isolateHome();
  vhost::TestHost host;
  host.keepLibraryLoaded(true);  // their helper threads may outlive the effect
  ASSERT_TRUE(host.load(p.path)) << host.error();
  host.start(44100.0f, 512);

  EXPECT_EQ(host.effectName(), p.name);
  EXPECT_EQ(host.vendorString(), p.vendor);
  EXPECT_EQ(host.numOutputs(), p.outputs);
  EXPECT_EQ(host.numInputs(), 0);
  EXPECT_GT(host.numParams(), 0);
  EXPECT_NE(host.effect()->flags & effFlagsIsSynth, 0);
  EXPECT_EQ(host.category(), kPlugCategSynth);
  EXPECT_FALSE(host.parameterName(0).empty());

  // Middle C held for half a second, then two tenths of a second to let it end.
  const vhost::Channels out = host.render({vhost::noteOn(0, 60, 100), vhost::noteOff(22050, 60)}, 44100);
  ASSERT_EQ(out.size(), static_cast<size_t>(p.outputs));
  const std::vector<float>& x = out[0];
  const double held = vhost::rms(x, 4410, 22050);
  EXPECT_GT(held, 0.02);
  EXPECT_LT(vhost::peak(x, 0, x.size()), 1.5);
  // The fundamental of C4 dominates: well above neighbouring non-harmonic frequencies.
  const double c4 = vhost::toneAmplitude(x, 4410, 17640, 261.6256, 44100.0);
  EXPECT_GT(c4, 10.0 * vhost::toneAmplitude(x, 4410, 17640, 196.0, 44100.0));
  EXPECT_GT(c4, 10.0 * vhost::toneAmplitude(x, 4410, 17640, 330.0, 44100.0));
  // After the note-off the sound dies away.
  EXPECT_LT(vhost::rms(x, 30870, 44100), 0.01 * held);
}

INSTANTIATE_TEST_SUITE_P(Debian, ThirdPartyInstrument, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<ThirdParty>& info) { return std::string(info.param.name); });

}  // namespace
