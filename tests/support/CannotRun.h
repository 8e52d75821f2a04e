#pragma once
// A test that cannot run on this machine (no display, a tool missing): it is skipped where a
// developer runs it, and fails under CI=true, where a skip would count as a pass and prove
// nothing. Skips for what a machine can never do (an instruction set, the other platform) stay
// plain GTEST_SKIP.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {
inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}
}  // namespace testsupport

// Returns from the test (or its SetUp) either way.
#define VELTRANE_CANNOT_RUN(why)                                                     \
  do {                                                                               \
    if (::testsupport::underCi()) GTEST_FAIL() << "cannot run under CI=true: " << why; \
    GTEST_SKIP() << why;                                                             \
  } while (0)
