#include "platform/os/Processors.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

// The count follows the affinity the process runs under: a host that pins its plug-ins to one
// processor gets one thread's work from them, not as many threads as the machine has cores.
TEST(Processors, FollowTheAffinityThisProcessRunsUnder) {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  int all = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1) ++all;
  EXPECT_EQ(plat::usableProcessors(), all);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1)));
  EXPECT_EQ(plat::usableProcessors(), 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
#else
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(plat::usableProcessors(), CPU_COUNT(&saved));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(plat::usableProcessors(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
#endif
}
