/*
 * Checks saving, loading and importing of waves against real files in a temporary folder. A pair
 * file is a format byte, two 771-byte wave texts and a mix byte; a filter file is a format byte
 * and 482 bytes. Tests build such files by hand or through WaveROMVeltrane_c, load them back and
 * compare the curve texts and the mix. The refusal tests share one rule: a file is taken whole or
 * the store keeps what it had. The last test builds WAV files in memory and sends them through the
 * loader, the harmonic analysis and the store.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/ParaSet_c.h"
#include "framework/Parameter_c.h"
#include "oscillator/HarmonicAnalysis.h"
#include "oscillator/WaveImport.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"

namespace wave_files_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Gives a non-null address of the type that bind takes. Only an int lies behind it, so nothing may
// be read or written through the pointer.
VeltraneTmp_c* fakeEditorState() {
  static int dummy;
  return reinterpret_cast<VeltraneTmp_c*>(&dummy);
}

class WaveFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders, and
    // the removal below clears what an earlier run with the same id left.
    dir = std::filesystem::temp_directory_path() / ("veltrane_wavefiles_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    store = std::make_unique<WaveROMVeltrane_c>();
    // Fills in set and comes before bind, so the store has its parameters when it is bound.
    store->declareParameters(&set, 1);
    store->bind(0, nullptr, fakeEditorState());
  }
  void TearDown() override {
    std::error_code ignored;
    // A test that ended while the folder was read-only would block the removal, so full rights
    // come back first. Errors go into a variable because the throwing overloads could end the
    // teardown halfway.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // By the UTF-8 path as the system's: on Windows narrow text is read in the ANSI code page.
  static std::filesystem::path native(const std::string& p) { return std::filesystem::path(std::u8string(p.begin(), p.end())); }
  // A file that cannot be opened gives an empty vector, so callers check the size before they
  // index into it.
  static Bytes read(const std::string& p) {
    std::ifstream in(native(p), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& p, const Bytes& b) {
    std::ofstream(native(p), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // A wave text with every byte non-zero and distinct from the default.
  static std::string waveText(uint8_t seed) {
    LevelArray_c w(257, true);
    for (int k = 0; k <= 256; ++k) {
      // Levels run from 0 down to -19.9 dB and phase codes from 1 to 250, so no byte is zero and
      // the text stays valid. Different seeds shift both patterns, which lets a test tell Wave A
      // from Wave B.
      w.setLevelDb(k, -0.1f * ((k + seed) % 200));
      w.setPhaseCode(k, static_cast<uint8_t>(1 + (k * 7 + seed) % 250));
    }
    return w.textString();
  }
  int mix() const { return store->getValue(0, WaveROMVeltrane_c::PWaveMix); }

  std::filesystem::path dir;
  ParaSet_c* set = nullptr;
  std::unique_ptr<WaveROMVeltrane_c> store;
};

}  // namespace

TEST_F(WaveFilesTest, DefaultWaveformPairBytes) {
  ASSERT_TRUE(store->saveWaveFile(path("d.vyg"), true));
  const Bytes b = read(path("d.vyg"));
  // 1 + 2 * 771 + 1 = 1544, so the two blocks start at bytes 1 and 772 and the mix is byte 1543.
  ASSERT_EQ(b.size(), 1544u);
  EXPECT_EQ(b[0], 2);
  for (int block : {1, 772}) {
    EXPECT_EQ(b[block + 0], 1);
    EXPECT_EQ(b[block + 1], 1);
    // Bytes 2 and 3 of a block are point 1, the fundamental, at 0 dB. The remaining points hold
    // the silence code 1, 1 and the phases hold code 1.
    EXPECT_EQ(b[block + 2], 195);
    EXPECT_EQ(b[block + 3], 1);
    for (int i = 4; i < 771; ++i) ASSERT_EQ(b[block + i], 1) << block << " " << i;
  }
  EXPECT_EQ(b[1543], 50);
}

TEST_F(WaveFilesTest, FilterPresetZeroBytes) {
  store->setFilterPreset(0);
  ASSERT_TRUE(store->saveWaveFile(path("f.vyf"), false));
  const Bytes b = read(path("f.vyf"));
  // 241 points of two bytes plus the format byte; filters carry no phase layer and no mix.
  ASSERT_EQ(b.size(), 483u);
  EXPECT_EQ(b[0], 2);
  for (int i = 1; i < 483; i += 2) {
    // 0xC3 is 195, the coarse code of 0 dB.
    ASSERT_EQ(b[i], 0xC3) << i;
    ASSERT_EQ(b[i + 1], 0x01) << i;
  }
}

TEST_F(WaveFilesTest, LoadModes) {
  const std::string a = waveText(3), b = waveText(77);
  Bytes file{9};  // the format byte is not checked
  file.insert(file.end(), a.begin(), a.end());
  file.insert(file.end(), b.begin(), b.end());
  // Lies above the range of the mix on purpose, so that the limit of 100 shows in mode 2.
  file.push_back(200);
  write(path("p.vyg"), file);
  const std::string def = WaveROMVeltrane_c::defaultWaveText();

  // Mode 1 with target 0: the file's Wave B goes into Wave A; Wave B and the mix stay.
  ASSERT_EQ(store->loadWaveFile(path("p.vyg"), 1, 0), WaveROMVeltrane_c::FileLoad::Loaded);
  EXPECT_EQ(store->curveText(CurveWaveA), b);
  EXPECT_EQ(store->curveText(CurveWaveB), def);
  EXPECT_EQ(mix(), 50);
  // The mode names the block to read and the target the wave to fill: mode 0 with target 1 puts
  // the file's Wave A into Wave B.
  ASSERT_EQ(store->loadWaveFile(path("p.vyg"), 0, 1), WaveROMVeltrane_c::FileLoad::Loaded);
  EXPECT_EQ(store->curveText(CurveWaveB), a);
  // Mode 2: both waves and the mix, limited to 100.
  store->setCurveText(CurveWaveA, def);
  // Wave A was put back to the default just before, so finding the file's text in it proves that
  // this load wrote both waves.
  ASSERT_EQ(store->loadWaveFile(path("p.vyg"), 2, 0), WaveROMVeltrane_c::FileLoad::Loaded);
  EXPECT_EQ(store->curveText(CurveWaveA), a);
  EXPECT_EQ(store->curveText(CurveWaveB), b);
  EXPECT_EQ(mix(), 100);
  EXPECT_FLOAT_EQ(store->mixValue(), 1.0f);

  // Round trip through the writer.
  ASSERT_TRUE(store->saveWaveFile(path("q.vyg"), true));
  Bytes q = read(path("q.vyg"));
  // The writer puts 2 as the format byte and the limited mix of 100. With these two bytes
  // adjusted, the rest must match the source file exactly.
  file[0] = 2;
  file[1543] = 100;
  EXPECT_EQ(q, file);

  // A filter shape.
  LevelArray_c f(241, false);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.2f * i);
  Bytes ff{2};
  const std::string ft = f.textString();
  ff.insert(ff.end(), ft.begin(), ft.end());
  write(path("s.vyf"), ff);
  // Mode -1 reads a filter file, and the comparison below is on exact bytes, with no tolerance.
  ASSERT_EQ(store->loadWaveFile(path("s.vyf"), -1, 0), WaveROMVeltrane_c::FileLoad::Loaded);
  EXPECT_EQ(store->curveText(CurveFilter), ft);
}

TEST_F(WaveFilesTest, WrongFilesChangeNothing) {
  const std::string a = waveText(3), b = waveText(77);
  Bytes good{2};
  good.insert(good.end(), a.begin(), a.end());
  good.insert(good.end(), b.begin(), b.end());
  good.push_back(10);
  const std::string beforeA = store->curveText(CurveWaveA), beforeB = store->curveText(CurveWaveB);
  const std::string beforeF = store->curveText(CurveFilter);
  struct Case {
    const char* what;
    Bytes bytes;
    int mode;
  };
  // The first block ends at byte 771, so it is complete here and only the second is cut. Mode 0
  // needs just the first block and must refuse the file all the same.
  Bytes shortSecond(good.begin(), good.begin() + 1000);
  Bytes noMix(good.begin(), good.end() - 1);
  Bytes longer = good;
  longer.push_back(0);
  Bytes zeroFirst = good;
  // Byte 100 lies in the first block and byte 900 in the second, which starts at 772. A zero is
  // never a valid byte of a curve text.
  zeroFirst[100] = 0;
  Bytes zeroSecond = good;
  zeroSecond[900] = 0;
  const Case cases[] = {
      {"second block short, mode 0", shortSecond, 0}, {"second block short, mode 2", shortSecond, 2},
      {"no mix byte", noMix, 2},                      {"one byte more", longer, 2},
      {"zero in the first block", zeroFirst, 2},      {"zero in the second block", zeroSecond, 1},
      {"filter of 400 bytes", Bytes(400, 5), -1},     {"empty", Bytes{}, -1},
  };
  for (const Case& c : cases) {
    write(path("x.vyg"), c.bytes);
    EXPECT_EQ(store->loadWaveFile(path("x.vyg"), c.mode, 0), WaveROMVeltrane_c::FileLoad::Unreadable) << c.what;
    EXPECT_EQ(store->curveText(CurveWaveA), beforeA) << c.what;
    EXPECT_EQ(store->curveText(CurveWaveB), beforeB) << c.what;
    EXPECT_EQ(store->curveText(CurveFilter), beforeF) << c.what;
    // The pair files carry a mix of 10 where they have one, so 50 shows that it was not applied
    // ahead of the checks.
    EXPECT_EQ(mix(), 50) << c.what;
  }
  EXPECT_EQ(store->loadWaveFile(path("missing.vyg"), 2, 0), WaveROMVeltrane_c::FileLoad::Unreadable);
  EXPECT_EQ(store->loadWaveFile("", 2, 0), WaveROMVeltrane_c::FileLoad::Unreadable);
  // On POSIX systems a folder can be opened for reading and fails only when read, so a successful
  // open is not enough for the loader.
  std::filesystem::create_directory(native(path("folder.vyg")));
  EXPECT_EQ(store->loadWaveFile(path("folder.vyg"), 2, 0), WaveROMVeltrane_c::FileLoad::Unreadable);
}

TEST_F(WaveFilesTest, FailedSaveReportsAndKeepsTheOldFile) {
  ASSERT_TRUE(store->saveWaveFile(path("keep.vyf"), false));
  const Bytes old = read(path("keep.vyf"));
  // The parent folder does not exist, and saving reports this instead of creating it.
  EXPECT_FALSE(store->saveWaveFile(path("no_such_folder/x.vyg"), true));
  EXPECT_FALSE(store->saveWaveFile("", true));
  // A folder in the way of the rename: the save fails and the folder stays.
  std::filesystem::create_directories(native(path("taken.vyg/inside")));
  EXPECT_FALSE(store->saveWaveFile(path("taken.vyg"), true));
  EXPECT_TRUE(std::filesystem::is_directory(native(path("taken.vyg/inside"))));
#ifndef _WIN32  // a read-only folder: POSIX only (Windows ignores it on folders); root writes anywhere
  if (::geteuid() != 0) {
    // Taking write permission from the folder blocks new files but not writing into an existing
    // one. The save must therefore fail at creating its new file, which leaves keep.vyf untouched.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    store->setFilterPreset(3);
    EXPECT_FALSE(store->saveWaveFile(path("keep.vyf"), false));
    // Rights come back before the comparison; the EXPECT above does not stop the test when it
    // fails, so this line is still reached.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(read(path("keep.vyf")), old);
  }
#endif
}

TEST_F(WaveFilesTest, BlendTargetsReadWholeFilesOnly) {
  const std::string a = waveText(3), b = waveText(77);
  Bytes good{2};
  good.insert(good.end(), a.begin(), a.end());
  good.insert(good.end(), b.begin(), b.end());
  good.push_back(10);
  write(path("t.vyg"), good);
  LevelArray_c t(257, true);
  // The second argument picks the block: 0 for the first, 1 for the second, -1 for a filter file.
  // The call is static and fills only the array it is given.
  ASSERT_TRUE(WaveROMVeltrane_c::readLevelFile(path("t.vyg"), 0, t));
  EXPECT_EQ(t.textString(), a);
  ASSERT_TRUE(WaveROMVeltrane_c::readLevelFile(path("t.vyg"), 1, t));
  EXPECT_EQ(t.textString(), b);
  // A cut second block leaves the target as it was: no stale mix of both blocks.
  write(path("cut.vyg"), Bytes(good.begin(), good.begin() + 1200));
  EXPECT_FALSE(WaveROMVeltrane_c::readLevelFile(path("cut.vyg"), 1, t));
  EXPECT_EQ(t.textString(), b);
  LevelArray_c f(241, false);
  // A pair file has 1544 bytes and a filter file 483, so it is refused when read as a filter.
  EXPECT_FALSE(WaveROMVeltrane_c::readLevelFile(path("t.vyg"), -1, f));
  store->setFilterPreset(2);
  ASSERT_TRUE(store->saveWaveFile(path("lp.vyf"), false));
  ASSERT_TRUE(WaveROMVeltrane_c::readLevelFile(path("lp.vyf"), -1, f));
  EXPECT_EQ(f.textString(), store->curveText(CurveFilter));
}

TEST_F(WaveFilesTest, FailedImportLeavesTheWaveAndNeverReappliesAnAnalysis) {
  // One cycle of a 16-bit sine as a WAV.
  Bytes wav;
  // Appends the low n bytes of v, lowest first, as WAV fields require.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const int n = 512;
  // The pointer range adds exactly four characters and leaves out the terminating zero, which
  // would shift the fields after it.
  for (const char* t : {"RIFF"}) wav.insert(wav.end(), t, t + 4);
  le(36 + 2 * n, 4);
  for (const char* t : {"WAVEfmt "}) wav.insert(wav.end(), t, t + 8);
  // 16-byte format block, PCM, one channel, 44100 samples per second, 44100 * 2 = 88200 bytes per
  // second, 2 bytes per sample frame and 16 bits per sample.
  le(16, 4), le(1, 2), le(1, 2), le(44100, 4), le(88200, 4), le(2, 2), le(16, 2);
  for (const char* t : {"data"}) wav.insert(wav.end(), t, t + 4);
  le(2 * n, 4);
  for (int i = 0; i < n; ++i)
    le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(20000 * std::sin(2 * 3.14159265358979 * 3 * i / n)))), 2);
  write(path("sine3.wav"), wav);

  WaveSample_c loader;
  auto analysis = std::make_unique<HarmonicAnalysis>();
  store->rebuildAll();
  WaveImportResult r = importAnalysedWave(loader, *analysis, *store, PathName_c(path("sine3.wav")), 1, 0, 256,
                                          HarmonicMask::all());
  ASSERT_TRUE(r.applied);
  // A good load returns the number of samples, here n = 512; the failures below return negative
  // codes.
  EXPECT_EQ(r.loaderCode, 512);
  LevelArray_c b(257, true);
  ASSERT_TRUE(b.fromText(store->curveText(CurveWaveB)));
  // The sine peaks at 20000 of 32767, about -4.3 dB, so a level of exactly 0 dB shows that the
  // import scales the strongest harmonic to full level.
  EXPECT_EQ(b.levelDb(3), 0.0f);  // three cycles in the file: the third harmonic
  EXPECT_LT(b.levelDb(1), -40.0f);

  // A damaged file: the wave keeps its curve and the earlier analysis is not put back.
  store->setCurveText(CurveWaveB, WaveROMVeltrane_c::defaultWaveText());
  // The header takes 44 bytes, so only 56 of the 1024 sample bytes it announces are present.
  write(path("bad.wav"), Bytes(wav.begin(), wav.begin() + 100));
  r = importAnalysedWave(loader, *analysis, *store, PathName_c(path("bad.wav")), 1, 0, 256, HarmonicMask::all());
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.loaderCode, -170);
  // The same analysis object held the good result a moment ago. The flag must drop, or the old
  // spectrum could be put on the wave again.
  EXPECT_FALSE(analysis->done);
  EXPECT_EQ(store->curveText(CurveWaveB), WaveROMVeltrane_c::defaultWaveText());
  EXPECT_NE(describeImportFailure(r.loaderCode).find("not changed"), std::string::npos);

  // The same cycle as floats with one sample that is no number: refused whole as damaged (the
  // analysis would fit the NaN as silence and put that on the wave).
  Bytes floats;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) floats.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const char* t : {"RIFF"}) floats.insert(floats.end(), t, t + 4);
  put(36 + 4 * n, 4);
  for (const char* t : {"WAVEfmt "}) floats.insert(floats.end(), t, t + 8);
  // Format 3 is IEEE float: 4 bytes per sample frame, 44100 * 4 = 176400 bytes per second and 32
  // bits.
  put(16, 4), put(3, 2), put(1, 2), put(44100, 4), put(176400, 4), put(4, 2), put(32, 2);
  for (const char* t : {"data"}) floats.insert(floats.end(), t, t + 4);
  put(4 * n, 4);
  for (int i = 0; i < n; ++i) {
    const float v = i == 100 ? std::numeric_limits<float>::quiet_NaN()
                             : static_cast<float>(0.6 * std::sin(2 * 3.14159265358979 * 3 * i / n));
    uint32_t u;
    // Copies the bit pattern of the float, so the NaN reaches the file unchanged; a numeric
    // conversion to an integer would be undefined for it.
    std::memcpy(&u, &v, 4);
    put(u, 4);
  }
  write(path("nan.wav"), floats);
  r = importAnalysedWave(loader, *analysis, *store, PathName_c(path("nan.wav")), 1, 0, 256, HarmonicMask::all());
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.loaderCode, -172);
  EXPECT_EQ(store->curveText(CurveWaveB), WaveROMVeltrane_c::defaultWaveText());
  EXPECT_NE(describeImportFailure(r.loaderCode).find("not changed"), std::string::npos);
  r = importAnalysedWave(loader, *analysis, *store, PathName_c(path("nothing.txt")), 1, 0, 256,
                         HarmonicMask::all());
  EXPECT_FALSE(r.applied);
  // No file of this name was created. The code differs from the two for damaged files, -170 and
  // -172.
  EXPECT_EQ(r.loaderCode, -1);
}

}  // namespace wave_files_test
