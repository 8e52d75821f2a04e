/*
 * Declares the 70 sound-wide parameters and maintains the two identity texts stored among them.
 * declareParameters fills copy 0 of the parameter set through small lambdas that tolerate missing
 * entries, resets the values and only then spreads them to the other copies. Once a whole copy has
 * changed, parameterChanged fills whichever identity text is empty, seeding the sound id with a
 * checksum of the plug-in's program store. Later appends add one timestamped field per call and
 * shorten the middle of a long history. The sound-set id is kept as decimal text and parsed on
 * reading.
 */
#include "instrument/VeltraneGlo_c.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/MemC_c.h"
#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "platform/os/Clock.h"
#include "platform/os/Random.h"

namespace {

constexpr const char* kOnOff = "OffOn ";
// Fourteen entries of four characters, matching the declared range 0..13. Padding is part of the
// format, because entries have no separators. The default index 10 selects "16", since the list
// skips some counts.
constexpr const char* kVoices = "mono  1   2   3   4   5   6   8  10  12  16  20  24  32 ";
constexpr const char* kLfoModes = "NrmMonOne";
constexpr const char* kFmHpModes = " OffF100D 40";
constexpr const char* kDspVersions = "1.01.3";
constexpr const char* kFirstFieldZeros = "00000000000";

// Entries of "Fx Route" of slot s start at "FX s+2": the tail of one text serves all slots.
constexpr const char* kRoutes = "FX 2FX 3FX 4FX 5FX 6OUT ";
// Also the step by which a slot's text pointer advances. For slot 2 the pointer moves 8 characters
// to "FX 4" and the minimum is 3; for slot 5 it moves 20, leaving just "OUT " with 6 as both
// minimum and maximum.
constexpr int kRouteWidth = 4;

// Code and alias of every effect type, each padded to the list's width.
const char* const kFxTypeRows[] = {
    "CHORUS 1       ", "Chorus 1       ", nullptr,
    "CHORUS 2       ", "Chorus 2       ", nullptr,
    "COMPRESSOR     ", "Compressor     ", nullptr,
    "CRUSHER        ", "Crusher        ", nullptr,
    "DELAY (MOD)    ", "Delay          ", nullptr,
    "DELAY PING PONG", "Ping Pong      ", nullptr,
    "DELAY STEREO   ", "Stereo Delay   ", nullptr,
    "EQ (PARAM.)    ", "Param-EQ       ", nullptr,
    "FILTER         ", "Filter         ", nullptr,
    "FLANGER        ", "Flanger        ", nullptr,
    "GATOR          ", "Gator          ", nullptr,
    "PHASER         ", "Phaser         ", nullptr,
    "REVERB         ", "Reverb         ", nullptr,
    "WAH-WAH        ", "Wah-Wah        ", nullptr,
    nullptr,
};

// Names of the numbered parameter groups (the declarations keep pointers to them).
const char* const kVelFilCutNames[] = {"Vel->Fil Cut 0", "Vel->Fil Cut 1", "Vel->Fil Cut 2", "Vel->Fil Cut 3"};
const char* const kLfoModeNames[] = {"LFO Mode 0", "LFO Mode 1", "LFO Mode 2", "LFO Mode 3", "LFO Mode 4"};
const char* const kFxTypeNames[] = {"Fx Type 0", "Fx Type 1", "Fx Type 2", "Fx Type 3", "Fx Type 4", "Fx Type 5"};
const char* const kFxOnNames[] = {"Fx On 0", "Fx On 1", "Fx On 2", "Fx On 3", "Fx On 4", "Fx On 5"};
const char* const kFxWetNames[] = {"unused, former Fx Wet 0", "unused, former Fx Wet 1", "unused, former Fx Wet 2",
                                   "unused, former Fx Wet 3", "unused, former Fx Wet 4", "unused, former Fx Wet 5"};
const char* const kFxRouteNames[] = {"Fx Route 0", "Fx Route 1", "Fx Route 2",
                                     "Fx Route 3", "Fx Route 4", "Fx Route 5"};
// Indices into the effect-type list, so slot 0 starts as Chorus 2 and slot 1 as Crusher.
// Reordering kFxTypeRows would silently change these defaults.
constexpr int kDefaultFxType[VeltraneGlo_c::kFxSlots] = {1, 3, 5, 7, 9, 11};

constexpr int kSecondsPerDay = 86400;
// Leap days are ignored, so year and day fields are a compact time stamp and not a calendar date.
// Year 0 of the history begins at day 10950 after 1970-01-01, which is 1999-12-25.
constexpr int kDaysPerYear = 365;
constexpr int kHistoryYearOffset = 30;

}  // namespace

VeltraneGlo_c::~VeltraneGlo_c() { fxTypes_.clear(); }

int32_t VeltraneGlo_c::getId() const { return kPartId; }

void VeltraneGlo_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  // A set that is already initialised keeps its declarations and values; in that case fxTypes_ is
  // not built by this call either.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  // Must precede the slot loop, which hands the built codes and columns to the list declarations.
  fxTypes_.build(kFxTypeRows, 0);

  // Gives null for a parameter that is absent or has no description, so the helpers below skip it
  // instead of dereferencing it.
  auto at = [this](int i) -> Parameter_c* {
    Parameter_c* p = paraSet->getParameter(0, i);
    return (p != nullptr && p->desc != nullptr) ? p : nullptr;
  };
  auto number = [&](int i, ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def,
                    int decimals, float curve = 0.0f, uint32_t flags = 0) {
    if (Parameter_c* p = at(i)) p->declareNumber(type, name, unit, min, max, def, decimals, curve, flags);
  };
  auto list = [&](int i, ParamType type, const char* name, const char* entries, int width, int32_t min, int32_t max,
                  int32_t def, const char* const* aliases = nullptr) {
    if (Parameter_c* p = at(i)) p->declareList(type, name, "", entries, width, min, max, def, aliases);
  };
  auto onOff = [&](int i, const char* name, int32_t def) { list(i, ParamType::OnOff, name, kOnOff, 3, 0, 1, def); };

  number(Version, ParamType::Integer, "Version", "", 200, 9900, 200, 2);
  number(MainVol, ParamType::Level, "Main Vol.", "dB", -121, 60, -30, 0, 0.0f, ParaDesc_c::FlagMinusInfinity);
  list(Voices, ParamType::Enumeration, "Voices", kVoices, 4, 0, 13, 10);
  number(Exactness, ParamType::Integer, "Exactness", "%", 90, 100, 100, 2);
  number(VelToVol, ParamType::Integer, "Vel->Vol", "%", 0, 100, 73, 2, -2.0f);
  for (int f = 0; f < 4; ++f)
    number(VelToFilCut + f, ParamType::Integer, kVelFilCutNames[f], "%", 0, 100, 0, 2, 4.0f);
  number(DspVersion, ParamType::Integer, "DSP Version", "", 0, 99999, 1300, 3);
  for (int l = 0; l < 5; ++l) list(LfoMode + l, ParamType::Enumeration, kLfoModeNames[l], kLfoModes, 3, 0, 2, 0);
  // Each slot takes four consecutive indices: slot 2 owns 27..30, and slot 5 ends at 42, directly
  // before GlideToOscPitch.
  for (int s = 0; s < kFxSlots; ++s) {
    list(fxTypeIndex(s), ParamType::Enumeration, kFxTypeNames[s], fxTypes_.getCodes(), kFxTypeWidth, 0,
         kFxTypeCount - 1, kDefaultFxType[s], fxTypes_.getColumns());
    onOff(fxOnIndex(s), kFxOnNames[s], 0);
    // Still declared although named unused, because it holds its place in the stride of four and
    // program migration reads it.
    number(fxWetIndex(s), ParamType::Integer, kFxWetNames[s], "%", 0, 200, 50, 0, 2.0f);
    // A slot routes only to later slots or the output: its entries start at "FX s+2".
    list(fxRouteIndex(s), ParamType::Enumeration, kFxRouteNames[s], kRoutes + kRouteWidth * s, kRouteWidth, s + 1,
         kRouteToOutput, s + 1);
  }
  for (int k = 0; k < 4; ++k) {
    onOff(GlideToOscPitch + k, "Glide To Osc Pitch", 1);
    onOff(GlideToFilCutoff + k, "Glide To Fil Cutoff", 1);
    onOff(PitchBendToGen + k, "Pitch Bend to Gen", 1);
    onOff(PitchBendToFilter + k, "Pitch Bend to Filter", 1);
  }
  number(PitchBendUp, ParamType::Integer, "Pitch Bend Up Amount", "semitones", 0, 48, 2, 0);
  number(PitchBendDown, ParamType::Integer, "Pitch Bend Down Amount", "semitones", 0, 48, 2, 0);
  onOff(MasterEqOn, "Master EQ On", 0);
  onOff(GlideKeyLevel, "Glide Key Level", 1);
  onOff(GlideVelocity, "Glide Velocity", 1);
  onOff(GlideAlternate, "Glide Alteenate", 1);
  onOff(GlideRandom, "Glide Random U+B", 1);
  list(OscFmHpMode, ParamType::Enumeration, "Osc FM HP Mode", kFmHpModes, 4, 0, 2, 1);
  number(SoundBankId, ParamType::String, "Sound Bank Id", "", 0, 0, 0, 0);
  number(SoundId, ParamType::String, "Sound Id", "", 0, 0, 0, 0);
  list(DspVersionSwitch, ParamType::Enumeration, "DSP Version", kDspVersions, 3, 0, 1, 1);

  // Indices 4..7 receive no declaration above; the type test keeps reset away from entries that
  // are still Plain.
  for (int i = 0; i < kParameterCount; ++i)
    if (Parameter_c* p = at(i); p != nullptr && p->desc->type != ParamType::Plain) p->reset();
  // Comes last because everything above touched copy 0 only.
  paraSet->initCopies();
}

void VeltraneGlo_c::parameterChanged(int copy, int index) {
  // Texts that already have content are left alone, so repeated notifications do not alter an
  // identity. Without a plug-in the sound id stays empty, yet the bank id is still filled. The
  // base class is notified in every case, after the filling.
  if (index == -1 && isEnabled() && paraSet != nullptr && paraSet->isValidCopy(copy)) {
    std::string text;
    paraSet->getString(copy, SoundId, text);
    if (text.empty() && plugin_ != nullptr) paraSet->setString(copy, SoundId, firstSoundIdField());
    paraSet->getString(copy, SoundBankId, text);
    if (text.empty()) paraSet->setString(copy, SoundBankId, "0");
  }
  Part_c::parameterChanged(copy, index);
}

// ---- Sound-id history -----------------------------------------------------------------------

int32_t VeltraneGlo_c::soundIdRandom(int rand15) {
  if (rand15 < 0) rand15 = 0;
  if (rand15 > plat::kRandMax) rand15 = plat::kRandMax;
  // The cast truncates: with a maximum of 32767, a draw of 16384 gives 50001 and the maximum gives
  // 99999.
  return static_cast<int32_t>(static_cast<double>(rand15) * (1.0 / plat::kRandMax) * 99999.0);
}

std::string VeltraneGlo_c::soundIdEntry(int64_t unixSeconds, int32_t random) {
  // Whole days and the time of day, floored, so no field turns negative whatever the clock
  // says; the year count keeps two digits (it would need a third only after 2099 + 30).
  int64_t days = unixSeconds / kSecondsPerDay;
  int64_t secondOfDay = unixSeconds % kSecondsPerDay;
  // C++ division rounds toward zero, so a time before 1970 leaves a negative remainder. For -1
  // second this borrows a day: second 86399 of day -1, printed as day 364, 23:59:59, with the year
  // held at 00.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  int64_t years = days / kDaysPerYear - kHistoryYearOffset;
  if (years < 0) years = 0;
  int64_t dayOfYear = days % kDaysPerYear;
  if (dayOfYear < 0) dayOfYear += kDaysPerYear;
  if (random < 0) random = 0;
  if (random > 99999) random = 99999;
  char buf[40];
  // Field widths add up to 16 digits, and the clamps above keep each within its width. 1000000000
  // seconds with random 42 gives year 01, day 259, time 01:46:40: "0125901464000042".
  std::snprintf(buf, sizeof buf, "%02d%03d%02d%02d%02d%05d", static_cast<int>(years % 100),
                static_cast<int>(dayOfYear), static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60), static_cast<int>(random));
  return buf;
}

std::string VeltraneGlo_c::trimSoundIdHistory(const std::string& history) {
  std::vector<std::string> fields;
  splitString(history, fields, ';');
  const int count = static_cast<int>(fields.size());
  // A trimmed history has 25 fields, counting the "..." marker, so it exceeds the limit again.
  // Trimming it once more changes nothing, as the marker sits at index 12 and is replaced by
  // itself. After another append, the old marker and the oldest field behind it drop out.
  if (count <= kHistoryMaxFields) return history;
  std::string out;
  for (int i = 0; i < kHistoryKeptFields; ++i) out += fields[static_cast<size_t>(i)] + ";";
  out += "...;";
  // Stops before the last field, which is added without a separator so that the text does not end
  // in a semicolon.
  for (int i = count - kHistoryKeptFields; i < count - 1; ++i) out += fields[static_cast<size_t>(i)] + ";";
  out += fields.back();
  return out;
}

void VeltraneGlo_c::appendSoundId(std::string& history, int64_t unixSeconds, int32_t random) {
  // The separator is added even to an empty history, which then begins with a semicolon.
  history = trimSoundIdHistory(history + ";" + soundIdEntry(unixSeconds, random));
}

void VeltraneGlo_c::appendSoundId(std::string& history) {
  appendSoundId(history, plat::unixSeconds(), soundIdRandom(plat::rand15()));
}

void VeltraneGlo_c::appendSoundIdEntry() {
  if (paraSet == nullptr) return;
  std::string history;
  paraSet->getString(0, SoundId, history);
  appendSoundId(history);
  paraSet->setString(0, SoundId, history);
}

// ---- Checksum and sound-set id --------------------------------------------------------------

uint16_t VeltraneGlo_c::programChecksum(const uint8_t* data, int32_t size) {
  uint32_t sum = 0;
  if (data == nullptr) return 0;
  // Bytes 1, 2, 3 give 1 + 512 + 3 = 516. Wrapping of the 32-bit sum does no harm, since only the
  // low 16 bits are returned. A size of zero or less yields 0.
  for (int32_t i = 0; i < size; ++i) sum += (i & 1) != 0 ? static_cast<uint32_t>(data[i]) << 8 : data[i];
  return static_cast<uint16_t>(sum);
}

std::string VeltraneGlo_c::chunkChecksum() const {
  const MemC_c* store = plugin_ != nullptr ? plugin_->firstProgramStore() : nullptr;
  const uint16_t sum = store != nullptr ? programChecksum(store->data(), store->size()) : 0;
  char buf[8];
  // Five digits hold the largest sum, 65535, so the text has a constant length.
  std::snprintf(buf, sizeof buf, "%05u", static_cast<unsigned>(sum));
  return buf;
}

// Has the 16-digit shape of a history entry: the zeros fill the date and time digits and the
// checksum takes the place of the random number.
std::string VeltraneGlo_c::firstSoundIdField() const { return kFirstFieldZeros + chunkChecksum(); }

int32_t VeltraneGlo_c::getSoundSetId() const {
  if (paraSet == nullptr) return -1;
  std::string text;
  paraSet->getString(0, SoundBankId, text);
  if (text.empty()) return -1;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Text without a leading number counts as no id, while trailing characters after the digits are
  // ignored. The range test matters where long is wider than 32 bits. The "0" filled in by
  // parameterChanged reads as id 0, not as missing.
  if (end == text.c_str() || v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<int32_t>(v);
}

void VeltraneGlo_c::setSoundSetId(int32_t id) {
  if (paraSet == nullptr) return;
  paraSet->setString(0, SoundBankId, std::to_string(id));
}
