// Program stores on a synth made in the test: results, rollback, hooks, large programs, loads
// that wait for the render lock, loads while a render thread runs, and random input.
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "QuietHost.h"
#include "StaleSizePart.h"
#include "framework/MemC_c.h"
#include "framework/ParaSet_c.h"
#include "platform/os/Dialogs.h"
#include "shell/BankChunk.h"
#include "voice/ModalGuard_c.h"

using namespace fixture;

namespace {

// A part with many integer parameters, so its program passes 65535 bytes.
class BigPart : public Part_c {
 public:
  static constexpr int kCount = 20000;
  int32_t getId() const override { return 0x42494731; }  // 'BIG1'
  void declareParameters(ParaSet_c** slot, int copies) override {
    createParaSet(slot, copies, kCount);
    if (paraSet == nullptr || paraSet->isInitialised()) return;
    for (int i = 0; i < kCount; ++i) {
      ParaDesc_c* d = paraSet->getDesc(i);
      d->type = ParamType::Integer;
      d->name = "Big";
      d->min = 0;
      d->max = 1000000;
      d->defaultValue = 0;
      d->applyDecimals();
      paraSet->getParameter(0, i)->reset();
    }
    paraSet->initCopies();
  }
};

// Hooks as a product sets them: an old tag translated, a tag ignored, a tag an importer takes.
class HookedSynth : public FixtureSynth {
 public:
  using FixtureSynth::FixtureSynth;
  ~HookedSynth() override { stopIdleTimer(); }  // no tick may call these overrides while they go
  int32_t translateChunkTag(int32_t tag) override { return tag == chunk::tag('T', 'N', 'Y', '0') ? kTinyPartId : tag; }
  bool ignoreUnknownChunk(int32_t tag, int32_t) override { return tag == chunk::tag('I', 'G', 'N', '1'); }
  int32_t loadUnknownChunk(int32_t tag, int32_t, const uint8_t*, int32_t size, int) override {
    if (tag != chunk::tag('I', 'M', 'P', '1')) return -1;
    ++imported;
    return size;
  }
  void configureBig() {
    big = std::make_unique<BigPart>();
    int row = -1;
    registerPart(&row, big.get(), 1, 1, 0);
    big->setInstanceIndex(0);
  }
  void instrumentProgramLoaded(int slot) override {
    // What a part reacting to the loaded values would see if it wanted to ask the user.
    askedDuringLoad = ModalGuard_c::mayAsk();
    FixtureSynth::instrumentProgramLoaded(slot);
  }
  void configureStale() {
    stale = std::make_unique<StaleSizePart>();
    int row = -1;
    registerPart(&row, stale.get(), 2, 1, 0);
    stale->setInstanceIndex(0);
  }
  // A stored row whose part declares no parameters (a product's stand-in for a part still
  // to be written).
  void configureBare() {
    int row = -1;
    registerPart(&row, &bare, 3, 1, 0);
  }
  int imported = 0;
  bool askedDuringLoad = true;
  struct BarePart : Part_c {
    int32_t getId() const override { return chunk::tag('B', 'A', 'R', '0'); }
  } bare;
  std::unique_ptr<BigPart> big;
  std::unique_ptr<StaleSizePart> stale;
};

void putWord(std::vector<uint8_t>& d, int32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

std::vector<uint8_t> record(int32_t tag, int32_t order, int extraWords = 0) {
  std::vector<uint8_t> r;
  putWord(r, tag);
  putWord(r, 12 + 4 * extraWords);
  putWord(r, order);
  for (int i = 0; i < extraWords; ++i) putWord(r, i);
  return r;
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<HookedSynth>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    // The test calls the synth as a host's dispatcher would: timer ticks stay out, and the
    // idle runs where the test calls it.
    dispatch.emplace(*synth);
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + "|" + r.text);
      return plat::kAnswerOk;
    });
  }
  void TearDown() override {
    plat::setMessageBoxResponder({});
    dispatch.reset();
  }
  int cutoff() { return synth->tiny.getValue(0, TinyPart::Cutoff); }
  std::vector<uint8_t> program() {
    void* p = nullptr;
    const int32_t n = synth->getProgramChunk(0, &p);
    return n > 0 ? std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : std::vector<uint8_t>{};
  }
  int32_t set(const std::vector<uint8_t>& d) {
    return synth->setProgramChunk(0, d.data(), static_cast<int32_t>(d.size()));
  }
  std::unique_ptr<HookedSynth> synth;
  std::optional<Synth::DispatchScope> dispatch;
  std::vector<std::string> boxes;
};

TEST(ProgramsBeforeOpen, GetChunkAnswersNothing) {
  FixtureSynth s(&quietHost);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(s.getChunk(&p, false), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(s.getChunk(&p, true), 0);
}

TEST_F(Programs, AStoredRowWithoutParametersCarriesNothingAndEmptiesNothing) {
  const std::vector<uint8_t> without = program();
  ASSERT_FALSE(without.empty());
  synth->configureBare();
  const std::vector<uint8_t> with = program();
  EXPECT_EQ(with, without);
  synth->tiny.setValue(0, TinyPart::Cutoff, 77);
  const std::vector<uint8_t> changed = program();
  synth->tiny.setValue(0, TinyPart::Cutoff, 5);
  EXPECT_GT(set(changed), 0);
  EXPECT_EQ(cutoff(), 77);
}

TEST_F(Programs, ResultsOfTheProgramCalls) {
  const std::vector<uint8_t> d = program();
  void* p = nullptr;
  EXPECT_EQ(synth->getProgramChunk(1, &p), -1);
  EXPECT_EQ(synth->getProgramChunk(-1, &p), -1);
  EXPECT_EQ(synth->getProgramChunk(0, nullptr), -2);
  EXPECT_EQ(synth->setProgramChunk(0, nullptr, 10), -1);
  EXPECT_EQ(synth->setProgramChunk(0, d.data(), 0), -1);
  EXPECT_EQ(synth->setProgramChunk(1, d.data(), static_cast<int32_t>(d.size())), 0);
  synth->packChunks = true;
  const uint8_t junk[] = {0x10, 0x00, 0x05};  // a packed length with nothing to unpack
  EXPECT_EQ(synth->setProgramChunk(0, junk, 3), 0);
}

TEST_F(Programs, AbsentParametersAreAtTheirDefaults) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 5000);
  synth->tiny.setValue(0, TinyPart::Mode, 2);
  const std::vector<uint8_t> header = record(kTinyPartId, 1);  // the tiny part with no fields
  EXPECT_EQ(set(header), 12);
  EXPECT_EQ(cutoff(), 1000);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 0);
}

TEST_F(Programs, AFieldThatRunsPastItsRecordRollsEverythingBack) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 2500);
  std::vector<uint8_t> d = program();
  synth->tiny.setValue(0, TinyPart::Cutoff, 300);
  synth->tiny.setValue(0, TinyPart::Mode, 3);
  const std::vector<uint8_t> before = program();
  // The last field (the text) claims more words than its record has left.
  d.resize(d.size() - 8);
  chunk::writeWord(d.data() + 4, static_cast<int32_t>(d.size()));
  EXPECT_EQ(set(d), 0);
  EXPECT_EQ(cutoff(), 300);  // read before the bad field, and rolled back
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 3);
  EXPECT_EQ(program(), before);
}

TEST_F(Programs, ScrambledHeaderTranslatedTagIgnoredAndImportedRecords) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 1500);
  std::vector<uint8_t> d = program();
  // The tiny part's record under its retired tag, with a scrambled header.
  chunk::writeWord(d.data(), chunk::tag('T', 'N', 'Y', '0'));
  chunk::writeWord(d.data() + 4, scrambleChunkSize(static_cast<int32_t>(d.size())));
  chunk::writeWord(d.data() + 8, ~1);
  std::vector<uint8_t> all = record(chunk::tag('I', 'G', 'N', '1'), 0, 2);
  const std::vector<uint8_t> imp = record(chunk::tag('I', 'M', 'P', '1'), 0, 3);
  all.insert(all.end(), imp.begin(), imp.end());
  all.insert(all.end(), d.begin(), d.end());
  synth->tiny.setValue(0, TinyPart::Cutoff, 20);
  EXPECT_EQ(set(all), static_cast<int32_t>(all.size()));
  EXPECT_EQ(cutoff(), 1500);
  EXPECT_EQ(synth->imported, 1);
  synth->runIdle();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Programs, AProgramPastThePackersLengthFieldSavesAndLoads) {
  synth->configureBig();
  synth->packChunks = true;
  synth->big->setValue(0, BigPart::kCount - 1, 777);
  synth->tiny.setValue(0, TinyPart::Cutoff, 4444);
  const std::vector<uint8_t> d = program();
  ASSERT_GT(d.size(), 65536u);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
  synth->big->setValue(0, BigPart::kCount - 1, 1);
  synth->tiny.setValue(0, TinyPart::Cutoff, 20);
  EXPECT_EQ(set(d), static_cast<int32_t>(d.size()));
  EXPECT_EQ(synth->big->getValue(0, BigPart::kCount - 1), 777);
  EXPECT_EQ(cutoff(), 4444);
  // The same through a bank, with the record sizes chaining to the end.
  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, false);
  ASSERT_GT(n, 65536);
  std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  synth->big->setValue(0, BigPart::kCount - 1, 2);
  EXPECT_EQ(synth->setChunk(bank.data(), n, false), n);
  EXPECT_EQ(synth->big->getValue(0, BigPart::kCount - 1), 777);
}

// A part's chunk that does not fill the room measured for it (a text grown or shrunk since the
// sizing) never reaches the host in part, and a load without a complete way back is refused.
TEST_F(Programs, AChunkThatNoLongerMatchesItsSizeIsNotHandedOut) {
  synth->configureStale();
  synth->tiny.setValue(0, TinyPart::Cutoff, 2500);
  const std::vector<uint8_t> good = program();
  ASSERT_FALSE(good.empty());
  for (const int32_t shortBy : {4, -4}) {
    synth->stale->set().shortBy = shortBy;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(synth->getProgramChunk(0, &p), 0) << shortBy;
    EXPECT_EQ(p, nullptr) << shortBy;
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(synth->getChunk(&p, false), 0) << shortBy;
    EXPECT_EQ(p, nullptr) << shortBy;
  }
  synth->stale->set().shortBy = 4;
  synth->tiny.setValue(0, TinyPart::Cutoff, 300);
  EXPECT_EQ(set(good), 0);
  EXPECT_EQ(cutoff(), 300);

  synth->stale->set().shortBy = 0;
  EXPECT_EQ(set(good), static_cast<int32_t>(good.size()));
  EXPECT_EQ(cutoff(), 2500);
  EXPECT_EQ(program(), good);
  void* p = nullptr;
  EXPECT_GT(synth->getChunk(&p, false), static_cast<int32_t>(good.size()));
}

TEST_F(Programs, ALoadWhoseRenderLockStaysTakenWaitsAndIsAppliedAtIdle) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 9000);
  const std::vector<uint8_t> d = program();
  synth->tiny.setValue(0, TinyPart::Cutoff, 100);
  synth->setLockWait(20);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    synth->stubs[0]->lock.lock();
    held = true;
    while (!release) std::this_thread::yield();
    synth->stubs[0]->lock.unlock();
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(set(d), static_cast<int32_t>(d.size()));
  EXPECT_TRUE(synth->isProgramLoadPending(0));
  EXPECT_EQ(cutoff(), 100);      // not parsed under a running render
  EXPECT_EQ(program(), d);       // the waiting program is what the host saves
  synth->runIdle();
  EXPECT_TRUE(synth->isProgramLoadPending(0));
  release = true;
  holder.join();
  synth->runIdle();
  EXPECT_FALSE(synth->isProgramLoadPending(0));
  EXPECT_EQ(cutoff(), 9000);
}

TEST_F(Programs, LoadsWhileARenderThreadRunsApplyBetweenPieces) {
  synth->setSampleRate(48000.0f);
  synth->setBlockSize(64);
  synth->resume();
  std::vector<float> l(64), r(64);
  float* outs[2] = {l.data(), r.data()};
  synth->processReplacing(nullptr, outs, 64);  // the first block counts the outputs
  synth->processReplacing(nullptr, outs, 64);
  ASSERT_TRUE(synth->isReady());
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop) synth->processReplacing(nullptr, outs, 64);
  });
  synth->tiny.setValue(0, TinyPart::Cutoff, 700);
  const std::vector<uint8_t> a = program();
  synth->tiny.setValue(0, TinyPart::Cutoff, 800);
  const std::vector<uint8_t> b = program();
  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, false);
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(set(i % 2 ? a : b), static_cast<int32_t>(a.size()));
    EXPECT_FALSE(synth->isProgramLoadPending(0));
    EXPECT_EQ(cutoff(), i % 2 ? 700 : 800);
  }
  EXPECT_EQ(synth->setChunk(const_cast<uint8_t*>(bank.data()), n, false), n);
  stop = true;
  audio.join();
  EXPECT_EQ(cutoff(), 800);
  EXPECT_GT(synth->renders, 0);
}

// A host reverting an edit hands back the pointer it got from getChunk, which is still valid.
TEST_F(Programs, TheBankBufferHandedBackLoadsTheStateItHeld) {
  synth->tiny.setValue(0, TinyPart::Cutoff, 1234);
  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, false);
  ASSERT_GT(n, 0);
  const std::vector<uint8_t> saved(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  synth->tiny.setValue(0, TinyPart::Cutoff, 55);
  EXPECT_EQ(synth->setChunk(p, n, false), n);
  EXPECT_EQ(cutoff(), 1234);
  void* again = nullptr;
  ASSERT_EQ(synth->getChunk(&again, false), n);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(again), static_cast<uint8_t*>(again) + n), saved);
  // A size that runs past the buffer is refused, and nothing changes.
  synth->tiny.setValue(0, TinyPart::Cutoff, 66);
  EXPECT_EQ(synth->setChunk(static_cast<uint8_t*>(again) + (chunk::kBankBufferBytes - 16), 32, false), 0);
  EXPECT_EQ(cutoff(), 66);
}

TEST_F(Programs, RandomAndMutatedChunksNeverBreakTheSynth) {
  std::mt19937 rng(12345);
  const std::vector<uint8_t> good = program();
  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, false);
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  for (int round = 0; round < 1500; ++round) {
    synth->packChunks = (round & 1) != 0;
    std::vector<uint8_t> d;
    const int mode = round % 3;
    if (mode == 0) {
      d.resize(rng() % 200);
      for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
    } else {
      d = mode == 1 ? good : bank;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips && !d.empty(); ++f) d[rng() % d.size()] = static_cast<uint8_t>(rng());
      if (rng() % 4 == 0 && !d.empty()) d.resize(rng() % d.size());
    }
    if (d.empty()) d.push_back(0);
    synth->setChunk(d.data(), static_cast<int32_t>(d.size()), (round % 5) < 3);
    synth->runIdle();
  }
  synth->packChunks = false;
  synth->tiny.setValue(0, TinyPart::Cutoff, 1234);
  const std::vector<uint8_t> after = program();
  EXPECT_EQ(set(after), static_cast<int32_t>(after.size()));
  EXPECT_EQ(cutoff(), 1234);
}

// A project saved with a slot soloed: after loading it, releasing that solo unmutes everything
// again, as it would have in the session that saved it.
TEST(BankSolo, ALoadedSoloIsCountedSoReleasingItRestoresTheMutes) {
  auto render = [](HookedSynth& s) {
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    s.processReplacing(nullptr, outs, 64);
    return s.isReady();
  };
  auto ready = [&](HookedSynth& s) {
    s.open();
    s.setSampleRate(48000.0f);
    s.resume();
    return render(s);
  };
  HookedSynth saved(&quietHost, 2);
  ASSERT_TRUE(ready(saved));
  saved.setSoloed(1, false, true);
  saved.updateMuteSolo(1, true, 0, 1, false);
  ASSERT_TRUE(saved.isMuted(0));
  void* p = nullptr;
  const int32_t n = saved.getChunk(&p, false);
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);

  HookedSynth loaded(&quietHost, 2);
  ASSERT_TRUE(ready(loaded));
  ASSERT_EQ(loaded.setChunk(const_cast<uint8_t*>(bank.data()), n, false), n);
  ASSERT_TRUE(render(loaded));  // the host's outputs are counted again after a bank
  EXPECT_TRUE(loaded.isSoloed(1));
  EXPECT_TRUE(loaded.isMuted(0));
  EXPECT_EQ(loaded.soloCount(false), 1);
  loaded.setSoloed(1, false, false);
  loaded.updateMuteSolo(1, true, 0, 1, false);
  EXPECT_FALSE(loaded.isMuted(0));
  EXPECT_FALSE(loaded.isMuted(1));
  EXPECT_EQ(loaded.soloCount(false), 0);
}

}  // namespace

TEST_F(Programs, NoQuestionIsAskedWhileAProgramIsApplied) {
  const std::vector<uint8_t> d = program();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(synth->setChunk(const_cast<uint8_t*>(d.data()), static_cast<int32_t>(d.size()), true),
            static_cast<int32_t>(d.size()));
  EXPECT_FALSE(synth->askedDuringLoad);
  EXPECT_TRUE(ModalGuard_c::mayAsk());  // the mark ends with the load
}
