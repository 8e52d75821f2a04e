/*
 * Checks a tuning table of 129 note frequencies from the bare functions up to the part that owns
 * one. The first tests build a table and read it back through lookup and scale analysis. The next
 * feed it tuning text, as single lines, whole texts, random bytes and files, and expect a refused
 * text to leave each entry as it was. The last drive the same paths through the part's parameters,
 * its saved chunk and a second thread. Expected pitches come from a separate equal-tempered
 * formula, so the table is not compared with itself.
 */
#include "voice/NoteFreqTable_c.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace note_freq_table_test {

namespace {

using tuning::entry;
using tuning::LineResult;
using Table = std::array<int32_t, tuning::kTableSize>;

// Pitch of a possibly fractional note, counted from note 0 at about 8.1758 Hz; note 69 gives
// 8.1758 * 2^5.75 = 440 Hz. Tuning texts give cents above the same note 0, so equalHz(cents / 100)
// is the frequency a text line should produce.
double equalHz(double note) { return 8.175798915643707 * std::pow(2.0, note / 12.0); }

Table equalTable() {
  Table t{};
  tuning::buildDefault(t.data(), false);
  return t;
}

// Passes the exact byte count, so the parser has to stop by length and not by a terminating zero.
bool applyText(const std::string& text, Table& t) {
  return tuning::applyTunText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), t.data());
}

TEST(TuningTable, TwelveToneEqual) {
  Table t = equalTable();
  EXPECT_NEAR(entry(t.data(), 69), 440.0, 1e-3);
  EXPECT_NEAR(entry(t.data(), 60), 261.6256, 1e-3);
  EXPECT_NEAR(entry(t.data(), 0), 8.1757989, 1e-6);
  // Entry 128 lies above the highest playable note. Lookups between 127 and 128 need it as their
  // upper neighbour.
  EXPECT_NEAR(entry(t.data(), 128), 13289.75, 1e-2);
  // The tolerance grows with the pitch, one part in a million, because a fixed one would be too
  // loose at 8 Hz or too tight at 13 kHz.
  for (int n = 0; n < tuning::kTableSize; ++n) ASSERT_NEAR(entry(t.data(), n), equalHz(n), equalHz(n) * 1e-6) << n;
}

TEST(TuningTable, TonewheelOffsetsInCents) {
  Table t{};
  tuning::buildDefault(t.data(), true);
  const double cents[12] = {0, 0.883, 0.595, 0.288, 0.003, 0.71, 0.704, -0.023, 0.684, 0.399, 0.091, 0.107};
  // Steps of 13 move one pitch class further each time: 0 to 117 cover classes 0 to 9, and 10 and
  // 23 add the last two. Entry 128 falls in class 8 and shows that the offsets reach the top
  // entry.
  for (int n : {0, 13, 26, 39, 52, 65, 78, 91, 104, 117, 10, 23, 128}) {
    const double measured = 1200.0 * std::log2(entry(t.data(), n) / equalHz(n));
    EXPECT_NEAR(measured, cents[n % 12], 0.01) << n;
  }
}

TEST(TuningTable, FractionalAndOutOfTableNotes) {
  Table t = equalTable();
  const int32_t* p = t.data();
  auto e = [&](int n) { return entry(p, n); };
  EXPECT_NEAR(tuning::frequencyOfNote(p, 69.0f), 440.0f, 1e-3);
  // Fractions are interpolated linearly in Hz, not in cents: halfway between 440 and 466.16 the
  // result is 453.08, where an equal-tempered quarter tone would be 452.89.
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, 69.5f), (e(69) + e(70)) / 2);
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, 127.0f), e(127));
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, 127.5f), (e(127) + e(128)) / 2);
  // Above the last entry the step 127..128 is continued in a straight line, so 129 gives about
  // 13289.75 + 745.9 Hz and not the next equal-tempered semitone.
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, 129.0f), e(128) + (e(128) - e(127)));
  // Between -1 and 0 the step 0..1 is extended downwards.
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, -0.5f), e(0) - 0.5f * (e(1) - e(0)));
  // Below: octaves down from notes 0..11, by the ratio of notes 48 and 60.
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, -1.0f), e(11) * e(48) / e(60));
  // -12 is note 0 one octave down and -1 is note 11 one octave down, so both use the ratio once.
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(p, -12.0f), e(0) * e(48) / e(60));
  // -13 is note 11 moved down by 24, so the ratio of one half applies twice.
  EXPECT_NEAR(tuning::frequencyOfNote(p, -13.0f), e(11) / 4, 1e-6);
  EXPECT_NEAR(tuning::frequencyOfNote(p, -24.0f), equalHz(-24), 1e-6);
  // Whatever a caller computes, the lookup stays defined.
  EXPECT_TRUE(std::isfinite(tuning::frequencyOfNote(p, NAN)));
  // So many octaves down the result may shrink to zero, hence "not negative" and not "positive".
  EXPECT_GE(tuning::frequencyOfNote(p, -1e30f), 0.0f);
  EXPECT_TRUE(std::isfinite(tuning::frequencyOfNote(p, 1e30f)));
  // A missing table gives 0 Hz instead of being read.
  EXPECT_EQ(tuning::frequencyOfNote(nullptr, 60.0f), 0.0f);
}

TEST(TuningTable, LookupsStayFiniteOnWeirdTables) {
  Table t = equalTable();
  // The ratio of notes 48 and 60 becomes about 130.8 / 0.25 = 523, so each octave down multiplies
  // instead of halving. At -200.5, some 17 octaves down, that would pass the largest float.
  tuning::setEntry(t.data(), 60, 0.25f);  // note 60 far below note 48
  EXPECT_TRUE(std::isfinite(tuning::frequencyOfNote(t.data(), -200.5f)));
  tuning::setEntry(t.data(), 127, -3e38f);
  // The step from -3e38 to 3e38 is itself larger than a float can hold, so extending it upwards
  // must be limited to stay finite.
  tuning::setEntry(t.data(), 128, 3e38f);
  EXPECT_TRUE(std::isfinite(tuning::frequencyOfNote(t.data(), 1000.0f)));
}

// Dividing by a zero note 60 is replaced by a fixed factor of 1e9, applied here once because -1 is
// one octave below note 11.
TEST(TuningTable, ZeroNote60UsesAHugeOctaveRatio) {
  Table t = equalTable();
  tuning::setEntry(t.data(), 60, 0.0f);
  EXPECT_FLOAT_EQ(tuning::frequencyOfNote(t.data(), -1.0f), entry(t.data(), 11) * 1e9f);
}

TEST(ScaleAnalysis, EqualScalesAndOthers) {
  Table t = equalTable();
  auto s = tuning::analyseScale(t.data());
  EXPECT_EQ(s.notesPerPeriod, 12);
  EXPECT_NEAR(s.semitoneFactor, 1.0f, 1e-4);

  // Keeps note 60 in place and squeezes the steps to 12/19 of a semitone, so note 79 is one octave
  // above note 60. The analysis should then count 19 notes and report 0.6316.
  for (int n = 0; n < 128; ++n) tuning::setEntry(t.data(), n, float(equalHz((n - 60) * 12.0 / 19.0 + 60)));
  s = tuning::analyseScale(t.data());
  EXPECT_EQ(s.notesPerPeriod, 19);
  EXPECT_NEAR(s.semitoneFactor, 12.0 / 19.0, 1e-4);

  // Steps alternating between 150 and 50 cents: octaves of 12 notes, steps far from equal.
  for (int n = 0; n < 128; ++n) tuning::setEntry(t.data(), n, float(equalHz(n + (n % 2 ? 0.5 : 0.0))));
  s = tuning::analyseScale(t.data());
  EXPECT_EQ(s.notesPerPeriod, 12);
  // With unequal steps no single step size describes the scale, so the factor stays at its default
  // while the note count is still measured.
  EXPECT_EQ(s.semitoneFactor, 1.0f);

  // The uniformity test is coarse: steps within 3 % of the reference count as equal, so
  // just intonation reports the step 42..43 (a 16/15 semitone).
  const double just[12] = {1, 16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3, 45.0 / 32, 3.0 / 2, 8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};
  // n / 12 is an integer division: it picks the octave, and n % 12 the ratio inside it. Note 43
  // thus gets 2^3 * 3/2 over the base.
  for (int n = 0; n < 128; ++n) tuning::setEntry(t.data(), n, float(8.1758 * std::pow(2.0, n / 12) * just[n % 12]));
  s = tuning::analyseScale(t.data());
  EXPECT_EQ(s.notesPerPeriod, 12);
  // 17.31234 is 12 / ln 2 and turns a natural logarithm of a ratio into semitones; 16/15 gives
  // about 1.117.
  EXPECT_NEAR(s.semitoneFactor, std::log(16.0 / 15) * 17.31234, 1e-4);

  // A table of zeros, or of nonsense, keeps the defaults.
  Table zero{};
  s = tuning::analyseScale(zero.data());
  EXPECT_EQ(s.notesPerPeriod, 12);
  EXPECT_EQ(s.semitoneFactor, 1.0f);
  Table negative = equalTable();
  // Odd notes become negative and even ones stay positive, so the ratio of any two neighbours is
  // negative and has no logarithm. Only a finite factor is asked for.
  for (int n = 0; n < 128; ++n) tuning::setEntry(negative.data(), n, -entry(negative.data(), n) * float(n % 2 ? 1 : -1));
  s = tuning::analyseScale(negative.data());
  EXPECT_TRUE(std::isfinite(s.semitoneFactor));
}

// One text line and its whole effect. Malformed and Ignored both leave the table alone, but a
// malformed line makes a whole text fail while an ignored one does not.
struct LineCase {
  const char* line;
  LineResult result;
  int note;       // note expected to change, -1 for none
  double cents;   // its new pitch
};

TEST(TunLines, TableOfLines) {
  // Case and blanks do not matter, even inside a number, and a comma serves as decimal point. A
  // missing value counts as 0, and note numbers above 127 become 127. A minus among the digits
  // before the point negates the value. Exponents, a second point and huge values are malformed. A
  // line that does not start with the word, such as a header or a comment, is ignored.
  const LineCase cases[] = {
      {"note 69=6900", LineResult::Applied, 69, 6900},
      {"  NOTE 60 = 6000,5", LineResult::Applied, 60, 6000.5},
      {"\tNoTe 1 2 = 1 200 . 25", LineResult::Applied, 12, 1200.25},
      {"note 61", LineResult::Applied, 61, 0},
      {"note 62 =", LineResult::Applied, 62, 0},
      {"note 200=100", LineResult::Applied, 127, 100},
      {"note 99999999999999999999999=100", LineResult::Applied, 127, 100},
      {"note 5=-1200", LineResult::Applied, 5, -1200},
      {"note 5=12-00", LineResult::Applied, 5, -1200},
      {"note 5=0.000000000000000000000000000000000000000001", LineResult::Applied, 5, 0},
      {"note 5=100.5-", LineResult::Malformed, -1, 0},
      {"note 60=abc", LineResult::Malformed, -1, 0},
      {"note -1=100", LineResult::Malformed, -1, 0},
      {"note=100", LineResult::Malformed, -1, 0},
      {"note", LineResult::Malformed, -1, 0},
      {"note 5=1.2.3", LineResult::Malformed, -1, 0},
      {"note 5=1e3", LineResult::Malformed, -1, 0},
      {"notes 5=100", LineResult::Malformed, -1, 0},
      {"note 60=999999999999", LineResult::Malformed, -1, 0},
      {"note 60=-999999999999", LineResult::Malformed, -1, 0},
      {"; note 60=0", LineResult::Ignored, -1, 0},
      {"   ;note 60=0", LineResult::Ignored, -1, 0},
      {"[Tuning]", LineResult::Ignored, -1, 0},
      {"BaseFreq = 8.1757989156", LineResult::Ignored, -1, 0},
      {"", LineResult::Ignored, -1, 0},
      {" \t", LineResult::Ignored, -1, 0},
      {"not", LineResult::Ignored, -1, 0},
      {"\xC3\xA9note 60=0", LineResult::Ignored, -1, 0},
  };
  for (const LineCase& c : cases) {
    Table t = equalTable();
    const Table before = t;
    EXPECT_EQ(tuning::applyTunLine(c.line, t.data()), c.result) << c.line;
    // Walks over all 129 entries, so a line that also changes a neighbour or entry 128 is caught.
    for (int n = 0; n < tuning::kTableSize; ++n) {
      if (n == c.note)
        EXPECT_NEAR(entry(t.data(), n), equalHz(c.cents / 100.0), equalHz(c.cents / 100.0) * 1e-6) << c.line;
      else
        EXPECT_EQ(t[size_t(n)], before[size_t(n)]) << c.line << " changed note " << n;
    }
  }
}

TEST(TunText, NamedExamples) {
  Table t = equalTable();
  // Moves both notes away first. Note 69 would otherwise already hold the expected 440 Hz, and a
  // text that did nothing would pass.
  tuning::setEntry(t.data(), 69, 1.0f);
  tuning::setEntry(t.data(), 60, 1.0f);
  EXPECT_TRUE(applyText("note 69=6900\r\n  NOTE 60 = 6000,5\r\n", t));
  EXPECT_NEAR(entry(t.data(), 69), 440.0, 1e-3);
  // 6000.5 cents is half a cent above note 60, about 261.701 Hz. The tolerance is finer than that
  // shift of 0.076 Hz, so a lost decimal comma would show.
  EXPECT_NEAR(entry(t.data(), 60), 261.6256 * std::pow(2.0, 0.5 / 1200), 1e-3);
}

// A text is applied whole or not at all, and the refusal says why.
TEST(TunText, ATextThatIsNotWholeChangesNothing) {
  struct Case {
    std::string text, problem;
  };
  const Case cases[] = {
      {"; a comment\n;note 60=0\n\n   ; indented\r\n", "holds no note line"},
      {"", "holds no note line"},
      {"[Exact Tuning]\nnote 61=0\nnote 60=abc\nnote 62=100\n", "has a damaged note line (line 3)"},
      {"note 61=0\nnote 62=100\nnote 63=1", "is not a text file or was cut short (zero bytes in line 3)"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    if (c.problem.find("zero bytes") != std::string::npos) text += std::string(16, '\0');
    Table t = equalTable();
    const Table before = t;
    // A refusal must replace what the caller's string held before, not add to it.
    std::string problem = "stale";
    EXPECT_FALSE(tuning::applyTunText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), t.data(), &problem));
    EXPECT_EQ(problem, c.problem) << c.text;
    EXPECT_EQ(t, before) << c.text;
  }
}

// Both lines end up at note 127 and the later one wins: 1200 cents, about 16.35 Hz. Entry 128
// cannot be reached from a text.
TEST(TunText, OutOfRangeNotesClampAndNote128StaysPut) {
  Table t = equalTable();
  EXPECT_TRUE(applyText("note 128=0\nnote 1000=1200\n", t));
  EXPECT_NEAR(entry(t.data(), 127), equalHz(12), 1e-5);
  EXPECT_NEAR(entry(t.data(), 128), equalHz(128), 1e-2);
}

TEST(TunText, NineteenToneScale) {
  std::string text = "; 19-tone equal temperament\n[Tuning]\n";
  for (int n = 0; n < 128; ++n) {
    char line[64];
    // Cents around note 60 at 6000: note 79 gets 6000 + 19 * 1200 / 19 = 7200, exactly one octave
    // higher.
    std::snprintf(line, sizeof line, "note %d=%.6f\n", n, 6000.0 + (n - 60) * 1200.0 / 19.0);
    text += line;
  }
  Table t = equalTable();
  ASSERT_TRUE(applyText(text, t));
  EXPECT_NEAR(entry(t.data(), 79), 2 * entry(t.data(), 60), 1e-3);
  const auto s = tuning::analyseScale(t.data());
  EXPECT_EQ(s.notesPerPeriod, 19);
  EXPECT_NEAR(s.semitoneFactor, 0.6316, 1e-4);
}

TEST(TunText, LongLinesAreReadInPieces) {
  // 319 characters make a piece; the rest of the line is the next piece.
  Table t = equalTable();
  std::string first = "note 70=0";
  // Blanks fill the first piece to exactly 319 characters, so "12345" starts the next one and is
  // ignored there. Were the line read whole, the blanks would be skipped and note 70 would get
  // 12345 cents.
  first.resize(319, ' ');
  EXPECT_TRUE(applyText(first + "12345\nnote 71=0\n", t));
  EXPECT_NEAR(entry(t.data(), 70), equalHz(0), 1e-6);  // the digits past the piece are another line
  EXPECT_NEAR(entry(t.data(), 71), equalHz(0), 1e-6);

  t = equalTable();
  std::string comment = ";";
  comment.resize(319, 'x');
  // The tail of a long comment is a piece of its own and no longer starts with a semicolon, so the
  // note line in it is applied.
  EXPECT_TRUE(applyText(comment + "note 72=0\n", t));
  EXPECT_NEAR(entry(t.data(), 72), equalHz(0), 1e-6);

  t = equalTable();
  std::string huge(100000, '9');
  // The first piece holds 311 nines after the equals sign, which is malformed. That refuses the
  // whole text, so the valid line for note 74 has no effect either.
  EXPECT_FALSE(applyText("note 73=" + huge + "\nnote 74=0\n", t));  // first piece too high
  EXPECT_NEAR(entry(t.data(), 73), equalHz(73), 1e-3);
  EXPECT_NEAR(entry(t.data(), 74), equalHz(74), 1e-3);
}

TEST(TunText, LineFeedEndings) {
  Table t = equalTable();
  // Covers an empty line ending in carriage return and line feed, and a last line without any
  // ending, which must still be applied.
  const std::string text = "note 72=0\nnote 73=0\n\r\nnote 74=0";
  EXPECT_TRUE(applyText(text, t));
  EXPECT_NEAR(entry(t.data(), 72), equalHz(0), 1e-6);
  EXPECT_NEAR(entry(t.data(), 73), equalHz(0), 1e-6);
  EXPECT_NEAR(entry(t.data(), 74), equalHz(0), 1e-6);
}

// Random bytes biased towards the format's own characters: the parser must stay inside
// the data and never leave a value in the table that no oscillator could use.
TEST(TunText, RandomInputStaysBounded) {
  // The fixed seed gives the same inputs for a given round in each run, so a failure can be
  // repeated.
  std::mt19937 rng(12345);
  const char alphabet[] = "note NOTE0123456789=.,-;\n\r\t [] \x01\xff";
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 1199 bytes, which includes the empty text and lines longer than one
    // piece of 319.
    std::vector<uint8_t> data(rng() % 1200);
    for (auto& b : data)
      b = (rng() % 4) ? uint8_t(alphabet[rng() % (sizeof alphabet - 1)]) : uint8_t(rng());
    Table t = equalTable();
    // Text must not move entry 128, whatever it holds, so its raw word is compared and not a
    // rounded frequency.
    const int32_t note128 = t[128];
    (void)tuning::applyTunText(data.data(), data.size(), t.data());
    for (int n = 0; n < 128; ++n) {
      const float f = entry(t.data(), n);
      ASSERT_TRUE(std::isfinite(f) && f > 0.0f) << round << " note " << n;
    }
    ASSERT_EQ(t[128], note128);
    const auto s = tuning::analyseScale(t.data());
    ASSERT_TRUE(std::isfinite(s.semitoneFactor));
    ASSERT_TRUE(s.notesPerPeriod >= 1 && s.notesPerPeriod <= 66);
    // One note for each way of looking up: far below the table, exactly one octave under note 11,
    // between two entries, and above the last entry.
    for (float x : {-200.5f, -1.0f, 64.25f, 300.0f}) ASSERT_TRUE(std::isfinite(tuning::frequencyOfNote(t.data(), x)));
  }
}

// Gives each test a folder of its own and removes it afterwards. Whatever a test creates there
// must be listed in made, because a folder that is not empty cannot be removed this way.
class TunFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty variable counts as unset. The process id in the folder name keeps test programs
    // running side by side apart.
    const char* base = std::getenv("VELTRANE_TEST_TMP");
    dir = (base && *base ? std::string(base) : std::filesystem::temp_directory_path().string()) +
          "/tunfile-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::create_directories(native(dir), ec);
  }
  void TearDown() override {
    std::error_code ec;
    // Files go before their folder. Errors land in ec and are dropped, so a file that is already
    // gone does not fail the test.
    for (const std::string& f : made) std::filesystem::remove(native(f), ec);
    std::filesystem::remove(native(dir), ec);
  }
  // The UTF-8 path as the system's: on Windows narrow text is read in the ANSI code page, by
  // a path made from it and by fopen alike.
  static std::filesystem::path native(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    // Binary mode keeps line endings and byte counts as given. The stream is a temporary and
    // closes at the end of the statement, so the file is complete before the path is returned.
    std::ofstream(native(path), std::ios::binary) << text;
    made.push_back(path);
    return path;
  }
  std::string dir;
  std::vector<std::string> made;
};

TEST_F(TunFileTest, ReadsARegularFile) {
  Table t = equalTable();
  tuning::setEntry(t.data(), 69, 1.0f);
  EXPECT_TRUE(tuning::readTunFile(write("a.tun", "[Tuning]\r\nnote 69=6900\r\n"), t.data()));
  EXPECT_NEAR(entry(t.data(), 69), 440.0, 1e-3);
  std::string problem;
  // Note 70 stands before the damaged line and is valid, yet must keep its pitch: files follow the
  // same all-or-nothing rule as texts.
  EXPECT_FALSE(tuning::readTunFile(write("b.tun", "note 70=0\nnote 69=x\n"), t.data(), &problem));
  EXPECT_EQ(problem, "has a damaged note line (line 2)");
  EXPECT_NEAR(entry(t.data(), 70), equalHz(70), 1e-3);
}

TEST_F(TunFileTest, RefusesWhatIsNotARegularFile) {
  Table t = equalTable();
  const Table before = t;
  EXPECT_FALSE(tuning::readTunFile("", t.data()));
  EXPECT_FALSE(tuning::readTunFile(dir + "/missing.tun", t.data()));
  EXPECT_FALSE(tuning::readTunFile(dir, t.data()));  // a folder
  // This device never reports an end, so a loader that reads until the end would not return.
  EXPECT_FALSE(tuning::readTunFile("/dev/zero", t.data()));
#if !defined(_WIN32)  // no named pipes in the Windows file system
  const std::string fifo = dir + "/pipe.tun";
  // Opening a pipe for reading normally waits for a writer, and none comes here. A loader that
  // opens it the plain way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  made.push_back(fifo);
  EXPECT_FALSE(tuning::readTunFile(fifo, t.data()));  // must return at once, nobody writes
#endif
  EXPECT_EQ(t, before);
}

TEST_F(TunFileTest, RefusesOversizedFiles) {
  Table t = equalTable();
  std::string text = "note 69=0\n";
  // One byte over the limit, padded with semicolons that read as comments. The content alone would
  // be accepted, so only the size can cause the refusal.
  text.resize(size_t(tuning::kMaxTunFileBytes) + 1, ';');
  std::string problem;
  EXPECT_FALSE(tuning::readTunFile(write("big.tun", text), t.data(), &problem));
  EXPECT_EQ(problem, "is larger than 1024 KB: no tuning file is that large");
  EXPECT_NEAR(entry(t.data(), 69), 440.0, 1e-3);
}

}  // namespace

namespace {

// Adds a part with its parameters declared to the temporary folder, so files can be loaded the way
// a host does it, through parameter texts.
class TuningPartTest : public TunFileTest {
 protected:
  void SetUp() override {
    TunFileTest::SetUp();
    part.declareGlobalParameters(&set);
  }
  void TearDown() override {
    TunFileTest::TearDown();
  }
  std::string path() const {
    std::string s;
    part.getText(0, NoteFreqTable_c::ParamPath, s);
    return s;
  }
  ParaSet_c* set = nullptr;  // owned by the part
  NoteFreqTable_c part;
};

TEST_F(TuningPartTest, DeclaresTheTuningSet) {
  // The four bytes are the ASCII characters TUN0.
  EXPECT_EQ(part.getId(), 0x54554E30);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->getCount(), 5);
  EXPECT_EQ(set->getCopies(), 1);
  const char* names[] = {"Version", "On/Off", "Frequencies", "TUN-File Path", "Load Command "};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(set->getDesc(i)->name, names[i]);
  EXPECT_EQ(part.getValue(0, 0), 200);
  EXPECT_EQ(set->getDesc(2)->type, ParamType::IntArray);
  // One array parameter carries the whole table: notes 0 to 127 and the extra entry 128.
  EXPECT_EQ(set->getDesc(2)->width, 129);
  EXPECT_EQ(path(), "12 Tone Equal");
  EXPECT_TRUE(part.isActive());
  EXPECT_NEAR(part.frequencyOfNote(69.0f), 440.0f, 1e-3);
  EXPECT_EQ(part.notesPerPeriod(), 12);
  EXPECT_EQ(part.semitoneFactor(), 1.0f);

  // Rebuilding also replaces the path text, which names the built-in table when no file is loaded.
  // Note 61 is pitch class 1, hence the 0.883 cents.
  part.buildDefaultTable(true);
  EXPECT_EQ(path(), "Tonewheel");
  EXPECT_NEAR(1200 * std::log2(part.frequencyOfNote(61.0f) / equalHz(61)), 0.883, 0.01);
}

TEST_F(TuningPartTest, ChunkCarriesTheTableWords) {
  std::vector<uint8_t> chunk(size_t(part.copyChunkSize(0)));
  // Three header words, two plain values, the array length and 129 entries make 135 words, or 540
  // bytes. The path text may add more, so this is a lower bound.
  ASSERT_GE(chunk.size(), size_t(4 * (3 + 2 + 1 + 129)));
  ASSERT_EQ(part.writeCopyChunk(chunk.data(), int32_t(chunk.size()), 0), int32_t(chunk.size()));
  auto word = [&](size_t i) {
    int32_t w;
    // Copied out bytewise because a byte buffer need not be aligned for 32-bit reads.
    std::memcpy(&w, chunk.data() + 4 * i, 4);
    return w;
  };
  EXPECT_EQ(word(0), 0x54554E30);
  EXPECT_EQ(word(3), 200);  // version
  EXPECT_EQ(word(4), 0);    // on/off
  EXPECT_EQ(word(5), 129);  // array of 129 words
  // The array starts at word 6, so note 69 is word 75. Raw words are compared, without any
  // conversion to Hz.
  for (int n = 0; n < 129; ++n) ASSERT_EQ(word(size_t(6 + n)), part.table()[n]) << n;

  // Restoring the chunk brings the words back exactly.
  const Table saved = [&] { Table t; std::memcpy(t.data(), part.table(), sizeof t); return t; }();
  // Puts different values into the table first; otherwise a restore that did nothing would pass
  // the comparison.
  tuning::buildDefault(part.table(), true);
  ASSERT_EQ(set->readCopyChunk(chunk.data(), int32_t(chunk.size()), 0), int32_t(chunk.size()));
  EXPECT_EQ(std::memcmp(part.table(), saved.data(), sizeof saved), 0);
}

TEST_F(TuningPartTest, VoicesKeepTheirPitchWhileABankRestoresTheTable) {
  std::vector<uint8_t> chunk(size_t(part.copyChunkSize(0)));
  ASSERT_EQ(part.writeCopyChunk(chunk.data(), int32_t(chunk.size()), 0), int32_t(chunk.size()));
  std::array<float, 128> pitch;
  // The restore writes the very words already in the table, so a lookup that differs from these
  // pitches has seen a state in between.
  for (int n = 0; n < 128; ++n) pitch[size_t(n)] = part.frequencyOfNote(float(n));
  ASSERT_NEAR(pitch[69], 440.0f, 1e-3);

  // Voices on the audio thread look their notes up while the host restores the same table.
  // The epoch is odd while a restore runs. Restoring goes on until the voices have looked
  // during enough different restores: a busy machine may give them little time, or stop the
  // restoring thread in the middle of one.
  std::atomic<bool> started{false}, stop{false};
  std::atomic<uint32_t> epoch{0};
  std::atomic<int64_t> restoresSeen{0}, wrong{0};
  std::thread voice([&] {
    started.store(true);
    uint32_t counted = 0;
    while (!stop.load()) {
      const uint32_t before = epoch.load();
      for (int n = 0; n < 128; ++n)
        if (part.frequencyOfNote(float(n)) != pitch[size_t(n)]) wrong.fetch_add(1);
      // A pass counts only if the epoch was odd at its start and unchanged at its end, so all 128
      // lookups fell inside one restore. Comparing with counted keeps a slow restore from being
      // counted twice.
      if ((before & 1u) != 0 && before != counted && epoch.load() == before) {
        counted = before;
        restoresSeen.fetch_add(1);
      }
    }
  });
  while (!started.load()) std::this_thread::yield();
  int refused = 0;  // no ASSERT while the voice runs: the thread must be joined
  // Runs at least 10000 restores, then goes on until 1000 were looked into, but stops at 200000 so
  // that a starved voice thread cannot keep the test running forever.
  for (int i = 0; i < 10000 || (restoresSeen.load() < 1000 && i < 200000); ++i) {
    epoch.fetch_add(1);
    refused += set->readCopyChunk(chunk.data(), int32_t(chunk.size()), 0) != int32_t(chunk.size());
    epoch.fetch_add(1);
  }
  stop.store(true);
  voice.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(wrong.load(), 0) << "looking during " << restoresSeen.load() << " restores";
  for (int n = 0; n < 128; ++n) EXPECT_EQ(part.frequencyOfNote(float(n)), pitch[size_t(n)]) << n;
}

TEST_F(TuningPartTest, LoadCommandLoadsAFileAndMeasuresIt) {
  std::string text;
  // std::to_string writes six decimals, so note 61 becomes 6063.157895 cents.
  for (int n = 0; n < 128; ++n) text += "note " + std::to_string(n) + "=" + std::to_string(6000.0 + (n - 60) * 1200.0 / 19.0) + "\n";
  const std::string file = write("nineteen.tun", text);
  part.setText(0, NoteFreqTable_c::ParamLoadCommand, file.c_str());
  EXPECT_EQ(path(), file);
  EXPECT_EQ(part.notesPerPeriod(), 19);
  EXPECT_NEAR(part.semitoneFactor(), 0.6316f, 1e-4);
  EXPECT_NEAR(part.frequencyOfNote(79.0f), 2 * part.frequencyOfNote(60.0f), 1e-3);

  // Back to a file of 12: the measurement follows.
  const std::string twelve = write("twelve.tun", "note 61=100\n");
  // Setting the path text loads the file just as the load command does. 100 cents puts note 61 at
  // the pitch of note 1.
  part.setText(0, NoteFreqTable_c::ParamPath, twelve.c_str());
  EXPECT_EQ(path(), twelve);
  EXPECT_NEAR(part.frequencyOfNote(61.0f), equalHz(1), 1e-5);
}

TEST_F(TuningPartTest, FailedLoadChangesNothingAndIsTold) {
  std::vector<std::string> told;
  part.setRefusalListener([&](const std::string& text) { told.push_back(text); });
  // The valid lines ask for pitches other than the present ones: 6800 cents would lower note 69 to
  // 415.3 Hz. A partly applied file would therefore show.
  const std::string file = write("bad.tun", "note 69=6800\nnote 70=zz\nnote 71=6900\n");
  part.setText(0, NoteFreqTable_c::ParamPath, file.c_str());
  EXPECT_NEAR(part.frequencyOfNote(69.0f), 440.0f, 1e-3);
  EXPECT_NEAR(part.frequencyOfNote(70.0f), equalHz(70), 1e-3);
  EXPECT_NEAR(part.frequencyOfNote(71.0f), equalHz(71), 1e-3);
  EXPECT_EQ(path(), file);  // kept as typed
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "The tuning file\n" + file + "\nhas a damaged note line (line 2).\nThe tuning was left as it was.");
  EXPECT_FALSE(part.readTunFile(file));
  EXPECT_FALSE(part.readTunFile(""));
  // The first refusal came through the path parameter and the second from the direct call. The
  // empty name fails without a message.
  EXPECT_EQ(told.size(), 2u);  // the empty name is nothing to tell
}

TEST_F(TuningPartTest, NonRegularPathInAProgramDoesNotBlock) {
#if defined(_WIN32)
  GTEST_SKIP() << "no named pipes in the Windows file system";
#else
  const std::string fifo = dir + "/program.tun";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  made.push_back(fifo);
  Table before;
  std::memcpy(before.data(), part.table(), sizeof before);
  // As after a bank load: the path came with the set, then all parameters changed.
  set->setText(0, NoteFreqTable_c::ParamPath, fifo.c_str());
  // Index -1 stands for all parameters. The text was put into the set directly, so this call is
  // what makes the part act on the path.
  part.parameterChanged(0, -1);
  EXPECT_EQ(std::memcmp(part.table(), before.data(), sizeof before), 0);
  EXPECT_EQ(part.notesPerPeriod(), 12);

  // The built-in table names are not files.
  set->setText(0, NoteFreqTable_c::ParamPath, "12 Tone Equal");
  part.parameterChanged(0, -1);
  // Such a name must neither be opened as a file nor disturb the table.
  EXPECT_EQ(std::memcmp(part.table(), before.data(), sizeof before), 0);
#endif
}

}  // namespace

}  // namespace note_freq_table_test
