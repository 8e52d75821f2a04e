// Work the idle routine runs whether or not an editor is open: a wave store's stepped
// rebuild after a curve edit must reach the sound through the synth's idle alone.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "framework/ParaSet_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace idle_client_test {

using namespace fixture;

namespace {

VstIntPtr VSTCALLBACK idleHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

VeltraneTmp_c* noEditorState() {
  static int dummy;
  return reinterpret_cast<VeltraneTmp_c*>(&dummy);
}

TEST(IdleClients, AWaveStoreFinishesItsRebuildFromTheSynthsIdle) {
  FixtureSynth synth(&idleHost);
  synth.open();
  ParaSet_c* set = nullptr;
  WaveROMVeltrane_c store;
  store.declareParameters(&set, 1);
  store.bind(0, nullptr, noEditorState());
  ASSERT_TRUE(store.isActive());
  store.rebuildAll();

  // A wave changed the way an undo step writes it, with no editor to drive the steps.
  LevelArray_c wave(257, true);
  for (int k = 1; k <= 256; ++k) wave.setLevelDb(k, -0.25f * k);
  store.setCurveText(CurveWaveA, wave.textString());
  store.parameterChanged(0, WaveROMVeltrane_c::PWaveA);
  ASSERT_TRUE(store.hasPendingRebuild());

  ASSERT_TRUE(synth.addIdleClient(&store));
  int idles = 0;
  while (store.hasPendingRebuild() && idles < 50) {
    synth.runIdle();
    ++idles;
  }
  EXPECT_FALSE(store.hasPendingRebuild());
  EXPECT_GT(idles, 1);  // stepped, not all at once
  synth.removeIdleClient(&store);

  // Once removed, the idle leaves the store alone.
  store.setCurveText(CurveWaveA, LevelArray_c(257, true).textString());
  store.parameterChanged(0, WaveROMVeltrane_c::PWaveA);
  synth.runIdle();
  EXPECT_TRUE(store.hasPendingRebuild());
  synth.close();
}

TEST(IdleClients, RefusesMoreThanItHoldsAndNull) {
  struct Counter : IdleClient {
    void onIdle() override { ++calls; }
    int calls = 0;
  };
  FixtureSynth synth(&idleHost);
  Counter clients[17];
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(synth.addIdleClient(&clients[i]));
  EXPECT_FALSE(synth.addIdleClient(&clients[16]));
  EXPECT_FALSE(synth.addIdleClient(nullptr));
  synth.runIdle();
  EXPECT_EQ(clients[0].calls, 1);
  EXPECT_EQ(clients[16].calls, 0);
  for (auto& c : clients) synth.removeIdleClient(&c);
  synth.runIdle();
  EXPECT_EQ(clients[0].calls, 1);
}


// A client builds from the part state (a wave store reads its curve texts while a load on a
// host thread replaces them): the idle runs it under the state lock, so a load waits until it
// has left. The client lingers a while inside; a load that got the lock meanwhile would say so.
TEST(IdleClients, RunUnderTheStateLockSoALoadWaitsForThemToLeave) {
  struct Lingering : IdleClient {
    std::atomic<bool> inside{false}, loadHeld{false}, leaving{false};
    void onIdle() override {
      inside.store(true);
      for (int i = 0; i < 200 && !loadHeld.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      leaving.store(true);
    }
  } client;
  FixtureSynth synth(&idleHost);
  synth.open();
  ASSERT_TRUE(synth.addIdleClient(&client));
  std::thread idle([&] { synth.runIdle(); });
  while (!client.inside.load()) std::this_thread::yield();
  bool leftFirst = false;
  {
    const Synth::StateScope load(synth);  // a host thread's load
    ASSERT_TRUE(load.held());
    leftFirst = client.leaving.load();
    client.loadHeld.store(true);
  }
  idle.join();
  EXPECT_TRUE(leftFirst);
  synth.removeIdleClient(&client);
  synth.close();
}

}  // namespace

}  // namespace idle_client_test
