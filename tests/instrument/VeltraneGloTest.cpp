/*
 * GoogleTest suite for a global sound part: its parameter declarations, chunk copying, program
 * checksum and sound-id history. Fixture tests call declare() first, since descriptor and value
 * access goes through the set built there, and then compare descriptors or change values by copy
 * and index. The checksum tests feed bytes to the part through a stub source, and
 * parameterChanged(0, -1) turns that checksum into a first sound id. History tests append
 * time-and-random fields to that id, partly under a fake wall clock that is global and must be put
 * back. Expected texts are fixed-width and zero- or blank-padded, so their lengths matter as much
 * as their content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/MemC_c.h"
#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "instrument/VeltraneGlo_c.h"
#include "platform/os/Clock.h"

namespace veltrane_glo_test {

namespace {

using G = VeltraneGlo_c;

// Hands out a program store of given bytes, or none.
class StoreSource : public ProgramChecksumSource {
 public:
  // Null until setBytes is called, which is how a test presents a source that has no program.
  std::unique_ptr<MemC_c> store;
  void setBytes(const std::vector<uint8_t>& bytes) {
    // Replaces the previous store, so a pointer handed out earlier by firstProgramStore dangles
    // after a second call.
    store = std::make_unique<MemC_c>(static_cast<int32_t>(bytes.size()));
    store->copyIn(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  const MemC_c* firstProgramStore() const override { return store.get(); }
};

// A declared global sound part with `copies` copies; the set is owned by the slot.
struct GloFixture : ::testing::Test {
  // Stays null until declare() runs; deleting it in TearDown is harmless even then.
  ParaSet_c* slot = nullptr;
  G glo;
  void declare(int copies = 1) { glo.declareParameters(&slot, copies); }
  void TearDown() override {
    // The part releases a set it owns; a slot-owned set is ours.
    if (!glo.ownsParaSet()) delete slot;
  }
  // List values come back at their full entry width, so expected strings need the trailing blanks:
  // "OUT " has one and "CHORUS 2" has seven.
  std::string str(int copy, int index) const {
    std::string s;
    glo.getString(copy, index, s);
    return s;
  }
  // Needs declare() first, because both the set and the descriptor are dereferenced unchecked. The
  // reference is good only as long as the set lives.
  const ParaDesc_c& desc(int i) const { return *glo.getParaSet()->getDesc(i); }
};

std::vector<std::string> fieldsOf(const std::string& history) {
  std::vector<std::string> f;
  splitString(history, f, ';');
  return f;
}

// ---- Declaration --------------------------------------------------------------------------

struct Row {
  int index;
  const char* name;
  ParamType type;
  int32_t min, max, def;
  int width;              // decimals, or entry width
  const char* unit;
  float curve;
  // Entries are packed without separators, each exactly width characters, and value v starts at
  // character (v - min) * width. For Voices, width 4 and default 10 select " 16 ", because the
  // list skips 7 and some higher counts.
  const char* entries;    // nullptr: not a list
};

// Two entries of width 3; the blank after "On" pads it to the same length as "Off".
constexpr const char* kOnOff = "OffOn ";

// Every declared row; indices 4..7 and the repeated groups are checked apart.
const Row kRows[] = {
    {0, "Version", ParamType::Integer, 200, 9900, 200, 2, "", 0.0f, nullptr},
    {1, "Main Vol.", ParamType::Level, -121, 60, -30, 0, "dB", 0.0f, nullptr},
    {2, "Voices", ParamType::Enumeration, 0, 13, 10, 4, "", 0.0f,
     "mono  1   2   3   4   5   6   8  10  12  16  20  24  32 "},
    {3, "Exactness", ParamType::Integer, 90, 100, 100, 2, "%", 0.0f, nullptr},
    {8, "Vel->Vol", ParamType::Integer, 0, 100, 73, 2, "%", -2.0f, nullptr},
    {9, "Vel->Fil Cut 0", ParamType::Integer, 0, 100, 0, 2, "%", 4.0f, nullptr},
    {10, "Vel->Fil Cut 1", ParamType::Integer, 0, 100, 0, 2, "%", 4.0f, nullptr},
    {11, "Vel->Fil Cut 2", ParamType::Integer, 0, 100, 0, 2, "%", 4.0f, nullptr},
    {12, "Vel->Fil Cut 3", ParamType::Integer, 0, 100, 0, 2, "%", 4.0f, nullptr},
    {13, "DSP Version", ParamType::Integer, 0, 99999, 1300, 3, "", 0.0f, nullptr},
    {14, "LFO Mode 0", ParamType::Enumeration, 0, 2, 0, 3, "", 0.0f, "NrmMonOne"},
    {15, "LFO Mode 1", ParamType::Enumeration, 0, 2, 0, 3, "", 0.0f, "NrmMonOne"},
    {16, "LFO Mode 2", ParamType::Enumeration, 0, 2, 0, 3, "", 0.0f, "NrmMonOne"},
    {17, "LFO Mode 3", ParamType::Enumeration, 0, 2, 0, 3, "", 0.0f, "NrmMonOne"},
    {18, "LFO Mode 4", ParamType::Enumeration, 0, 2, 0, 3, "", 0.0f, "NrmMonOne"},
    {43, "Glide To Osc Pitch", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {46, "Glide To Osc Pitch", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {47, "Glide To Fil Cutoff", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {50, "Glide To Fil Cutoff", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {51, "Pitch Bend Up Amount", ParamType::Integer, 0, 48, 2, 0, "semitones", 0.0f, nullptr},
    {52, "Pitch Bend Down Amount", ParamType::Integer, 0, 48, 2, 0, "semitones", 0.0f, nullptr},
    {53, "Pitch Bend to Gen", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {56, "Pitch Bend to Gen", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {57, "Pitch Bend to Filter", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {60, "Pitch Bend to Filter", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {61, "Master EQ On", ParamType::OnOff, 0, 1, 0, 3, "", 0.0f, kOnOff},
    {62, "Glide Key Level", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {63, "Glide Velocity", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {64, "Glide Alteenate", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {65, "Glide Random U+B", ParamType::OnOff, 0, 1, 1, 3, "", 0.0f, kOnOff},
    {66, "Osc FM HP Mode", ParamType::Enumeration, 0, 2, 1, 4, "", 0.0f, " OffF100D 40"},
    {67, "Sound Bank Id", ParamType::String, 0, 0, 0, 0, "", 0.0f, nullptr},
    {68, "Sound Id", ParamType::String, 0, 0, 0, 0, "", 0.0f, nullptr},
    {69, "DSP Version", ParamType::Enumeration, 0, 1, 1, 3, "", 0.0f, "1.01.3"},
};

// Compares the live value with the default too, so it must run before a test changes that
// parameter. The ASSERT inside leaves only this helper, not the calling test.
void expectRow(const ParaDesc_c& d, const Parameter_c& p, const Row& r) {
  SCOPED_TRACE(r.index);
  if (r.name != nullptr) {  // null: the caller checks a built name
    EXPECT_STREQ(d.name, r.name);
  }
  EXPECT_EQ(d.type, r.type);
  EXPECT_EQ(d.min, r.min);
  EXPECT_EQ(d.max, r.max);
  EXPECT_EQ(d.defaultValue, r.def);
  EXPECT_EQ(p.value, r.def);
  EXPECT_EQ(d.width, r.width);
  EXPECT_STREQ(d.unit, r.unit);
  EXPECT_FLOAT_EQ(d.curve, r.curve);
  // Main volume is the one row whose minimum stands for silence; the other rows checked here must
  // carry no flags at all.
  EXPECT_EQ(d.flags, r.index == G::MainVol ? ParaDesc_c::FlagMinusInfinity : 0u);
  if (r.entries != nullptr) {
    ASSERT_NE(d.entryTexts, nullptr);
    EXPECT_STREQ(d.entryTexts, r.entries);
    // Checks the expected table itself: the text must hold one entry per value from min to max.
    // Voices gives 4 * 14 = 56 characters, and the route list of slot 2, with values 3 to 6, gives
    // 4 * 4 = 16.
    EXPECT_EQ(std::strlen(r.entries), static_cast<size_t>(r.width) * (r.max - r.min + 1));
  }
}

// Declares three copies so that the last one can be compared with the defaults as well, which
// shows that initial values reach beyond copy 0.
TEST_F(GloFixture, DeclaresEveryRowWithItsNameTypeRangeDefaultAndTexts) {
  declare(3);
  ASSERT_NE(glo.getParaSet(), nullptr);
  EXPECT_EQ(glo.getId(), 0x53594733);
  EXPECT_EQ(glo.getParaSet()->getPartId(), 0x53594733);
  EXPECT_EQ(glo.getParaSet()->getCount(), 70);
  for (const Row& r : kRows) expectRow(desc(r.index), *glo.getParameter(0, r.index), r);
  // These four places exist in the count of 70 but are nameless plain entries, so later indices
  // keep their positions.
  for (int i = 4; i <= 7; ++i) {
    EXPECT_EQ(desc(i).type, ParamType::Plain) << i;
    EXPECT_EQ(desc(i).name, nullptr) << i;
  }
  // Every copy starts as copy 0.
  for (const Row& r : kRows) EXPECT_EQ(glo.getValue(2, r.index), r.def) << r.index;
}

// Each slot s takes four consecutive indices from 19 + 4 * s: type, on, former wet and route. The
// sixth group ends at 42, directly before the glide rows at 43.
TEST_F(GloFixture, FxSlotGroupsFollowTheSlot) {
  declare();
  const int defaults[6] = {1, 3, 5, 7, 9, 11};
  const char* routes[6] = {"FX 2FX 3FX 4FX 5FX 6OUT ", "FX 3FX 4FX 5FX 6OUT ", "FX 4FX 5FX 6OUT ",
                           "FX 5FX 6OUT ", "FX 6OUT ", "OUT "};
  for (int s = 0; s < 6; ++s) {
    SCOPED_TRACE(s);
    const std::string n = std::to_string(s);
    // The entries pointer is null here because the type texts come from a separate coded list,
    // which FxTypeListTakesCodesAndAliases checks.
    expectRow(desc(19 + 4 * s), *glo.getParameter(0, 19 + 4 * s),
              {19 + 4 * s, nullptr, ParamType::Enumeration, 0, 13, defaults[s], 15, "", 0.0f, nullptr});
    EXPECT_EQ(std::string(desc(19 + 4 * s).name), "Fx Type " + n);
    expectRow(desc(20 + 4 * s), *glo.getParameter(0, 20 + 4 * s),
              {20 + 4 * s, nullptr, ParamType::OnOff, 0, 1, 0, 3, "", 0.0f, kOnOff});
    EXPECT_EQ(std::string(desc(20 + 4 * s).name), "Fx On " + n);
    expectRow(desc(21 + 4 * s), *glo.getParameter(0, 21 + 4 * s),
              {21 + 4 * s, nullptr, ParamType::Integer, 0, 200, 50, 0, "%", 2.0f, nullptr});
    EXPECT_EQ(std::string(desc(21 + 4 * s).name), "unused, former Fx Wet " + n);
    // The route range starts at s + 1, so a slot can only feed a later slot or the output and no
    // loop can be set up. Value v reads "FX v+1", and 6 reads "OUT ". Slot 0 at its default 1
    // therefore shows "FX 2".
    expectRow(desc(22 + 4 * s), *glo.getParameter(0, 22 + 4 * s),
              {22 + 4 * s, nullptr, ParamType::Enumeration, s + 1, 6, s + 1, 4, "", 0.0f, routes[s]});
    EXPECT_EQ(std::string(desc(22 + 4 * s).name), "Fx Route " + n);
  }
  // The last slot has the single choice "OUT " (value 6).
  EXPECT_EQ(str(0, G::fxRouteIndex(5)), "OUT ");
  EXPECT_EQ(glo.getValue(0, G::fxRouteIndex(5)), 6);
  // Zero lies below the range 6..6 and is clamped, so the value stays 6.
  glo.setValue(0, G::fxRouteIndex(5), 0);
  EXPECT_EQ(glo.getValue(0, G::fxRouteIndex(5)), 6);
  // Slot 2 sends into slot 4 (0-based 3) by default and shows it as "FX 4".
  glo.setValue(0, G::fxRouteIndex(2), 3);
  EXPECT_EQ(str(0, G::fxRouteIndex(2)), "FX 4");
}

TEST_F(GloFixture, FxTypeListTakesCodesAndAliases) {
  declare();
  const CodedEnuData_c& list = glo.fxTypeList();
  ASSERT_NE(list.getCodes(), nullptr);
  EXPECT_EQ(list.getCount(), 14);
  EXPECT_EQ(list.getWidth(), 15);
  // Fourteen codes padded to 15 characters each. "DELAY PING PONG" fills its field exactly, which
  // is why no blank separates it from "DELAY STEREO".
  EXPECT_EQ(std::string(list.getCodes()),
            "CHORUS 1       CHORUS 2       COMPRESSOR     CRUSHER        DELAY (MOD)    DELAY PING PONG"
            "DELAY STEREO   EQ (PARAM.)    FILTER         FLANGER        GATOR          PHASER         "
            "REVERB         WAH-WAH        ");
  EXPECT_EQ(str(0, G::fxTypeIndex(0)), "CHORUS 2       ");
  // Input text needs no padding, and several spellings may lead to one value: "WAH-WAH" and
  // "Wah-Wah" both give 13.
  struct Case { const char* text; int value; };
  const Case cases[] = {{"CHORUS 1", 0},  {"COMPRESSOR", 2}, {"DELAY PING PONG", 5}, {"Ping Pong", 5},
                        {"Stereo Delay", 6}, {"Param-EQ", 7},  {"WAH-WAH", 13},         {"Wah-Wah", 13},
                        {"Delay", 4}};
  for (const Case& c : cases) {
    glo.setText(0, G::fxTypeIndex(1), c.text);
    EXPECT_EQ(glo.getValue(0, G::fxTypeIndex(1)), c.value) << c.text;
  }
  // The loop above left this slot at 4 ("Delay"), so reading 3 proves that unknown text resets to
  // the default instead of keeping the old value.
  glo.setText(0, G::fxTypeIndex(1), "NO SUCH EFFECT");
  EXPECT_EQ(glo.getValue(0, G::fxTypeIndex(1)), 3);  // the slot's default
}

// Writes copy 0 and reads it back into copy 1. The values differ from the defaults, so a read that
// did nothing would fail; Voices, for example, is 0 against a default of 10.
TEST_F(GloFixture, ChunkRoundTripsEnumerationTextsAndBothStrings) {
  declare(2);
  glo.setValue(0, G::Voices, 0);
  glo.setText(0, G::fxTypeIndex(4), "Reverb");
  glo.setString(0, G::SoundBankId, "17");
  glo.setString(0, G::SoundId, "0000000000001234;2636019300504242");
  glo.setValue(0, G::MainVol, -121);
  // Taken after both strings are set; the write and the read must then each report exactly this
  // many bytes.
  const int32_t size = glo.copyChunkSize(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  ASSERT_EQ(glo.writeCopyChunk(bytes.data(), size, 0), size);
  ASSERT_EQ(glo.getParaSet()->readCopyChunk(bytes.data(), size, 1), size);
  EXPECT_EQ(glo.getValue(1, G::Voices), 0);
  EXPECT_EQ(glo.getValue(1, G::fxTypeIndex(4)), 12);
  EXPECT_EQ(str(1, G::SoundBankId), "17");
  EXPECT_EQ(str(1, G::SoundId), "0000000000001234;2636019300504242");
  // The minimum of -121 means minus infinity, so the gain is exactly zero and not merely a very
  // small number.
  EXPECT_EQ(glo.getGain(1, G::MainVol), 0.0f);
  EXPECT_EQ(glo.getSoundSetId(), 17);
}

// ---- Fresh program: checksum field and sound-set id ------------------------------------------

TEST_F(GloFixture, AllChangedFillsEmptyIdsOnceFromTheFirstProgramStore) {
  declare();
  StoreSource source;
  source.setBytes({0x01, 0x02, 0x03});
  glo.setPlugin(&source);
  glo.parameterChanged(0, 3);  // a single change is not handled here
  EXPECT_EQ(str(0, G::SoundId), "");
  // Index -1 means that everything changed, and this is the call that fills empty ids.
  glo.parameterChanged(0, -1);
  // Eleven zeros and the five-digit checksum give 16 characters, the same length as a later
  // history entry. Bytes 01 02 03 sum to 0x0201 + 0x03 = 516.
  EXPECT_EQ(str(0, G::SoundId), "0000000000000516");
  EXPECT_EQ(str(0, G::SoundBankId), "0");
  EXPECT_EQ(glo.getSoundSetId(), 0);
  // Filled ids stay.
  source.setBytes({0xFF});
  // The new store would give 00255, so the unchanged id shows that a filled field is not computed
  // again.
  glo.parameterChanged(0, -1);
  EXPECT_EQ(str(0, G::SoundId), "0000000000000516");
}

TEST_F(GloFixture, AllChangedLeavesSoundIdWithoutPluginAndEverythingWhileDisabled) {
  declare();
  glo.parameterChanged(0, -1);
  EXPECT_EQ(str(0, G::SoundId), "");
  EXPECT_EQ(str(0, G::SoundBankId), "0");
  // Empties the bank id that the previous call filled with "0", so that the disabled case can show
  // it staying empty.
  glo.setString(0, G::SoundBankId, "");
  StoreSource source;
  glo.setPlugin(&source);
  glo.disable();
  glo.parameterChanged(0, -1);
  EXPECT_EQ(str(0, G::SoundId), "");
  EXPECT_EQ(str(0, G::SoundBankId), "");
  // An empty bank id reads as -1, which keeps it distinct from the valid id 0.
  EXPECT_EQ(glo.getSoundSetId(), -1);
}

TEST_F(GloFixture, FreshProgramGetsTheChecksumOfItsStoredChunk) {
  declare();
  const int32_t size = glo.copyChunkSize(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The chunk is captured while both ids are still empty, because filling them afterwards changes
  // what a new chunk would contain.
  ASSERT_EQ(glo.writeCopyChunk(bytes.data(), size, 0), size);
  StoreSource source;
  source.setBytes(bytes);
  glo.setPlugin(&source);
  uint32_t sum = 0;
  // Recomputes the checksum independently: bytes at even positions count once and those at odd
  // positions 256 times, which equals adding little-endian 16-bit words. Any wrap of the 32-bit
  // sum does no harm, since 65536 divides 2^32.
  for (size_t i = 0; i < bytes.size(); ++i) sum += bytes[i] * ((i % 2) != 0 ? 256u : 1u);
  char expected[24];
  std::snprintf(expected, sizeof expected, "00000000000%05u", sum % 65536u);
  glo.parameterChanged(0, -1);
  EXPECT_EQ(str(0, G::SoundId), expected);
}

struct ChecksumCase {
  std::vector<uint8_t> bytes;
  // False leaves the source without a store, and bytes is then ignored.
  bool store;
  const char* text;
};

// A trailing odd byte counts as the low half of a word. FF FF 01 is 65535 + 1 = 65536, which wraps
// to 00000.
TEST(VeltraneGloChecksum, SumsLittleEndianWordsModulo65536) {
  const ChecksumCase cases[] = {
      {{0x01, 0x02, 0x03}, true, "00516"},
      {{0xFF, 0xFF}, true, "65535"},
      {{0xFF, 0xFF, 0x01}, true, "00000"},  // wraps
      {{0x00, 0x01, 0x00, 0x01}, true, "00512"},
      {{}, false, "00000"},                 // no store
  };
  for (const ChecksumCase& c : cases) {
    G glo;
    StoreSource source;
    if (c.store) source.setBytes(c.bytes);
    glo.setPlugin(&source);
    EXPECT_EQ(glo.chunkChecksum(), c.text);
  }
  // A part with no plugin at all gives the same zero text as a plugin without a store.
  G alone;
  EXPECT_EQ(alone.chunkChecksum(), "00000");
  // A null pointer yields 0 even when the length is not zero.
  EXPECT_EQ(G::programChecksum(nullptr, 4), 0);
}

// ---- Sound-id history -------------------------------------------------------------------------

struct EntryCase {
  int64_t seconds;
  // Already scaled to at most five digits, as soundIdRandom returns it; it fills the last five
  // characters of the field.
  int32_t random;
  const char* field;
};

// A field is two year digits, three day digits, hhmmss and five random digits. The day number is
// whole days since 1970 less 365 per year, so leap days pile up: 1797190205 s is 20800 days, and
// 20800 - 56 * 365 = 360. For the same reason 1 January 2040 gives 017.
TEST(VeltraneGloHistory, EntryFieldsFromTimeAndRandom) {
  const EntryCase cases[] = {
      {1797190205, 4242, "2636019300504242"},   // 2026-12-13 19:30:05 UTC
      {0, 0, "0000000000000000"},               // 1970: the year count stays 0
      {2147483647, 99999, "3803503140799999"},  // the last second a signed 32-bit count holds
      {2147483648, 1, "3803503140800001"},      // one second later, 2038-01-19 03:14:08
      {2208988800, 7, "4001700000000007"},      // 2040-01-01 00:00:00
      {4294967296, 5, "0607006281600005"},      // 2106: past an unsigned 32-bit count; two year digits wrap
  };
  for (const EntryCase& c : cases) EXPECT_EQ(G::soundIdEntry(c.seconds, c.random), c.field) << c.seconds;
  EXPECT_EQ(G::soundIdRandom(0), 0);
  // Scales 0..32767 onto 0..99999 and drops the fraction: 16384 * 99999 / 32767 is about 50001.02,
  // giving 50001.
  EXPECT_EQ(G::soundIdRandom(32767), 99999);
  EXPECT_EQ(G::soundIdRandom(16384), 50001);
}

TEST(VeltraneGloHistory, AppendsToAHistory) {
  std::string history = "0000000000001234";
  G::appendSoundId(history, 1797190205, 4242);
  EXPECT_EQ(history, "0000000000001234;2636019300504242");
}

int64_t after2038() { return 2208988800; }  // 2040-01-01 00:00:00 UTC

TEST(VeltraneGloHistory, EntryForNowSurvives2038) {
  plat::setWallClockSource(after2038);
  std::string history = "0000000000000516";
  G::appendSoundId(history);
  // Restores the real clock before the first ASSERT, so an early return cannot leave the fake time
  // in place for later tests. The unixSeconds check at the end relies on this too.
  plat::setWallClockSource(nullptr);
  const std::vector<std::string> f = fieldsOf(history);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].size(), 16u);
  // Year 40, day 017 and time 000000 are fixed by the fake clock; the last five digits are random
  // and are left out.
  EXPECT_EQ(f[1].substr(0, 11), "40017000000");
  // The real wall clock is a 64-bit count past 2023.
  EXPECT_GT(plat::unixSeconds(), int64_t{1700000000});
}

TEST(VeltraneGloHistory, LongHistoryKeepsTwelveFieldsAtEachEnd) {
  std::string history = "0000000000000001";
  // One starting field plus 23 appended ones makes 24. Each gets its own second and random number,
  // so a misplaced field shows up in the comparisons.
  for (int k = 1; k < 24; ++k) G::appendSoundId(history, 1797190205 + k, k);
  std::vector<std::string> f = fieldsOf(history);
  ASSERT_EQ(f.size(), 24u);  // 24 fields are kept whole
  const std::vector<std::string> before = f;

  // The 25th real entry triggers the shortening: field 12 gives way to "...", so the size is 12 +
  // 1 + 12 = 25.
  G::appendSoundId(history, 1797190205 + 24, 24);
  f = fieldsOf(history);
  ASSERT_EQ(f.size(), 25u);
  EXPECT_EQ(history.front(), '0');
  EXPECT_EQ(f[12], "...");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], before[i]);
  for (int i = 13; i < 24; ++i) EXPECT_EQ(f[i], before[i]);  // fields 13..23, then the new one
  EXPECT_EQ(f[24], G::soundIdEntry(1797190205 + 24, 24));

  // The marker is not counted as an entry or doubled. The first twelve fields stay, the last
  // twelve move up by one, and the size remains 25.
  G::appendSoundId(history, 1797190205 + 25, 25);
  const std::vector<std::string> g = fieldsOf(history);
  ASSERT_EQ(g.size(), 25u);
  EXPECT_EQ(g[12], "...");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g[i], before[i]);
  for (int i = 13; i < 24; ++i) EXPECT_EQ(g[i], f[i + 1]);  // the oldest of the last 12 is gone
  EXPECT_EQ(g[24], G::soundIdEntry(1797190205 + 25, 25));
}

TEST_F(GloFixture, AppendSoundIdEntryWritesCopyZero) {
  declare(2);
  glo.setString(0, G::SoundId, "0000000000001234");
  plat::setWallClockSource([]() -> int64_t { return 1797190205; });
  glo.appendSoundIdEntry();
  plat::setWallClockSource(nullptr);
  const std::vector<std::string> f = fieldsOf(str(0, G::SoundId));
  ASSERT_EQ(f.size(), 2u);
  // Only year, day and time are compared, since this overload draws its own random digits.
  EXPECT_EQ(f[1].substr(0, 11), "26360193005");
  EXPECT_EQ(str(1, G::SoundId), "");
}

// The id is kept as decimal text in the bank id string of copy 0, so text that is empty or not a
// number reads back as -1.
TEST_F(GloFixture, SoundSetIdAccessors) {
  declare();
  EXPECT_EQ(glo.getSoundSetId(), -1);
  glo.setSoundSetId(4711);
  EXPECT_EQ(str(0, G::SoundBankId), "4711");
  EXPECT_EQ(glo.getSoundSetId(), 4711);
  glo.setString(0, G::SoundBankId, "none");
  EXPECT_EQ(glo.getSoundSetId(), -1);
}

}  // namespace

}  // namespace veltrane_glo_test
