// Writes the seed corpus of every fuzz harness (fuzz/corpus/<harness>/) from what this system
// itself writes: the product's programs, banks, preset files, part chunks and settings, the
// shell's test product's chunks, the import's sister-format records made by its own module
// tables, the audio files and images of our own writers, the tuning table as a TUN text. The
// files are the same at every run, so the corpus changes only when a format does.
//
//   fuzzseeds DIR        (DIR is usually fuzz/corpus)
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "FixtureSynth.h"
#include "framework/ChunkPacker.h"
#include "framework/ParaSet_c.h"
#include "framework/RegistryStore.h"
#include "fuzz/FuzzInputs.h"
#include "instrument/Veltrane_c.h"
#include "platform/gui/PixelSurface.h"
#include "platform/gui/PngCodec.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "platform/os/Random.h"
#include "platform/os/Text.h"
#include "shell/BankChunk.h"
#include "shell/ProgramStore.h"
#include "tests/import/SisterRecord.h"
#include "tests/oscillator/AudioFileBytes.h"
#include "tests/shell/QuietHost.h"
#include "tools/programs/ProgramBuilder.h"
#include "tools/testhost/WavWriter.h"
#include "voice/ECS3_c.h"
#include "voice/NoteFreqTable_c.h"
#include "voice/StepSeq_c.h"
#include "voice/StepString.h"

namespace fs = std::filesystem;

namespace {

Bytes withMode(uint8_t mode, const Bytes& rest) {
  Bytes b{mode};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  void put(const std::string& harness, const std::string& name, const Bytes& bytes) {
    if (bytes.empty()) {
      std::fprintf(stderr, "fuzzseeds: %s/%s came out empty\n", harness.c_str(), name.c_str());
      failed_ = true;
      return;
    }
    const fs::path dir = root_ / harness;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) failed_ = true;
    ++files_;
  }
  bool failed() const { return failed_; }
  int files() const { return files_; }

 private:
  fs::path root_;
  bool failed_ = false;
  int files_ = 0;
};

// The store (plain records) of a packed program chunk.
Bytes unpacked(const Bytes& chunk) {
  ProgramCodec codec;
  const uint8_t* out = nullptr;
  const int32_t n = codec.decode(chunk.data(), static_cast<int32_t>(chunk.size()), &out);
  return n > 0 ? Bytes(out, out + n) : Bytes{};
}

Bytes partChunk(Part_c& part) {
  ParaSet_c* set = part.getParaSet();
  if (set == nullptr) return {};
  Bytes b(static_cast<size_t>(set->copyChunkSize(0)));
  const int32_t n = set->writeCopyChunk(b.data(), static_cast<int32_t>(b.size()), 0);
  b.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return b;
}

Bytes productChunk(Veltrane_c& s, bool program) {
  void* p = nullptr;
  const VstInt32 n = s.getChunk(&p, program);
  return n > 0 ? Bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : Bytes{};
}

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<float> sine(int frames, double cycles) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(6.283185307179586 * cycles * i / frames));
  return v;
}

void programs(Corpus& c, const fs::path& scratch) {
  std::string error;
  const Bytes heavy = vprog::heaviestProgram(&error);
  Veltrane_c s(&quietHost);
  s.open();
  Synth::DispatchScope dispatch(s);
  const Bytes plain = productChunk(s, true);
  Bytes heavyCopy = heavy;
  s.setChunk(heavyCopy.data(), static_cast<VstInt32>(heavyCopy.size()), true);

  using fuzzinput::kProgramPackFirst;
  c.put("FuzzProgramChunk", "default-chunk", withMode(0, plain));
  c.put("FuzzProgramChunk", "default-records", withMode(kProgramPackFirst, unpacked(plain)));
  c.put("FuzzProgramChunk", "heaviest-records", withMode(kProgramPackFirst, unpacked(heavy)));
  c.put("FuzzUnpack", "default-program", plain);
  c.put("FuzzUnpack", "heaviest-program", heavy);

  // A sister preset as a program: its global record and a module record of each kind.
  Mapper_c& mapper = s.mapper();
  Bytes sister = GlobalRecord().bytes();
  for (size_t i = 1; i < fuzzinput::kSisterIdCount; ++i)
    if (Part_c* m = mapper.module(fuzzinput::kSisterIds[i])) {
      const Bytes r = partChunk(*m);
      sister.insert(sister.end(), r.begin(), r.end());
    }
  c.put("FuzzProgramChunk", "sister-records", withMode(kProgramPackFirst, sister));

  // The sister harness: each record's body after its header, alone and after a global record.
  const Bytes global = GlobalRecord().bytes();
  // Byte 0 picks the global record's id (index 0) with a new program.
  c.put("FuzzSisterRecord", "global",
        withMode(static_cast<uint8_t>(fuzzinput::kSisterIdCount), Bytes(global.begin() + 8, global.end())));
  for (size_t i = 1; i < fuzzinput::kSisterIdCount; ++i) {
    Part_c* m = mapper.module(fuzzinput::kSisterIds[i]);
    if (m == nullptr) continue;
    const Bytes r = partChunk(*m);
    if (r.size() < 12) continue;
    char tag[5];
    chunk::tagText(fuzzinput::kSisterIds[i], tag);
    // Byte 0 picks the id; bytes 1..4 the order word (0); then the body.
    Bytes seed{static_cast<uint8_t>(i), 0, 0, 0, 0};
    seed.insert(seed.end(), r.begin() + 12, r.end());
    c.put("FuzzSisterRecord", std::string("module-") + tag, seed);
    // The same after a global record (routed by the body's first five bytes): byte 0 then
    // also carries that flag and still picks this id.
    for (size_t b : {i, i + fuzzinput::kSisterIdCount})
      if ((b & fuzzinput::kSisterAfterGlobal) != 0) {
        seed[0] = static_cast<uint8_t>(b);
        c.put("FuzzSisterRecord", std::string("after-global-") + tag, seed);
        break;
      }
  }

  // Part chunks of every kind of parameter: numbers, lists, texts, level tables.
  c.put("FuzzParaSetChunk", "globals", partChunk(s.globals()));
  c.put("FuzzParaSetChunk", "matrix", partChunk(s.matrix()));
  c.put("FuzzParaSetChunk", "generator", partChunk(s.tone(0).generator));
  c.put("FuzzParaSetChunk", "envelope", partChunk(s.tone(0).envelope[0]));
  c.put("FuzzParaSetChunk", "lfo", partChunk(s.tone(0).lfo[0]));
  if (WaveROMVeltrane_c* w = s.waveStore(0)) c.put("FuzzParaSetChunk", "wave-store", partChunk(*w));

  // A preset file as the shell saves it (without the product's sound-id history, which
  // would write the database of this machine).
  const fs::path fxp = scratch / "Seed.fxp";
  if (s.Synth::saveFxp(0, PathName_c(plat::files::fromNative(fxp.string()))))
    c.put("FuzzFxp", "heaviest.fxp", fileBytes(fxp));

  // The settings value of the system settings, and a remembered path.
  // The settings at their defaults, not as this machine keeps them.
  if (ParaSet_c* sys = s.sysGlo().getParaSet()) sys->resetCopy(0);
  const Bytes settings = partChunk(s.sysGlo());
  c.put("SettingsValueFuzz", "system-settings", text(blobToHex(settings.data(), settings.size())));
  c.put("SettingsValueFuzz", "preset-path", text("C:\\Users\\Player\\Documents\\Tarnwel\\Sound Banks\\Pads\\Glass Choir.fxp"));

  // Texts the product shows and stores, as UTF-8 and as UTF-16 units.
  std::string names;
  for (int i = 0; i < 40; ++i) {
    char n[64] = {};
    s.getParameterName(i, n);
    names += n;
    names += '\n';
  }
  c.put("FuzzUtfText", "parameter-names", text(names));
  const std::string wide = "Tarnwel \xC3\x89tude \xE2\x99\xAA Kl\xC3\xA4nge \xF0\x9D\x84\x9E";
  c.put("FuzzUtfText", "preset-title", text(wide));
  std::u16string units;
  if (plat::utf8ToUtf16(wide, units)) {
    Bytes b;
    for (char16_t u : units) {
      b.push_back(static_cast<uint8_t>(u & 0xFF));
      b.push_back(static_cast<uint8_t>(u >> 8));
    }
    c.put("FuzzUtfText", "preset-title-utf16", b);
  }
}

void shellChunks(Corpus& c) {
  FixtureSynth s(&quietHost);
  s.open();
  using fuzzinput::kSetChunkPacked;
  using fuzzinput::kSetChunkProgram;
  for (bool packed : {false, true}) {
    s.packChunks = packed;
    void* p = nullptr;
    VstInt32 n = s.getChunk(&p, true);
    const Bytes program(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + (n > 0 ? n : 0));
    n = s.getChunk(&p, false);
    const Bytes bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + (n > 0 ? n : 0));
    const uint8_t mode = packed ? kSetChunkPacked : 0;
    c.put("FuzzSetChunk", packed ? "program-packed" : "program", withMode(mode | kSetChunkProgram, program));
    c.put("FuzzSetChunk", packed ? "bank-packed" : "bank", withMode(mode, bank));
  }
}

void audioFiles(Corpus& c) {
  using namespace fuzzinput;
  using namespace audiobytes;
  const std::vector<float> a = sine(256, 3.0), b = sine(256, 5.0);
  c.put("FuzzAudioImport", "float-stereo.wav", withMode(kAudioWav, vhost::encodeWavFloat32({a, b}, 44100)));
  Bytes pcm;
  for (float x : a) le(pcm, static_cast<uint16_t>(static_cast<int16_t>(x * 32767.0f)), 2);
  c.put("FuzzAudioImport", "pcm16-mono.wav", withMode(kAudioWav, simpleWav(1, 16, pcm)));
  Bytes bigPcm;
  for (float x : a) be(bigPcm, static_cast<uint16_t>(static_cast<int16_t>(x * 32767.0f)), 2);
  const Bytes commChunk = chunkBE("COMM", commBody(1, 256, 16, 44100));
  const Bytes ssnd = chunkBE("SSND", ssndBody(bigPcm));
  c.put("FuzzAudioImport", "pcm16-mono.aif", withMode(kAudioAiff, aiff({commChunk, ssnd})));
  std::vector<float> planar = a;
  planar.insert(planar.end(), b.begin(), b.end());
  c.put("FuzzAudioImport", "float-stereo.raw", withMode(kAudioRaw, rawFloat(2, 44100, planar)));
  // A float file with a sample that is no number: refused whole.
  std::vector<float> damaged = a;
  damaged[100] = std::numeric_limits<float>::quiet_NaN();
  c.put("FuzzAudioImport", "float-nan.wav", withMode(kAudioWav, vhost::encodeWavFloat32({damaged}, 44100)));
}

void images(Corpus& c) {
  // Small pictures through our own encoder: opaque, with soft alpha, and one pixel.
  for (int kind = 0; kind < 3; ++kind) {
    const int w = kind == 2 ? 1 : 12, h = kind == 2 ? 1 : 8;
    PixelSurface px(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t alpha = kind == 1 ? static_cast<uint32_t>(255 * x / (w - 1)) : 255;
        const uint32_t r = alpha * static_cast<uint32_t>(x * 20) / 255, g = alpha * static_cast<uint32_t>(y * 30) / 255;
        px.at(x, y) = alpha << 24 | r << 16 | g << 8 | (alpha / 2);
      }
    Bytes png;
    if (PngCodec::encode(px, png)) c.put("FuzzPngDecode", kind == 0 ? "opaque.png" : kind == 1 ? "alpha.png" : "pixel.png", png);
  }
}

void tablesAndTexts(Corpus& c) {
  // Controller assignments as stored: a few learned controllers and an NRPN.
  ECS3_c table("Seed");
  ParaSet_c* set = nullptr;
  table.declareGlobalParameters(&set);
  table.clearAll();
  const ControllerAssignment entries[] = {{1, 1, 503, 0.0f, 1.0f, 0, 127, 0, 0, 0},
                                          {1, 74, 61, 0.2f, 0.8f, 10, 110, 0, 3, 2},
                                          {1, 1024, -1237, 0.0f, 1.0f, 0, 127, 0, 16, -4}};
  for (int i = 0; i < 3; ++i) table.writeEntry(i, entries[i]);
  c.put("FuzzEcsTable", "assignments", table.chunk());
  table.clearAll();
  c.put("FuzzEcsTable", "empty", table.chunk());

  // The tuning table of equal temperament as a TUN text, and a scale of pure fifths.
  int32_t t[tuning::kTableSize];
  tuning::buildDefault(t, false);
  std::string tun = "; Veltrane tuning\n[Tuning]\n";
  for (int n = 0; n < 128; ++n) {
    const double cents = 1200.0 * std::log2(tuning::entry(t, n) / 8.1757989156437);
    char line[64];
    std::snprintf(line, sizeof line, "note %d = %.4f\n", n, cents);
    tun += line;
  }
  c.put("FuzzTunFile", "equal.tun", text(tun));
  std::string fifths = "[Tuning]\n";
  for (int n = 0; n < 128; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "note %d = %.4f\n", n, n * 100.0 + ((n * 7) % 12) * 1.955);
    fifths += line;
  }
  c.put("FuzzTunFile", "fifths.tun", text(fifths));

  // A sequencer's step data as a program stores it, and one step's text.
  StepSeq_c seq;
  ParaSet_c* seqSet = nullptr;
  seq.declareParameters(&seqSet, 1);
  std::string steps;
  seq.getText(0, StepSeq_c::kStepData, steps);
  c.put("FuzzStepData", "default-steps", text(steps));
  StepFields f;
  f.noteOffset = 7;
  f.velocity = 96;
  f.tie = true;
  char step[StepString::kLength + 1] = {};
  StepString::format(f, step);
  c.put("FuzzStepData", "one-step", text(step));

  // Lines of the sound-id database as the product writes them.
  std::string lines;
  const SoundIdRecord records[] = {{"TW-0001-7F3A", "Glass Choir", "", 6}, {"TW-0002-11C0", "Deep Pulse", "TW-0001-7F3A", 4},
                                   {"TW-0003-0000", "Plain", "", 0}};
  for (const SoundIdRecord& r : records) lines += SoundIdDb_c::formatLine(r);
  c.put("FuzzSoundIdDb", "three-records", text(lines));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzzseeds DIR\n");
    return 2;
  }
  plat::setMessageBoxResponder([](const plat::MessageBoxRequest&) { return plat::kAnswerOk; });
  plat::seedRand15(1);
  const fs::path scratch = fs::temp_directory_path() / "veltrane-fuzzseeds";
  fs::create_directories(scratch);
  Corpus corpus{fs::path(argv[1])};
  programs(corpus, scratch);
  shellChunks(corpus);
  audioFiles(corpus);
  images(corpus);
  tablesAndTexts(corpus);
  fs::remove_all(scratch);
  std::printf("fuzzseeds: %d files under %s\n", corpus.files(), argv[1]);
  return corpus.failed() ? 1 : 0;
}
