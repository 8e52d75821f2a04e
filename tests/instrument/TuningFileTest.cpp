// Tuning files chosen with the editor's "Load Microtuning" button: a damaged file changes no
// note of the live tuning (before, the lines ahead of the damage were applied one by one) and
// the user is told what was refused; a whole file is applied whole.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/Dialogs.h"
#include "tests/instrument/OpenedProduct.h"
#include "voice/NoteFreqTable_c.h"

namespace tuning_file_test {

namespace {

namespace fs = std::filesystem;
using Table = std::array<int32_t, tuning::kTableSize>;

constexpr int kLoadMicrotuning = 1502;  // the file-dialog button's entry

class TuningFile : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      return plat::kAnswerOk;
    });
    dir = fs::temp_directory_path() /
          ("tuningfile-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    plat::setMessageBoxResponder({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The file's path as the product takes it (UTF-8); the name may lie in sub-folders.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = (dir / fs::path(std::u8string(name.begin(), name.end()))).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
  }
  Table live() const {
    Table t;
    std::memcpy(t.data(), synth->tuning().table(), sizeof t);
    return t;
  }
  // What the button does once the user chose a file; the idle that follows shows messages.
  void choose(const std::string& path) {
    synth->setMappedText(kLoadMicrotuning, path);
    synth->runIdle();
  }

  fs::path dir;
  std::vector<plat::MessageBoxRequest> boxes;
};

std::string nineteenTone() {
  std::string text = "; 19 equal steps to the octave\n[Tuning]\n";
  for (int n = 0; n < 128; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "note %d=%.4f\r\n", n, 6000.0 + (n - 60) * 1200.0 / 19.0);
    text += line;
  }
  return text;
}

TEST_F(TuningFile, AWholeFileIsAppliedWhole) {
  const Table before = live();
  choose(write("nineteen.tun", nineteenTone()));
  EXPECT_TRUE(boxes.empty());
  const Table after = live();
  for (int n = 0; n < 128; ++n) {
    const double hz = 8.175798915643707 * std::exp2((6000.0 + (n - 60) * 1200.0 / 19.0) / 1200.0);
    ASSERT_NEAR(tuning::entry(after.data(), n), hz, hz * 1e-6) << n;
  }
  EXPECT_EQ(after[128], before[128]);  // never set by a file
  EXPECT_EQ(synth->tuning().notesPerPeriod(), 19);
}

TEST_F(TuningFile, ADamagedFileChangesNothingAndIsTold) {
  // A tuning of its own first, so that "unchanged" is not simply the default table.
  choose(write("nineteen.tun", nineteenTone()));
  ASSERT_TRUE(boxes.empty());
  const Table tuned = live();
  const std::string good = nineteenTone();
  const std::string head = good.substr(0, good.find("note 70="));  // 70 whole note lines

  struct Case {
    std::string what, name, bytes;
    bool sparseGigabyte = false;
  };
  const std::vector<Case> cases = {
      {"cut short, the rest of the file zero bytes", "zeros.tun", head + "note 70=6" + std::string(200, '\0')},
      {"cut before its first note line", "cut.tun", "; 19 equal steps to the octave\n[Tuning]\nno"},
      {"empty", "empty.tun", ""},
      {"a damaged line after good ones", "badline.tun", head + "note 70=63x1.5\n" + good.substr(head.size())},
      {"a damaged line first", "badfirst.tun", "note 1=1O0\n" + head},
      {"a note number that is not one", "badnote.tun", head + "note -3=100\n"},
      {"a pitch above any float", "high.tun", head + "note 70=99999999999999\n"},
      {"a pitch that rounds to 0 Hz", "low.tun", head + "note 70=-99999999999\n"},
      {"binary bytes", "binary.tun", head + std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)},
      {"a gigabyte, mostly holes", "huge.tun", head, true},  // 2 MB on Windows (no sparse files)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write(c.name, c.bytes);
    if (c.sparseGigabyte) {
      // (A path from a narrow string is read in the ANSI code page on Windows, not as UTF-8.)
      const fs::path file(std::u8string(path.begin(), path.end()));
#if defined(_WIN32)
      fs::resize_file(file, uintmax_t(2) << 20);
#else
      fs::resize_file(file, uintmax_t(1) << 30);
#endif
    }
    boxes.clear();
    choose(path);
    EXPECT_EQ(live(), tuned);
    EXPECT_EQ(synth->tuning().notesPerPeriod(), 19);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tuning Load Error");
    EXPECT_NE(boxes[0].text.find(path), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("left as it was"), std::string::npos) << boxes[0].text;
  }

  // Files that cannot be read at all are told the same way.
  for (const std::string& path : {(dir / "missing.tun").string(), dir.string()}) {
    SCOPED_TRACE(path);
    boxes.clear();
    choose(path);
    EXPECT_EQ(live(), tuned);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("could not be opened"), std::string::npos) << boxes[0].text;
  }
}

// A refused file leaves the name of the tuning in force with it: the setup page shows it, and
// a bank saved afterwards reopens with that tuning and no complaint about the refused file.
TEST_F(TuningFile, ARefusedFileLeavesTheNameOfTheTuningInForce) {
  const std::string nineteen = write("nineteen.tun", nineteenTone());
  choose(nineteen);
  ASSERT_TRUE(boxes.empty());
  const Table tuned = live();
  choose(write("bad.tun", "note 1=1O0\n"));
  ASSERT_EQ(boxes.size(), 1u);
  std::string label;
  synth->getMappedText(kLoadMicrotuning - 1, label);  // the file name beside the button
  EXPECT_EQ(label, nineteen);

  void* data = nullptr;
  const VstInt32 size = synth->getChunk(&data, false);
  ASSERT_GT(size, 0);
  const std::vector<char> bank(static_cast<char*>(data), static_cast<char*>(data) + size);
  dispatch.reset();
  synth = std::make_unique<Veltrane_c>(&quietHost);
  synth->open();
  dispatch.emplace(*synth);
  boxes.clear();
  synth->setChunk(const_cast<char*>(bank.data()), size, false);
  synth->runIdle();
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_EQ(live(), tuned);
  EXPECT_EQ(synth->tuning().notesPerPeriod(), 19);
  synth->getMappedText(kLoadMicrotuning - 1, label);
  EXPECT_EQ(label, nineteen);
}

// A file chosen in a folder and under a name beyond ASCII is read, and a refusal names it as
// the user chose it.
TEST_F(TuningFile, AFileNamedBeyondAsciiIsReadAndNamedAsChosen) {
  const std::string folder = "Stimmungen \u2013 \u65E5\u672C\u8A9E/";
  const Table before = live();
  const std::string damaged = write(folder + "Kaputt \u00DC.tun", "note 1=1O0\n");
  choose(damaged);
  EXPECT_EQ(live(), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\n" + damaged + "\n"), std::string::npos) << boxes[0].text;

  boxes.clear();
  choose(write(folder + "Neunzehn \U0001F3B9.tun", nineteenTone()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(synth->tuning().notesPerPeriod(), 19);
  EXPECT_NE(live(), before);
}

}  // namespace

}  // namespace tuning_file_test
