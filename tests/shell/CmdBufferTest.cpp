// The command ring: capacity, push modes, equality, compaction, cancelled note-ons, and its
// threads: many producers, one consumer, and an audio thread that never waits for the lock.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/Dialogs.h"
#include "shell/CmdBuffer_c.h"

namespace cmd_buffer_test {

namespace {

RingCommand cmd(int code, int a = 0, int b = 0) {
  RingCommand c;
  c.code = static_cast<uint8_t>(code);
  c.a = a;
  c.b = b;
  return c;
}

std::vector<int> drainB(CmdBuffer_c& ring) {
  std::vector<int> out;
  RingCommand c;
  while (ring.pop(c)) out.push_back(c.code == 0 ? -1 : c.b);
  return out;
}

// Exposes the ring's lock so a test can stand for a producer that holds it.
class OpenRing : public CmdBuffer_c {
 public:
  using CmdBuffer_c::CmdBuffer_c;
  Lock_c& lock() { return lock_; }
};

TEST(CmdBuffer, CommandsAreFortyBytesOn64Bit) {
  if (sizeof(void*) == 8) {
    EXPECT_EQ(sizeof(RingCommand), 40u);
  }
}

TEST(CmdBuffer, HoldsOneLessThanItsCapacity) {
  CmdBuffer_c ring(640);
  for (int i = 0; i < 639; ++i) ASSERT_TRUE(ring.push(cmd(1, 0, i), CmdBuffer_c::PushPlain)) << i;
  EXPECT_FALSE(ring.push(cmd(1, 0, 639), CmdBuffer_c::PushPlain));
  EXPECT_EQ(ring.pendingCount(), 639);
  RingCommand c;
  ASSERT_TRUE(ring.pop(c));
  EXPECT_EQ(c.b, 0);
  EXPECT_TRUE(ring.push(cmd(1, 0, 639), CmdBuffer_c::PushPlain));  // wraps
  const std::vector<int> rest = drainB(ring);
  ASSERT_EQ(rest.size(), 639u);
  for (int i = 0; i < 639; ++i) EXPECT_EQ(rest[i], i + 1);
  EXPECT_TRUE(ring.empty());
}

TEST(CmdBuffer, RefusesWhatCannotBePushed) {
  CmdBuffer_c ring(8);
  EXPECT_FALSE(ring.push(nullptr, CmdBuffer_c::PushPlain));
  EXPECT_FALSE(ring.push(cmd(0), CmdBuffer_c::PushPlain));
  EXPECT_FALSE(ring.push(cmd(5), 3));
  EXPECT_FALSE(ring.push(cmd(5), -1));
  CmdBuffer_c broken(1);
  EXPECT_FALSE(broken.valid());
  EXPECT_FALSE(broken.push(cmd(5), CmdBuffer_c::PushPlain));
  RingCommand c;
  EXPECT_FALSE(broken.pop(c));
  broken.cancelNoteOns();
  EXPECT_TRUE(ring.empty());
}

TEST(CmdBuffer, ReplaceRemovesEveryEqualPendingCommandAndKeepsTheRestInOrder) {
  CmdBuffer_c ring(16);
  ring.push(cmd(89, 0, 5), CmdBuffer_c::PushPlain);
  ring.push(cmd(83, 0, 1), CmdBuffer_c::PushPlain);
  ring.push(cmd(89, 0, 5), CmdBuffer_c::PushPlain);
  ring.push(cmd(89, 0, 6), CmdBuffer_c::PushPlain);
  EXPECT_TRUE(ring.push(cmd(89, 0, 5), CmdBuffer_c::PushReplace));
  EXPECT_EQ(drainB(ring), (std::vector<int>{1, 6, 5}));
}

TEST(CmdBuffer, ProgramChangesAreAllEqual) {
  CmdBuffer_c ring(16);
  ring.push(cmd(73, 0, 5), CmdBuffer_c::PushReplace);
  ring.push(cmd(74, 0, 9), CmdBuffer_c::PushPlain);
  ring.push(cmd(73, 0, 7), CmdBuffer_c::PushReplace);
  EXPECT_EQ(drainB(ring), (std::vector<int>{9, 7}));
  EXPECT_TRUE(cmd(73, 1, 2).equals(cmd(73, 3, 4)));
  EXPECT_FALSE(cmd(74, 1, 2).equals(cmd(74, 1, 3)));
  RingCommand withText = cmd(74, 1, 2);
  withText.d = &withText;
  EXPECT_FALSE(withText.equals(cmd(74, 1, 2)));
  RingCommand note = cmd(81, 0, 0);
  note.midi[1] = 60;
  EXPECT_FALSE(note.equals(cmd(81, 0, 0)));
}

TEST(CmdBuffer, SkipAddsNothingWhileAnEqualCommandWaits) {
  CmdBuffer_c ring(16);
  ring.push(cmd(91, 0, 1), CmdBuffer_c::PushPlain);  // the oldest pending one
  ring.push(cmd(92), CmdBuffer_c::PushPlain);
  EXPECT_TRUE(ring.push(cmd(91, 0, 1), CmdBuffer_c::PushSkip));
  EXPECT_EQ(ring.pendingCount(), 2);
  EXPECT_TRUE(ring.hasPending(cmd(91, 0, 1)));
  EXPECT_FALSE(ring.hasPending(cmd(91, 0, 2)));
  EXPECT_TRUE(ring.push(cmd(91, 0, 2), CmdBuffer_c::PushSkip));
  EXPECT_EQ(ring.pendingCount(), 3);
}

TEST(CmdBuffer, RemovePendingCompactsAcrossTheWrap) {
  CmdBuffer_c ring(8);
  RingCommand c;
  for (int i = 0; i < 6; ++i) ring.push(cmd(1, 0, i), CmdBuffer_c::PushPlain);
  for (int i = 0; i < 5; ++i) ring.pop(c);  // read index near the end
  for (int i = 6; i < 12; ++i) ring.push(cmd(i % 2 == 0 ? 2 : 1, 0, i), CmdBuffer_c::PushPlain);
  ring.removePending(cmd(2, 0, 8));
  ring.removePending(cmd(2, 0, 10));
  EXPECT_EQ(drainB(ring), (std::vector<int>{5, 6, 7, 9, 11}));
}

TEST(CmdBuffer, CancelledNoteOnsStayInPlaceAsCodeZero) {
  CmdBuffer_c ring(8);
  ring.push(cmd(81, 0, 1), CmdBuffer_c::PushPlain);
  ring.push(cmd(88, 0, 2), CmdBuffer_c::PushPlain);
  ring.push(cmd(81, 0, 3), CmdBuffer_c::PushPlain);
  ring.cancelNoteOns();
  EXPECT_EQ(ring.pendingCount(), 3);
  EXPECT_EQ(drainB(ring), (std::vector<int>{-1, 2, -1}));
}

TEST(CmdBuffer, TheAudioThreadNeverWaitsForABusyRing) {
  OpenRing ring(16);
  ring.push(cmd(1, 0, 1), CmdBuffer_c::PushPlain);
  ring.push(cmd(81, 0, 2), CmdBuffer_c::PushPlain);
  ring.push(cmd(7, 0, 3), CmdBuffer_c::PushPlain);
  std::atomic<bool> held{false}, release{false};
  std::thread producer([&] {
    ScopedLock_c lock(ring.lock());
    held.store(lock.held());
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  {
    AudioThreadScope audio;
    RingCommand c;
    EXPECT_FALSE(ring.pop(c));  // the drain gives up; nothing is lost
    EXPECT_TRUE(ring.push(cmd(2, 0, 4), CmdBuffer_c::PushPlain));
    ring.cancelNoteOns();
    EXPECT_TRUE(ring.push(cmd(81, 0, 5), CmdBuffer_c::PushPlain));  // after the cancel: stays
    ring.removePending(cmd(7, 0, 3));
    EXPECT_TRUE(ring.push(cmd(2, 0, 4), CmdBuffer_c::PushSkip));
  }
  release.store(true);
  producer.join();
  // The side queue is applied, in order, by the next holder of the lock.
  EXPECT_EQ(drainB(ring), (std::vector<int>{1, -1, 4, 5}));
}

TEST(CmdBuffer, AnotherThreadIsRefusedPastTheBoundedWaitAndTheSideQueueStaysTheAudioThreads) {
  OpenRing ring(16);
  ring.push(cmd(81, 0, 1), CmdBuffer_c::PushPlain);
  ring.push(cmd(7, 0, 2), CmdBuffer_c::PushPlain);
  std::atomic<bool> held{false}, release{false};
  std::thread hung([&] {
    ScopedLock_c lock(ring.lock());
    held.store(lock.held());
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  {
    AudioThreadScope audio;
    EXPECT_TRUE(ring.push(cmd(2, 0, 3), CmdBuffer_c::PushPlain));  // set aside
  }
  // Other threads wait their bounded wait (side by side: one wait in all), then are told;
  // nothing goes into the audio thread's side queue from them.
  bool pushed = true, removed = true, cancelled = true;
  int pending = -1;
  std::thread others[] = {
      std::thread([&] { pushed = ring.push(cmd(2, 0, 4), CmdBuffer_c::PushPlain); }),
      std::thread([&] { removed = ring.removePending(cmd(7, 0, 2)); }),
      std::thread([&] { cancelled = ring.cancelNoteOns(); }),
      std::thread([&] { pending = ring.pendingCount(); }),
  };
  for (std::thread& t : others) t.join();
  release.store(true);
  hung.join();
  EXPECT_FALSE(pushed);
  EXPECT_FALSE(removed);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(pending, 0);
  // The refused operations left no trace; the audio thread's push is applied.
  EXPECT_EQ(drainB(ring), (std::vector<int>{1, 2, 3}));
}

TEST(CmdBuffer, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder) {
  // Three producer threads (one of them marked as the audio thread) and a consumer.
  constexpr int kPerProducer = 4000;
  constexpr int kProducers = 3;
  CmdBuffer_c ring(640);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      AudioThreadScope* audio = p == 2 ? new AudioThreadScope : nullptr;
      for (int i = 0; i < kPerProducer;) {
        if (ring.push(cmd(10 + p, p, i), CmdBuffer_c::PushPlain))
          ++i;
        else
          std::this_thread::yield();  // full: the consumer catches up
      }
      delete audio;
    });
  }
  int next[kProducers] = {};
  int received = 0;
  RingCommand c;
  while (received < kProducers * kPerProducer) {
    if (!ring.pop(c)) {  // each pop also applies what the audio producer had to set aside
      std::this_thread::yield();
      continue;
    }
    ASSERT_GE(c.a, 0);
    ASSERT_LT(c.a, kProducers);
    ASSERT_EQ(c.b, next[c.a]) << "producer " << c.a;
    ++next[c.a];
    ++received;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(ring.empty());
}

TEST(CmdBuffer, ProducersRewritingPendingCommandsWhileTheAudioThreadDrains) {
  // Replace pushes and note-on cancels compact the pending part while the audio thread pops.
  CmdBuffer_c ring(640);
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    for (int i = 0; i < 3000; ++i) {
      ring.push(cmd(89, -1, -1), CmdBuffer_c::PushReplace);
      ring.push(cmd(81, 0, i), CmdBuffer_c::PushPlain);
      if (i % 5 == 0) ring.cancelNoteOns();
    }
    stop.store(true);
  });
  int feedback = 0;
  {
    AudioThreadScope audio;
    RingCommand c;
    while (!stop.load() || !ring.empty()) {
      while (ring.pop(c)) feedback += c.code == 89 ? 1 : 0;
      std::this_thread::yield();
    }
  }
  gui.join();
  EXPECT_GE(feedback, 1);
  EXPECT_LE(feedback, 3000);
}

}  // namespace

TEST(CmdBuffer, TheAudioThreadNeverOpensAModalQuestion) {
  int shown = 0;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest&) {
    ++shown;
    return plat::kAnswerYes;
  });
  {
    AudioThreadScope audio;
    EXPECT_FALSE(ModalGuard_c::mayAsk());
    EXPECT_FALSE(ModalGuard_c::askYesNo("Initialize", "Initialize the whole Arpeggiator ?"));
  }
  EXPECT_EQ(shown, 0);
  // Off the audio block the same question is asked and answered.
  EXPECT_TRUE(ModalGuard_c::askYesNo("Initialize", "Initialize the whole Arpeggiator ?"));
  EXPECT_EQ(shown, 1);
  plat::setMessageBoxResponder({});
}

}  // namespace cmd_buffer_test
