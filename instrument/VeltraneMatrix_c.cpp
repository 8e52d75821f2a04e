/*
 * Names the sources and destinations of the modulation matrix as fixed-width texts and ties rows
 * that aim at an effect to whatever effect its FX slot runs now. The constructor builds a list of
 * the fixed texts, which declareParameters() then offers as the rows' choices. When the effect in
 * a slot changes, refreshDestinations() has a new list built with the effect names appended,
 * points the parameters at it and looks their texts up again, because a row is identified by its
 * text and not by its number. Both that path and a changed row end in applyRows(), which claims
 * effect targets from scratch and reports them to the host.
 */
#include "instrument/VeltraneMatrix_c.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "platform/os/Clock.h"

namespace {

const char* const kUnused = "unused";
const char* const kNone = "- - -";
// Four entries of five characters each, packed without separators, so "Copy" and "Init" carry a
// trailing blank. The first entry belongs to value 2, the minimum declared for this parameter,
// which is why the enum below starts at 2.
const char* const kFileIoTexts = "Copy PasteInit Clean";
enum FileIo : int { IoCopy = 2, IoPaste = 3, IoInit = 4, IoClean = 5 };

const char* const kOscItems[11] = {"Pitch",     "Wave Mix",   "Symmetry",   "Phase",  "Spread Det", "Spread Vol",
                                   "Spread oo", "XMod Amt 1", "XMod Amt 2", "Volume", "Gain"};
const char* const kFilterItems[9] = {"Frequency",  "Resonance", "LP+ Cutoff", "Env-Depth", "XMod Amt 1",
                                     "XMod Amt 2", "Volume",    "Pan",        "Route Bal"};
const char* const kMainItems[4] = {"Pitch", "Volume", "Pan", "Route Bal"};
const char* const kEnvelopeItems[5] = {"Attack", "Hold", "Decay", "Sustain", "Release"};
// Positions of "Volume" in the item tables above. Those items also get an "Amplitude" alias, so
// inserting an item before them means moving these numbers and the ranges in fixedDestination().
constexpr int kOscVolume = 9, kFilterVolume = 6, kMainVolume = 1;

struct EffectRow {
  const char* shortName;
  const char* names;
};
// The row is the effect type, and the position of a name within its list is the parameter index
// that findEffectParameter() returns, so neither order can change freely. Short names need exactly
// five characters, since they are cut but not padded when a code is made, and names may have ten
// at most, since the code holds no more while the search uses the full name.
constexpr EffectRow kEffectTable[VeltraneMatrix_c::kEffectTypes] = {
    {"Cho 1", "Wet;Time;Rate;Stereo;Pan5"},
    {"Cho 2", "Wet;Time;Rate;Stereo"},
    {"Compr", "Wet;Ratio;Threshold;Attack;Release;Volume"},
    {"Crush", "Wet;Bit;Divider;Cutoff;Resonance"},
    {"Delay", "Wet;Time;Feedback;Low Pass;High Pass;Mod Rate;Mod Depth;Stereo"},
    {"DelPP", "Wet;TimePre;Time Left;Time Right;Feedback;Bal Pre/LR;Pan Left;Pan Right"},
    {"DelSt", "Wet;Time Left;Time Right;Feedback;Low Pass;High Pass;Stereo"},
    {"ParEQ", "Wet;Freq 1;Gain 1;Q 1;Freq 2;Gain 2;Q 2"},
    {"Filtr", "Wet;Drive;Cutoff;Resonance;Volume;Mod Rate;Mod Depth"},
    {"Flagr", "Wet;Time;Feedback;Stereo;Mod Rate;Mod Depth;Pan Depth"},
    {"Gator", "Wet;Smooth"},
    {"Phasr", "Wet;Center;Feedback;Stereo;Mod Rate;Mod Depth"},
    {"Revrb", "Wet;Pre-Delay;Room-Size;Damp"},
    {"WahWa", "Wet;Cutoff;Resonance;Volume;Attack;Release"},
};

// Cuts or fills with blanks to exactly width characters. The codes of a list lie in one string
// without separators, so a text of another length would shift all entries after it.
std::string pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string numbered(const char* prefix, int n, const char* suffix = "") {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d%s", prefix, n, suffix);
  return buf;
}

// Nine characters, the "$" and ten more give 20, for example "Osc 1    $Pitch     ".
// updateXModUsage() reads digits at fixed positions of this layout.
std::string destination(const std::string& group, const std::string& name) { return pad(group, 9) + "$" + pad(name, 10); }

// The group of envelope m (0..11) and its older name ("" when it had none).
std::string envelopeGroup(int m, bool older) {
  // The twelve envelopes run Amp 1-4 (m 0-3), Cut 1-4 (4-7), Mod 1-3 (8-10) and Main (11). So m =
  // 5 gives "Cut 2 Env", and "Fil 2 Env" as the older name.
  if (m < 4) return numbered(older ? "Osc " : "Amp ", m + 1, " Env");
  if (m < 8) return numbered(older ? "Fil " : "Cut ", m - 3, " Env");
  if (m < 11) return older ? "" : numbered("Mod ", m - 7, " Env");
  return older ? "Amp Env" : "Main Env";
}

// Code and first alias of a fixed destination value (-1..174).
void fixedDestination(int v, std::string& code, std::string& alias) {
  // The values form consecutive blocks: 0-43 four oscillators of 11 items, 44-79 four filters of
  // 9, 80-83 main, 84-88 five LFO speeds, 89-148 twelve envelopes of 5, 149 glide, 150-173 matrix
  // depths 1-24, 174 the arpeggiator gate. A block that grows moves all values after it. The alias
  // stays "unused" unless a branch sets another one.
  const std::string unused = pad(kUnused, VeltraneMatrix_c::kDestinationWidth);
  alias = unused;
  if (v < 0) {
    code = pad(kNone, VeltraneMatrix_c::kDestinationWidth);
  } else if (v < 44) {
    const std::string g = numbered("Osc ", v / 11 + 1);
    code = destination(g, kOscItems[v % 11]);
    if (v % 11 == kOscVolume) alias = destination(g, "Amplitude");
  } else if (v < 80) {
    const std::string g = numbered("Filter ", (v - 44) / 9 + 1);
    // For v = 53 the offset is 9, so the group is 9 / 9 + 1 = "Filter 2" and the item 9 % 9 = 0,
    // "Frequency".
    code = destination(g, kFilterItems[(v - 44) % 9]);
    if ((v - 44) % 9 == kFilterVolume) alias = destination(g, "Amplitude");
  } else if (v < 84) {
    code = destination("Main", kMainItems[v - 80]);
    if (v - 80 == kMainVolume) alias = destination("Main", "Amplitude");
  } else if (v < 89) {
    code = destination("LFO Speed", numbered("LFO ", v - 83));
  } else if (v < 149) {
    // For v = 97 the offset is 8, which gives envelope 8 / 5 = 1 and item 8 % 5 = 3: "Amp 2 Env"
    // with "Sustain", and the alias group "Osc 2 Env".
    const int m = (v - 89) / 5;
    code = destination(envelopeGroup(m, false), kEnvelopeItems[(v - 89) % 5]);
    const std::string older = envelopeGroup(m, true);
    if (!older.empty()) alias = destination(older, kEnvelopeItems[(v - 89) % 5]);
  } else if (v == 149) {
    code = destination("Glide", "Time");
  } else if (v < 174) {
    code = destination("Matrix", numbered("Depth ", v - 149));
  } else {
    code = destination("Arp", "Gate");
  }
}

const char* sourceName(int v, bool alias) {
  static const char* const kNames[VeltraneMatrix_c::kSourceRows][2] = {
      {"- - -", "unused"},
      {"Note", nullptr},
      {"Velocity", nullptr},
      {"Mod Wheel", "Modulat Wheel"},
      {"Mod Wheel Sub", nullptr},
      {"Aftertouch", nullptr},
      {"Aftertouch Sub", nullptr},
      {"Pitch Wheel", nullptr},
      {"Pitch Wheel +", nullptr},
      {"Pitch Wheel -", nullptr},
      {"Arp Velocity", nullptr},
      {"Arp Transpose", nullptr},
      {"Arp Length", nullptr},
      {"LFO 1", nullptr},
      {"LFO 2", nullptr},
      {"LFO 3", nullptr},
      {"LFO 4", nullptr},
      {"LFO 5", nullptr},
      {"Amp 1 Envelope", "Osc 1 Envelope"},
      {"Amp 2 Envelope", "Osc 2 Envelope"},
      {"Amp 3 Envelope", "Osc 3 Envelope"},
      {"Amp 4 Envelope", "Osc 4 Envelope"},
      {"Cut 1 Envelope", "Fil 1 Envelope"},
      {"Cut 2 Envelope", "Fil 2 Envelope"},
      {"Cut 3 Envelope", "Fil 3 Envelope"},
      {"Cut 4 Envelope", "Fil 4 Envelope"},
      {"Mod 1 Envelope", nullptr},
      {"Mod 2 Envelope", nullptr},
      {"Mod 3 Envelope", nullptr},
      {"Main Envelope", "Amp Envelope"},
      {"Glide Curve", nullptr},
      {"Random Bipolar", nullptr},
      {"Random Unipolar", nullptr},
      {"Alternate", nullptr},
      {"Constant", nullptr},
      {"MIDI CC 16", nullptr},
      {"MIDI CC 17", nullptr},
      {"MIDI CC 18", nullptr},
      {"MIDI CC 19", nullptr},
  };
  // Value -1 is the empty choice in row 0, hence the + 1. The index is not checked here: callers
  // pass -1 to 37, which covers the 39 rows.
  const char* s = kNames[v + 1][alias ? 1 : 0];
  return s != nullptr ? s : kUnused;
}

// Rows of texts (each row: code and its aliases) as the table a list is built from.
class TextTable {
 public:
  // Flattens the rows into one pointer array: the texts of a row, a null that ends the row, and
  // one more null after the last row that ends the table.
  explicit TextTable(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {
    for (const auto& row : rows_) {
      for (const std::string& t : row) table_.push_back(t.c_str());
      table_.push_back(nullptr);
    }
    table_.push_back(nullptr);
  }
  // A copy would hold pointers into the strings of the object it was made from, so copying is
  // ruled out.
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;
  const char* const* table() const { return table_.data(); }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<const char*> table_;  // points into rows_, which no longer changes
};

// The fixed destinations, code and first alias of values -1..174 and the older "unused".
std::vector<std::vector<std::string>> fixedDestinationRows() {
  std::vector<std::vector<std::string>> rows;
  const std::string unused = pad(kUnused, VeltraneMatrix_c::kDestinationWidth);
  for (int v = -1; v < VeltraneMatrix_c::kFixedDestinations - 1; ++v) {
    std::string code, alias;
    fixedDestination(v, code, alias);
    rows.push_back({code, alias, unused});
  }
  return rows;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// The names of a ';'-separated list, in order.
std::vector<std::string> splitNames(const char* names) {
  std::vector<std::string> out;
  const std::string all = names != nullptr ? names : "";
  // The bound includes all.size(), so an empty or null list yields one empty name, and so does a
  // trailing ';'. "Wet;Smooth" has 10 characters: the first pass ends at 3, the second runs from 4
  // to 10, and from = 11 stops the loop.
  for (size_t from = 0; from <= all.size();) {
    size_t end = all.find(';', from);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

std::string VeltraneMatrix_c::sourceCode(int value) { return pad(sourceName(clampInt(value, -1, 37), false), kSourceWidth); }

// Covers the fixed destinations. The value of an effect row lies beyond them and is clamped to the
// last fixed one, because its text depends on the effects chosen at the time.
std::string VeltraneMatrix_c::destinationCode(int value) {
  std::string code, alias;
  fixedDestination(clampInt(value, -1, kFixedDestinations - 2), code, alias);
  return code;
}

VeltraneMatrix_c::VeltraneMatrix_c() {
  // Until the first rebuild the current list is this member with the fixed rows, so
  // declareParameters() has texts to offer before any effect type has been asked for.
  current_ = &destinations_[0];
  buildSourceList();
  buildDestinationList(destinations_[0]);
  defineEffectNames();
}

VeltraneMatrix_c::~VeltraneMatrix_c() { releaseRetired(true); }

void VeltraneMatrix_c::buildSourceList() {
  std::vector<std::vector<std::string>> rows;
  for (int v = -1; v < kSourceRows - 1; ++v)
    rows.push_back({pad(sourceName(v, false), kSourceWidth), pad(sourceName(v, true), kSourceWidth)});
  const TextTable table(std::move(rows));
  sources_.build(table.table(), 0);
}

void VeltraneMatrix_c::buildDestinationList(CodedEnuData_c& list) {
  // The fixed rows are the same in every list (each FX slot change builds one): their texts
  // are made once.
  static const TextTable fixed(fixedDestinationRows());
  list.build(fixed.table(), kEffectRows);
}

void VeltraneMatrix_c::defineEffectNames() {
  for (int t = 0; t < kEffectTypes; ++t) effects_[t] = EffectNames{true, kEffectTable[t].shortName, kEffectTable[t].names};
}

void VeltraneMatrix_c::addEffectDestinations(const char* shortName, int slot, const char* names) {
  if (shortName == nullptr || names == nullptr) return;
  const std::string shortText = std::string(shortName).substr(0, 5);
  // The slot is clamped to 0-5 and shown from 1: -1 gives "Fx1", 9 gives "Fx6".
  const int number = slot < 0 ? 1 : (slot > 5 ? 6 : slot + 1);
  const std::vector<std::string> list = splitNames(names);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string name = list[i].substr(0, 10);
    char code[64], alias[64];
    // Four characters, the five of the short name, "$" and the name padded to ten give the same 20
    // as the fixed rows: "Fx3 Gator$Smooth    ". The alias below is 20 wide too and goes with the
    // first name, which is "Wet" for all types in the table.
    std::snprintf(code, sizeof code, "Fx%d %s$%-10s", number, shortText.c_str(), name.c_str());
    std::snprintf(alias, sizeof alias, "Effects  $Fx %d Wet  ", number);
    building()->append(code, i == 0 ? alias : nullptr);
  }
}

void VeltraneMatrix_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  // A set that is already initialised keeps its declarations and values, so another instance that
  // gets the same set does not reset them.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  auto at = [this](int i) -> Parameter_c* {
    Parameter_c* p = paraSet->getParameter(0, i);
    return (p != nullptr && p->desc != nullptr) ? p : nullptr;
  };
  if (Parameter_c* p = at(0)) p->declareVersion();
  if (Parameter_c* p = at(kFileIo)) p->declareList(ParamType::Enumeration, "File IO", "", kFileIoTexts, 5, 2, 5, 2);
  for (int r = 0; r < kRows; ++r) {
    if (Parameter_c* p = at(kSourceParam + r))
      p->declareList(ParamType::Enumeration, "Mod Source", "", sources_.getCodes(), kSourceWidth, -1, kSourceRows - 2, -1,
                     sources_.getColumns());
    if (Parameter_c* p = at(kAmountParam + r))
      p->declareNumber(ParamType::Integer, "Mod.Amount", "", -10000, 10000, 0, 4);
    // The first row of a list stands for -1, so the highest value is the row count minus 2. This
    // range holds for the list of the moment, and pointDestinations() changes it later together
    // with the texts.
    if (Parameter_c* p = at(kDestParam + r))
      p->declareList(ParamType::Enumeration, "Mod Dest", "", current_->getCodes(), kDestinationWidth, -1,
                     current_->getCount() - 2, -1, current_->getColumns());
  }
  for (int i = 0; i < kParameterCount; ++i)
    if (Parameter_c* p = at(i)) p->reset();
  paraSet->initCopies();
}

void VeltraneMatrix_c::parameterChanged(int copy, int index) {
  if (!isEnabled() || paraSet == nullptr || host_ == nullptr) return;
  if (index == kFileIo) {
    switch (paraSet->getValue(copy, kFileIo)) {
      case IoClean:
        compactRows(copy);
        host_->refreshMatrixPage();
        break;
      case IoInit:
        // Init replaces what the user has set, so the host asks first and a refusal leaves the
        // rows alone. The 4 is the value of IoInit.
        if (host_->confirmMatrixInit()) host_->matrixFileOperation(this, copy, 4);
        break;
      case IoCopy:
      case IoPaste:
        host_->matrixFileOperation(this, copy, paraSet->getValue(copy, kFileIo));
        break;
      default:
        break;
    }
  }
  // A changed amount is left to Matrix_c alone: effect targets are found from destination texts,
  // which an amount does not touch. Index -1 counts as a change of the whole set.
  const bool row = (index >= kSourceParam && index < kSourceParam + kRows) ||
                   (index >= kDestParam && index < kDestParam + kRows);
  if (index == -1 || row) applyRows();
  Matrix_c::parameterChanged(copy, index);
  if (index == -1 || (index >= kDestParam && index < kDestParam + kRows)) updateXModUsage();
}

void VeltraneMatrix_c::pointDestinations(const CodedEnuData_c& list) {
  const int rows = list.getCount();
  const char* codes = list.getCodes();
  // Entries are found by position, so a code string that is not exactly rows times the width would
  // give wrong texts. Such a list is refused before any descriptor is touched.
  if (codes == nullptr || static_cast<int>(std::strlen(codes)) != rows * kDestinationWidth) return;
  for (int r = 0; r < kRows; ++r) {
    Parameter_c* first = paraSet->getParameter(0, kDestParam + r);
    if (first == nullptr || first->desc == nullptr || first->desc->type != ParamType::Enumeration) continue;
    // Copies of a parameter share one descriptor unless they own a private one. Starting from the
    // base of a private descriptor makes sure the shared one is updated, and the loop over the
    // copies then brings the private ones in line.
    ParaDesc_c* d = first->desc->isPrivateCopy() ? const_cast<ParaDesc_c*>(first->desc->base) : first->desc;
    d->max = rows - 2;
    d->entryTexts = codes;
    d->aliasTables = list.getColumns();
    for (int c = 0; c < paraSet->getCopies(); ++c) {
      Parameter_c* p = paraSet->getParameter(c, kDestParam + r);
      if (p == nullptr || p->textBuffer() == nullptr) continue;
      if (p->desc != d) {  // a private copy follows the shared one
        p->desc->max = d->max;
        p->desc->entryTexts = d->entryTexts;
        p->desc->aliasTables = d->aliasTables;
      }
      const size_t at = static_cast<size_t>(c) * kRows + static_cast<size_t>(r);
      if (pointed_.size() <= at) pointed_.resize(static_cast<size_t>(paraSet->getCopies()) * kRows);
      if (isPointed(pointed_[at], *p, rows)) continue;
      // The text is copied out first, because the lookup can rewrite the parameter's own buffer.
      // The extra zero byte ends the string when the text fills the whole width, where strncpy
      // adds no terminator.
      char text[kDestinationWidth + 1] = {};
      std::strncpy(text, p->textBuffer(), kDestinationWidth);
      // The text decides and the number follows. If slot 1 changes from "Cho 1" with 5 names to
      // "Gator" with 2, all rows of slot 2 move up by three, and a row aimed at "Fx2 ..." must
      // take a value three lower to keep its target.
      p->setEnumByText(text);
      notePointed(pointed_[at], *p, rows);
    }
  }
}

namespace {

bool sameDesc(const ParaDesc_c& a, const ParaDesc_c& b) {
  return a.type == b.type && a.name == b.name && a.unit == b.unit && a.min == b.min && a.max == b.max &&
         a.defaultValue == b.defaultValue && std::memcmp(&a.curve, &b.curve, sizeof a.curve) == 0 &&
         a.entryTexts == b.entryTexts && a.aliasTables == b.aliasTables && a.width == b.width &&
         a.displayLength == b.displayLength && a.divisor == b.divisor &&
         std::memcmp(&a.scale, &b.scale, sizeof a.scale) == 0 && a.flags == b.flags && a.base == b.base;
}

// The floats are compared as bit patterns: with == a NaN would differ from itself, and 0 and -0
// would count as equal.
void valueForms(const Parameter_c& p, uint32_t (&forms)[3]) {
  const float f[3] = {p.normalized, p.scaled, p.gain};
  std::memcpy(forms, f, sizeof forms);
}

}  // namespace

// Everything the lookup of the parameter's text reads, and everything it writes, as it was
// when the lookup last ran: the lookup would change nothing.
bool VeltraneMatrix_c::isPointed(const Pointed& at, const Parameter_c& p, int rows) const {
  // The generation catches a rebuilt list even if its storage lies at the address of an earlier
  // one. A record without a parameter matches nothing. The caller has already checked that p has a
  // text buffer.
  if (at.parameter != &p || p.desc == nullptr || at.list != listGeneration_ || at.rows != rows) return false;
  if (!sameDesc(at.desc, *p.desc) || at.baseMin != (p.desc->base != nullptr ? p.desc->base->min : 0)) return false;
  if (at.value != p.value) return false;
  uint32_t forms[3];
  valueForms(p, forms);
  if (std::memcmp(forms, at.forms, sizeof forms) != 0) return false;
  const char* text = p.textBuffer();
  const size_t n = strnlen(text, kDestinationWidth + 1);
  // The final test rejects a noted text that is longer: with "abc" now and "abcd" noted, the first
  // three characters agree but at.text[3] is not the end.
  return n <= kDestinationWidth && std::memcmp(text, at.text, n) == 0 && at.text[n] == '\0';
}

void VeltraneMatrix_c::notePointed(Pointed& at, const Parameter_c& p, int rows) const {
  // The record is made invalid first and gets its parameter last, so an early return leaves one
  // that isPointed() rejects and the next pass does the lookup again.
  at.parameter = nullptr;
  const char* text = p.textBuffer();
  if (p.desc == nullptr || text == nullptr) return;
  const size_t n = strnlen(text, kDestinationWidth + 1);
  if (n > kDestinationWidth) return;
  at.desc = *p.desc;
  at.baseMin = p.desc->base != nullptr ? p.desc->base->min : 0;
  at.list = listGeneration_;
  at.rows = rows;
  at.value = p.value;
  valueForms(p, at.forms);
  std::memset(at.text, 0, sizeof at.text);
  std::memcpy(at.text, text, n);
  at.parameter = &p;
}

void VeltraneMatrix_c::releaseRetired(bool all) {
  const uint32_t now = plat::timeMs();
  for (size_t i = 0; i < retired_.size();) {
    // The unsigned difference stays right when the millisecond clock wraps: since = 4294967290 and
    // now = 10 give 16. After an erase the next entry has moved to index i, so i stays where it
    // is.
    if (all || now - retired_[i].since >= kRetireMs) retired_.erase(retired_.begin() + static_cast<long>(i));
    else ++i;
  }
}

// The new list is built aside and the descriptors are pointed at it; the list they left
// stays readable for a while, since a display may have fetched its texts just before.
void VeltraneMatrix_c::rebuildDestinations() {
  if (host_ == nullptr) return;
  auto fresh = std::make_unique<CodedEnuData_c>();
  // Raised before pointDestinations() runs, so all records of earlier lookups are out of date and
  // each row is looked up in the new list.
  ++listGeneration_;
  buildDestinationList(*fresh);
  currentDestList_ = currentDestList_ == 0 ? 1 : 0;
  building_ = fresh.get();
  for (int s = 0; s < kFxSlots; ++s) {
    int type = host_->matrixEffectType(s);
    // A negative type counts as type 0, here as in refreshDestinations() and
    // bindEffectDestination(). The mapped type is what gets remembered, otherwise a slot reporting
    // -1 would look changed on each refresh.
    if (type < 0) type = 0;
    builtFor_[s] = type;
    if (type < kEffectTypes) addEffectDestinations(effects_[type].shortName, s, effects_[type].names);
  }
  building_ = nullptr;
  if (paraSet != nullptr) pointDestinations(*fresh);
  // Old lists are released before the one just replaced is added, and that happens after the
  // parameters have left it. On the first rebuild owned_ is empty, since the list in use is then a
  // member that needs no retiring.
  releaseRetired(false);
  if (owned_) retired_.push_back(Retired{std::move(owned_), plat::timeMs()});
  current_ = fresh.get();
  owned_ = std::move(fresh);
  updateRowFlags();
  applyRows();
}

void VeltraneMatrix_c::refreshDestinations() {
  if (host_ == nullptr) return;
  // Without a list from a rebuild the effect rows do not exist yet, so the first call rebuilds
  // whatever the slots report.
  bool same = owned_ != nullptr && current_ == owned_.get();
  for (int s = 0; s < kFxSlots && same; ++s) {
    const int type = host_->matrixEffectType(s);
    same = (type < 0 ? 0 : type) == builtFor_[s];
  }
  if (!same) {
    rebuildDestinations();
    return;
  }
  // What a rebuild does with the list it made, with the list that is there.
  if (paraSet != nullptr) pointDestinations(*current_);
  updateRowFlags();
  applyRows();
}

void VeltraneMatrix_c::applyRows() {
  if (host_ != nullptr) host_->clearEffectTargets();
  // Targets are claimed afresh in row order. Without this reset, findEffectTarget() would still
  // find names that no row uses any more, and the table would fill up.
  for (EffectTarget& t : targets_) t = EffectTarget{};
  for (int r = 0; r < kRows; ++r) bindEffectDestination(r);
  if (host_ == nullptr) return;
  for (int n = 0; n < kEffectTargets; ++n) {
    const EffectTarget& t = targets_[n];
    // Each target is reported, free ones with -1, so the host keeps no assignment from an earlier
    // pass.
    if (!t.name.empty()) host_->setEffectTarget(n, t.type, t.slot, t.parameter);
    else host_->setEffectTarget(n, -1, -1, -1);
  }
}

void VeltraneMatrix_c::bindEffectDestination(int row) {
  if (host_ == nullptr || paraSet == nullptr || row < 0 || row >= kRows) return;
  const int copy = currentCopy >= 0 && paraSet->isValidCopy(currentCopy) ? currentCopy : 0;
  const Parameter_c* p = paraSet->getParameter(copy, kDestParam + row);
  if (p == nullptr || p->textBuffer() == nullptr) return;
  const char* const kept = p->textBuffer();
  // Most rows name no effect: they are told apart before their text is copied.
  const size_t length = strnlen(kept, kDestinationWidth);
  if (length < 3 || kept[0] != 'F' || kept[1] != 'x') return;
  const std::string text(kept, length);
  // Only the six slots that exist: "Fx7" and beyond name nothing.
  const int slot = text[2] - '1';
  if (slot < 0 || slot >= kFxSlots) return;
  int type = host_->matrixEffectType(slot);
  if (type < 0) type = 0;
  // "Fx3 Gator$Smooth" gives slot 2 and, if that slot runs type 10, parameter 1. If the slot now
  // runs an effect without that name the parameter is -1, yet the target is still claimed and
  // passed on.
  const int parameter = findEffectParameter(text.c_str(), type);
  const int n = findEffectTarget(text.c_str());
  if (n < 0) return;
  targets_[n].slot = slot;
  targets_[n].type = type;
  targets_[n].parameter = parameter;
  host_->bindEffectTarget(n, p->value, type, slot, parameter);
}

int VeltraneMatrix_c::findEffectParameter(const char* text, int type) const {
  if (text == nullptr || type < 0 || type >= kEffectTypes || !effects_[type].enabled) return -1;
  const std::vector<std::string> list = splitNames(effects_[type].names);
  // The first name in list order that occurs anywhere in the text wins. If one name of an effect
  // were part of another, the longer would have to stand first. Empty names are skipped because
  // strstr finds them in any text.
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].empty() && std::strstr(text, list[i].c_str()) != nullptr) return static_cast<int>(i);
  return -1;
}

int VeltraneMatrix_c::findEffectTarget(const char* text) {
  if (text == nullptr) return -1;
  for (int n = 0; n < kEffectTargets; ++n) {
    // Targets fill from the front without gaps, so the first empty one proves that the text has
    // not been claimed, and it is claimed here. Rows with the same text share a target, and -1
    // means that all are taken by other texts.
    if (targets_[n].name.empty()) {
      targets_[n].name = text;
      return n;
    }
    if (equalsNoCase(targets_[n].name, text)) return n;
  }
  return -1;
}

void VeltraneMatrix_c::updateXModUsage() {
  if (host_ == nullptr || paraSet == nullptr) return;
  for (uint8_t& f : usage_) f = 0;
  const int copy = currentCopy >= 0 && paraSet->isValidCopy(currentCopy) ? currentCopy : 0;
  for (int r = 0; r < kRows; ++r) {
    if (!isRowValid(r)) continue;
    const Parameter_c* p = paraSet->getParameter(copy, kDestParam + r);
    if (p == nullptr || p->textBuffer() == nullptr) continue;
    const std::string text(p->textBuffer(), strnlen(p->textBuffer(), kDestinationWidth));
    // The width check comes before the fixed positions are read: character 19, the last one, holds
    // the number of the cross modulation input.
    if (text.find("XMod Amt") == std::string::npos || text.size() < kDestinationWidth) continue;
    const int kind = text.find("Filter") != std::string::npos ? 1 : 0;
    const int unit = clampInt(text[kind == 1 ? 7 : 4] - '1', 0, 3);
    const int input = clampInt(text[19] - '1', 0, 1);
    // Four flags per unit, the oscillator's two inputs before the filter's two. "Filter 2 $XMod
    // Amt 2" has unit 1, kind 1 and input 1, so (1 * 2 + 1) * 2 + 1 = 7. With the clamps above the
    // index stays within 0 to 15.
    usage_[((unit * 2) + kind) * 2 + input] = 1;
  }
  // The host's flags are written after all rows have been counted, so they are not cleared first
  // and then set again. A host that returns null gets no copy.
  if (uint8_t* flags = host_->crossModUsage())
    for (int i = 0; i < kUsageFlags; ++i) flags[i] = usage_[i];
}
