/*
 * Checks that the shared globals are usable without any setup by the test: the log's path follows
 * its name, and the lock shuts out a second thread.
 */
#include "framework/Globals.h"

#include <gtest/gtest.h>

#include <thread>

namespace globals_test {

namespace {

TEST(Globals, ExistFromLoad) {
  EXPECT_TRUE(emptyString.empty());
  EXPECT_EQ(globalLog.filePath(), "C:\\temp\\" + globalLog.name() + "_ErrLog.txt");
  ASSERT_NE(bitmapCacheLock, nullptr);
  ASSERT_TRUE(bitmapCacheLock->hasHandle());
  ASSERT_TRUE(bitmapCacheLock->lock());
  bool other = true;
  std::thread([&] { other = bitmapCacheLock->tryLock(); }).join();
  EXPECT_FALSE(other);
  bitmapCacheLock->unlock();
}

}  // namespace

}  // namespace globals_test
