/*
 * Builds one constant table that gives each host-map entry from 0 to 2583 its name, flags, part
 * and parameter, and applies it to a Synth. Compact constexpr arrays describe families of entries;
 * build() expands them through Builder into the array that table() creates once.
 * fillHostParameterMap() resolves each entry to a part through the caller's finder, then adds
 * links, undo exclusions and the special entry numbers. The addressed() helpers repeat the
 * expansion of the editor tags at compile time, so a run that moves a named tag off its parameter
 * stops the compile.
 */
#include "instrument/HostParamTable.h"

#include <memory>

#include "framework/ParaSet_c.h"
#include "framework/Part_c.h"
#include "instrument/GuiTags.h"
#include "instrument/VeltraneTmp_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "shell/SynGlo_c.h"
#include "shell/Synth.h"
#include "shell/SysGlo_c.h"
#include "voice/ECS3_c.h"
#include "voice/StepSeq2_c.h"

namespace hostparams {
namespace {

using T = Target;

// ---- Host parameters 0..1240 ----------------------------------------------------------------

// Oscillator k: entry 15k + item. Generator parameters are base + k; "Wave-Mix" is a parameter
// of the oscillator's wave store.
constexpr const char* kOscItems[15] = {"On/Off",       "Semi",          "Cent",          "Track",
                                       "Free-Run",     "X-Mod 1",       "X-Mod 2",       "Wave-Mix",
                                       "Symmetry",     "Start Phase",   "Spread Detune", "Spread Volume",
                                       "Spread Stereo", "Spread Voices", "Gain"};
// Each base starts a group of four parameters, one per oscillator: oscillator 2's "Cent" is entry
// 32 and generator parameter 9 + 2 = 11. The -1 at item 7 is never used as a base, since build()
// sends "Wave-Mix" to parameter 6 of wave store k.
constexpr int kOscBase[15] = {5, 13, 9, 17, 21, 61, 73, -1, 25, 29, 33, 37, 41, 45, 49};
constexpr int kWaveMixItem = 7;
constexpr int kWaveMixParameter = 6;
constexpr int kOscFirstHint = 5;

// Filter k: entry 60 + 13k + item, generator parameter base + k.
constexpr const char* kFilItems[13] = {"On/Bypass", "Frequency", "Resonance", "Key-Track", "Env-Depth",
                                       "Velocity",  "X-Mod 1",   "X-Mod 2",   "Volume",    "Pan",
                                       "LP Offset", "LP Type",   "Route Balance"};
// Filter 2's "Resonance" is entry 60 + 26 + 2 = 88 and generator parameter 97 + 2 = 99. Names,
// bases and hint flags are matched by position alone, so a moved name must take its base and its
// flag along.
constexpr int kFilBase[13] = {77, 81, 97, 85, 89, 93, 109, 121, 125, 129, 145, 153, 141};
constexpr bool kFilHint[13] = {false, true, true, true, true, true, true, true, true, true, true, false, true};

// Envelope m: entry 112 + 24m + item; the sync page's items repeat earlier parameters.
constexpr const char* kEnvNames[12] = {"Amp 1 Env", "Amp 2 Env", "Amp 3 Env", "Amp 4 Env",
                                       "Cut 1 Env", "Cut 2 Env", "Cut 3 Env", "Cut 4 Env",
                                       "Mod 1 Env", "Mod 2 Env", "Mod 3 Env", "Main Env"};
constexpr const char* kEnvItems[24] = {"Attack",       "Hold",        "Decay",       "Sustain",     "Fade",
                                       "Release",      "Attack Curve", "Decay Curve", "Fade Curve",
                                       "Release Curve", "Pitch Scale", "Velo. Scale", "Sync",        "AHD Mode",
                                       "Sync A",       "Sync H",      "Sync D",      "Sustain",     "Sync F",
                                       "Sync R",       "Attack Curve", "Decay Curve", "Fade Curve",  "Release Curve"};
// Items 17 and 20 to 23 address the parameters of items 3 and 6 to 9 again, so one value has two
// entries: envelope 1's "Sustain" is entry 139 and also entry 153, both parameter 4. addLinks()
// pairs such entries.
constexpr int kEnvParams[24] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 7, 8, 13, 19, 14, 15, 16, 4, 17, 18, 9, 10, 11, 12};
constexpr int kEnvSyncItem = 12;
constexpr int kEnvAhdModeItem = 13;

// LFO l: entry 400 + 11l + item. "Mode" lives in the global sound part (parameter 14 + l).
constexpr const char* kLfoItems[11] = {"Sync",    "Frequency", "Wave",     "Mode",     "Polar Mode", "Delay",
                                       "Atack",   "Phase",     "Free-Run", "Symmetry", "Smooth"};
// build() passes over the -1 at "Mode" and uses global parameter 14 + l there. LFO 4's mode is
// entry 447 and global parameter 18, the last one before the FX parameters, which begin at 19.
constexpr int kLfoParams[11] = {3, 2, 1, -1, 8, 4, 5, 7, 11, 6, 10};
constexpr bool kLfoHint[11] = {false, false, false, false, false, true, true, true, false, true, true};
constexpr int kLfoModeItem = 3;
constexpr int kGloLfoMode = 14;

constexpr int kMatrixAmountEntry = 455;
// The 24 rows appear twice: entries 455 to 478 are the visible amounts and 479 to 502 the hidden
// "Reserved" ones. Row i of both addresses matrix parameter 26 + i.
constexpr int kMatrixReservedEntry = 479;
constexpr int kMatrixAmountParameter = 26;
constexpr int kMatrixRows = 24;

// FX slot s: entry 503 + 117s + offset. Each group lists its items and the parameters of its
// effect type's instance in slot s; the first item of every effect group is its "Wet".
constexpr int kFxFirstEntry = 503;
// The groups below must fill exactly this many entries: the last one starts at offset 108 and has
// 9 items. Six slots then end at entry 1204, right before the glide entries.
constexpr int kFxSlotEntries = 117;
constexpr int kFxSlots = 6;

// One stretch of entries within a slot. Only the first `count` places of items and params are
// filled; the rest are zero and must not be read. The "Attack" of slot 1's Compressor is entry 503
// + 117 + 80 + 3 = 703, which is parameter 5 of effect type 2, instance 1.
struct FxGroup {
  int offset;
  const char* group;
  int effectType;  // -1: the global sound part
  int count;
  const char* items[12];
  int params[12];
};

// clang-format off
constexpr FxGroup kFxGroups[] = {
    {0, "Fx", -1, 3, {"On/Off", "Type", "Routing"}, {20, 19, 22}},
    {3, "Delay Mod", 4, 10, {"Wet", "Time", "Sync", "Feedback", "Cut Lo", "Cut Hi", "Rate", "Rate Sync", "Depth", "Stereo"},
     {12, 1, 6, 2, 10, 11, 4, 8, 5, 9}},
    {13, "Chorus 1", 0, 8, {"Wet", "Time", "Time Spread", "Rate", "Rate Spread", "Inverse", "Pan", "Stereo"},
     {12, 2, 3, 4, 5, 8, 11, 10}},
    {21, "Chorus 2", 1, 4, {"Wet", "Time", "Rate", "Stereo"}, {6, 1, 2, 5}},
    {25, "Phaser", 11, 9, {"Wet", "Rate", "Rate Sync", "Depth", "Center", "Feedback", "Inverse", "Stages", "Stereo"},
     {11, 3, 10, 5, 4, 6, 7, 8, 9}},
    {34, "Filter", 8, 9, {"Wet", "Saturation", "Type(Fx)", "Cutoff(Fx)", "Reson(Fx)", "Mod Rate", "Mod Sync", "Mod Depth",
                          "Level(Fx)"},
     {11, 4, 3, 5, 6, 7, 10, 8, 9}},
    {43, "Reverb", 12, 7, {"Wet", "Room", "Damp", "Pre-Delay", "Pre-D Sync", "Modulation", "Mod On/Off"},
     {11, 3, 4, 5, 7, 10, 8}},
    {50, "Delay St", 6, 11, {"Wet", "Stereo", "Time Left", "Sync Left", "Time Right", "Sync Right", "Feedback",
                             "Filter HP", "Filter LP", "Fil in Fb", "Fade Link"},
     {14, 10, 2, 3, 4, 5, 6, 8, 7, 13, 11}},
    {61, "Delay PP", 5, 12, {"Wet", "Time Cen", "Sync Cen", "Balance", "Time Left", "Sync Left", "Time Right",
                             "Sync Right", "Feedback", "Pan Left", "Pan Right", "Feedback Mode"},
     {13, 1, 2, 10, 3, 4, 6, 7, 9, 5, 8, 12}},
    {73, "EQ", 7, 7, {"Wet", "Freq 1", "Gain 1", "Q 1", "Freq 2", "Gain 2", "Q 2"}, {11, 1, 2, 3, 4, 5, 6}},
    {80, "Compressor", 2, 6, {"Wet", "Ratio", "Threshold", "Attack", "Release", "Volume"}, {8, 2, 3, 5, 4, 6}},
    {86, "WahWah", 13, 7, {"Wet", "Cutoff", "Resonance", "Sensivity", "Attack", "Release", "Volume"},
     {9, 3, 4, 6, 7, 8, 5}},
    {93, "Flanger", 9, 9, {"Wet", "Time", "Feedback", "Inv. FB", "Stereo", "Rate", "Rate Sync", "Mod Depth",
                           "Pan Depth"},
     {12, 4, 5, 6, 7, 8, 9, 10, 11}},
    {102, "Gator", 10, 6, {"Wet", "Left", "Right", "Sync", "Smooth", "Link"}, {7, 1, 2, 3, 4, 5}},
    {108, "Crush", 3, 9, {"Wet", "Bits", "Divider", "Mode", "Filter", "Cutoff", "Reso", "Fil.Post", "Fil.Auto"},
     {13, 2, 12, 5, 6, 7, 8, 9, 10}},
};
// clang-format on
constexpr int kFxGlobalsStep = 4;  // the global sound part's FX parameters of slot s are base + 4s

// Single host parameters from the glide on (entry, name, target, parameter, code, hint, hidden).
struct Single {
  // The entry numbers are written out, not counted, and together they must cover 1205 to 1240
  // without a gap or a double.
  int entry;
  const char* name;
  Target target;
  int parameter;
  int code;
  bool hint;
  bool hidden;
};

// clang-format off
constexpr Single kHostTail[] = {
    {1205, "Glide Time", T::Glide, 3, -1, false, false},
    {1206, "Glide Sync", T::Glide, 5, -1, false, false},
    {1207, "Glide Curve", T::Glide, 6, -1, true, false},
    {1208, "Glide Time/Rate", T::Glide, 4, -1, false, false},
    {1209, "Glide Mode", T::Glide, 1, -1, false, false},
    {1210, "Glide to Pitch", T::Globals, 43, -1, false, false},
    {1211, "Glide to Pitch", T::Globals, 44, -1, false, false},
    {1212, "Glide to Pitch", T::Globals, 45, -1, false, false},
    {1213, "Glide to Pitch", T::Globals, 46, -1, false, false},
    {1214, "Glide to Cutoff", T::Globals, 47, -1, false, false},
    {1215, "Glide to Cutoff", T::Globals, 48, -1, false, false},
    {1216, "Glide to Cutoff", T::Globals, 49, -1, false, false},
    {1217, "Glide to Cutoff", T::Globals, 50, -1, false, false},
    {1218, "Glide Note Source", T::Globals, 62, -1, false, false},
    {1219, "Glide Velocity", T::Globals, 63, -1, false, false},
    {1220, "Glide Alternate Source", T::Globals, 64, -1, false, false},
    {1221, "Glide Random Source", T::Globals, 65, -1, false, false},
    {1222, "Glide Bend", T::Glide, 2, -1, true, false},
    {1223, "MasEQ On", T::Globals, 61, -1, false, false},
    {1224, "MasEQ Low Freq", T::MasterEq, 1, -1, true, false},
    {1225, "MasEQ Low Stages", T::MasterEq, 2, -1, true, false},
    {1226, "MasEQ Freq 1", T::MasterEq, 3, -1, true, false},
    {1227, "MasEQ Gain 1", T::MasterEq, 4, -1, true, false},
    {1228, "MasEQ Q 1", T::MasterEq, 5, -1, true, false},
    {1229, "MasEQ Freq 2", T::MasterEq, 6, -1, true, false},
    {1230, "MasEQ Gain 2", T::MasterEq, 7, -1, true, false},
    {1231, "MasEQ Q 2", T::MasterEq, 8, -1, true, false},
    {1232, "MasEQ Hi Freq", T::MasterEq, 9, -1, true, false},
    {1233, "MasEQ Hi Stages", T::MasterEq, 10, -1, true, false},
    {1234, "Main Volume", T::Globals, 1, -1, true, false},
    {1235, "Velocity to Volume", T::Globals, 8, -1, true, false},
    {1236, "Precision", T::Globals, 3, -1, false, false},
    {1237, "Voices", T::Globals, 2, -1, false, false},
    {1238, "Arp Swing", T::Arpeggiator, 5, -1, true, false},
    {1239, "Arp Velocity", T::Arpeggiator, 6, -1, true, false},
    {1240, "-", T::SynGlo, 5, 0, false, false},
};
// clang-format on

// ---- Editor tags 1241..2583 -----------------------------------------------------------------

// `count` tags from `entry` on: parameters from `parameter` on in steps of `step` (0: all the
// same). A tag without target is a command tag or one this product does not use.
struct TagRun {
  int entry;
  int count;
  Target target;
  int parameter;
  // With step 4, tag 1264 + s addresses global parameter 20 + 4s, the on/off switch of FX slot s.
  // With step 0, tags 1325 to 1328 all address editor-state parameter 107.
  int step;
  int code;
  bool hidden;
  bool hint;
  const char* name;
};

// A run of one, so its step has no effect. The helpers set the name "-" and no hint; a tag that
// needs either is written out in braces in the lists.
constexpr TagRun tag(int entry, Target target, int parameter, int code = -1, bool hidden = false) {
  return {entry, 1, target, parameter, 0, code, hidden, false, "-"};
}
constexpr TagRun run(int entry, int count, Target target, int parameter, int step, int code = -1,
                     bool hidden = false) {
  return {entry, count, target, parameter, step, code, hidden, false, "-"};
}
// Without a target the parameter is -1 for the whole run. Both inRuns() and Builder::tags() test
// the target for this, so the step plays no part.
constexpr TagRun commands(int entry, int count, int code = -1, bool hidden = false) {
  return {entry, count, T::None, -1, 0, code, hidden, false, "-"};
}
// Numbers without a use still get an entry, which keeps the table free of holes and the later tags
// at their numbers.
constexpr TagRun unused(int entry, int count) { return commands(entry, count); }

constexpr Target kTmp = T::EditorState;
constexpr bool kHidden = true;

// clang-format off
constexpr TagRun kTagsBeforeOscillators[] = {
    commands(1241, 1),
    tag(1242, kTmp, 117), tag(1243, T::SysGlo, 19, 0), tag(1244, kTmp, 34),
    tag(1245, T::SynGloIns, 16),
    {1246, 1, kTmp, 88, 0, -1, false, true, " "},
    tag(1247, T::SynGloIns, 38, -1, kHidden),
    tag(1248, kTmp, 1),
    unused(1249, 2),
    commands(1251, 2),
    tag(1253, kTmp, 1), tag(1254, kTmp, 2), tag(1255, kTmp, 3), tag(1256, kTmp, 5, -1, kHidden), tag(1257, kTmp, 4),
    tag(1258, kTmp, 6), tag(1259, kTmp, 7), tag(1260, kTmp, 8), tag(1261, kTmp, 35), tag(1262, kTmp, 36),
    tag(1263, kTmp, 118),
    run(1264, 6, T::Globals, 20, 4),
    tag(1270, T::Globals, 61),
    tag(1271, kTmp, 33, -1, kHidden),
    run(1272, 4, kTmp, 9, 1, -1, kHidden),
    run(1276, 7, kTmp, 17, 1, -1, kHidden),
    run(1283, 5, kTmp, 24, 1, -1, kHidden),
    run(1288, 2, kTmp, 29, 1, -1, kHidden),
    tag(1290, T::Controllers, 2, 0),
    run(1291, 2, T::Globals, 51, 1),
    run(1293, 8, T::Globals, 53, 1),
    tag(1301, T::Globals, 66), tag(1302, T::Globals, 69),
    tag(1303, T::SynGloIns, 15), tag(1304, T::SynGloIns, 39),
    tag(1305, kTmp, 105), tag(1306, kTmp, 106),
    commands(1307, 4, -1, kHidden),
    run(1311, 2, kTmp, 112, 0),
    tag(1313, kTmp, 82), tag(1314, kTmp, 83, -1, kHidden), tag(1315, kTmp, 84), tag(1316, kTmp, 85),
    tag(1317, kTmp, 86, -1, kHidden), tag(1318, kTmp, 87),
    commands(1319, 2, -1, kHidden),
    commands(1321, 4),
    run(1325, 4, kTmp, 107, 0), run(1329, 4, kTmp, 108, 0),
    commands(1333, 4),
    run(1337, 4, kTmp, 109, 0), run(1341, 4, kTmp, 110, 0),
    tag(1345, T::SynGloIns, 18),
    // The browser pages' tags.
    commands(1346, 2), tag(1348, kTmp, 95, -1, kHidden), tag(1349, T::SynGloIns, 3), tag(1350, kTmp, 150),
    commands(1351, 1, -1, kHidden), tag(1352, kTmp, 95, -1, kHidden), tag(1353, T::SysGlo, 28),
    tag(1354, T::SysGlo, 29), tag(1355, kTmp, 101), commands(1356, 2, -1, kHidden), tag(1358, kTmp, 95, -1, kHidden),
    tag(1359, kTmp, 96), tag(1360, kTmp, 97), tag(1361, kTmp, 103), commands(1362, 2, -1, kHidden),
    tag(1364, kTmp, 95, -1, kHidden), tag(1365, kTmp, 97), tag(1366, kTmp, 102), commands(1367, 2, -1, kHidden),
    tag(1369, kTmp, 95, -1, kHidden), tag(1370, kTmp, 104), commands(1371, 2, -1, kHidden),
    tag(1373, kTmp, 95, -1, kHidden),
    // The two harmonic level editors: wave store 0's Wave A and Filter curves.
    tag(1374, T::WaveStore, 2), tag(1375, T::WaveStore, 1),
};
// clang-format on

// Oscillator k's 17 tags from 1376 + 17k on (code 0). Generator parameters are base + k; the
// editor-state parameters are shared by all four unless their base is marked per oscillator.
struct OscTag {
  Target target;
  int base;
  // True adds the oscillator number to the base: item 5 of oscillator 2 is tag 1376 + 34 + 5 =
  // 1415 and generator parameter 53 + 2 = 55. False gives all four oscillators one parameter, as
  // item 3 does with editor-state parameter 77.
  bool perOscillator;
  bool hidden;
};
constexpr int kOscTagFirst = tags::kOscillatorFirst;
// Must equal the number of rows in kOscTags, which is indexed by the remainder of a division by
// it. Four oscillators take tags 1376 to 1443, so the next list has to start at 1444.
constexpr int kOscTagStride = tags::kOscillatorStride;
// clang-format off
constexpr OscTag kOscTags[17] = {
    {T::Generator, 5, true, false},   {T::Generator, 25, true, true},   {kTmp, 13, true, true},
    {kTmp, 77, false, false},         {T::Generator, 33, true, true},   {T::Generator, 53, true, false},
    {T::Generator, 57, true, false},  {T::Generator, 65, true, false},  {T::Generator, 69, true, false},
    {kTmp, 31, false, false},         {T::Generator, 101, true, false}, {T::Generator, 105, true, false},
    {T::Generator, 113, true, false}, {T::Generator, 117, true, false}, {T::Generator, 133, true, false},
    {T::Generator, 137, true, false}, {T::Generator, 145, true, false},
};

// Each number from 1444 to 1642 must lie in exactly one run. A parameter may have several tags,
// though: 1464, 1466, 1470 and 1472 all address editor-state parameter 91.
constexpr TagRun kTagsAfterOscillators[] = {
    tag(1444, kTmp, 74, 0), tag(1445, kTmp, 75, 0), tag(1446, kTmp, 76, 0), tag(1447, kTmp, 93, 0),
    commands(1448, 2, 0), tag(1450, kTmp, 74, 0), tag(1451, kTmp, 79, 0),
    {1452, 1, kTmp, 80, 0, -1, false, true, "-"},
    tag(1453, kTmp, 94, 0),
    commands(1454, 2, 0),
    tag(1456, kTmp, 71, 0), tag(1457, kTmp, 73, 0), tag(1458, kTmp, 78, 0), tag(1459, kTmp, 72, 0),
    tag(1460, kTmp, 81, 0), tag(1461, kTmp, 81, 0), tag(1462, kTmp, 89, 0), tag(1463, kTmp, 90, 0),
    tag(1464, kTmp, 91, 0), tag(1465, kTmp, 92, 0), tag(1466, kTmp, 91), tag(1467, kTmp, 92),
    tag(1468, kTmp, 89, 0), tag(1469, kTmp, 90, 0), tag(1470, kTmp, 91, 0), tag(1471, kTmp, 92, 0),
    tag(1472, kTmp, 91), tag(1473, kTmp, 92),
    commands(1474, 10, 0), commands(1484, 3),
    unused(1487, 2),
    tag(1489, T::SysGlo, 22, 0), tag(1490, T::SysGlo, 24, 0), tag(1491, T::SysGlo, 23, 0), tag(1492, T::SysGlo, 25, 0),
    tag(1493, T::SysGlo, 21, 0), tag(1494, T::SysGlo, 26, 0), tag(1495, T::SysGlo, 18, 0), tag(1496, T::SysGlo, 20, 0),
    tag(1497, T::SysGlo, 27, 0),
    tag(1498, T::SynGlo, 34, 0), tag(1499, T::ChordMemory, 2), tag(1500, T::SynGlo, 3, 0),
    tag(1501, T::Tuning, 3, 0, kHidden), tag(1502, T::Tuning, 4, 0),
    tag(1503, T::SynGloIns, 6, 0), tag(1504, T::SynGloIns, 33, 0), tag(1505, T::SynGloIns, 35, 0),
    tag(1506, T::SynGloIns, 34, 0), tag(1507, T::SynGloIns, 36, 0),
    run(1508, 32, kTmp, 39, 1, 0),
    tag(1540, T::Arpeggiator, 40, 0),
    tag(1541, T::Matrix, 1, 0),
    run(1542, 32, T::Arpeggiator, 7, 1),
    tag(1574, T::Arpeggiator, 1), tag(1575, T::Arpeggiator, 2), tag(1576, T::Arpeggiator, 3),
    {1577, 1, T::Arpeggiator, 39, 0, -1, false, true, "Arp Gate"},
    tag(1578, T::Arpeggiator, 3, -1, kHidden), tag(1579, T::Arpeggiator, 39, -1, kHidden),
    {1580, 1, T::Arpeggiator, 4, 0, -1, false, true, "Arp Octaves"},
    tag(1581, T::Arpeggiator, 41), tag(1582, T::Arpeggiator, 43), tag(1583, T::Arpeggiator, 44),
    tag(1584, kTmp, 37), tag(1585, kTmp, 38),
    run(1586, 24, T::Matrix, 2, 1),
    run(1610, 24, T::Matrix, 50, 1),
    tag(1634, kTmp, 120), tag(1635, kTmp, 119), tag(1636, kTmp, 121), tag(1637, kTmp, 120), tag(1638, kTmp, 149),
    tag(1639, T::SysGlo, 8, 0, kHidden), tag(1640, T::SysGlo, 8, 0), tag(1641, T::SysGlo, 16, 0, kHidden),
    commands(1642, 1, 0),
};
// clang-format on

// Controller assignment d: its first tag + 0..5, parameters 11d + these, then a command tag.
constexpr int kControllerTagFirst = tags::kControllerFirst;
constexpr int kControllerTags = tags::kControllerStride;
// At 7 tags each, the assignments take 1643 to 2538, which is why the last list starts at 2539.
constexpr int kControllerAssignments = 128;
// Listed in the order of the tags, not of the parameters: field 1 of assignment 2 is tag 1643 + 14
// + 1 = 1658 and parameter 22 + 12 = 34.
constexpr int kControllerParams[6] = {7, 12, 8, 9, 10, 13};
constexpr int kControllerParamStride = 11;

// clang-format off
constexpr TagRun kTagsAfterControllers[] = {
    unused(2539, 8),
    commands(2547, 8, 0),
    run(2555, 25, kTmp, 123, 1),
    commands(2580, 2, 0),
    tag(2582, kTmp, 148),
    commands(2583, 1, 0),
};
// clang-format on

// ---- The named tags, checked against the runs --------------------------------------------

// What the runs make of a tag: its target and parameter (a command tag: T::None and -1).
struct Addressed {
  Target target = T::None;
  int parameter = -1;
  // Tells a command tag, which lies in a run but has no target, from a number that no run covers.
  // Both carry T::None and -1.
  bool found = false;
};

// Returns the first run that holds the entry, or a result with `found` false. The parameter must
// be computed just as Builder::tags() does it; otherwise the checks below would vouch for numbers
// that the built table does not have.
template <size_t N>
constexpr Addressed inRuns(const TagRun (&runs)[N], int entry) {
  for (const TagRun& t : runs)
    if (entry >= t.entry && entry < t.entry + t.count)
      return {t.target, t.target == T::None ? -1 : t.parameter + (entry - t.entry) * t.step, true};
  return {};
}

// Goes through the five tag areas in ascending order. The oscillator and controller areas have no
// runs, so the distance from their first tag is split by division into the instance and by
// remainder into the item. Host entries below 1241 are not covered and come out as not found.
constexpr Addressed addressed(int entry) {
  if (const Addressed a = inRuns(kTagsBeforeOscillators, entry); a.found) return a;
  if (entry >= kOscTagFirst && entry < kOscTagFirst + 4 * kOscTagStride) {
    const int k = (entry - kOscTagFirst) / kOscTagStride;
    const OscTag& t = kOscTags[(entry - kOscTagFirst) % kOscTagStride];
    return {t.target, t.perOscillator ? t.base + k : t.base, true};
  }
  if (const Addressed a = inRuns(kTagsAfterOscillators, entry); a.found) return a;
  if (entry >= kControllerTagFirst && entry < kControllerTagFirst + kControllerTags * kControllerAssignments) {
    const int d = (entry - kControllerTagFirst) / kControllerTags, i = (entry - kControllerTagFirst) % kControllerTags;
    // Remainder 6 is the tag after the six fields. It has to be caught here, because
    // kControllerParams has only six elements.
    if (i == 6) return {T::None, -1, true};
    return {T::Controllers, kControllerParamStride * d + kControllerParams[i], true};
  }
  return inRuns(kTagsAfterControllers, entry);
}

// The test of `found` matters for commandTag(): without it, a number outside all runs would pass
// as a command tag.
constexpr bool addresses(int entry, Target target, int parameter) {
  const Addressed a = addressed(entry);
  return a.found && a.target == target && a.parameter == parameter;
}
constexpr bool commandTag(int entry) { return addresses(entry, T::None, -1); }

using Tmp = VeltraneTmp_c;
using Ins = SynGloIns_c;
// Each check ties a named tag, the run that holds it and the part's own parameter number together.
// When one of the three is renumbered alone, the compile stops at that tag.
static_assert(addresses(tags::kEditPage, kTmp, Tmp::GuiEditPage));
static_assert(addresses(tags::kGuiResolution, T::SysGlo, SysGlo_c::GuiResolution));
static_assert(addresses(tags::kEditorOffFilGen, kTmp, Tmp::EditorOffFilGen));
static_assert(addresses(tags::kValueHint, T::SynGloIns, Ins::GlobalDisplay));
static_assert(addresses(tags::kLevelReadout, kTmp, Tmp::EditorDataDisp));
static_assert(addresses(tags::kSetupPageFlag, kTmp, Tmp::SetupVisible));
static_assert(addresses(tags::kBankPageFlag, kTmp, Tmp::BankSelectorVisible));
static_assert(addresses(tags::kSoundPageFlag, kTmp, Tmp::SoundSelectorVisible));
static_assert(addresses(tags::kModSelect, kTmp, Tmp::OscFilSelect));
static_assert(addresses(tags::kLeftModulators, kTmp, Tmp::LeftModSelect));
static_assert(addresses(tags::kRightModulators, kTmp, Tmp::RightModSelect));
static_assert(addresses(tags::kMatrixPages, kTmp, Tmp::MatrixSelect));
static_assert(addresses(tags::kLearnExcluded, T::Controllers, ECS3_c::Mode));
static_assert(addresses(tags::kPresetSavePath, T::SynGloIns, Ins::PresetSavePath));
static_assert(addresses(tags::kPresetDisplay, T::SynGloIns, Ins::PresetDisplay));
static_assert(addresses(tags::kPrevPresetButton, kTmp, Tmp::PrevPresetEnabled));
static_assert(addresses(tags::kNextPresetButton, kTmp, Tmp::NextPresetEnabled));
static_assert(addresses(tags::kToolStart, kTmp, Tmp::EditToolOn) && addresses(tags::kToolEnd, kTmp, Tmp::EditToolOn));
static_assert(addresses(tags::kWaveSlider, kTmp, Tmp::OscEditSliderPos));
static_assert(addresses(tags::kFilterSlider, kTmp, Tmp::FilEditSliderPos));
static_assert(addresses(tags::kBankTable, T::SynGloIns, Ins::Bank));
static_assert(addresses(tags::kPresetTable, T::SynGloIns, Ins::ProgramOnGui));
static_assert(addresses(tags::kBrowserOk, kTmp, Tmp::BrowserOkEnabled));
static_assert(addresses(tags::kWaveLevelEditor, T::WaveStore, WaveROMVeltrane_c::PWaveA));
static_assert(addresses(tags::kFilterLevelEditor, T::WaveStore, WaveROMVeltrane_c::PFilter));
// Tested on oscillator 1, so that the stride and the added oscillator number both count: 1377 + 17
// = 1394 is 18 past the first tag, which is item 1 of oscillator 1 and parameter 25 + 1 = 26.
static_assert(addresses(tags::kStartPhase + tags::kOscillatorStride, T::Generator, GenVeltrane_c::PSymmetry + 1));
// The opposite case: oscillator 3's tag 1430 must give the plain base, because the four
// oscillators share this item.
static_assert(addresses(tags::kShowWaveform + 3 * tags::kOscillatorStride, kTmp, Tmp::ShowWaveform));
static_assert(addresses(tags::kInstrumentRow, T::SynGloIns, Ins::NotesOn));
static_assert(addresses(tags::kUsageVelocity, T::SynGloIns, Ins::UsageVelocity));
static_assert(addresses(tags::kUsageModWheel, T::SynGloIns, Ins::UsageModWheel));
static_assert(addresses(tags::kUsagePitchWheel, T::SynGloIns, Ins::UsagePitWheel));
static_assert(addresses(tags::kUsageAftertouch, T::SynGloIns, Ins::UsageAftertouch));
// Step 5 is tag 1547 and parameter 7 + 5 = 12. Testing away from step 0 covers the run's step
// width as well as its start.
static_assert(addresses(tags::kFirstArpStep + 5, T::Arpeggiator, StepSeq2_c::kFirstStep + 5));
static_assert(addresses(tags::kControllerFirst + tags::kControllerStride * 2 + 1, T::Controllers,
                        ECS3_c::kFirstEntryParameter + 2 * ECS3_c::kFields + ECS3_c::MidiCh));
// This is 20 past the first controller tag, so remainder 6 of assignment 2: the tag that follows
// its fields.
static_assert(commandTag(tags::kControllerFirst + tags::kControllerStride * 3 - 1));
static_assert(addresses(tags::kSoundInfo + 2, kTmp, Tmp::SoundInfo + 2));
static_assert(commandTag(tags::kCollectSoundIds) && commandTag(tags::kSetSoundSetId) &&
              commandTag(tags::kRemoveUnknownIds));

// ---- Building the table ---------------------------------------------------------------------

class Builder {
 public:
  // The array stays the caller's. No index is checked, so it must have room up to entry 2583.
  explicit Builder(Entry* entries) : e_(entries) {}

  // Fills one entry; build() reaches it once for each number from 0 to 2583. The narrowing casts
  // rely on small values: the largest parameter is that of controller assignment 127, 1397 + 13 =
  // 1410, and instances and effect types stay below 16.
  void host(int i, const char* group, int number, const char* item, Target target, int instance, int effectType,
            int parameter, int code, bool hint, bool hidden = false) {
    Entry& x = e_[i];
    x.group = group;
    x.number = static_cast<int16_t>(number);
    x.item = item;
    x.target = target;
    x.instance = static_cast<int8_t>(instance);
    x.effectType = static_cast<int8_t>(effectType);
    x.parameter = static_cast<int16_t>(parameter);
    x.code = static_cast<int8_t>(code);
    x.hint = hint;
    x.hidden = hidden;
  }

  // Expands the runs tag by tag. Tags have no group, so the run's name is used as it stands for
  // each of its tags, and they always address instance 0.
  void tags(const TagRun* runs, int n) {
    for (int r = 0; r < n; ++r) {
      const TagRun& t = runs[r];
      for (int k = 0; k < t.count; ++k)
        host(t.entry + k, nullptr, -1, t.name, t.target, 0, -1, t.target == T::None ? -1 : t.parameter + k * t.step,
             t.code, t.hint, t.hidden);
    }
  }

 private:
  Entry* e_;
};

// Takes the length from the array's type, so a run added to a list is picked up without a second
// number to keep in step.
template <size_t N>
constexpr int count(const TagRun (&)[N]) {
  return static_cast<int>(N);
}

// Writes the families one after another without gaps: oscillators 0 to 59, filters 60 to 111,
// envelopes 112 to 399, LFOs 400 to 454, matrix 455 to 502, FX 503 to 1204, single parameters to
// 1240, then the tags. Nothing here detects a gap or an overlap, so a family that grows means new
// first numbers for all that follow.
void build(Entry* entries) {
  Builder b(entries);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 15; ++i) {
      // Wave stores are told apart by instance, generator parameters by number. Oscillator 2's
      // "Wave-Mix", entry 37, is therefore store 2 with the fixed parameter 6, while its
      // neighbours have instance 0 and base + 2.
      const bool mix = i == kWaveMixItem;
      b.host(15 * k + i, "Osc", k, kOscItems[i], mix ? T::WaveStore : T::Generator, mix ? k : 0, -1,
             mix ? kWaveMixParameter : kOscBase[i] + k, 0, i >= kOscFirstHint);
    }
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 13; ++i)
      b.host(60 + 13 * k + i, "Fil", k, kFilItems[i], T::Generator, 0, -1, kFilBase[i] + k, 0, kFilHint[i]);
  // The envelope's name serves as the group and already tells the envelopes apart, so the number
  // passed is -1. The envelope itself is chosen by instance, with the same parameter numbers for
  // all twelve.
  for (int m = 0; m < 12; ++m)
    for (int i = 0; i < 24; ++i)
      b.host(112 + 24 * m + i, kEnvNames[m], -1, kEnvItems[i], T::Envelope, m, -1, kEnvParams[i], 0,
             i != kEnvSyncItem && i != kEnvAhdModeItem);
  for (int l = 0; l < 5; ++l)
    for (int i = 0; i < 11; ++i) {
      // The modes lie side by side in one part, so the instance becomes 0 and the LFO number moves
      // into the parameter.
      const bool mode = i == kLfoModeItem;
      b.host(400 + 11 * l + i, "LFO", l, kLfoItems[i], mode ? T::Globals : T::Lfo, mode ? 0 : l, -1,
             mode ? kGloLfoMode + l : kLfoParams[i], 0, kLfoHint[i]);
    }
  for (int i = 0; i < kMatrixRows; ++i) {
    b.host(kMatrixAmountEntry + i, "Matrix Amount", i, "", T::Matrix, 0, -1, kMatrixAmountParameter + i, 0, false);
    b.host(kMatrixReservedEntry + i, nullptr, -1, "Reserved", T::Matrix, 0, -1, kMatrixAmountParameter + i, -1, false,
           true);
  }
  for (int s = 0; s < kFxSlots; ++s)
    for (const FxGroup& g : kFxGroups)
      for (int i = 0; i < g.count; ++i) {
        // The group without an effect type holds the slot's own settings, four global parameters
        // apart: slot 2's "Routing" is entry 739 and parameter 22 + 8 = 30. The other groups
        // address instance s of their effect type whatever type the slot is set to, so an entry
        // keeps its meaning when the type changes. Of all these items only each effect's "Wet"
        // gets a hint.
        const bool globals = g.effectType < 0;
        b.host(kFxFirstEntry + kFxSlotEntries * s + g.offset + i, g.group, s, g.items[i],
               globals ? T::Globals : T::Effect, globals ? 0 : s, g.effectType,
               globals ? g.params[i] + kFxGlobalsStep * s : g.params[i], 0, !globals && i == 0);
      }
  for (const Single& x : kHostTail)
    b.host(x.entry, nullptr, -1, x.name, x.target, 0, -1, x.parameter, x.code, x.hint, x.hidden);

  b.tags(kTagsBeforeOscillators, count(kTagsBeforeOscillators));
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < kOscTagStride; ++i) {
      // Has to agree with the oscillator branch of addressed(), which the compile-time checks use
      // in place of this loop.
      const OscTag& t = kOscTags[i];
      b.host(kOscTagFirst + kOscTagStride * k + i, nullptr, -1, "-", t.target, 0, -1,
             t.perOscillator ? t.base + k : t.base, 0, false, t.hidden);
    }
  b.tags(kTagsAfterOscillators, count(kTagsAfterOscillators));
  for (int d = 0; d < kControllerAssignments; ++d) {
    const int first = kControllerTagFirst + kControllerTags * d;
    for (int i = 0; i < 6; ++i)
      b.host(first + i, nullptr, -1, "-", T::Controllers, 0, -1, kControllerParamStride * d + kControllerParams[i], 0,
             false);
    // The seventh tag has no target and so is never bound to a part. It still needs its entry, as
    // the next assignment starts right after it.
    b.host(first + 6, nullptr, -1, "-", T::None, 0, -1, -1, 0, false);
  }
  b.tags(kTagsAfterControllers, count(kTagsAfterControllers));
}

// ---- Links, undo exclusions, special entries ------------------------------------------------

void addLinks(Synth& s) {
  // The links name host entries and tags by plain numbers that no compile-time check covers, so
  // they must be adapted by hand when a family moves. Here 1640 and 1639 address the same system
  // setting.
  s.addLink(1640, 1639);
  s.addLink(1502, 1501);
  for (int k = 0; k < 4; ++k) {
    // n is oscillator k's "Spread Volume" and m its tag item 4; the others are counted from these
    // two. For oscillator 1, n = 26 and m = 1397: n - 11 = 15 is "On/Off", n - 4 = 22 "Wave-Mix",
    // n - 3 = 23 "Symmetry", and m - 4 = 1393 is the tag of the same switch as 15.
    const int n = 11 + 15 * k, m = 1380 + 17 * k;
    s.addLink(n - 11, 1258);
    s.addLink(n - 1, m);
    s.addLink(n, m);
    s.addLink(m - 4, n - 11);
    s.addLink(n - 4, m - 3);
    s.addLink(m - 1, -1);
    s.addLink(n - 3, m - 3);
  }
  for (int a : {1456, 1459, 1444}) s.addLink(a, -1);
  // Some pairs join two tags of one parameter, as 1577 and its hidden double 1579 do with
  // arpeggiator parameter 39. Others join different parameters: 1313 is linked to the wave
  // editor's scroll position at 1315.
  const int pairs[][2] = {{1311, 1463}, {1312, 1463}, {1313, 1315}, {1313, 1314}, {1316, 1318}, {1316, 1317},
                          {1464, 1466}, {1465, 1467}, {1470, 1472}, {1471, 1473}, {1577, 1579}, {1584, 1261},
                          {1584, 1585}, {1585, 1261}};
  for (const auto& p : pairs) s.addLink(p[0], p[1]);
  for (int a : {1450, 1452, 1451}) s.addLink(a, 1375);
  for (int k = 0; k < 4; ++k) {
    // n is tag item 9, which addresses one shared parameter but has a tag per oscillator, so each
    // of the four is linked. f is filter k's "LP Offset" and n + 7 the tag of the same generator
    // parameter 145 + k: 70 and 1392 for k = 0.
    const int n = 1385 + 17 * k, f = 70 + 13 * k;
    for (int a : {1450, 1452, 1451}) s.addLink(a, n);
    s.addLink(f, n + 7);
  }
  for (int slot = 0; slot < kFxSlots; ++slot) {
    const int o = 607 + kFxSlotEntries * slot;  // the slot's Gator "Right"
    s.linkPair(o, o - 1);
    // o - 103 and o - 104 are the slot's "Type" and "On/Off", entries 504 and 503 in slot 0. Tag
    // 1264 + slot addresses the same switch as o - 104.
    s.addLink(o - 103, 1262);
    s.addLink(o - 104, 1262);
    s.addLink(1264 + slot, o - 104);
  }
  s.addLink(1223, 1262);
  // Two entries of one value: "MasEQ On" and tag 1270 both address global parameter 61.
  s.linkPair(1223, 1270);
  // Links each LFO's "Frequency" to its "Sync", the entry just before it.
  for (int l = 0; l < 5; ++l) s.addLink(401 + 11 * l, 400 + 11 * l);
  for (int m = 0; m < 12; ++m) {
    // o is the envelope's "Sustain" and o + 3 to o + 6 are its four curves. The sync page's
    // entries for the same parameters lie 14 further on: in envelope 0, 115 pairs with 129 and 118
    // with 132.
    const int o = 115 + 24 * m;
    for (int d : {0, 3, 4, 5, 6}) s.linkPair(o + d, o + d + 14);
  }
  s.addLink(1205, 1206);
  for (int slot = 0; slot < kFxSlots; ++slot) {
    // o is the slot's Delay Mod "Time". Each offset leads to a time or rate whose sync item comes
    // next: in slot 0, 507 goes to 508, and offset 94 takes the Flanger's "Rate" at 601 to "Rate
    // Sync" at 602. This holds only while kFxGroups keeps each sync item directly behind its time
    // or rate.
    const int o = 507 + kFxSlotEntries * slot;
    for (int d : {0, 5, 22, 35, 42, 48, 50, 58, 61, 63, 94}) s.addLink(o + d, o + d + 1);
  }
  for (int a : {1576, 1258, 1259, 1260, 1262}) s.addLink(a, -1);
}

// Entry numbers again, among them the preset texts, the bank and preset lists, page flags and the
// learn mode. The list must follow when tags are renumbered.
constexpr int kUndoExcluded[] = {1303, 1304, 1345, 1349, 1255, 1257, 1290, 1254, 1248, 1456, 1459,
                                 1640, 1502, 1355, 1366, 1361, 1370, 1243, 1444, 1450, 1452};

// Whether the part declares the parameter (a part still to come declares none).
bool declares(const Part_c* part, int parameter) {
  // A missing part, a missing or invalid parameter set and a number outside 0..count - 1 all give
  // false. The tests run in this order so that nothing is called on a null pointer; entries
  // without a target arrive with a null part and -1.
  const ParaSet_c* set = part != nullptr ? part->getParaSet() : nullptr;
  return set != nullptr && set->isValid() && parameter >= 0 && parameter < set->getCount();
}

}  // namespace

const Entry* table() {
  // Filled on the first call; the language makes other threads wait until that is done. The table
  // holds targets and instance numbers but no part pointers, so several Synths can share it. The
  // array stays owned here, and callers must not free it.
  static const std::unique_ptr<Entry[]> entries = [] {
    std::unique_ptr<Entry[]> e(new Entry[kEntries]);
    build(e.get());
    return e;
  }();
  return entries.get();
}

void fillHostParameterMap(Synth& synth, const PartFinder& find) {
  const Entry* entries = table();
  for (int i = 0; i < kEntries; ++i) {
    EPAS_c* slot = synth.mapEntry(i);
    // A missing map entry ends the whole set-up, before links, exclusions or special entries are
    // set.
    if (slot == nullptr) return;
    const Entry& e = entries[i];
    Part_c* part = e.target == Target::None ? nullptr : find(e.target, e.instance, e.effectType);
    // An entry whose parameter is not declared still gets its name, flags and code, but a null
    // part and parameter -1. Its number stays taken, so the entries after it do not shift.
    const bool bound = declares(part, e.parameter);
    // Only entries with a group get a composed name. The owner lives to the end of this pass, so
    // the text is still there while set() runs.
    const std::unique_ptr<char[]> numbered =
        e.group != nullptr ? synth.makeNumberedName(e.group, e.number, e.item) : nullptr;
    slot->set(i, numbered != nullptr ? numbered.get() : e.item, e.hint, e.code, bound ? part : nullptr,
              bound ? e.parameter : -1, e.hidden);
  }
  // Links and exclusions go by number alone and are added whether or not an entry was bound to a
  // part.
  addLinks(synth);
  synth.linkHostAliases();
  for (int entry : kUndoExcluded) synth.undoBuffer().addExcluded(entry);
  synth.savedOrLoadedEntry = kSavedOrLoadedEntry;
  synth.learnExcludedEntry = tags::kLearnExcluded;
  synth.displayEntry = tags::kInstrumentRow;
  synth.displayEntryCount = 1;
  synth.watchedStepEntries[0] = tags::kFirstArpStep;
  synth.addValueHint(0, tags::kValueHint, 0, 1, 0, 3);
}

}  // namespace hostparams
