// Loading programs of older versions: the early format of the sibling plug-ins, the older
// effect part ids, records no part claims, and the migration of a program's sound from the
// engine version it was stored with. The older programs are built here from the record layouts.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "effects/Gator6_c.h"
#include "framework/ParaSet_c.h"
#include "shell/BankChunk.h"
#include "shell/ProgramStore.h"
#include "tests/instrument/OpenedProduct.h"
#include "tools/testhost/TestHost.h"

namespace veltrane_program_load_test {

namespace {

using Bytes = std::vector<uint8_t>;

// One record as its part writes it: tag, size, order, then the fields.
class Record {
 public:
  Record(int32_t tag, int32_t order) : tag_(tag), order_(order) {}
  Record& word(int32_t v) {
    uint8_t b[4];
    chunk::writeWord(b, v);
    fields_.insert(fields_.end(), b, b + 4);
    return *this;
  }
  // A text field: its byte count (the text, a NUL, rounded up to whole words), then the bytes.
  Record& text(const std::string& t) {
    int32_t g = static_cast<int32_t>(t.size()) + 1;
    g += (4 - g % 4) % 4;
    word(g);
    Bytes b(static_cast<size_t>(g), 0);
    std::memcpy(b.data(), t.data(), t.size());
    fields_.insert(fields_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes() const {
    Bytes out(12);
    chunk::writeWord(&out[0], tag_);
    chunk::writeWord(&out[4], static_cast<int32_t>(fields_.size()) + 12);
    chunk::writeWord(&out[8], order_);
    out.insert(out.end(), fields_.begin(), fields_.end());
    return out;
  }

 private:
  int32_t tag_, order_;
  Bytes fields_;
};

void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// The global sound record up to FX slot 3's type (the rest keeps its defaults).
Bytes globals(int32_t dspVersion, const char* slot3Type) {
  Record r(VeltraneGlo_c::kPartId, 0);
  r.word(200).word(-30).text("").word(100);
  for (int i = 4; i < 8; ++i) r.word(0);  // not declared
  for (int i = 8; i < 13; ++i) r.word(0);
  r.word(dspVersion);
  for (int l = 0; l < 5; ++l) r.text("");
  for (int s = 0; s < 3; ++s) {
    r.text(s == 2 ? slot3Type : "");
    r.word(1).word(50).text("");
  }
  return r.bytes();
}

struct Row {
  const char* source;
  int32_t amount;
  const char* destination;
};

Bytes matrixRecord(const std::vector<Row>& rows) {
  Record r(chunk::tag('P', 'M', 'X', '0'), 0);
  r.word(200).text("");
  auto at = [&](size_t i) { return i < rows.size() ? rows[i] : Row{"", 0, ""}; };
  for (size_t i = 0; i < 24; ++i) r.text(at(i).source);
  for (size_t i = 0; i < 24; ++i) r.word(at(i).amount);
  for (size_t i = 0; i < 24; ++i) r.text(at(i).destination);
  return r.bytes();
}

// The record of a part as a product writes it, after `edit`, under another tag if given.
template <typename Edit>
Bytes partRecord(Edit edit, int32_t retag = 0) {
  auto made = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
  Veltrane_c& scratch = *made;
  scratch.open();
  ParaSet_c* set = edit(scratch);
  Bytes out(static_cast<size_t>(set->copyChunkSize(0)));
  const int32_t n = set->writeCopyChunk(out.data(), static_cast<int32_t>(out.size()), 0);
  out.resize(static_cast<size_t>(n));
  if (retag != 0) chunk::writeWord(out.data(), retag);
  return out;
}

constexpr int kCut3 = 6;

// Rows reaching each step of the migration.
const std::vector<Row> kRows = {
    {"LFO 1", 5000, "Amp 2 Env$Decay     "},    // 0: an envelope time
    {"LFO 1", -5000, "Amp 2 Env$Decay     "},   // 1
    {"Amp 1 Envelope", 2000, "Matrix   $Depth 4   "},  // 2: a unipolar source on row 3's depth
    {"Amp 1 Envelope", 3000, "Osc 1    $Wave Mix  "},  // 3: unipolar on an additive destination
    {"Amp 1 Envelope", 1000, "Osc 1    $Volume    "},  // 4: unipolar on a multiplying one
    {"Mod Wheel Sub", 4000, "Osc 1    $Pitch     "},   // 5
    {"LFO 2", 1000, "Effects  $Fx 3 Wet  "},            // 6: the older effect wet row
};

// A program of the given version: globals, matrix, the phaser of slot 4 under its older id
// with its retired wet at 120, the glide at constant rate, Cut 3 with a changed attack.
Bytes olderProgram(int32_t version) {
  Bytes p;
  append(p, globals(version, "REVERB         "));
  append(p, matrixRecord(kRows));
  append(p, partRecord(
                [](Veltrane_c& s) {
                  ParaSet_c* set = s.instrument().effectInstance(VeltraneGlo_c::Phaser, 3)->getParaSet();
                  set->setValue(0, 2, 120);
                  set->setValue(0, 11, 80);
                  return set;
                },
                chunk::tag('V', 'P', 'H', '0')));
  append(p, partRecord([](Veltrane_c& s) {
    ParaSet_c* set = s.tone(0).glide.getParaSet();
    set->setValue(0, RampGlide_c::kGlideMode, RampGlide_c::kOn);
    set->setValue(0, RampGlide_c::kConst, RampGlide_c::kConstRate);
    set->setValue(0, RampGlide_c::kTime, 960);
    return set;
  }));
  append(p, partRecord([](Veltrane_c& s) {
    ParaSet_c* set = s.tone(0).envelope[kCut3].getParaSet();
    set->setValue(0, 1, set->getValue(0, 1) + 7);
    return set;
  }));
  return p;
}

Bytes packed(const Bytes& store) {
  ProgramCodec codec;
  const uint8_t* out = nullptr;
  const int32_t n = codec.encode(store.data(), static_cast<int32_t>(store.size()), &out);
  return n > 0 ? Bytes(out, out + n) : Bytes{};
}

class ProgramLoad : public OpenedProduct {
 protected:
  // A new product in place of the one the test has used.
  void fresh() {
    dispatch.reset();
    synth.reset();
    SetUp();
  }
  int32_t load(Bytes program) {
    return synth->setChunk(program.data(), static_cast<VstInt32>(program.size()), true);
  }
  // The program as the host saves it.
  Bytes saved() {
    void* data = nullptr;
    const int32_t n = synth->getChunk(&data, true);
    EXPECT_GT(n, 0);
    return n > 0 ? Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n) : Bytes{};
  }
  int32_t amount(int row) { return synth->matrix().getParaSet()->getValue(0, Matrix_c::kAmountParam + row); }
  std::string destination(int row) {
    std::string t;
    synth->matrix().getParaSet()->getParameter(0, Matrix_c::kDestParam + row)->getEntryText(t);
    return t;
  }
  int32_t glo(int i) { return synth->globals().getValue(0, i); }
  ParaSet_c* phaser() { return synth->instrument().effectInstance(VeltraneGlo_c::Phaser, 3)->getParaSet(); }
  int32_t glideTime() { return synth->tone(0).glide.getParaSet()->getValue(0, RampGlide_c::kTime); }
  int32_t cut3Attack() { return synth->tone(0).envelope[kCut3].getParaSet()->getValue(0, 1); }
  int32_t cut3AttackDefault() {
    auto made = std::make_unique<Veltrane_c>(&quietHost);  // megabytes: off the stack
    made->open();
    return made->tone(0).envelope[kCut3].getParaSet()->getValue(0, 1);
  }
};

}  // namespace

TEST_F(ProgramLoad, EveryVersionClassMigratesItsOwnSteps) {
  const int32_t attack = cut3AttackDefault() + 7;
  struct Case {
    int32_t version;
    std::vector<int32_t> amounts;
    const char* fxRow;
    int32_t phaserWet, glide, engine, lfoIndex;
  };
  const Case cases[] = {
      // Every step: halved times, 2000 doubled (2) then halved (3), 1000 doubled and the
      // negative wheel halved (4), the wet row named (5), the wet moved (6), the glide (7).
      {950, {2500, -2499, 2000, 3000, 2000, 2000, 1000}, "Fx3 Revrb$Wet       ", 60, 20, 0, 5},
      {1000, {5000, -5000, 2000, 3000, 1000, 4000, 1000}, "Fx3 Revrb$Wet       ", 60, 20, 0, 5},
      {1100, {5000, -5000, 2000, 3000, 1000, 4000, 1000}, "Effects  $Fx 3 Wet  ", 80, 960, 0, 5},
      // Every load applies the LFO behaviour of the sound's engine, the current one here.
      {1300, {5000, -5000, 2000, 3000, 1000, 4000, 1000}, "Effects  $Fx 3 Wet  ", 80, 960, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    fresh();
    ASSERT_GT(load(packed(olderProgram(c.version))), 0);
    for (size_t r = 0; r < c.amounts.size(); ++r) EXPECT_EQ(amount(static_cast<int>(r)), c.amounts[r]) << "row " << r;
    EXPECT_EQ(destination(6), c.fxRow);
    EXPECT_EQ(phaser()->getValue(0, 11), c.phaserWet);
    EXPECT_EQ(phaser()->getValue(0, 2), 120);  // the older id's record reached the phaser
    EXPECT_EQ(glideTime(), c.glide);
    EXPECT_EQ(cut3Attack(), attack);
    EXPECT_EQ(glo(VeltraneGlo_c::DspVersionSwitch), c.engine);
    EXPECT_EQ(glo(VeltraneGlo_c::DspVersion), 1300);
    for (int v : {0, 31})
      for (int l = 0; l < VeltraneTone_c::kLfos; ++l) EXPECT_EQ(synth->tone(v).lfo[l].getInstanceIndex(), c.lfoIndex);
  }
}

TEST_F(ProgramLoad, MigratedProgramComesBackAsCurrent) {
  ASSERT_GT(load(packed(olderProgram(950))), 0);
  const Bytes program = saved();
  // Loaded again it is current: nothing changes a second time.
  fresh();
  ASSERT_GT(load(program), 0);
  EXPECT_EQ(amount(0), 2500);
  EXPECT_EQ(amount(4), 2000);
  EXPECT_EQ(glideTime(), 20);
}

// A cross-linked gator keeps the patterns that were saved and heard. The link was made after
// both patterns were set, so the right one is no inverse of the left; the load linked them again
// and a right pattern of 1010... came back as the inverse of the left.
TEST_F(ProgramLoad, CrossLinkedGatorPatternsComeBackAsSaved) {
  auto gator = [this](int slot) {
    return static_cast<Gator6_c*>(synth->instrument().effectInstance(VeltraneInst_c::kTypeGator, slot));
  };
  struct Slot {
    int slot;
    const char* left;
    int32_t link;
  };
  const Slot slots[] = {{1, "1100110011001100", Gator6_c::kCrossLinked}, {4, "1110000011100000", Gator6_c::kLinked}};
  for (const Slot& s : slots) {
    // The slot's "Fx Type" as the host sets it (host-map entry 504 + 117 per slot, 14 types).
    synth->setParameter(504 + 117 * s.slot, static_cast<float>(VeltraneGlo_c::Gator) / 13.0f);
    ASSERT_EQ(synth->matrixEffectType(s.slot), VeltraneGlo_c::Gator);
    ASSERT_TRUE(gator(s.slot)->isEnabled());
    Gator6_c* g = gator(s.slot);
    g->setText(0, Gator6_c::kLeftPattern, s.left);  // as the editor's pattern pads set it
    g->setValue(0, Gator6_c::kLink, s.link);  // the link switched on
  }
  std::string text;
  gator(1)->getText(0, Gator6_c::kRightPattern, text);
  ASSERT_EQ(text, "1010101010101010");  // switching the link on changes neither pattern
  const uint32_t heardLeft = gator(1)->patternBits(0), heardRight = gator(1)->patternBits(1);
  const Bytes program = saved();
  fresh();
  ASSERT_GT(load(program), 0);
  for (const Slot& s : slots) {
    gator(s.slot)->getText(0, Gator6_c::kLeftPattern, text);
    EXPECT_EQ(text, s.left) << s.slot;
    gator(s.slot)->getText(0, Gator6_c::kRightPattern, text);
    EXPECT_EQ(text, "1010101010101010") << s.slot;
    EXPECT_EQ(gator(s.slot)->getParaSet()->getValue(0, Gator6_c::kLink), s.link) << s.slot;
  }
  EXPECT_EQ(gator(1)->patternBits(0), heardLeft);
  EXPECT_EQ(gator(1)->patternBits(1), heardRight);
  // An edit of one pattern still carries over, inverted.
  gator(1)->setText(0, Gator6_c::kLeftPattern, "1111000011110000");
  gator(1)->getText(0, Gator6_c::kRightPattern, text);
  EXPECT_EQ(text, "0000111100001111");
}

TEST_F(ProgramLoad, EarlyFormatIsReadUnpackedWithItsOwnSteps) {
  const auto dir = std::filesystem::temp_directory_path() / ("veltrane-early-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto fxp = [&](const char* id, bool lowFirst, const Bytes& chunk) {
    Bytes f(60, 0);
    auto big = [&](int at, uint32_t v) {
      for (int k = 0; k < 4; ++k) f[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    big(0, 0x43636e4b);
    big(8, 0x46504368);
    for (int k = 0; k < 4; ++k) f[static_cast<size_t>(16 + k)] = static_cast<uint8_t>(id[lowFirst ? 3 - k : k]);
    big(56, static_cast<uint32_t>(chunk.size()));
    append(f, chunk);
    const auto path = dir / (std::string(id) + (lowFirst ? "-low" : "-high") + ".fxp");
    // By the path itself: Windows' narrow open reads a name in the ANSI code page, not UTF-8.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    return PathName_c(path.string());
  };
  for (const char* id : {"K2Q8", "7wRx", "p3N5"})
    for (bool low : {false, true}) {
      SCOPED_TRACE(std::string(id) + (low ? " low first" : ""));
      fresh();
      // Stored by 1300 as far as the program says: the early format still takes steps 1, 8, 9.
      ASSERT_TRUE(synth->loadFxp(0, fxp(id, low, olderProgram(1300))));
      EXPECT_EQ(amount(0), 2500);
      EXPECT_EQ(amount(1), -2499);
      EXPECT_EQ(amount(4), 1000);
      EXPECT_EQ(amount(5), 4000);
      EXPECT_EQ(destination(6), "Effects  $Fx 3 Wet  ");
      EXPECT_EQ(glideTime(), 960);
      EXPECT_EQ(cut3Attack(), cut3AttackDefault());  // Cut 3 back at its defaults
      EXPECT_EQ(glo(VeltraneGlo_c::DspVersionSwitch), 0);
      EXPECT_EQ(glo(VeltraneGlo_c::DspVersion), 1300);
      EXPECT_FALSE(synth->earlyFormat());
      // A packed program under an early id is not unpacked, so it does not load.
      const int32_t before = amount(0);
      EXPECT_FALSE(synth->loadFxp(0, fxp(id, low, packed(olderProgram(950)))));
      EXPECT_EQ(amount(0), before);
    }
  // Our own id reads packed programs and is migrated by its version alone.
  fresh();
  ASSERT_TRUE(synth->loadFxp(0, fxp("TWV1", false, packed(olderProgram(1300)))));
  EXPECT_EQ(amount(0), 5000);
  EXPECT_EQ(cut3Attack(), cut3AttackDefault() + 7);
  std::filesystem::remove_all(dir);
}

TEST_F(ProgramLoad, OlderEffectIdsAreRenamed) {
  const std::pair<const char*, const char*> renames[] = {
      {"VCH0", "VCH5"}, {"VCH2", "VCH3"}, {"VCP0", "VCP5"}, {"VCX1", "VCX5"}, {"VDM3", "VDM5"},
      {"VDP1", "VDP5"}, {"VDS1", "VDS5"}, {"VGT1", "VGT5"}, {"VEQ3", "VEQ5"}, {"VFL1", "VFL5"},
      {"VGF1", "VGF5"}, {"VPH0", "VPH5"}, {"VR01", "VR05"}, {"VWW1", "VWW5"}, {"VR05", "VR05"},
      {"PMX0", "PMX0"}, {"VCH1", "VCH1"},
  };
  auto id = [](const char* s) { return chunk::tag(s[0], s[1], s[2], s[3]); };
  for (const auto& [stored, current] : renames) EXPECT_EQ(synth->translateChunkTag(id(stored)), id(current)) << stored;
  // Every current id is a part of the effect bank.
  for (const auto& [stored, current] : renames)
    if (std::strcmp(stored, current) != 0) {
      bool found = false;
      for (int32_t t : VeltraneInst_c::kEffectIds) found = found || t == id(current);
      EXPECT_TRUE(found) << current;
    }
}

TEST_F(ProgramLoad, RecordsNoPartClaimsGoToTheMapperAndAreSkipped) {
  Bytes p = globals(1300, "PHASER         ");
  append(p, Record(chunk::tag('X', 'Y', 'Z', '1'), 0).word(1).word(2).word(3).bytes());
  append(p, matrixRecord({{"LFO 1", 1234, "Osc 1    $Pitch     "}}));
  synth->setMappedCompletely(true);
  ASSERT_GT(load(packed(p)), 0);
  EXPECT_EQ(amount(0), 1234);  // the record after the foreign one is read
  EXPECT_FALSE(synth->mappedCompletely());
}

TEST_F(ProgramLoad, BrokenProgramsAreRefusedWhole) {
  ASSERT_GT(load(packed(olderProgram(1300))), 0);
  const int32_t before = amount(3);
  const Bytes good = olderProgram(950);
  std::vector<Bytes> broken;
  broken.push_back(Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));  // cut inside a record
  Bytes garbage = good;
  append(garbage, {0x55, 0x66, 0x77, 0x88, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
  broken.push_back(garbage);
  Bytes huge = good;
  chunk::writeWord(&huge[4], 0x7fffff00);  // a first record larger than the program
  broken.push_back(huge);
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(load(packed(broken[i])), 0);
    EXPECT_EQ(load(broken[i]), 0);
    EXPECT_EQ(amount(3), before);
    EXPECT_EQ(amount(0), 5000);
    EXPECT_EQ(glo(VeltraneGlo_c::DspVersion), 1300);
  }
}

// Step 3 of the migration once read the row flags the first voice computed at its last note:
// the same program then loaded differently after other notes. Through the built library: a
// program of version 960 loads to the same amounts fresh and after playing.
TEST(ProgramLoadHost, SameProgramLoadsTheSameAfterPlaying) {
  const Bytes program = packed(olderProgram(960));
  auto amountThree = [](vhost::TestHost& host) { return host.getParameter(455 + 2); };
  vhost::TestHost fresh;
  ASSERT_TRUE(fresh.load(VELTRANE_PLUGIN_PATH)) << fresh.error();
  fresh.start(44100.0f, 256);
  ASSERT_GT(fresh.setChunk(program, true), 0);
  // Row 3 doubles its unipolar source, so row 2 on its depth is halved: 2000 -> 1000.
  EXPECT_NEAR(amountThree(fresh), (1000.0f + 10000.0f) / 20000.0f, 1e-6f);

  vhost::TestHost played;
  ASSERT_TRUE(played.load(VELTRANE_PLUGIN_PATH)) << played.error();
  played.start(44100.0f, 256);
  played.render({vhost::noteOn(0, 60), vhost::noteOff(2000, 60)}, 4096);
  ASSERT_GT(played.setChunk(program, true), 0);
  played.render({vhost::noteOn(0, 64)}, 4096);
  ASSERT_GT(played.setChunk(program, true), 0);
  EXPECT_EQ(amountThree(played), amountThree(fresh));
  EXPECT_EQ(played.getChunk(true), fresh.getChunk(true));
}

}  // namespace veltrane_program_load_test
