// Host calls that are not real-time safe never come from the audio thread: the shell posts
// them there and its idle routine makes them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ShellHost.h"
#include "platform/os/Timer.h"
#include "shell/HostRequests_c.h"

namespace host_thread_test {

namespace {

using namespace fixture;

constexpr VstInt32 kNotRealTimeSafe[] = {audioMasterUpdateDisplay, audioMasterSizeWindow, audioMasterBeginEdit,
                                         audioMasterEndEdit, audioMasterIdle};

bool notRealTimeSafe(VstInt32 opcode) {
  for (VstInt32 o : kNotRealTimeSafe)
    if (o == opcode) return true;
  return false;
}

// Which of the unsafe calls came from `thread`, and how many display updates came from others.
struct Seen {
  std::vector<VstInt32> onThread;
  int displayElsewhere = 0;
};

Seen inspect(const vhost::TestHost& host, std::thread::id thread) {
  Seen s;
  for (const vhost::RecordedCall& c : host.calls()) {
    if (c.thread == thread && notRealTimeSafe(c.opcode)) s.onThread.push_back(c.opcode);
    if (c.thread != thread && c.opcode == audioMasterUpdateDisplay) ++s.displayElsewhere;
  }
  return s;
}

// The host's audio thread: blocks, and what the host calls on it between blocks.
template <class Between>
std::thread::id runAudioThread(vhost::TestHost& host, int blocks, Between between) {
  std::thread::id id;
  std::thread audio([&] {
    id = std::this_thread::get_id();
    for (int i = 0; i < blocks; ++i) {
      host.processBlock({}, 64);
      between(i);
    }
  });
  audio.join();
  return id;
}

// Waits (bounded) for the 25 ms idle timer to make a posted display update. The timer was
// started on this thread; on Windows it ticks only from this thread's message loop.
bool idleMadeDisplayUpdate(const vhost::TestHost& host, std::thread::id audio) {
  for (int i = 0; i < 400; ++i) {
    if (inspect(host, audio).displayElsewhere > 0) return true;
    plat::pumpThreadMessages(10);
  }
  return false;
}

// A bank load makes the next block probe the outputs again, and the probe wants the host to
// re-read its display. The host also automates a parameter from its audio thread.
// Audio thread, idle timer and host share the plug-in here, so the thread sanitizer runs it.
class HostCallsRace : public ShellHost {};

TEST_F(HostCallsRace, DisplayUpdatesWantedDuringProcessingArriveFromTheIdleRoutine) {
  ASSERT_TRUE(load());
  host.start(44100.0f, 64);
  host.render({}, 64);
  const std::vector<uint8_t> bank = host.getChunk(false);
  ASSERT_FALSE(bank.empty());
  ASSERT_EQ(host.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
  host.clearCalls();
  const std::thread::id audio =
      runAudioThread(host, 8, [&](int i) { host.setParameter(kEntryInteger, (i % 4) * 0.25f); });
  const Seen seen = inspect(host, audio);
  EXPECT_TRUE(seen.onThread.empty()) << "first opcode " << seen.onThread.front();
  EXPECT_TRUE(idleMadeDisplayUpdate(host, audio));
}

// ---- The posted requests themselves -----------------------------------------------------------

TEST(HostRequests, EachRequestIsTakenOnceAndEditsKeepTheirOrder) {
  HostRequests_c r;
  int32_t w = 0, h = 0, index = 0;
  bool begin = false;
  EXPECT_FALSE(r.takeDisplayUpdate());
  EXPECT_FALSE(r.takeWindowSize(w, h));
  EXPECT_FALSE(r.takeEdit(index, begin));
  r.postDisplayUpdate();
  r.postDisplayUpdate();
  r.postWindowSize(640, 480);
  r.postWindowSize(1280, 960);  // the newest wins
  r.postIdle();
  EXPECT_TRUE(r.takeDisplayUpdate());
  EXPECT_FALSE(r.takeDisplayUpdate());
  ASSERT_TRUE(r.takeWindowSize(w, h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  EXPECT_FALSE(r.takeWindowSize(w, h));
  EXPECT_TRUE(r.takeIdle());
  EXPECT_FALSE(r.takeIdle());

  // A full queue drops; after the taker made room, posting goes on in order.
  for (int i = 0; i < HostRequests_c::kEditCapacity; ++i) EXPECT_TRUE(r.postEdit(i, i % 2 == 0));
  EXPECT_FALSE(r.postEdit(999, true));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.takeEdit(index, begin));
    EXPECT_EQ(index, i);
    EXPECT_EQ(begin, i % 2 == 0);
  }
  EXPECT_TRUE(r.postEdit(1000, false));
  for (int i = 3; i < HostRequests_c::kEditCapacity; ++i) {
    ASSERT_TRUE(r.takeEdit(index, begin));
    EXPECT_EQ(index, i);
  }
  ASSERT_TRUE(r.takeEdit(index, begin));
  EXPECT_EQ(index, 1000);
  EXPECT_FALSE(begin);
  EXPECT_FALSE(r.takeEdit(index, begin));
}

// Two posting threads and one taker: every gesture arrives once, each poster's in its order.
TEST(HostRequestsRace, PostersAndTakerShareTheEditQueue) {
  HostRequests_c r;
  constexpr int kPerPoster = 2000;
  std::atomic<int> posted{0};
  auto poster = [&](int base) {
    for (int i = 0; i < kPerPoster; ++i) {
      while (!r.postEdit(base + i, true)) std::this_thread::yield();
      posted.fetch_add(1);
      r.postDisplayUpdate();
    }
  };
  std::thread a(poster, 0), b(poster, 100000);
  std::vector<int> lastOf(2, -1);
  int taken = 0;
  while (taken < 2 * kPerPoster) {
    int32_t index = 0;
    bool begin = false;
    if (!r.takeEdit(index, begin)) {
      r.takeDisplayUpdate();
      std::this_thread::yield();
      continue;
    }
    const int who = index >= 100000 ? 1 : 0;
    const int n = index - who * 100000;
    EXPECT_EQ(n, lastOf[static_cast<size_t>(who)] + 1);
    lastOf[static_cast<size_t>(who)] = n;
    ++taken;
  }
  a.join();
  b.join();
  EXPECT_EQ(posted.load(), 2 * kPerPoster);
  int32_t index = 0;
  bool begin = false;
  EXPECT_FALSE(r.takeEdit(index, begin));
}

}  // namespace

}  // namespace host_thread_test
