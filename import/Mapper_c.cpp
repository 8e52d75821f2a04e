/*
 * Carries presets of a sister synthesizer over to this engine's parameters. A private set of the
 * sister's modules, set up once by init, takes in the records: mapPreset loads one into the module
 * with the matching id, and its values are then read back and written to the target parts, many of
 * them translated by text or by level rather than copied. The global record also yields a Routing,
 * which says which sister generator and filter each oscillator slot plays, and the writing steps
 * look slots up there. Call init first, then beginProgram for a new program, then mapPreset for
 * its records. Problems met on the way go to a text log.
 */
#include "import/Mapper_c.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "shell/Synth.h"
#include "voice/Matrix_c.h"
#include "voice/SequencerHost.h"

namespace {

using G = DumelornGlo_c;

// Indexes of the parts written. The global sound parameters:
constexpr int kMainVol = 1, kVoices = 2, kExactness = 3, kVelToVol = 8, kLfoMode = 14, kPitchBendToFilter = 57;
// Each effect slot owns four consecutive parameters, so slot 0 has its type at 19, its switch at
// 20 and its route at 22, and slot 1 has them at 23, 24 and 26.
constexpr int fxType(int s) { return 19 + 4 * s; }
constexpr int fxOn(int s) { return 20 + 4 * s; }
constexpr int fxRoute(int s) { return 22 + 4 * s; }
constexpr int kFxRouteOut = 6;
// The generator (groups of four, one per oscillator slot):
constexpr int kOscOn = 5, kOscSpread = 33, kOscXModType = 53, kOscXModSource = 57, kOscXModAmount = 61,
              kFilOn = 77, kFilEnvDepth = 89, kFilVelTrack = 93, kFilXModType = 101, kFilXModSource = 105,
              kFilXModAmount = 109, kFilVolume = 125, kFilPan = 129, kFilRoute1 = 133, kFilRoute2 = 137,
              kFilRouteBalance = 141;
// The LFOs:
constexpr int kLfoFreeRun = 11;

constexpr int kMatrixRows = 24;
constexpr int32_t kMuted = -999;          // a level far below every level parameter's minimum
constexpr int32_t kSisterSilentVolume = -211;
// Thirty of these steps double the gain, so a level of -30 is a gain of about 0.5.
constexpr float kLevelStep = 1.0233738f;  // one step of 0.2 dB
constexpr float kAudibleGain = 0.0001f;
constexpr int kDepthDigit = 16;           // position of the row digit in "Matrix   $Depth n"

// Sister modulation sources as this engine names them; each group ends with a null.
const char* const kSourceTable[] = {
    "- - -         ", "      - - -     ", nullptr,
    "Note          ", "Note played Exp ", nullptr,
    "Note          ", "Note played Lin ", nullptr,
    "Velocity      ", "Velocity        ", nullptr,
    "Aftertouch    ", "Aftertouch      ", "Aftertouch(poly)", "Aftertouch(mono)", nullptr,
    "Pitch Wheel   ", "Pitch Wheel     ", nullptr,
    "Mod Wheel     ", "Modulation Wheel", nullptr,
    "un-map-able   ", "BreathController", nullptr,
    "un-map-able   ", "Foot Controller ", nullptr,
    "un-map-able   ", "ExpressionContr ", nullptr,
    "LFO 1         ", "LFO 1           ", nullptr,
    "LFO 2         ", "LFO 2           ", nullptr,
    "LFO 3         ", "LFO 3           ", nullptr,
    "LFO 4         ", "LFO 4           ", nullptr,
    "Amp 1 Envelope", "Osc 1 Envelope  ", nullptr,
    "Amp 2 Envelope", "Osc 2 Envelope  ", nullptr,
    "Amp 3 Envelope", "Osc 3 Envelope  ", nullptr,
    "Amp 4 Envelope", "Osc 4 Envelope  ", nullptr,
    "Mod 1 Envelope", "Mod-Envelope    ", nullptr,
    "Cut 1 Envelope", "Fil-1-Envelope  ", nullptr,
    "Cut 2 Envelope", "Fil-2-Envelope  ", nullptr,
    "Main Envelope ", "Amp-Envelope    ", nullptr,
    "Arp Velocity  ", "Arpeggiator     ", nullptr,
    nullptr,
};

// Sister modulation destinations (and their older names) as this engine names them.
const char* const kDestinationTable[] = {
    "- - -               ", "      - - -     ", nullptr,
    "Osc 1    $Volume    ", "Osc 1$Amplitude ", "Amplitude Osc 1 ", nullptr,
    "Osc 1    $Pitch     ", "Osc 1$Pitch     ", "Pitch Osc 1     ", nullptr,
    "Osc 1    $Symmetry  ", "Osc 1$Symmetry  ", "Pulsewidth Osc 1", nullptr,
    "Osc 2    $Volume    ", "Osc 2$Amplitude ", "Amplitude Osc 2 ", nullptr,
    "Osc 2    $Pitch     ", "Osc 2$Pitch     ", "Pitch Osc 2     ", nullptr,
    "Osc 2    $Symmetry  ", "Osc 2$Symmetry  ", "Pulsewidth Osc 2", nullptr,
    "Osc 3    $Volume    ", "Osc 3$Amplitude ", "Amplitude Osc 3 ", nullptr,
    "Osc 3    $Pitch     ", "Osc 3$Pitch     ", "Pitch Osc 3     ", nullptr,
    "Osc 3    $Symmetry  ", "Osc 3$Symmetry  ", "Pulsewidth Osc 3", nullptr,
    "Osc 4    $Volume    ", "Osc 4$Amplitude ", "Amplitude Osc 4 ", nullptr,
    "Osc 4    $Pitch     ", "Osc 4$Pitch     ", "Pitch Osc 4     ", nullptr,
    "Osc 4    $Symmetry  ", "Osc 4$Symmetry  ", "Pulsewidth Osc 4", nullptr,
    "Filter 1 $Frequency ", "Fil 1$Cutoff    ", "Cutoff Filter 1 ", nullptr,
    "Filter 1 $Resonance ", "Fil 1$Resonance ", "Resonance Filt 1", nullptr,
    "Filter 1 $Pan       ", "Fil 1$Panning   ", "Filter 1 Panning", nullptr,
    "Filter 2 $Frequency ", "Fil 2$Cutoff    ", "Cutoff Filter 2 ", nullptr,
    "Filter 2 $Resonance ", "Fil 2$Resonance ", "Resonance Filt 2", nullptr,
    "Filter 2 $Pan       ", "Fil 2$Panning   ", "Filter 2 Panning", nullptr,
    "Matrix   $Depth 1   ", "Matrix$Depth 1  ", "ModulationDepth1", nullptr,
    "Matrix   $Depth 2   ", "Matrix$Depth 2  ", "ModulationDepth2", nullptr,
    "Matrix   $Depth 3   ", "Matrix$Depth 3  ", "ModulationDepth3", nullptr,
    "Matrix   $Depth 4   ", "Matrix$Depth 4  ", "ModulationDepth4", nullptr,
    "LFO Speed$LFO 1     ", "LFO$Speed 1     ", "LFO 1 Speed     ", nullptr,
    "LFO Speed$LFO 2     ", "LFO$Speed 2     ", "LFO 2 Speed     ", nullptr,
    "LFO Speed$LFO 3     ", "LFO$Speed 3     ", "LFO 3 Speed     ", nullptr,
    "LFO Speed$LFO 4     ", "LFO$Speed 4     ", "LFO 4 Speed     ", nullptr,
    "Mod 1 Env$Attack    ", "EnvMod$Attack   ", "EnvMod Attack   ", nullptr,
    "Mod 1 Env$Decay     ", "EnvMod$Decay    ", "EnvMod Decay    ", nullptr,
    "Mod 1 Env$Release   ", "EnvMod$Release  ", "EnvMod Release  ", nullptr,
    "Fil 1 Env$Attack    ", "EnvF1 $Attack   ", "EnvF1  Attack   ", nullptr,
    "Fil 1 Env$Decay     ", "EnvF1 $Decay    ", "EnvF1  Decay    ", nullptr,
    "Fil 1 Env$Release   ", "EnvF1 $Release  ", "EnvF1  Release  ", nullptr,
    "Fil 2 Env$Attack    ", "EnvF2 $Attack   ", "EnvF2  Attack   ", nullptr,
    "Fil 2 Env$Decay     ", "EnvF2 $Decay    ", "EnvF2  Decay    ", nullptr,
    "Fil 2 Env$Release   ", "EnvF2 $Release  ", "EnvF2  Release  ", nullptr,
    "Main Env $Attack    ", "EnvAmp$Attack   ", "EnvAmp Attack   ", nullptr,
    "Main Env $Decay     ", "EnvAmp$Decay    ", "EnvAmp Decay    ", nullptr,
    "Main Env $Release   ", "EnvAmp$Release  ", "EnvAmp Release  ", nullptr,
    "Main     $Volume    ", "Main $Amplitude ", "Main Amplitude  ", nullptr,
    "Main     $Pitch     ", "Main $Pitch     ", "Main Pitch      ", nullptr,
    nullptr,
};

// Sister effect words and the "Fx Type" entry each becomes; the first word found wins.
struct EffectRule {
  const char* word;
  const char* type;
};
// Words are looked for as substrings, so a longer word must stand before a shorter one it
// contains: "StDelay" before "Delay" and "Chorus 2" before "Chorus". In the other order the longer
// entries would never be reached.
constexpr EffectRule kEffectRules[] = {
    {"StDelay", "DELAY STEREO   "}, {"Delay", "DELAY (MOD)    "}, {"Chorus 2", "CHORUS 2       "},
    {"Chorus", "CHORUS 1       "},  {"Phaser", "PHASER         "}, {"Filter", "FILTER         "},
    {"Reverb", "REVERB         "},  {"Gator", "GATOR          "},  {"WahWah", "WAH-WAH        "},
    {"Compressor", "COMPRESSOR     "}, {"LoFi", "CRUSHER        "}, {"Flanger", "FLANGER        "},
};

// The step sequencer of the module set never plays: whatever it asks of its instrument is
// answered with nothing.
class SilentSequencerHost final : public SequencerHost {
 public:
  int32_t instrumentIndex() const override { return 0; }
  void playNote(const NoteC_c&, const NoteC_c&) override {}
  void stopNote(const NoteC_c&) override {}
  void requestSequencerResync() override {}
  void moduleFileOperation(Part_c*, int, int, const char*) override {}
};
// The host holds no state, so one object can serve the sequencer module of every mapper.
SilentSequencerHost gSilentSequencerHost;
constexpr int kSequencerSteps = 32;

// Ignores case, and matches anywhere in the text, also inside a longer word; callers have to mind
// words that contain one another.
bool contains(const std::string& text, const char* word) { return findNoCase(text, word) >= 0; }

std::string oscillatorName(int slot) { return "Osc " + std::to_string(slot + 1); }

// The entry texts of a list parameter's value, without the padding.
std::string entryOf(const ParaDesc_c& d, int32_t value) {
  // The entry texts are one string of fixed-width cells, the first belonging to the minimum. With
  // a width of 4 and a minimum of 1, value 3 starts at character 8. A value outside the range, or
  // past the end of the string, gives an empty text, which a caller's atoi turns into 0.
  if (d.entryTexts == nullptr || d.width <= 0 || value < d.min || value > d.max) return {};
  const std::string all(d.entryTexts);
  const size_t at = static_cast<size_t>(value - d.min) * static_cast<size_t>(d.width);
  if (at >= all.size()) return {};
  std::string e = all.substr(at, static_cast<size_t>(d.width));
  trimSpaces(e);
  return e;
}

}  // namespace

// ---- Routing --------------------------------------------------------------------------------

void Mapper_c::Routing::clear() {
  // In the type and slot tables -1 means "none", because 0 is a real generator, filter and type
  // number.
  for (int n = 0; n < kGenerators; ++n) {
    generatorOn[n] = false;
    generatorType[n] = -1;
    generatorDual[n] = false;
  }
  for (int k = 0; k < kFilters; ++k) {
    filterOn[k] = false;
    filterType[k] = -1;
  }
  for (bool& e : envelopeIsAdsfr) e = false;
  for (int j = 0; j < kSlotEntries; ++j) slotGenerator[j] = slotFilter[j] = -1;
}

// Finds the nth oscillator slot, counted from 0, that plays generator n, or -1. The count goes
// down only on a matching slot, since the right side of && is not evaluated otherwise. With slots
// playing 0, 0, 1, asking for generator 0 and nth 1 gives slot 1, and nth 2 gives -1. Entries past
// the oscillator slots are not searched.
int Mapper_c::Routing::generatorSlot(int n, int nth) const {
  for (int j = 0; j < kOscillatorSlots; ++j)
    if (slotGenerator[j] == n && nth-- == 0) return j;
  return -1;
}

// ---- Construction and binding ---------------------------------------------------------------

Mapper_c::Mapper_c() = default;
Mapper_c::~Mapper_c() = default;

void Mapper_c::init(const MapperTargets& targets) {
  // A second call changes nothing, so the targets of the first call stay in force.
  if (initialised_) return;
  targets_ = targets;
  struct Entry {
    Part_c* part;
    ParaSet_c** slot;
  };
  // Pairs each module with the pointer that its declareParameters call receives. A module added
  // here also has to go into findModule and into the id list of beginProgram.
  const Entry modules[kModules] = {
      {&glo_, &gloSet_},         {&lfo_, &lfoSet_},           {&waves_, &wavesSet_},
      {&digital_, &digitalSet_}, {&analog_, &analogSet_},     {&noise_, &noiseSet_},
      {&sequencer_, &sequencerSet_}, {&chorus_, &chorusSet_}, {&pan_, &panSet_},
      {&saturator_, &saturatorSet_}, {&moog_, &moogSet_},     {&stateVariable_, &stateVariableSet_},
      {&nonlinear_, &nonlinearSet_}, {&comb_, &combSet_},     {&adsfr_, &adsfrSet_},
      {&fiveStage_, &fiveStageSet_}, {&delay_, &delaySet_},
  };
  for (const Entry& m : modules) {
    *m.slot = nullptr;
    // The table holds plain Part_c pointers, so the generators are cast back to reach bindOwner.
    // Owner, wave source and sequencer host are all attached before the module declares its
    // parameters.
    if (m.part == &digital_ || m.part == &analog_ || m.part == &noise_)
      static_cast<Generator_c*>(m.part)->bindOwner(targets.owner, nullptr);
    if (m.part == &digital_) digital_.setWaveSource(&waves_);
    if (m.part == &sequencer_) sequencer_.attach(0, &gSilentSequencerHost, kSequencerSteps);
    m.part->declareParameters(m.slot, 1);
  }
  initialised_ = true;
}

// Gives null for an id that none of the modules has; mapPreset turns that into a refusal of the
// record.
Part_c* Mapper_c::findModule(int32_t partId) {
  Part_c* const all[kModules] = {&glo_,  &lfo_,      &waves_, &digital_,      &analog_,    &noise_,
                                 &sequencer_, &chorus_, &pan_, &saturator_, &moog_, &stateVariable_,
                                 &nonlinear_, &comb_,  &adsfr_, &fiveStage_, &delay_};
  for (Part_c* p : all)
    if (p->getId() == partId) return p;
  return nullptr;
}

void Mapper_c::beginProgram() {
  // Routing and failure flag are reset on every call, even before init; the costlier reset of the
  // modules below is left out when no record has come in since the last one.
  routing_.clear();
  unsuccessful_ = false;
  if (!initialised_ || !modulesTouched_) return;
  modulesTouched_ = false;
  // Values left from the previous program would otherwise show through wherever a new record does
  // not set them. Every module that can receive a record therefore has to be in this list.
  for (int32_t id : {G::kPartId, AdvLFO_c::kPartId, WaveROM3C_c::kPartId, OscDigital3_c::kPartId,
                     OscAnalog3_c::kPartId, OscNoiseWPB_c::kPartId, partId("SEQ1"), Chorus2_c::kPartId,
                     Pan_c::kPartId, FilterSaturator_c::kPartId, FilterMoog_c::kPartId, FilterSV3_c::kPartId,
                     FilterXM_c::kPartId, FilterCM_c::kPartId, EnvADSFR_c::kPartId, Env5s_c::kPartId,
                     Delay2_c::kPartId})
    if (Part_c* m = findModule(id); m != nullptr && m->getParaSet() != nullptr) m->getParaSet()->resetCopy(0);
}

// ---- Entry point ----------------------------------------------------------------------------

int32_t Mapper_c::mapPreset(int32_t id, int32_t order, const uint8_t* record, int32_t bytes, int32_t copy) {
  // Set before the checks, so that even a refused record makes the next beginProgram reset the
  // modules.
  modulesTouched_ = true;
  if (!initialised_ || record == nullptr || bytes < 12) return -1;
  Part_c* m = findModule(id);
  ParaSet_c* set = m != nullptr ? m->getParaSet() : nullptr;
  if (set == nullptr) return -1;
  // Only these three kinds pass the caller's copy number on to the reader; the others are read
  // with copy 0.
  const bool perCopy = id == G::kPartId || id == AdvLFO_c::kPartId || id == Chorus2_c::kPartId;
  set->readCopyChunk(record, bytes, perCopy ? copy : 0);
  // A global record that cannot be mapped is refused with -1, unlike a module record, which counts
  // as consumed once it has been read and a generator target exists.
  if (id == G::kPartId) return mapGlobalRecord() < 0 ? -1 : bytes;
  if (targets_.generator == nullptr) return -1;
  // A module record counts as consumed whether or not its values could be carried over;
  // what could not is in the log.
  mapModuleRecord(id, order);
  return bytes;
}

// ---- The import log -------------------------------------------------------------------------

PathName_c Mapper_c::logPath() const {
  PathName_c folder = logFolder_;
  // A folder set explicitly goes before the plug-in's own folder.
  if (folder.empty() && targets_.owner != nullptr) folder = targets_.owner->getPluginFolder();
  if (!folder.empty()) {
    PathName_c path = folder;
    path.append(PathName_c(kLogName));
    // A plug-in installed in a folder the user cannot write to keeps its log with the
    // user's settings instead.
    if (std::FILE* f = plat::files::openFile(path.text(), "at")) {
      std::fclose(f);
      return path;
    }
    // An explicitly chosen folder is returned even if the log could not be opened there; only the
    // plug-in folder gives way to the user's settings folder. In that case writeMapperLog fails to
    // open the file and drops the message.
    if (!logFolder_.empty()) return path;
  }
  const std::string user = plat::settings::userFolder();
  // An empty path tells writeMapperLog that there is nowhere to write.
  if (user.empty()) return PathName_c();
  plat::files::createFolder(user);
  PathName_c path(user);
  path.append(PathName_c(kLogName));
  return path;
}

void Mapper_c::writeMapperLog(const std::string& message) {
  const int32_t seconds = static_cast<int32_t>(plat::timeMs()) / 1000;
  const PathName_c path = logPath();
  if (path.empty()) return;
  // The file is opened for appending and closed again for each message, so no handle stays open
  // between messages, and earlier lines are kept.
  std::FILE* f = plat::files::openFile(path.text(), "at");
  if (f == nullptr) return;
  std::fprintf(f, "%5d %-40s <%s>\n", static_cast<int>(seconds), logSubject_.c_str(), message.c_str());
  std::fclose(f);
}

void Mapper_c::logf(const char* format, ...) {
  // A formatted message is cut to 255 characters, as vsnprintf keeps the last place for the
  // terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  writeMapperLog(text);
}

void Mapper_c::logIfRefused(bool done, const char* edit, int slot) {
  if (!done) logf("Incompatible: Wave store %d was busy, %s not converted", slot, edit);
}

// ---- Translations ---------------------------------------------------------------------------

void Mapper_c::translateName(const char* const* table, std::string& text) {
  // A table is a run of groups, each closed by a null, and a null where a group should begin ends
  // the table. The first text of a group is the result and the rest are what may be found: "Cutoff
  // Filter 2 " becomes "Filter 2 $Frequency ". The first text is compared too, so a name that is
  // already translated stays as it is. A name found nowhere is left unchanged.
  for (const char* const* group = table; *group != nullptr;) {
    const char* const* t = group;
    for (; *t != nullptr; ++t)
      if (compareNoCase(*t, text) == 0) {
        text = *group;
        return;
      }
    // Steps over the null that closed this group to the head of the next one.
    group = t + 1;
  }
}

void Mapper_c::translateMatrixSource(std::string& text) { translateName(kSourceTable, text); }
void Mapper_c::translateMatrixDestination(std::string& text) { translateName(kDestinationTable, text); }

void Mapper_c::translateEffectType(std::string& text) {
  // A text that contains none of the words passes through unchanged and is later written as it
  // came.
  for (const EffectRule& r : kEffectRules)
    if (contains(text, r.word)) {
      text = r.type;
      return;
    }
}

int32_t Mapper_c::balanceToLevel(int32_t balance, int filter) {
  // Positive balance raises filter 1 and lowers filter 0 by the same share of the linear gain: a
  // balance of 50 gives 1.5 for filter 1 and 0.5 for filter 0.
  const float x = static_cast<float>(filter == 1 ? 100 + balance : 100 - balance) * 0.01f;
  // At full balance the far filter has a gain of zero, whose logarithm is minus infinity and could
  // not be cast to an integer. Written as a negated test, this also catches NaN.
  if (!(x > 0.0f)) return kSilentOffset;
  // Twenty times the logarithm is decibels, and five steps make one decibel. A gain of 0.5 gives
  // -30.1 + 0.25, cut to -29; a gain of 1.5 gives 17.6 + 0.25, cut to 17; a gain of 1 gives 0, so
  // a centred balance changes nothing.
  return static_cast<int32_t>(std::log10(x) * 20.0f * 5.0f + 0.25f);
}

// ---- Conversions through the meaning of a value ---------------------------------------------

int32_t Mapper_c::convertMainVolume(int32_t sister) const {
  const ParaDesc_c* from = glo_.getParaSet()->getDesc(G::MainVol);
  const ParaSet_c* targetSet = targets_.globals->getParaSet();
  const ParaDesc_c* to = targetSet != nullptr ? targetSet->getDesc(kMainVol) : nullptr;
  // Without two level parameters to compare, the sister's number is passed on as it is.
  if (to == nullptr || to->type != ParamType::Level || from->type != ParamType::Level) return sister;
  // Both count 0.2 dB steps, over different ranges: silence stays silence, and a level below
  // the quietest we have becomes that, not silence.
  if ((from->flags & ParaDesc_c::FlagMinusInfinity) != 0 && sister <= from->min) return to->min;
  // Where the target's minimum stands for silence, the quietest audible level is one step above
  // it. With such a minimum of -200, a sister level of -230 becomes -199.
  const int32_t quietest = to->min + ((to->flags & ParaDesc_c::FlagMinusInfinity) != 0 ? 1 : 0);
  return sister < quietest ? quietest : (sister > to->max ? to->max : sister);
}

int32_t Mapper_c::convertVoices(int32_t sister) const {
  const ParaDesc_c* from = glo_.getParaSet()->getDesc(G::Voices);
  const ParaSet_c* targetSet = targets_.globals->getParaSet();
  const ParaDesc_c* to = targetSet != nullptr ? targetSet->getDesc(kVoices) : nullptr;
  if (to == nullptr || to->type != ParamType::Enumeration) return sister;
  // Our list names voice counts of its own; we take the first that plays at least as many.
  const std::string said = entryOf(*from, sister);
  const bool mono = compareNoCase(said, "mono") == 0;
  const bool legato = glo_.getBool(0, G::EnvLegato);
  // Falls back to the lowest value if our list has no "mono" entry.
  int32_t monoValue = to->min;
  for (int32_t v = to->min; v <= to->max; ++v)
    if (compareNoCase(entryOf(*to, v), "mono") == 0) monoValue = v;
  // Mono with legato takes the entry named "mono". Mono without legato goes on as a wish for one
  // voice; since atoi makes 0 of "mono", the search below passes that entry over and stops at the
  // first one with a number.
  if (mono && legato) return monoValue;
  const int want = mono ? 1 : std::atoi(said.c_str());
  // A text that does not begin with a number comes out as 0 and is given the top of the range; so
  // is the empty text of a value out of range.
  if (want <= 0) return to->max;  // "all"
  // The first entry that is large enough wins: for 3 voices and a list of 1, 2, 4, 8 that is 4.
  // This is the closest fit only while the list counts upwards. If every entry is too small, the
  // last one is taken.
  for (int32_t v = to->min; v <= to->max; ++v) {
    const int n = std::atoi(entryOf(*to, v).c_str());
    if (n >= want) return v;
  }
  return to->max;
}

// ---- The global record ----------------------------------------------------------------------

bool Mapper_c::computeRouting(Routing& r) {
  const std::string audio = "audio";
  for (int j = 0; j < kSlotEntries; ++j) r.slotGenerator[j] = r.slotFilter[j] = -1;
  for (int n = 0; n < kGenerators; ++n) {
    std::string type;
    glo_.getString(0, G::genType(n), type);
    // A generator whose type text contains "audio" counts as switched off and gets no slot.
    r.generatorOn[n] = !contains(type, "audio") && glo_.getBool(0, G::genOn(n));
  }
  int k = 0;
  // Slots are handed out in generator order without gaps. The arrays are written only within their
  // size, but the count goes on past it, so that the check below still sees how many slots were
  // asked for.
  auto add = [&](int n, int filter) {
    if (k < kSlotEntries) {
      r.slotGenerator[k] = n;
      r.slotFilter[k] = filter;
    }
    ++k;
  };
  for (int n = 0; n < kGenerators; ++n) {
    if (!r.generatorOn[n]) continue;
    switch (glo_.getValue(0, G::genRoute(n))) {
      // Routes 3 and 4 mean that the generator modulates something instead of being heard. It
      // still needs an oscillator slot to run in, so it is entered with filter 0, and
      // mapGenerators mutes that slot.
      case 0: case 3: case 4: add(n, 0); break;
      case 1: add(n, 1); break;
      case 2:
        // Sound that feeds both filters takes two slots, one for each filter, and generatorSlot
        // finds them as nth 0 and 1.
        add(n, 0);
        add(n, 1);
        writeMapperLog("Manual Check: Osc routing to two filters ...");
        break;
      default: break;
    }
  }
  // Mapping carries on with the slots that fit, and the flag records the loss. Later steps look
  // only at the first kOscillatorSlots entries.
  if (k > kOscillatorSlots) {
    writeMapperLog("Too complex Gen Fil Routing to map. Mapping unsuccessful.");
    unsuccessful_ = true;
  }

  for (int n = 0; n < kGenerators; ++n) {
    std::string type;
    glo_.getString(0, G::genType(n), type);
    // A type text with none of these words leaves -1. The tests are not exclusive, so a later
    // match replaces an earlier one.
    r.generatorType[n] = -1;
    if (contains(type, "analog")) r.generatorType[n] = 0;
    if (contains(type, "digital")) r.generatorType[n] = 1;
    if (contains(type, "noise")) r.generatorType[n] = 2;
    r.generatorDual[n] = r.generatorOn[n] && glo_.getValue(0, G::genRoute(n)) == 2;
  }
  for (int f = 0; f < kFilters; ++f) {
    std::string type;
    glo_.getString(0, G::varType(f), type);
    int32_t t = -1;
    if (contains(type, "silk")) t = 0;
    if (contains(type, "murvex")) t = 0;
    // "scream" contains "cream", so it has to be tested first and exclude the other; otherwise
    // every scream filter would end up as type 1.
    if (contains(type, "scream"))
      t = 2;
    else if (contains(type, "cream"))
      t = 1;
    if (contains(type, "kappa")) t = 1;
    if (contains(type, "comb")) t = 3;
    r.filterType[f] = t;
    r.filterOn[f] = glo_.getBool(0, G::varOn(f));
  }
  for (int e = 0; e < kEnvelopes; ++e) {
    std::string type;
    glo_.getString(0, G::EnvType + e, type);
    r.envelopeIsAdsfr[e] = contains(type, "ADSFR");
  }

  // A generator that modulates another generator (or a filter) needs a slot on both sides.
  for (int n = 0; n < kGenerators; ++n) {
    // Checks that every modulation has both ends. An even generator modulates the one after it,
    // and an odd one modulates filter n / 2, so generator 3 needs a slot that plays filter 1.
    if (!r.generatorOn[n] || glo_.getValue(0, G::genRoute(n)) < 3) continue;
    const int m = r.generatorSlot(n, 0);
    const int t = n % 2 == 0 ? r.generatorSlot(n + 1, 0) : -1;
    int u = -1;
    for (int j = 0; j < kOscillatorSlots && u < 0; ++j)
      if (r.slotFilter[j] == n / 2) u = j;
    // Refuses the whole record: if generator 2 is set to modulate generator 3 and that one is off,
    // t stays -1. The caller then leaves all targets unwritten, though log lines and the failure
    // flag from above remain.
    if (m < 0 || (n % 2 == 0 ? t : u) < 0) return false;
  }
  return true;
}

int32_t Mapper_c::mapGlobalRecord() {
  if (targets_.globals == nullptr || targets_.globals->getParaSet() == nullptr || targets_.matrix == nullptr ||
      targets_.generator == nullptr)
    return -1;
  Routing next;
  // Nothing is written unless the whole record can be mapped.
  if (!computeRouting(next)) return -1;
  // Taken over only now, so a refused record leaves the former routing in place.
  routing_ = next;
  Part_c& glo = *targets_.globals;
  Part_c& gen = *targets_.generator;

  for (int f = 0; f < 4; ++f) glo.setValue(0, kPitchBendToFilter + f, 0);
  mapMatrix();
  glo.setValue(0, kMainVol, convertMainVolume(glo_.getValue(0, G::MainVol)));
  for (int i = 0; i < MapperTargets::kLfos; ++i) {
    // The mode is written only for an LFO marked permanent; it becomes "Mon", and it also runs
    // free unless it is to be retriggered.
    if (!glo_.getBool(0, G::LfoPerm + i)) continue;
    glo.setText(0, kLfoMode + i, "Mon");
    if (!glo_.getBool(0, G::LfoPermRetrigger + i) && targets_.lfo[i] != nullptr)
      targets_.lfo[i]->setText(0, kLfoFreeRun, "Free ");
  }
  // Slots that got no generator are not written here.
  for (int j = 0; j < kOscillatorSlots; ++j)
    if (routing_.slotGenerator[j] >= 0) gen.setBool(0, kOscOn + j, routing_.generatorOn[routing_.slotGenerator[j]]);
  // Has to come before mapEffects, which reads the slot volumes back and adds the filter balance
  // to them.
  mapGenerators();
  mapFilters();
  mapEffects();
  return 0;
}

void Mapper_c::mapGenerators() {
  Part_c& gen = *targets_.generator;
  const Routing& r = routing_;
  // Turns a level into a linear modulation amount in thousandths: level 0 gives 1000, level -30
  // gives 500, and kMuted gives 0.
  auto amountOf = [](int32_t volume) {
    return static_cast<int32_t>(std::pow(kLevelStep, static_cast<float>(volume)) * 1000.0f + 0.25f);
  };
  for (int n = 0; n < kGenerators; ++n) {
    if (!r.generatorOn[n]) continue;
    const int32_t route = glo_.getValue(0, G::genRoute(n));
    int32_t volume = glo_.getValue(0, G::genVolume(n));
    // The sister's lowest level means silence. Taken as an ordinary level, -211 would still be a
    // gain of about 0.008 and stay audible.
    if (volume == kSisterSilentVolume) volume = kMuted;
    const int m = r.generatorSlot(n, 0);
    if (route >= 3 && m >= 0) {
      const std::string source = oscillatorName(m);
      int32_t amount = amountOf(volume);
      // The modulator is to be heard only through what it modulates, so its own output is shut
      // off.
      gen.setValue(0, kFilVolume + m, kMuted);
      if (n % 2 == 0) {
        // Generator n modulates generator n + 1.
        const char* type = route == 3 ? " FM " : " AM ";
        // FM amounts are scaled down by 24, so full level gives 41 instead of 1000; AM keeps the
        // full amount.
        if (route == 3) amount /= 24;
        // The modulated generator may itself feed both filters and so sit in two slots; both need
        // the same modulation.
        for (int nth = 0; nth < 2; ++nth) {
          const int t = r.generatorSlot(n + 1, nth);
          if (t < 0) continue;
          gen.setText(0, kOscXModType + t, type);
          gen.setText(0, kOscXModSource + t, source.c_str());
          gen.setValue(0, kOscXModAmount + t, amount);
        }
      } else {
        // Generator n modulates the filter of its pair.
        for (int u = 0; u < kOscillatorSlots; ++u) {
          // Every slot that plays the filter gets the modulation, whichever generator feeds it.
          if (r.slotFilter[u] != n / 2) continue;
          gen.setText(0, kFilXModType + u, " FM ");
          gen.setText(0, kFilXModSource + u, source.c_str());
          gen.setValue(0, kFilXModAmount + u, amount);
        }
      }
      // Keeps the common loop below from giving the modulator its volume back.
      volume = kMuted;
    }
    for (int nth = 0; nth < 2; ++nth)
      if (const int s = r.generatorSlot(n, nth); s >= 0) gen.setValue(0, kFilVolume + s, volume);
  }
}

void Mapper_c::mapFilters() {
  Part_c& gen = *targets_.generator;
  const Routing& r = routing_;
  for (int k = 0; k < kFilters; ++k) {
    for (int j = 0; j < kOscillatorSlots; ++j)
      if (r.slotFilter[j] == k) gen.setBool(0, kFilOn + j, r.filterOn[k]);
    const int32_t route = glo_.getValue(0, G::varRoute(k));
    // A serial filter chain has no counterpart here: it is logged and flagged, and no route is
    // written for the slots of this filter.
    if (route == 0) {
      writeMapperLog("Fil 1 into Fil2 Routing to map. Not supported. Mapping unsuccessful.");
      unsuccessful_ = true;
    }
    for (int j = 0; j < kOscillatorSlots; ++j) {
      if (r.slotFilter[j] != k) continue;
      // The sister counts these four destinations from 1 and ours count from 0, so route 3 becomes
      // 2. A balance of -100 goes with a single route, while route 5 sets two routes with the
      // balance at 0.
      if (route >= 1 && route <= 4) {
        gen.setValue(0, kFilRoute1 + j, route - 1);
        gen.setValue(0, kFilRouteBalance + j, -100);
      } else if (route == 5) {
        gen.setValue(0, kFilRoute1 + j, 0);
        gen.setValue(0, kFilRoute2 + j, 2);
        gen.setValue(0, kFilRouteBalance + j, 0);
      }
    }
  }
  for (int k = 0; k < kFilters; ++k) {
    // Depth and invert switch alternate in the sister's list, hence the step of two. Our depth
    // carries a sign instead of a switch, so an inverted 40 becomes -40.
    int32_t depth = glo_.getValue(0, G::EnvDepth + 2 * k);
    if (glo_.getBool(0, G::EnvInvert + 2 * k)) depth = -depth;
    for (int j = 0; j < kOscillatorSlots; ++j)
      if (r.slotFilter[j] == k) gen.setValue(0, kFilEnvDepth + j, depth);
  }
}

void Mapper_c::mapEffects() {
  Part_c& glo = *targets_.globals;
  Part_c& gen = *targets_.generator;
  const Routing& r = routing_;
  // Carries over type and switch of one effect; the type goes by its text, because the two engines
  // name their effects differently.
  auto effect = [&](int e) {
    std::string type;
    glo_.getString(0, G::effType(e), type);
    translateEffectType(type);
    glo.setText(0, fxType(e), type.c_str());
    glo.setBool(0, fxOn(e), glo_.getBool(0, G::effOn(e)));
  };
  effect(0);
  effect(1);
  glo.setValue(0, kExactness, glo_.getValue(0, G::Exactness));
  glo.setValue(0, kVoices, convertVoices(glo_.getValue(0, G::Voices)));
  for (int j = 0; j < kOscillatorSlots; ++j) {
    const int k = r.slotFilter[j];
    // Pan and velocity tracking belong to a filter in the sister but to a slot here, so each slot
    // takes the value of the filter it plays, and a slot without one is left alone.
    if (k < 0) continue;
    gen.setValue(0, kFilPan + j, glo_.getValue(0, G::VarPan + k));
  }
  glo.setValue(0, kVelToVol, glo_.getValue(0, G::VelToVol));
  for (int j = 0; j < kOscillatorSlots; ++j) {
    const int k = r.slotFilter[j];
    if (k < 0) continue;
    gen.setValue(0, kFilVelTrack + j, glo_.getValue(0, G::VelToFilCut + k));
  }
  const int32_t balance = glo_.getValue(0, G::VarBalance);
  for (int j = 0; j < kOscillatorSlots; ++j) {
    // Muted slots, such as those of modulators, are passed over so that the balance cannot lift
    // them.
    if (!(gen.getGain(0, kFilVolume + j) > kAudibleGain)) continue;
    const int k = r.slotFilter[j];
    // Starts from the volume that mapGenerators stored, so a second run without that step would
    // add the balance twice. With a level of -10 and a balance of 50, a slot on filter 1 ends at 7
    // and one on filter 0 at -39. An audible slot without a filter is set to 0.
    const int32_t level = gen.getValue(0, kFilVolume + j);
    gen.setValue(0, kFilVolume + j, k == 0 || k == 1 ? level + balanceToLevel(balance, k) : 0);
  }
  for (int e = 0; e < 3; ++e) {
    std::string route;
    glo_.getString(0, G::FxRoute + e, route);
    // A route that names an output becomes the output entry; otherwise effect 0 gets 1, effect 1
    // gets 2 and effect 2 gets 3. The fourth effect has no route written.
    glo.setValue(0, fxRoute(e), contains(route, "Out") ? kFxRouteOut : e + 1);
  }
  effect(2);
  effect(3);
  for (int j = 0; j < kOscillatorSlots; ++j) gen.setValue(0, kOscSpread + j, glo_.getValue(0, G::Spread + j));
}

void Mapper_c::mapMatrix() {
  Part_c& matrix = *targets_.matrix;
  // Remembers for each sister slot the row it was written to, or -1 if it was dropped, for the
  // second pass below.
  int newRow[G::kModSlots];
  int r = 0;
  for (int i = 0; i < G::kModSlots; ++i) {
    std::string source, destination;
    glo_.getString(0, G::ModSource + i, source);
    glo_.getString(0, G::ModDest + i, destination);
    translateMatrixSource(source);
    translateMatrixDestination(destination);
    const int32_t amount = glo_.getValue(0, G::ModAmount + i);
    // A slot without source or destination, or with an amount of 0, has no effect and takes up no
    // row. The used ones close up: with slots 1 and 3 in use, slot 3 lands in row 2.
    const bool used =
        glo_.getValue(0, G::ModSource + i) != -1 && glo_.getValue(0, G::ModDest + i) != -1 && amount != 0;
    newRow[i] = -1;
    // Once all rows are taken, further slots are dropped and keep -1.
    if (used && r < kMatrixRows) {
      matrix.setText(0, Matrix_c::kSourceParam + r, source.c_str());
      matrix.setValue(0, Matrix_c::kAmountParam + r, amount);
      matrix.setText(0, Matrix_c::kDestParam + r, destination.c_str());
      newRow[i] = r++;
      if (r == kMatrixRows) writeMapperLog("Manual Check: All Veltrane Matrix Slots used");
    }
  }
  // A row on the depth of a sister slot follows that slot to the row it landed in. Only the
  // rows written here count sister slots; the number is read whole (ours go up to 24), and
  // one that names no sister slot leaves the row alone.
  for (int row = 0; row < r; ++row) {
    std::string text;
    matrix.getString(0, Matrix_c::kDestParam + row, text);
    // The name must stand at the very start, and there must be a character at the digit's position
    // before it is read.
    if (findNoCase(text, "Matrix   $Depth") != 0 || text.size() <= static_cast<size_t>(kDepthDigit)) continue;
    int d = 0;
    size_t at = kDepthDigit;
    // Reads at most two digits, so "12" is taken as twelve and not as one.
    for (; at < text.size() && at < kDepthDigit + 2 && text[at] >= '0' && text[at] <= '9'; ++at)
      d = 10 * d + (text[at] - '0');
    if (at == kDepthDigit || d < 1 || d > G::kModSlots) continue;
    const int landed = newRow[d - 1];
    // Rows are numbered from 1 in the text. If sister slot 3 landed in row index 1, "Depth 3"
    // becomes "Depth 2"; a slot that was dropped is written as 0, so the row does not point at a
    // stranger.
    const std::string number = landed >= 0 ? std::to_string(landed + 1) : "0";
    matrix.setText(0, Matrix_c::kDestParam + row, ("Matrix   $Depth " + number).c_str());
  }
}
