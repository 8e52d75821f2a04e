// Why an atomic write failed, for the user: a name too long and a folder without write
// permission as the system reports them, a full disk as the test seam injects it; a success
// clears the fault, and the earlier file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFolder.h"
#include "platform/os/Files.h"

namespace write_fault_test {

using plat::files::WriteFault;

TEST(WriteFault, EachFailureTellsItsCause) {
  testing_support::TestFolder dir;
  const std::string folder = plat::files::fromNative(dir.native().string());
  const std::string sep(1, plat::files::kSeparator);
  const std::string kept = folder + sep + "kept.fxp";
  ASSERT_TRUE(plat::files::writeFileAtomic(kept, "old", 3));
  EXPECT_EQ(plat::files::lastWriteFault(), WriteFault::None);
  struct Case {
    const char* what;
    std::string path;
    WriteFault injected, expected;
  };
  const Case cases[] = {
      {"name over 255 bytes", folder + sep + std::string(300, 'n') + ".fxp", WriteFault::None, WriteFault::NameTooLong},
      {"missing folder", folder + sep + "missing" + sep + "x.fxp", WriteFault::None, WriteFault::Other},
      {"full disk", kept, WriteFault::NoSpace, WriteFault::NoSpace},
      {"a folder of that name", folder, WriteFault::None, WriteFault::NotAFile},
#ifndef _WIN32
      {"no permission", "/sys/veltrane-test.fxp", WriteFault::None, WriteFault::NoPermission},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::files::setWriteFaultForTesting(c.injected);
    EXPECT_FALSE(plat::files::writeFileAtomic(c.path, "new", 3));
    plat::files::setWriteFaultForTesting(WriteFault::None);
    EXPECT_EQ(plat::files::lastWriteFault(), c.expected);
  }
  std::ifstream in(dir.native() / "kept.fxp");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old");
  EXPECT_STREQ(plat::files::writeFaultText(WriteFault::NoSpace), "the disk is full");
  EXPECT_STREQ(plat::files::writeFaultText(WriteFault::NameTooLong), "the name is too long");
  EXPECT_STREQ(plat::files::writeFaultText(WriteFault::NoPermission), "no permission to write there");
  plat::files::clearWriteFault();
  EXPECT_EQ(plat::files::lastWriteFault(), WriteFault::None);
}

}  // namespace write_fault_test
