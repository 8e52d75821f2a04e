/*
 * Feeds byte images of WAV, AIFF/AIFC and raw float files to the sample loader and checks the
 * decoded channels, loop points and result codes. The helpers of audiobytes build an image, a load
 * function reads it and returns the frame count or a code of zero or less, and the test then looks
 * at left(), right() and the loop. Several tests use one loader for many loads, so what an earlier
 * load left behind would show in a later one. Further tests go through real files in a temporary
 * folder, files made by sox and randomly damaged images, and a few check the sample record, its
 * listener and safeDivide().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "oscillator/WaveSample_c.h"
#include "platform/os/Files.h"
#include "tests/oscillator/AudioFileBytes.h"
#include "tests/support/CannotRun.h"

#ifndef _WIN32
#include "tests/platform/AddressSpaceLimit.h"
#include <unistd.h>
#endif

namespace wave_sample_test {

using namespace audiobytes;

namespace {

// The three wrappers have one signature, so the table in SamplesThatAreNoNumbersRefuseTheFile can
// hold the reader as a plain function pointer.
int loadWav(WaveSample_c& s, const Bytes& b) { return s.loadWav(b.data(), b.size()); }
int loadAiff(WaveSample_c& s, const Bytes& b) { return s.loadAiff(b.data(), b.size()); }
int loadRaw(WaveSample_c& s, const Bytes& b) { return s.loadRaw(b.data(), b.size()); }

// What a refused load must leave: no frames and both channel pointers null, so nobody can go on
// reading the samples of the load before.
void expectEmpty(const WaveSample_c& s) {
  EXPECT_EQ(s.frameCount(), 0);
  EXPECT_EQ(s.left(), nullptr);
  EXPECT_EQ(s.right(), nullptr);
}

// A folder of its own for one test, removed with all its contents at the end of the scope. The
// process id keeps test processes running at the same time apart, and the counter keeps two
// folders of one process apart.
class TempDir {
public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("veltrane_wavesample_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& native() const { return path_; }
  // The product's path is UTF-8; the file is written by the path itself (Windows reads narrow
  // text in the ANSI code page).
  std::string write(const std::string& name, const Bytes& b) const {
    // The stream is a temporary: it is closed at the end of this statement, so the bytes are
    // written out before the caller gets the path.
    std::ofstream(path_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return file(name);
  }

private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace

// ------------------------------------------------------------------ sample decoding

TEST(WaveSampleDecode, FullScaleAndZeroPoints) {
  // One encoded sample: its bytes as they stand in a file, k of them, and the float they must
  // become.
  struct Case {
    Bytes bytes;
    int k;
    bool bigEndian, isFloat, signed8;
    float expected;
  };
  // Writes little-endian, so rows that use it have bigEndian false; f64 below writes big-endian
  // and goes with true.
  auto f32 = [](float f) {
    Bytes b;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    le(b, u, 4);
    return b;
  };
  auto f64 = [](double d) {
    Bytes b;
    uint64_t u;
    std::memcpy(&u, &d, 8);
    be(b, u, 8);
    return b;
  };
  // Both ends of the integer range land on exactly 1 and -1, though the negative side has one step
  // more: 0x7FFF is 32767 / 32767, and 0x8000 is -32768 / 32768. One-byte samples differ: unsigned
  // 255 gives (255 - 128) / 128 = 127/128, so they never reach 1.
  const Case cases[] = {
      {{0xFF, 0x7F}, 2, false, false, false, 1.0f},
      {{0x00, 0x80}, 2, false, false, false, -1.0f},
      {{0x80, 0x00}, 2, true, false, false, -1.0f},
      {{0x00, 0x40}, 2, false, false, false, 16384.0f / 32767.0f},
      {{0x00, 0x00, 0x80}, 3, false, false, false, -1.0f},
      {{0xFF, 0xFF, 0x7F}, 3, false, false, false, 1.0f},
      {{0x80, 0x00, 0x00}, 3, true, false, false, -1.0f},
      {{0x00, 0x00, 0x00, 0x80}, 4, false, false, false, -1.0f},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 4, false, false, false, 1.0f},
      {{128}, 1, false, false, false, 0.0f},
      {{0}, 1, false, false, false, -1.0f},
      {{255}, 1, false, false, false, 127.0f / 128.0f},
      {{0}, 1, true, false, true, 0.0f},
      {{0x80}, 1, true, false, true, -1.0f},
      {f32(0.375f), 4, false, true, false, 0.375f},
      {f32(-2.5f), 4, false, true, false, -2.5f},  // floats are not limited
      {f64(-0.125), 8, true, true, false, -0.125f},
  };
  // The comparison is exact, so the decoder must round to the very same float, also for 16384 /
  // 32767.
  for (const Case& c : cases)
    EXPECT_EQ(WaveSample_c::decodeSample(c.bytes.data(), c.k, c.bigEndian, c.isFloat, c.signed8), c.expected)
        << "k=" << c.k << " first byte " << int(c.bytes[0]);
}

// ------------------------------------------------------------------ WAV

TEST(WaveSampleWav, IntegerAndFloatFormats) {
  // The same loader takes all the formats in turn, so each load must replace channels, width and
  // rate of the one before.
  WaveSample_c s;
  ASSERT_EQ(loadWav(s, simpleWav(1, 16, samplesLE({0x7FFF, -32768, 0, 16384}, 2))), 4);
  EXPECT_EQ(s.channels(), 1);
  EXPECT_EQ(s.bitsPerSample(), 16);
  EXPECT_EQ(s.sampleRate(), 44100);
  EXPECT_EQ(s.left()[0], 1.0f);
  EXPECT_EQ(s.left()[1], -1.0f);
  EXPECT_EQ(s.left()[2], 0.0f);
  EXPECT_EQ(s.right(), nullptr);
  // Indices 4 to 20 lie behind the last frame; they must be allocated and zero, as readers may run
  // past the end.
  for (int i = 4; i < 4 + 17; ++i) EXPECT_EQ(s.left()[i], 0.0f);  // padding for readers

  // The result counts frames, not samples: four values in two channels are two frames, stored
  // left, right, left, right.
  ASSERT_EQ(loadWav(s, simpleWav(2, 24, samplesLE({-0x800000, 0x7FFFFF, 0x400000, -0x400000}, 3))), 2);
  EXPECT_EQ(s.left()[0], -1.0f);
  EXPECT_EQ(s.right()[0], 1.0f);
  // A positive value is divided by 0x7FFFFF, so 0x400000 comes out a hair above 0.5 and needs a
  // tolerance. The negative one is divided by 0x800000 and is exactly -0.5.
  EXPECT_NEAR(s.left()[1], 0.5f, 1e-6);
  EXPECT_EQ(s.right()[1], -0.5f);

  ASSERT_EQ(loadWav(s, simpleWav(1, 8, {128, 0, 255})), 3);
  EXPECT_EQ(s.left()[0], 0.0f);
  EXPECT_EQ(s.left()[1], -1.0f);

  ASSERT_EQ(loadWav(s, simpleWav(1, 32, samplesLE({INT32_MIN, INT32_MAX}, 4))), 2);
  EXPECT_EQ(s.left()[0], -1.0f);
  EXPECT_EQ(s.left()[1], 1.0f);

  Bytes f;
  for (float v : {0.25f, -0.75f}) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    le(f, u, 4);
  }
  // Format tag 3 means IEEE float. The width alone does not tell, since the 32-bit file above
  // holds integers under tag 1.
  ASSERT_EQ(loadWav(s, simpleWav(2, 32, f, 3, 48000)), 1);
  EXPECT_TRUE(s.isFloat());
  EXPECT_EQ(s.sampleRate(), 48000);
  EXPECT_EQ(s.left()[0], 0.25f);
  EXPECT_EQ(s.right()[0], -0.75f);

  Bytes d;
  for (double v : {0.5, -0.125, 1.5}) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    le(d, u, 8);
  }
  // Doubles are narrowed to float, and 1.5 passes unlimited.
  ASSERT_EQ(loadWav(s, simpleWav(1, 64, d, 3)), 3);
  EXPECT_EQ(s.left()[1], -0.125f);
  EXPECT_EQ(s.left()[2], 1.5f);
}

TEST(WaveSampleWav, OddUnknownChunkAndLoopChunks) {
  WaveSample_c s;
  // The 28 zero bytes are the seven 32-bit fields in front of the loop count. The count is thus at
  // offset 28 and the loop record at 36, with its start at 44 and its end at 48.
  Bytes smpl(28, 0);
  le(smpl, 1, 4);    // one loop
  le(smpl, 0, 4);    // sampler data size
  le(smpl, 0, 8);    // cue id, type
  le(smpl, 100, 4);  // start
  le(smpl, 900, 4);  // end
  // Fraction and play count, which complete the 24-byte loop record.
  le(smpl, 0, 8);
  const Bytes data = samplesLE(std::vector<int64_t>(1000, 1000), 2);
  // "junk" has three bytes and therefore a pad byte: a reader stepping on by 3 instead of 4 would
  // lose its place before "data". "smpl" stands behind the data, so the reader has to go on after
  // the samples.
  ASSERT_EQ(loadWav(s, wav({chunkLE("fmt ", fmtBody(1, 1, 22050, 16)), chunkLE("junk", {1, 2, 3}),
                            chunkLE("data", data), chunkLE("smpl", smpl)})),
            1000);
  EXPECT_TRUE(s.loopSet());
  EXPECT_EQ(s.loopStart(), 100);
  EXPECT_EQ(s.loopEnd(), 900);
  EXPECT_NEAR(s.left()[999], 1000.0f / 32767.0f, 1e-7);

  // Cue points, then a silence chunk naming cue 7: the loop runs from its offset.
  Bytes cue;
  le(cue, 2, 4);
  // Each cue record is 24 bytes: the id, 16 bytes of no interest here, and the sample offset,
  // which is 30 for cue 3 and 70 for cue 7.
  for (int id : {3, 7}) {
    le(cue, id, 4);
    le(cue, 0, 16);
    le(cue, id * 10, 4);
  }
  // One record: cue id 7, length 25 and a zero last field.
  Bytes slnt;
  le(slnt, 1, 4);
  le(slnt, 7, 4);
  le(slnt, 25, 4);
  le(slnt, 0, 4);
  ASSERT_EQ(loadWav(s, wav({chunkLE("fmt ", fmtBody(1, 1, 22050, 16)), chunkLE("cue ", cue),
                            chunkLE("slnt", slnt), chunkLE("data", data)})),
            1000);
  // Loop points from a silence chunk do not set the loop flag. As the load before did set it, this
  // also shows that the flag is cleared between loads.
  EXPECT_FALSE(s.loopSet());
  EXPECT_EQ(s.loopStart(), 70);
  // The offset of cue 7 plus the silence length: 70 + 25 = 95.
  EXPECT_EQ(s.loopEnd(), 95);

  // A silence chunk before any cue chunk: 0 .. length.
  ASSERT_EQ(loadWav(s, wav({chunkLE("fmt ", fmtBody(1, 1, 22050, 16)), chunkLE("slnt", slnt),
                            chunkLE("data", data)})),
            1000);
  // The loader still had cue 7 at 70 from the load before; a start of 0 shows that its cue points
  // do not carry over.
  EXPECT_EQ(s.loopStart(), 0);
  EXPECT_EQ(s.loopEnd(), 25);
}

TEST(WaveSampleWav, ErrorCodesLeaveTheLoaderEmpty) {
  const Bytes fmt16 = chunkLE("fmt ", fmtBody(1, 1, 44100, 16));
  const Bytes good = simpleWav(1, 16, samplesLE({1, 2, 3, 4}, 2));
  // The last argument is the size written into the chunk header: 400 bytes are claimed and four
  // are there.
  Bytes shortData = wav({fmt16, chunkLE("data", samplesLE({1, 2}, 2), 400)});
  Bytes shortStereo = wav({chunkLE("fmt ", fmtBody(1, 2, 44100, 16)), chunkLE("data", samplesLE({1, 2}, 2), 400)});
  // As a signed 32-bit number this size is -16; stepping on by it would move the reader backwards.
  Bytes negativeUnknown = wav({fmt16, chunkLE("LIST", {}, 0xFFFFFFF0u)});
  // Ends exactly where the loop count should start, at offset 28.
  Bytes smplShort(28, 0);
  // The bits per sample are at offset 14 of "fmt ", so 14 bytes hold all the fields before them
  // and nothing of them.
  Bytes fmt14 = fmtBody(1, 1, 44100, 16);
  fmt14.resize(14);
  struct Case {
    const char* what;
    Bytes bytes;
    int code;
  };
  // Each row damages one place, and the code tells where the reader stopped, so these numbers are
  // part of the loader's contract. Some rows share a code: a file without chunks and one without
  // "data" both give -60. In "cue count lies" 0x7FFFFFFF records are claimed with four bytes
  // following, so the count must not be believed before the records are read.
  const Case cases[] = {
      {"empty", {}, -10},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0}, -20},
      {"no size", Bytes{'R', 'I', 'F', 'F', 1}, -30},
      {"no form", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, -40},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, -50},
      {"no chunks", wav({}), -60},
      {"no data", wav({fmt16}), -60},
      {"chunk size cut", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 1}, -70},
      {"fmt empty", wav({chunkLE("fmt ", {})}), -80},
      {"extensible", simpleWav(1, 16, {0, 0}, 0xFFFE), -90},
      {"three channels", simpleWav(3, 16, {0, 0, 0, 0, 0, 0}), -105},
      {"no channels", simpleWav(0, 16, {0, 0}), -105},
      {"fmt without bits", wav({chunkLE("fmt ", fmt14)}), -140},
      {"data before fmt", wav({chunkLE("data", {0, 0}), fmt16}), -150},
      {"12 bits", simpleWav(1, 12, {0, 0}), -150},
      {"64-bit integers", simpleWav(1, 64, Bytes(8, 0)), -151},
      {"short mono data", shortData, -170},
      {"short stereo data", shortStereo, -171},
      {"huge data size", wav({fmt16, chunkLE("data", {0, 0}, 0xFFFFFFFEu)}), -170},
      {"negative chunk size", negativeUnknown, -180},
      {"smpl fields missing", wav({fmt16, chunkLE("smpl", smplShort), chunkLE("data", {0, 0})}), -310},
      {"cue count lies", wav({fmt16, chunkLE("cue ", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0})}), -532},
      {"cue empty", wav({fmt16, chunkLE("cue ", {})}), -510},
      {"slnt record cut", wav({fmt16, chunkLE("slnt", Bytes{1, 0, 0, 0, 7, 0, 0, 0})}), -432},
  };
  for (const Case& c : cases) {
    WaveSample_c s;
    // A good load comes first, so that expectEmpty() proves the failed load dropped real samples
    // and did not just find a loader that was never filled.
    ASSERT_GT(loadWav(s, good), 0);
    EXPECT_EQ(loadWav(s, c.bytes), c.code) << c.what;
    EXPECT_EQ(s.lastResult(), c.code) << c.what;
    expectEmpty(s);
  }
}

TEST(WaveSampleWav, RepeatedChunksKeepTheFirst) {
  // The second "data" chunk has 64 bytes, which would be 32 frames under either format, so a
  // result of 2 can come from the first chunk alone.
  WaveSample_c s;
  const Bytes fmt16 = chunkLE("fmt ", fmtBody(1, 1, 44100, 16));
  // A later "fmt " claiming stereo 8-bit must not reinterpret the data already read.
  ASSERT_EQ(loadWav(s, wav({fmt16, chunkLE("data", samplesLE({0x7FFF, 0}, 2)),
                            chunkLE("fmt ", fmtBody(1, 2, 8000, 8)), chunkLE("data", Bytes(64, 0x40))})),
            2);
  EXPECT_EQ(s.channels(), 1);
  EXPECT_EQ(s.sampleRate(), 44100);
  EXPECT_EQ(s.left()[0], 1.0f);
  EXPECT_EQ(s.right(), nullptr);
}

TEST(WaveSampleWav, DataWithoutPadByteAtTheEnd) {
  WaveSample_c s;
  Bytes b = simpleWav(1, 8, {200, 100, 128});
  b.pop_back();  // an odd data chunk whose pad byte is missing at the end of the file
  // The padded end of the chunk lies one byte behind the end of the file; that must not count as
  // damage once all the samples are there.
  EXPECT_EQ(loadWav(s, b), 3);
  EXPECT_EQ(s.left()[2], 0.0f);
}

// ------------------------------------------------------------------ AIFF / AIFC

TEST(WaveSampleAiff, PlainAndCompressedTypes) {
  WaveSample_c s;
  Bytes d16;
  // Written big-endian, 0x8000 is the 16-bit value -32768.
  for (int v : {0x7FFF, 0x8000, 0x4000, 0}) be(d16, v, 2);
  ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 4, 16, 44100)), chunkBE("SSND", ssndBody(d16))})), 4);
  EXPECT_EQ(s.sampleRate(), 44100);
  EXPECT_TRUE(s.bigEndian());
  EXPECT_FALSE(s.isAifc());
  EXPECT_EQ(s.left()[0], 1.0f);
  EXPECT_EQ(s.left()[1], -1.0f);
  EXPECT_FALSE(s.loopSet());  // no "INST" chunk

  // The "SSND" offset is skipped.
  ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 4, 16, 96000)), chunkBE("SSND", ssndBody(d16, 6))})), 4);
  // "COMM" holds the rate as an 80-bit extended float; 96000 is above 65536 and so has another
  // exponent than the 44100 read before.
  EXPECT_EQ(s.sampleRate(), 96000);
  EXPECT_EQ(s.left()[1], -1.0f);

  // One-byte samples are signed in AIFF, so 0 is silence and 0x80 is -1, while in WAV silence is
  // 128.
  ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 2, 8, 8000)), chunkBE("SSND", ssndBody({0, 0x80}))})), 2);
  EXPECT_EQ(s.left()[0], 0.0f);
  EXPECT_EQ(s.left()[1], -1.0f);

  struct Case {
    const char* type;
    // The width written in "COMM", which need not be the width of the stored samples.
    int declaredBits;
    Bytes data;
    float first, second;
  };
  Bytes fl32, fl64;
  for (float v : {0.5f, -0.25f}) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    be(fl32, u, 4);
  }
  for (double v : {0.75, -1.0}) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    be(fl64, u, 8);
  }
  // The compression type decides width and byte order, not the declared bits: "in24" declares 16,
  // yet its six bytes must give two frames of three bytes. "sowt" and "23ni" are "twos" and "in32"
  // with the bytes of each sample reversed.
  const Case cases[] = {
      {"sowt", 16, {0xFF, 0x7F, 0x00, 0x80}, 1.0f, -1.0f},
      {"twos", 16, {0x7F, 0xFF, 0x80, 0x00}, 1.0f, -1.0f},
      {"NONE", 16, {0x7F, 0xFF, 0x80, 0x00}, 1.0f, -1.0f},
      {"in24", 16, {0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF}, -1.0f, 1.0f},
      {"in32", 16, {0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, -1.0f, 1.0f},
      {"23ni", 16, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, -1.0f, 1.0f},
      {"fl32", 32, fl32, 0.5f, -0.25f},
      {"fl64", 64, fl64, 0.75f, -1.0f},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 2, c.declaredBits, 44100, c.type)),
                                chunkBE("SSND", ssndBody(c.data))},
                               "AIFC")),
              2)
        << c.type;
    EXPECT_TRUE(s.isAifc());
    EXPECT_EQ(s.left()[0], c.first) << c.type;
    EXPECT_EQ(s.left()[1], c.second) << c.type;
  }
}

TEST(WaveSampleAiff, SustainLoopFromMarkers) {
  WaveSample_c s;
  // Eight bytes of note, velocity and gain fields come before the sustain loop, so its play mode
  // is at offset 8 and the marker ids are at 10 and 12.
  Bytes inst(8, 0);
  be(inst, 1, 2);  // sustain loop: forward
  be(inst, 1, 2);  // begin marker id
  be(inst, 2, 2);  // end marker id
  // The six bytes added at the end are the release loop, all zero.
  inst.resize(20, 0);
  Bytes mark;
  be(mark, 2, 2);
  be(mark, 1, 2);
  be(mark, 10, 4);
  mark.push_back(3);  // "beg": length byte + 3 characters, even
  // Four characters are written and the X is taken off again below. With its length byte the name
  // "beg" fills four bytes and has no pad byte, while "en" needs one; a reader that gets either
  // wrong misreads what follows.
  tag(mark, "begX");
  mark.pop_back();
  be(mark, 2, 2);
  be(mark, 30, 4);
  mark.push_back(2);  // "en" + pad byte
  mark.push_back('e');
  mark.push_back('n');
  mark.push_back(0);
  const Bytes data(80, 0);
  // "INST" names marker ids and not positions, and "MARK" comes after it: ids 1 and 2 lead to
  // frames 10 and 30.
  ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 40, 16, 44100)), chunkBE("INST", inst),
                              chunkBE("MARK", mark), chunkBE("SSND", ssndBody(data))})),
            40);
  EXPECT_TRUE(s.loopSet());
  EXPECT_EQ(s.loopStart(), 10);
  EXPECT_EQ(s.loopEnd(), 30);

  // Low byte of the big-endian play mode at offset 8; the marker ids stay valid, so the mode alone
  // turns the loop off.
  inst[9] = 0;  // play mode 0: no loop
  ASSERT_EQ(loadAiff(s, aiff({chunkBE("COMM", commBody(1, 40, 16, 44100)), chunkBE("INST", inst),
                              chunkBE("MARK", mark), chunkBE("SSND", ssndBody(data))})),
            40);
  EXPECT_FALSE(s.loopSet());
}

TEST(WaveSampleAiff, ErrorCodesLeaveTheLoaderEmpty) {
  const Bytes comm = chunkBE("COMM", commBody(1, 4, 16, 44100));
  const Bytes ssnd = chunkBE("SSND", ssndBody(Bytes(8, 0)));
  Bytes inst(20, 0);
  // Play mode 1 with markers 1 and 2, so that the row "marker cut" has a loop that needs its
  // markers.
  inst[9] = 1;
  inst[11] = 1;
  inst[13] = 2;
  struct Case {
    const char* what;
    Bytes bytes;
    int code;
  };
  // The codes are the AIFF reader's own in part: a missing "COMM" or "SSND" gives -6. In "huge
  // frame count" the claim is 0xFFFFFFFF * 2 * 8 = 68719476720 bytes, which does not fit 32 bits
  // and must still be found too large for the chunk. "offset past the chunk" skips 0x1000 bytes
  // where two are present.
  const Case cases[] = {
      {"nothing", {}, -6},
      {"no SSND", aiff({comm}), -6},
      {"no COMM", aiff({ssnd}), -6},
      {"id cut", Bytes{'F', 'O'}, -65},
      {"size cut", Bytes{'F', 'O', 'R', 'M', 0}, -70},
      {"form type cut", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4}, -75},
      {"not AIFF", aiff({comm, ssnd}, "WAVE"), -80},
      {"negative size", aiff({chunkBE("APPL", {}, 0x80000000u)}), -60},
      {"COMM too short", aiff({chunkBE("COMM", Bytes(10, 0)), ssnd}), -90},
      {"three channels", aiff({chunkBE("COMM", commBody(3, 4, 16, 44100)), ssnd}), -105},
      {"no channels", aiff({chunkBE("COMM", commBody(0, 4, 16, 44100)), ssnd}), -105},
      {"ADPCM", aiff({chunkBE("COMM", commBody(1, 4, 16, 44100, "ima4")), ssnd}, "AIFC"), -340},
      {"12 bits", aiff({chunkBE("COMM", commBody(1, 4, 12, 44100)), ssnd}), -150},
      {"short mono", aiff({chunkBE("COMM", commBody(1, 400, 16, 44100)), ssnd}), -170},
      {"short stereo", aiff({chunkBE("COMM", commBody(2, 400, 16, 44100)), ssnd}), -171},
      {"huge frame count", aiff({chunkBE("COMM", commBody(2, 0xFFFFFFFFu, 64, 44100, "fl64")), ssnd}, "AIFC"), -171},
      {"SSND header cut", aiff({comm, chunkBE("SSND", Bytes{0, 0, 0, 0})}), -220},
      {"offset past the chunk", aiff({comm, chunkBE("SSND", Bytes{0, 0, 0x10, 0, 0, 0, 0, 0, 1, 2})}), -165},
      {"marker cut", aiff({comm, chunkBE("INST", inst), chunkBE("MARK", Bytes{0, 5, 0, 1}), ssnd}), -712},
  };
  for (const Case& c : cases) {
    WaveSample_c s;
    EXPECT_EQ(loadAiff(s, c.bytes), c.code) << c.what;
    expectEmpty(s);
  }
}

// ------------------------------------------------------------------ raw float

TEST(WaveSampleRaw, HeaderDigitsAndPlanarChannels) {
  WaveSample_c s;
  Bytes b = rawFloat(1, 44100, std::vector<float>(400, 0.5f));
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(b[10], 16);
  EXPECT_EQ(b[11], 0);
  ASSERT_EQ(loadRaw(s, b), 400);
  EXPECT_EQ(s.sampleRate(), 44100);
  // The stored samples are 32-bit floats, yet the loader reports 24 bits for raw files.
  EXPECT_EQ(s.bitsPerSample(), 24);
  EXPECT_EQ(s.left()[399], 0.5f);

  // Raw files are planar: all of the left channel, then all of the right. Read as interleaved,
  // right()[0] would be 2 and not -4.
  ASSERT_EQ(loadRaw(s, rawFloat(2, 22050, {1, 2, 3, -4, -5, -6})), 3);
  EXPECT_EQ(s.left()[2], 3.0f);  // not limited
  EXPECT_EQ(s.right()[0], -4.0f);
  EXPECT_EQ(s.right()[2], -6.0f);

  Bytes bad = rawFloat(1, 44100, {1});
  // Byte 12 holds the channel count; three channels get the same code as in the other formats.
  bad[12] = 3;
  EXPECT_EQ(loadRaw(s, bad), -105);
  Bytes shortMono = rawFloat(1, 44100, {1, 2});
  // One missing byte leaves the second float incomplete. The file is then refused, not shortened
  // to one frame.
  shortMono.resize(shortMono.size() - 1);
  EXPECT_EQ(loadRaw(s, shortMono), -170);
  Bytes shortStereo = rawFloat(2, 44100, {1, 2});
  shortStereo[8] = 99;  // 396 MB claimed
  EXPECT_EQ(loadRaw(s, shortStereo), -171);
  EXPECT_EQ(loadRaw(s, Bytes(39, 0)), -10);
  expectEmpty(s);
}

// ------------------------------------------------------------------ float values

// A float file may hold any bit pattern: a sample that is not a number (or a double beyond
// the float range) refuses the whole file, in every reader and channel, like damaged data.
TEST(WaveSampleFloat, SamplesThatAreNoNumbersRefuseTheFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto f32 = [](std::vector<float> v, bool big) {
    Bytes b;
    for (float x : v) {
      uint32_t u;
      std::memcpy(&u, &x, 4);
      big ? be(b, u, 4) : le(b, u, 4);
    }
    return b;
  };
  auto f64 = [](std::vector<double> v, bool big) {
    Bytes b;
    for (double x : v) {
      uint64_t u;
      std::memcpy(&u, &x, 8);
      big ? be(b, u, 8) : le(b, u, 8);
    }
    return b;
  };
  auto aifc = [](const char* type, int bits, uint32_t frames, const Bytes& data) {
    return aiff({chunkBE("COMM", commBody(1, frames, bits, 44100, type)), chunkBE("SSND", ssndBody(data))}, "AIFC");
  };
  struct Case {
    const char* what;
    int (*load)(WaveSample_c&, const Bytes&);
    Bytes bytes;
  };
  // The bad value stands at the start, in the middle, at the end or in the right channel, so
  // checking the first sample or the left channel would not do. 1e300 is a finite double but has
  // no finite float, so testing the double for infinity would miss it.
  const Case cases[] = {
      {"WAV float NaN", loadWav, simpleWav(1, 32, f32({0.5f, nan, 0.25f}, false), 3)},
      {"WAV float +inf, right channel", loadWav, simpleWav(2, 32, f32({0.5f, 0.5f, 0.5f, inf}, false), 3)},
      {"WAV double -inf", loadWav, simpleWav(1, 64, f64({-HUGE_VAL, 0.0}, false), 3)},
      {"WAV double beyond float", loadWav, simpleWav(1, 64, f64({0.0, 1e300}, false), 3)},
      {"AIFC fl32 NaN", loadAiff, aifc("fl32", 32, 2, f32({nan, 0.0f}, true))},
      {"AIFC fl64 NaN", loadAiff, aifc("fl64", 64, 2, f64({0.0, std::nan("")}, true))},
      {"raw NaN", loadRaw, rawFloat(1, 44100, {0.0f, 0.1f, nan})},
      {"raw +inf, right channel", loadRaw, rawFloat(2, 44100, {0.0f, 0.1f, 0.2f, inf})},
  };
  for (const Case& c : cases) {
    WaveSample_c s;
    // Gives the loader two frames to lose before the refused load.
    ASSERT_EQ(loadWav(s, simpleWav(1, 16, samplesLE({1, 2}, 2))), 2);
    EXPECT_EQ(c.load(s, c.bytes), -172) << c.what;
    EXPECT_EQ(s.lastResult(), -172) << c.what;
    expectEmpty(s);
  }
  // Large finite values stay what they are (floats are not limited to full scale).
  WaveSample_c s;
  ASSERT_EQ(loadWav(s, simpleWav(1, 32, f32({1e30f, -3.0f}, false), 3)), 2);
  EXPECT_EQ(s.left()[0], 1e30f);
}

// ------------------------------------------------------------------ files and records

TEST(WaveSampleFile, ExtensionsAndPaths) {
  TempDir dir;
  const Bytes w = simpleWav(1, 16, samplesLE({100, 200}, 2));
  const Bytes a = aiff({chunkBE("COMM", commBody(1, 1, 16, 44100)), chunkBE("SSND", ssndBody({0, 1}))});
  struct Case {
    std::string name;
    const Bytes* bytes;
    int result;
  };
  // The extension picks the reader, in upper or lower case, and must match fully: ".wave", a bare
  // dot and no extension give -1 even though the bytes are a good WAV.
  const Case cases[] = {
      {"a.WAV", &w, 2},  {"b.wav", &w, 2}, {"c.Wav", &w, 2},   {"d.aiff", &a, 1},
      {"e.aif", &a, 1},  {"f.wave", &w, -1}, {"g.", &w, -1},    {"h", &w, -1},
      {"i.j8t", nullptr, 0},
  };
  const Bytes raw = rawFloat(1, 44100, {0.5f});
  WaveSample_c s;
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes ? *c.bytes : raw);
    const bool ok = s.loadFile(PathName_c(path));
    // The row without bytes is the raw file written above; it holds one frame, and the 0 in its
    // row is not used.
    const int expected = c.bytes ? c.result : 1;
    EXPECT_EQ(ok, expected > 0) << c.name;
    EXPECT_EQ(s.lastResult(), expected) << c.name;
    if (ok) {
      EXPECT_EQ(s.info().name().text(), PathName_c(path).text());
    }
  }
  EXPECT_FALSE(s.loadFile(PathName_c(dir.file("missing.wav"))));
  EXPECT_EQ(s.lastResult(), -5);
  EXPECT_FALSE(s.loadFile(PathName_c(dir.file("folder.wav"))));
  // Until here the name did not exist. Some systems let a directory be opened and fail at the
  // read, so this path must end in the same code as a missing file.
  std::filesystem::create_directory(dir.native() / "folder.wav");
  EXPECT_FALSE(s.loadFile(PathName_c(dir.file("folder.wav"))));
  EXPECT_EQ(s.lastResult(), -5);
  // The last good load had set a name; the failed ones must not leave it standing.
  EXPECT_TRUE(s.info().name().empty());
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// In a child process: limits the address space to a little more than is in use, then loads
// the file; 0 when the load failed with the no-memory code and left the loader empty.
int loadWithLittleMemory(const std::string& path) {
  // A limit that could not be set is returned as a nonzero exit code, so the test fails instead of
  // passing without having tested anything.
  if (const int failed = limitAddressSpaceToUsePlus(size_t{64} << 20)) return failed;
  WaveSample_c s;
  const bool ok = s.loadFile(PathName_c(path));
  return !ok && s.lastResult() == -162 && s.left() == nullptr ? 0 : 1;
}

}  // namespace

// A file the process cannot hold (a 32-bit host has little address space left) is a failed
// load with the no-memory code, never an exception out into the host. The child process
// gets an address-space limit just above what it already uses; the file is sparse, so it
// takes no disk space. (The sanitizers reserve their own address space and cannot run
// under such a limit.)
TEST(WaveSampleFile, FileTooLargeForMemoryGivesTheNoMemoryCode) {
  TempDir dir;
  // A valid WAV with four bytes of samples, grown to 200 MiB below against 64 MiB of spare address
  // space: it is the file's size that cannot be held, not its sound.
  const std::string path = dir.write("big.wav", simpleWav(1, 16, samplesLE({1, 2}, 2)));
  std::filesystem::resize_file(path, std::uintmax_t{200} << 20);
  // The load runs in a child process, so the limit ends with it. _Exit skips static destructors
  // and exit handlers, which would otherwise run under the limit and could change the exit code.
  EXPECT_EXIT(std::_Exit(loadWithLittleMemory(path)), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(SampleInfo, PackedIdAndKinds) {
  SampleInfo_c r;
  // Bank, index and kind are packed into one number: 3 * 4000 + 17 * 4 + 1 = 12069. Steps of 4
  // leave room for the kind, and a bank of 4000 has room for indices 0 to 999.
  EXPECT_EQ(r.setId(3, 17, 1), 3 * 4000 + 17 * 4 + 1);
  EXPECT_EQ(r.bank(), 3);
  EXPECT_EQ(r.index(), 17);
  EXPECT_TRUE(r.isAnnounced());
  int data = 0;
  r.markBorrowed(&data);
  EXPECT_TRUE(r.isBorrowed());
  EXPECT_EQ(r.data(), &data);
  // Changing the kind must leave the index part of the id alone.
  EXPECT_EQ(r.index(), 17);
  r.clearKind();
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(r.data(), nullptr);
  r.markAnnounced();
  EXPECT_TRUE(r.isSet());
  // The path has to be absolute on the platform at hand for the isAbsolute() check below.
  const PathName_c name(plat::files::kSeparator == '/' ? "/x/y.wav" : "C:\\x\\y.wav");
  r.setName(name);
  SampleInfo_c c;
  c.assignFrom(r);
  EXPECT_EQ(c.id(), r.id());
  EXPECT_EQ(c.name().text(), name.text());
  EXPECT_TRUE(c.name().isAbsolute());
}

TEST(SampleInfo, ListenerToldOnceWhenAnAnnouncedSampleGoes) {
  // Declared before the loader, so it is destroyed after it and is still there if the loader's end
  // calls it.
  struct Listener : SampleListener {
    int calls = 0;
    int lastId = 0;
    void sampleChanged(SampleInfo_c& r) override {
      ++calls;
      // The id is taken during the call, because the loader's record is empty once the load is
      // through.
      lastId = r.id();
    }
  } listener;
  WaveSample_c s;
  SampleInfo_c rec;
  rec.setId(1, 2, 1);
  s.attachListener(rec, &listener);
  ASSERT_GT(loadWav(s, simpleWav(1, 16, {0, 0})), 0);  // the load's unload announces first
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.lastId, 4000 + 8 + 1);
  EXPECT_TRUE(s.info().isEmpty());
  // The record was emptied by the first announcement, so a second unload has nothing to tell.
  s.unload();
  EXPECT_EQ(listener.calls, 1);
}

// Zero and not-a-number divisors both give 1e9. NaN compares unequal to zero, so a plain test
// against 0 would let it through into the result.
TEST(SafeDivide, ZeroAndNotANumber) {
  EXPECT_EQ(safeDivide(1.0f, 0.0f), 1e9f);
  EXPECT_EQ(safeDivide(1.0f, std::nanf("")), 1e9f);
  EXPECT_EQ(safeDivide(3.0f, 2.0f), 1.5f);
}

// ------------------------------------------------------------------ files made by sox

#ifndef _WIN32
namespace {

// The shell's exit status is 0 when the program was found and ran; its output is thrown away.
bool haveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

}  // namespace
#endif

TEST(WaveSampleSox, FilesWrittenByAnotherProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "sox writes the files on the Linux build";
#else
  if (!haveSox()) VELTRANE_CANNOT_RUN("sox not installed (scripts/install-deps native)");
#endif
  TempDir dir;
  struct Case {
    std::string name, options;
    int channels;
  };
  // 441 frames of a 100 Hz sine at 0.5 at 44100 Hz: exactly one cycle.
  const Case cases[] = {
      {"s16.wav", "-b 16 -e signed-integer", 1},
      {"s24.wav", "-t wavpcm -b 24 -e signed-integer", 2},
      {"s32.wav", "-t wavpcm -b 32 -e signed-integer", 1},
      {"u8.wav", "-b 8 -e unsigned-integer", 1},
      {"f32.wav", "-b 32 -e floating-point", 2},
      {"f64.wav", "-b 64 -e floating-point", 1},
      {"s16.aiff", "-b 16 -e signed-integer", 2},
      {"s24.aif", "-b 24 -e signed-integer", 1},
      {"f32.aifc.aif", "-t aifc -b 32 -e floating-point", 1},
  };
  // sox writes the extensible format tag for deeper integers unless asked for "wavpcm";
  // that tag is not read.
  const std::string ext = dir.file("ext24.wav");
  ASSERT_EQ(std::system(("sox -n -r 44100 -b 24 -e signed-integer " + ext + " synth 0.01 sine 100 2> /dev/null").c_str()), 0);
  WaveSample_c e;
  EXPECT_FALSE(e.loadFile(PathName_c(ext)));
  EXPECT_EQ(e.lastResult(), -90);
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    const std::string cmd = "sox -D -n -r 44100 -c " + std::to_string(c.channels) + " " + c.options + " " + path +
                            " synth 0.01 sine 100 vol 0.5 2> /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    WaveSample_c s;
    ASSERT_TRUE(s.loadFile(PathName_c(path))) << c.name << " code " << s.lastResult();
    EXPECT_EQ(s.frameCount(), 441) << c.name;
    EXPECT_EQ(s.channels(), c.channels) << c.name;
    EXPECT_EQ(s.sampleRate(), 44100) << c.name;
    // One 8-bit step is 1/128, about 0.008, so the closer limit cannot hold for that file.
    const double tolerance = c.name == "u8.wav" ? 1.0 / 128 : 1e-3;  // no dither (-D)
    for (int i = 0; i < 441; i += 7) {
      const double expected = 0.5 * std::sin(2.0 * std::numbers::pi * i / 441.0);
      EXPECT_NEAR(s.left()[i], expected, tolerance) << c.name << " frame " << i;
      if (c.channels == 2) {
        EXPECT_NEAR(s.right()[i], expected, tolerance) << c.name;
      }
    }
  }
}

// ------------------------------------------------------------------ random input

// Mutated and random files through all three readers: every result is either a load with
// consistent buffers or a negative code with the loader empty.
TEST(WaveSampleRandomInput, NeverCrashesOrKeepsHalfALoad) {
  // A fixed seed, and plain remainders instead of the library's distributions, give the same files
  // in every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  const std::vector<std::pair<WaveSample_c::Format, Bytes>> seeds = {
      {WaveSample_c::Format::Wav, simpleWav(2, 16, samplesLE(std::vector<int64_t>(64, 1234), 2))},
      {WaveSample_c::Format::Wav, wav({chunkLE("fmt ", fmtBody(3, 1, 8000, 32)), chunkLE("cue ", Bytes(28, 1)),
                                       chunkLE("slnt", Bytes(16, 2)), chunkLE("data", Bytes(64, 0x3F)),
                                       chunkLE("smpl", Bytes(60, 0))})},
      {WaveSample_c::Format::Aiff, aiff({chunkBE("COMM", commBody(2, 16, 24, 44100, "in24")),
                                         chunkBE("INST", Bytes(20, 1)), chunkBE("MARK", Bytes(20, 2)),
                                         chunkBE("SSND", ssndBody(Bytes(96, 7)))},
                                        "AIFC")},
      {WaveSample_c::Format::Raw, rawFloat(2, 44100, std::vector<float>(32, 0.25f))},
  };
  // One loader for all rounds: samples kept from a good round would show up in the next refused
  // one.
  WaveSample_c s;
  for (int round = 0; round < 3000; ++round) {
    const auto& [format, seed] = seeds[round % seeds.size()];
    Bytes b = seed;
    // Kinds 1 and 2 both overwrite bytes, so about half of the rounds keep the file's length and
    // most of its structure and get deeper into the readers than pure noise would.
    const int kind = static_cast<int>(rng() % 4);
    if (kind == 0) {
      b.resize(rng() % (seed.size() + 1));  // cut short
    } else if (kind == 3) {
      b.resize(rng() % 200);
      for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    } else {
      const int flips = 1 + static_cast<int>(rng() % 8);
      // The check for an empty image keeps the remainder from dividing by zero.
      for (int f = 0; f < flips && !b.empty(); ++f) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    }
    const int r = s.loadMemory(format, b.data(), b.size());
    if (r > 0) {
      ASSERT_EQ(s.frameCount(), r);
      ASSERT_NE(s.left(), nullptr);
      ASSERT_EQ(s.right() != nullptr, s.channels() == 2);
      // A frame takes at least one byte, so more frames than bytes would mean that a count in the
      // header was believed.
      ASSERT_LE(static_cast<int64_t>(r), static_cast<int64_t>(b.size()));  // no frame without bytes
      // The sixteenth sample behind the last frame must still be allocated and zero.
      ASSERT_EQ(s.left()[r + 15], 0.0f);
    } else {
      ASSERT_LE(r, 0);
      ASSERT_EQ(s.left(), nullptr);
    }
  }
}

}  // namespace wave_sample_test
