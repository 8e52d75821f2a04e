/*
 * Drives the string, blob and path functions of the settings store, and the message box helpers,
 * without touching real settings or opening real dialogs. The settings tests run on a fixture that
 * points the user and machine roots at places of the test's own before each test and resets them
 * afterwards. Values go in through the store's writers, or straight into the machine scope where
 * the platform lets a test do so, and come back through the readers. Blobs and paths are stored as
 * plain text, so several cases write with one kind of function and read with another.
 */
#include "framework/RegistryStore.h"

#include <gtest/gtest.h>

#include <random>

#include "UtilTestSupport.h"

namespace registry_store_test {

using RegistryStore = utiltest::IsolatedSettings;

TEST_F(RegistryStore, BlobsAreUppercaseHex) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  ASSERT_TRUE(writeRegistryBlob("Blob", bytes, 3));
  std::string text;
  ASSERT_TRUE(readRegistryString("Blob", text));
  EXPECT_EQ(text, "00AB7F");
  std::vector<uint8_t> back;
  ASSERT_TRUE(readRegistryBlob("Blob", back));
  EXPECT_EQ(back, (std::vector<uint8_t>{0x00, 0xAB, 0x7F}));

  EXPECT_EQ(blobToHex(bytes, 0), "");
  EXPECT_EQ(hexToBlob("ab7"), (std::vector<uint8_t>{0x00}));  // lowercase counts 0, odd end ignored
  // Seven characters make three pairs and the last 'z' is dropped. A character that is no hex
  // digit counts 0 for its own half only, so "1z" gives 0x10.
  EXPECT_EQ(hexToBlob("F0 G1zz"), (std::vector<uint8_t>{0xF0, 0x00, 0x10}));  // "F0", " G", "1z"
  EXPECT_EQ(hexToBlob(""), std::vector<uint8_t>{});

  ASSERT_TRUE(writeRegistryString("Odd", "ab7"));
  ASSERT_TRUE(readRegistryBlob("Odd", back));
  EXPECT_EQ(back, (std::vector<uint8_t>{0x00}));

  // The vector still holds the byte from the read above, so the next check shows that a failed
  // read clears its output.
  EXPECT_FALSE(readRegistryBlob("Missing", back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(writeRegistryBlob("Null", nullptr, 4));
}

TEST_F(RegistryStore, AllByteValuesRoundTrip) {
  // The 256 values cover each pairing of high and low hex digit.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  ASSERT_TRUE(writeRegistryBlob("All", all.data(), all.size()));
  std::vector<uint8_t> back;
  ASSERT_TRUE(readRegistryBlob("All", back));
  EXPECT_EQ(back, all);
}

TEST_F(RegistryStore, StringsAndPaths) {
  // Seeding the output with "stale" tells a cleared text from one the reader left alone.
  std::string text = "stale";
  EXPECT_FALSE(readRegistryString("Nothing", text));
  EXPECT_EQ(text, "");

  ASSERT_TRUE(writeRegistryString("Empty", ""));
  text = "stale";
  // A stored empty text and a missing value both leave the output empty; only the return value
  // tells them apart.
  EXPECT_TRUE(readRegistryString("Empty", text));
  EXPECT_EQ(text, "");

  // The literal is split before "e" because a hex escape takes in every hex digit that follows it.
  ASSERT_TRUE(writeRegistryString("Text", "Gr\xC3\xBC\xC3\x9F" "e"));
  ASSERT_TRUE(readRegistryString("Text", text));
  EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e");
  // The byte 0xFF never occurs in UTF-8, so it is refused both as a value and as a name.
  EXPECT_FALSE(writeRegistryString("Bad", "\xFF"));
  EXPECT_FALSE(writeRegistryString("\xFF", "x"));

  ASSERT_TRUE(writeRegistryPath("Folder", PathName_c(utiltest::w("C:\\Lib\\Sounds"))));
  PathName_c path("stale");
  ASSERT_TRUE(readRegistryPath("Folder", path));
  EXPECT_EQ(path.text(), utiltest::w("C:\\Lib\\Sounds"));
  EXPECT_TRUE(path.isAbsolute());

  // Written as a plain string so that the text is stored unchanged and the path reader alone
  // decides what becomes of it.
  ASSERT_TRUE(writeRegistryString("Dirty", "C:\\a*b?:c"));
  ASSERT_TRUE(readRegistryPath("Dirty", path));
#ifdef _WIN32
  // The drive colon stays, '*' becomes '_', and the neighbouring "?:" gives a single '_'.
  EXPECT_EQ(path.text(), "C:\\a_b_c");  // sanitised when read as a path
#else
  EXPECT_EQ(path.text(), "C:\\a*b?:c");  // a POSIX name may hold all of these
  // A path an earlier version stored with '\' separators names the same folder.
  ASSERT_TRUE(writeRegistryString("Earlier", "\\home\\u\\Lib"));
  ASSERT_TRUE(readRegistryPath("Earlier", path));
  EXPECT_EQ(path.text(), "/home/u/Lib");
  EXPECT_TRUE(path.isAbsolute());
#endif
  EXPECT_FALSE(readRegistryPath("Absent", path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(path.isAbsolute());
}

TEST_F(RegistryStore, MachineScopeIsReadUntilTheUserWrites) {
  if (!utiltest::kMachineScopeWritable) GTEST_SKIP() << "the machine scope is not writable here";
  writeMachineValue("Shared", "machine");
  std::string text;
  ASSERT_TRUE(readRegistryString("Shared", text));
  EXPECT_EQ(text, "machine");
  ASSERT_TRUE(writeRegistryString("Shared", "user"));
  ASSERT_TRUE(readRegistryString("Shared", text));
  EXPECT_EQ(text, "user");
  // Writing went to the user scope only.
  ASSERT_TRUE(plat::settings::deleteValue(kRegistryKey, "Shared"));
  // With the user value deleted the read falls back to the machine scope; had the write reached
  // that scope too, this would give "user".
  ASSERT_TRUE(readRegistryString("Shared", text));
  EXPECT_EQ(text, "machine");
}

TEST_F(RegistryStore, OutsideValuesAreBounded) {
  if (!utiltest::kMachineScopeWritable) GTEST_SKIP() << "the machine scope is not writable here";
  // A zero inside the data ends the text.
  writeMachineValue("Zero", std::string("AB\0CD", 5));
  std::vector<uint8_t> blob;
  ASSERT_TRUE(readRegistryBlob("Zero", blob));
  // The explicit length 5 above keeps the characters after the zero in the stored value. Decoding
  // them as well would have given two bytes.
  EXPECT_EQ(blob, (std::vector<uint8_t>{0xAB}));

  // Data that is not text (put there by something else) is not taken.
  const auto keyFolder = std::filesystem::path(machineRoot) / "Software" / "Tarnwel";
  // Writing the file directly bypasses the settings writer. 0xC3 opens a two-byte UTF-8 sequence,
  // but 0x28 cannot continue one.
  utiltest::writeFile(keyFolder / "Garbage", "\xC3\x28\xFF\xFE");
  std::string text = "stale";
  EXPECT_FALSE(readRegistryString("Garbage", text));
  EXPECT_EQ(text, "");

  // The largest value that fits the read buffer, and one character more.
  writeMachineValue("Largest", std::string(kMaxRegistryValueUnits, 'A'));
  ASSERT_TRUE(readRegistryString("Largest", text));
  EXPECT_EQ(text.size(), kMaxRegistryValueUnits);
  writeMachineValue("TooLong", std::string(kMaxRegistryValueUnits + 1, 'A'));
  // A value over the limit is refused whole, not cut to fit.
  EXPECT_FALSE(readRegistryString("TooLong", text));
  EXPECT_EQ(text, "");
}

TEST(HexBlob, RandomTextsDecodeToHalfTheirLength) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 64, '0');
    for (char& c : s) c = char(rng() % 256);
    const auto blob = hexToBlob(s);
    ASSERT_EQ(blob.size(), s.size() / 2);
    const std::string hex = blobToHex(blob.data(), blob.size());
    // Decoding arbitrary text loses information, so the round trip is checked from the bytes: blob
    // to hex and back must change nothing.
    ASSERT_EQ(hexToBlob(hex), blob);
  }
}

// Answers boxes from a script and records each request. The responder captures this fixture, and
// the inherited TearDown removes it before the fixture is destroyed.
class MessageBoxes : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      seen.push_back(r);
      return answer;
    });
  }
  std::vector<plat::MessageBoxRequest> seen;
  // Read at the moment a box is shown, so a test sets it before the call it is meant for.
  int answer = plat::kAnswerOk;
};

TEST_F(MessageBoxes, ShowTheirKindTitleAndText) {
  showErrorBox("Bank Load Error", "Could not load\nthis bank");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, plat::BoxKind::Error);
  EXPECT_EQ(seen[0].title, "Bank Load Error");
  EXPECT_EQ(seen[0].text, "Could not load\nthis bank");

  answer = plat::kAnswerNo;
  EXPECT_FALSE(askYesNo("Q", "Sure ?"));
  answer = plat::kAnswerYes;
  EXPECT_TRUE(askYesNo("Q", "Sure ?"));
  answer = plat::kAnswerCancel;
  // Cancel counts as a refusal, the same as No.
  EXPECT_FALSE(askYesNo("Q", "Sure ?"));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(seen[1].title, "Q");
  EXPECT_EQ(seen[1].text, "Sure ?");

  answer = plat::kAnswerNo;
  // The last argument chooses the kind, true for a yes/no question and false for an error, and the
  // answer comes back as it was given.
  EXPECT_EQ(showMessageBox("Tarnwel Load Error", "x", true), plat::kAnswerNo);
  EXPECT_EQ(seen.back().kind, plat::BoxKind::YesNo);
  answer = plat::kAnswerOk;
  EXPECT_EQ(showMessageBox("Tarnwel Load Error", "Could not load this preset!\n", false), plat::kAnswerOk);
  EXPECT_EQ(seen.back().kind, plat::BoxKind::Error);
  EXPECT_EQ(seen.back().title, "Tarnwel Load Error");
}

}  // namespace registry_store_test
