#include "framework/GloLog_c.h"

#include <gtest/gtest.h>

namespace glo_log_test {

namespace {

TEST(GloLog, NamesItsFileAfterTheName) {
  GloLog_c log;
  EXPECT_EQ(log.name(), "unknown");
  EXPECT_EQ(log.filePath(), "C:\\temp\\unknown_ErrLog.txt");
  log.setName("Veltrane");
  EXPECT_EQ(log.name(), "Veltrane");
  EXPECT_EQ(log.filePath(), "C:\\temp\\Veltrane_ErrLog.txt");
  log.write("never written");  // the writer is empty: must neither crash nor create files
}

}  // namespace

}  // namespace glo_log_test
