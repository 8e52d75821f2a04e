// The import mapper on the product's own parts: its entry point, the routing a global record
// leaves, the global record's pass onto the sound, the log, and the faults it must not have.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "import/Mapper_c.h"
#include "platform/os/Settings.h"
#include "shell/ProgramStore.h"
#include "tests/import/SisterRecord.h"
#include "tests/instrument/OpenedProduct.h"
#include "tools/testhost/TestHost.h"

namespace mapper_test {

namespace {

namespace fs = std::filesystem;
using G = DumelornGlo_c;

// A file that doesn't exist gives an empty vector, because getline fails at once. That lets a test
// that expects no log messages pass when no log was written.
std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The subject and message of a log line of the form "%5d %-40s <%s>".
bool splitLogLine(const std::string& line, std::string& subject, std::string& message) {
  // The lazy `{40,}?` takes at least 40 characters of subject and then stops at the first " <", so
  // padding stays in the subject and a "<" inside the message stays in the message. The regex
  // can't tell padding from a bare number, hence the separate check that the first group has at
  // least five characters: "    3" passes, "3" doesn't.
  static const std::regex form(R"(^( *-?[0-9]+) (.{40,}?) <(.*)>$)");
  std::smatch m;
  if (!std::regex_match(line, m, form) || m[1].length() < 5) return false;
  subject = m[2];
  message = m[3];
  return true;
}

// Fixture that calls the mapper of an opened product directly and reads the results back from the
// engine's parameters, the routing and a log folder named after the running test. Several map
// calls in one test share the same log and the same begun program.
class MapperOnProduct : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    logFolder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mapper().setLogFolder(PathName_c(logFolder.string()));
    // The tests call mapPreset without going through setChunk, so the fixture has to begin the
    // program itself. It does so once per test, not before each map call.
    mapper().beginProgram();
  }
  Mapper_c& mapper() { return synth->mapper(); }
  // Hands the whole buffer to mapPreset and returns its result: the number of bytes consumed, or
  // -1 on refusal.
  int32_t map(const Bytes& b, int32_t id = G::kPartId) {
    return mapper().mapPreset(id, 0, b.data(), static_cast<int32_t>(b.size()), 0);
  }
  int32_t glo(int i) { return synth->globals().getValue(0, i); }
  int32_t gen(int i) { return synth->tone(0).generator.getValue(0, i); }
  // Rereads the whole log on each call, so the result holds the messages of every map so far in
  // the test. A malformed line fails the test but still adds an empty entry, which keeps the count
  // equal to the number of lines.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const std::string& l : lines(logFolder / "Mapper.log")) {
      std::string subject, message;
      EXPECT_TRUE(splitLogLine(l, subject, message)) << l;
      out.push_back(message);
    }
    return out;
  }
  // Every value of the parts the global record writes.
  std::vector<int32_t> engineValues() {
    // Values go in by part and then by index, so two snapshots can be compared with == to show
    // that nothing moved. The casts give the braced list one element type, which the range-for
    // needs. Only tone 0 and its first LFO are covered.
    std::vector<int32_t> v;
    for (Part_c* p : {static_cast<Part_c*>(&synth->globals()), static_cast<Part_c*>(&synth->matrix()),
                      static_cast<Part_c*>(&synth->tone(0).generator), static_cast<Part_c*>(&synth->tone(0).lfo[0])})
      for (int i = 0; i < p->getParaSet()->getCount(); ++i) v.push_back(p->getValue(0, i));
    return v;
  }
  fs::path logFolder;
};

}  // namespace

TEST(Mapper, RefusesEverythingBeforeInit) {
  Mapper_c m;
  const Bytes b = GlobalRecord().bytes();
  EXPECT_EQ(m.mapPreset(G::kPartId, 0, b.data(), static_cast<int32_t>(b.size()), 0), -1);
  EXPECT_EQ(m.routing().slotGenerator[0], -1);
}

// Each function rewrites its text in place and leaves a text it doesn't know as it was. Matching
// covers the padding too: "Velocity" without its trailing spaces is returned unchanged. Case is
// ignored, as "note PLAYED lin " shows.
TEST(Mapper, TranslationTables) {
  struct Case {
    void (*f)(std::string&);
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {Mapper_c::translateMatrixSource, "Aftertouch(mono)", "Aftertouch    "},
      {Mapper_c::translateMatrixSource, "BreathController", "un-map-able   "},
      {Mapper_c::translateMatrixSource, "CC17 Controller ", "CC17 Controller "},
      {Mapper_c::translateMatrixSource, "note PLAYED lin ", "Note          "},
      {Mapper_c::translateMatrixSource, "Velocity", "Velocity"},  // length counts
      {Mapper_c::translateMatrixDestination, "Pulsewidth Osc 3", "Osc 3    $Symmetry  "},
      {Mapper_c::translateMatrixDestination, "Matrix$Depth 2  ", "Matrix   $Depth 2   "},
      {Mapper_c::translateMatrixDestination, "Main $Filter Bal", "Main $Filter Bal"},
      {Mapper_c::translateEffectType, " StDelay      ", "DELAY STEREO   "},
      {Mapper_c::translateEffectType, " Chorus 2     ", "CHORUS 2       "},
      {Mapper_c::translateEffectType, " Gator        ", "GATOR          "},
      {Mapper_c::translateEffectType, " lofi         ", "CRUSHER        "},
      {Mapper_c::translateEffectType, " Nothing      ", " Nothing      "},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    c.f(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
  // A negative balance favours filter 0 and a positive one filter 1. At either end the favoured
  // filter gains 30 and the other gets kSilentOffset; in the middle the level stays at 0.
  EXPECT_EQ(Mapper_c::balanceToLevel(0, 0), 0);
  EXPECT_EQ(Mapper_c::balanceToLevel(100, 1), 30);
  EXPECT_EQ(Mapper_c::balanceToLevel(-100, 0), 30);
  EXPECT_EQ(Mapper_c::balanceToLevel(100, 0), Mapper_c::kSilentOffset);
  EXPECT_EQ(Mapper_c::balanceToLevel(-100, 1), Mapper_c::kSilentOffset);
}

TEST_F(MapperOnProduct, EntryPointResults) {
  const Bytes b = GlobalRecord().bytes();
  EXPECT_EQ(map(b), static_cast<int32_t>(b.size()));
  // An id the mapper has no use for, a buffer of 11 bytes and a null pointer are all refused with
  // -1 rather than with a count of 0.
  EXPECT_EQ(map(b, partId("SYG3")), -1);
  EXPECT_EQ(mapper().mapPreset(G::kPartId, 0, b.data(), 11, 0), -1);
  EXPECT_EQ(mapper().mapPreset(G::kPartId, 0, nullptr, 100, 0), -1);
  // A module record is read into its module and consumed.
  const Bytes lfo = SisterRecord(AdvLFO_c::kPartId, 2).value(200).value(1).text("Noise ").bytes();
  EXPECT_EQ(map(lfo, AdvLFO_c::kPartId), static_cast<int32_t>(lfo.size()));
  // Fields land in the order they were written, 200 at index 0, 1 at index 1 and the text at index
  // 2, where "Noise " is stored as entry number 4.
  EXPECT_EQ(mapper().module(AdvLFO_c::kPartId)->getValue(0, 2), 4);
}

// Pins what an untouched GlobalRecord maps to. The other tests set only the fields they vary and
// rely on these results for the rest, such as generator 0 being on and a filter volume of -30.
TEST_F(MapperOnProduct, DefaultGlobalRecord) {
  const Bytes b = GlobalRecord().bytes();
  ASSERT_EQ(map(b), static_cast<int32_t>(b.size()));
  const Mapper_c::Routing& r = mapper().routing();
  EXPECT_EQ(r.slotGenerator[0], 0);
  EXPECT_EQ(r.slotFilter[0], 0);
  // -1 marks an unused slot. One generator on one filter takes slot 0 alone.
  EXPECT_EQ(r.slotGenerator[1], -1);
  EXPECT_TRUE(r.generatorOn[0]);
  EXPECT_EQ(r.generatorType[0], 1);
  EXPECT_EQ(r.filterType[0], 1);
  EXPECT_TRUE(r.filterOn[0]);
  EXPECT_FALSE(r.filterOn[1]);
  EXPECT_TRUE(r.envelopeIsAdsfr[7]);
  EXPECT_EQ(glo(VeltraneGlo_c::MainVol), -30);
  EXPECT_EQ(glo(VeltraneGlo_c::Voices), 13);  // "all": every voice we have
  EXPECT_EQ(glo(VeltraneGlo_c::Exactness), 100);
  EXPECT_EQ(glo(VeltraneGlo_c::VelToVol), 100);
  EXPECT_EQ(glo(VeltraneGlo_c::fxTypeIndex(0)), VeltraneGlo_c::DelayMod);
  EXPECT_EQ(glo(VeltraneGlo_c::fxTypeIndex(1)), VeltraneGlo_c::Chorus1);
  EXPECT_EQ(glo(VeltraneGlo_c::fxRouteIndex(0)), 1);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(glo(VeltraneGlo_c::PitchBendToFilter + f), 0);
  EXPECT_EQ(gen(5), 1);      // Osc On/Off of slot 0
  EXPECT_EQ(gen(125), -30);  // Fil Volume
  EXPECT_EQ(gen(77), 1);     // Fil On/Bypass
  EXPECT_EQ(gen(133), 0);    // Fil Route 1: "FX 1"
  EXPECT_EQ(gen(141), -100);
  EXPECT_EQ(gen(89), 100);   // Fil Env Depth
  EXPECT_TRUE(messages().empty());
}

TEST_F(MapperOnProduct, FourDualGeneratorsFillEverySlotAndLog) {
  GlobalRecord rec;
  // Route 2 sends a generator to both filters, which costs two slots each, so four generators take
  // 4 x 2 = 8.
  for (int n = 0; n < 4; ++n) rec.set(G::genOn(n), 1).set(G::genRoute(n), 2);
  map(rec.bytes());
  const Mapper_c::Routing& r = mapper().routing();
  // Slots are handed out generator by generator, filter 0 before filter 1: generator 1 gets slots
  // 2 and 3, for example.
  const int gens[8] = {0, 0, 1, 1, 2, 2, 3, 3}, fils[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(r.slotGenerator[j], gens[j]) << j;
    EXPECT_EQ(r.slotFilter[j], fils[j]) << j;
  }
  const std::vector<std::string> expected = {
      "Manual Check: Osc routing to two filters ...", "Manual Check: Osc routing to two filters ...",
      "Manual Check: Osc routing to two filters ...", "Manual Check: Osc routing to two filters ...",
      "Too complex Gen Fil Routing to map. Mapping unsuccessful."};
  // The whole list is compared, so order and number count: one message for each doubled generator,
  // then the one about complexity.
  EXPECT_EQ(messages(), expected);
}

TEST_F(MapperOnProduct, LogLinesHaveTheirExactForm) {
  mapper().setLogSubject("Bank 3\\Pad 12.fxp");
  map(GlobalRecord().set(G::varRoute(0), 0).bytes());
  const std::vector<std::string> all = lines(logFolder / "Mapper.log");
  ASSERT_EQ(all.size(), 1u);
  // Five columns of seconds, a space, forty of subject and another space make 47 characters before
  // the "<". The size is asserted first because the next checks index into the line.
  const std::string& line = all[0];
  // Seconds right-aligned in five columns, the subject left-aligned in forty.
  ASSERT_GE(line.size(), 47u);
  EXPECT_EQ(line[5], ' ');
  // A non-blank fifth column shows that the number is right-aligned, since a left-aligned short
  // number would leave a space here.
  EXPECT_NE(line[4], ' ');
  std::string subject, message;
  ASSERT_TRUE(splitLogLine(line, subject, message));
  // The subject is 17 characters long, so 23 spaces of padding must follow.
  EXPECT_EQ(subject, "Bank 3\\Pad 12.fxp" + std::string(40 - 17, ' '));
  EXPECT_EQ(message, "Fil 1 into Fil2 Routing to map. Not supported. Mapping unsuccessful.");
}

// The generator is switched on explicitly, yet its type alone makes the mapper treat it as off,
// and so it gets no slot.
TEST_F(MapperOnProduct, AudioInputIsOff) {
  map(GlobalRecord().set(G::genType(0), " Audio Input  ").set(G::genOn(0), 1).bytes());
  EXPECT_FALSE(mapper().routing().generatorOn[0]);
  EXPECT_EQ(mapper().routing().slotGenerator[0], -1);
}

TEST_F(MapperOnProduct, ModulatorAmounts) {
  // Generator 0 modulates generator 1 at 0 dB: AM 1000, FM 1000 / 24.
  for (int route : {3, 4}) {
    map(GlobalRecord().set(G::genRoute(0), route).set(G::genVolume(0), 0).set(G::genOn(1), 1).bytes());
    SCOPED_TRACE(route);
    // The + 1 picks the modulated generator's slot. 1000 / 24 is 41.67, and the integer result
    // drops the fraction to 41.
    EXPECT_EQ(gen(61 + 1), route == 4 ? 1000 : 41);
    EXPECT_EQ(gen(53 + 1), route == 4 ? 0 : 1);  // " AM " is entry 0, " FM " entry 1
    EXPECT_EQ(gen(57 + 1), 0);                   // "Osc 1"
    // The modulator's own slot goes to the lowest level, so it acts on generator 1 without
    // sounding itself. The minimum is read from the parameter's descriptor instead of being
    // written as a number.
    EXPECT_EQ(gen(125), synth->tone(0).generator.getParaSet()->getDesc(125)->min);
  }
  // A generator at its silent volume gives its slot the lowest level.
  map(GlobalRecord().set(G::genVolume(0), -211).bytes());
  EXPECT_EQ(gen(125), synth->tone(0).generator.getParaSet()->getDesc(125)->min);
}

TEST_F(MapperOnProduct, FailedRouteChangesNothing) {
  // Generator 0 modulates generator 1, which is off: no slot to modulate.
  map(GlobalRecord().set(G::genOn(1), 1).bytes());  // a routing to keep
  // A copy, not a reference, so that the second map can't alter what it is compared with.
  const Mapper_c::Routing before = mapper().routing();
  const std::vector<int32_t> engine = engineValues();
  GlobalRecord bad;
  // The record also carries a new main volume, LfoPerm and a matrix row, so writing any of these
  // before the route is refused would show up in the engine snapshot.
  bad.set(G::genRoute(0), 3).set(G::genOn(1), 0).set(G::MainVol, 10).set(G::LfoPerm, 1);
  bad.set(G::ModSource, "Velocity        ").set(G::ModDest, "Osc 1$Pitch     ").set(G::ModAmount, 5000);
  EXPECT_EQ(map(bad.bytes()), -1);
  EXPECT_EQ(engineValues(), engine);
  for (int j = 0; j < Mapper_c::kSlotEntries; ++j) {
    EXPECT_EQ(mapper().routing().slotGenerator[j], before.slotGenerator[j]);
    EXPECT_EQ(mapper().routing().slotFilter[j], before.slotFilter[j]);
  }
}

TEST_F(MapperOnProduct, FilterTypesAndBalance) {
  // The type is found by its padded text, not by a number: the two names give types 0 and 2, while
  // the default record gives 1.
  map(GlobalRecord().set(G::varType(0), "      Murvex    ").set(G::varType(1), " Scream         ").bytes());
  EXPECT_EQ(mapper().routing().filterType[0], 0);
  EXPECT_EQ(mapper().routing().filterType[1], 2);
  // Generator 0 on filter 0, generator 1 on filter 1, balance all the way to filter 1.
  map(GlobalRecord().set(G::genOn(1), 1).set(G::genRoute(1), 1).set(G::VarBalance, 100).bytes());
  EXPECT_EQ(gen(125), synth->tone(0).generator.getParaSet()->getDesc(125)->min);
  // The default filter volume of -30 plus the 30 that balanceToLevel(100, 1) returns gives 0. Slot
  // 0 got kSilentOffset and ended at the parameter's minimum.
  EXPECT_EQ(gen(126), -30 + 30);
}

TEST_F(MapperOnProduct, VoicesAndMainVolumeByTheirMeaning) {
  struct Case {
    const char* voices;
    int legato;
    int32_t expected;
  };
  // Our list: mono, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32.
  const Case voices[] = {{" 1  ", 1, 0}, {" 1  ", 0, 1}, {"  6 ", 0, 6}, {"  7 ", 0, 7},
                         {"  9 ", 0, 8}, {" 12 ", 0, 9}, {" all", 0, 13}};
  // The text is mapped to an index in our list, not to a count. A count we lack takes the next
  // larger one: 7 becomes 8 voices at index 7, and 9 becomes 10 at index 8. One voice becomes mono
  // only with legato on.
  for (const Case& c : voices) {
    map(GlobalRecord().set(G::Voices, c.voices).set(G::EnvLegato, c.legato).bytes());
    EXPECT_EQ(glo(VeltraneGlo_c::Voices), c.expected) << c.voices << c.legato;
  }
  const ParaDesc_c& ours = *synth->globals().getParaSet()->getDesc(VeltraneGlo_c::MainVol);
  // Only -151 becomes our minimum, which is silence. Quiet but audible values from -150 to -121
  // are raised to one step above it, so they don't fall silent, and from -100 up the tested values
  // pass unchanged.
  const int32_t volumes[][2] = {{-151, ours.min}, {-150, ours.min + 1}, {-121, ours.min + 1},
                                {-100, -100},    {10, 10},             {30, 30}};
  for (const auto& v : volumes) {
    map(GlobalRecord().set(G::MainVol, v[0]).bytes());
    EXPECT_EQ(glo(VeltraneGlo_c::MainVol), v[1]) << v[0];
  }
  EXPECT_GT(synth->globals().getGain(0, VeltraneGlo_c::MainVol), 0.0f);
}

TEST_F(MapperOnProduct, MatrixRowsAndDepthRenumbering) {
  GlobalRecord rec;
  rec.set(G::ModSource + 0, "Aftertouch(mono)").set(G::ModDest + 0, "Osc 1$Pitch     ").set(G::ModAmount + 0, 3000);
  // An amount of 0 drops the row, and the rows after it move up: source rows 2 and 3 arrive as 1
  // and 2.
  rec.set(G::ModSource + 1, "LFO 1           ").set(G::ModDest + 1, "Osc 2$Pitch     ").set(G::ModAmount + 1, 0);
  rec.set(G::ModSource + 2, "Velocity        ").set(G::ModDest + 2, "Matrix$Depth 1  ").set(G::ModAmount + 2, -2000);
  rec.set(G::ModSource + 3, "Velocity        ").set(G::ModDest + 3, "Matrix$Depth 2  ").set(G::ModAmount + 3, 100);
  map(rec.bytes());
  auto text = [&](int i) {
    std::string t;
    synth->matrix().getString(0, i, t);
    return t;
  };
  VeltraneMatrix_c& m = synth->matrix();
  EXPECT_EQ(m.getValue(0, Matrix_c::kAmountParam + 0), 3000);
  EXPECT_EQ(m.getValue(0, Matrix_c::kAmountParam + 1), -2000);
  EXPECT_EQ(m.getValue(0, Matrix_c::kAmountParam + 2), 100);
  EXPECT_EQ(text(Matrix_c::kSourceParam + 0), "Aftertouch    ");
  // Depth numbers count from 1. Depth 1 means source row 0, which kept its place, so the number
  // stays. Depth 2 means source row 1, which was dropped, so the reference becomes Depth 0.
  EXPECT_EQ(text(Matrix_c::kDestParam + 1), "Matrix   $Depth 1");
  EXPECT_EQ(text(Matrix_c::kDestParam + 2), "Matrix   $Depth 0");
  EXPECT_TRUE(messages().empty());

  GlobalRecord full;
  // No amount is 0 here, so no row is dropped and all 24 need a place. The log was empty before
  // this map, so the single message must come from it.
  for (int i = 0; i < 24; ++i)
    full.set(G::ModSource + i, "Velocity        ").set(G::ModDest + i, "Osc 1$Pitch     ").set(G::ModAmount + i, 1);
  map(full.bytes());
  EXPECT_EQ(messages(), std::vector<std::string>{"Manual Check: All Veltrane Matrix Slots used"});
}

TEST_F(MapperOnProduct, RoutingIsResetForEachProgram) {
  map(GlobalRecord().set(G::genOn(1), 1).bytes());
  // Makes sure there is a routing to lose; otherwise the checks below would pass without any
  // reset.
  ASSERT_EQ(mapper().routing().slotGenerator[1], 1);
  // The next program has no global record: its module records see no routing.
  Bytes lfoOnly = packedProgram(SisterRecord(AdvLFO_c::kPartId).value(200).value(1).text("Noise ").bytes());
  // Goes through setChunk rather than map, because the reset belongs to loading a program and not
  // to mapping a record. The cast is needed since setChunk takes a pointer to non-const data.
  ASSERT_GT(synth->setChunk(const_cast<uint8_t*>(lfoOnly.data()), static_cast<VstInt32>(lfoOnly.size()), true), 0);
  for (int j = 0; j < Mapper_c::kSlotEntries; ++j) EXPECT_EQ(mapper().routing().slotGenerator[j], -1);
  EXPECT_FALSE(mapper().routing().generatorOn[0]);
}

TEST_F(MapperOnProduct, ShortRecordDoesNotInheritTheLastProgram) {
  // 91 differs from the default of 100, so a value left over from this program can't be mistaken
  // for the default.
  map(GlobalRecord().set(G::Exactness, 91).bytes());
  ASSERT_EQ(glo(VeltraneGlo_c::Exactness), 91);
  // A record of an older, shorter table: the next program begins with the table's defaults.
  Bytes shortRecord = packedProgram(GlobalRecord().bytes(100));
  ASSERT_GT(synth->setChunk(const_cast<uint8_t*>(shortRecord.data()), static_cast<VstInt32>(shortRecord.size()), true), 0);
  EXPECT_EQ(glo(VeltraneGlo_c::Exactness), 100);
}

TEST(MapperLog, FallsBackToTheUserSettingsFolder) {
  const fs::path user = scratchFolder("MapperLogUser");
#ifdef _WIN32
  // The user's settings folder on Windows is "%APPDATA%\Tarnwel".
  const wchar_t* kept = _wgetenv(L"APPDATA");
  // Copied into a string before the variable is changed, since the pointer from _wgetenv may not
  // stay valid after that. The null test covers a machine where APPDATA isn't set.
  const std::wstring keptAppData = kept != nullptr ? kept : L"";
  _wputenv_s(L"APPDATA", user.wstring().c_str());
  const fs::path log = user / "Tarnwel" / "Mapper.log";
#else
  plat::settings::setRootsForTesting(user.string(), (user / "machine").string());
  // Here the replaced root is itself the settings folder, so the log lies directly in it, without
  // the product's subfolder.
  const fs::path log = user / "Mapper.log";
#endif
  Mapper_c m;
  m.init(MapperTargets{});  // no plug-in: no folder of its own
  m.setLogSubject("x");
  // Must run while the settings folder is redirected, or the line would go to the real user's log.
  m.writeMapperLog("first");
#ifdef _WIN32
  _wputenv_s(L"APPDATA", keptAppData.c_str());
#else
  // Undone before the assertions, because a failing ASSERT returns from the test and would leave
  // the redirection in place for later tests. The log's path was worked out earlier and still
  // holds.
  plat::settings::setRootsForTesting("", "");
#endif
  const std::vector<std::string> all = lines(log);
  ASSERT_EQ(all.size(), 1u);
  std::string subject, message;
  ASSERT_TRUE(splitLogLine(all[0], subject, message));
  EXPECT_EQ(subject, "x" + std::string(39, ' '));
  EXPECT_EQ(message, "first");
}

// End to end: a sister preset's program given to the built plug-in maps onto its globals.
TEST(MapperHost, SisterProgramThroughSetChunk) {
  vhost::TestHost host;
  ASSERT_TRUE(host.load(VELTRANE_PLUGIN_PATH)) << host.error();
  host.start(44100.0f, 256);
  GlobalRecord rec;
  rec.set(G::MainVol, -135).set(G::Exactness, 95).set(G::effType(0), " Flanger      ").set(G::effOn(0), 1);
  Bytes program = rec.bytes();
  const Bytes lfo = SisterRecord(AdvLFO_c::kPartId, 1).value(200).value(1).text("Sine  ").bytes();
  // A program is a run of records placed end to end; here the global record comes first and the
  // LFO's follows.
  program.insert(program.end(), lfo.begin(), lfo.end());
  ASSERT_GT(host.setChunk(packedProgram(program), true), 0);
  const std::vector<uint8_t> saved = host.getChunk(true);
  ProgramCodec codec;
  const uint8_t* store = nullptr;
  const int32_t n = codec.decode(saved.data(), static_cast<int32_t>(saved.size()), &store);
  ASSERT_GT(n, 0);
  chunk::RecordWalker walk(store, n);
  chunk::Record r;
  // Without this flag a saved program that lacks the globals record would skip the value checks
  // and pass.
  bool found = false;
  while (walk.next(r)) {
    if (r.tag == VeltraneGlo_c::kPartId) {
      found = true;
      // Fields in order: Version, Main Vol., Voices (a text), Exactness.
      EXPECT_EQ(chunk::readWord(r.data + 16), -120);  // the quietest level, not silence
      // The voices text is stored as a length word at offset 20 and then its characters from
      // offset 24, so the next field starts at 24 plus that length. A text of 4 bytes would put
      // Exactness at 28.
      const int32_t g = chunk::readWord(r.data + 20);
      EXPECT_EQ(chunk::readWord(r.data + 24 + g), 95);
    }
    // Needed for every record, matching or not, to move the walker on to the next one.
    walk.advance();
  }
  EXPECT_TRUE(found);
}

}  // namespace mapper_test
