// The host-parameter map as the product fills it while it opens: entries across the whole table
// against their description (name, part, parameter, hidden, code, hint), the editor tags of the
// editor state against that part's own list of tags, whole-table checks (every entry filled,
// names that fit, duplicates only where intended), links, undo exclusions, special entries,
// entries of parts still to come, and the editor state's place outside programs.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/MemC_c.h"
#include "shell/BankChunk.h"
#include "voice/ECS3_c.h"
#include "instrument/HostParamTable.h"
#include "instrument/Veltrane_c.h"
#include "tests/instrument/OpenedProduct.h"

namespace host_param_table_test {

namespace {

using hostparams::Target;

// Checks the live host-parameter map of an opened synth against the static rows of
// `hostparams::table()` and against expectations written out here. `entry` reads the live side,
// `object` turns a row's target into the part the synth holds, and `declares` tells whether that
// part has the parameter at all. The first tests compare the description and bindings; the later
// ones set values through the map and read them back from the parts, then build and load a program
// to see that the editor state stays out of it.
class HostMap : public OpenedProduct {
 protected:
  const EPAS_c& entry(int i) const { return *synth->mapEntry(i); }
  // The object a target stands for, as the product holds it.
  Part_c* object(Target t, int instance, int type) {
    // Only the wave stores, envelopes, LFOs and effects use `instance`, and only effects use
    // `type`; for the other targets both are ignored. Parts that belong to a tone are taken from
    // tone 0.
    switch (t) {
      case Target::None: return nullptr;
      case Target::Generator: return &synth->tone(0).generator;
      case Target::WaveStore: return synth->waveStore(instance);
      case Target::Envelope: return &synth->tone(0).envelope[instance];
      case Target::Lfo: return &synth->tone(0).lfo[instance];
      case Target::Glide: return &synth->tone(0).glide;
      case Target::Globals: return &synth->globals();
      case Target::EditorState: return &synth->editorState();
      case Target::Matrix: return synth->registryRow(2 + 2).parts[0];
      // The effect type comes first here and the FX slot second, the reverse of their order in
      // `Spot` and in this method's own parameters.
      case Target::Effect: return synth->getEffectInstance(type, instance);
      case Target::MasterEq: return &synth->instrument().masterEq;
      case Target::Arpeggiator: return synth->instrument().sequencer(0);
      case Target::ChordMemory: return &synth->instrument().chordMemory();
      case Target::SynGlo: return &synth->synGlo();
      case Target::SynGloIns: return &synth->synGloIns();
      case Target::SysGlo: return &synth->sysGlo();
      case Target::Controllers: return synth->controllerTable();
      case Target::Tuning: return &synth->tuning();
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // that warns about unhandled enumerators can point here when a target is added.
    return nullptr;
  }
  // The null tests come first because the count is read through both pointers. A parameter of -1,
  // as rows without a target have, is never declared.
  static bool declares(const Part_c* p, int parameter) {
    return p != nullptr && p->getParaSet() != nullptr && parameter >= 0 && parameter < p->getParaSet()->getCount();
  }
};

// One expected row, checked on both sides: target, instance, type and parameter against the
// description, and name, hidden, code and hint against the live entry (code is its `copy`, hint
// its `valueHint`). Type is -1 for everything but effects, and parameter is -1 where the target is
// None. Indices follow the blocks of the map: the envelopes start at 112 and take 24 entries each,
// so the Attack of envelope 5 is 112 + 5 * 24 = 232.
struct Spot {
  int entry;
  const char* name;
  Target target;
  int instance;  // FX slot, envelope, LFO or wave store
  int type;      // effect type
  int parameter;
  bool hidden;
  int code;
  bool hint;
};

// Entries spread over the whole map, as the map's description gives them.
// clang-format off
const Spot kSpots[] = {
    {0, "Osc 1 On/Off", Target::Generator, 0, -1, 5, false, 0, false},
    {5, "Osc 1 X-Mod 1", Target::Generator, 0, -1, 61, false, 0, true},
    {7, "Osc 1 Wave-Mix", Target::WaveStore, 0, -1, 6, false, 0, true},
    {14, "Osc 1 Gain", Target::Generator, 0, -1, 49, false, 0, true},
    {22, "Osc 2 Wave-Mix", Target::WaveStore, 1, -1, 6, false, 0, true},
    {44, "Osc 3 Gain", Target::Generator, 0, -1, 51, false, 0, true},
    {59, "Osc 4 Gain", Target::Generator, 0, -1, 52, false, 0, true},
    {60, "Fil 1 On/Bypass", Target::Generator, 0, -1, 77, false, 0, false},
    {73, "Fil 2 On/Bypass", Target::Generator, 0, -1, 78, false, 0, false},
    {84, "Fil 2 LP Type", Target::Generator, 0, -1, 154, false, 0, false},
    {111, "Fil 4 Route Balance", Target::Generator, 0, -1, 144, false, 0, true},
    {112, "Amp 1 Env Attack", Target::Envelope, 0, -1, 1, false, 0, true},
    {124, "Amp 1 Env Sync", Target::Envelope, 0, -1, 13, false, 0, false},
    {129, "Amp 1 Env Sustain", Target::Envelope, 0, -1, 4, false, 0, true},
    {232, "Cut 2 Env Attack", Target::Envelope, 5, -1, 1, false, 0, true},
    {248, "Cut 2 Env Sync D", Target::Envelope, 5, -1, 16, false, 0, true},
    {399, "Main Env Release Curve", Target::Envelope, 11, -1, 12, false, 0, true},
    {400, "LFO 1 Sync", Target::Lfo, 0, -1, 3, false, 0, false},
    {403, "LFO 1 Mode", Target::Globals, 0, -1, 14, false, 0, false},
    {406, "LFO 1 Atack", Target::Lfo, 0, -1, 5, false, 0, true},
    {447, "LFO 5 Mode", Target::Globals, 0, -1, 18, false, 0, false},
    {454, "LFO 5 Smooth", Target::Lfo, 4, -1, 10, false, 0, true},
    {455, "Matrix Amount 1 ", Target::Matrix, 0, -1, 26, false, 0, false},
    {478, "Matrix Amount 24 ", Target::Matrix, 0, -1, 49, false, 0, false},
    {479, "Reserved", Target::Matrix, 0, -1, 26, true, -1, false},
    {502, "Reserved", Target::Matrix, 0, -1, 49, true, -1, false},
    {503, "Fx 1 On/Off", Target::Globals, 0, -1, 20, false, 0, false},
    {504, "Fx 1 Type", Target::Globals, 0, -1, 19, false, 0, false},
    {505, "Fx 1 Routing", Target::Globals, 0, -1, 22, false, 0, false},
    {506, "Delay Mod 1 Wet", Target::Effect, 0, 4, 12, false, 0, true},
    {507, "Delay Mod 1 Time", Target::Effect, 0, 4, 1, false, 0, false},
    {516, "Chorus 1 1 Wet", Target::Effect, 0, 0, 12, false, 0, true},
    {524, "Chorus 2 1 Wet", Target::Effect, 0, 1, 6, false, 0, true},
    {553, "Delay St 1 Wet", Target::Effect, 0, 6, 14, false, 0, true},
    {575, "Delay PP 1 Feedback Mode", Target::Effect, 0, 5, 12, false, 0, false},
    {605, "Gator 1 Wet", Target::Effect, 0, 10, 7, false, 0, true},
    {606, "Gator 1 Left", Target::Effect, 0, 10, 1, false, 0, false},
    {619, "Crush 1 Fil.Auto", Target::Effect, 0, 3, 10, false, 0, false},
    {620, "Fx 2 On/Off", Target::Globals, 0, -1, 24, false, 0, false},
    {622, "Fx 2 Routing", Target::Globals, 0, -1, 26, false, 0, false},
    {823, "WahWah 3 Wet", Target::Effect, 2, 13, 9, false, 0, true},
    {830, "Flanger 3 Wet", Target::Effect, 2, 9, 12, false, 0, true},
    {1088, "Fx 6 On/Off", Target::Globals, 0, -1, 40, false, 0, false},
    {1204, "Crush 6 Fil.Auto", Target::Effect, 5, 3, 10, false, 0, false},
    {1205, "Glide Time", Target::Glide, 0, -1, 3, false, -1, false},
    {1207, "Glide Curve", Target::Glide, 0, -1, 6, false, -1, true},
    {1210, "Glide to Pitch", Target::Globals, 0, -1, 43, false, -1, false},
    {1217, "Glide to Cutoff", Target::Globals, 0, -1, 50, false, -1, false},
    {1222, "Glide Bend", Target::Glide, 0, -1, 2, false, -1, true},
    {1223, "MasEQ On", Target::Globals, 0, -1, 61, false, -1, false},
    {1233, "MasEQ Hi Stages", Target::MasterEq, 0, -1, 10, false, -1, true},
    {1234, "Main Volume", Target::Globals, 0, -1, 1, false, -1, true},
    {1237, "Voices", Target::Globals, 0, -1, 2, false, -1, false},
    {1239, "Arp Velocity", Target::Arpeggiator, 0, -1, 6, false, -1, true},
    {1240, "-", Target::SynGlo, 0, -1, 5, false, 0, false},
    // Editor tags.
    {1241, "-", Target::None, 0, -1, -1, false, -1, false},
    {1242, "-", Target::EditorState, 0, -1, 117, false, -1, false},
    {1243, "-", Target::SysGlo, 0, -1, 19, false, 0, false},
    {1246, " ", Target::EditorState, 0, -1, 88, false, -1, true},
    {1247, "-", Target::SynGloIns, 0, -1, 38, true, -1, false},
    {1249, "-", Target::None, 0, -1, -1, false, -1, false},
    {1256, "-", Target::EditorState, 0, -1, 5, true, -1, false},
    {1269, "-", Target::Globals, 0, -1, 40, false, -1, false},
    {1290, "-", Target::Controllers, 0, -1, 2, false, 0, false},
    {1308, "-", Target::None, 0, -1, -1, true, -1, false},
    {1314, "-", Target::EditorState, 0, -1, 83, true, -1, false},
    {1349, "-", Target::SynGloIns, 0, -1, 3, false, -1, false},
    {1374, "-", Target::WaveStore, 0, -1, 2, false, -1, false},
    {1375, "-", Target::WaveStore, 0, -1, 1, false, -1, false},
    {1377, "-", Target::Generator, 0, -1, 25, true, 0, false},
    {1443, "-", Target::Generator, 0, -1, 148, false, 0, false},
    {1452, "-", Target::EditorState, 0, -1, 80, false, -1, true},
    {1465, "-", Target::EditorState, 0, -1, 92, false, 0, false},
    {1466, "-", Target::EditorState, 0, -1, 91, false, -1, false},
    {1484, "-", Target::None, 0, -1, -1, false, -1, false},
    {1499, "-", Target::ChordMemory, 0, -1, 2, false, -1, false},
    {1501, "-", Target::Tuning, 0, -1, 3, true, 0, false},
    {1507, "-", Target::SynGloIns, 0, -1, 36, false, 0, false},
    {1541, "-", Target::Matrix, 0, -1, 1, false, 0, false},
    {1573, "-", Target::Arpeggiator, 0, -1, 38, false, -1, false},
    {1577, "Arp Gate", Target::Arpeggiator, 0, -1, 39, false, -1, true},
    {1580, "Arp Octaves", Target::Arpeggiator, 0, -1, 4, false, -1, true},
    {1609, "-", Target::Matrix, 0, -1, 25, false, -1, false},
    {1633, "-", Target::Matrix, 0, -1, 73, false, -1, false},
    {1641, "-", Target::SysGlo, 0, -1, 16, true, 0, false},
    {1643, "-", Target::Controllers, 0, -1, 7, false, 0, false},
    {2537, "-", Target::Controllers, 0, -1, 1410, false, 0, false},
    {2538, "-", Target::None, 0, -1, -1, false, 0, false},
    {2546, "-", Target::None, 0, -1, -1, false, -1, false},
    {2555, "-", Target::EditorState, 0, -1, 123, false, -1, false},
    {2579, "-", Target::EditorState, 0, -1, 147, false, -1, false},
    {2582, "-", Target::EditorState, 0, -1, 148, false, -1, false},
    {2583, "-", Target::None, 0, -1, -1, false, 0, false},
};
// clang-format on

TEST_F(HostMap, EntriesAcrossTheTable) {
  // Keeps the sample from shrinking unnoticed to a handful of rows that would still pass.
  ASSERT_GE(std::size(kSpots), 40u);
  const hostparams::Entry* table = hostparams::table();
  for (const Spot& s : kSpots) {
    SCOPED_TRACE("entry " + std::to_string(s.entry) + " " + s.name);
    // The table is indexed by the entry number itself, so a row inserted or dropped in the middle
    // shifts all those after it and shows up in the later spots.
    const hostparams::Entry& row = table[s.entry];
    EXPECT_EQ(row.target, s.target);
    // These are the targets that come in several instances. For the rest the instance picks
    // nothing, so the description's value is left unchecked.
    if (s.target == Target::Effect || s.target == Target::WaveStore || s.target == Target::Envelope ||
        s.target == Target::Lfo) {
      EXPECT_EQ(row.instance, s.instance);
    }
    if (s.target == Target::Effect) {
      EXPECT_EQ(row.effectType, s.type);
    }
    EXPECT_EQ(row.parameter, s.parameter);

    const EPAS_c& e = entry(s.entry);
    EXPECT_EQ(e.index, s.entry);
    // An ASSERT in the test body ends the whole test, so a null name also leaves the remaining
    // spots unchecked.
    ASSERT_NE(e.name, nullptr);
    EXPECT_STREQ(e.name, s.name);
    EXPECT_EQ(e.hidden, s.hidden);
    EXPECT_EQ(e.copy, s.code);
    // Expected of every spot, the hidden and the unbound ones included.
    EXPECT_TRUE(e.select);
    EXPECT_EQ(e.valueHint, s.hint);
    // Bound where the part declares the parameter; parts still to come leave it unbound.
    Part_c* part = object(s.target, s.instance, s.type);
    // Both outcomes are checked, so an entry may not be half bound. Entry 1241 has no target:
    // `object` gives null, `declares` is false, and the live entry must hold a null part together
    // with parameter -1.
    if (declares(part, s.parameter)) {
      EXPECT_EQ(e.part, part);
      EXPECT_EQ(e.parameter, s.parameter);
    } else {
      EXPECT_EQ(e.part, nullptr);
      EXPECT_EQ(e.parameter, -1);
    }
  }
}

// Stricter than the spot check: an entry whose part does not declare the parameter is not excused
// here, but must be bound all the same.
TEST_F(HostMap, PartsThatExistAreBound) {
  // Everything but the matrix rows and the effect types is written: all other entries with a
  // target are bound to it.
  const hostparams::Entry* table = hostparams::table();
  int bound = 0;
  for (int i = 0; i < hostparams::kEntries; ++i) {
    const Target t = table[i].target;
    // Entries without a target have nothing to be bound to, and the matrix and effect entries are
    // left to the spot check, which accepts them unbound.
    if (t == Target::None || t == Target::Matrix || t == Target::Effect) continue;
    EXPECT_EQ(entry(i).part, object(t, table[i].instance, table[i].effectType)) << i;
    EXPECT_EQ(entry(i).parameter, table[i].parameter) << i;
    ++bound;
  }
  // A floor on the entries really compared; without it a table whose targets had mostly become
  // None would skip its way through the loop and pass.
  EXPECT_GT(bound, 1500);
}

// Works backwards from the live map: it gathers the entries bound to the editor state by parameter
// and compares those lists with the ones below. Several tags may share one parameter, as 1379,
// 1396, 1413 and 1430 share 77.
TEST_F(HostMap, EditorStateTagsAreThoseItsTableNames) {
  // The editor tags of each editor-state parameter, as the part's own table lists them.
  const std::map<int, std::vector<int>> tags = {
      {1, {1248, 1253}}, {2, {1254}}, {3, {1255}}, {4, {1257}}, {5, {1256}}, {6, {1258}}, {7, {1259}}, {8, {1260}},
      {9, {1272}}, {10, {1273}}, {11, {1274}}, {12, {1275}}, {13, {1378}}, {14, {1395}}, {15, {1412}}, {16, {1429}},
      {17, {1276}}, {20, {1279}}, {21, {1280}}, {23, {1282}}, {24, {1283}}, {28, {1287}}, {29, {1288}}, {30, {1289}},
      {31, {1385, 1402, 1419, 1436}}, {32, {}}, {33, {1271}}, {34, {1244}}, {35, {1261}}, {36, {1262}}, {37, {1584}},
      {38, {1585}}, {39, {1508}}, {40, {1509}}, {70, {1539}}, {71, {1456}}, {72, {1459}}, {73, {1457}},
      {74, {1444, 1450}}, {75, {1445}}, {76, {1446}}, {77, {1379, 1396, 1413, 1430}}, {78, {1458}}, {79, {1451}},
      {80, {1452}}, {81, {1460, 1461}}, {82, {1313}}, {83, {1314}}, {84, {1315}}, {85, {1316}}, {86, {1317}},
      {87, {1318}}, {88, {1246}}, {89, {1462, 1468}}, {90, {1463, 1469}}, {91, {1464, 1466, 1470, 1472}},
      {92, {1465, 1467, 1471, 1473}}, {93, {1447}}, {94, {1453}}, {95, {1348, 1352, 1358, 1364, 1369, 1373}},
      {96, {1359}}, {97, {1360, 1365}}, {98, {}}, {99, {}}, {100, {}}, {101, {1355}}, {102, {1366}}, {103, {1361}},
      {104, {1370}}, {105, {1305}}, {106, {1306}}, {107, {1325, 1326, 1327, 1328}}, {108, {1329, 1330, 1331, 1332}},
      {109, {1337, 1338, 1339, 1340}}, {110, {1341, 1342, 1343, 1344}}, {111, {}}, {112, {1311, 1312}}, {113, {}},
      {116, {}}, {117, {1242}}, {118, {1263}}, {119, {1635}}, {120, {1634, 1637}}, {121, {1636}}, {122, {}},
      {123, {2555}}, {147, {2579}}, {148, {2582}}, {149, {1638}}, {150, {1350}}};
  std::map<int, std::vector<int>> bound;
  // The scan runs upwards, so each list comes out in ascending order. The vectors are compared in
  // order, so the expected lists have to be written ascending too.
  for (int i = 0; i < hostparams::kEntries; ++i)
    if (entry(i).part == &synth->editorState()) bound[entry(i).parameter].push_back(i);
  // Must come before the loop below, whose `bound[parameter]` adds an empty list for each missing
  // key and so makes the map grow. Parameters 0 to 150 are 151, less the eleven without a tag: 140
  // keys. Parameters missing from the list above are covered by this count alone.
  EXPECT_EQ(bound.size(), 151u - 11u);  // eleven parameters have no tag
  // A parameter with no tag yields a freshly made empty list, which equals the {} written for it
  // above.
  for (const auto& [parameter, expected] : tags) EXPECT_EQ(bound[parameter], expected) << "parameter " << parameter;
}

// Looks at each entry without knowing its expected target: it must be described and numbered by
// its position, and its name must fit. The names in the host range are counted so that an
// unintended duplicate is found.
TEST_F(HostMap, WholeTable) {
  const hostparams::Entry* table = hostparams::table();
  std::map<std::string, int> hostNames;
  for (int i = 0; i < hostparams::kEntries; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    ASSERT_NE(table[i].item, nullptr);  // every entry is described
    const EPAS_c& e = entry(i);
    EXPECT_EQ(e.index, i);
    // Has to stop the test, as the next check builds a `std::string` from the name, which must not
    // be null.
    ASSERT_NE(e.name, nullptr);
    // No name reaches the 32 characters at which the map would cut it.
    EXPECT_LE(std::string(e.name).size(), static_cast<size_t>(EPAS_c::kMaxName));
    EXPECT_EQ(e.copy == 0 || e.copy == -1, true);
    if (i < hostparams::kHostParameters) {
      // Only names in the host range are counted. The editor tags beyond it nearly all share "-"
      // and would drown the real duplicates.
      ++hostNames[e.name];
    } else if (i != 1246 && i != 1577 && i != 1580) {
      // The three entries left out are the tags with a name of their own: 1246 is a single space,
      // 1577 is "Arp Gate" and 1580 is "Arp Octaves".
      EXPECT_STREQ(e.name, "-");
    }
  }
  // Host names repeat only where the description repeats them: the envelopes' sync-page twins,
  // the four glide targets of each kind and the hidden matrix amounts.
  std::map<std::string, int> repeated;
  // Comparing whole maps catches both kinds of change: a new duplicate adds a key, and an intended
  // one that was renamed loses its key or changes its count.
  for (const auto& [name, n] : hostNames)
    if (n > 1) repeated[name] = n;
  std::map<std::string, int> expected = {{"Glide to Pitch", 4}, {"Glide to Cutoff", 4}, {"Reserved", 24}};
  // Twelve envelopes with five names each make 60 names that occur twice. For the main envelope
  // the two Sustain entries are 115 + 264 = 379 and 129 + 264 = 393.
  for (const char* env : {"Amp 1 Env", "Amp 2 Env", "Amp 3 Env", "Amp 4 Env", "Cut 1 Env", "Cut 2 Env", "Cut 3 Env",
                          "Cut 4 Env", "Mod 1 Env", "Mod 2 Env", "Mod 3 Env", "Main Env"})
    for (const char* item : {"Sustain", "Attack Curve", "Decay Curve", "Fade Curve", "Release Curve"})
      expected[std::string(env) + " " + item] = 2;
  EXPECT_EQ(repeated, expected);
  // A name used n times takes n - 1 away from the 1241 host entries: 3 for each glide kind, 23 for
  // "Reserved" and 60 for the envelope twins, which leaves 1152 distinct names.
  EXPECT_EQ(hostNames.size(), static_cast<size_t>(1241 - 3 - 3 - 23 - 60));
}

// Searches only the row of `a`, so it answers for one direction; a mutual link takes two calls
// with the arguments swapped. `b` may be -1, which is looked up like any other value.
bool linked(Synth& s, int a, int b) {
  const int16_t* row = s.linksRow(a);
  return std::find(row, row + Synth::kLinksPerEntry, static_cast<int16_t>(b)) != row + Synth::kLinksPerEntry;
}

TEST_F(HostMap, LinksUndoExclusionsAndSpecialEntries) {
  EXPECT_TRUE(linked(*synth, 1640, 1639));
  EXPECT_TRUE(linked(*synth, 15, 1258));         // oscillator 2's switch redraws the selector
  EXPECT_TRUE(linked(*synth, 1396, -1));         // oscillator 2's wave choice redraws the page
  EXPECT_TRUE(linked(*synth, 1223, 1262));
  EXPECT_TRUE(linked(*synth, 1223, 1270));
  EXPECT_TRUE(linked(*synth, 1270, 1223));
  EXPECT_TRUE(linked(*synth, 607, 606));         // Gator "Right" and "Left" both ways
  EXPECT_TRUE(linked(*synth, 606, 607));
  // FX blocks are 117 entries apart, so this is 1269 to 1088, "Fx 6 On/Off". Both stand for the
  // same parameter of the globals, 40, reached once by an editor tag and once by a host entry.
  EXPECT_TRUE(linked(*synth, 1264 + 5, 503 + 5 * 117));
  EXPECT_TRUE(linked(*synth, 115 + 24 * 11, 129 + 24 * 11));  // the main envelope's Sustain twins
  EXPECT_TRUE(linked(*synth, 129 + 24 * 11, 115 + 24 * 11));
  EXPECT_TRUE(linked(*synth, 445, 444));         // LFO 5 Frequency redraws its Sync
  // The same spacing for the third slot: 507 + 234 + 94 = 835 is linked to its neighbour 836.
  EXPECT_TRUE(linked(*synth, 507 + 117 * 2 + 94, 507 + 117 * 2 + 95));
  // Filter blocks are 13 entries apart and these oscillator tags 17, so the fourth of each gives
  // 109 linked to 1443.
  EXPECT_TRUE(linked(*synth, 70 + 13 * 3, 1385 + 17 * 3 + 7));
  // The reverse of the first link checked above: that one goes from 1640 to 1639 only.
  EXPECT_FALSE(linked(*synth, 1639, 1640));
  const int excluded[] = {1303, 1304, 1345, 1349, 1255, 1257, 1290, 1254, 1248, 1456, 1459,
                          1640, 1502, 1355, 1366, 1361, 1370, 1243, 1444, 1450, 1452};
  for (int i : excluded) EXPECT_TRUE(synth->undoBuffer().isExcluded(i)) << i;
  // Exclusion goes by entry and not by parameter: 1248 and 1253 are tags of the same editor-state
  // parameter, yet only 1248 is excluded.
  for (int i : {0, 1242, 1244, 1253, 1639}) EXPECT_FALSE(synth->undoBuffer().isExcluded(i)) << i;
  EXPECT_EQ(synth->savedOrLoadedEntry, 1240);
  EXPECT_EQ(synth->learnExcludedEntry, 1290);
  EXPECT_EQ(synth->displayEntry, 1503);
  EXPECT_EQ(synth->displayEntryCount, 1);
  EXPECT_EQ(synth->watchedStepEntries[0], 1542);
  // Compares addresses: it must be the very object the synth holds, not an equal one.
  EXPECT_EQ(synth->globalSoundPart, &synth->globals());
}

// Follows one host value all the way: from the normalized set into the matrix's stored integer,
// back out as a normalized value, and on to the display text.
TEST_F(HostMap, MatrixAmountEntriesReachTheMatrix) {
  // "Mod.Amount" of row 0 is parameter 26, -10000..10000.
  EXPECT_STREQ(entry(455).name, "Matrix Amount 1 ");
  EXPECT_EQ(entry(455).part, &synth->matrix());
  synth->setParameter(455, 0.75f);
  // The range is 20000 wide, so 0.75 becomes -10000 + 0.75 * 20000 = 5000. The text below shows
  // that value divided by 10000.
  EXPECT_EQ(synth->matrix().getParaSet()->getParameter(0, 26)->value, 5000);
  EXPECT_FLOAT_EQ(synth->getParameter(455), 0.75f);
  std::string text;
  synth->getMappedDisplay(455, text);
  EXPECT_EQ(text, "0.5000");
}

// Sets tags through the map and reads the part itself, which shows that the value arrived and also
// that the part reacted by changing another of its values.
TEST_F(HostMap, EditorStateTagsReachThePartAndItsReactions) {
  // Opening the wave editor and choosing the mix closes it again through tag 1244.
  VeltraneTmp_c& tmp = synth->editorState();
  synth->setMappedParameter(1244, 1.0f, true);  // page 0: the wave editor
  // The rest depends on the editor being open at this point; 0 is the open wave editor and -2,
  // expected further down, is closed.
  ASSERT_EQ(tmp.getValue(0, VeltraneTmp_c::EditorOffFilGen), 0);
  synth->setMappedParameter(1379, 0.0f, true);  // " A "
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::EditorOffFilGen), 0);
  // 1396 is bound to the same parameter as 1379, so either oscillator's tag moves the one choice.
  // The full 1.0 lands on its value 2, and that choice sets off the closing.
  synth->setMappedParameter(1396, 1.0f, true);  // "Mix" through oscillator 2's tag
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::ShowWaveform), 2);
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::EditorOffFilGen), -2);
  // Hidden tags are never set from the map.
  const int size = tmp.getValue(0, VeltraneTmp_c::OscEditSliderSize);
  // Asks for the end of the range that differs from the present value: 1.0 when the size is 0,
  // otherwise 0.0. Asking for the value already there would pass even if the hidden tag were set.
  synth->setMappedParameter(1314, size == 0 ? 1.0f : 0.0f, true);
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::OscEditSliderSize), size);
}

// Checks the rule at its source and in its effect: the registry row's store mode, then the records
// of a program store built from the registry.
TEST_F(HostMap, EditorStateStaysOutOfPrograms) {
  const int row = synth->findRegistryRow(&synth->editorState());
  // The row is used as an index right after, so a part that was not found must end the test here.
  ASSERT_GE(row, 0);
  EXPECT_EQ(synth->registryRow(row).storeMode, 1);
  // The store is built first and fetched afterwards, so that the records walked below are those of
  // the present state.
  ASSERT_GT(synth->buildProgramStore(0, 0), 0);
  const MemC_c* store = synth->programStore(0, 0);
  ASSERT_NE(store, nullptr);
  // The store is the chunks one after another: no 'STG3' record among them.
  chunk::RecordWalker walk(store->data(), store->size());
  chunk::Record r;
  std::set<int32_t> tags;
  // `next` fills in the record and `advance` steps past it, so the loop needs both calls for each
  // record.
  while (walk.next(r)) {
    tags.insert(r.tag);
    walk.advance();
  }
  // A walk that broke off at a damaged record would miss the tags behind it, and the absence
  // checked next would then prove nothing.
  EXPECT_FALSE(walk.malformed());
  EXPECT_EQ(tags.count(VeltraneTmp_c::kId), 0u);
  // Shows that parts really were written; an almost empty store would pass the absence check too.
  EXPECT_EQ(tags.count(VeltraneGlo_c::kPartId), 1u);  // its neighbour in the registry is there
}

// The program is taken before the page and title are changed. Had it carried the editor state,
// loading it would bring back the earlier values, and the last two checks would fail.
TEST_F(HostMap, AProgramLoadKeepsThePageAndTheBrowserTitle) {
  VeltraneTmp_c& tmp = synth->editorState();
  void* data = nullptr;
  const int32_t n = synth->getProgramChunk(0, &data);
  ASSERT_GT(n, 0);
  // A copy of the bytes, so that the load below reads from memory of the test's own and not from
  // the buffer the synth handed out.
  const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  // Normalized over a range of 0 to 9: 3 / 9 lands on page 3, which is confirmed below before the
  // load.
  synth->setMappedParameter(1242, 3.0f / 9.0f, true);  // "GUI Edit Page" 3, the bank browser
  tmp.setValue(0, VeltraneTmp_c::LoadPageTitle, 2);
  ASSERT_EQ(tmp.getValue(0, VeltraneTmp_c::GuiEditPage), 3);
  // The result must be positive, since a refused program would also leave page and title
  // untouched. The cast is there because the vector is const and `setChunk` takes a pointer to
  // non-const data.
  EXPECT_GT(synth->setChunk(const_cast<uint8_t*>(program.data()), n, true), 0);
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::GuiEditPage), 3);
  EXPECT_EQ(tmp.getValue(0, VeltraneTmp_c::LoadPageTitle), 2);
}

}  // namespace

}  // namespace host_param_table_test
