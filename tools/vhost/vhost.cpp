// vhost: loads a VST 2.4 plug-in and shows what it reports, renders notes into a 32-bit float
// WAV file, or saves its chunk.
//
//   vhost info   <plugin> [options]
//   vhost render <plugin> <out.wav> [--note 60]... [--velocity 100] [--seconds 2] [--hold S]
//                [--rate 44100] [--block 512] [--program P] [--param I=V]... [--chunk FILE]
//                [--preset-chunk FILE] [--tempo BPM] [--play]
//   vhost chunk  <plugin> <out.bin> [--preset] [--program P]
//   common:      [--entry NAME] (default: VSTPluginMain, then main)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/TestHost.h"
#include "tools/testhost/WavWriter.h"

namespace {

struct Options {
  std::string command, plugin, output, entry, chunkFile, presetChunkFile;
  std::vector<int> notes;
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

int usage(const char* why) {
  if (why && *why) std::fprintf(stderr, "vhost: %s\n", why);
  std::fprintf(stderr,
               "usage: vhost info <plugin> [--entry NAME]\n"
               "       vhost render <plugin> <out.wav> [--note N]... [--velocity V] [--seconds S] [--hold S]\n"
               "                    [--rate HZ] [--block N] [--program P] [--param I=V]... [--chunk FILE]\n"
               "                    [--preset-chunk FILE] [--tempo BPM] [--play] [--entry NAME]\n"
               "       vhost chunk <plugin> <out.bin> [--preset] [--program P] [--entry NAME]\n");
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
  o.plugin = positional[1];
  if (o.command == "render" || o.command == "chunk") {
    if (positional.size() < 3) {
      why = "missing output file";
      return false;
    }
    o.output = positional[2];
  }
  if (o.rate < 1000.0f || o.block < 1 || o.block > 65536 || !(o.seconds > 0.0)) {
    why = "rate, block or seconds out of range";
    return false;
  }
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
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

bool applySetup(vhost::TestHost& host, const Options& o) {
  std::vector<uint8_t> data;
  if (!o.chunkFile.empty()) {
    if (!readFile(o.chunkFile, data)) return std::fprintf(stderr, "vhost: cannot read %s\n", o.chunkFile.c_str()), false;
    if (!host.setChunk(data, false)) std::fprintf(stderr, "vhost: the plug-in refused the bank chunk\n");
  }
  if (o.program >= 0) host.setProgram(o.program);
  if (!o.presetChunkFile.empty()) {
    if (!readFile(o.presetChunkFile, data))
      return std::fprintf(stderr, "vhost: cannot read %s\n", o.presetChunkFile.c_str()), false;
    if (!host.setChunk(data, true)) std::fprintf(stderr, "vhost: the plug-in refused the program chunk\n");
  }
  for (const auto& [index, value] : o.params) host.setParameter(index, value);
  return true;
}

int render(vhost::TestHost& host, Options o) {
  if (o.notes.empty()) o.notes.push_back(60);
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
  if (o.program >= 0) host.setProgram(o.program);
  const std::vector<uint8_t> data = host.getChunk(o.preset);
  if (data.empty()) {
    std::fprintf(stderr, "vhost: the plug-in gave no chunk\n");
    return 1;
  }
  std::ofstream out(o.output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) {
    std::fprintf(stderr, "vhost: cannot write %s\n", o.output.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes (%s chunk)\n", o.output.c_str(), data.size(), o.preset ? "program" : "bank");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string why;
  if (!parse(argc, argv, o, why)) return usage(why.c_str());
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
