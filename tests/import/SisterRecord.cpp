/*
 * Builds the input for the import tests: it packs records into a stored program, prepares an empty
 * folder, and assembles a complete global record. The GlobalRecord constructor marks each of the
 * 170 rows as text or number and fills it; set() then replaces single rows, and bytes() writes
 * them in index order through SisterRecord. The marks made in the constructor decide which array
 * bytes() reads.
 */
#include "tests/import/SisterRecord.h"

#include <cstdlib>
#include <filesystem>

#include "framework/Part_c.h"
#include "shell/ProgramStore.h"

Bytes packedProgram(const Bytes& records) {
  ProgramCodec codec;
  const uint8_t* out = nullptr;
  const int32_t n = codec.encode(records.data(), static_cast<int32_t>(records.size()), &out);
  // A result of zero or less gives an empty vector, so a failed encode shows up as no data.
  return n > 0 ? Bytes(out, out + n) : Bytes{};
}

std::filesystem::path scratchFolder(const std::string& name) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("VELTRANE_TEST_TMP");
  // The system's own temporary folder as it is: a path made from narrow text is read in the
  // ANSI code page on Windows, and its name may hold what that cannot.
  fs::path p = (root != nullptr ? fs::path(root) : fs::temp_directory_path()) / name;
  // Clears what an earlier run left. Two tests using the same name would delete each other's
  // files.
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

GlobalRecord::GlobalRecord() {
  auto text = [&](int first, int last, const char* t) {
    for (int i = first; i <= last; ++i) {
      isText_[i] = true;
      texts_[i] = t;
    }
  };
  auto number = [&](int first, int last, int32_t v) {
    for (int i = first; i <= last; ++i) values_[i] = v;
  };
  number(0, 0, 200);
  text(1, 1, "");
  number(2, 2, -30);
  number(3, 3, 60);
  text(4, 27, "      - - -     ");
  number(28, 51, 0);
  text(52, 75, "      - - -     ");
  number(76, 78, 1);
  text(79, 80, "");
  number(81, 84, 0);
  // Four blocks of four rows: n = 2 fills rows 93 to 96.
  for (int n = 0; n < 4; ++n) {
    text(85 + 4 * n, 85 + 4 * n, " Digital      ");
    number(86 + 4 * n, 86 + 4 * n, n == 0 ? 1 : 0);
    number(87 + 4 * n, 87 + 4 * n, 0);
    number(88 + 4 * n, 88 + 4 * n, -30);
  }
  text(101, 101, " Cream          ");
  number(102, 103, 1);
  text(104, 104, " Cream          ");
  number(105, 105, 0);
  number(106, 106, 1);
  number(107, 107, 0);
  number(108, 108, 100);
  number(109, 109, 0);
  number(110, 110, 100);
  number(111, 111, 0);
  text(112, 112, "13");
  text(113, 113, "A ");
  text(114, 114, "X");
  text(115, 122, " ADSFR        ");
  text(123, 123, " Delay        ");
  number(124, 124, 0);
  text(125, 125, " Chorus       ");
  number(126, 126, 0);
  number(127, 127, 100);
  text(128, 128, "LP");
  text(129, 129, "12");
  text(130, 130, "LP");
  text(131, 131, "12");
  text(132, 132, " all");
  number(133, 135, 0);
  number(136, 136, 100);
  number(137, 138, 0);
  number(139, 139, 5001);
  number(140, 142, 0);
  number(143, 143, 20000);
  number(144, 145, 0);
  number(146, 146, 20000);
  number(147, 152, 0);
  number(153, 153, 2);
  text(154, 154, "Fx 2");
  text(155, 155, "Fx 3");
  text(156, 156, "Fx 4");
  number(157, 157, 1);
  number(158, 158, 204);
  number(159, 159, 0);
  text(160, 160, "1");
  text(161, 161, " Delay        ");
  number(162, 162, 0);
  text(163, 163, " Chorus       ");
  number(164, 169, 0);
}

// The row must be a number row, because its mark is not changed here. A literal 0 picks this
// overload as the exact match.
GlobalRecord& GlobalRecord::set(int index, int32_t v) {
  values_[index] = v;
  return *this;
}

GlobalRecord& GlobalRecord::set(int index, const std::string& text) {
  texts_[index] = text;
  return *this;
}

// Counts above 170 are cut to 170; zero leaves just the header.
Bytes GlobalRecord::bytes(int fields) const {
  SisterRecord r(partId("SYG2"));
  for (int i = 0; i < fields && i < kFields; ++i) {
    if (isText_[i])
      r.text(texts_[i]);
    else
      r.value(values_[i]);
  }
  return r.bytes();
}
