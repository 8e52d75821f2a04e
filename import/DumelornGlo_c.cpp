/*
 * Declares the 170 parameters of the sister format's global record, from which the import learns
 * how generators, filters, envelopes and effects are set up. Small builder functions turn short
 * argument lists into rows, and most rows sit in a static table. The modulation slots are the
 * exception: their lists come from two code tables that each object builds for itself, so those
 * rows are made inside declareParameters. The order there is fixed: create the set, build the code
 * tables, declare the rows, then initialise the copies.
 */
#include "import/DumelornGlo_c.h"

#include "framework/ParaSet_c.h"
#include "import/SisterRows.h"

namespace {

using T = ParamType;

// Modulation sources: code and the two alias variants (which differ in the aftertouch).
const char* const kSourceRows[] = {
    "      - - -     ", "      - - -     ", "      - - -     ", nullptr,
    "Note played Exp ", "Note played Exp ", "Note played Exp ", nullptr,
    "Note played Lin ", "Note played Lin ", "Note played Lin ", nullptr,
    "Velocity        ", "Velocity        ", "Velocity        ", nullptr,
    "Aftertouch      ", "Aftertouch(poly)", "Aftertouch(mono)", nullptr,
    "Pitch Wheel     ", "Pitch Wheel     ", "Pitch Wheel     ", nullptr,
    "Modulation Wheel", "Modulation Wheel", "Modulation Wheel", nullptr,
    "BreathController", "BreathController", "BreathController", nullptr,
    "Foot Controller ", "Foot Controller ", "Foot Controller ", nullptr,
    "ExpressionContr ", "ExpressionContr ", "ExpressionContr ", nullptr,
    "CC16 Controller ", "CC16 Controller ", "CC16 Controller ", nullptr,
    "CC17 Controller ", "CC17 Controller ", "CC17 Controller ", nullptr,
    "CC18 Controller ", "CC18 Controller ", "CC18 Controller ", nullptr,
    "CC19 Controller ", "CC19 Controller ", "CC19 Controller ", nullptr,
    "LFO 1           ", "LFO 1           ", "LFO 1           ", nullptr,
    "LFO 2           ", "LFO 2           ", "LFO 2           ", nullptr,
    "LFO 3           ", "LFO 3           ", "LFO 3           ", nullptr,
    "LFO 4           ", "LFO 4           ", "LFO 4           ", nullptr,
    "Osc 1 Envelope  ", "Osc 1 Envelope  ", "Osc 1 Envelope  ", nullptr,
    "Osc 2 Envelope  ", "Osc 2 Envelope  ", "Osc 2 Envelope  ", nullptr,
    "Osc 3 Envelope  ", "Osc 3 Envelope  ", "Osc 3 Envelope  ", nullptr,
    "Osc 4 Envelope  ", "Osc 4 Envelope  ", "Osc 4 Envelope  ", nullptr,
    "Mod-Envelope    ", "Mod-Envelope    ", "Mod-Envelope    ", nullptr,
    "Fil-1-Envelope  ", "Fil-1-Envelope  ", "Fil-1-Envelope  ", nullptr,
    "Fil-2-Envelope  ", "Fil-2-Envelope  ", "Fil-2-Envelope  ", nullptr,
    "Amp-Envelope    ", "Amp-Envelope    ", "Amp-Envelope    ", nullptr,
    "Arpeggiator     ", "Arpeggiator     ", "Arpeggiator     ", nullptr,
    nullptr,
};

// Modulation destinations: code and the older name.
const char* const kDestinationRows[] = {
    "      - - -     ", "      - - -     ", nullptr,
    "Osc 1$Amplitude ", "Amplitude Osc 1 ", nullptr,
    "Osc 1$Pitch     ", "Pitch Osc 1     ", nullptr,
    "Osc 1$Symmetry  ", "Pulsewidth Osc 1", nullptr,
    "Osc 1$Balance   ", "Balance Osc 1   ", nullptr,
    "Osc 2$Amplitude ", "Amplitude Osc 2 ", nullptr,
    "Osc 2$Pitch     ", "Pitch Osc 2     ", nullptr,
    "Osc 2$Symmetry  ", "Pulsewidth Osc 2", nullptr,
    "Osc 2$Balance   ", "Balance Osc 2   ", nullptr,
    "Osc 3$Amplitude ", "Amplitude Osc 3 ", nullptr,
    "Osc 3$Pitch     ", "Pitch Osc 3     ", nullptr,
    "Osc 3$Symmetry  ", "Pulsewidth Osc 3", nullptr,
    "Osc 3$Balance   ", "Balance Osc 3   ", nullptr,
    "Osc 4$Amplitude ", "Amplitude Osc 4 ", nullptr,
    "Osc 4$Pitch     ", "Pitch Osc 4     ", nullptr,
    "Osc 4$Symmetry  ", "Pulsewidth Osc 4", nullptr,
    "Osc 4$Balance   ", "Balance Osc 4   ", nullptr,
    "Fil 1$Cutoff    ", "Cutoff Filter 1 ", nullptr,
    "Fil 1$Resonance ", "Resonance Filt 1", nullptr,
    "Fil 1$Panning   ", "Filter 1 Panning", nullptr,
    "Fil 1$Saturation", "Filter 1 Saturat", nullptr,
    "Fil 2$Cutoff    ", "Cutoff Filter 2 ", nullptr,
    "Fil 2$Resonance ", "Resonance Filt 2", nullptr,
    "Fil 2$Panning   ", "Filter 2 Panning", nullptr,
    "Fil 2$Saturation", "Filter 2 Saturat", nullptr,
    "Matrix$Depth 1  ", "ModulationDepth1", nullptr,
    "Matrix$Depth 2  ", "ModulationDepth2", nullptr,
    "Matrix$Depth 3  ", "ModulationDepth3", nullptr,
    "Matrix$Depth 4  ", "ModulationDepth4", nullptr,
    "LFO$Speed 1     ", "LFO 1 Speed     ", nullptr,
    "LFO$Speed 2     ", "LFO 2 Speed     ", nullptr,
    "LFO$Speed 3     ", "LFO 3 Speed     ", nullptr,
    "LFO$Speed 4     ", "LFO 4 Speed     ", nullptr,
    "EnvMod$Attack   ", "EnvMod Attack   ", nullptr,
    "EnvMod$Decay    ", "EnvMod Decay    ", nullptr,
    "EnvMod$Release  ", "EnvMod Release  ", nullptr,
    "EnvF1 $Attack   ", "EnvF1  Attack   ", nullptr,
    "EnvF1 $Decay    ", "EnvF1  Decay    ", nullptr,
    "EnvF1 $Release  ", "EnvF1  Release  ", nullptr,
    "EnvF2 $Attack   ", "EnvF2  Attack   ", nullptr,
    "EnvF2 $Decay    ", "EnvF2  Decay    ", nullptr,
    "EnvF2 $Release  ", "EnvF2  Release  ", nullptr,
    "EnvAmp$Attack   ", "EnvAmp Attack   ", nullptr,
    "EnvAmp$Decay    ", "EnvAmp Decay    ", nullptr,
    "EnvAmp$Release  ", "EnvAmp Release  ", nullptr,
    "Main $Filter Bal", "Filter Balance  ", nullptr,
    "Main $Amplitude ", "Main Amplitude  ", nullptr,
    "Main $Pitch     ", "Main Pitch      ", nullptr,
    nullptr,
};

// Fixed-width list: each entry takes 14 characters, padding included, so value 2 starts at
// character 28, " Noise". Changing a name must not change the length of its entry. The mapper
// compares generator types with the same numbers: 0 analog, 1 digital, 2 noise.
const char* const kGenTypes4 = " Analog        Digital       Noise         Audio Input  ";
// Generators 1..3 stop at value 2; "Audio Input" is offered by generator 0 alone.
const char* const kGenTypes3 = " Analog        Digital       Noise        ";
// Other spellings on the same 14-character grid, one string per variant, ended by nullptr. The
// names stand further right within their entries, but still inside them: "Digital2" fills
// characters 20..27 of entry 1. The three-entry lists share these strings and have no value for
// the fourth entry.
const char* const kGenTypeAliases[] = {"       Analog       Digital2      Mr.Noise Audio Input  ",
                                       "       ANALOG       DIGITAL       NOISE    Audio Input  ",
                                       "       Analog       Digital       Noise    Audio Input  ", nullptr};
// Entries of 16 characters. The mapper tests filter types by number: 0 goes with FilterMoog_c, 1
// with FilterSV3_c, 2 with FilterXM_c and 3 with FilterCM_c, so the order must stay.
const char* const kVarTypes = " Silk            Cream           Scream          Comb           ";
// The first variant has different names for values 0 and 1, the second only moves "Silk" and
// "Cream" to the right; "Scream" and "Comb" match the current list.
const char* const kVarTypeAliases[] = {"      Murvex          Kappa3     Scream          Comb           ",
                                       "        Silk            Cream    Scream          Comb           ", nullptr};
// Two entries of 14 characters. The kind decides which envelope record the mapper accepts for that
// envelope, EnvADSFR_c or Env5s_c.
const char* const kEnvTypes = " ADSFR         5 Stage      ";
const char* const kEnvTypeAliases[] = {"       ADSFR         5 Stage", nullptr};
// The two literals join into 12 entries of 14 characters, 168 in all. The break is not on an entry
// boundary: the first literal has 97 characters, so the leading blank of the second still belongs
// to "Reverb", and "StDelay" starts its entry at character 98. Trimming blanks at the break would
// shift every later entry.
const char* const kEffTypes =
    " Delay         Chorus        Chorus 2      Phaser        Flanger       Filter        Reverb      "
    "  StDelay       Gator         WahWah        Compressor    LoFi         ";
// Written by older versions; 165 characters, so their last entries fall off the entry grid.
const char* const kEffTypeAliases[] = {
    "      Delay         Chorus  XXXXXXXXXXXXXX      Phaser  XXXXXXXXXXXXXX      Filter         Reverb        "
    "StDelay Gator        WahWah       Compressor   LoFi         ",
    "       Delay         Chorus       Chorus 2       Phaser XXXXXXXXXXXXXX       Filter         Reverb       "
    "StDelay Gator        WahWah       Compressor   LoFi         ",
    nullptr};
// Four characters per entry, starting at value 1: value 10 is characters 36..39, " 10 ". Value 13
// is the last entry, "all", and its row carries FlagInfinity.
const char* const kVoiceTexts = "mono  2   3   4   5   6   7   8   9  10  11  12  all";
// Writes "1" where the current list has "mono". The sixteen x characters fill the entries of
// values 9..12, which have no text in this variant, and keep "all" at value 13.
const char* const kVoiceAliases[] = {" 1   2   3   4   5   6   7   8  xxxxxxxxxxxxxxxxall ", nullptr};

const char* const kLfoPermNames[] = {"LFO0 Perm", "LFO1 Perm", "LFO2 Perm", "LFO3 Perm"};
// The generator tables are indexed by generator number; the four rows of generator n start at 85 +
// 4 n, so its type, switch, route and volume are neighbours.
const char* const kGenTypeNames[] = {"Gen 0 Type", "Gen 1 Type", "Gen 2 Type", "Gen 3 Type"};
const char* const kGenOnNames[] = {"Gen 0 On", "Gen 1 On", "Gen 2 On", "Gen 3 On"};
const char* const kGenRouteNames[] = {"Gen 0 Route", "Gen 1 Route", "Gen 2 Route", "Gen 3 Route"};
const char* const kGenVolNames[] = {"Gen0 Vol.", "Gen1 Vol.", "Gen2 Vol.", "Gen3 Vol."};
// Envelopes 0..3 belong to the generators, 4 to modulation, 5 and 6 to the two filters and 7 to
// the amplifier; mapAdsfrEnvelope depends on this order.
const char* const kEnvTypeNames[] = {"Env 0 Type", "Env 1 Type", "Env 2 Type", "Env 3 Type",
                                     "Env 4 Type", "Env 5 Type", "Env 6 Type", "Env 7 Type"};
// Declared at 149..152, well away from the "Perm" switches at 81..84; the LFO number is added to
// either base.
const char* const kRetriggerNames[] = {"LFO0 Perm Retrigger", "LFO1 Perm Retrigger", "LFO2 Perm Retrigger",
                                       "LFO3 Perm Retrigger"};

// A switch is a two-value list, 0 and 1, whose shared texts are three characters wide.
SisterRow onOff(int index, const char* name, int32_t def) { return {index, T::OnOff, name, "", 0, 1, def, 3, 0.0f, sister::kOnOff}; }
// The text of value v starts at character (v - min) * width, so the string needs (max - min + 1) *
// width characters. With "LPHPBPBR", min 0 and width 2, value 2 is characters 4..5, "BP". A null
// alias list means there are no other spellings.
SisterRow list(int index, const char* name, int32_t min, int32_t max, int32_t def, int width, const char* entries,
               const char* const* aliases = nullptr, uint32_t flags = 0) {
  return {index, T::Enumeration, name, "", min, max, def, width, 0.0f, entries, aliases, flags};
}
// Values are whole numbers with an implied decimal point: "AnaSpe" has the default 204 with 4
// decimals, which is 0.0204 Hz. Limits and default must be given in the same scaled form. A curve
// left out is 0.
SisterRow number(int index, const char* name, const char* unit, int32_t min, int32_t max, int32_t def, int decimals,
                 float curve = 0.0f) {
  return {index, T::Integer, name, unit, min, max, def, decimals, curve};
}
// Text has no range, default or decimals, so these are all zero. The two "Unused" rows keep
// indexes 79 and 80 occupied.
SisterRow text(int index, const char* name) { return {index, T::Text, name, "", 0, 0, 0, 0}; }

// Indexes 76..169 in declaration order.
const SisterRow kLateRows[] = {
    onOff(76, "DMVol", 1),
    onOff(77, "DMVel", 1),
    onOff(78, "DMWh ", 1),
    text(79, "Unused"),
    text(80, "Unused"),
    onOff(81, kLfoPermNames[0], 0),
    onOff(82, kLfoPermNames[1], 0),
    onOff(83, kLfoPermNames[2], 0),
    onOff(84, kLfoPermNames[3], 0),
    list(85, kGenTypeNames[0], 0, 3, 1, 14, kGenTypes4, kGenTypeAliases),
    onOff(86, kGenOnNames[0], 1),
    number(87, kGenRouteNames[0], "", 0, 4, 0, 0),
    {88, T::Level, kGenVolNames[0], "dB", -211, 0, -30, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagMinusInfinity},
    list(89, kGenTypeNames[1], 0, 2, 1, 14, kGenTypes3, kGenTypeAliases),
    onOff(90, kGenOnNames[1], 0),
    number(91, kGenRouteNames[1], "", 0, 3, 0, 0),
    {92, T::Level, kGenVolNames[1], "dB", -211, 0, -30, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagMinusInfinity},
    list(93, kGenTypeNames[2], 0, 2, 1, 14, kGenTypes3, kGenTypeAliases),
    onOff(94, kGenOnNames[2], 0),
    number(95, kGenRouteNames[2], "", 0, 4, 0, 0),
    {96, T::Level, kGenVolNames[2], "dB", -211, 0, -30, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagMinusInfinity},
    list(97, kGenTypeNames[3], 0, 2, 1, 14, kGenTypes3, kGenTypeAliases),
    onOff(98, kGenOnNames[3], 0),
    number(99, kGenRouteNames[3], "", 0, 3, 0, 0),
    {100, T::Level, kGenVolNames[3], "dB", -211, 0, -30, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagMinusInfinity},
    list(101, "Var 0 Type", 0, 3, 1, 16, kVarTypes, kVarTypeAliases),
    onOff(102, "Var 0 On", 1),
    number(103, "Var 0 Route", "", 0, 5, 1, 0),
    list(104, "Var 1 Type", 0, 3, 1, 16, kVarTypes, kVarTypeAliases),
    onOff(105, "Var 1 On", 0),
    number(106, "Var 1 Route", "", 1, 5, 1, 0),
    number(107, "Var01Bal", "", -100, 100, 0, 2),
    number(108, "EnvDepth0", "", 0, 100, 100, 2),
    onOff(109, "EnvInv0", 0),
    number(110, "EnvDepth1", "", 0, 100, 100, 2),
    onOff(111, "EnvInv1", 0),
    list(112, "Gen Sel", 0, 1, 0, 2, "1324"),
    list(113, "Env Sel", 0, 7, 7, 2, "O1O2O3O4P V1V2A "),
    list(114, "Mod Sel", 0, 5, 4, 1, "1234XA"),
    list(115, kEnvTypeNames[0], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(116, kEnvTypeNames[1], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(117, kEnvTypeNames[2], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(118, kEnvTypeNames[3], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(119, kEnvTypeNames[4], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(120, kEnvTypeNames[5], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(121, kEnvTypeNames[6], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(122, kEnvTypeNames[7], 0, 1, 0, 14, kEnvTypes, kEnvTypeAliases),
    list(123, "Eff 0 Type", 0, 11, 0, 14, kEffTypes, kEffTypeAliases),
    onOff(124, "Eff 0 On", 0),
    list(125, "Eff 1 Type", 0, 11, 1, 14, kEffTypes, kEffTypeAliases),
    onOff(126, "Eff 1 On", 0),
    number(127, "Exactness", "%", 90, 100, 100, 2),
    list(128, "SV 0 Type", 0, 3, 0, 2, "LPHPBPBR"),
    list(129, "SV 0 Mode", 0, 1, 0, 2, "1224"),
    list(130, "SV 1 Type", 0, 3, 0, 2, "LPHPBPBR"),
    list(131, "SV 1 Mode", 0, 1, 0, 2, "1224"),
    list(132, "Voices", 1, 13, 13, 4, kVoiceTexts, kVoiceAliases, ParaDesc_c::FlagInfinity),
    onOff(133, "Env-Legato", 0),
    number(134, "Var0Pan", "", -100, 100, 0, 2),
    number(135, "Var1Pan", "", -100, 100, 0, 2),
    number(136, "Vel->Vol", "%", 0, 100, 100, 2),
    number(137, "Vel->F1Cut", "%", 0, 100, 0, 2),
    number(138, "Vel->F2Cut", "%", 0, 100, 0, 2),
    number(139, "Spread", "cent", 0, 5001, 5001, 2, 4.0f),
    onOff(140, "Sync 1 from 0", 0),
    onOff(141, "Sync 3 from 2", 0),
    number(142, "Var01Bal", "", -100, 100, 0, 2),
    number(143, "Cutoff    F0", "Hz", 40, 20000, 20000, 0, 4.0f),
    number(144, "Resonance F0", "%", 0, 100, 0, 0),
    number(145, "Keytrack  F0", "%", 0, 100, 0, 2),
    number(146, "Cutoff    F1", "Hz", 40, 20000, 20000, 0, 4.0f),
    number(147, "Resonance F1", "%", 0, 100, 0, 0),
    number(148, "Keytrack  F1", "%", 0, 100, 0, 2),
    onOff(149, kRetriggerNames[0], 0),
    onOff(150, kRetriggerNames[1], 0),
    onOff(151, kRetriggerNames[2], 0),
    onOff(152, kRetriggerNames[3], 0),
    number(153, "Fx 0 Route", "", 0, 2, 2, 0),
    list(154, "Fx 0 Route", 0, 1, 0, 4, "Fx 2Out "),
    list(155, "Fx 1 Route", 0, 1, 0, 4, "Fx 3Out "),
    list(156, "Fx 2 Route", 0, 1, 0, 4, "Fx 4Out "),
    number(157, "Layers used", "", 0, 4, 1, 0),
    number(158, "AnaSpe", "Hz", 1, 10000, 204, 4, 4.0f),
    number(159, "AnaDri", "cent", 0, 10000, 0, 3, 4.0f),
    list(160, "Fx Sel", 0, 3, 0, 1, "1234"),
    list(161, "Eff 2 Type", 0, 11, 0, 14, kEffTypes),
    onOff(162, "Eff 2 On", 0),
    list(163, "Eff 3 Type", 0, 11, 1, 14, kEffTypes),
    onOff(164, "Eff 3 On", 0),
    number(165, "Spread", "cent", 0, 5000, 0, 2, 4.0f),
    number(166, "Spread", "cent", 0, 5000, 0, 2, 4.0f),
    number(167, "Spread", "cent", 0, 5000, 0, 2, 4.0f),
    number(168, "Spread", "cent", 0, 5000, 0, 2, 4.0f),
    number(169, "MatrixSel", "", 0, 1, 0, 0),
};

}  // namespace

// The body runs before the members and the Part_c base are destroyed. The modulation rows were
// declared with pointers obtained from these two tables, so those pointers must not be relied on
// once the tables are cleared.
DumelornGlo_c::~DumelornGlo_c() {
  sources_.clear();
  destinations_.clear();
}

// Does by hand what the other sister parts leave to sister::declareRows, because 48 of the rows
// need code tables that exist only after build. Rows are not declared in index order, since each
// slot adds one row to three separate blocks; every row carries its own index.
void DumelornGlo_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  // Besides a missing or invalid set, this stops at one that is already initialised, so its rows
  // are not declared twice. That return also skips the builds below, and the code tables of this
  // object then stay as they were.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  const SisterRow early[] = {
      number(Version, "Version", "", 200, 9900, 200, 2),
      text(PrgName, "PrgName"),
      {MainVol, T::Level, "Main Vol.", "dB", -151, 30, -30, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagMinusInfinity},
      {ScaleCentre, T::Note, "Scal.Centr", "", 24, 108, 60, 0, 0.0f, nullptr, nullptr, ParaDesc_c::FlagNoteNames},
  };
  for (const SisterRow& row : early) sister::declareRow(*paraSet, row);
  // Must come before the loop, which asks the tables for their codes and columns. In the flat
  // source array a row is a code, two variants and a nullptr; a further nullptr ends the array.
  sources_.build(kSourceRows, 0);
  destinations_.build(kDestinationRows, 0);
  // Each slot owns one index in each of three blocks: sources at 4..27, amounts at 28..51,
  // destinations at 52..75. Slot 5 therefore uses 9, 33 and 57.
  for (int i = 0; i < kModSlots; ++i) {
    // Without codes the row is left out, though the amount is still declared. The range -1..25
    // must match the 27 source rows: -1 is the dashes for no source, 0 "Note played Exp" and 25
    // "Arpeggiator". Adding a source means raising the maximum too.
    if (sources_.getCodes() != nullptr)
      sister::declareRow(*paraSet, list(ModSource + i, "Mod.Source", -1, 25, -1, 16, sources_.getCodes(),
                                        sources_.getColumns()));
    // The 48 destination rows cover -1..46, so value v is row v + 1: value 2 is row 3, "Osc
    // 1$Symmetry", whose older name is "Pulsewidth Osc 1".
    if (destinations_.getCodes() != nullptr)
      sister::declareRow(*paraSet, list(ModDest + i, "Mod.Dest.", -1, 46, -1, 16, destinations_.getCodes(),
                                        destinations_.getColumns()));
    // Four decimals: 10000 stands for 1.0000, and negative amounts are allowed.
    sister::declareRow(*paraSet, number(ModAmount + i, "Mod.Amount", "", -10000, 10000, 0, 4));
  }
  // Some names repeat here, such as "Var01Bal" at 107 and 142 or "Fx 0 Route" at 153 and 154. Look
  // parameters up by index; the Param constants point to 142 and 154.
  for (const SisterRow& row : kLateRows) sister::declareRow(*paraSet, row);
  // Comes last, so that it finds every row already declared.
  paraSet->initCopies();
}
