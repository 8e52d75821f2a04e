// The editor's images: the resident memory of the process after the plug-in is made and
// opened with no editor, and with one editor at each size in turn; how long the first open
// of the editor window takes at M, L and XL (open and first paint, what a host's window waits
// for) for the first instance of a process (nothing decoded yet), a second one (the images
// shared), and with every image of the size decoded first, as the editor did before; and
// decoding every image of each size the earlier way (images with alpha and adaptive row
// filters, converted pixel by pixel) against the present one. All in one run.
//
// Run it pinned to one core, in a window system (scripts/test-xvfb on a headless machine):
//   scripts/test-xvfb taskset -c 1 build/bench/bench_editor_open
// Without a display the editor draws into an offscreen window (no blit to a screen).
#include <png.h>
#include <sched.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchClock.h"
#include "editor/ArtCatalog.h"
#include "editor/SharedBitmapCache.h"
#include "editor/VeltraneEditor_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/BufferedWindow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/GuiResources.h"
#include "platform/gui/PngCodec.h"
#include "tests/editor/OffscreenEditor.h"
#include "tools/testhost/EditorHostWindow.h"

namespace {

constexpr int kResolutionEntry = tags::kGuiResolution;  // "GUI Resolution"
constexpr int kRuns = 3;
const char* const kSizeNames[3] = {"M", "L", "XL"};

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

double residentMb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double decodedMb() { return static_cast<double>(CBitmap::decodedBytes()) / 1e6; }

// ---- The earlier way of storing and decoding the images ------------------------------------

struct Cursor {
  const uint8_t* data;
  size_t size, pos;
};

void readCursor(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<Cursor*>(png_get_io_ptr(png));
  if (n > c->size - c->pos) png_error(png, "truncated");
  std::memcpy(out, c->data + c->pos, n);
  c->pos += n;
}

void appendBytes(png_structp png, png_bytep bytes, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), bytes, bytes + n);
}

// RGBA with libpng's default (adaptive) row filters, as the images were stored.
std::vector<uint8_t> encodeEarlier(const PixelSurface& in) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, in.width(), in.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(in.width()) * 4);
  for (int y = 0; y < in.height(); ++y) {
    for (int x = 0; x < in.width(); ++x) {
      const CColor c = in.colorAt(x, y);
      uint8_t* p = &row[static_cast<size_t>(x) * 4];
      p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = c.alpha;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// RGBA rows, then every pixel converted to the premultiplied word, as the decoder did.
bool decodeEarlier(const std::vector<uint8_t>& data, PixelSurface& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Cursor cursor{data.data(), data.size(), 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, readCursor);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out.resize(static_cast<int>(w), static_cast<int>(h));
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(out.data() + static_cast<size_t>(y) * w);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.data());
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const uint8_t* p = bytes + i * 4;
    out.data()[i] = PixelSurface::premultiply(CColor(p[0], p[1], p[2], p[3]));
  }
  return true;
}

void decodeEverything() {
  std::printf("Decoding every image of a size (as the editor did when it was made), one core:\n");
  std::printf("  size  pixels MB  earlier: PNG MB    ms   now: PNG MB    ms\n");
  for (int size = 0; size < 3; ++size) {
    std::vector<GuiResources::Blob> now;
    std::vector<std::vector<uint8_t>> earlier;
    double pixels = 0, nowBytes = 0, earlierBytes = 0;
    for (const ArtImage& im : artCatalog()) {
      const GuiResources::Blob b = GuiResources::png(im.id + kGuiSizeIdOffset * size);
      PixelSurface px;
      if (!b || !PngCodec::decode(b.data, b.size, px)) continue;
      now.push_back(b);
      earlier.push_back(encodeEarlier(px));
      pixels += 4.0 * px.width() * px.height();
      nowBytes += static_cast<double>(b.size);
      earlierBytes += static_cast<double>(earlier.back().size());
    }
    double t = cpuSeconds();
    for (const auto& e : earlier) {
      PixelSurface px;
      decodeEarlier(e, px);
    }
    const double earlierMs = (cpuSeconds() - t) * 1e3;
    t = cpuSeconds();
    for (const auto& b : now) {
      PixelSurface px;
      PngCodec::decode(b.data, b.size, px);
    }
    const double nowMs = (cpuSeconds() - t) * 1e3;
    std::printf("  %-4s  %9.1f  %15.2f %6.0f  %11.2f %6.0f\n", kSizeNames[size], pixels / 1e6, earlierBytes / 1e6,
                earlierMs, nowBytes / 1e6, nowMs);
  }
}

// ---- The editor -----------------------------------------------------------------------------

int parentToken = 0;

// One plug-in instance as a host holds it, with a window for its editor.
struct Instance {
  std::unique_ptr<Veltrane_c> synth;
  AEffect* effect = nullptr;
  std::optional<vhost::EditorHostWindow> window;

  explicit Instance(bool onScreen) {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    effect = synth->getAeffect();
    if (!onScreen) synth->installEditor(std::make_unique<OffscreenEditor>(synth.get()));
    dispatch(effOpen);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effMainsChanged, 0, 1);
    if (onScreen) window.emplace(2112, 1360);
  }
  ~Instance() {
    dispatch(effEditClose);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);  // the plug-in deletes itself
    (void)synth.release();
  }
  VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
    return effect->dispatcher(effect, op, index, value, ptr, 0.0f);
  }
  SynthEditor_c* editor() { return dynamic_cast<SynthEditor_c*>(synth->getEditor()); }
  // "GUI Resolution" as the size menu sets it.
  void chooseSize(int size) {
    Synth::HostCallScope gui(*synth);
    synth->setParameterAutomated(kResolutionEntry, static_cast<float>(size) / 2.0f);
  }
  void idle() {
    dispatch(effEditIdle);
    if (window) window->pump();
  }
  // Open and first paint, in seconds of this thread's processor time (the machine may be
  // shared; the X server's share is not counted).
  double open() {
    const double t = cpuSeconds();
    dispatch(effEditOpen, 0, 0, window ? window->handle() : &parentToken);
    idle();
    return cpuSeconds() - t;
  }
  // A size chosen in the open window: the synth counts its idles down, then rebuilds.
  void switchTo(int size) {
    chooseSize(size);
    for (int i = 0; i < 25 && editor()->getGuiSize() != size; ++i) idle();
    idle();
  }
};

template <class Part>
void inChild(Part&& part) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    part();
    std::fflush(stdout);
    _exit(0);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

// The figures a part measures in a process of its own.
template <class Part>
std::vector<double> measuredInChild(Part&& part) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  inChild([&] {
    close(fds[0]);
    const std::vector<double> figures = part();
    (void)!write(fds[1], figures.data(), figures.size() * sizeof(double));
    close(fds[1]);
  });
  close(fds[1]);
  std::vector<double> figures;
  double v;
  while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) figures.push_back(v);
  close(fds[0]);
  return figures;
}

void pinningNote() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) != 1)
    std::printf("(not pinned to one core: run it under taskset -c N)\n");
}

const char kUsage[] =
    "usage: bench_editor_open\n"
    "The editor's images: resident memory with and without an editor, and how long the first\n"
    "open of the editor window takes at M, L and XL.\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int status = bench::operandsOnly(argc, argv, 0, "bench_editor_open", kUsage); status >= 0) return status;
  // The size setting is kept with the computer's settings: a folder of its own for the run.
  char tmpl[] = "/tmp/veltrane-bench-XXXXXX";
  const char* home = mkdtemp(tmpl);
  if (!home) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  pinningNote();
  const bool onScreen = vhost::EditorHostWindow::available();

  // Each part in a fresh process of its own: memory freed by one part stays with the process
  // and would hide what the next part costs; the first open is the first of its process.
  inChild([&] {
    std::printf("Resident memory of the process (%s; decoded images in brackets):\n", onScreen ? "X11 window" : "offscreen");
    std::printf("  before any plug-in:                          %6.1f MB\n", residentMb());
    {
      Instance a(onScreen);
      std::printf("  one plug-in, no editor:                     %6.1f MB  (%5.1f MB)\n", residentMb(), decodedMb());
      a.chooseSize(0);
      a.open();
      std::printf("  its editor open at M:                       %6.1f MB  (%5.1f MB)\n", residentMb(), decodedMb());
      for (int size : {1, 2, 0}) {
        a.switchTo(size);
        std::printf("  switched to %-2s:                             %6.1f MB  (%5.1f MB)\n", kSizeNames[size],
                    residentMb(), decodedMb());
      }
      a.dispatch(effEditClose);
      std::printf("  editor closed:                              %6.1f MB  (%5.1f MB)\n", residentMb(), decodedMb());
    }
    std::printf("  plug-in gone:                               %6.1f MB  (%5.1f MB)\n", residentMb(), decodedMb());
  });

  // Each size's first open is the first of a fresh process, as when a host starts with the
  // editor at that size; the median of kRuns processes.
  std::printf("\nEditor window (%s), open and first paint in processor time, median of %d processes:\n",
              onScreen ? "X11 window" : "offscreen, no display", kRuns);
  std::printf("  size  first instance  second instance  every image decoded first (as before)\n");
  for (int size = 0; size < 3; ++size) {
    std::vector<double> first, second, eager;
    for (int run = 0; run < kRuns; ++run) {
      const std::vector<double> lazy = measuredInChild([&] {
        Instance a(onScreen), b(onScreen);
        a.chooseSize(size);
        b.chooseSize(size);
        const double t = a.open();
        return std::vector<double>{t, b.open()};
      });
      const std::vector<double> all = measuredInChild([&] {
        Instance a(onScreen);
        a.chooseSize(size);
        const double t = cpuSeconds();
        for (const ArtImage& im : artCatalog())
          if (CBitmapRef b = SharedBitmapCache::get(im.id + kGuiSizeIdOffset * size)) b->drawPixels();
        const double decoding = cpuSeconds() - t;
        return std::vector<double>{decoding + a.open()};
      });
      if (lazy.size() == 2) first.push_back(lazy[0]), second.push_back(lazy[1]);
      if (all.size() == 1) eager.push_back(all[0]);
    }
    std::printf("  %-4s  %11.0f ms  %12.0f ms  %14.0f ms\n", kSizeNames[size], median(first) * 1e3,
                median(second) * 1e3, median(eager) * 1e3);
  }
  std::printf("\n");
  decodeEverything();

  std::filesystem::remove_all(home);
  return 0;
}
