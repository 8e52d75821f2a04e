/*
 * Checks a bank of four oscillators through a test rig: its parameter declarations and texts, the
 * control values derived from them, and the lookup tables and curves behind the sound. Settings go
 * in through the rig or the parameter set, a note or a short render follows where the result
 * depends on one, and the bank's accessors are then compared with literal or recomputed values.
 * Cases build their own rigs, so parameter changes do not carry over. Level curves are the
 * exception: they live in a table shared by the whole process, which is why those tests hold,
 * count and release entries with care.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GenVeltraneRig.h"

namespace gen_veltrane_param_test {

using bankrig::Rig;
using G = GenVeltrane_c;

namespace {

// One parameter kind, which occupies four consecutive indices: base belongs to oscillator 1 and
// base + 3 to oscillator 4. The numbers are raw stored values, not displayed ones, so a level of
// -30 stands for -6.0 dB.
struct ParamRow {
  int base;
  const char* name;
  ParamType type;
  int min, max;
  int def;          // default of oscillator 2..4 (see defaultFirst)
  int defaultFirst; // default of oscillator 1
  const char* unit;
  // Compared with the descriptor's width field.
  int decimals;
  // Compared for exact equality, which works because the table holds small whole numbers that a
  // float represents exactly.
  float curve;
};

// Every per-oscillator parameter: names, types, ranges, defaults, units, decimals, curves.
const ParamRow kRows[] = {
    {G::POn, "Osc On/Off", ParamType::OnOff, 0, 1, 0, 1, "", 3, 0},
    {G::PCent, "Osc Cent", ParamType::Integer, -100, 100, 0, 0, "cent", 0, 0},
    {G::PSemitone, "Osc Semitone", ParamType::Integer, -72, 72, 0, 0, "semitones", 0, 0},
    {G::PTrack, "Osc Track", ParamType::OnOff, 0, 1, 1, 1, "", 3, 0},
    {G::PFreeRun, "osc FreeRun", ParamType::OnOff, 0, 1, 0, 0, "", 3, 0},
    {G::PSymmetry, "Osc Symmetry", ParamType::Integer, 4, 96, 50, 50, "%", 2, 0},
    {G::PPhase, "Osc Phase", ParamType::Integer, 0, 999, 0, 0, "%", 1, 0},
    {G::PSpread, "Osc Spread", ParamType::Integer, 0, 5000, 0, 0, "cent", 2, 4},
    {G::PSpreadVol, "Osc Spread Vol", ParamType::Integer, 1, 100, 100, 100, "%", 2, 0},
    {G::PStereo, "Osc Stereo", ParamType::Integer, 0, 100, 50, 50, "%", 2, 0},
    {G::PVoices, "Osc Voices/Mode", ParamType::Enumeration, 2, 7, 3, 3, "", 3, 0},
    {G::PVolume, "Osc Volume", ParamType::Level, -60, 60, 0, 0, "dB", 0, 0},
    {G::PXMod1Type, "Osc XMod 1 Type", ParamType::Enumeration, 0, 2, 0, 0, "", 4, 0},
    {G::PXMod1Src, "Osx XMod 1 Src", ParamType::Enumeration, 0, 7, 0, 0, "", 5, 0},
    {G::PXMod1Amt, "Osc XMod 1 Amt", ParamType::Integer, 0, 1000, 0, 0, "%", 1, 4},
    {G::PXMod2Type, "Osc XMod 2 Type", ParamType::Enumeration, 0, 2, 1, 1, "", 4, 0},
    {G::PXMod2Src, "Osx XMod 2 Src", ParamType::Enumeration, 0, 7, 0, 0, "", 5, 0},
    {G::PXMod2Amt, "Osc XMod 2 Amt", ParamType::Integer, 0, 1000, 0, 0, "%", 1, 4},
    {G::PFilOn, "Fil On/Bypass", ParamType::OnOff, 0, 1, 1, 1, "", 3, 0},
    {G::PFilFreq, "Fil Freq", ParamType::Integer, 20, 20480, 640, 640, "Hz", 0, 5},
    {G::PFilPitTrack, "Fil Pit Track", ParamType::Integer, -100, 100, 0, 0, "%", 2, 0},
    {G::PFilEnvDepth, "Fil Env Depth", ParamType::Integer, -100, 100, 0, 0, "%", 2, 0},
    {G::PFilVelTrack, "Fil Vel Track", ParamType::Integer, -100, 100, 0, 0, "%", 2, 0},
    {G::PFilResonance, "Fil Resonance", ParamType::Integer, 0, 100, 0, 0, "%", 0, 0},
    {G::PFilXMod1Type, "Fil XMod 1 Type", ParamType::Enumeration, 3, 4, 3, 3, "", 4, 0},
    {G::PFilXMod1Src, "Fil XMod 1 Src", ParamType::Enumeration, 0, 7, 0, 0, "", 5, 0},
    {G::PFilXMod1Amt, "Fil XMod 1 Amt", ParamType::Integer, 0, 1000, 0, 0, "%", 1, 4},
    {G::PFilXMod2Type, "Fil XMod 2 Type", ParamType::Enumeration, 3, 4, 4, 4, "", 4, 0},
    {G::PFilXMod2Src, "Fil XMod 2 Src", ParamType::Enumeration, 0, 7, 0, 0, "", 5, 0},
    {G::PFilXMod2Amt, "Fil XMod 2 Amt", ParamType::Integer, 0, 1000, 0, 0, "%", 1, 4},
    {G::PFilVolume, "Fil Volume", ParamType::Level, -271, 60, -30, -30, "dB", 0, 0},
    {G::PFilPan, "Fil Pan", ParamType::Pan, -100, 100, 0, 0, "", 2, 0},
    {G::PRoute1, "Fil Route 1", ParamType::Enumeration, 0, 6, 0, 0, "", 4, 0},
    {G::PRoute2, "Fil Route 2", ParamType::Enumeration, 0, 6, 1, 1, "", 4, 0},
    {G::PRouteBalance, "Fil Route Balance", ParamType::Integer, -100, 100, 0, 0, "%", 2, 0},
    {G::PLpOffset, "LP Offset", ParamType::Integer, 0, 61, 61, 61, "semitones", 0, 0},
    {G::PFreeRunMode, "Osc FreeRun", ParamType::Enumeration, 0, 2, 0, 0, "", 5, 0},
    {G::PLpType, "LP Type", ParamType::Enumeration, 0, 3, 2, 2, "", 5, 0},
};

// Turns the bank's output argument into a return value, so that a name can stand directly inside
// an expectation.
std::string nameOf(Rig& r, int i) {
  std::string s;
  r.bank.getName(0, i, s);
  return s;
}
std::string displayOf(Rig& r, int i) {
  std::string s;
  r.bank.getDisplayText(0, i, s);
  return s;
}

TEST(GenVeltraneParams, DeclaresAllParametersWithExactNamesRangesAndDefaults) {
  Rig r;
  // Fatal on failure, because the checks below dereference the set.
  ASSERT_NE(r.set, nullptr);
  EXPECT_EQ(r.set->getCount(), 157);
  EXPECT_EQ(r.bank.getId(), 0x474F4830);
  EXPECT_EQ(nameOf(r, 0), "Version");
  EXPECT_EQ(r.bank.getValue(0, 0), 200);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(nameOf(r, i), "Reserved") << i;
  // Index 4 is left out of this loop: it is also named "Reserved" but is a string parameter, so
  // its type is checked instead of a number.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.bank.getValue(0, i), -1);
  EXPECT_EQ(r.set->getDesc(4)->type, ParamType::String);

  // Starts at five for the version and the four reserved entries. The 38 rows then add four each,
  // 5 + 152 = 157, so a parameter added to the bank without a row here fails the final count.
  int covered = 5;
  for (const ParamRow& row : kRows) {
    for (int i = 0; i < 4; ++i) {
      const int idx = row.base + i;
      // Names the row and the zero-based oscillator in any failure message, since all rows share
      // the same expectation lines.
      SCOPED_TRACE(std::string(row.name) + " #" + std::to_string(i));
      const ParaDesc_c& d = *r.set->getDesc(idx);
      EXPECT_EQ(nameOf(r, idx), row.name);
      EXPECT_EQ(d.type, row.type);
      EXPECT_EQ(d.min, row.min);
      EXPECT_EQ(d.max, row.max);
      // Only the on/off row has two different defaults: oscillator 1 starts on and the other three
      // start off.
      EXPECT_EQ(r.bank.getValue(0, idx), i == 0 ? row.defaultFirst : row.def);
      std::string unit;
      r.bank.getUnit(0, idx, unit);
      EXPECT_EQ(unit, row.unit);
      EXPECT_EQ(d.width, row.decimals);
      EXPECT_EQ(d.curve, row.curve);
      ++covered;
    }
  }
  EXPECT_EQ(covered, 157);
}

TEST(GenVeltraneParams, EntryTextsAliasesAndLevelDisplays) {
  Rig r;
  // The padding spaces are part of the expected texts. A voice mode's number is not its voice
  // count: 4 and 5 are two four-voice variants, so 6 shows as " 5 " and 7 as " 6 ".
  struct { int index; int value; const char* text; } cases[] = {
      {G::POn, 1, "On "}, {G::POn + 1, 0, "Off"},
      {G::PVoices, 2, " 2 "}, {G::PVoices, 3, " 3 "}, {G::PVoices, 4, " 4a"}, {G::PVoices, 5, " 4b"},
      {G::PVoices, 6, " 5 "}, {G::PVoices, 7, " 6 "},
      {G::PXMod1Type, 0, " AM "}, {G::PXMod1Type, 1, " FM "}, {G::PXMod1Type, 2, " PM "},
      {G::PFilXMod1Type, 3, " FM "}, {G::PFilXMod2Type, 4, " RM "},
      {G::PXMod1Src, 0, "OSC 1"}, {G::PXMod2Src, 3, "OSC 4"}, {G::PFilXMod1Src, 4, "FIL 1"},
      {G::PFilXMod2Src, 7, "FIL 4"},
      {G::PRoute1, 0, "FX 1"}, {G::PRoute1, 5, "FX 6"}, {G::PRoute2, 6, "OUT "},
      {G::PFreeRunMode, 0, "Phase"}, {G::PFreeRunMode, 1, "Free "}, {G::PFreeRunMode, 2, "Pha/M"},
      {G::PLpType, 0, "LP+ 6"}, {G::PLpType, 1, "LP+12"}, {G::PLpType, 2, "LP+18"}, {G::PLpType, 3, "LP+24"},
  };
  for (const auto& c : cases) {
    r.set->setValue(0, c.index, c.value);
    EXPECT_EQ(displayOf(r, c.index), c.text) << c.index << " = " << c.value;
  }
  // The sources also accept their alias spelling.
  r.bank.setText(0, G::PXMod1Src + 2, "Fil 3");
  // Sources 0 to 3 are the oscillators and 4 to 7 the filters, so "Fil 3" is 4 + 2 = 6.
  EXPECT_EQ(r.bank.getValue(0, G::PXMod1Src + 2), 6);
  r.bank.setText(0, G::PFilXMod2Src + 1, "Osc 2");
  EXPECT_EQ(r.bank.getValue(0, G::PFilXMod2Src + 1), 1);
  r.bank.setText(0, G::PXMod2Src, "OSC 3");
  EXPECT_EQ(r.bank.getValue(0, G::PXMod2Src), 2);
  // Levels in 0.2 dB steps; the filter volume's minimum is silence.
  EXPECT_EQ(displayOf(r, G::PFilVolume), "-6.0");
  // Gain is 1.0233738 raised to the raw value. Thirty steps are a factor of about two, so the
  // default of -30 gives a gain near 0.5.
  EXPECT_FLOAT_EQ(r.set->getGain(0, G::PFilVolume), std::pow(1.0233738f, -30.0f));
  r.set->setValue(0, G::PFilVolume, -271);
  EXPECT_EQ(displayOf(r, G::PFilVolume), "-oo");
  // Exactly zero, not the tiny power that the formula would give for -271.
  EXPECT_EQ(r.set->getGain(0, G::PFilVolume), 0.0f);
  r.set->setValue(0, G::PVolume, -60);
  EXPECT_EQ(displayOf(r, G::PVolume), "-12");
  // The oscillator volume has no silent position: its minimum of -60 steps still gives about 0.25.
  EXPECT_GT(r.set->getGain(0, G::PVolume), 0.2f);
  r.set->setValue(0, G::PVolume, 60);
  EXPECT_EQ(displayOf(r, G::PVolume), "12.0");
  // "LP Offset" 61 means off.
  EXPECT_TRUE(r.set->getParameter(0, G::PLpOffset)->isInfinite());
  r.set->setValue(0, G::PLpOffset, 60);
  EXPECT_FALSE(r.set->getParameter(0, G::PLpOffset)->isInfinite());
}

TEST(GenVeltraneParams, BaseValuesOfTheControlRows) {
  Rig r;
  // Control outputs are stored row by row with one value per oscillator, so row rw of oscillator k
  // sits at 4 * rw + k.
  auto row = [&](int rw, int k) { return r.bank.getOutputValue(4 * rw + k); };
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(row(G::RowPitch, k), 0.0f);
    EXPECT_EQ(row(G::RowAmplitude, k), 1.0f);
    EXPECT_FLOAT_EQ(row(G::RowSymmetry, k), 1.0f);
    EXPECT_EQ(row(G::RowSpread, k), 0.0f);
    EXPECT_FLOAT_EQ(row(G::RowSpreadVol, k), 1.0f);
    EXPECT_FLOAT_EQ(row(G::RowStereo, k), 0.5f);
    EXPECT_FLOAT_EQ(row(G::RowLevel, k), 1.0f);
    // Cutoff is logarithmic over the ten octaves from 20 to 20480 Hz. The default of 640 Hz is 32
    // times the minimum, five octaves up, hence 0.5.
    EXPECT_NEAR(row(G::RowCutoff, k), 0.5f, 1e-6);
    EXPECT_EQ(row(G::RowResonance, k), 0.0f);
    EXPECT_NEAR(row(G::RowLpOffset, k), 61 * 0.01666666f, 1e-6);
    EXPECT_EQ(row(G::RowFilterAmp, k), 0.0f);
  }
  r.setParam(G::PSymmetry + 1, 4);
  // Symmetry is scaled by its centre value of 50: 4 / 50 = 0.08, and the default 50 gives 1.
  EXPECT_NEAR(row(G::RowSymmetry, 1), 0.08f, 1e-6);
  r.setParam(G::PSpread + 2, 5000);
  EXPECT_NEAR(row(G::RowSpread, 2), 1.0f, 1e-6);
  r.setParam(G::PFilFreq + 3, 20480);
  EXPECT_NEAR(row(G::RowCutoff, 3), 1.0f, 1e-6);
  r.setParam(G::PFilFreq + 3, 20);
  EXPECT_NEAR(row(G::RowCutoff, 3), 0.0f, 1e-6);
  r.setParam(G::PXMod2Amt + 1, 1000);
  // Modulation amounts scale by 0.000999 a step, so full amount stays just below one: 1000 gives
  // 0.999 and 500 gives 0.4995.
  EXPECT_NEAR(row(G::RowXMod2, 1), 0.999f, 1e-6);
  r.setParam(G::PFilXMod1Amt, 500);
  EXPECT_NEAR(row(G::RowFilXMod1, 0), 0.4995f, 1e-6);
  r.setParam(G::PFilPan + 2, -100);
  EXPECT_FLOAT_EQ(row(G::RowPan, 2), -1.0f);
  r.setParam(G::PRouteBalance, 100);
  EXPECT_FLOAT_EQ(row(G::RowBalance, 0), 1.0f);
  r.setParam(G::PVolume, 30);
  // About 2.0, thirty steps above unity.
  EXPECT_NEAR(row(G::RowLevel, 0), std::pow(1.0233738, 30), 1e-5);
  // Out-of-range indices read the ends of the table.
  EXPECT_EQ(r.bank.getOutputValue(-1), row(0, 0));
  // The last row is 18, so index 200 reads element 4 * 18 + 3 = 75.
  EXPECT_EQ(r.bank.getOutputValue(200), row(18, 3));
}

TEST(GenVeltraneParams, ActiveOnlyWithRateStreamsAndFlags) {
  Rig r;
  EXPECT_TRUE(r.bank.isActive());
  r.bank.setSampleRate(11000.0f);
  EXPECT_FALSE(r.bank.isActive());
  r.bank.setSampleRate(11025.0f);
  EXPECT_TRUE(r.bank.isActive());
  // Everything is bound except the usage flags, so their absence alone must make the bank
  // inactive.
  r.bank.bindVoice(nullptr, bankrig::sharedStores(), r.streams, Rig::kStride, r.busTable, nullptr, &r.velocity);
  EXPECT_FALSE(r.bank.isActive());
  // The flags are given again and only the streams are missing, which separates this condition
  // from the previous one.
  r.bank.bindVoice(nullptr, bankrig::sharedStores(), nullptr, Rig::kStride, r.busTable, r.usageFlags, &r.velocity);
  EXPECT_FALSE(r.bank.isActive());
}

TEST(GenVeltraneParams, LoadedFreeRunEnumerationTurnsOnTheSwitch) {
  Rig r;
  r.set->setValue(0, G::PFreeRunMode + 1, 1);
  r.set->setValue(0, G::PFreeRunMode + 2, 2);
  // Index -1 reports a change of all parameters, as after loading. This is the path that folds the
  // enumeration into the switch.
  r.bank.parameterChanged(0, -1);
  EXPECT_EQ(r.bank.getValue(0, G::PFreeRun + 0), 0);
  EXPECT_EQ(r.bank.getValue(0, G::PFreeRun + 1), 1);
  // Only enumeration value 1 turns the switch on. Value 2 is dropped, yet the enumeration is reset
  // to 0 for all four oscillators either way.
  EXPECT_EQ(r.bank.getValue(0, G::PFreeRun + 2), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.bank.getValue(0, G::PFreeRunMode + i), 0);
  // A single parameter change leaves the enumeration alone.
  r.set->setValue(0, G::PFreeRunMode + 3, 1);
  r.bank.parameterChanged(0, G::PFreeRunMode + 3);
  EXPECT_EQ(r.bank.getValue(0, G::PFreeRunMode + 3), 1);
  EXPECT_EQ(r.bank.getValue(0, G::PFreeRun + 3), 0);
}

TEST(GenVeltraneParams, RouteListFollowsUsageFlagsAndAmounts) {
  {
    Rig r;  // every flag set: all four slots of every oscillator that is on
    r.setParam(G::POn + 2, 1);
    r.setParam(G::PXMod1Src + 2, 5);
    r.setParam(G::PFilXMod2Type + 2, 4);
    r.render(8);
    // Oscillators 1 and 3 are on, with four slots each. Fatal on failure, because the entries up
    // to index 7 are read below.
    ASSERT_EQ(r.bank.routeCount(), 8);
    // Oscillator 2 is off and takes no entries, so oscillator 3 follows directly after the four of
    // oscillator 1.
    const auto& e = r.bank.route(4);  // oscillator 3, slot 0
    // Route 0 keeps the default source 0, so the pointer difference is the source number itself,
    // here 5.
    EXPECT_EQ(e.source - r.bank.route(0).source, 5);  // from OSC 1 to FIL 2
    // Slot 0 still has its default type, AM, the only one of the types tested here that is
    // multiplicative.
    EXPECT_TRUE(e.multiplicative);
    EXPECT_FALSE(r.bank.route(5).multiplicative);  // slot 1: FM
    EXPECT_FALSE(r.bank.route(7).multiplicative);  // slot 3: RM
  }
  {
    Rig r(44100.0f, false);  // no flags: only slots with an amount
    r.render(8);
    EXPECT_EQ(r.bank.routeCount(), 0);
    // The arguments are the zero-based oscillator and slot. Slot 1 takes its amount from the
    // second oscillator modulation.
    EXPECT_FALSE(r.bank.isRouteUsed(0, 1));
    // The smallest nonzero amount is enough to bring the slot into use.
    r.setParam(G::PXMod2Amt, 1);
    EXPECT_TRUE(r.bank.isRouteUsed(0, 1));
    // The route list is read after a render, whereas isRouteUsed already answers from the
    // parameters before it.
    r.render(8);
    EXPECT_EQ(r.bank.routeCount(), 1);
  }
}

TEST(GenVeltraneParams, UnisonTablesPerMode) {
  // Sized for the largest mode, six voices. Shorter modes leave the tail at zero, and the loop
  // below does not compare it. Mode 4 detunes in symmetric pairs, while 5 to 7 use slightly uneven
  // amounts; mode 6 is mode 5 with an undetuned centre voice put first.
  struct Case { int mode; int voices; float detune[6]; float pan[6]; } cases[] = {
      {2, 2, {1.0f, -1.0f}, {-1.0f, 1.0f}},
      {3, 3, {0.0f, 0.94f, -1.0f}, {0.0f, -1.0f, 1.0f}},
      {4, 4, {1.0f, -1.0f, 0.5f, -0.5f}, {-1.0f, 1.0f, -0.5f, 0.5f}},
      {5, 4, {0.94f, -1.0f, -0.48145f, 0.51145f}, {-1.0f, 1.0f, -0.5f, 0.5f}},
      {6, 5, {0.0f, 0.94f, -1.0f, -0.48145f, 0.51145f}, {0.0f, -1.0f, 1.0f, -0.5f, 0.5f}},
      {7, 6, {0.94f, -1.0f, -0.48145f, 0.51145f, 0.7521f, -0.7333f}, {-1.0f, 1.0f, -0.5f, 0.5f, -0.82f, 0.82f}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.setParam(G::PVoices, c.mode);
    // Any spread above zero will do: the tables hold relative factors that do not depend on the
    // amount. Without it the count falls to one.
    r.setParam(G::PSpread, 100);
    r.noteOn(60);
    // Fatal on failure, so that the loop does not index the tables by a voice count the bank did
    // not set.
    ASSERT_EQ(r.bank.unisonCount(0), c.voices) << c.mode;
    for (int u = 0; u < c.voices; ++u) {
      EXPECT_EQ(r.bank.detuneTable(0)[u], c.detune[u]) << c.mode << " " << u;
      EXPECT_EQ(r.bank.panTable(0)[u], c.pan[u]) << c.mode << " " << u;
    }
  }
  Rig r;  // no spread: one voice whatever the mode
  r.setParam(G::PVoices, 7);
  r.noteOn(60);
  EXPECT_EQ(r.bank.unisonCount(0), 1);
}

TEST(GenVeltraneParams, StartPhaseTableAndLevelCurves) {
  const double* t = G::startPhaseTable();
  EXPECT_DOUBLE_EQ(t[0], 257111.406982);
  EXPECT_DOUBLE_EQ(t[1], 58548.786713);
  EXPECT_DOUBLE_EQ(t[2], 31997.039185);
  EXPECT_DOUBLE_EQ(t[3], 250483.392944);
  // The remaining entries are held to a range rather than to exact values.
  for (int i = 0; i < G::kStartPhases; ++i) {
    EXPECT_GE(t[i], 13295.718483) << i;
    EXPECT_LE(t[i], 259500.671997) << i;
  }
  // Index i maps exponentially to 2^(10 * i / 2047 - 5), from 1/32 at 0 to 32 at 2047. At 88200 Hz
  // the sine itself is halved, not its argument; for index 1000 the two differ by about 4e-6, more
  // than the tolerance. A band of 0.0 means that the band curve is not checked for that row.
  struct Case { float rate; int i; double stage; double band; } cases[] = {
      {44100.0f, 0, std::sin(1.570796 * 0.028444500640034676 / 32), std::sin(1.570796 * 0.028444500640034676 / 32)},
      {44100.0f, 2047, std::sin(1.570796 * 0.028444500640034676 * 32), 0.0},
      {88200.0f, 1000, 0.5 * std::sin(1.570796 * 0.028444500640034676 * std::pow(2.0, 10000.0 / 2047 - 5)), 0.0},
  };
  for (const auto& c : cases) {
    Rig r(c.rate);
    EXPECT_NEAR(r.bank.stageCurve(c.i), c.stage, 1e-6) << c.rate << " " << c.i;
    if (c.band != 0.0) {
      EXPECT_NEAR(r.bank.bandCurve(c.i), c.band, 1e-6);
    }
  }
  // Top of the band curve: the boost factor saturates at 1.3.
  Rig r;
  const double x = 0.028444500640034676 * 32;
  // About 1.29, so unlike the plain sine the band curve may exceed one.
  EXPECT_NEAR(r.bank.bandCurve(2047), std::sin(1.570796 * x) * 1.3, 1e-6);
}

// Banks at one rate read one pair of curves (a voice sweeps both whole curves under filter FM);
// a bank whose rate finds no room in the shared table builds its own, with the same values.
TEST(GenVeltraneParams, LevelCurvesAreSharedPerRateAndRightWithoutRoom) {
  // Builds the expected curves afresh and compares them byte for byte, so a shared, private or
  // rebuilt pair must match exactly, not merely within a tolerance.
  auto matches = [](const GenVeltrane_c& bank, float rate) {
    LevelCurves want;
    want.build(rate);
    return std::memcmp(bank.stageCurveData(), want.stage, sizeof want.stage) == 0 &&
           std::memcmp(bank.bandCurveData(), want.band, sizeof want.band) == 0;
  };
  Rig a(48000.0f), b(48000.0f), c(96000.0f);
  // Equal addresses show that the pair is shared; equal contents alone would not.
  EXPECT_EQ(a.bank.stageCurveData(), b.bank.stageCurveData());
  EXPECT_EQ(a.bank.bandCurveData(), b.bank.bandCurveData());
  EXPECT_NE(a.bank.stageCurveData(), c.bank.stageCurveData());
  EXPECT_TRUE(matches(a.bank, 48000.0f));
  EXPECT_TRUE(matches(c.bank, 96000.0f));
  // A rate change takes the new rate's curves, and back.
  for (float rate : {96000.0f, 44100.0f, 48000.0f}) {
    a.bank.setSampleRate(rate);
    EXPECT_TRUE(matches(a.bank, rate)) << rate;
  }
  // Rig b held the 48000 Hz pair throughout, so returning to that rate must find the same pair
  // again.
  EXPECT_EQ(a.bank.stageCurveData(), b.bank.stageCurveData());

  // Fill the shared table with other rates: a new rate is then built per bank, right all the same.
  std::vector<const LevelCurves*> held;
  // Gives the held pairs back even when a fatal assertion leaves the test early. Otherwise the
  // shared table would stay full for later tests. It is declared after the vector it refers to, so
  // it is destroyed first, while the pointers are still there.
  struct Release {
    std::vector<const LevelCurves*>& pairs;
    ~Release() {
      for (const LevelCurves* p : pairs) LevelCurves::release(p);
    }
  } release{held};
  // Runs until the table is full rather than a fixed number of times, because the rigs above
  // already occupy entries. The rates start at 30000 Hz and rise by one, so each request asks for
  // a new rate.
  for (int k = 0; LevelCurves::sharedCount() < LevelCurves::kSharedRates; ++k) {
    held.push_back(LevelCurves::acquire(30000.0f + static_cast<float>(k)));
    ASSERT_NE(held.back(), nullptr) << k;
  }
  // The table is full and this rate is not in it, so there is nothing to hand out. The two banks
  // below hit the same condition and fall back to their own curves.
  EXPECT_EQ(LevelCurves::acquire(12345.5f), nullptr);
  Rig d(12345.5f), e(12345.5f);
  EXPECT_NE(d.bank.stageCurveData(), e.bank.stageCurveData());
  EXPECT_TRUE(matches(d.bank, 12345.5f));
  EXPECT_TRUE(matches(e.bank, 12345.5f));
  // Its own pair is rebuilt in place for the next rate (the audio thread may hold its address).
  const float* own = d.bank.stageCurveData();
  d.bank.setSampleRate(12000.0f);
  EXPECT_EQ(d.bank.stageCurveData(), own);
  EXPECT_TRUE(matches(d.bank, 12000.0f));
  // A listed rate is still shared.
  d.bank.setSampleRate(48000.0f);
  // A full table refuses only new rates; an existing entry can still gain holders.
  EXPECT_EQ(d.bank.stageCurveData(), b.bank.stageCurveData());
}

// A pair lives while some bank holds it and is freed with its last holder (so that nothing is
// left once the library goes away); a new holder of the rate then gets a fresh pair, as right.
TEST(GenVeltraneParams, LevelCurvesGoWithTheirLastHolder) {
  // Counts are taken relative to this start, so pairs held elsewhere in the process do not matter.
  const int before = LevelCurves::sharedCount();
  {
    Rig a(22222.0f);
    EXPECT_EQ(LevelCurves::sharedCount(), before + 1);
    {
      Rig b(22222.0f);
      // A second holder of the same rate adds no entry.
      EXPECT_EQ(LevelCurves::sharedCount(), before + 1);
      b.bank.setSampleRate(44100.0f);  // b lets go of 22222 Hz; a still holds it
    }
    // The 44100 Hz entry that b may have added went with b, and a keeps the 22222 Hz entry alive.
    EXPECT_EQ(LevelCurves::sharedCount(), before + 1);
    LevelCurves want;
    want.build(22222.0f);
    EXPECT_EQ(std::memcmp(a.bank.stageCurveData(), want.stage, sizeof want.stage), 0);
  }
  EXPECT_EQ(LevelCurves::sharedCount(), before);
}

TEST(GenVeltraneParams, FmHighPassModes) {
  Rig r(48000.0f);
  r.bank.setFmHighPassMode(1);
  // The coefficient is a frequency divided by the sample rate. Mode 1 holds it at 50 Hz: start and
  // end are equal and the decay is 1.
  EXPECT_FLOAT_EQ(r.bank.fmHighPassStart(), 50.0f / 48000.0f);
  EXPECT_FLOAT_EQ(r.bank.fmHighPassEnd(), 50.0f / 48000.0f);
  EXPECT_EQ(r.bank.fmHighPassDecay(), 1.0f);
  r.bank.setFmHighPassMode(2);
  EXPECT_FLOAT_EQ(r.bank.fmHighPassStart(), 200.0f / 48000.0f);
  EXPECT_FLOAT_EQ(r.bank.fmHighPassEnd(), 40.0f / 48000.0f);
  r.noteOn(60);
  // The note starts the glide at the start value, 200 / 48000 or about 0.00417.
  EXPECT_FLOAT_EQ(r.bank.fmHighPassCoefficient(), 200.0f / 48000.0f);
  // From start to end in 0.18 s at the rendered rate (0.36 R rendered samples).
  r.render(8640 - 8);
  EXPECT_GT(r.bank.fmHighPassCoefficient(), 40.0f / 48000.0f);
  EXPECT_NEAR(r.bank.fmHighPassCoefficient(), 40.0f / 48000.0f, 40.0f / 48000.0f * 0.01f);
  // This goes 56 samples past the nominal end. The coefficient may land slightly below the end
  // value, but it must then stay within one percent rather than keep falling.
  r.render(64);
  EXPECT_LE(r.bank.fmHighPassCoefficient(), 40.0f / 48000.0f);
  EXPECT_NEAR(r.bank.fmHighPassCoefficient(), 40.0f / 48000.0f, 40.0f / 48000.0f * 0.01f);
  // A rate change keeps the mode.
  r.bank.setSampleRate(96000.0f);
  EXPECT_EQ(r.bank.fmHighPassMode(), 2);
  // The start value is recomputed for the new rate without setting the mode again.
  EXPECT_FLOAT_EQ(r.bank.fmHighPassStart(), 200.0f / 96000.0f);
  r.bank.setFmHighPassMode(0);
  EXPECT_EQ(r.bank.fmHighPassStart(), 0.0f);
  EXPECT_EQ(r.bank.fmHighPassDecay(), 1.0f);
  r.bank.setFmHighPassMode(9);  // unknown: only the mode is kept
  EXPECT_EQ(r.bank.fmHighPassMode(), 9);
  // Zero here is what mode 0 left behind.
  EXPECT_EQ(r.bank.fmHighPassStart(), 0.0f);
}

}  // namespace

}  // namespace gen_veltrane_param_test
