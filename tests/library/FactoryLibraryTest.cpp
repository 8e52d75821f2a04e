// Every preset of the factory library, played through the built plug-in as a host plays it:
// a velocity-100 four-note chord held 2 s (a pattern preset: 4 s of its pattern), then
// released. The samples are finite, the chord is heard at a measured level, the peak stays at or
// below 0 dBFS, and the tail is silent by the release time plus 5 s. Sixteen held notes cost no
// more than the heaviest program's sixteen do in the same process. The preset's program comes
// back identical from the whole-state chunk a host stores. One test per sound set (they run side
// by side); each prints its table (level, brightness as spectral centroid, cost) and draws its
// presets' spectra into library-pictures/<bank folder>.png under the build folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "instrument/ScopedConfigHome.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/PixelSurface.h"
#include "platform/gui/PngCodec.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"

namespace factory_library_test {

namespace {

using libtest::ManifestPreset;
namespace fs = std::filesystem;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kChord[4] = {60, 64, 67, 71};
constexpr double kSilent = 1e-4;  // -80 dBFS
constexpr double kTailWindow = 0.25;
constexpr double kCostSeconds = 1.0;
// A preset may cost this much more than the heaviest program before the check fails: the bound
// only has to catch a preset far heavier than it, never the noise of one measurement.
constexpr double kCostMargin = 1.5;

// The CPU time this thread has used, in seconds (the plug-in renders on the calling thread).
double threadSeconds() {
#ifdef _WIN32
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
#endif
}

std::unique_ptr<vhost::TestHost> openPlugin(const std::string& path, const std::vector<uint8_t>& program) {
  auto host = std::make_unique<vhost::TestHost>();
  if (!host->load(path)) return nullptr;
  host->start(kRate, kBlock);
  host->setTransport(true, 120.0, 0.0, 4, 4, 0.0);
  if (!program.empty() && host->setChunk(program, true) == 0) return nullptr;
  return host;
}

// Seconds of CPU time for kCostSeconds of sixteen held notes.
double sixteenNoteCost(vhost::TestHost& host) {
  std::vector<vhost::TimedMidi> notes;
  for (int k = 0; k < 16; ++k) notes.push_back(vhost::noteOn(0, 36 + 3 * k, 100));
  host.render(notes, static_cast<int64_t>(0.1 * kRate));  // the attacks, not measured
  const double t0 = threadSeconds();
  host.render({}, static_cast<int64_t>(kCostSeconds * kRate));
  return threadSeconds() - t0;
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> x(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        x *= w;
      }
    }
  }
}

// The average magnitude spectrum of the mono sum over [from, to) in Hann frames of 4096.
std::vector<double> spectrum(const vhost::Channels& out, size_t from, size_t to) {
  constexpr size_t kN = 4096;
  std::vector<double> sum(kN / 2, 0.0);
  int frames = 0;
  for (size_t at = from; at + kN <= to; at += kN / 2, ++frames) {
    std::vector<std::complex<double>> a(kN);
    for (size_t i = 0; i < kN; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kN);
      a[i] = w * 0.5 * (out[0][at + i] + out[1][at + i]);
    }
    fft(a);
    for (size_t k = 0; k < kN / 2; ++k) sum[k] += std::abs(a[k]);
  }
  for (double& s : sum) s /= std::max(frames, 1);
  return sum;
}

double centroid(const std::vector<double>& magnitudes) {
  double weighted = 0.0, total = 0.0;
  for (size_t k = 1; k < magnitudes.size(); ++k) {
    weighted += magnitudes[k] * (static_cast<double>(k) * kRate / (2.0 * magnitudes.size()));
    total += magnitudes[k];
  }
  return total > 0.0 ? weighted / total : 0.0;
}

struct Row {
  ManifestPreset preset;
  double levelDb = -200.0, peak = 0.0, centroidHz = 0.0, cost = 0.0;
  std::vector<double> magnitudes;
};

// One panel per preset, four to a row: the spectrum from 30 Hz to 16 kHz (log scale) over
// 84 dB, the name above it and the centroid as a line.
void drawPicture(const std::string& folder, const std::vector<Row>& rows) {
  constexpr int kW = 300, kH = 150, kColumns = 4, kTop = 18;
  const int lines = (static_cast<int>(rows.size()) + kColumns - 1) / kColumns;
  PixelSurface surface(kW * kColumns, kH * lines);
  surface.fill(CColor(24, 26, 32));
  auto dc = createDrawContext(surface);
  double loudest = 1e-12;
  for (const Row& r : rows)
    for (double m : r.magnitudes) loudest = std::max(loudest, m);
  auto xOf = [&](double hz) { return std::log(hz / 30.0) / std::log(16000.0 / 30.0) * (kW - 8); };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const int x0 = static_cast<int>(i % kColumns) * kW, y0 = static_cast<int>(i / kColumns) * kH;
    const int base = y0 + kH - 4, height = kH - kTop - 8;
    dc->setFrameColor(CColor(60, 64, 76));
    dc->drawRect(CRect(x0 + 2, y0 + 2, x0 + kW - 2, y0 + kH - 2));
    const CColor hue(static_cast<uint8_t>(90 + 20 * (i % 8)), static_cast<uint8_t>(200 - 10 * (i % 8)), 230);
    dc->setFrameColor(hue);
    const size_t n = r.magnitudes.size();
    for (int x = 0; x < kW - 8; ++x) {
      // The loudest bin under this pixel column.
      const double lo = 30.0 * std::pow(16000.0 / 30.0, static_cast<double>(x) / (kW - 8));
      const double hi = 30.0 * std::pow(16000.0 / 30.0, static_cast<double>(x + 1) / (kW - 8));
      double m = 0.0;
      for (size_t k = static_cast<size_t>(lo * 2 * n / kRate); k <= static_cast<size_t>(hi * 2 * n / kRate) && k < n; ++k)
        m = std::max(m, r.magnitudes[k]);
      const double db = std::clamp(20.0 * std::log10(std::max(m, 1e-12) / loudest), -84.0, 0.0);
      const int top = base - static_cast<int>((db + 84.0) / 84.0 * height);
      if (top < base) dc->drawLine(CPoint(x0 + 4 + x, base), CPoint(x0 + 4 + x, top));
    }
    dc->setFrameColor(CColor(250, 200, 80));
    const int cx = x0 + 4 + static_cast<int>(xOf(std::max(r.centroidHz, 30.0)));
    dc->drawLine(CPoint(cx, base), CPoint(cx, base - height));
    dc->setFontColor(CColor(230, 232, 240));
    dc->drawString(fitText(*dc, r.preset.name, kW - 12), CRect(x0 + 6, y0 + 3, x0 + kW - 6, y0 + kTop), kLeftText);
  }
  std::error_code ec;
  fs::create_directories(VELTRANE_PICTURE_DIR, ec);
  EXPECT_TRUE(PngCodec::writeFile(surface, std::string(VELTRANE_PICTURE_DIR) + "/" + folder + ".png")) << folder;
}

class FactorySet : public ::testing::TestWithParam<int> {};

TEST_P(FactorySet, EveryPresetPlaysCleanlyAndLoadsIdentically) {
  const int set = GetParam();
  std::vector<ManifestPreset> presets;
  for (const ManifestPreset& p : libtest::manifest())
    if (p.set == set) presets.push_back(p);
  ASSERT_GE(presets.size(), 12u) << "sound set " << set << " has too few presets";

  // Settings of its own: nothing another test or an earlier run chose (a startup preset, a
  // library folder) changes what these instances load.
  const ScopedConfigHome settings((libtest::freshFolder("settings-" + std::to_string(set)) / "config").string());
  // The library stays mapped while instances come and go.
  vhost::TestHost keeper;
  ASSERT_TRUE(keeper.load(VELTRANE_PLUGIN_PATH)) << keeper.error();

  std::string error;
  const std::vector<uint8_t> heaviest = vprog::heaviestProgram(&error);
  ASSERT_FALSE(heaviest.empty()) << error;
  double heaviestCost = 1e9;
  for (int round = 0; round < 2; ++round) {
    auto host = openPlugin(VELTRANE_PLUGIN_PATH, heaviest);
    ASSERT_NE(host, nullptr);
    heaviestCost = std::min(heaviestCost, sixteenNoteCost(*host));
  }

  std::vector<Row> rows;
  for (const ManifestPreset& p : presets) {
    SCOPED_TRACE(p.folder + "/" + p.name);
    const fs::path file = fs::path(VELTRANE_LIBRARY_DIR) / p.folder / (p.name + ".fxp");
    const std::vector<uint8_t> program = libtest::fxpChunk(libtest::readFile(file));
    ASSERT_FALSE(program.empty()) << file;
    Row row;
    row.preset = p;

    // From the FXP file: the sound.
    auto host = openPlugin(VELTRANE_PLUGIN_PATH, program);
    ASSERT_NE(host, nullptr);
    const std::vector<uint8_t> loaded = host->getChunk(true);
    const std::vector<uint8_t> state = host->getChunk(false);
    const double hold = p.pattern ? 4.0 : 2.0;
    const double end = hold + p.release + 5.0;
    std::vector<vhost::TimedMidi> chord;
    for (int key : kChord) chord.push_back(vhost::noteOn(0, key, 100));
    for (int key : kChord) chord.push_back(vhost::noteOff(static_cast<int64_t>(hold * kRate), key));
    const vhost::Channels out = host->render(chord, static_cast<int64_t>(end * kRate));
    ASSERT_EQ(out.size(), 2u);
    const size_t held0 = static_cast<size_t>(0.25 * kRate), held1 = static_cast<size_t>(hold * kRate);
    const size_t total = out[0].size(), tail0 = total - static_cast<size_t>(kTailWindow * kRate);
    double level = 0.0;
    for (const auto& ch : out) {
      EXPECT_EQ(vhost::nonFiniteCount(ch, 0, total), 0u);
      row.peak = std::max(row.peak, vhost::peak(ch, 0, total));
      level += std::pow(vhost::rms(ch, held0, held1), 2) / 2.0;
      EXPECT_LT(vhost::peak(ch, tail0, total), kSilent) << "still sounding " << p.release + 5.0 << " s after the release";
    }
    row.levelDb = 10.0 * std::log10(std::max(level, 1e-30));
    EXPECT_GT(row.levelDb, -40.0) << "the chord is hardly heard";
    EXPECT_LE(row.peak, 1.0) << "over 0 dBFS";
    row.magnitudes = spectrum(out, held0, held1);
    row.centroidHz = centroid(row.magnitudes);

    // From the state a host stores with its project: the same program.
    auto again = openPlugin(VELTRANE_PLUGIN_PATH, {});
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->setChunk(state, false), 0);
    EXPECT_EQ(again->getChunk(true), loaded) << "the bank chunk brings back another program";

    // Sixteen held notes.
    auto costly = openPlugin(VELTRANE_PLUGIN_PATH, program);
    ASSERT_NE(costly, nullptr);
    row.cost = sixteenNoteCost(*costly);
    EXPECT_LE(row.cost, kCostMargin * heaviestCost) << "heavier than the heaviest program";
    rows.push_back(std::move(row));
  }

  std::printf("\nsound set %d: %s (heaviest program: %.1fx real time at 16 notes)\n", set, presets[0].folder.c_str(),
              kCostSeconds / heaviestCost);
  std::printf("%-28s %5s %10s %7s %10s %14s\n", "preset", "stars", "level dB", "peak", "centroid", "x real time");
  for (const Row& r : rows)
    std::printf("%-28s %5d %10.1f %7.3f %8.0f Hz %12.1fx\n", r.preset.name.c_str(), r.preset.stars, r.levelDb, r.peak,
                r.centroidHz, kCostSeconds / std::max(r.cost, 1e-9));
  drawPicture(presets[0].folder, rows);
}

INSTANTIATE_TEST_SUITE_P(Library, FactorySet, ::testing::Range(1, 9));

}  // namespace

}  // namespace factory_library_test
