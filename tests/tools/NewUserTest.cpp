// A new user's first hour, through the test host with the product's editor in a real window:
// a fresh install (the plug-in and the factory library an installer puts beside it) and fresh
// settings -> the browser shows the library -> a bank chosen and its first and last sound
// clicked (each told by its level) -> a copy saved under a name with a dot through the save
// dialog (a stand-in for zenity on the PATH that prints the chosen path as zenity does) -> a
// new process lists the copy among its programs.
// Linux only: the desktop dialog's stand-in is a shell script (Windows asks through its own
// dialog, which the Windows window tests drive).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NeedsWindowSystem.h"
#include "ScreenshotFolder.h"
#include "platform/gui/PngCodec.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/EditorHostWindow.h"
#include "tools/testhost/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMainVolumeEntry = 1234;

// Sets an environment variable while it lives.
struct EnvVar {
  std::string name, old;
  bool had = false;
  EnvVar(const char* n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n)) {
      had = true;
      old = v;
    }
    ::setenv(n, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had) ::setenv(name.c_str(), old.c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

void writeBig(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}

// A preset file as the factory library holds them: the 60-byte header and the program chunk.
void writePreset(const fs::path& file, const std::vector<uint8_t>& chunk, const std::string& name) {
  std::vector<uint8_t> b(60 + chunk.size(), 0);
  std::memcpy(&b[0], "CcnK", 4);
  std::memcpy(&b[8], "FPCh", 4);
  writeBig(b, 12, 1);
  std::memcpy(&b[16], "TWV1", 4);
  writeBig(b, 20, 1);
  writeBig(b, 24, 1);  // unrated
  std::memcpy(&b[28], name.data(), std::min<size_t>(name.size(), 27));
  writeBig(b, 56, static_cast<uint32_t>(chunk.size()));
  std::memcpy(&b[60], chunk.data(), chunk.size());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The level of a held note in dB.
double noteLevelDb(vhost::TestHost& host) {
  const vhost::Channels out = host.render({vhost::noteOn(0, 60)}, 22050);
  host.render({vhost::noteOff(0, 60)}, 22050);
  return 20.0 * std::log10(std::max(1e-9, vhost::rms(out[0], 4410, out[0].size())));
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Sound {
  const char* bank;
  const char* name;
  float volume;  // "Main Volume", normalised: the sounds are told apart by level
};
// Sorted as the browser lists them; "Empty" and "Modules" hold no presets and are no banks.
const Sound kSounds[] = {
    {"Pads", "Alpha", 0.95f}, {"Pads", "Mid", 0.75f}, {"Pads", "Omega", 0.55f}, {"Strings", "Solo", 0.85f}};

}  // namespace

// Named with the window tests: it needs a display, and CI runs those under Xvfb.
TEST(EditorWindowNewUser, FindsTheLibraryLoadsWhatIsClickedAndSavesACopyANewProcessLists) {
  VELTRANE_NEEDS_WINDOW_SYSTEM();
  const char* tmp = std::getenv("VELTRANE_TEST_TMP");
  const fs::path root = (tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path()) / "new-user";
  fs::remove_all(root);
  const fs::path install = root / "install", bin = root / "bin", library = install / "Veltrane";
  fs::create_directories(install);
  fs::create_directories(bin);
  fs::copy_file(VELTRANE_PLUGIN_PATH, install / "Veltrane.so");

  // The factory library: made with the product (its program chunks), before the user's start.
  std::vector<double> levels;
  {
    const EnvVar config("XDG_CONFIG_HOME", (root / "maker-config").string());
    vhost::TestHost maker;
    ASSERT_TRUE(maker.load(VELTRANE_PLUGIN_PATH)) << maker.error();
    maker.start(44100.0f, 256);
    for (const Sound& s : kSounds) {
      maker.setParameter(kMainVolumeEntry, s.volume);
      fs::create_directories(library / s.bank);
      writePreset(library / s.bank / (std::string(s.name) + ".fxp"), maker.getChunk(true), s.name);
      levels.push_back(noteLevelDb(maker));
    }
  }
  for (size_t i = 1; i < levels.size(); ++i) ASSERT_GT(std::abs(levels[i] - levels[i - 1]), 1.0);
  fs::create_directories(library / "Empty");
  fs::create_directories(library / "Modules");
  std::ofstream(library / "Modules" / "Filter.mod") << "x";

  // The stand-in dialog: logs its arguments, waits until the test lets it answer (the host
  // goes on meanwhile), then prints the chosen path as zenity does.
  const fs::path log = root / "dialog.log", go = root / "dialog.go";
  {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n"
              "echo --- >> '" << log.string() << "'\n"
              "while [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\n"
              "for a in \"$@\"; do case \"$a\" in --filename=*) f=\"${a#--filename=}\";; esac; done\n"
              "printf '%s\\n' \"$(dirname \"$f\")/Mr. Bass\"\n";
  }
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const EnvVar path("PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  const EnvVar desktop("XDG_CURRENT_DESKTOP", "GNOME");
  const EnvVar config("XDG_CONFIG_HOME", (root / "config").string());
  const EnvVar data("XDG_DATA_HOME", (root / "data").string());

  std::optional<vhost::EditorHostWindow> window;
  vhost::TestHost host;
  ASSERT_TRUE(host.load((install / "Veltrane.so").string())) << host.error();
  host.start(44100.0f, 256);
  ERect* r = nullptr;
  ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &r), 1);
  ASSERT_NE(r, nullptr);
  const int w = r->right - r->left, h = r->bottom - r->top;
  window.emplace(w, h);
  ASSERT_TRUE(window->valid());
  ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window->handle()), 1);
  auto idle = [&](int n) {
    for (int i = 0; i < n; ++i) {
      host.dispatch(effEditIdle);
      window->pump();
    }
  };
  auto shoot = [&](const char* name) {
    PixelSurface shot;
    ASSERT_TRUE(window->capture(shot));
    EXPECT_TRUE(PngCodec::writeFile(shot, screenshotPath(std::string("new-user-") + name + ".png")));
  };
  idle(5);
  shoot("open");

  // The library beside the plug-in, with "my sounds"; its banks are the folders holding presets.
  EXPECT_TRUE(fs::is_directory(library / "my sounds"));
  // At M: the name bar's bank and sound names open their pages; the rows are 18 pixels high.
  const int scale2 = w * 2 / 1056;
  const auto at = [scale2](int v) { return v * scale2 / 2; };
  window->click(at(380), at(628));
  idle(5);
  shoot("banks");
  window->click(at(40), at(55));  // "Pads", the first bank
  idle(5);
  shoot("pads");
  const auto clickSound = [&](int row) {
    window->click(at(60), at(55 + 18 * row));
    idle(5);
  };
  clickSound(0);
  const double first = noteLevelDb(host);
  EXPECT_EQ(host.programName(), "Alpha");
  EXPECT_NEAR(first, levels[0], 0.5);
  window->click(at(570), at(628));  // the sound's name: the sound page again
  idle(5);
  clickSound(2);
  const double last = noteLevelDb(host);
  EXPECT_EQ(host.programName(), "Omega");
  EXPECT_NEAR(last, levels[2], 0.5);
  shoot("omega");

  // SAVE: the dialog starts in "my sounds" with the sound's name proposed. While it is up the
  // host's calls go on (a watchdog lets the stand-in answer should the product wait for it),
  // and a second click opens no second dialog.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(go.string()) << "late";
  });
  struct Join {
    std::atomic<bool>& done;
    std::thread& t;
    ~Join() {
      done.store(true);
      t.join();
    }
  } join{done, watchdog};
  const int saveX = at(838), saveY = at(632);
  window->click(saveX, saveY);
  for (int i = 0; i < 20 && !fs::exists(log); ++i) {
    idle(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  idle(5);
  shoot("dialog-open");
  window->click(saveX, saveY);
  idle(5);
  ASSERT_FALSE(fs::exists(go)) << "the host waited for the dialog";
  const fs::path copy = library / "my sounds" / "Mr. Bass.fxp";
  EXPECT_FALSE(fs::exists(copy));
  std::string asked = readText(log);
  EXPECT_EQ(asked, "--file-selection\n--title=Save Sound\n--save\n--filename=" + (library / "my sounds" / "Omega.fxp").string() +
                       "\n--file-filter=Veltrane FXP format | *.fxp\n---\n");
  std::ofstream(go.string()) << "go";
  for (int i = 0; i < 200 && !fs::exists(copy); ++i) {
    idle(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  idle(5);
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(host.programName(), "Mr. Bass");
  shoot("saved");
  host.dispatch(effEditClose);
  idle(1);
  window.reset();
  host.unload();

  // A new process with the same settings lists the copy among the host's programs.
  const std::string command = std::string("'") + VELTRANE_VHOST_PATH + "' info '" + (install / "Veltrane.so").string() + "'";
  std::string listing;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) listing.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0);
  }
  EXPECT_NE(listing.find("     0  Mr. Bass\n"), std::string::npos) << listing.substr(listing.find("programs"));
}

#endif  // _WIN32

namespace new_user_test {

}  // namespace new_user_test
