// Every fuzz harness has a seed corpus in the repository (fuzz/corpus/<harness>/, written by
// tools/programs/fuzzseeds from this system's own output), so a short fuzz pass starts from
// inputs that pass the parsers' first checks.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fuzz_corpus_test {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryHarnessHasSeeds) {
  const fs::path fuzz = fs::path(VELTRANE_SOURCE_DIR) / "fuzz";
  if (!fs::is_directory(fuzz)) GTEST_SKIP() << "no source tree at " << fuzz.string();
  int harnesses = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(fuzz)) {
    if (e.path().extension() != ".cpp") continue;
    ++harnesses;
    const std::string name = e.path().stem().string();
    const fs::path seeds = fuzz / "corpus" / name;
    size_t files = 0;
    if (fs::is_directory(seeds))
      for (const fs::directory_entry& f : fs::directory_iterator(seeds)) files += f.is_regular_file() && f.file_size() > 0;
    EXPECT_GT(files, 0u) << name << ": no seeds in " << seeds.string();
  }
  EXPECT_GE(harnesses, 14);
}

}  // namespace fuzz_corpus_test
