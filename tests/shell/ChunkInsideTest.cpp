// Program stores on a synth made in the test: results, rollback, hooks, large programs, loads
// that wait for the render lock, loads while a render thread runs, and random input.
#include <atomic>
#include <cstdlib>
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
#include "tests/platform/AddressSpaceLimit.h"
#include "voice/ModalGuard_c.h"

namespace chunk_inside_test {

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

// Holds a slot's render lock on a thread of its own, as a render in progress, until release.
class RenderLockHolder {
 public:
  explicit RenderLockHolder(Lock_c& lock)
      : thread_([this, &lock] {
          lock.lock();
          held_ = true;
          while (!release_) std::this_thread::yield();
          lock.unlock();
        }) {
    while (!held_) std::this_thread::yield();
  }
  ~RenderLockHolder() { release(); }
  void release() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> held_{false}, release_{false};
  std::thread thread_;
};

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

// Where a program ends early: a text count of 0 ends the part's chunk, a field running past
// its record ends it as well, and a zero tail ends the walk. What was read stands, the rest
// is at its defaults. Anything else after the last record refuses the program.
TEST_F(Programs, AProgramEndsWhereAFieldOrAZeroTailEndsIt) {
  auto words = [](std::initializer_list<int32_t> w) {
    std::vector<uint8_t> d;
    for (int32_t v : w) putWord(d, v);
    return d;
  };
  auto before = [&] {
    synth->tiny.setValue(0, TinyPart::Cutoff, 300);
    synth->tiny.setValue(0, TinyPart::Mode, 3);
    synth->tiny.setValue(0, TinyPart::Channel, 5);
  };
  // Version, Cutoff, Fine, then the Mode text with G = 0.
  before();
  const std::vector<uint8_t> textEnds = words({kTinyPartId, 28, 1, 200, 2500, 7, 0});
  EXPECT_EQ(set(textEnds), 28);
  EXPECT_EQ(cutoff(), 2500);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Decimals), 7);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 0);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Channel), 16);

  // One record, then the zero tail of a block sized for more.
  before();
  const std::vector<uint8_t> zeroTail = words({kTinyPartId, 20, 1, 200, 2600, 0, 0, 0, 0});
  EXPECT_EQ(set(zeroTail), 36);
  EXPECT_EQ(cutoff(), 2600);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 0);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Channel), 16);

  // A size 0 with anything but zeros after it is no tail: nothing changes.
  for (const std::vector<uint8_t>& bad : {words({kTinyPartId, 20, 1, 200, 2600, 0, 0, 0, 5}),
                                          words({kTinyPartId, 20, 1, 200, 2600, 0x10, 0, 0, 0})}) {
    before();
    EXPECT_EQ(set(bad), 0);
    EXPECT_EQ(cutoff(), 300);
    EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 3);
    EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Channel), 5);
  }

  // The last field (the label) claims more words than its record has left: it is reset.
  synth->tiny.setValue(0, TinyPart::Cutoff, 2500);
  synth->tiny.setValue(0, TinyPart::Mode, 1);
  std::vector<uint8_t> d = program();
  d.resize(d.size() - 8);
  chunk::writeWord(d.data() + 4, static_cast<int32_t>(d.size()));
  before();
  synth->tiny.setText(0, TinyPart::Label, "changed");
  EXPECT_EQ(set(d), static_cast<int32_t>(d.size()));
  EXPECT_EQ(cutoff(), 2500);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Mode), 1);
  std::string label = "x";
  synth->tiny.getText(0, TinyPart::Label, label);
  EXPECT_EQ(label, "");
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

// The headers of a bank's records, in order.
std::vector<chunk::Record> bankRecords(const uint8_t* data, int32_t n) {
  std::vector<chunk::Record> out;
  chunk::RecordWalker walk(data, n);
  chunk::Record r;
  while (walk.next(r)) {
    out.push_back(r);
    walk.advance();
  }
  return out;
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child process: a program too large to pack, and no memory for its unpacked copy when
// the bank is written. 0 when the bank still came, with an empty program record at its end.
int writeBankWithoutMemoryForTheProgram() {
  HookedSynth s(&quietHost);
  s.open();
  if (!s.isOpened()) return 10;
  s.configureBig();
  void* p = nullptr;
  if (s.getChunk(&p, false) <= 65536) return 11;  // the bank buffer and the store, unpacked
  s.packChunks = true;
  // Every free byte taken in small blocks, then a few given back: small needs are met, but no
  // second block the size of the store can be had.
  std::vector<void*> hoard;
  hoard.reserve(size_t{1} << 20);
  if (const int failed = limitAddressSpaceToUsePlus(size_t{16} << 10)) return failed;
  while (hoard.size() < hoard.capacity()) {
    void* b = std::malloc(1024);
    if (b == nullptr) break;
    hoard.push_back(b);
  }
  for (int i = 0; i < 32 && !hoard.empty(); ++i) {
    std::free(hoard.back());
    hoard.pop_back();
  }
  const int32_t n = s.getChunk(&p, false);
  if (n <= 0 || p == nullptr) return 12;
  const std::vector<chunk::Record> r = bankRecords(static_cast<const uint8_t*>(p), n);
  if (r.empty() || r.back().tag != chunk::kPROG || r.back().size != 12 || r.back().order != 0) return 13;
  return r.back().offset + 12 == n ? 0 : 14;
}

TEST(BankWithoutMemory, AProgramThatCannotBePackedLeavesAnEmptyRecordAndTheBankIsSaved) {
  EXPECT_EXIT(std::_Exit(writeBankWithoutMemoryForTheProgram()), ::testing::ExitedWithCode(0), "");
}
#endif

// An empty program record loads nothing (its slot is at its defaults); the rest of the bank loads.
TEST_F(Programs, AnEmptyProgramRecordInABankLoadsTheRest) {
  for (bool packed : {false, true}) {
    synth->packChunks = packed;
    synth->tiny.setValue(0, TinyPart::Cutoff, 4444);
    synth->synGlo().setValue(0, SynGlo_c::VelCurve, 3);
    void* p = nullptr;
    const int32_t n = synth->getChunk(&p, false);
    ASSERT_GT(n, 0);
    std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    const std::vector<chunk::Record> r = bankRecords(bank.data(), n);
    ASSERT_EQ(r.back().tag, chunk::kPROG);
    bank.resize(static_cast<size_t>(r.back().offset));
    putWord(bank, chunk::kPROG);
    putWord(bank, 12);
    putWord(bank, 0);
    synth->synGlo().setValue(0, SynGlo_c::VelCurve, 0);
    EXPECT_EQ(synth->setChunk(bank.data(), static_cast<int32_t>(bank.size()), false), static_cast<int32_t>(bank.size()));
    EXPECT_EQ(synth->synGlo().getValue(0, SynGlo_c::VelCurve), 3) << packed;
    EXPECT_EQ(cutoff(), 1000) << packed;
  }
  EXPECT_TRUE(boxes.empty());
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
  RenderLockHolder holder(synth->stubs[0]->lock);
  EXPECT_EQ(set(d), static_cast<int32_t>(d.size()));
  EXPECT_TRUE(synth->isProgramLoadPending(0));
  EXPECT_EQ(cutoff(), 100);      // not parsed under a running render
  EXPECT_EQ(program(), d);       // the waiting program is what the host saves
  synth->runIdle();
  EXPECT_TRUE(synth->isProgramLoadPending(0));
  holder.release();
  synth->runIdle();
  EXPECT_FALSE(synth->isProgramLoadPending(0));
  EXPECT_EQ(cutoff(), 9000);
}

// A bank whose program waits for the render lock answers success at once; when that program
// then fails to apply, the state before the bank comes back, not the defaults the bank load
// began with. A program that does apply drops the way back.
TEST_F(Programs, ABankProgramThatFailsAfterWaitingBringsBackTheStateBeforeTheBank) {
  synth->configureStale();
  synth->tiny.setValue(0, TinyPart::Cutoff, 2500);
  synth->synGlo().setValue(0, SynGlo_c::VelCurve, 2);
  void* p = nullptr;
  const int32_t n = synth->getChunk(&p, false);
  ASSERT_GT(n, 0);
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  synth->setLockWait(20);
  for (bool fails : {true, false}) {
    synth->tiny.setValue(0, TinyPart::Cutoff, 300);
    synth->synGlo().setValue(0, SynGlo_c::VelCurve, 4);
    RenderLockHolder holder(synth->stubs[0]->lock);
    EXPECT_EQ(synth->setChunk(const_cast<uint8_t*>(bank.data()), n, false), n) << fails;
    EXPECT_TRUE(synth->isProgramLoadPending(0)) << fails;
    EXPECT_EQ(synth->synGlo().getValue(0, SynGlo_c::VelCurve), 2) << fails;
    synth->stale->set().failReads = fails ? 1 : 0;
    holder.release();
    synth->runIdle();
    EXPECT_FALSE(synth->isProgramLoadPending(0)) << fails;
    EXPECT_EQ(cutoff(), fails ? 300 : 2500) << fails;
    EXPECT_EQ(synth->synGlo().getValue(0, SynGlo_c::VelCurve), fails ? 4 : 2) << fails;
  }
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

// Two effect slots, their objects one registry row with a copy per slot: a program taken into
// one slot resets that slot's object and copy only.
TEST(EffectSlots, AProgramLoadedIntoOneSlotLeavesTheOtherSlotAsItWas) {
  FixtureSynth s(&quietHost, 1, 2);
  s.open();
  ASSERT_TRUE(s.isOpened());
  ASSERT_EQ(s.fxSlots(), 2);
  const Synth::DispatchScope dispatch(s);
  s.fxStubs[0]->setValue(0, TinyPart::Cutoff, 300);
  s.fxStubs[0]->setValue(1, TinyPart::Cutoff, 700);
  s.fxStubs[0]->setValue(1, TinyPart::Mode, 2);
  void* p = nullptr;
  const int32_t n = s.getFxProgramChunk(1, &p);
  ASSERT_GT(n, 0);
  const std::vector<uint8_t> slot1(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  s.fxStubs[0]->setValue(1, TinyPart::Cutoff, 5000);
  s.fxStubs[0]->setValue(1, TinyPart::Mode, 1);
  s.fxStubs[0]->setValue(0, TinyPart::Mode, 3);
  // A note each slot's object holds: the loaded slot's reset forgets its own only.
  ASSERT_TRUE(s.fxStubs[0]->claimNoteId(NoteC_c(60, 100, 0, 500)));
  ASSERT_TRUE(s.fxStubs[1]->claimNoteId(NoteC_c(60, 100, 0, 600)));

  EXPECT_EQ(s.setFxProgramChunk(1, slot1.data(), static_cast<int32_t>(slot1.size())), n);
  EXPECT_EQ(s.fxStubs[0]->getValue(1, TinyPart::Cutoff), 700);
  EXPECT_EQ(s.fxStubs[0]->getValue(1, TinyPart::Mode), 2);
  EXPECT_EQ(s.fxStubs[0]->getValue(0, TinyPart::Cutoff), 300);
  EXPECT_EQ(s.fxStubs[0]->getValue(0, TinyPart::Mode), 3);
  EXPECT_EQ(s.fxStubs[1]->noteIdOf(0, 60), -1);
  EXPECT_EQ(s.fxStubs[0]->noteIdOf(0, 60), 500);
  // The instrument's part is not an effect part: untouched.
  EXPECT_EQ(s.tiny.getValue(0, TinyPart::Cutoff), 1000);
}

}  // namespace chunk_inside_test
