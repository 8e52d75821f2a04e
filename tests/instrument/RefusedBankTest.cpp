// Refused banks inside the product: the refusal is shown in the name bar where no box can be
// shown, yet every byte the instance saves stays as it was (the bar's text and flag are part of
// the saved 'SYG1' record, and a refusal used to leave its message there); a program the host
// restores that cannot be read is told the same way; and a bank far larger than any this product
// writes is refused before its records are copied.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "framework/ChunkPacker.h"
#include "platform/os/Dialogs.h"
#include "shell/BankChunk.h"
#include "tests/instrument/OpenedProduct.h"

namespace refused_bank_test {

namespace {

class RefusedBank : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    // As where no box can be shown (no display): the product's own fallback takes over.
    plat::setMessageBoxResponder([](const plat::MessageBoxRequest& r) {
      if (plat::DialogOwner* owner = plat::DialogOwnerScope::current()) owner->boxNotShown(r, plat::kAnswerOk);
      return plat::kAnswerOk;
    });
  }
  void TearDown() override { plat::setMessageBoxResponder({}); }

  std::vector<uint8_t> bank() {
    void* data = nullptr;
    const auto n = static_cast<VstInt32>(synth->dispatcher(effGetChunk, 0, 0, &data, 0.0f));
    if (n <= 0 || data == nullptr) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
  }
  // As a host hands a bank over.
  VstInt32 load(void* data, size_t size) {
    return static_cast<VstInt32>(synth->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(size), data, 0.0f));
  }
  VstInt32 load(std::vector<uint8_t> b) { return load(b.data(), b.size()); }
  std::vector<uint8_t> program() {
    void* data = nullptr;
    const auto n = static_cast<VstInt32>(synth->dispatcher(effGetChunk, 1, 0, &data, 0.0f));
    if (n <= 0 || data == nullptr) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
  }
  VstInt32 loadProgram(std::vector<uint8_t> b) {
    return static_cast<VstInt32>(synth->dispatcher(effSetChunk, 1, static_cast<VstIntPtr>(b.size()), b.data(), 0.0f));
  }
  std::string nameBar() {
    std::string text;
    synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, text);
    return text;
  }
  bool nameBarShowsNote() { return synth->synGloIns().getValue(0, SynGloIns_c::GloDisplayActive) == 1; }
};

// Offset of the record with this tag, or -1.
int32_t recordAt(const std::vector<uint8_t>& b, int32_t tag) {
  chunk::RecordWalker walk(b.data(), static_cast<int32_t>(b.size()));
  chunk::Record r;
  while (walk.next(r)) {
    if (r.tag == tag) return r.offset;
    walk.advance();
  }
  return -1;
}

TEST_F(RefusedBank, IsToldButChangesNoSavedByte) {
  const std::vector<uint8_t> before = bank();
  ASSERT_FALSE(before.empty());
  const std::string storedBar = nameBar();
  const int32_t prog = recordAt(before, chunk::kPROG);
  ASSERT_GT(prog, 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto withWord = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = before;
    chunk::writeWord(b.data() + at, value);
    return b;
  };
  std::vector<Case> cases = {
      {"cut inside the program", std::vector<uint8_t>(before.begin(), before.begin() + prog + 20)},
      {"program for a slot it lacks", withWord(size_t(prog) + 8, 7)},
      {"program size past the end", withWord(size_t(prog) + 4, static_cast<int32_t>(before.size()) + 64)},
      {"a record nobody claims", withWord(0, chunk::tag('Z', 'Z', 'Z', '9'))},
      {"a program that claims 2 GB", withWord(size_t(prog) + 4, 0x7ffffff0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.bytes), 0);
    // Shown to the user...
    EXPECT_TRUE(nameBarShowsNote());
    EXPECT_EQ(nameBar().rfind("format mismatch", 0), 0u) << nameBar();
    // ...and not saved.
    EXPECT_EQ(bank(), before);
  }

  // When the notice ends the bar holds what it held before; the saved bytes never moved.
  for (int i = 0; i < 100000 && nameBarShowsNote(); ++i) synth->runIdle();
  EXPECT_FALSE(nameBarShowsNote());
  EXPECT_EQ(nameBar(), storedBar);
  EXPECT_EQ(bank(), before);

  // A whole bank still loads, and what it brings is saved.
  EXPECT_EQ(load(before), static_cast<VstInt32>(before.size()));
  EXPECT_EQ(bank(), before);
}

// A host hands the program back as it got it, or damaged on the way (a project file cut short):
// what cannot be read is refused whole, and the user learns of it, since hosts pass over the
// answer and the sound before the restore would play on as if it were the one saved.
TEST_F(RefusedBank, AProgramThatCannotBeReadIsToldAndChangesNothing) {
  synth->setParameter(1, 0.7f);  // Osc 1 Semi: a sound of its own
  const std::vector<uint8_t> before = program();
  const std::vector<uint8_t> savedBank = bank();
  ASSERT_GT(before.size(), 100u);
  // The store itself behind the raw marker, as older versions wrote it.
  std::vector<uint8_t> store;
  {
    ChunkPacker packer;
    std::vector<uint8_t> packed = before;
    uint8_t* data = packed.data();
    int32_t n = static_cast<int32_t>(packed.size());
    ASSERT_TRUE(packer.unpack(&data, &n));
    store.assign(data, data + n);
  }
  auto raw = [&](int32_t firstSize) {
    std::vector<uint8_t> b = {0, 0};
    b.insert(b.end(), store.begin(), store.end());
    chunk::writeWord(b.data() + 2 + 4, firstSize);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte", {before[0]}},
      {"cut short by a byte", std::vector<uint8_t>(before.begin(), before.end() - 1)},
      {"cut in half", std::vector<uint8_t>(before.begin(), before.begin() + static_cast<long>(before.size() / 2))},
      {"a raw store whose first record runs past its end", raw(static_cast<int32_t>(store.size()) + 4)},
      {"a raw store whose first record is shorter than a header", raw(8)},
  };
  const std::string told = "format mismatch: the program cannot be read, the sound is kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 100000 && nameBarShowsNote(); ++i) synth->runIdle();
    ASSERT_FALSE(nameBarShowsNote());
    EXPECT_EQ(loadProgram(c.bytes), 0);
    EXPECT_TRUE(nameBarShowsNote());
    EXPECT_EQ(nameBar(), told);
    EXPECT_EQ(program(), before);
    EXPECT_EQ(bank(), savedBank);
  }

  // The whole program loads without a word, also behind the raw marker.
  for (int i = 0; i < 100000 && nameBarShowsNote(); ++i) synth->runIdle();
  for (const std::vector<uint8_t>& whole : {before, raw(chunk::readWord(store.data() + 4))}) {
    EXPECT_EQ(loadProgram(whole), static_cast<VstInt32>(whole.size()));
    EXPECT_FALSE(nameBarShowsNote()) << nameBar();
    EXPECT_EQ(program(), before);
  }
}

#if !defined(_WIN32)
// The process's peak resident memory since the last reset, in KB (-1 when unknown).
long peakKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return out.good();
}

TEST_F(RefusedBank, AGigabyteBankIsRefusedWithoutCopyingIt) {
  const std::vector<uint8_t> before = bank();
  const int32_t prog = recordAt(before, chunk::kPROG);
  ASSERT_GT(prog, 0);

  // A gigabyte of zero pages, never touched past the bank's own bytes: its records cost
  // nothing until something reads or copies them.
  constexpr size_t kGigabyte = size_t(1) << 30;
  constexpr size_t kHanded = kGigabyte - 4096;  // what the host hands over
  void* block = ::mmap(nullptr, kGigabyte, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  auto* big = static_cast<uint8_t*>(block);

  struct Case {
    const char* what;
    void (*shape)(uint8_t* big, int32_t prog);
  };
  const Case cases[] = {
      // The program record spans the gigabyte: a raw store holding one record of unknown kind.
      {"one program record of a gigabyte",
       [](uint8_t* b, int32_t at) {
         const int32_t whole = static_cast<int32_t>(kHanded) - at;
         chunk::writeWord(b + at + 4, whole);
         uint8_t* store = b + at + chunk::kHeaderBytes;
         store[0] = store[1] = 0;  // raw store marker
         chunk::writeWord(store + 2, chunk::tag('Z', 'Z', 'Z', '9'));
         chunk::writeWord(store + 6, whole - chunk::kHeaderBytes - 2);
         chunk::writeWord(store + 10, 0);
       }},
      // A whole bank, zero bytes, and a stray record half a gigabyte in.
      {"a bank with a stray record half a gigabyte in",
       [](uint8_t* b, int32_t) {
         uint8_t* stray = b + kGigabyte / 2;
         chunk::writeWord(stray, chunk::tag('Z', 'Z', 'Z', '9'));
         chunk::writeWord(stray + 4, chunk::kHeaderBytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(big, 0, before.size() + 64);
    std::memcpy(big, before.data(), before.size());
    c.shape(big, prog);
    ASSERT_TRUE(resetPeak()) << "the peak memory cannot be measured here";
    const long peakBefore = peakKb();
    ASSERT_GT(peakBefore, 0);
    EXPECT_EQ(load(big, kHanded), 0);
    const long grown = peakKb() - peakBefore;
    EXPECT_LT(grown, 16 * 1024) << "KB more at the peak";
    EXPECT_EQ(bank(), before);
  }
  // The same as a program: a raw store of one gigabyte record.
  {
    std::memset(big, 0, 64);
    chunk::writeWord(big + 2, chunk::tag('Z', 'Z', 'Z', '9'));
    chunk::writeWord(big + 6, static_cast<int32_t>(kHanded - 2));
    ASSERT_TRUE(resetPeak());
    const long peakBefore = peakKb();
    EXPECT_EQ(synth->dispatcher(effSetChunk, 1, static_cast<VstIntPtr>(kHanded), big, 0.0f), 0);
    EXPECT_LT(peakKb() - peakBefore, 16 * 1024) << "KB more at the peak";
    EXPECT_EQ(bank(), before);
  }
  ::munmap(block, kGigabyte);
}
#endif

}  // namespace

}  // namespace refused_bank_test
