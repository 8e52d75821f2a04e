// vhost: loads a VST 2.4 plug-in and shows what it reports, renders notes into a 32-bit float
// WAV file, or saves its chunk; measures a WAV file (levels, pitches, samples that are not
// numbers) and checks it against expected pitches.
//
//   vhost info    <plugin> [options]
//   vhost render  <plugin> <out.wav> [--note 60]... [--timed NOTE:START:LENGTH[:VELOCITY]]...
//                 [--velocity 100] [--seconds 2] [--hold S] [--rate 44100] [--block 512]
//                 [--program P] [--param I=V]... [--chunk FILE] [--preset-chunk FILE]
//                 [--tempo BPM] [--play]
//   vhost chunk   <plugin> <out.bin> [--preset] [--program P]
//   vhost analyse <file.wav> [--window START:END[:HZ]]... [--cents 10] [--silence 0.0001]
//   vhost compare <a.wav> <b.wav> [--silence 0.0001]
//   common:       [--entry NAME] (default: VSTPluginMain, then main)
//
// --note notes start at 0 and end at --hold; --timed notes start and last as given (seconds).
// analyse exits 1 when a sample is not finite, when the whole file stays under the silence
// level, or when a window's fundamental is further than --cents from its HZ. compare exits 1
// unless both files hold the same samples, bit for bit, and are not silent. chunk loads what
// --chunk, --program, --preset-chunk and --param give before it saves. --chunk takes a bank
// chunk, --preset-chunk a program chunk: one the plug-in refuses ends render and chunk with
// status 1, as does a --program the plug-in does not take.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

#include "oscillator/WaveSample_c.h"
#include "platform/os/Text.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"
#include "tools/testhost/WavWriter.h"

namespace {

// A note of a phrase: key, start and length in seconds, velocity (-1: --velocity).
struct TimedNote {
  int note = 60;
  double start = 0.0, length = 0.0;
  int velocity = -1;
};

// A stretch of a file to measure (seconds), with the fundamental expected there (0: none).
struct Window {
  double start = 0.0, end = 0.0, expectHz = 0.0;
};

struct Options {
  std::string command, plugin, output, entry, chunkFile, presetChunkFile;
  std::vector<int> notes;
  std::vector<TimedNote> timed;
  std::vector<Window> windows;
  double cents = 10.0;
  double silence = 1e-4;
  std::vector<std::pair<int, float>> params;
  int velocity = 100;
  double seconds = 2.0;
  double hold = -1.0;
  float rate = 44100.0f;
  int block = 512;
  int program = -1;
  double tempo = 120.0;
  bool play = false;
  bool preset = false;
};

// Splits "a:b:c" into numbers; false unless there are between min and max of them.
bool numbers(const std::string& text, size_t min, size_t max, std::vector<double>& out) {
  out.clear();
  size_t at = 0;
  for (;;) {
    const size_t colon = text.find(':', at);
    const std::string part = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(v)) return false;
    out.push_back(v);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return out.size() >= min && out.size() <= max;
}

int usage(const char* why) {
  if (why && *why) std::fprintf(stderr, "vhost: %s\n", why);
  std::fprintf(stderr,
               "usage: vhost info <plugin> [--entry NAME]\n"
               "       vhost render <plugin> <out.wav> [--note N]... [--timed NOTE:START:LENGTH[:VELOCITY]]...\n"
               "                    [--velocity V] [--seconds S] [--hold S] [--rate HZ] [--block N] [--program P]\n"
               "                    [--param I=V]... [--chunk FILE] [--preset-chunk FILE] [--tempo BPM] [--play]\n"
               "                    [--entry NAME]\n"
               "       vhost chunk <plugin> <out.bin> [--preset] [--program P] [--chunk FILE] [--preset-chunk FILE]\n"
               "                   [--param I=V]... [--entry NAME]\n"
               "       vhost analyse <file.wav> [--window START:END[:HZ]]... [--cents C] [--silence LEVEL]\n"
               "       vhost compare <a.wav> <b.wav> [--silence LEVEL]\n");
  return 2;
}

bool parse(int argc, char** argv, Options& o, std::string& why) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        why = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    const char* v = nullptr;
    if (a == "--note") { if (!(v = value("--note"))) return false; o.notes.push_back(std::atoi(v)); }
    else if (a == "--velocity") { if (!(v = value("--velocity"))) return false; o.velocity = std::atoi(v); }
    else if (a == "--seconds") { if (!(v = value("--seconds"))) return false; o.seconds = std::atof(v); }
    else if (a == "--hold") { if (!(v = value("--hold"))) return false; o.hold = std::atof(v); }
    else if (a == "--rate") { if (!(v = value("--rate"))) return false; o.rate = static_cast<float>(std::atof(v)); }
    else if (a == "--block") { if (!(v = value("--block"))) return false; o.block = std::atoi(v); }
    else if (a == "--program") { if (!(v = value("--program"))) return false; o.program = std::atoi(v); }
    else if (a == "--tempo") { if (!(v = value("--tempo"))) return false; o.tempo = std::atof(v); }
    else if (a == "--entry") { if (!(v = value("--entry"))) return false; o.entry = v; }
    else if (a == "--chunk") { if (!(v = value("--chunk"))) return false; o.chunkFile = v; }
    else if (a == "--preset-chunk") { if (!(v = value("--preset-chunk"))) return false; o.presetChunkFile = v; }
    else if (a == "--cents") { if (!(v = value("--cents"))) return false; o.cents = std::atof(v); }
    else if (a == "--silence") { if (!(v = value("--silence"))) return false; o.silence = std::atof(v); }
    else if (a == "--timed") {
      if (!(v = value("--timed"))) return false;
      std::vector<double> f;
      if (!numbers(v, 3, 4, f) || f[0] < 0 || f[0] > 127 || f[1] < 0 || !(f[2] > 0) ||
          (f.size() == 4 && (f[3] < 1 || f[3] > 127))) {
        why = "--timed wants NOTE:START:LENGTH[:VELOCITY] (note 0..127, velocity 1..127, seconds)";
        return false;
      }
      o.timed.push_back({static_cast<int>(f[0]), f[1], f[2], f.size() == 4 ? static_cast<int>(f[3]) : -1});
    } else if (a == "--window") {
      if (!(v = value("--window"))) return false;
      std::vector<double> f;
      if (!numbers(v, 2, 3, f) || f[0] < 0 || !(f[1] > f[0]) || (f.size() == 3 && !(f[2] > 0))) {
        why = "--window wants START:END[:HZ] (seconds, END after START)";
        return false;
      }
      o.windows.push_back({f[0], f[1], f.size() == 3 ? f[2] : 0.0});
    }
    else if (a == "--play") o.play = true;
    else if (a == "--preset") o.preset = true;
    else if (a == "--param") {
      if (!(v = value("--param"))) return false;
      const std::string s = v;
      const auto eq = s.find('=');
      if (eq == std::string::npos) {
        why = "--param wants INDEX=VALUE";
        return false;
      }
      o.params.emplace_back(std::atoi(s.substr(0, eq).c_str()), static_cast<float>(std::atof(s.c_str() + eq + 1)));
    } else if (a.size() > 1 && a[0] == '-') {
      why = "unknown option " + a;
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) {
    why = "missing command or plug-in";
    return false;
  }
  o.command = positional[0];
  o.plugin = positional[1];  // the WAV file for analyse
  if (o.command == "render" || o.command == "chunk" || o.command == "compare") {
    if (positional.size() < 3) {
      why = o.command == "compare" ? "missing second WAV file" : "missing output file";
      return false;
    }
    o.output = positional[2];
  }
  if (o.rate < 1000.0f || o.block < 1 || o.block > 65536 || !(o.seconds > 0.0)) {
    why = "rate, block or seconds out of range";
    return false;
  }
  if (!(o.cents > 0.0) || !(o.silence >= 0.0)) {
    why = "--cents must be above 0 and --silence not below 0";
    return false;
  }
  return true;
}

// Paths are UTF-8 throughout, as the plug-in takes them; Windows opens them through UTF-16 (the
// narrow open would read them in the ANSI code page).
std::FILE* openPath(const std::string& path, const char* mode) {
#if defined(_WIN32)
  std::u16string wide, wideMode;
  if (!plat::utf8ToUtf16(path, wide) || !plat::utf8ToUtf16(mode, wideMode)) return nullptr;
  return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), reinterpret_cast<const wchar_t*>(wideMode.c_str()));
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openPath(path, "rb"), std::fclose);
  if (!in) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) out.insert(out.end(), buffer, buffer + n);
  return std::ferror(in.get()) == 0;
}

std::string fourCC(VstInt32 id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

std::string flagNames(VstInt32 flags) {
  static const std::pair<VstInt32, const char*> names[] = {
      {effFlagsHasEditor, "editor"}, {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
      {effFlagsIsSynth, "synth"}, {effFlagsNoSoundInStop, "no-tail"}, {effFlagsCanDoubleReplacing, "double"}};
  std::string s;
  for (const auto& [bit, name] : names)
    if (flags & bit) s += (s.empty() ? "" : " ") + std::string(name);
  return s;
}

int info(vhost::TestHost& host, const Options& o) {
  host.start(o.rate, o.block);
  AEffect* e = host.effect();
  std::printf("entry        %s\n", host.usedEntry().c_str());
  std::printf("effect       %s\n", host.effectName().c_str());
  std::printf("vendor       %s\n", host.vendorString().c_str());
  std::printf("product      %s\n", host.productString().c_str());
  std::printf("vendor ver.  %d\n", host.vendorVersion());
  std::printf("VST version  %d\n", host.vstVersion());
  std::printf("unique id    '%s' (%d)  version %d\n", fourCC(e->uniqueID).c_str(), e->uniqueID, e->version);
  std::printf("category     %d\n", host.category());
  std::printf("flags        0x%x (%s)\n", static_cast<unsigned>(e->flags), flagNames(e->flags).c_str());
  std::printf("inputs       %d\noutputs      %d\n", e->numInputs, e->numOutputs);
  std::printf("MIDI in/out  %d / %d\n", host.midiInputChannels(), host.midiOutputChannels());
  std::printf("delay        %d\n", e->initialDelay);
  for (const char* what : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                           "receiveVstTimeInfo", "midiProgramNames"})
    std::printf("canDo        %-20s %d\n", what, host.canDo(what));
  for (int i = 0; i < e->numOutputs; ++i) {
    VstPinProperties pin;
    if (host.outputProperties(i, pin)) std::printf("output %-5d %s (flags %d)\n", i, pin.label, pin.flags);
  }
  std::printf("parameters   %d\n", e->numParams);
  for (int i = 0; i < e->numParams; ++i)
    std::printf("  %4d  %-24s %s %s\n", i, host.parameterName(i).c_str(), host.parameterDisplay(i).c_str(),
                host.parameterLabel(i).c_str());
  std::printf("programs     %d (current %d: %s)\n", e->numPrograms, host.program(), host.programName().c_str());
  for (int i = 0; i < e->numPrograms; ++i) {
    bool ok = false;
    const std::string name = host.programNameIndexed(i, &ok);
    if (ok) std::printf("  %4d  %s\n", i, name.c_str());
  }
  return 0;
}

// Whether the plug-in takes `data` as a chunk of the other kind than the one it refused. A
// plug-in may tell the user about a bank it cannot read (a message box in a host), so a file
// is tried as a bank only when it begins as the plug-in's own bank does. The run ends on the
// refusal, so what the trial load changes is not kept.
bool takenAsOtherKind(vhost::TestHost& host, const std::vector<uint8_t>& data, bool refusedAsPreset) {
  if (data.empty()) return false;
  if (refusedAsPreset) {
    const std::vector<uint8_t> own = host.getChunk(false);
    constexpr size_t kLead = 4;
    if (own.size() < kLead || data.size() < kLead || !std::equal(own.begin(), own.begin() + kLead, data.begin()))
      return false;
  }
  return host.setChunk(data, !refusedAsPreset) > 0;
}

// Loads a chunk file given with --chunk (a bank) or --preset-chunk (a program). A chunk the
// plug-in refuses is an error, not a render of the sound before it: said with the file and
// the option, and the other option named where the file is a chunk of the other kind.
bool loadChunkFile(vhost::TestHost& host, const std::string& file, bool preset) {
  const char* option = preset ? "--preset-chunk" : "--chunk";
  std::vector<uint8_t> data;
  if (!readFile(file, data)) return std::fprintf(stderr, "vhost: cannot read %s\n", file.c_str()), false;
  if (host.setChunk(data, preset) > 0) return true;
  std::fprintf(stderr, "vhost: the plug-in refused %s given with %s as a %s chunk\n", file.c_str(), option,
               preset ? "program" : "bank");
  if (takenAsOtherKind(host, data, preset))
    std::fprintf(stderr, "vhost: %s is a %s chunk: give it with %s\n", file.c_str(), preset ? "bank" : "program",
                 preset ? "--chunk" : "--preset-chunk");
  return false;
}

bool applySetup(vhost::TestHost& host, const Options& o) {
  if (!o.chunkFile.empty() && !loadChunkFile(host, o.chunkFile, false)) return false;
  if (o.program >= 0) {
    host.setProgram(o.program);
    // A plug-in may take a program change on at its next idle, as Veltrane does; a host idles
    // between choosing a program and playing or saving it.
    host.dispatch(effIdle);
    // A program change right after a chunk may be taken for a host's refresh and let pass
    // (Veltrane does so for a second): once that time is over, the program is chosen again.
    const auto start = std::chrono::steady_clock::now();
    while (!o.chunkFile.empty() && host.program() != o.program &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      host.setProgram(o.program);
      host.dispatch(effIdle);
    }
    // Another program played or saved is no result of this command.
    if (host.program() != o.program) {
      std::fprintf(stderr, "vhost: the plug-in did not take program %d (its program is %d)\n", o.program, host.program());
      return false;
    }
  }
  if (!o.presetChunkFile.empty() && !loadChunkFile(host, o.presetChunkFile, true)) return false;
  for (const auto& [index, value] : o.params) host.setParameter(index, value);
  return true;
}

int render(vhost::TestHost& host, Options o) {
  if (o.notes.empty() && o.timed.empty()) o.notes.push_back(60);
  host.setTransport(o.play, o.tempo, 0.0, 4, 4, 0.0);
  host.start(o.rate, o.block);
  if (!applySetup(host, o)) return 1;
  const auto frames = static_cast<int64_t>(std::llround(o.seconds * o.rate));
  const double hold = o.hold >= 0.0 ? o.hold : o.seconds / 2.0;
  const auto offAt = static_cast<int64_t>(std::llround(hold * o.rate));
  std::vector<vhost::TimedMidi> events;
  for (int n : o.notes) events.push_back(vhost::noteOn(0, n, o.velocity));
  if (offAt < frames)
    for (int n : o.notes) events.push_back(vhost::noteOff(offAt, n));
  for (const TimedNote& t : o.timed) {
    const auto on = static_cast<int64_t>(std::llround(t.start * o.rate));
    const auto off = static_cast<int64_t>(std::llround((t.start + t.length) * o.rate));
    if (on < frames) events.push_back(vhost::noteOn(on, t.note, t.velocity > 0 ? t.velocity : o.velocity));
    if (off < frames) events.push_back(vhost::noteOff(off, t.note));
  }
  // The host delivers a block's events in this order: a note ending where the next starts
  // ends first, so a repeated key sounds again.
  std::stable_sort(events.begin(), events.end(), [](const vhost::TimedMidi& a, const vhost::TimedMidi& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    return (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) != 0x80;
  });
  const vhost::Channels out = host.render(events, frames);
  std::string error;
  if (!vhost::writeWavFloat32(o.output, out, static_cast<uint32_t>(std::lround(o.rate)), error)) {
    std::fprintf(stderr, "vhost: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %lld frames, %zu channels, %d Hz, block %d\n", o.output.c_str(), static_cast<long long>(frames),
              out.size(), static_cast<int>(std::lround(o.rate)), o.block);
  for (size_t c = 0; c < out.size(); ++c)
    std::printf("  channel %zu: peak %.4f  rms %.4f\n", c, vhost::peak(out[c], 0, out[c].size()),
                vhost::rms(out[c], 0, out[c].size()));
  return 0;
}

int chunk(vhost::TestHost& host, const Options& o) {
  host.start(o.rate, o.block);
  if (!applySetup(host, o)) return 1;
  const std::vector<uint8_t> data = host.getChunk(o.preset);
  if (data.empty()) {
    std::fprintf(stderr, "vhost: the plug-in gave no chunk\n");
    return 1;
  }
  std::FILE* out = openPath(o.output, "wb");
  bool written = out != nullptr && std::fwrite(data.data(), 1, data.size(), out) == data.size();
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "vhost: cannot write %s\n", o.output.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes (%s chunk)\n", o.output.c_str(), data.size(), o.preset ? "program" : "bank");
  return 0;
}

// Reads a WAV file into its channels; false (said on stderr) when it cannot.
bool readWav(const std::string& path, vhost::Channels& ch, double& rate) {
  WaveSample_c file;
  if (!file.loadFile(PathName_c(path))) {
    std::fprintf(stderr, "vhost: cannot read %s as a WAV file (code %d)\n", path.c_str(), file.lastResult());
    return false;
  }
  const auto frames = static_cast<size_t>(file.frameCount());
  rate = file.sampleRate();
  ch.clear();
  ch.emplace_back(file.left(), file.left() + frames);
  if (file.right()) ch.emplace_back(file.right(), file.right() + frames);
  return true;
}

int analyse(const Options& o) {
  vhost::Channels ch;
  double rate = 0.0;
  if (!readWav(o.plugin, ch, rate)) return 1;
  const size_t frames = ch[0].size();
  std::printf("%s: %zu frames, %zu channels, %.0f Hz\n", o.plugin.c_str(), frames, ch.size(), rate);
  bool ok = rate > 0.0;
  double loudest = 0.0;
  for (size_t c = 0; c < ch.size(); ++c) {
    const size_t bad = vhost::nonFiniteCount(ch[c], 0, frames);
    std::printf("  channel %zu: peak %.4f  rms %.4f  not finite %zu\n", c, vhost::peak(ch[c], 0, frames),
                vhost::rms(ch[c], 0, frames), bad);
    if (bad) {
      std::printf("FAIL: channel %zu has %zu samples that are not finite\n", c, bad);
      ok = false;
    }
    loudest = std::max(loudest, vhost::peak(ch[c], 0, frames));
  }
  if (!(loudest > o.silence)) {
    std::printf("FAIL: silent (peak %.3g, not above %.3g)\n", loudest, o.silence);
    ok = false;
  }
  std::vector<float> mix(frames);
  for (size_t i = 0; i < frames; ++i) {
    double sum = 0.0;
    for (const auto& c : ch) sum += c[i];
    mix[i] = static_cast<float>(sum / static_cast<double>(ch.size()));
  }
  for (const Window& w : o.windows) {
    const auto from = static_cast<size_t>(std::llround(w.start * rate));
    const auto to = static_cast<size_t>(std::llround(w.end * rate));
    if (to > frames) {
      std::printf("FAIL: window %.3f-%.3f s ends after the file (%.3f s)\n", w.start, w.end, frames / rate);
      ok = false;
      continue;
    }
    const double hz = vhost::fundamentalFrequency(mix, from, to, rate);
    std::printf("  window %.3f-%.3f s: rms %.4f  pitch %.2f Hz", w.start, w.end, vhost::rms(mix, from, to), hz);
    if (w.expectHz > 0.0) {
      const double cents = hz > 0.0 ? 1200.0 * std::log2(hz / w.expectHz) : 1e9;
      const bool right = std::fabs(cents) <= o.cents;
      if (hz > 0.0)
        std::printf("  expected %.2f Hz (%+.1f cents) %s", w.expectHz, cents, right ? "ok" : "WRONG");
      else
        std::printf("  expected %.2f Hz: no pitch WRONG", w.expectHz);
      ok = ok && right;
    }
    std::printf("\n");
  }
  std::printf("%s\n", ok ? "analyse: ok" : "analyse: FAILED");
  return ok ? 0 : 1;
}

// Sample by sample: the same bits, not merely close (two builds of one source must agree).
int compare(const Options& o) {
  vhost::Channels a, b;
  double rateA = 0.0, rateB = 0.0;
  if (!readWav(o.plugin, a, rateA) || !readWav(o.output, b, rateB)) return 1;
  if (a.size() != b.size() || a[0].size() != b[0].size() || rateA != rateB) {
    std::printf("compare: FAILED: %zu channels of %zu frames at %.0f Hz against %zu of %zu at %.0f Hz\n", a.size(),
                a[0].size(), rateA, b.size(), b[0].size(), rateB);
    return 1;
  }
  size_t differing = 0, first = 0;
  double largest = 0.0, loudest = 0.0;
  for (size_t c = 0; c < a.size(); ++c)
    for (size_t i = 0; i < a[c].size(); ++i) {
      uint32_t x = 0, y = 0;
      std::memcpy(&x, &a[c][i], sizeof x);
      std::memcpy(&y, &b[c][i], sizeof y);
      loudest = std::max(loudest, static_cast<double>(std::fabs(a[c][i])));
      if (x == y) continue;
      if (differing++ == 0 || i < first) first = i;
      largest = std::max(largest, std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i])));
    }
  std::printf("compare: %zu channels, %zu frames at %.0f Hz, peak %.4f: %zu samples differ", a.size(), a[0].size(),
              rateA, loudest, differing);
  if (differing) std::printf(" (first at frame %zu, largest difference %.3g)", first, largest);
  std::printf("\n");
  if (!(loudest > o.silence)) std::printf("compare: FAILED: silent (peak %.3g)\n", loudest);
  const bool ok = differing == 0 && loudest > o.silence;
  std::printf("%s\n", ok ? "compare: identical" : "compare: FAILED");
  return ok ? 0 : 1;
}

#if defined(_WIN32)
// The arguments as UTF-8. main's own come in the ANSI code page, which holds few of the
// characters a file name may have: a plug-in in "Plugins Ström" was not found.
bool utf8Arguments(std::vector<std::string>& out) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    std::string arg;
    const std::u16string_view text(reinterpret_cast<const char16_t*>(wide[i]), std::wcslen(wide[i]));
    ok = plat::utf16ToUtf8(text, arg);
    out.push_back(arg);
  }
  LocalFree(wide);
  return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  std::vector<std::string> arguments;
  if (!utf8Arguments(arguments)) return usage("the command line could not be read as Unicode text");
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();
#endif
  Options o;
  std::string why;
  if (!parse(argc, argv, o, why)) return usage(why.c_str());
  if (o.command == "analyse") return analyse(o);
  if (o.command == "compare") return compare(o);
  vhost::TestHost host;
  if (!host.load(o.plugin, o.entry)) {
    std::fprintf(stderr, "vhost: %s\n", host.error().c_str());
    return 1;
  }
  if (o.command == "info") return info(host, o);
  if (o.command == "render") return render(host, o);
  if (o.command == "chunk") return chunk(host, o);
  return usage(("unknown command " + o.command).c_str());
}
